// The published state: every part is announced by its own signal, once per change, and a write of
// the stored value announces nothing.

#include "VelmoraRelay/published_state/velmora_published_state.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace velmora {
namespace {

CodexTaskSnapshot task(const QString& id)
{
    CodexTaskSnapshot t;
    t.id = id;
    t.updatedAtEpochSeconds = 100;
    return t;
}

VelmoraContentState contentWithUsage(int usedPercent, std::int64_t generatedAt)
{
    VelmoraContentState::Details details;
    details.usage = CodexUsageSnapshot::unavailable(QStringLiteral("used %1").arg(usedPercent), 0);
    details.generatedAtEpochSeconds = generatedAt;
    return VelmoraContentState({}, {}, details);
}

// Counts every change signal of one published state by its name.
struct Announcements {
    explicit Announcements(VelmoraPublishedState& state)
    {
        const auto count = [this](const char* name) { return [this, name] { ++counts[name]; }; };
        QObject::connect(&state, &VelmoraPublishedState::connectionsChanged, &receiver, count("connectionsChanged"));
        QObject::connect(&state, &VelmoraPublishedState::bridgeMessageChanged, &receiver, count("bridgeMessageChanged"));
        QObject::connect(&state, &VelmoraPublishedState::enabledProvidersChanged, &receiver, count("enabledProvidersChanged"));
        QObject::connect(&state, &VelmoraPublishedState::providersWithActivityChanged, &receiver,
                         count("providersWithActivityChanged"));
        QObject::connect(&state, &VelmoraPublishedState::threadSourceChanged, &receiver, count("threadSourceChanged"));
        QObject::connect(&state, &VelmoraPublishedState::tasksChanged, &receiver, count("tasksChanged"));
        QObject::connect(&state, &VelmoraPublishedState::usageChanged, &receiver, count("usageChanged"));
        QObject::connect(&state, &VelmoraPublishedState::boardSnapshotChanged, &receiver, count("boardSnapshotChanged"));
        QObject::connect(&state, &VelmoraPublishedState::worktreeInventoryChanged, &receiver, count("worktreeInventoryChanged"));
        QObject::connect(&state, &VelmoraPublishedState::resetChanged, &receiver, count("resetChanged"));
        QObject::connect(&state, &VelmoraPublishedState::displayedStateChanged, &receiver, count("displayedStateChanged"));
    }
    // The names announced since the last call, with how often.
    std::map<QByteArray, int> take()
    {
        std::map<QByteArray, int> announced;
        for (auto& [name, n] : counts) {
            if (n)
                announced[name] = n;
            n = 0;
        }
        return announced;
    }
    QObject receiver;
    std::map<QByteArray, int> counts;
};

struct PartCase {
    const char* signal;
    std::function<void(VelmoraPublishedState&)> write;
};

// A change of each part, the displayed state's last.
QList<PartCase> partChanges()
{
    VelmoraProviderConnections connected;
    connected.isConnected = true;
    VelmoraBoardSnapshot board;
    board.tasks = {VelmoraBoardTask{task("a")}};
    VelmoraWorktreeInventory inventory;
    inventory.state = VelmoraWorktreeInventory::State::ready;
    inventory.totalWorktreeCount = 3;
    VelmoraPublishedReset reset;
    reset.signal.message = QStringLiteral("Awaiting reset update");
    return {
        {"connectionsChanged", [=](VelmoraPublishedState& s) { s.setConnections(connected); }},
        {"bridgeMessageChanged", [](VelmoraPublishedState& s) { s.setBridgeMessage(QStringLiteral("Not set up")); }},
        {"enabledProvidersChanged", [](VelmoraPublishedState& s) { s.setEnabledProviders({AgentProvider::grok}); }},
        {"providersWithActivityChanged", [](VelmoraPublishedState& s) { s.setProvidersWithActivity({AgentProvider::claude}); }},
        {"threadSourceChanged", [](VelmoraPublishedState& s) { s.setThreadSource(CodexThreadSource::pinned); }},
        {"tasksChanged", [](VelmoraPublishedState& s) { s.setTasks({task("a"), task("b")}); }},
        {"usageChanged", [](VelmoraPublishedState& s) {
             s.setUsageByProvider({{AgentProvider::codex, CodexUsageSnapshot::unavailable(QStringLiteral("x"), 5)}});
         }},
        {"boardSnapshotChanged", [=](VelmoraPublishedState& s) { s.setBoardSnapshot(board); }},
        {"worktreeInventoryChanged", [=](VelmoraPublishedState& s) { s.setWorktreeInventory(inventory); }},
        {"resetChanged", [=](VelmoraPublishedState& s) { s.setReset(reset); }},
        {"displayedStateChanged", [](VelmoraPublishedState& s) { s.setDisplayedState(contentWithUsage(40, 10)); }},
    };
}

TEST(PublishedState, EachPartIsAnnouncedByItsOwnSignalOncePerChange)
{
    const QList<PartCase> cases = partChanges();
    for (const PartCase& c : cases) {
        SCOPED_TRACE(c.signal);
        VelmoraPublishedState state;
        Announcements announcements(state);
        c.write(state);
        EXPECT_EQ(announcements.take(), (std::map<QByteArray, int>{{c.signal, 1}}));
        c.write(state); // the stored value again
        EXPECT_TRUE(announcements.take().empty());
    }
}

// A page's state that follows this computer's: every part but the displayed state comes over as it
// changes, announced by its own signal; the page's displayed state stays its own.
TEST(PublishedState, AFollowerTakesEveryPartButTheDisplayedStateAsItChanges)
{
    const QList<PartCase> cases = partChanges();
    for (const PartCase& c : cases) {
        SCOPED_TRACE(c.signal);
        VelmoraPublishedState source;
        VelmoraPublishedState follower;
        follower.setDisplayedState(contentWithUsage(7, 1));
        follower.followPartsBesideDisplayedState(&source);
        Announcements announcements(follower);
        c.write(source);
        if (qstrcmp(c.signal, "displayedStateChanged") == 0) {
            EXPECT_TRUE(announcements.take().empty());
            EXPECT_EQ(follower.displayedState(), std::optional(contentWithUsage(7, 1)));
            continue;
        }
        EXPECT_EQ(announcements.take(), (std::map<QByteArray, int>{{c.signal, 1}}));
        // The follower holds the part as written: writing it there again changes nothing.
        c.write(follower);
        EXPECT_TRUE(announcements.take().empty());
        EXPECT_EQ(follower.displayedState(), std::optional(contentWithUsage(7, 1)));
    }

    // What the source held before it was followed comes over at once.
    VelmoraPublishedState source;
    source.setEnabledProviders({AgentProvider::claude});
    source.setBridgeMessage(QStringLiteral("Not set up"));
    VelmoraPublishedState follower;
    follower.followPartsBesideDisplayedState(&source);
    EXPECT_EQ(follower.enabledProviders(), (QList<AgentProvider>{AgentProvider::claude}));
    EXPECT_EQ(follower.bridgeMessage(), QStringLiteral("Not set up"));
}

TEST(PublishedState, TheDisplayedStateIsAnnouncedOnlyForAChangeInContent)
{
    VelmoraPublishedState state;
    Announcements announcements(state);
    state.setDisplayedState(contentWithUsage(40, 10));
    announcements.take();

    // Only the generation time differs: stored, not announced.
    state.setDisplayedState(contentWithUsage(40, 20));
    EXPECT_TRUE(announcements.take().empty());
    ASSERT_TRUE(state.displayedState());
    EXPECT_EQ(state.displayedState()->generatedAtEpochSeconds, 20);

    state.setDisplayedState(contentWithUsage(41, 20));
    EXPECT_EQ(announcements.take(), (std::map<QByteArray, int>{{"displayedStateChanged", 1}}));
    state.setDisplayedState(std::nullopt);
    EXPECT_EQ(announcements.take(), (std::map<QByteArray, int>{{"displayedStateChanged", 1}}));
    EXPECT_FALSE(state.displayedState());
}

TEST(PublishedState, TheSampleIsReadAsOfTheMomentItIsRead)
{
    VelmoraPublishedState state;
    Announcements announcements(state);
    state.setDisplayedState(contentWithUsage(40, 10));
    announcements.take();

    // Shown once, announced once: a later read is the sample generated then, never an old one.
    state.showSample();
    state.showSample();
    EXPECT_EQ(announcements.take(), (std::map<QByteArray, int>{{"displayedStateChanged", 1}}));
    EXPECT_TRUE(state.showsSample());
    const std::int64_t before = QDateTime::currentSecsSinceEpoch();
    const std::optional<VelmoraContentState> shown = state.displayedState();
    const std::int64_t after = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(shown);
    EXPECT_GE(shown->generatedAtEpochSeconds, before);
    EXPECT_LE(shown->generatedAtEpochSeconds, after);
    EXPECT_EQ(shown->comparisonData(), VelmoraPublishedState::sampleDisplayedState(shown->generatedAtEpochSeconds).comparisonData());

    // A built state ends the sample and is announced even when it looks like it.
    state.setDisplayedState(VelmoraPublishedState::sampleDisplayedState(after));
    EXPECT_EQ(announcements.take(), (std::map<QByteArray, int>{{"displayedStateChanged", 1}}));
    EXPECT_FALSE(state.showsSample());
    EXPECT_EQ(state.displayedState()->generatedAtEpochSeconds, after);
}

TEST(PublishedState, AProviderWithoutKeptUsageReadsAsNotRead)
{
    VelmoraPublishedState state;
    const CodexUsageSnapshot codex = CodexUsageSnapshot::unavailable(QStringLiteral("kept"), 5);
    state.setUsageByProvider({{AgentProvider::codex, codex}});
    EXPECT_EQ(state.usage(AgentProvider::codex, 99), codex);
    EXPECT_EQ(state.usage(AgentProvider::kimi, 99), VelmoraPublishedState::usageNotRead(AgentProvider::kimi, 99));
    EXPECT_EQ(state.usage(AgentProvider::kimi, 99).generatedAtEpochSeconds, 99);
}

} // namespace
} // namespace velmora
