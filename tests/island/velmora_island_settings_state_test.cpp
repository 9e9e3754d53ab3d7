// The island settings page's state against a scripted bridge: each case is a table of events
// (the page shown, edits, answers, the relay scope changing, time passing) with what the page
// must show and store after each one.
#include "relay/relay_fixtures.h"

#include "VelmoraRelay/island/velmora_island_settings_state.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/scheduler.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <coroutine>
#include <memory>

using namespace velmora;
namespace transport = VelmoraIslandPreferencesTransport;
using C = VelmoraIslandPreferences::Complication;
using Section = VelmoraIslandSettingsState::SaveSection;

namespace {

// A bridge whose every answer the test gives by hand, in any order.
class ScriptedBridge {
public:
    // One request as the bridge saw it. An empty `sent` marks a load, a record marks a save;
    // `waiter` is set only while the request's coroutine is suspended with no answer.
    struct Call {
        std::optional<VelmoraIslandPreferences> sent;
        VelmoraRelayScope scope;
        std::optional<transport::Result> answer;
        std::coroutine_handle<> waiter;
    };

    // The returned function captures `this`, so the bridge must outlive the settings state that
    // calls it. The fixture ensures this by declaring `state` last.
    VelmoraIslandSettingsState::Sync sync()
    {
        return [this](std::optional<VelmoraIslandPreferences> sent, VelmoraRelayScope scope) {
            // The list and the coroutine frame share the call, so a test can clear `calls` while a
            // request is still suspended without pulling the record from under it.
            auto call = std::make_shared<Call>();
            call->sent = std::move(sent);
            call->scope = std::move(scope);
            calls.push_back(call);
            // A QCoro task starts running at once, so by the time this returns the coroutine has
            // already suspended and left its handle in `waiter`.
            return wait(call);
        };
    }

    // Settles one request by its position in `calls`. The coroutine resumes inside this function,
    // so whatever the state does in response, such as sending a follow-up request, has happened
    // before the test's next line. A failed ASSERT leaves only this function, not the test.
    void answer(int index, transport::Result result)
    {
        ASSERT_LT(index, int(calls.size()));
        // This refers into the vector. Resuming may append another call and move the elements, so
        // nothing may use it after `resume()`.
        const auto& call = calls[index];
        ASSERT_FALSE(call->answer.has_value()) << "call " << index << " was answered before";
        // The answer must be stored before resuming, because the coroutine dereferences it as soon
        // as it continues.
        call->answer = std::move(result);
        // Taking the handle out first means no handle to a finished coroutine stays behind in the
        // call.
        if (auto waiter = std::exchange(call->waiter, {}))
            waiter.resume();
    }

    std::vector<std::shared_ptr<Call>> calls;

private:
    struct Answered {
        // A plain pointer: the call outlives the wait that holds it.
        Call* call;
        // With an answer already present the coroutine carries on without suspending, and no
        // handle is stored.
        bool await_ready() const noexcept { return call->answer.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { call->waiter = handle; }
        void await_resume() const noexcept { }
    };
    // Taking the pointer by value puts a reference in the coroutine frame, which keeps the call
    // alive across the suspension. The raw pointer in `Answered` relies on that.
    static QCoro::Task<transport::Result> wait(std::shared_ptr<Call> call)
    {
        Answered answered{call.get()};
        co_await answered;
        co_return *call->answer;
    }
};

// Sets only the two complications and leaves every other field at its default, so records built
// here differ in nothing but these two.
VelmoraIslandPreferences record(C left, C right)
{
    VelmoraIslandPreferences p;
    p.left = left;
    p.right = right;
    return p;
}

// Each record differs from the one before it in a single field: kEdit1 changes the left side,
// kEdit2 the right, kEdit3 the left again. A step that is skipped or applied out of order
// therefore shows up in a comparison.
const VelmoraIslandPreferences kBridge = record(C::usageGlyph, C::agentCount);
const VelmoraIslandPreferences kEdit1 = record(C::taskBeacons, C::agentCount);
const VelmoraIslandPreferences kEdit2 = record(C::taskBeacons, C::none);
const VelmoraIslandPreferences kEdit3 = record(C::beaconTime, C::none);

// `wait` is the delay the bridge asks for before the next try; without it the refusal names none.
transport::Result refused(std::optional<std::chrono::seconds> wait = std::nullopt)
{
    return unexpected(transport::Failure(transport::SyncError{transport::SyncError::Kind::unavailable, wait}));
}

// Fills the other kind of `Failure`, a transport error instead of a sync error, so both paths to a
// message are covered.
transport::Result offline()
{
    return unexpected(transport::Failure(RelayTransportError{RelayTransportError::Kind::notConnectedToInternet}));
}

// Messages are compared whole, so punctuation counts, including the curly apostrophe here.
const QString kUnavailable = QStringLiteral("iPhone customization isn’t available yet. Please try again later.");
const QString kConnect = QStringLiteral("Connect this device to your account to customize the iPhone Dynamic Island.");
// Shown alone for a draft found at start. After a failed save the reason follows it, separated by
// one space.
const QString kPending = QStringLiteral("Saved on this device; not synced. The Bridge has not accepted this selection.");

class IslandSettingsStateTest : public ::testing::Test {
protected:
    // The two scopes come from bindings that differ only in the tenant ID, which is enough to give
    // them separate drafts.
    IslandSettingsStateTest()
    {
        const auto binding = relay_test::binding(QStringLiteral("https://relay.example"));
        scopeA = relay_test::scopeFor(binding);
        auto other = binding;
        other.relayTenantID = QString(64, u'e');
        scopeB = relay_test::scopeFor(other);
        scope = scopeA;
    }

    // Builds a new state over the fixture's shared store, clock and bridge. Drafts and recorded
    // calls from an earlier state survive, so a test that loops has to clear what it doesn't want
    // to carry over.
    void make(bool local = false, std::optional<VelmoraIslandPreferences> localPreferences = std::nullopt)
    {
        VelmoraIslandSettingsState::Options options;
        options.usesLocalPreferences = local;
        options.localPreferences = localPreferences;
        options.sync = bridge.sync();
        // Reads the member when called, not when the state is made, so a test switches account by
        // assigning `scope` and then announcing the change.
        options.currentScope = [this] { return scope; };
        // The same store as the fixture's `drafts`, which lets `draft()` see what the state wrote.
        options.draftDefaults = defaults;
        // Sleeps run on the manual clock, so time moves only through `wait()` and the second
        // counts in the tests are exact.
        options.sleeper = &scheduler;
        options.didSave = [this](const VelmoraIslandPreferences& p) { saved.push_back(p); };
        state = std::make_unique<VelmoraIslandSettingsState>(options);
    }

    // Reads the store directly instead of asking the state, so a draft that was shown but never
    // written is noticed.
    std::optional<VelmoraIslandPreferences> draft(const VelmoraRelayScope& of) const
    {
        return drafts.pendingPreferences(of.storageIdentifier());
    }
    int calls() const { return int(bridge.calls.size()); }
    // `at` throws for a call that was never made, which fails the test instead of reading past the
    // end.
    const std::optional<VelmoraIslandPreferences>& sent(int index) const { return bridge.calls.at(index)->sent; }
    void edit(const VelmoraIslandPreferences& p, Section section = Section::island) { state->applyEdit(p, section); }
    void wait(int seconds) { clock.advance(std::chrono::seconds(seconds)); }

    // Declaration order matters from here down. The store needs the directory's path, the drafts
    // need the store and the scheduler needs the clock. `state` comes last so that it is destroyed
    // first, while everything it points to still exists.
    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("d.json")));
    VelmoraIslandPreferenceDrafts drafts{defaults};
    ManualClock clock;
    ManualScheduler scheduler{clock};
    ScriptedBridge bridge;
    VelmoraRelayScope scopeA;
    VelmoraRelayScope scopeB;
    std::optional<VelmoraRelayScope> scope;
    std::vector<VelmoraIslandPreferences> saved;
    std::unique_ptr<VelmoraIslandSettingsState> state;
};

// One step of a scripted timeline: `act` causes something, `expect` checks the page straight
// afterwards.
struct Event {
    const char* what;
    std::function<void()> act;
    std::function<void()> expect;
};

// Events run in order on the same state, each building on the ones before. An ASSERT inside a
// lambda leaves only that lambda, so later events still run after a failure; the trace names the
// event that failed.
void run(const std::vector<Event>& events)
{
    for (const Event& event : events) {
        SCOPED_TRACE(event.what);
        event.act();
        event.expect();
    }
}

} // namespace

// Loads here are calls 0 to 3. Call 0 fails and call 1 follows 5 s later (4 + 1). Call 2 comes
// after another 5 s and is refused for 30 s, so call 3 goes out only after 29 + 1.
TEST_F(IslandSettingsStateTest, LoadsFollowsTheBridgeEveryFiveSecondsAndStopsWhenHidden)
{
    make();
    run({
        {"shown", [&] { state->setShown(true); },
         [&] {
             EXPECT_EQ(calls(), 1);
             // An empty record means the request only reads.
             EXPECT_EQ(sent(0), std::nullopt);
             EXPECT_FALSE(state->hasLoaded());
             EXPECT_EQ(state->preferences(), VelmoraIslandPreferences::standard());
         }},
        {"the load fails while offline", [&] { bridge.answer(0, offline()); },
         [&] {
             // A failed first load doesn't count as loaded, and the standard preferences stay on
             // show.
             EXPECT_FALSE(state->hasLoaded());
             EXPECT_FALSE(state->message().isEmpty());
             EXPECT_EQ(state->preferences(), VelmoraIslandPreferences::standard());
         }},
        {"4 s later nothing new is asked", [&] { wait(4); }, [&] { EXPECT_EQ(calls(), 1); }},
        {"5 s after the failure it asks again", [&] { wait(1); }, [&] { EXPECT_EQ(calls(), 2); }},
        {"back online, the bridge answers", [&] { bridge.answer(1, kBridge); },
         [&] {
             EXPECT_TRUE(state->hasLoaded());
             EXPECT_EQ(state->preferences(), kBridge);
             EXPECT_FALSE(state->hasPendingSave());
             // A successful load clears the message the earlier failure left.
             EXPECT_TRUE(state->message().isEmpty());
             // `didSave` reports saves only; a record that arrives through a load doesn't trigger
             // it.
             EXPECT_TRUE(saved.empty());
         }},
        {"a refusal asking for 30 s", [&] { wait(5); bridge.answer(2, refused(std::chrono::seconds(30))); },
         [&] {
             EXPECT_EQ(state->message(), kUnavailable);
             // The shown preferences stay.
             EXPECT_EQ(state->preferences(), kBridge);
             // Once loaded, a later refusal changes the message but not the loaded state.
             EXPECT_TRUE(state->hasLoaded());
         }},
        {"the load waits the asked 30 s rather than 5", [&] { wait(29); }, [&] { EXPECT_EQ(calls(), 3); }},
        {"then asks again", [&] { wait(1); }, [&] { EXPECT_EQ(calls(), 4); }},
        {"hidden while a load is in flight", [&] { state->setShown(false); bridge.answer(3, kEdit1); },
         [&] { EXPECT_EQ(state->preferences(), kBridge); }},
        {"no more loads while hidden", [&] { wait(60); }, [&] { EXPECT_EQ(calls(), 4); }},
    });
}

// With no scope there is no account to ask for and none to file a draft under, so the page sends
// nothing and takes no edits until a scope is announced.
TEST_F(IslandSettingsStateTest, WithoutARelayScopeStaysDisabledAndLoadsOnceTheScopeArrives)
{
    scope.reset();
    make();
    run({
        {"shown signed out", [&] { state->setShown(true); },
         [&] {
             EXPECT_EQ(calls(), 0);
             EXPECT_FALSE(state->hasLoaded());
             EXPECT_EQ(state->message(), kConnect);
             // With no scope the suffix is a fixed word; once signed in it becomes the scope's
             // storage identifier.
             EXPECT_EQ(state->duoStorageSuffix(), QStringLiteral("local"));
         }},
        {"an edit is dropped", [&] { edit(kEdit1); },
         [&] {
             // The edit leaves no trace at all: no request, no shown change and no pending save
             // that could go out after signing in.
             EXPECT_EQ(calls(), 0);
             EXPECT_EQ(state->preferences(), VelmoraIslandPreferences::standard());
             EXPECT_FALSE(state->isSaving());
             EXPECT_FALSE(state->hasPendingSave());
         }},
        {"time passes", [&] { wait(30); }, [&] { EXPECT_EQ(calls(), 0); }},
        {"signed in: the account announces a change", [&] { scope = scopeA; state->relayScopeMayHaveChanged(); },
         [&] {
             EXPECT_EQ(calls(), 1);
             // The load is made for the scope current at that moment.
             EXPECT_EQ(bridge.calls[0]->scope, scopeA);
             EXPECT_EQ(state->duoStorageSuffix(), scopeA.storageIdentifier());
         }},
        {"the bridge answers", [&] { bridge.answer(0, kBridge); },
         [&] {
             EXPECT_TRUE(state->hasLoaded());
             EXPECT_EQ(state->preferences(), kBridge);
         }},
        {"an unchanged scope does not restart the load", [&] { state->relayScopeMayHaveChanged(); },
         [&] { EXPECT_EQ(calls(), 1); }},
    });
}

// Runs the same start twice. When the bridge answers with kEdit1 the stored draft is removed; when
// it answers with kBridge the draft stays, along with the pending message.
TEST_F(IslandSettingsStateTest, ADraftFromAnEarlierSessionShowsAtOnceAndLeavesWhenTheBridgeHoldsIt)
{
    struct Case {
        const char* name;
        VelmoraIslandPreferences bridgeHolds;
        bool draftStays;
    };
    for (const Case& c : {Case{"the bridge holds the draft", kEdit1, false}, Case{"the bridge holds another", kBridge, true}}) {
        SCOPED_TRACE(c.name);
        // Emptying the list makes call indices start at 0 again in each round.
        bridge.calls.clear();
        // Written straight to the store before the state exists, as a previous run would have left
        // it.
        drafts.savePending(kEdit1, scopeA.storageIdentifier());
        make();
        state->setShown(true);
        // The draft alone counts as loaded; the bridge has been asked but hasn't answered yet.
        EXPECT_TRUE(state->hasLoaded());
        EXPECT_TRUE(state->hasPendingSave());
        EXPECT_EQ(state->preferences(), kEdit1);
        EXPECT_EQ(state->message(), kPending);
        ASSERT_EQ(calls(), 1);

        bridge.answer(0, c.bridgeHolds);
        // The draft is shown either way; it stays only while the bridge holds something else.
        EXPECT_EQ(state->preferences(), kEdit1);
        EXPECT_EQ(state->hasPendingSave(), c.draftStays);
        EXPECT_EQ(draft(scopeA).has_value(), c.draftStays);
        EXPECT_EQ(state->message(), c.draftStays ? kPending : QString());
        // A draft that differs is never sent by itself.
        wait(5);
        EXPECT_EQ(calls(), 2);
        // Call 1 carries no record, so it is the regular 5 s load and not a save of the draft.
        EXPECT_EQ(sent(1), std::nullopt);
        // Destroyed here so that no live state is around when the next round clears the calls and
        // stores its draft. Call 1 is still unanswered at this point.
        state.reset();
    }
}

// At most one save is in flight. Edits made meanwhile replace each other, and when the answer
// comes only the newest is sent: kEdit1 goes out, then kEdit3, and kEdit2 never does.
TEST_F(IslandSettingsStateTest, EditsDuringASaveGoOutAsTheNewestRecordInOneMoreRequest)
{
    make();
    state->setShown(true);
    // Settling the first load makes call 1 the save.
    bridge.answer(0, kBridge);
    run({
        {"first edit", [&] { edit(kEdit1); },
         [&] {
             ASSERT_EQ(calls(), 2);
             EXPECT_EQ(sent(1), kEdit1);
             // The draft is stored when the edit is made, before any answer, so the selection
             // outlasts a save that never finishes.
             EXPECT_EQ(draft(scopeA), kEdit1);
             EXPECT_TRUE(state->hasPendingSave());
             EXPECT_TRUE(state->isSaving(Section::island));
             // Saving is tracked by section, so an island edit doesn't mark the live activity part
             // as busy.
             EXPECT_FALSE(state->isSaving(Section::liveActivity));
         }},
        {"two more edits while it is under way", [&] { edit(kEdit2); edit(kEdit3, Section::liveActivity); },
         [&] {
             EXPECT_EQ(calls(), 2);
             EXPECT_EQ(state->preferences(), kEdit3);
             EXPECT_EQ(draft(scopeA), kEdit3);
             EXPECT_TRUE(state->isSaving(Section::liveActivity));
         }},
        {"no load while a save is under way", [&] { wait(12); }, [&] { EXPECT_EQ(calls(), 2); }},
        {"the first answer is for an older record", [&] { bridge.answer(1, kEdit1); },
         [&] {
             ASSERT_EQ(calls(), 3);
             // The answer matched what was sent but not what is now shown, so a second save
             // follows at once without waiting for a load.
             EXPECT_EQ(sent(2), kEdit3);
             EXPECT_EQ(state->preferences(), kEdit3);
             // The island section stays busy although the last edit was made in the other one,
             // since the request now in flight also carries its change.
             EXPECT_TRUE(state->isSaving(Section::island));
             // An answer for a superseded record isn't reported; `didSave` hears only of kEdit3,
             // once.
             EXPECT_TRUE(saved.empty());
         }},
        {"the second answer holds the newest record", [&] { bridge.answer(2, kEdit3); },
         [&] {
             EXPECT_FALSE(state->isSaving());
             EXPECT_FALSE(state->hasPendingSave());
             // The draft is removed only when the bridge's answer equals the newest record.
             EXPECT_EQ(draft(scopeA), std::nullopt);
             ASSERT_EQ(saved.size(), 1u);
             EXPECT_EQ(saved[0], kEdit3);
         }},
        {"loads resume after the save", [&] { wait(5); }, [&] { EXPECT_EQ(calls(), 4); }},
    });
}

// Three ways a save can miss. All keep the edit on screen and in the store, and none calls
// `didSave`; only the message differs.
TEST_F(IslandSettingsStateTest, ASaveThatFailsOrIsAnsweredOtherwiseKeepsTheDraftAndSaysWhy)
{
    struct Case {
        const char* name;
        transport::Result answer;
        // Empty for the third case: the request itself succeeded, so there is no error to show
        // even though the draft stays pending.
        QString message;
    };
    const std::vector<Case> cases = {
        {"refused", refused(), kPending + u' ' + kUnavailable},
        {"offline", offline(), kPending + u' ' + RelayTransportError{RelayTransportError::Kind::notConnectedToInternet}.localizedDescription()},
        {"the bridge keeps another record", kBridge, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bridge.calls.clear();
        saved.clear();
        // The round before leaves its draft in the store. If it stayed, the next state would start
        // from that draft instead of from a clean load.
        drafts.clearPending(scopeA.storageIdentifier());
        make();
        state->setShown(true);
        bridge.answer(0, kBridge);
        edit(kEdit1, Section::liveActivity);
        bridge.answer(1, c.answer);
        EXPECT_FALSE(state->isSaving());
        EXPECT_EQ(state->preferences(), kEdit1);
        EXPECT_TRUE(state->hasPendingSave());
        EXPECT_EQ(draft(scopeA), kEdit1);
        EXPECT_EQ(state->message(), c.message);
        // Even a successful answer isn't reported as a save when it holds a different record.
        EXPECT_TRUE(saved.empty());
        // Nothing is retried by itself; the next load only reads.
        wait(5);
        // Call 0 is the first load, call 1 the save and call 2 the 5 s load, which carries no
        // record.
        EXPECT_EQ(calls(), 3);
        EXPECT_EQ(sent(2), std::nullopt);
        state.reset();
    }
}

// Two kinds of late answer: a load overtaken by an edit, and a save whose scope is no longer
// current. Neither may change what the page shows.
TEST_F(IslandSettingsStateTest, AnswersForAnotherScopeOrAnOlderEditAreDropped)
{
    make();
    state->setShown(true);
    run({
        {"an edit while the first load is in flight", [&] { edit(kEdit1); },
         [&] { EXPECT_EQ(calls(), 2); }},
        {"the load's answer comes after the edit", [&] { bridge.answer(0, kBridge); },
         [&] {
             // Applying kBridge here would silently undo the edit the user had just made.
             EXPECT_EQ(state->preferences(), kEdit1);
             EXPECT_TRUE(state->hasPendingSave());
         }},
        {"the relay scope changes while the save is in flight", [&] { scope = scopeB; state->relayScopeMayHaveChanged(); },
         [&] {
             // The load starts again for the new scope, which has no draft; it asks nothing while
             // the save is in flight.
             EXPECT_EQ(calls(), 2);
             // The edit belongs to scopeA and must not appear under scopeB, so the page falls back
             // to the standard preferences until the new scope's load answers.
             EXPECT_EQ(state->preferences(), VelmoraIslandPreferences::standard());
             EXPECT_FALSE(state->hasLoaded());
             EXPECT_FALSE(state->hasPendingSave());
         }},
        {"the old scope's save answer arrives", [&] { bridge.answer(1, kEdit1); },
         [&] {
             // The late answer still ends the save. Otherwise loads, which hold off during a save,
             // would never start for scopeB.
             EXPECT_FALSE(state->isSaving());
             EXPECT_TRUE(saved.empty());
             // The bridge returned exactly this record, yet scopeA's draft stays, because an
             // answer for a scope that is no longer current isn't acted on.
             EXPECT_EQ(draft(scopeA), kEdit1);
             EXPECT_EQ(draft(scopeB), std::nullopt);
             EXPECT_EQ(state->preferences(), VelmoraIslandPreferences::standard());
         }},
        {"the next load asks for the new scope", [&] { wait(5); },
         [&] {
             ASSERT_EQ(calls(), 3);
             EXPECT_EQ(bridge.calls[2]->scope, scopeB);
         }},
        {"the new scope's load answers", [&] { bridge.answer(2, kEdit2); },
         [&] {
             EXPECT_TRUE(state->hasLoaded());
             EXPECT_EQ(state->preferences(), kEdit2);
         }},
    });
}

// In local mode the relay plays no part: an edit is final as soon as it is made, with no request,
// draft or saving state, although a scope is set.
TEST_F(IslandSettingsStateTest, LocalModeEditsACopyAndReportsEveryEditAtOnce)
{
    // The first round passes no preferences and so starts from the standard ones; the second
    // starts from kBridge.
    for (const auto& start : {std::optional<VelmoraIslandPreferences>(), std::optional(kBridge)}) {
        saved.clear();
        make(true, start);
        state->setShown(true);
        EXPECT_TRUE(state->hasLoaded());
        EXPECT_EQ(state->preferences(), start.value_or(VelmoraIslandPreferences::standard()));
        EXPECT_EQ(state->duoStorageSuffix(), QStringLiteral("demo"));
        edit(kEdit2);
        EXPECT_EQ(state->preferences(), kEdit2);
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0], kEdit2);
        EXPECT_FALSE(state->isSaving());
        // Nothing is stored for the signed-in scope, so a demo edit can't turn up later as that
        // account's draft.
        EXPECT_EQ(draft(scopeA), std::nullopt);
        wait(30);
        EXPECT_EQ(calls(), 0);
    }
}
