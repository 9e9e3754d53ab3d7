/*
 * Checks how provider settings, usage and tasks become what the provider pages show: sidebar rows,
 * the selected provider, status texts, the displayed state and the tracked chats tab. Most tests
 * fill a Local with enabled providers, usage and activity, turn it into page inputs, override
 * single fields on those inputs and pass them to the functions under test. Inputs hold a copy of
 * the Local they came from, so a later change to it needs a new call to inputs(). Tests that
 * compare texts keep an English language scope alive while they run. The last test works on a
 * defaults store in a temporary directory instead.
 */
#include "VelmoraRelay/app/destinations/velmora_provider_pages.h"

#include "VelmoraRelay/model/localized_text.h"

#include "VelmoraRelay/platform/defaults_store.h"

#include "model/english_language_scope.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

#include <limits>

using namespace velmora;
namespace pages = velmora_provider_pages;

namespace {

// The page inputs carry their own clock, so with this fixed value every expected time can be
// written as an exact offset, such as kNow - 30, and no test depends on when it runs.
constexpr std::int64_t kNow = 1'800'000'000;

// One weekly window with the used share as a fraction, so 0.375 means 37.5 percent used. The
// snapshot is dated 30 seconds before kNow, which the roster test relies on when it compares this
// time with the tasks' times.
CodexUsageSnapshot pagesWeekUsage(double used, std::optional<QString> message = std::nullopt)
{
    CodexUsageSnapshot s;
    s.allowanceWindows = {{CodexUsageHorizon::week, used}};
    s.message = message;
    s.generatedAtEpochSeconds = kNow - 30;
    return s;
}

// No allowance window means there is no fraction to make a percent from, so the row's text has to
// come from the message or from a fallback. The generation time keeps its default.
CodexUsageSnapshot emptyUsage(std::optional<QString> message = std::nullopt)
{
    CodexUsageSnapshot s;
    s.message = message;
    return s;
}

// The id doubles as the title, so a test can tell tasks apart by id alone; only the provider and
// the update time matter otherwise.
CodexTaskSnapshot task(const char* id, AgentProvider provider, std::int64_t updatedAt)
{
    CodexTaskSnapshot t;
    t.id = QString::fromLatin1(id);
    t.title = t.id;
    t.provider = provider;
    t.updatedAtEpochSeconds = updatedAt;
    return t;
}

// This computer with a set of enabled providers and their usage.
struct Local {
    QSet<AgentProvider> enabled;
    QHash<AgentProvider, CodexUsageSnapshot> usage;
    QSet<AgentProvider> activity;

    // The stored choice defaults to codex, and both connection flags start as true, so a test that
    // wants a disconnected provider turns off just that one.
    VelmoraProviderPageInputs inputs(QString stored = QStringLiteral("codex")) const
    {
        VelmoraProviderPageInputs in;
        // The callbacks capture this copy by value. They stay valid when the Local is a temporary,
        // as in Local{}.inputs(), and they don't see usage that a test changes afterwards.
        const Local copy = *this;
        in.local.isEnabled = [copy](AgentProvider p) { return copy.enabled.contains(p); };
        in.local.usage = [copy](AgentProvider p) { return copy.usage.value(p, emptyUsage()); };
        in.local.hasActivity = [copy](AgentProvider p) { return copy.activity.contains(p); };
        in.local.isConnected = true;
        in.local.isClaudeConnected = true;
        in.selectedProviderRawValue = stored;
        in.nowEpochSeconds = kNow;
        return in;
    }
};

} // namespace

// Nothing is enabled and no displayed state is given, so the function has to build one itself:
// sample usage dated kNow and an empty roster. Having no sidebar rows doesn't leave the page
// without a provider, because the stored codex is still selected.
TEST(VelmoraProviderPages, NoProviderEnabledShowsTheStoredProviderOverSampleData)
{
    test_support::EnglishLanguageScope english;
    const VelmoraProviderPageInputs in = Local{}.inputs();
    EXPECT_TRUE(pages::visibleProviders(in).isEmpty());
    EXPECT_TRUE(pages::providerSidebarRows(in).isEmpty());
    EXPECT_EQ(pages::selectedProvider(in), AgentProvider::codex);
    const VelmoraContentState state = pages::displayedState(in);
    ASSERT_TRUE(state.usage);
    EXPECT_TRUE(state.usage->isSample);
    EXPECT_EQ(state.generatedAtEpochSeconds, kNow);
    EXPECT_TRUE(state.rosterTasks.isEmpty());
    EXPECT_TRUE(state.hasIndependentLegacyRoster);
    EXPECT_FALSE(state.agentActivityUnavailable);
}

// A stored choice is used while it is enabled; otherwise the first enabled provider is shown, and
// with none enabled the stored one stays. An unknown name such as "gemini" is first read as codex
// and then goes through the same steps, so with only qoder enabled the result is qoder.
TEST(VelmoraProviderPages, SelectedProviderFallsBackWithoutRewritingTheStoredChoice)
{
    struct Case {
        const char* name;
        // A QSet has no order of its own, so the case that expects claude before kimi holds only
        // because the function walks the providers in a fixed order.
        QSet<AgentProvider> enabled;
        QString stored;
        AgentProvider shown;
    };
    const Case cases[] = {
        {"stored and enabled", {AgentProvider::grok, AgentProvider::claude}, "grok", AgentProvider::grok},
        {"stored grok off: first enabled in case order", {AgentProvider::kimi, AgentProvider::claude}, "grok",
         AgentProvider::claude},
        {"not a provider reads as codex", {AgentProvider::codex}, "gemini", AgentProvider::codex},
        {"not a provider, codex off", {AgentProvider::qoder}, "gemini", AgentProvider::qoder},
        {"nothing enabled: the stored one", {}, "trae", AgentProvider::trae},
    };
    for (const Case& c : cases) {
        Local local;
        local.enabled = c.enabled;
        EXPECT_EQ(pages::selectedProvider(local.inputs(c.stored)), c.shown) << c.name;
    }
}

TEST(VelmoraProviderPages, RowsCarryTheRemainingPercentAndTheGroupsStatusTexts)
{
    test_support::EnglishLanguageScope english;
    Local local;
    local.enabled = {AgentProvider::codex, AgentProvider::grok, AgentProvider::claude, AgentProvider::cursor,
                     AgentProvider::glm, AgentProvider::kimi, AgentProvider::qwen};
    // A used share of 0.375 leaves 62.5 percent, which the row shows rounded up as 63.
    local.usage[AgentProvider::codex] = pagesWeekUsage(0.375);
    local.usage[AgentProvider::grok] = emptyUsage(QStringLiteral("Grok says no"));
    local.usage[AgentProvider::claude] = pagesWeekUsage(std::numeric_limits<double>::quiet_NaN());
    local.usage[AgentProvider::cursor] = emptyUsage();
    local.usage[AgentProvider::glm] = emptyUsage(QStringLiteral("GLM token expired"));
    local.activity = {AgentProvider::kimi};
    VelmoraProviderPageInputs in = local.inputs();
    in.local.isConnected = false;
    in.local.claudeStatusText = QStringLiteral("Claude usage is stale");
    // Grok's snapshot has a message of its own here, and that one wins, so this text must not turn
    // up in any row.
    in.local.grokMessage = QStringLiteral("unused");

    const QList<VelmoraProviderSidebarRow> rows = pages::providerSidebarRows(in);
    const QList<VelmoraProviderSidebarRow> expected{
        // Disconnected Codex with usage: a percent and "Not connected".
        {AgentProvider::codex, 63, QStringLiteral("Not connected")},
        {AgentProvider::grok, std::nullopt, QStringLiteral("Grok says no")},
        // A fraction that is not a number shows no percent, and the store's status instead.
        {AgentProvider::claude, std::nullopt, QStringLiteral("Claude usage is stale")},
        {AgentProvider::cursor, std::nullopt, QStringLiteral("Usage unavailable")},
        {AgentProvider::glm, std::nullopt, QStringLiteral("GLM token expired")},
        {AgentProvider::kimi, std::nullopt, QStringLiteral("Task activity")},
        {AgentProvider::qwen, std::nullopt, QStringLiteral("Waiting for activity")},
    };
    // Whole rows are compared, including their sequence. The enabled set is unordered, so this
    // also pins the order in which the function lists the providers.
    EXPECT_EQ(rows, expected);

    // Grok without a message of its own falls back to the coordinator's; with a fraction, no text.
    local.usage[AgentProvider::grok] = emptyUsage();
    in = local.inputs();
    in.local.grokMessage = QStringLiteral("Grok is disabled");
    EXPECT_EQ(pages::providerStatusLabel(in, AgentProvider::grok), QStringLiteral("Grok is disabled"));
    // A used share of 0.2 gives Grok a percent to show, so its status label becomes empty rather
    // than an empty string.
    local.usage[AgentProvider::grok] = pagesWeekUsage(0.2);
    EXPECT_EQ(pages::providerStatusLabel(local.inputs(), AgentProvider::grok), std::nullopt);
    // A disconnected Claude shows its message whatever its usage.
    in = local.inputs();
    in.local.isClaudeConnected = false;
    in.local.claudeMessage = QStringLiteral("Claude Code is disabled");
    EXPECT_EQ(pages::providerStatusLabel(in, AgentProvider::claude), QStringLiteral("Claude Code is disabled"));
    // A task-activity provider never shows a percent, even if its snapshot had one.
    local.usage[AgentProvider::kimi] = pagesWeekUsage(0.1);
    // Index 5 is kimi in the order codex, grok, claude, cursor, glm, kimi, qwen. Its used share of
    // 0.1 would otherwise read as 90 percent.
    EXPECT_EQ(pages::providerSidebarRows(local.inputs())[5].remainingPercent, std::nullopt);
}

TEST(VelmoraProviderPages, DisplayedStateLimitsTheRosterByProviderKind)
{
    test_support::EnglishLanguageScope english;
    Local local;
    local.enabled = {AgentProvider::codex, AgentProvider::kimi};
    local.usage[AgentProvider::codex] = pagesWeekUsage(0.5);
    VelmoraProviderPageInputs in = local.inputs();
    // This computer's state as the coordinator builds it: every provider's usage, generated now.
    const auto built = [&local](const QList<CodexTaskSnapshot>& tasks) {
        VelmoraContentState::Details details;
        details.generatedAtEpochSeconds = kNow;
        details.usage = local.usage.value(AgentProvider::codex);
        details.usageByProvider = QMap<QString, CodexUsageSnapshot>{{QStringLiteral("grok"), pagesWeekUsage(0.9)}};
        return VelmoraContentState(tasks, tasks, details);
    };
    QList<CodexTaskSnapshot> tasks;
    for (int i = 0; i < 8; ++i)
        tasks << task(qPrintable(QStringLiteral("c%1").arg(i)), AgentProvider::codex, kNow - 100 - i);
    // Nine tasks now: c0 to c7 and, in third place, the kimi task, which is also the newest. With
    // a task-activity provider among them, both lists are cut to six and the kimi task is the
    // single activity candidate.
    tasks.insert(2, task("k1", AgentProvider::kimi, kNow - 10));
    in.local.displayedState = built(tasks);
    const VelmoraContentState mixed = pages::displayedState(in);
    EXPECT_EQ(mixed.rosterTasks.size(), 6);
    EXPECT_EQ(mixed.legacyTasks.size(), 6);
    ASSERT_EQ(mixed.activityCandidates.size(), 1);
    EXPECT_EQ(mixed.activityCandidates[0].id, QStringLiteral("k1"));
    // The later of the usage's time and the newest task.
    EXPECT_EQ(mixed.generatedAtEpochSeconds, kNow - 10);

    tasks.clear();
    for (int i = 0; i < 12; ++i)
        tasks << task(qPrintable(QStringLiteral("t%1").arg(i)), i % 2 ? AgentProvider::grok : AgentProvider::codex,
                      kNow - 1000 - i);
    // Twelve codex and grok tasks and none from kimi: both lists keep all twelve, although kimi is
    // still enabled. The limit therefore follows the tasks present, not the enabled set. The
    // newest task is from kNow - 1000, so the usage's kNow - 30 is the later time.
    in.local.displayedState = built(tasks);
    const VelmoraContentState legacy = pages::displayedState(in);
    EXPECT_EQ(legacy.rosterTasks.size(), 12);
    EXPECT_EQ(legacy.legacyTasks.size(), 12);
    EXPECT_TRUE(legacy.activityCandidates.isEmpty());
    EXPECT_EQ(legacy.generatedAtEpochSeconds, kNow - 30);
}

TEST(VelmoraProviderPages, RemoteComputers)
{
    test_support::EnglishLanguageScope english;
    Local local;
    // This computer enables and stores claude, but once another computer is selected neither
    // counts: the loading page below shows codex.
    local.enabled = {AgentProvider::claude};
    VelmoraProviderPageInputs in = local.inputs(QStringLiteral("claude"));
    in.computer.selectedID = QStringLiteral("computer-2");
    in.computer.isLoading = true;
    // Loading without a snapshot: codex only, no percent, "Loading…".
    const QList<VelmoraProviderSidebarRow> loading = pages::providerSidebarRows(in);
    ASSERT_EQ(loading.size(), 1);
    EXPECT_EQ(loading[0], (VelmoraProviderSidebarRow{AgentProvider::codex, std::nullopt, QStringLiteral("Loading…")}));
    EXPECT_EQ(pages::selectedProvider(in), AgentProvider::codex);
    EXPECT_EQ(pages::displayedState(in).usage->message, QStringLiteral("Loading this computer…"));
    // The loading text is in the displayed state, while the selected usage has its own waiting
    // text. Both are compared exactly, with the curly apostrophe and the single ellipsis
    // character.
    EXPECT_EQ(pages::selectedUsage(in).message, QStringLiteral("Waiting for this computer’s usage."));
    EXPECT_EQ(pages::selectedUsage(in).availability, CodexUsageAvailability::unavailable);
    in.computer.isLoading = false;
    in.computer.message = QStringLiteral("This computer is offline.");
    EXPECT_EQ(pages::displayedState(in).usage->message, QStringLiteral("This computer is offline."));

    // A snapshot that lists codex and grok, no longer fresh.
    VelmoraRemoteComputerSnapshot snapshot;
    snapshot.state.enabledProviderIDs = QStringList{QStringLiteral("codex"), QStringLiteral("grok")};
    // Codex is listed as enabled but gets no usage here, so it stands for a provider that the
    // remote computer has while its numbers are still to come.
    snapshot.state.usageByProvider = QMap<QString, CodexUsageSnapshot>{{QStringLiteral("grok"), pagesWeekUsage(0.25, QStringLiteral("fine"))}};
    snapshot.observedAt = double(kNow - 200);
    // The expiry lies ahead of kNow, yet the rows below read as last received activity. Freshness
    // is taken from hasFreshSnapshot, which is set further down, not worked out from these times.
    snapshot.expiresAt = double(kNow + 200);
    in.computer.message.clear();
    in.computer.snapshot = snapshot;
    in.remoteProviderRawValue = QStringLiteral("grok");
    const QList<VelmoraProviderSidebarRow> stale = pages::providerSidebarRows(in);
    ASSERT_EQ(stale.size(), 2);
    EXPECT_EQ(stale[0].statusLabel, QStringLiteral("Last received activity"));
    EXPECT_EQ(stale[1].remainingPercent, 75);
    EXPECT_EQ(pages::selectedProvider(in), AgentProvider::grok);
    in.computer.hasFreshSnapshot = true;
    EXPECT_EQ(pages::providerStatusLabel(in, AgentProvider::grok), QStringLiteral("fine"));
    EXPECT_EQ(pages::providerStatusLabel(in, AgentProvider::codex), std::nullopt);
    // A remote choice the computer does not list gives its first provider.
    in.remoteProviderRawValue = QStringLiteral("claude");
    EXPECT_EQ(pages::selectedProvider(in), AgentProvider::codex);
    // Even with a fresh snapshot, codex has no usage in it, so the waiting text appears again.
    EXPECT_EQ(pages::selectedUsage(in).message, QStringLiteral("Waiting for this computer’s usage."));
}

// Only a stored "powerQueue" decides the tab, even over the thread source. With any other stored
// value in the table the thread source decides: "pinned" stored with a recent source gives the
// recent tab.
TEST(VelmoraProviderPages, TrackedChatsTabRemembersOnlyThePowerQueue)
{
    VelmoraProviderPageInputs in = Local{}.inputs();
    struct Case {
        QString stored;
        CodexThreadSource source;
        VelmoraTrackedChatsTab tab;
    };
    const Case cases[] = {
        {"powerQueue", CodexThreadSource::recent, VelmoraTrackedChatsTab::powerQueue},
        {"pinned", CodexThreadSource::recent, VelmoraTrackedChatsTab::recent},
        {"recent", CodexThreadSource::pinned, VelmoraTrackedChatsTab::pinned},
        {"", CodexThreadSource::recent, VelmoraTrackedChatsTab::recent},
    };
    for (const Case& c : cases) {
        in.overviewTrackedChatsTabRawValue = c.stored;
        in.local.threadSource = c.source;
        EXPECT_EQ(pages::trackedChatsTab(in), c.tab) << c.stored.toStdString();
    }
}

// The store is read back and the reloads are counted after each call: the first save writes,
// saving claude again leaves the count at 1, and changing to codex raises it to 2. The count is
// read straight after the call, so the reload has to run before the function returns.
TEST(VelmoraProviderPages, TheUsageWidgetProviderIsWrittenOnlyWhenItChanges)
{
    QTemporaryDir dir;
    DefaultsStore group(dir.filePath(QStringLiteral("group-defaults.json")));
    int reloads = 0;
    const auto reload = [&reloads] { ++reloads; };
    pages::saveUsageWidgetProvider(AgentProvider::claude, group, reload);
    EXPECT_EQ(group.string(QStringLiteral("usageWidgetProvider.v1")), QStringLiteral("claude"));
    EXPECT_EQ(reloads, 1);
    pages::saveUsageWidgetProvider(AgentProvider::claude, group, reload);
    EXPECT_EQ(reloads, 1);
    pages::saveUsageWidgetProvider(AgentProvider::codex, group, reload);
    EXPECT_EQ(group.string(QStringLiteral("usageWidgetProvider.v1")), QStringLiteral("codex"));
    EXPECT_EQ(reloads, 2);
}
