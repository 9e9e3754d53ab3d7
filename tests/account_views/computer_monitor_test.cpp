// The computer monitor and its menu: which of the account's computers are listed and in which
// order, how a stored choice is restored, how the refresh loop paces itself and drops late
// answers, when a snapshot counts as live, and the computer menu's entries.

#include "VelmoraRelay/account_views/velmora_computer_monitor.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "support/language_scope.h"

#include <QCoroTask>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Kind = VelmoraRemoteComputerError::Kind;

// Pads the number to 64 lowercase hex digits, the form a stored choice must have: tenant(10) is 63
// zeros and an "a".
QString tenant(int n) { return QStringLiteral("%1").arg(n, 64, 16, QLatin1Char('0')); }

// Makes a relay that passes the listing rules as it is; tests then break one field at a time.
// Without a device id the publisher is "device-<n>", which is how the device rows further down
// refer to it.
VelmoraOwnedRelay mac(int n, std::optional<QString> name, const QString& device = {})
{
    VelmoraOwnedRelay relay;
    relay.relayTenantId = tenant(n);
    relay.status = QStringLiteral("active");
    relay.displayName = std::move(name);
    relay.publisherPlatform = QStringLiteral("mac");
    relay.publisherDeviceId = device.isEmpty() ? QStringLiteral("device-%1").arg(n) : device;
    return relay;
}

// The default owner is the account that applyAccount signs in, so a row counts as that account's
// registration unless a test names another owner.
VelmoraAccountDevice device(const QString& id, std::int64_t created, const QString& owner = QStringLiteral("user-1"))
{
    VelmoraAccountDevice row;
    row.deviceId = id;
    row.createdAtEpochSeconds = created;
    row.binding.ownerAccountID = owner;
    return row;
}

VelmoraRemoteComputerSnapshot snapshotAt(double observedAt, double expiresAt)
{
    VelmoraRemoteComputerSnapshot snapshot;
    snapshot.observedAt = observedAt;
    snapshot.expiresAt = expiresAt;
    return snapshot;
}

// Runs the monitor on a clock that moves only when a test advances it. The scheduler shares that
// clock, so advancing it is what lets sleeping fetches answer and the refresh loop go on, and
// delays can be checked to the millisecond.
class ComputerMonitorTest : public test_support::LanguageTest {
protected:
    void SetUp() override
    {
        LanguageTest::SetUp();
        defaults = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
        monitor = std::make_unique<VelmoraComputerMonitor>(defaults, true, clock, scheduler);
        // A fixed locale keeps the name order independent of the machine that runs the tests.
        monitor->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        // The monitor has to go first: the fetch it was given uses asked and script, which are
        // declared after it and would otherwise be destroyed before it.
        monitor.reset();
        LanguageTest::TearDown();
    }

    // Every fetch answers one second after it is asked, with the next scripted outcome (a
    // healthy empty snapshot once the script is used up).
    VelmoraComputerMonitor::Fetch scriptedFetch()
    {
        // The request is recorded before the sleep and the outcome is taken from the script after
        // it. So asked counts requests started, not answered, and a test may fill the script while
        // a request is still on its way.
        return [this](QString target) -> QCoro::Task<VelmoraComputerMonitor::FetchResult> {
            asked.push_back(target);
            co_await scheduler.sleep(1s);
            if (script.empty())
                co_return std::optional<VelmoraRemoteComputerSnapshot>(snapshotAt(clock.nowSecondsSinceEpoch(),
                                                                                  clock.nowSecondsSinceEpoch() + 600));
            VelmoraComputerMonitor::FetchResult next = script.front();
            script.pop_front();
            co_return next;
        };
    }
    // With the default generation a repeated call is a change of the list within the same account
    // context. A test that needs a new context has to raise the generation.
    void applyAccount(const QList<VelmoraOwnedRelay>& relays, std::optional<QString> ownRelay = std::nullopt,
                      const QList<VelmoraAccountDevice>& devices = {}, std::uint64_t generation = 1)
    {
        monitor->apply(VelmoraAccountOperationContext{QStringLiteral("user-1"), generation}, relays, ownRelay, devices,
                       scriptedFetch());
    }
    // The two calls belong together: the tests expect a fetch to start at once after this when a
    // remote computer is already chosen.
    void makeVisible()
    {
        monitor->setVisible(true);
        monitor->refreshSelection();
    }
    // Wraps the error twice, because a fetch can fail with either a computer error or an account
    // failure and ReadError holds one of them.
    static VelmoraComputerMonitor::FetchResult failure(VelmoraRemoteComputerError error)
    {
        return unexpected(VelmoraComputerMonitor::ReadError(error));
    }
    QStringList listedNames() const
    {
        QStringList names;
        for (const VelmoraOwnedRelay& relay : monitor->computers())
            names.append(VelmoraComputerMonitor::displayName(relay));
        return names;
    }

    QTemporaryDir dir;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    std::shared_ptr<DefaultsStore> defaults;
    std::unique_ptr<VelmoraComputerMonitor> monitor;
    std::vector<QString> asked;
    std::deque<VelmoraComputerMonitor::FetchResult> script;
};

TEST_F(ComputerMonitorTest, ListsOnlyUsableComputersOtherThanThisOneInNaturalNameOrder)
{
    // Each relay below breaks one rule. The one without a platform still has a publisher but no
    // macDeviceId, so it is left out, whereas "Workshop 10" has only a macDeviceId and is listed.
    // For Windows a macDeviceId does not make up for the missing publisher.
    VelmoraOwnedRelay inactive = mac(1, QStringLiteral("Inactive"));
    inactive.status = QStringLiteral("revoked");
    VelmoraOwnedRelay linuxRelay = mac(2, QStringLiteral("Linux"));
    linuxRelay.publisherPlatform = QStringLiteral("linuxRelay");
    VelmoraOwnedRelay noPlatform = mac(3, QStringLiteral("Nothing"));
    noPlatform.publisherPlatform.reset();
    VelmoraOwnedRelay windowsWithoutPublisher = mac(4, QStringLiteral("Windows"));
    windowsWithoutPublisher.publisherPlatform = QStringLiteral("windows");
    windowsWithoutPublisher.publisherDeviceId.reset();
    windowsWithoutPublisher.macDeviceId = QStringLiteral("mac-device");
    VelmoraOwnedRelay oldMac = mac(5, QStringLiteral("Workshop 10"));
    oldMac.publisherPlatform.reset();
    oldMac.publisherDeviceId.reset();
    oldMac.macDeviceId = QStringLiteral("old-mac");
    VelmoraOwnedRelay duplicate = mac(6, QStringLiteral("Duplicate of 6"));
    VelmoraOwnedRelay windowsPC = mac(7, std::nullopt);
    windowsPC.publisherPlatform = QStringLiteral("windows");

    // Number 6 appears twice with the same tenant, and the first one, "Workshop 2", is kept.
    // Number 9 is passed as this computer's own relay and drops out.
    applyAccount({inactive, linuxRelay, noPlatform, windowsWithoutPublisher, oldMac, mac(6, QStringLiteral("Workshop 2")),
                  duplicate, mac(8, QStringLiteral("alpha")), mac(9, QStringLiteral("This one")), windowsPC},
                 tenant(9));

    // Numbers inside names compare by value, so 2 comes before 10, and lowercase "alpha" is not
    // pushed behind the capitals. The unnamed Windows relay sorts under its fallback name.
    EXPECT_EQ(listedNames(), (QStringList{"alpha", "Windows PC", "Workshop 2", "Workshop 10"}));
}

TEST_F(ComputerMonitorTest, WithoutAnAccountNothingIsListedChosenOrFetched)
{
    // A valid choice is stored first, so what keeps it from being restored is the missing account
    // and not a lack of anything to restore.
    defaults->set(VelmoraComputerMonitor::selectionDefaultsKey(QStringLiteral("user-1")), tenant(1));
    monitor->apply(std::nullopt, {mac(1, QStringLiteral("Studio"))}, std::nullopt, {}, scriptedFetch());
    makeVisible();
    clock.advance(60s);

    EXPECT_TRUE(monitor->computers().isEmpty());
    EXPECT_EQ(monitor->selectedID(), u"this-mac");
    EXPECT_TRUE(asked.empty());
}

TEST_F(ComputerMonitorTest, RestoresOnlyAWellFormedStoredChoice)
{
    struct Case {
        QString stored;
        QString restored;
    };
    // The refused texts miss the form by one step each: 63 digits, 65 digits, and 64 characters
    // with a capital "A" at the end. The last row is the identifier of this computer itself, which
    // gives the same result as the fallback.
    const Case cases[] = {
        {tenant(1), tenant(1)},
        {tenant(1).left(63), QStringLiteral("this-mac")},
        {tenant(1) + QLatin1Char('0'), QStringLiteral("this-mac")},
        {tenant(1).left(63) + QLatin1Char('A'), QStringLiteral("this-mac")},
        {QStringLiteral("this-mac"), QStringLiteral("this-mac")},
    };
    // Raised before each use, so every row arrives as a new account context and its stored choice
    // is read afresh, instead of counting as a list change that keeps the previous row's
    // selection.
    std::uint64_t generation = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        defaults->set(VelmoraComputerMonitor::selectionDefaultsKey(QStringLiteral("user-1")), c.stored);
        applyAccount({mac(1, QStringLiteral("Studio"))}, std::nullopt, {}, ++generation);
        EXPECT_EQ(monitor->selectedID(), c.restored);
    }
}

TEST_F(ComputerMonitorTest, StoresTheChoicePerAccountUnderTheDigestOfItsIdentifier)
{
    // The whole key is pinned, prefix and 64 hex digits. Any change to its form would leave the
    // choices already saved under the old key unread.
    EXPECT_EQ(VelmoraComputerMonitor::selectionDefaultsKey(QStringLiteral("abc")),
              u"remoteComputerSelection.v1.ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    applyAccount({mac(1, QStringLiteral("Studio"))});
    monitor->select(tenant(1));
    EXPECT_EQ(defaults->string(VelmoraComputerMonitor::selectionDefaultsKey(QStringLiteral("user-1"))), tenant(1));

    // Another account restores its own choice; the first account's stays stored.
    monitor->apply(VelmoraAccountOperationContext{QStringLiteral("user-2"), 2}, {mac(1, QStringLiteral("Studio"))},
                   std::nullopt, {});
    EXPECT_EQ(monitor->selectedID(), u"this-mac");
    EXPECT_EQ(defaults->string(VelmoraComputerMonitor::selectionDefaultsKey(QStringLiteral("user-1"))), tenant(1));
}

TEST_F(ComputerMonitorTest, ThisComputersOwnRelayFallsBackToThisMacWithoutOverwritingTheStoredChoice)
{
    // The stored choice is well formed and in the list, but it is also the relay this computer
    // publishes to. The selection falls back in memory only, so the saved value must still be
    // there afterwards.
    defaults->set(VelmoraComputerMonitor::selectionDefaultsKey(QStringLiteral("user-1")), tenant(1));
    applyAccount({mac(1, QStringLiteral("Studio")), mac(2, QStringLiteral("Desk"))}, tenant(1));

    EXPECT_EQ(monitor->selectedID(), u"this-mac");
    EXPECT_EQ(defaults->string(VelmoraComputerMonitor::selectionDefaultsKey(QStringLiteral("user-1"))), tenant(1));
}

TEST_F(ComputerMonitorTest, ChoosingAnUnlistedOrTheSameComputerChangesNothing)
{
    applyAccount({mac(1, QStringLiteral("Studio"))});
    makeVisible();
    // Number 5 is not in the list, so the call must leave the selection where it was.
    monitor->select(tenant(5));
    EXPECT_EQ(monitor->selectedID(), u"this-mac");

    // With the window visible the first request starts inside this call, before the clock moves.
    // The second identical choice comes while that request is still waiting; a restarted loop
    // would raise the count to 2.
    monitor->select(tenant(1));
    ASSERT_EQ(asked.size(), 1u);
    monitor->select(tenant(1));
    clock.advance(1s);
    EXPECT_EQ(asked.size(), 1u) << "choosing the same computer again restarted the loop";
    EXPECT_TRUE(monitor->snapshot().has_value());
}

TEST_F(ComputerMonitorTest, FetchesOnlyWhileVisibleAndARemoteComputerIsChosen)
{
    applyAccount({mac(1, QStringLiteral("Studio"))});
    monitor->select(tenant(1));
    clock.advance(60s);
    EXPECT_TRUE(asked.empty()) << "fetched while the window was hidden";

    makeVisible();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(monitor->isLoading());
    clock.advance(1s);
    EXPECT_FALSE(monitor->isLoading());
    EXPECT_TRUE(monitor->hasFreshSnapshot());
    EXPECT_EQ(monitor->observedAt(), clock.nowSecondsSinceEpoch());

    // The first answer came one second after the request, and the pause is counted from the
    // answer. After these 15 s the second request has started but not been answered, so the
    // loading check below looks at a request in progress.
    clock.advance(15s);
    EXPECT_EQ(asked.size(), 2u) << "a healthy computer is asked again 15 s after its answer";
    EXPECT_FALSE(monitor->isLoading()) << "a background refresh of a shown computer reports loading";

    // A request is still in flight at this point. Neither it nor the pause after it may lead to a
    // third one.
    monitor->setVisible(false);
    monitor->cancelRefresh();
    clock.advance(120s);
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(ComputerMonitorTest, BacksOffAfterFailuresAndHonoursTheServersDelay)
{
    const auto unavailable = failure(VelmoraRemoteComputerError::of(Kind::unavailable));
    // The delay doubles from 30 to 60 to 120 s and stays at 120 for the fourth failure. An answer
    // without a snapshot is no failure, so the fifth step returns to 15 s, and the last uses the
    // 45 s given in the error unchanged.
    script = {unavailable, unavailable, unavailable, unavailable, std::optional<VelmoraRemoteComputerSnapshot>(),
              failure(VelmoraRemoteComputerError::retryAfter(45))};
    applyAccount({mac(1, QStringLiteral("Studio"))});
    makeVisible();
    monitor->select(tenant(1));

    std::vector<double> delays;
    for (int attempt = 0; attempt < 6; ++attempt) {
        clock.advance(1s);
        delays.push_back(monitor->retryDelay());
        const std::size_t before = asked.size();
        // Stops one millisecond short of the delay, then adds that millisecond: for 30 s it
        // advances 29999 ms, where nothing may be asked, then 1 ms, where the next request must
        // start. Rounding keeps the conversion from seconds in a double exact to the millisecond.
        clock.advance(std::chrono::milliseconds(std::llround(monitor->retryDelay() * 1000) - 1));
        EXPECT_EQ(asked.size(), before) << "asked again before the delay of attempt " << attempt;
        clock.advance(1ms);
        EXPECT_EQ(asked.size(), before + 1) << "not asked again after the delay of attempt " << attempt;
    }
    EXPECT_EQ(delays, (std::vector<double>{30, 60, 120, 120, 15, 45}));
}

TEST_F(ComputerMonitorTest, MessagesFollowEachOutcome)
{
    struct Case {
        const char* name;
        VelmoraComputerMonitor::FetchResult outcome;
        bool keepsSnapshot;
        QString message;
    };
    const QString refreshFailed = QStringLiteral("Couldn’t refresh this computer. Showing its last received activity.");
    // Two outcomes throw the shown snapshot away: an answer saying nothing is published, and
    // denied access. The other failures keep it and share one message, whichever side they came
    // from.
    const Case cases[] = {
        {"nothing published", std::optional<VelmoraRemoteComputerSnapshot>(), false,
         QStringLiteral("Waiting for activity from this computer.")},
        {"denied", failure(VelmoraRemoteComputerError::of(Kind::accessDenied)), false,
         QStringLiteral("Access to this computer is unavailable. Your sign-in is preserved.")},
        {"retry after", failure(VelmoraRemoteComputerError::retryAfter(40)), true, refreshFailed},
        {"invalid answer", failure(VelmoraRemoteComputerError::of(Kind::invalidResponse)), true, refreshFailed},
        {"account side", unexpected(VelmoraComputerMonitor::ReadError(VelmoraAccountFailure{})), true, refreshFailed},
    };
    applyAccount({mac(1, QStringLiteral("Studio"))});
    makeVisible();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaving the computer and choosing it again starts each row with a new loop. The script
        // is empty by then, so the first answer is the healthy default.
        monitor->select(QStringLiteral("this-mac"));
        monitor->select(tenant(1));
        clock.advance(1s); // a first, healthy snapshot
        ASSERT_TRUE(monitor->snapshot().has_value());
        script = {c.outcome};
        // Covers the 15 s pause and the one second until the scripted outcome arrives. A kept
        // snapshot is only 16 s old then and has not expired, yet it must not count as fresh,
        // because the last refresh failed.
        clock.advance(16s);
        EXPECT_EQ(monitor->snapshot().has_value(), c.keepsSnapshot);
        EXPECT_EQ(monitor->message(), c.message);
        EXPECT_FALSE(monitor->hasFreshSnapshot());
    }
}

TEST_F(ComputerMonitorTest, AnAnswerForAnEarlierChoiceChangesNothing)
{
    applyAccount({mac(1, QStringLiteral("Studio")), mac(2, QStringLiteral("Desk"))});
    makeVisible();
    monitor->select(tenant(1));
    clock.advance(500ms);
    // Taken before the choice changes, so the comparison below shows that neither the new choice
    // nor the late answer moves the time.
    const double observed = monitor->observedAt();
    // Studio was asked at 0 s and is due at 1 s; Desk is asked at 0.5 s and is due at 1.5 s. Both
    // requests overlap, and only the second may end the loading.
    monitor->select(tenant(2));
    ASSERT_TRUE(monitor->isLoading());

    clock.advance(500ms); // the answer for Studio arrives
    EXPECT_FALSE(monitor->snapshot().has_value());
    EXPECT_TRUE(monitor->isLoading()) << "the stale answer ended the newer request's loading";
    EXPECT_EQ(monitor->observedAt(), observed);

    clock.advance(500ms);
    EXPECT_TRUE(monitor->snapshot().has_value());
    EXPECT_FALSE(monitor->isLoading());
}

TEST_F(ComputerMonitorTest, AListChangeKeepsTheLoopAndALostComputerStopsIt)
{
    applyAccount({mac(1, QStringLiteral("Studio")), mac(2, QStringLiteral("Desk"))});
    makeVisible();
    monitor->select(tenant(1));
    clock.advance(1s);
    ASSERT_EQ(asked.size(), 1u);

    // Same account and generation, with the chosen tenant still listed under a new name. The pause
    // that is already running must go on, so the second request comes 15 s after the first answer.
    applyAccount({mac(1, QStringLiteral("Studio renamed")), mac(2, QStringLiteral("Desk"))});
    EXPECT_EQ(asked.size(), 1u) << "an unchanged account's list change restarted the loop";
    clock.advance(15s);
    EXPECT_EQ(asked.size(), 2u);
    clock.advance(1s);

    // The chosen computer is no longer listed. The loop ends and its snapshot goes, but the choice
    // is not quietly moved to another computer; the message asks the user to act.
    applyAccount({mac(2, QStringLiteral("Desk"))});
    EXPECT_FALSE(monitor->isRefreshing());
    EXPECT_FALSE(monitor->snapshot().has_value());
    EXPECT_EQ(monitor->message(),
              u"This computer is unavailable. Refresh the computer list or choose another computer.");
    clock.advance(120s);
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(ComputerMonitorTest, FreshnessHasSharpEdges)
{
    struct Case {
        double observedAgo; // seconds before now; negative lies in the future
        double expiresIn;
        bool fresh;
    };
    // A snapshot is fresh while it is less than 90 s old, at most 300 s ahead of the clock and not
    // yet expired. Each limit has a row on either side: 89.9 passes and 90 fails, 300 ahead passes
    // and 301 fails, and an expiry at this very second already fails.
    const Case cases[] = {
        {89.9, 60, true}, {90, 60, false}, {-300, 600, true}, {-301, 600, false}, {10, 0, false}, {10, -1, false},
    };
    applyAccount({mac(1, QStringLiteral("Studio"))});
    makeVisible();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.observedAgo);
        monitor->select(QStringLiteral("this-mac"));
        // The fetch answers one second after the choice, so the times are set relative to that
        // moment. Without the extra second each age would be off by one and the rows at the limits
        // would test other values.
        const double now = clock.nowSecondsSinceEpoch() + 1; // when the answer arrives
        script = {std::optional<VelmoraRemoteComputerSnapshot>(snapshotAt(now - c.observedAgo, now + c.expiresIn))};
        monitor->select(tenant(1));
        clock.advance(1s);
        EXPECT_EQ(monitor->hasFreshSnapshot(), c.fresh);
    }
}

// ---- the computer menu ----

QStringList titles(const QList<VelmoraComputerMenuItem>& items)
{
    QStringList out;
    for (const VelmoraComputerMenuItem& item : items)
        out.append(item.title + (item.isOn ? QStringLiteral(" *") : QString()) +
                   (item.isEnabled ? QString() : QStringLiteral(" (disabled)")));
    return out;
}

TEST_F(ComputerMonitorTest, MenuPutsTheChosenComputerFirst)
{
    applyAccount({});
    EXPECT_EQ(titles(monitor->menuItems()), (QStringList{"This computer *"}));

    applyAccount({mac(1, QStringLiteral("Workshop 10")), mac(2, QStringLiteral("Workshop 2")),
                  mac(3, QStringLiteral("Attic"))});
    // The window is never made visible here; the menu depends on the list and the choice, not on a
    // fetched snapshot.
    monitor->select(tenant(1));
    const QList<VelmoraComputerMenuItem> items = monitor->menuItems();
    // The chosen computer leads, this computer follows, and the rest keep their natural name order
    // without repeating the chosen one.
    EXPECT_EQ(titles(items), (QStringList{"Workshop 10 *", "This computer", "Attic", "Workshop 2"}));
    EXPECT_EQ(items.first().representedID, tenant(1));
    EXPECT_EQ(items.at(1).representedID, u"this-mac");
}

TEST_F(ComputerMonitorTest, MenuOffersTheLostChoiceDisabledAndThisMacStillWorks)
{
    applyAccount({mac(1, QStringLiteral("Studio")), mac(2, QStringLiteral("Desk"))});
    monitor->select(tenant(1));
    // Removes the chosen computer from the list within the same account context, so the choice
    // survives as a lost one.
    applyAccount({mac(2, QStringLiteral("Desk"))});

    const QList<VelmoraComputerMenuItem> items = monitor->menuItems();
    EXPECT_EQ(titles(items), (QStringList{"Unavailable computer * (disabled)", "This computer", "Desk"}));
    // The placeholder still carries the tenant id of the lost computer, although its name is no
    // longer known.
    EXPECT_EQ(items.first().representedID, tenant(1));

    // Choosing this computer drops the placeholder for good, as the lost one is neither listed nor
    // chosen any more.
    monitor->select(QStringLiteral("this-mac"));
    EXPECT_EQ(titles(monitor->menuItems()), (QStringList{"This computer *", "Desk"}));
}

TEST_F(ComputerMonitorTest, GroupsNamesThatDifferOnlyInCaseOrAccentsByRegistrationDate)
{
    VelmoraOwnedRelay windowsPC = mac(9, std::nullopt);
    windowsPC.publisherPlatform = QStringLiteral("windows");
    // The three spellings of Studio share a group and are dated 300, 100 and 200, so the order
    // inside it is STUDIO, Studio, studió. Had the row of the other owner counted, Studio would be
    // dated 1 and would lead and name the group.
    applyAccount({mac(1, QStringLiteral("studió")), mac(2, QStringLiteral("Mac 10")), mac(3, QStringLiteral("STUDIO")),
                  mac(4, QStringLiteral("Studio")), mac(5, QStringLiteral("Mac 2")), mac(6, std::nullopt), windowsPC},
                 std::nullopt,
                 {device(QStringLiteral("device-1"), 300), device(QStringLiteral("device-3"), 100),
                  device(QStringLiteral("device-3"), 50), device(QStringLiteral("device-4"), 200),
                  device(QStringLiteral("device-4"), 1, QStringLiteral("someone else"))});

    const QList<VelmoraComputerConnectionGroup> groups = monitor->connectionGroups();
    QStringList names;
    for (const VelmoraComputerConnectionGroup& group : groups)
        names.append(group.name);
    // The studio group sorts under its earliest-registered computer's name; the first device row
    // of a repeated id wins, and another account's row is not this account's registration.
    EXPECT_EQ(names, (QStringList{"Mac", "Mac 2", "Mac 10", "STUDIO", "Windows PC"}));
    // The menu does not fold a group into one entry: it lists each computer, in the order of the
    // groups and of the dates within them.
    EXPECT_EQ(titles(monitor->menuItems()),
              (QStringList{"This computer *", "Mac", "Mac 2", "Mac 10", "STUDIO", "Studio", "studió", "Windows PC"}));
}

TEST_F(ComputerMonitorTest, ComputersWithoutADateComeFirstInTenantOrder)
{
    // Only number 1 has a device row, so it comes last despite having the lowest tenant. Numbers 2
    // and 3 have no date and are ordered by tenant, which gives DESK, Desk, desk.
    applyAccount({mac(3, QStringLiteral("Desk")), mac(1, QStringLiteral("desk")), mac(2, QStringLiteral("DESK"))},
                 std::nullopt, {device(QStringLiteral("device-1"), 10)});
    const QList<VelmoraComputerConnectionGroup> groups = monitor->connectionGroups();
    ASSERT_EQ(groups.size(), 1);
    QStringList order;
    for (const VelmoraComputerConnection& connection : groups.first().connections)
        order.append(VelmoraComputerMonitor::displayName(connection.computer));
    EXPECT_EQ(order, (QStringList{"DESK", "Desk", "desk"}));
}

TEST_F(ComputerMonitorTest, SortsNamesInTheGivenLocale)
{
    struct Case {
        QLocale locale;
        QStringList names;
        QStringList sorted;
    };
    // In English "Ä" sorts with "A" and so leads the list, while "workshop 9" falls between 2 and
    // 10 whatever its letter case.
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), {"Workshop 10", "workshop 9", "Workshop 2", "Zed", "Älv"},
         {"Älv", "Workshop 2", "workshop 9", "Workshop 10", "Zed"}},
        // Swedish puts Å, Ä and Ö after Z.
        {QLocale(QLocale::Swedish, QLocale::Sweden), {"Älv", "Zed", "Apa"}, {"Apa", "Zed", "Älv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // The locale is set before the list is applied, and both the computer list and the groups
        // have to follow it.
        monitor->setLocale(c.locale);
        QList<VelmoraOwnedRelay> relays;
        for (qsizetype i = 0; i < c.names.size(); ++i)
            relays.append(mac(int(i) + 1, c.names.at(i)));
        applyAccount(relays);
        EXPECT_EQ(listedNames(), c.sorted);
        QStringList grouped;
        for (const VelmoraComputerConnectionGroup& group : monitor->connectionGroups())
            grouped.append(group.name);
        EXPECT_EQ(grouped, c.sorted);
    }
}

} // namespace
} // namespace velmora
