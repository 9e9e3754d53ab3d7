/*
 * Pins down how a VelmoraContentState is built, written as JSON, read back, compared, hashed and
 * patched. Small builders make tasks, usage and whole states; write and readState carry them
 * through the writer and the reader, and the tests look at the object in between or at the state
 * that returns. Later tests work out the comparison bytes, sorted bytes and encoded tree a second,
 * independent way and require the state's own forms to agree. A seeded generator then feeds odd
 * states through repeated writing and reading. Most tests are tables of cases, so a new rule
 * usually becomes one more row.
 */
#include "VelmoraRelay/model/velmora_content_state.h"

#include "VelmoraRelay/model/agent_activity_envelope.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/json_direct_writer.h"
#include "model/local_reply_previews.h"
#include "model/numeric_extremes.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using namespace velmora;
using velmora::testing::localPreviews;

namespace {


// Observed at 1000 and fresh until 1060. The tests on acknowledged completions depend on this
// span: at 1010 the observation still counts, at 1060 it no longer does.
const AgentTaskObservation kStateObservation{1'000, 1'060};

// Builds a task without an observation, so its age can't disqualify it. The update time of 2000 is
// fixed because acknowledged completions are matched against it; changing it here would break
// those tables.
CodexTaskSnapshot legacyTask(const QString& id, AgentProvider provider = AgentProvider::codex,
                             CodexTaskPhase phase = CodexTaskPhase::thinking)
{
    CodexTaskSnapshot t;
    t.id = id;
    t.title = QStringLiteral("Task ") + id;
    t.phase = phase;
    t.updatedAtEpochSeconds = 2'000;
    t.provider = provider;
    return t;
}

// Builds a task whose id has the form an envelope accepts: the provider's raw value, a colon and
// 64 lowercase hex digits. With cursor and the default fill that is "cursor:" followed by 64
// letters a. Two tasks of one provider need different fills, or they share an id.
CodexTaskSnapshot activityTask(AgentProvider provider, char16_t fill = u'a')
{
    CodexTaskSnapshot t;
    t.id = rawValue(provider) + u':' + QString(64, QChar(fill));
    t.title = QStringLiteral("Activity ") + rawValue(provider);
    t.phase = CodexTaskPhase::thinking;
    t.updatedAtEpochSeconds = 2'000;
    t.provider = provider;
    t.observation = kStateObservation;
    return t;
}

// Numbers the ids from zero, so three tasks become t0, t1 and t2. Pass another prefix when two
// such lists are joined in one roster, as otherwise their ids repeat.
QList<CodexTaskSnapshot> legacyTasks(int count, const QString& prefix = QStringLiteral("t"))
{
    QList<CodexTaskSnapshot> out;
    for (int i = 0; i < count; ++i)
        out << legacyTask(prefix + QString::number(i));
    return out;
}

// Reduces a list to its ids, so that a check can compare membership and order without comparing
// the other fields of the tasks.
QStringList stateIds(const QList<CodexTaskSnapshot>& tasks)
{
    QStringList out;
    for (const auto& t : tasks)
        out << t.id;
    return out;
}

// Gives one weekly window and one quota window, which lets the tests change windows[0] and
// quotaWindows[0] without checking for their presence. The used fraction is 0.25 and the elapsed
// fraction 0.5; they differ so that a mix-up of the two shows. 10080 minutes are seven days.
CodexUsageSnapshot usageSnapshot(std::int64_t generatedAt = 500)
{
    CodexUsageSnapshot s;
    s.generatedAtEpochSeconds = generatedAt;
    s.windows = {CodexUsageWindow{CodexUsageHorizon::week, 0.25, 0.5, 1'700'600'000, 10'080}};
    s.source = QStringLiteral("Codex");
    AgentUsageQuotaWindow quota;
    quota.id = QStringLiteral("premium");
    quota.label = QStringLiteral("Premium requests");
    quota.usedFraction = 0.5;
    quota.resetAtEpochSeconds = 1'700'600'000;
    s.quotaWindows = {quota};
    return s;
}

// A failed writing is recorded as a test failure but does not stop the test: the caller gets empty
// bytes and goes on. Callers that expect a failure must therefore call jsonData themselves.
QByteArray write(const VelmoraContentState& state, const json::CodingUserInfo& info = {})
{
    auto bytes = state.jsonData({}, info);
    EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().what());
    return bytes ? *bytes : QByteArray();
}

// Parses with Boost.JSON directly instead of with the project's own reader, so the checks on the
// written shape do not depend on the code that reads states. Empty or malformed bytes make the
// parser throw, which ends the test.
boost::json::object writtenObject(const VelmoraContentState& state)
{
    return boost::json::parse(write(state).toStdString()).as_object();
}

// As in write, a failure is recorded and a default state is returned, so one bad reading may be
// followed by further mismatches in the same test. The info must carry the local key if reply
// previews are to survive.
VelmoraContentState readState(const QByteArray& bytes, const json::CodingUserInfo& info = {})
{
    auto state = json::decodeJson<VelmoraContentState>(bytes, info);
    EXPECT_TRUE(state.has_value()) << (state ? "" : state.error().what());
    return state ? *state : VelmoraContentState();
}

// A task that cannot be encoded makes value() throw, so no half-built JSON gets into the
// hand-assembled inputs below.
QByteArray taskJson(const CodexTaskSnapshot& task) { return json::encodeJson(task).value(); }

// Joins the encoded tasks by hand, with a comma before every element but the first; an empty list
// gives "[]". This lets the reading tests offer lists longer than the limits that the writer would
// cut.
QByteArray taskArray(const QList<CodexTaskSnapshot>& tasks)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < tasks.size(); ++i)
        out += (i ? "," : "") + taskJson(tasks[i]);
    return out + "]";
}

// A state whose roster interleaves legacy tasks and two activity candidates.
VelmoraContentState mixedState()
{
    // The order a, cursor, b, kimi matters: other tests address the cursor task as rosterTasks[1]
    // and as activityCandidates[0], and an envelope must restore this interleaving from its
    // display order.
    const auto a = legacyTask(QStringLiteral("a"));
    const auto b = legacyTask(QStringLiteral("b"), AgentProvider::claude);
    const auto cursor = activityTask(AgentProvider::cursor);
    const auto kimi = activityTask(AgentProvider::kimi, u'b');
    VelmoraContentState::Details details;
    details.generatedAtEpochSeconds = 1'700'000'000;
    // The candidates are not passed in. The constructor picks them out of the roster, here cursor
    // and kimi, while the second list holds just the two legacy tasks.
    return VelmoraContentState({a, cursor, b, kimi}, {a, b}, details);
}

} // namespace

// ---- construction ----

TEST(VelmoraContentState, StandardConstructionCutsTheListsToTheirLimits)
{
    // One activity task is enough to change the limits, so the cases share this one and vary its
    // position and which of the two lists it appears in.
    const auto cursor = activityTask(AgentProvider::cursor);
    struct Case {
        const char* name;
        QList<CodexTaskSnapshot> tasks;
        QList<CodexTaskSnapshot> legacy;
        qsizetype roster;
        qsizetype legacyCount;
        QStringList candidates;
    };
    // The roster holds sixteen tasks when all are legacy ones, but six as soon as an activity task
    // appears in the input, whatever its position. With the cursor task first and nineteen legacy
    // tasks behind it, six remain and the cursor task is a candidate. With six legacy tasks ahead
    // of it, it is cut off, and the candidate list stays empty.
    const QList<Case> cases = {
        {"empty", {}, {}, 0, 0, {}},
        {"twenty legacy tasks keep sixteen", legacyTasks(20), legacyTasks(20), 16, 16, {}},
        {"one activity task limits to six", QList<CodexTaskSnapshot>{cursor} + legacyTasks(19), legacyTasks(20), 6, 6,
         {cursor.id}},
        {"activity tasks leave the legacy list", legacyTasks(2), QList<CodexTaskSnapshot>{cursor} + legacyTasks(2), 2, 2,
         {}},
        {"an activity task beyond the sixth is no candidate", legacyTasks(6) + QList<CodexTaskSnapshot>{cursor},
         legacyTasks(6), 6, 6, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VelmoraContentState s(c.tasks, c.legacy);
        EXPECT_EQ(s.rosterTasks.size(), c.roster);
        // The limit keeps the front of the list in its given order; nothing is sorted or moved
        // forward to save a task that lies beyond the cut.
        EXPECT_EQ(s.rosterTasks, c.tasks.first(c.roster));
        EXPECT_EQ(s.legacyTasks.size(), c.legacyCount);
        // The legacy list is filtered by provider as well as cut. In the fourth case three tasks
        // go in, the cursor task drops out and two remain.
        for (const auto& t : s.legacyTasks)
            EXPECT_TRUE(agent_provider::isLegacyRosterProvider(t.provider));
        EXPECT_EQ(stateIds(s.activityCandidates), c.candidates);
        // A constructed state starts in the envelope-capable form: activity usable, legacy roster
        // independent and compact encoding off. Tests that want the flat shape have to change a
        // flag afterwards.
        EXPECT_FALSE(s.agentActivityUnavailable);
        EXPECT_TRUE(s.hasIndependentLegacyRoster);
        EXPECT_FALSE(s.usesCompactTaskEncoding);
        EXPECT_FALSE(s.selectedUsageProvider.has_value());
    }
}

// Enabled providers are brought into the order of allCases without duplicates. The function
// reports bad input as nullopt, while the constructor turns the same input into an empty list, so
// both results are checked for each case.
TEST(VelmoraContentState, NormalizesTheEnabledProviderRoster)
{
    // Taking the expected order from allCases keeps the test in step with the enumeration: a new
    // provider changes the input and the expectation together.
    QStringList all;
    for (const auto p : agent_provider::allCases())
        all << rawValue(p);
    // A reversed list shows that the result follows the provider order and not the order of the
    // input.
    QStringList reversed = all;
    std::reverse(reversed.begin(), reversed.end());

    struct Case {
        const char* name;
        QStringList input;
        std::optional<QStringList> expected;
    };
    // The length limit applies to the entries as given, before duplicates collapse. Fourteen
    // copies of "codex" would leave one provider, yet they are refused, whereas thirteen different
    // ones pass. One unknown or wrongly capitalized name spoils the whole list rather than being
    // skipped.
    const QList<Case> cases = {
        {"duplicates collapse, provider order", {"qoder", "codex", "codex"}, QStringList{"codex", "qoder"}},
        {"empty", {}, QStringList{}},
        {"all thirteen reversed", reversed, all},
        {"unknown text", {"codex", "copilot"}, std::nullopt},
        {"case matters", {"Codex"}, std::nullopt},
        {"fourteen entries", QStringList(14, QStringLiteral("codex")), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VelmoraContentState::normalizedEnabledProviderIDs(c.input), c.expected);
        VelmoraContentState::Details details;
        details.enabledProviderIDs = c.input;
        // The construction turns a list that fails into the empty list.
        EXPECT_EQ(VelmoraContentState({}, {}, details).enabledProviderIDs, c.expected.value_or(QStringList{}));
    }
    // Absent and empty are two different values: a default state has no list, while an empty list
    // given by the caller stays present. The writer and the equality check keep them apart too.
    EXPECT_FALSE(VelmoraContentState().enabledProviderIDs.has_value());
}

// ---- writing ----

TEST(VelmoraContentState, WritesLegacyOnlyStatesWithoutEnvelope)
{
    VelmoraContentState::Details details;
    details.generatedAtEpochSeconds = 42;
    // Both lists are full at sixteen, so this also shows that the plain shape is not held to the
    // six tasks of the shapes that carry activity.
    const VelmoraContentState s(legacyTasks(16), legacyTasks(16), details);
    const auto o = writtenObject(s);
    EXPECT_EQ(o.at("tasks").as_array().size(), 16u);
    EXPECT_FALSE(o.contains("agentActivity"));
    EXPECT_FALSE(o.contains("agentActivitySchemaVersion"));
    EXPECT_EQ(o.at("generatedAtEpochSeconds").as_int64(), 42);

    const auto back = readState(write(s));
    // Equality after the round trip covers the flags as well: since neither an envelope nor a
    // schema version was written, the reader takes the legacy roster as independent.
    EXPECT_EQ(back, s);
    EXPECT_TRUE(back.hasIndependentLegacyRoster);
}

// When activity is known to be lost, the writer sends a fixed envelope of version 0 with empty
// lists. That lets a reader tell "lost" from "there was none", which is written without an
// envelope.
TEST(VelmoraContentState, WritesAndReadsTheUnavailableMarker)
{
    VelmoraContentState s(legacyTasks(3), legacyTasks(3));
    s.agentActivityUnavailable = true;
    s.activityCandidates = {activityTask(AgentProvider::kimi)}; // the marker is written whatever this holds
    const auto o = writtenObject(s);
    // The comparison is on serialized text, so it fixes the order of the three members as well as
    // their values.
    EXPECT_EQ(boost::json::serialize(o.at("agentActivity")), R"({"version":0,"tasks":[],"displayOrder":[]})");
    EXPECT_EQ(o.at("tasks").as_array().size(), 3u);

    const auto back = readState(write(s));
    // With the marker present, the reader has no display order to go by and takes the plain
    // "tasks" list as the roster.
    EXPECT_EQ(back.rosterTasks, s.legacyTasks);
    EXPECT_TRUE(back.activityCandidates.isEmpty());
    EXPECT_TRUE(back.agentActivityUnavailable);
}

// In the envelope shape the plain "tasks" list carries just the legacy tasks, the envelope carries
// the activity tasks, and its display order lists the ids of both. The reader merges the two lists
// by that order.
TEST(VelmoraContentState, EnvelopeShapeRoundTripsTheMixedRoster)
{
    const auto s = mixedState();
    const auto o = writtenObject(s);
    EXPECT_EQ(o.at("tasks").as_array().size(), 2u);
    EXPECT_FALSE(o.contains("agentActivitySchemaVersion"));
    const auto& envelope = o.at("agentActivity").as_object();
    EXPECT_EQ(envelope.at("version").as_int64(), 2); // cursor needs version 2
    EXPECT_EQ(envelope.at("tasks").as_array().size(), 2u);
    // Two legacy and two activity ids. Without the legacy ids in this list the reader could not
    // tell where between them the activity tasks belong.
    EXPECT_EQ(envelope.at("displayOrder").as_array().size(), 4u);

    // Equal states must have equal hashes, also when one of them came through text. The separate
    // check on ids gives a shorter message when it is the order that is wrong.
    const auto back = readState(write(s));
    EXPECT_EQ(back, s);
    EXPECT_EQ(stateIds(back.rosterTasks), stateIds(s.rosterTasks));
    EXPECT_EQ(qHash(back), qHash(s));
}

// Changing the candidates on a finished state bypasses the constructor, so the writer has to check
// on its own that candidates and roster fit together. A misfit is an error for the caller and not
// a silent loss of tasks.
TEST(VelmoraContentState, EnvelopeThatDoesNotReconcileFailsTheWriting)
{
    VelmoraContentState s = mixedState();
    QList<CodexTaskSnapshot> seven;
    // The range covers the whole array behind the literal, including its terminating zero, which
    // the condition skips. That leaves the seven digits 0 to 6 and so seven different ids, none of
    // which is in the mixed roster.
    for (char16_t fill : u"0123456")
        if (fill)
            seven << activityTask(AgentProvider::kimi, fill);
    s.activityCandidates = seven;

    const auto result = s.jsonData();
    ASSERT_FALSE(result.has_value());
    // The error has no coding path, because the fault lies in the state as a whole, and it carries
    // the rejected state, so a caller can inspect it or try again in another shape.
    EXPECT_EQ(result.error().kind(), VelmoraContentStateEncodingError::Kind::invalidValue);
    EXPECT_EQ(result.error().description(), QStringLiteral("Invalid agent activity envelope"));
    EXPECT_TRUE(result.error().codingPath().isEmpty());
    EXPECT_EQ(result.error().value().activityCandidates, seven);
    // The same refusal reaches callers in three ways: toJson throws, jsonData returns an error,
    // and comparisonData gives an empty optional without a reason.
    EXPECT_THROW(s.toJson({}), VelmoraContentStateEncodingError);
    EXPECT_FALSE(s.comparisonData().has_value());

    // The flat shape writes it all the same.
    s.usesCompactTaskEncoding = true;
    // The flat shape takes its tasks from the roster and does not look at the candidate list, so
    // the mixed roster of four goes out even though the seven candidates fit nothing.
    const auto o = writtenObject(s);
    EXPECT_FALSE(o.contains("agentActivity"));
    EXPECT_EQ(o.at("tasks").as_array().size(), 4u);
    EXPECT_EQ(o.at("agentActivitySchemaVersion").as_int64(), 2);
}

// The version number in the flat shape is worked out from the whole roster before it is cut to
// six. A cursor task in seventh place raises the version to 2 although it is not written itself.
TEST(VelmoraContentState, FlatShapeVersionCoversTheWholeRoster)
{
    VelmoraContentState s(legacyTasks(6), legacyTasks(6));
    // The append comes after construction on purpose: a constructor given the same seven tasks
    // would already have cut the roster to six.
    s.rosterTasks << activityTask(AgentProvider::cursor); // the seventh, not written
    s.usesCompactTaskEncoding = true;
    const auto o = writtenObject(s);
    EXPECT_EQ(o.at("agentActivitySchemaVersion").as_int64(), 2);
    const auto& tasks = o.at("tasks").as_array();
    ASSERT_EQ(tasks.size(), 6u);
    for (const auto& t : tasks)
        EXPECT_NE(t.at("provider").as_string(), "cursor");

    // An empty roster is version 1.
    VelmoraContentState empty;
    // Clearing this flag selects the flat shape just as usesCompactTaskEncoding does, which is why
    // a schema version appears here without the compact flag.
    empty.hasIndependentLegacyRoster = false;
    EXPECT_EQ(writtenObject(empty).at("agentActivitySchemaVersion").as_int64(), 1);
}

// A selected provider switches the usage member from full quota objects to short tuples with cut
// labels. Without a selection the label keeps its 100 characters.
TEST(VelmoraContentState, UsageIsCompactOnlyWithASelectedProvider)
{
    VelmoraContentState s;
    s.usage = usageSnapshot();
    s.usage->quotaWindows[0].label = QString(100, QChar(u'x'));
    auto o = writtenObject(s);
    EXPECT_TRUE(o.at("usage").as_object().contains("quotaWindows"));
    EXPECT_FALSE(o.at("usage").as_object().contains("quotaWindowsCompact"));
    EXPECT_FALSE(o.contains("selectedUsageProvider"));

    // Setting this one field has two effects on the output: it writes "selectedUsageProvider" and
    // turns "quotaWindows" into "quotaWindowsCompact".
    s.selectedUsageProvider = AgentProvider::codex;
    o = writtenObject(s);
    EXPECT_EQ(o.at("selectedUsageProvider").as_string(), "codex");
    // A tuple has no member names, so position carries the meaning: the id comes first and the
    // label second. Reordering the entries would break readers without any key going missing.
    const auto& tuples = o.at("usage").as_object().at("quotaWindowsCompact").as_array();
    ASSERT_EQ(tuples.size(), 1u);
    EXPECT_EQ(tuples[0].as_array()[1].as_string().size(), 80u); // the default limit

    // An explicit limit replaces the default of 80, so 100 letters x become five.
    s.activityQuotaLabelLimit = 5;
    o = writtenObject(s);
    EXPECT_EQ(o.at("usage").as_object().at("quotaWindowsCompact").as_array()[0].as_array()[1].as_string(), "xxxxx");
    const auto back = readState(write(s));
    // The cut is final: the reader cannot restore the full label. It marks the usage as compacted
    // instead.
    EXPECT_EQ(back.usage->quotaWindows[0].label, QStringLiteral("xxxxx"));
    EXPECT_TRUE(back.usage->activityQuotaLabelsCompacted);

    // usageByProvider is always the full form.
    s.usageByProvider = QMap<QString, CodexUsageSnapshot>{{QStringLiteral("claude"), usageSnapshot()}};
    o = writtenObject(s);
    EXPECT_TRUE(o.at("usageByProvider").as_object().at("claude").as_object().contains("quotaWindows"));
}

// Absent members are left out entirely and not written as null. A default state therefore has
// exactly two members, while a full one has thirteen in the envelope-free form used here.
TEST(VelmoraContentState, WritesOptionalMembersOnlyWhenPresent)
{
    const auto bare = writtenObject(VelmoraContentState());
    EXPECT_EQ(bare.size(), 2u); // "tasks" and "generatedAtEpochSeconds"

    VelmoraContentState::Details d;
    d.generatedAtEpochSeconds = 7;
    d.usage = usageSnapshot();
    d.usageByProvider = QMap<QString, CodexUsageSnapshot>{{QStringLiteral("grok"), usageSnapshot()}};
    d.enabledProviderIDs = QStringList{"claude", "codex"};
    d.islandPreferences = VelmoraIslandPreferences::standard();
    d.circadianAllowanceEnabled = false;
    d.weeklyBudgetBarStyleRawValue = QStringLiteral("outline");
    d.rationGridBlockStyleRawValue = QStringLiteral("dotMatrix");
    d.usageResetMarkers = CodexUsageResetMarkers{1'700'100'000, std::nullopt, 1'700'050'000, {1'700'200'000}};
    d.tasksAvailability = VelmoraTaskAvailability::stale;
    d.tasksObservedAtEpochSeconds = 1'699'999'000;
    // The lists are empty so that no envelope appears; otherwise "agentActivity" would add to the
    // number of members counted below.
    VelmoraContentState s({}, {}, d);
    s.selectedUsageProvider = AgentProvider::claude;

    const auto o = writtenObject(s);
    for (const char* key : {"tasks", "generatedAtEpochSeconds", "usage", "usageByProvider", "enabledProviderIDs",
                            "islandPreferences", "circadianAllowanceEnabled", "tasksAvailability",
                            "tasksObservedAtEpochSeconds", "selectedUsageProvider", "usageResetMarkers",
                            "weeklyBudgetBarStyleRawValue", "rationGridBlockStyleRawValue"})
        EXPECT_TRUE(o.contains(key)) << key;
    // The count catches a new member that was added to the writer but not to the list of keys
    // above; the loop alone would let it pass.
    EXPECT_EQ(o.size(), 13u);
    // The details named claude first. The constructor has put the list into provider order, and
    // that order is what goes out.
    EXPECT_EQ(boost::json::serialize(o.at("enabledProviderIDs")), R"(["codex","claude"])");
    EXPECT_EQ(o.at("tasksAvailability").as_string(), "stale");

    const auto back = readState(write(s));
    // The usage came back through the compact form; everything else is as it was.
    EXPECT_EQ(back.usageByProvider, s.usageByProvider);
    EXPECT_EQ(back.islandPreferences, s.islandPreferences);
    EXPECT_EQ(back.usageResetMarkers, s.usageResetMarkers);
    EXPECT_EQ(back.tasksAvailability(), VelmoraTaskAvailability::stale);
    EXPECT_EQ(back.tasksObservedAtEpochSeconds(), 1'699'999'000);
    EXPECT_EQ(back.weeklyBudgetBarStyleRawValue, QStringLiteral("outline"));
    EXPECT_EQ(back.circadianAllowanceEnabled, false);
    // Full equality is possible here because "Premium requests" has 16 characters, well under the
    // default limit of 80, so the compact form cut nothing from the usage.
    EXPECT_EQ(back, s);
}

// The enabled list is normalized once more while writing, since assigning the field directly skips
// the constructor. The reader refuses an invalid list and with it the whole state, so the writer
// sends an empty list in its place.
TEST(VelmoraContentState, WritesAStoredEnabledRosterSoThatItReadsBack)
{
    // A producer may change the field on a copy; what is written must still readState.
    struct Case {
        QStringList stored;
        const char* written;
    };
    const QList<Case> cases = {
        {{"qoder", "codex"}, R"(["codex","qoder"])"},
        {{"codex", "copilot"}, "[]"},
        {QStringList(14, QStringLiteral("grok")), "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        VelmoraContentState s;
        s.enabledProviderIDs = c.stored;
        EXPECT_EQ(boost::json::serialize(writtenObject(s).at("enabledProviderIDs")), c.written);
        // This is the point of the normalization: bytes carrying "copilot" or fourteen entries
        // would not decode at all.
        EXPECT_TRUE(json::decodeJson<VelmoraContentState>(write(s)).has_value());
    }
}

// The user info must hold the local key on both sides. Without it the writer leaves previews out,
// and the reader drops those it finds in the bytes.
TEST(VelmoraContentState, ReplyPreviewsTravelOnlyWithTheLocalKey)
{
    auto task = legacyTask(QStringLiteral("p"));
    task.replyPreview = VelmoraTaskReplyPreview::make(u"Done: the tests pass.", 1'700'000'000);
    ASSERT_TRUE(task.replyPreview.has_value());
    const VelmoraContentState s({task}, {task});

    const auto local = readState(write(s, localPreviews()), localPreviews());
    EXPECT_EQ(local.rosterTasks[0].replyPreview, task.replyPreview);
    EXPECT_FALSE(write(s).contains("replyPreview"));
    // Here the bytes do contain the preview and the reader lacks the key, which shows that the
    // reader makes its own decision and does not rely on the sender having left it out.
    EXPECT_FALSE(readState(write(s, localPreviews())).rosterTasks[0].replyPreview.has_value());
    // Comparison data is made without the key, so a change in a preview alone does not make two
    // states look different there.
    EXPECT_FALSE(s.comparisonData()->contains("replyPreview"));
}

// A preview is written when the reader would return exactly the same preview. Otherwise it is left
// out while the task itself stays, so a bad preview costs neither the task nor the state.
TEST(VelmoraContentState, OnlyReplyPreviewsThatReadBackAreWritten)
{
    struct Case {
        const char* name;
        VelmoraTaskReplyPreview preview;
        bool written;
    };
    // The values are the text, the expiry and the completion time. Zero is accepted as "no
    // completion time" but not as an expiry. "## Done" is refused because the reader would turn it
    // into another line, so a second writing would differ from the first.
    const Case cases[] = {
        {"a preview line", {QStringLiteral("Done: the tests pass."), 5'000, 1'000}, true},
        {"no completion time", {QStringLiteral("Done"), 5'000, 0}, true},
        {"a code fence has no line", {QStringLiteral("```"), 5'000, 1'000}, false},
        {"blank text", {QStringLiteral("  "), 5'000, 1'000}, false},
        {"expiry zero", {QStringLiteral("Done"), 0, 1'000}, false},
        {"negative expiry", {QStringLiteral("Done"), -3, 1'000}, false},
        {"Markdown reads back as another line", {QStringLiteral("## Done"), 5'000, 1'000}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = legacyTask(QStringLiteral("p"));
        task.replyPreview = c.preview;
        const VelmoraContentState s({task}, {task});
        const QByteArray bytes = write(s, localPreviews());
        EXPECT_EQ(bytes.contains("replyPreview"), c.written);
        const auto back = readState(bytes, localPreviews());
        ASSERT_EQ(back.rosterTasks.size(), 1);
        EXPECT_EQ(back.rosterTasks[0].replyPreview, c.written ? std::optional(c.preview) : std::nullopt);
        // Writing the state again must give identical bytes. This would fail if a preview survived
        // the first round in altered form and changed or vanished in the second.
        EXPECT_EQ(write(back, localPreviews()), bytes) << "what is written reads back as written";
    }
}

// ---- reading ----

TEST(VelmoraContentState, ReadsThePlainAndFlatShapes)
{
    // opencode is not a legacy provider, and "oc" is not a digest id. A plain task list accepts
    // such a task all the same, because the id form is a demand of the envelope.
    auto opencode = legacyTask(QStringLiteral("oc"), AgentProvider::opencode);
    const auto twenty = legacyTasks(20);
    // The opencode task is fourth of twenty, so it lies inside the sixteen that the reader keeps.
    // The second legacy list uses the prefix u to avoid repeating t0 to t2.
    const auto withOpencode = legacyTasks(3) + QList<CodexTaskSnapshot>{opencode} + legacyTasks(16, QStringLiteral("u"));

    struct Case {
        const char* name;
        QByteArray json;
        qsizetype roster;
        qsizetype candidates;
        bool independent;
    };
    // When there is no envelope, a schema version or an activity task among the plain tasks marks
    // the legacy roster as not independent. The mere presence of the version decides: 7 and the
    // text "x" have the same effect, while null counts as absent. The reader keeps up to sixteen
    // tasks here, even with an activity task among them.
    const QList<Case> cases = {
        {"plain, twenty tasks", "{\"tasks\":" + taskArray(twenty) + ",\"generatedAtEpochSeconds\":1}", 16, 0, true},
        {"plain with an activity task", "{\"tasks\":" + taskArray(withOpencode) + ",\"generatedAtEpochSeconds\":1}", 16,
         1, false},
        {"schema version, legacy only", "{\"tasks\":" + taskArray(legacyTasks(2)) +
                                            ",\"agentActivitySchemaVersion\":7,\"generatedAtEpochSeconds\":1}",
         2, 0, false},
        {"schema version of any type", "{\"tasks\":[],\"agentActivitySchemaVersion\":\"x\",\"generatedAtEpochSeconds\":1}",
         0, 0, false},
        {"null schema version is absent", "{\"tasks\":[],\"agentActivitySchemaVersion\":null,\"generatedAtEpochSeconds\":1}",
         0, 0, true},
        {"null envelope is absent", "{\"tasks\":" + taskArray(legacyTasks(2)) +
                                        ",\"agentActivity\":null,\"generatedAtEpochSeconds\":1}",
         2, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = readState(c.json);
        EXPECT_EQ(s.rosterTasks.size(), c.roster);
        EXPECT_EQ(s.activityCandidates.size(), c.candidates);
        EXPECT_EQ(s.hasIndependentLegacyRoster, c.independent);
        EXPECT_FALSE(s.agentActivityUnavailable);
        for (const auto& t : s.legacyTasks)
            EXPECT_TRUE(agent_provider::isLegacyRosterProvider(t.provider));
    }

    // Writing the state with the opencode task again gives the flat shape.
    const auto o = writtenObject(readState("{\"tasks\":" + taskArray(withOpencode) + ",\"generatedAtEpochSeconds\":1}"));
    // The reader kept sixteen tasks, but the flat shape writes six, so the tail is lost on the
    // first rewriting. The stability test on generated states allows for this.
    EXPECT_EQ(o.at("tasks").as_array().size(), 6u);
    EXPECT_EQ(o.at("agentActivitySchemaVersion").as_int64(), 2);
    EXPECT_FALSE(o.contains("agentActivity"));
}

// A damaged envelope must not cost the user the legacy tasks. The reader marks activity as
// unavailable, clears the candidates and continues with the plain list, in contrast to a damaged
// plain task, which fails the whole reading.
TEST(VelmoraContentState, AnUnusableEnvelopeFallsBackToTheLegacyRoster)
{
    const auto kimi = activityTask(AgentProvider::kimi);
    const QByteArray legacy = taskArray(legacyTasks(2));
    // The display order places the kimi task between the two legacy tasks, a position that neither
    // list alone expresses.
    const QByteArray order = R"(["t0",")" + kimi.id.toUtf8() + R"(","t1"])";
    const QByteArray goodTasks = "[" + taskJson(kimi) + "]";
    // Uppercasing changes the provider part of the id too, so that part is put back. What remains
    // wrong is just the digest, now 64 capital letters A, and the case tests that one rule.
    auto uppercase = kimi;
    uppercase.id = uppercase.id.toUpper().replace(QStringLiteral("KIMI"), QStringLiteral("kimi"));

    struct Case {
        const char* name;
        QByteArray tasks;
        QByteArray envelope;
    };
    // The cases run from a wrong JSON type through missing members and an unknown version to
    // envelopes that decode but do not fit the plain list. All of them must end in the same state,
    // so later code has one fallback to deal with.
    const QList<Case> cases = {
        {"unavailable marker", legacy, R"({"version":0,"tasks":[],"displayOrder":[]})"},
        {"not an object", legacy, R"("agent activity")"},
        {"missing display order", legacy, R"({"version":1,"tasks":[]})"},
        {"malformed candidate", legacy, R"({"version":1,"tasks":[{"id":"x"}],"displayOrder":[]})"},
        {"version 3", legacy, "{\"version\":3,\"tasks\":" + goodTasks + ",\"displayOrder\":" + order + "}"},
        {"seven plain tasks", taskArray(legacyTasks(7)),
         "{\"version\":1,\"tasks\":" + goodTasks + ",\"displayOrder\":" + order + "}"},
        {"uppercase digest", legacy,
         "{\"version\":1,\"tasks\":[" + taskJson(uppercase) + "],\"displayOrder\":[\"t0\"]}"},
        {"unknown display entry", legacy, "{\"version\":1,\"tasks\":" + goodTasks + R"(,"displayOrder":["t9"]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s =
            readState("{\"tasks\":" + c.tasks + ",\"agentActivity\":" + c.envelope + ",\"generatedAtEpochSeconds\":5}");
        // The flag tells lost activity from absent activity; the other members of the state, such
        // as the generation time, are still read as usual.
        EXPECT_TRUE(s.agentActivityUnavailable);
        EXPECT_TRUE(s.activityCandidates.isEmpty());
        EXPECT_EQ(s.rosterTasks, s.legacyTasks);
        EXPECT_TRUE(s.hasIndependentLegacyRoster);
        EXPECT_EQ(s.generatedAtEpochSeconds, 5);
    }

    // The same envelope with a good version reconciles, in display order.
    const auto s = readState("{\"tasks\":" + legacy + ",\"agentActivity\":{\"version\":1,\"tasks\":" + goodTasks +
                        ",\"displayOrder\":" + order + "},\"generatedAtEpochSeconds\":5}");
    EXPECT_FALSE(s.agentActivityUnavailable);
    EXPECT_EQ(stateIds(s.rosterTasks), (QStringList{"t0", kimi.id, "t1"}));
    EXPECT_EQ(stateIds(s.activityCandidates), QStringList{kimi.id});
}

// A failure has to name its kind and the exact place. Missing, null and wrongly typed members are
// three different kinds, and the path uses dots for members and brackets for array positions, as
// in "tasks[0].phase".
TEST(VelmoraContentState, ReadingFailures)
{
    using Kind = json::DecodingError::Kind;
    struct Case {
        const char* name;
        QByteArray json;
        Kind kind;
        const char* path;
        // Left null, the message is not checked. The two enabled-provider cases set it because
        // wrong names and too many entries must give the same text.
        const char* message = nullptr;
    };
    // Unlike a bad envelope, these faults reject the state as a whole. This goes for optional
    // members too: once "usage" or "usageResetMarkers" is present and not null, it has to decode
    // completely.
    const QList<Case> cases = {
        {"missing tasks", R"({"generatedAtEpochSeconds":1})", Kind::keyNotFound, "tasks"},
        {"null tasks", R"({"tasks":null,"generatedAtEpochSeconds":1})", Kind::valueNotFound, "tasks"},
        {"tasks of the wrong type", R"({"tasks":{},"generatedAtEpochSeconds":1})", Kind::typeMismatch, "tasks"},
        {"malformed task", R"({"tasks":[{"id":"a","title":"b","phase":"dozing","updatedAtEpochSeconds":1}],)"
                           R"("generatedAtEpochSeconds":1})",
         Kind::dataCorrupted, "tasks[0].phase"},
        {"missing generation time", R"({"tasks":[]})", Kind::keyNotFound, "generatedAtEpochSeconds"},
        {"generation time as text", R"({"tasks":[],"generatedAtEpochSeconds":"1"})", Kind::typeMismatch,
         "generatedAtEpochSeconds"},
        {"capitalized availability", R"({"tasks":[],"generatedAtEpochSeconds":1,"tasksAvailability":"Stale"})",
         Kind::dataCorrupted, "tasksAvailability"},
        {"unknown provider", R"({"tasks":[],"generatedAtEpochSeconds":1,"selectedUsageProvider":"copilot"})",
         Kind::dataCorrupted, "selectedUsageProvider"},
        {"circadian as text", R"({"tasks":[],"generatedAtEpochSeconds":1,"circadianAllowanceEnabled":"yes"})",
         Kind::typeMismatch, "circadianAllowanceEnabled"},
        {"usage without generation time", R"({"tasks":[],"generatedAtEpochSeconds":1,"usage":{}})", Kind::keyNotFound,
         "usage.generatedAtEpochSeconds"},
        {"unknown enabled provider", R"({"tasks":[],"generatedAtEpochSeconds":1,"enabledProviderIDs":["codex","x"]})",
         Kind::dataCorrupted, "enabledProviderIDs", "Invalid enabled provider roster"},
        {"fourteen enabled providers",
         R"({"tasks":[],"generatedAtEpochSeconds":1,"enabledProviderIDs":["codex","codex","codex","codex","codex",)"
         R"("codex","codex","codex","codex","codex","codex","codex","codex","codex"]})",
         Kind::dataCorrupted, "enabledProviderIDs", "Invalid enabled provider roster"},
        {"reset markers of the wrong type", R"({"tasks":[],"generatedAtEpochSeconds":1,"usageResetMarkers":[]})",
         Kind::typeMismatch, "usageResetMarkers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = json::decodeJson<VelmoraContentState>(c.json);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), c.kind) << result.error().what();
        EXPECT_EQ(result.error().path(), QLatin1String(c.path));
        if (c.message) {
            EXPECT_EQ(result.error().message(), QLatin1String(c.message));
        }
    }
}

// Null optional members read as absent, unknown members are ignored, and a style name nobody knows
// is kept as text, so data from a newer sender still reads. The enabled list is normalized on
// reading as well.
TEST(VelmoraContentState, ReadsOptionalMembersLeniently)
{
    const auto s = readState(R"({"tasks":[],"generatedAtEpochSeconds":9,"usage":null,"usageByProvider":null,)"
                        R"("enabledProviderIDs":["qoder","codex","codex"],"tasksAvailability":"stale",)"
                        R"("weeklyBudgetBarStyleRawValue":"not a style","somethingNew":{"x":1}})");
    EXPECT_FALSE(s.usage.has_value());
    EXPECT_FALSE(s.usageByProvider.has_value());
    EXPECT_EQ(s.enabledProviderIDs, (QStringList{"codex", "qoder"}));
    EXPECT_EQ(s.tasksAvailability(), VelmoraTaskAvailability::stale);
    EXPECT_EQ(s.weeklyBudgetBarStyleRawValue, QStringLiteral("not a style"));
    // An empty array must come back as an empty list and not as an absent one.
    EXPECT_EQ(readState(R"({"tasks":[],"generatedAtEpochSeconds":9,"enabledProviderIDs":[]})").enabledProviderIDs,
              QStringList{});
}

// ---- comparison data ----

TEST(VelmoraContentState, ComparisonDataIgnoresOnlyTheVolatileMembers)
{
    // The base state gives every volatile member a value, since removing a member that is absent
    // would prove nothing.
    VelmoraContentState::Details d;
    d.generatedAtEpochSeconds = 100;
    d.usage = usageSnapshot();
    d.usageByProvider = QMap<QString, CodexUsageSnapshot>{{QStringLiteral("claude"), usageSnapshot()}};
    d.tasksObservedAtEpochSeconds = 90;
    auto task = legacyTask(QStringLiteral("a"));
    // The task carries an observation because its time counts in the comparison, unlike the
    // similar times inside the usage.
    task.observation = kStateObservation;
    const VelmoraContentState base({task}, {task}, d);
    const QByteArray reference = base.comparisonData().value();

    using Mutation = std::function<void(VelmoraContentState&)>;
    // These changes must leave the bytes untouched: times at which something was generated or
    // observed, elapsed fractions, and fields that steer drawing and never reach the text.
    const QList<std::pair<const char*, Mutation>> same = {
        {"generation time", [](auto& s) { s.generatedAtEpochSeconds = 5; }},
        {"observation time of the roster",
         [](auto& s) {
             // The roster's observation time can be read through an accessor but is set through
             // the details, so the state is rebuilt with the other members copied over.
             VelmoraContentState::Details details;
             details.generatedAtEpochSeconds = s.generatedAtEpochSeconds;
             details.usage = s.usage;
             details.usageByProvider = s.usageByProvider;
             details.tasksObservedAtEpochSeconds = 12345;
             s = VelmoraContentState(s.rosterTasks, s.legacyTasks, details);
         }},
        {"usage generation time", [](auto& s) { s.usage->generatedAtEpochSeconds = 1; }},
        {"usage elapsed fraction", [](auto& s) { s.usage->windows[0].observedElapsedFraction = 0.9; }},
        {"provider usage elapsed fraction",
         [](auto& s) { (*s.usageByProvider)[QStringLiteral("claude")].windows[0].observedElapsedFraction = 0.1; }},
        {"provider usage generation time",
         [](auto& s) { (*s.usageByProvider)[QStringLiteral("claude")].generatedAtEpochSeconds = 77; }},
        {"presentation times",
         [](auto& s) {
             s.presentationEpochSeconds = 1;
             s.minimumPresentationEpochSeconds = 2;
         }},
        {"label limit with short labels", [](auto& s) { s.activityQuotaLabelLimit = 40; }},
    };
    for (const auto& [name, mutate] : same) {
        SCOPED_TRACE(name);
        // Each case starts from a fresh copy, so that one change cannot hide or cause the effect
        // of another.
        VelmoraContentState s = base;
        mutate(s);
        EXPECT_EQ(s.comparisonData().value(), reference);
    }

    // Counterparts to the list above. The observation time of a task does alter the bytes, so the
    // removal of volatile members must be limited to the top level and the usage and must not
    // reach into the tasks.
    const QList<std::pair<const char*, Mutation>> different = {
        // Without candidates "tasks" carries the legacy list.
        {"task observation time", [](auto& s) { s.legacyTasks[0].observation->observedAtEpochSeconds = 1'001; }},
        {"task title", [](auto& s) { s.legacyTasks[0].title = QStringLiteral("other"); }},
        {"used fraction", [](auto& s) { s.usage->windows[0].usedFraction = 0.3; }},
        {"provider usage reset", [](auto& s) { (*s.usageByProvider)[QStringLiteral("claude")].windows[0].resetAtEpochSeconds = 1; }},
        {"selected provider", [](auto& s) { s.selectedUsageProvider = AgentProvider::codex; }},
        {"enabled providers", [](auto& s) { s.enabledProviderIDs = QStringList{"codex"}; }},
    };
    for (const auto& [name, mutate] : different) {
        SCOPED_TRACE(name);
        VelmoraContentState s = base;
        mutate(s);
        EXPECT_NE(s.comparisonData().value(), reference);
    }
}

TEST(VelmoraContentState, ComparisonDataIsByteStable)
{
    // Two states built in different orders give the same bytes, and the bytes are in canonical
    // form: sorted keys, no spaces, no volatile members at the top.
    QMap<QString, CodexUsageSnapshot> forward, backward;
    // The provider names are not in alphabetical order, so a writer that merely kept the order of
    // insertion would be caught by the second map, which is filled from the back.
    const QStringList keys = {"claude", "grok", "cursor"};
    for (const auto& k : keys)
        forward.insert(k, usageSnapshot());
    for (auto it = keys.crbegin(); it != keys.crend(); ++it)
        backward.insert(*it, usageSnapshot());

    auto s1 = mixedState();
    s1.usageByProvider = forward;
    auto s2 = mixedState();
    s2.usageByProvider = backward;
    const QByteArray a = s1.comparisonData().value();
    EXPECT_EQ(a, s1.comparisonData().value());
    EXPECT_EQ(a, s2.comparisonData().value());
    // A state that has travelled through text must compare equal to the one it came from;
    // otherwise a receiver would see a change where there is none.
    EXPECT_EQ(a, readState(write(s1)).comparisonData().value());

    auto parsed = json::parse(a);
    ASSERT_TRUE(parsed.has_value());
    // Parsing the bytes and writing them again with sorted keys gives the same bytes only if they
    // were in that form already, nested objects included.
    json::WriteOptions sorted;
    sorted.sortedKeys = true;
    EXPECT_EQ(json::write(*parsed, sorted).value(), a);
    EXPECT_FALSE(parsed->as_object().contains("generatedAtEpochSeconds"));
    EXPECT_FALSE(a.contains('\n'));
    EXPECT_FALSE(a.contains("\" : "));
}

namespace {

// The comparison form as written text readState back would give it: the written object without the
// volatile members, written with sorted keys.
std::optional<QByteArray> comparisonThroughText(const VelmoraContentState& state)
{
    // An independent route to the comparison bytes, used as the yardstick for comparisonData: it
    // goes through full JSON text and removes the volatile members afterwards. A state that cannot
    // be written gives nullopt, as comparisonData does.
    const auto bytes = state.jsonData();
    if (!bytes)
        return std::nullopt;
    auto parsed = json::parse(*bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    // A std::function instead of plain auto, because the lambda has to call itself by name for
    // nested objects and arrays.
    const std::function<void(boost::json::value&)> strip = [&](boost::json::value& value) {
        if (auto* object = value.if_object()) {
            // The keys go before the descent, so the loop below does not run over an object that
            // is changing. A name is removed at any depth, which covers the elapsed fraction
            // inside each usage window.
            for (const char* key : {"generatedAtEpochSeconds", "observedAtEpochSeconds", "elapsedFraction"})
                object->erase(key);
            for (auto& member : *object)
                strip(member.value());
        } else if (auto* array = value.if_array()) {
            for (auto& element : *array)
                strip(element);
        }
    };
    auto& object = parsed->as_object();
    // At the top level just these two go. The general removal is not applied to the whole object,
    // because it would also take "observedAtEpochSeconds" out of the tasks, where it counts.
    object.erase("generatedAtEpochSeconds");
    object.erase("tasksObservedAtEpochSeconds");
    // Either member may be absent, hence the lookup that yields a null pointer instead of
    // throwing.
    for (const char* key : {"usage", "usageByProvider"}) {
        if (auto* member = object.if_contains(key))
            strip(*member);
    }
    json::WriteOptions sorted;
    sorted.sortedKeys = true;
    auto written = json::write(*parsed, sorted);
    if (!written)
        return std::nullopt;
    return *written;
}

} // namespace

// The cases look for places where values kept in memory and values read back from text could part:
// rounding, signs, integer limits and escapes.
TEST(VelmoraContentState, ComparisonDataEqualsTheFormReadBackFromText)
{
    using Mutation = std::function<void(VelmoraContentState&)>;
    const QList<std::pair<const char*, Mutation>> cases = {
        {"mixed roster", [](auto&) {}},
        {"usage everywhere",
         [](auto& s) {
             s.usage = usageSnapshot(7);
             s.usageByProvider = QMap<QString, CodexUsageSnapshot>{{QStringLiteral("claude"), usageSnapshot(8)},
                                                                   {QStringLiteral("grok"), usageSnapshot(9)}};
         }},
        {"fractions without a short form",
         [](auto& s) {
             s.usage = usageSnapshot();
             // 0.1 + 0.2 is 0.30000000000000004 as a double, and one third has no finite binary
             // form. Both need all their digits in the text to come back as the same number.
             s.usage->windows[0].usedFraction = 0.1 + 0.2;
             s.usage->windows[0].observedElapsedFraction = 1.0 / 3.0;
             s.usage->quotaWindows[0].usedFraction = 1.0;
         }},
        {"negative zero and extreme integers",
         [](auto& s) {
             s.usage = usageSnapshot(kMax);
             // Negative zero equals zero in a comparison of numbers but may be written
             // differently, so just a comparison of bytes reveals a difference.
             s.usage->windows[0].usedFraction = -0.0;
             s.usage->windows[0].resetAtEpochSeconds = kMin;
         }},
        {"titles that need escapes",
         [](auto& s) {
             s.legacyTasks[0].title = QStringLiteral("tab\there \"quoted\" / back\\slash \x01 \u00e9\u4e2d\U0001F600");
         }},
        {"a fraction that is not a number", [](auto& s) {
             s.usage = usageSnapshot();
             // JSON has no notation for this value. The test does not fix what is written instead;
             // it requires both routes to agree on it.
             s.usage->windows[0].usedFraction = std::numeric_limits<double>::quiet_NaN();
         }},
    };
    for (const auto& [name, mutate] : cases) {
        SCOPED_TRACE(name);
        VelmoraContentState s = mixedState();
        mutate(s);
        // Both sides are optionals, so two failures count as equal. Whether a state can be written
        // at all is checked elsewhere.
        EXPECT_EQ(s.comparisonData(), comparisonThroughText(s));
    }
}

namespace {

// A state with every optional member, texts that need escapes and non-ASCII texts, and usage keys
// that need escapes; `compact` picks the flat task shape with a selected usage provider.
VelmoraContentState pinnedState(bool compact)
{
    // The quote inside the id has to be escaped in two places in the envelope shape: in the task
    // itself and in the display order.
    CodexTaskSnapshot legacy = legacyTask(QStringLiteral("a\"1"));
    legacy.title = QStringLiteral("tab\there \"quoted\" / back\\slash \x01 \u00e9\u4e2d\U0001F600");
    legacy.startedAtEpochSeconds = 1'900;
    legacy.observation = kStateObservation;
    // The preview and the working directory are set but are absent from the pinned bytes. If
    // either began to leak into output made without the local key, the byte comparison would show
    // it.
    legacy.replyPreview = VelmoraTaskReplyPreview{QStringLiteral("r\u00e9ponse"), 9'000, 1'950};
    legacy.workingDirectory = QStringLiteral("/home/dev/r\u00e9lais");
    CodexTaskSnapshot claude = legacyTask(QStringLiteral("b"), AgentProvider::claude, CodexTaskPhase::complete);
    claude.isCompletionRead = true;
    const CodexTaskSnapshot cursor = activityTask(AgentProvider::cursor);

    CodexUsageSnapshot usage = usageSnapshot(600);
    usage.message = QStringLiteral("Pro \"team\" \u00fc/\u20ac\n");
    // The second billing day has no actual fraction and no token count, so the pinned text also
    // fixes that these members are left out rather than written as null.
    usage.billingDays = {CodexUsageDay{0, 0.25, 0.5, 1'200}, CodexUsageDay{-1, std::nullopt, 0.125, std::nullopt}};
    usage.rateLimitGroups = {CodexUsageLimitGroup{QStringLiteral("codex"), QStringLiteral("Codex \u00e9"),
                                                  {CodexUsageLimitWindow{CodexUsageHorizon::week, 0.75}}}};
    usage.allowanceWindows = {CodexUsageLimitWindow{CodexUsageHorizon::week, 0.5}};

    VelmoraContentState::Details details;
    details.generatedAtEpochSeconds = 1'700'000'000;
    details.usage = usage;
    // The second key holds a quote, a backslash, a slash, non-ASCII letters and a control
    // character. Keys pass through the escaping code just as values do, and the sorting has to
    // cope with them too.
    details.usageByProvider = QMap<QString, CodexUsageSnapshot>{
        {QStringLiteral("claude"), usageSnapshot(700)},
        {QStringLiteral("we\"ird\\key/\u00fc\u4e2d\x01"), usageSnapshot(800)},
    };
    // Deliberately not in provider order; the pinned bytes show codex first, as the constructor
    // arranges it.
    details.enabledProviderIDs = QStringList{QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("cursor")};
    // Most island members keep their defaults. The pinned text shows that unset surfaces are
    // written as null in this object, unlike the optional members of the state.
    VelmoraIslandPreferences island;
    island.left = VelmoraIslandPreferences::Complication::usageGlyph;
    island.liveActivityEnabled = false;
    details.islandPreferences = island;
    details.circadianAllowanceEnabled = true;
    details.weeklyBudgetBarStyleRawValue = QStringLiteral("segmented");
    details.rationGridBlockStyleRawValue = QStringLiteral("\u00e9l\u00e9gant");
    CodexUsageResetMarkers markers;
    markers.expectedResetEpochSeconds = 1'700'100'000;
    markers.signalFreshUntilEpochSeconds = 1'700'050'000;
    markers.creditExpiryEpochSeconds = {1'700'200'000, 1'700'300'000};
    details.usageResetMarkers = markers;
    details.tasksAvailability = VelmoraTaskAvailability::stale;
    details.tasksObservedAtEpochSeconds = 1'699'999'000;

    // The cursor task stands between the legacy tasks, so the two shapes differ visibly: the
    // envelope separates it out, and the flat list keeps it in the middle.
    VelmoraContentState state({legacy, cursor, claude}, {legacy, claude}, details);
    if (compact) {
        state.usesCompactTaskEncoding = true;
        state.selectedUsageProvider = AgentProvider::claude;
        // A limit of eight turns "Premium requests" into "Premium " with the trailing space kept,
        // which shows that the cut counts characters and does not trim.
        state.activityQuotaLabelLimit = 8;
    }
    return state;
}

} // namespace

TEST(VelmoraContentState, ComparisonFormAndSortedBytesKeepTheirPinnedBytes)
{
    // Bytes that peers and stored files hold: any change in the writer or the encoders that
    // alters them shows here.
    struct Case {
        const char* name;
        bool compact;
        // Lacks the generation times, the roster's observation time and the elapsed fractions of
        // the usage, but keeps the observation of each task.
        const char* comparison;
        // The complete output with sorted keys. Next to the comparison text it shows exactly which
        // members the comparison removes.
        const char* sorted;
    };
    const Case cases[] = {
        {"envelope shape", false,
         R"json({"agentActivity":{"displayOrder":["a\"1","cursor:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",)json"
         R"json("b"],"tasks":[{"id":"cursor:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",)json"
         R"json("isCompletionRead":false,"observation":{"freshUntilEpochSeconds":1060,"observedAtEpochSeconds":1000},)json"
         R"json("phase":"thinking","provider":"cursor","title":"Activity cursor","updatedAtEpochSeconds":2000}],)json"
         R"json("version":2},"circadianAllowanceEnabled":true,"enabledProviderIDs":["codex","claude","cursor"],)json"
         R"json("islandPreferences":{"dynamicIslandEnabled":true,"expanded":null,"left":"usageGlyph","liveActivity":null,)json"
         R"json("liveActivityEnabled":false,"right":"automatic"},"rationGridBlockStyleRawValue":"élégant",)json"
         R"json("tasks":[{"id":"a\"1","isCompletionRead":false,"observation":{"freshUntilEpochSeconds":1060,)json"
         R"json("observedAtEpochSeconds":1000},"phase":"thinking","provider":"codex","startedAtEpochSeconds":1900,)json"
         R"json("title":"tab\there \"quoted\" / back\\slash \u0001 é中😀","updatedAtEpochSeconds":2000},{"id":"b",)json"
         R"json("isCompletionRead":true,"phase":"complete","provider":"claude","title":"Task b","updatedAtEpochSeconds":2000}],)json"
         R"json("tasksAvailability":"stale","usage":{"allowanceWindows":[{"horizon":"week","usedFraction":0.5}],)json"
         R"json("availability":"current","billingDays":[{"actualFraction":0.25,"dayOffset":0,"recommendedFraction":0.5,)json"
         R"json("tokenCount":1200},{"dayOffset":-1,"recommendedFraction":0.125}],"isSample":false,"message":"Pro \"team\" ü/€\n",)json"
         R"json("quotaWindows":[{"id":"premium","label":"Premium requests","resetAtEpochSeconds":1700600000,)json"
         R"json("usedFraction":0.5}],"rateLimitGroups":[{"displayName":"Codex é","limitID":"codex","windows":[{"horizon":"week",)json"
         R"json("usedFraction":0.75}]}],"source":"Codex","windows":[{"durationMinutes":10080,"horizon":"week",)json"
         R"json("resetAtEpochSeconds":1700600000,"usedFraction":0.25}]},"usageByProvider":{"claude":{"allowanceWindows":[],)json"
         R"json("availability":"current","billingDays":[],"isSample":false,"quotaWindows":[{"id":"premium",)json"
         R"json("label":"Premium requests","resetAtEpochSeconds":1700600000,"usedFraction":0.5}],"rateLimitGroups":[],)json"
         R"json("source":"Codex","windows":[{"durationMinutes":10080,"horizon":"week","resetAtEpochSeconds":1700600000,)json"
         R"json("usedFraction":0.25}]},"we\"ird\\key/ü中\u0001":{"allowanceWindows":[],"availability":"current",)json"
         R"json("billingDays":[],"isSample":false,"quotaWindows":[{"id":"premium","label":"Premium requests",)json"
         R"json("resetAtEpochSeconds":1700600000,"usedFraction":0.5}],"rateLimitGroups":[],"source":"Codex",)json"
         R"json("windows":[{"durationMinutes":10080,"horizon":"week","resetAtEpochSeconds":1700600000,"usedFraction":0.25}]}},)json"
         R"json("usageResetMarkers":{"creditExpiryEpochSeconds":[1700200000,1700300000],"expectedResetEpochSeconds":1700100000,)json"
         R"json("signalFreshUntilEpochSeconds":1700050000},"weeklyBudgetBarStyleRawValue":"segmented"})json",
         R"json({"agentActivity":{"displayOrder":["a\"1","cursor:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",)json"
         R"json("b"],"tasks":[{"id":"cursor:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",)json"
         R"json("isCompletionRead":false,"observation":{"freshUntilEpochSeconds":1060,"observedAtEpochSeconds":1000},)json"
         R"json("phase":"thinking","provider":"cursor","title":"Activity cursor","updatedAtEpochSeconds":2000}],)json"
         R"json("version":2},"circadianAllowanceEnabled":true,"enabledProviderIDs":["codex","claude","cursor"],)json"
         R"json("generatedAtEpochSeconds":1700000000,"islandPreferences":{"dynamicIslandEnabled":true,"expanded":null,)json"
         R"json("left":"usageGlyph","liveActivity":null,"liveActivityEnabled":false,"right":"automatic"},"rationGridBlockStyleRawValue":"élégant",)json"
         R"json("tasks":[{"id":"a\"1","isCompletionRead":false,"observation":{"freshUntilEpochSeconds":1060,)json"
         R"json("observedAtEpochSeconds":1000},"phase":"thinking","provider":"codex","startedAtEpochSeconds":1900,)json"
         R"json("title":"tab\there \"quoted\" / back\\slash \u0001 é中😀","updatedAtEpochSeconds":2000},{"id":"b",)json"
         R"json("isCompletionRead":true,"phase":"complete","provider":"claude","title":"Task b","updatedAtEpochSeconds":2000}],)json"
         R"json("tasksAvailability":"stale","tasksObservedAtEpochSeconds":1699999000,"usage":{"allowanceWindows":[{"horizon":"week",)json"
         R"json("usedFraction":0.5}],"availability":"current","billingDays":[{"actualFraction":0.25,"dayOffset":0,)json"
         R"json("recommendedFraction":0.5,"tokenCount":1200},{"dayOffset":-1,"recommendedFraction":0.125}],)json"
         R"json("generatedAtEpochSeconds":600,"isSample":false,"message":"Pro \"team\" ü/€\n","quotaWindows":[{"id":"premium",)json"
         R"json("label":"Premium requests","resetAtEpochSeconds":1700600000,"usedFraction":0.5}],"rateLimitGroups":[{"displayName":"Codex é",)json"
         R"json("limitID":"codex","windows":[{"horizon":"week","usedFraction":0.75}]}],"source":"Codex","windows":[{"durationMinutes":10080,)json"
         R"json("elapsedFraction":0.5,"horizon":"week","resetAtEpochSeconds":1700600000,"usedFraction":0.25}]},)json"
         R"json("usageByProvider":{"claude":{"allowanceWindows":[],"availability":"current","billingDays":[],)json"
         R"json("generatedAtEpochSeconds":700,"isSample":false,"quotaWindows":[{"id":"premium","label":"Premium requests",)json"
         R"json("resetAtEpochSeconds":1700600000,"usedFraction":0.5}],"rateLimitGroups":[],"source":"Codex",)json"
         R"json("windows":[{"durationMinutes":10080,"elapsedFraction":0.5,"horizon":"week","resetAtEpochSeconds":1700600000,)json"
         R"json("usedFraction":0.25}]},"we\"ird\\key/ü中\u0001":{"allowanceWindows":[],"availability":"current",)json"
         R"json("billingDays":[],"generatedAtEpochSeconds":800,"isSample":false,"quotaWindows":[{"id":"premium",)json"
         R"json("label":"Premium requests","resetAtEpochSeconds":1700600000,"usedFraction":0.5}],"rateLimitGroups":[],)json"
         R"json("source":"Codex","windows":[{"durationMinutes":10080,"elapsedFraction":0.5,"horizon":"week",)json"
         R"json("resetAtEpochSeconds":1700600000,"usedFraction":0.25}]}},"usageResetMarkers":{"creditExpiryEpochSeconds":[1700200000,)json"
         R"json(1700300000],"expectedResetEpochSeconds":1700100000,"signalFreshUntilEpochSeconds":1700050000},)json"
         R"json("weeklyBudgetBarStyleRawValue":"segmented"})json"},
        {"flat shape with a selected provider", true,
         R"json({"agentActivitySchemaVersion":2,"circadianAllowanceEnabled":true,"enabledProviderIDs":["codex",)json"
         R"json("claude","cursor"],"islandPreferences":{"dynamicIslandEnabled":true,"expanded":null,"left":"usageGlyph",)json"
         R"json("liveActivity":null,"liveActivityEnabled":false,"right":"automatic"},"rationGridBlockStyleRawValue":"élégant",)json"
         R"json("selectedUsageProvider":"claude","tasks":[{"id":"a\"1","isCompletionRead":false,"observation":{"freshUntilEpochSeconds":1060,)json"
         R"json("observedAtEpochSeconds":1000},"phase":"thinking","provider":"codex","startedAtEpochSeconds":1900,)json"
         R"json("title":"tab\there \"quoted\" / back\\slash \u0001 é中😀","updatedAtEpochSeconds":2000},{"id":"cursor:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",)json"
         R"json("isCompletionRead":false,"observation":{"freshUntilEpochSeconds":1060,"observedAtEpochSeconds":1000},)json"
         R"json("phase":"thinking","provider":"cursor","title":"Activity cursor","updatedAtEpochSeconds":2000},)json"
         R"json({"id":"b","isCompletionRead":true,"phase":"complete","provider":"claude","title":"Task b",)json"
         R"json("updatedAtEpochSeconds":2000}],"tasksAvailability":"stale","usage":{"activityQuotaLabelsCompacted":true,)json"
         R"json("allowanceWindows":[{"horizon":"week","usedFraction":0.5}],"availability":"current","billingDays":[{"actualFraction":0.25,)json"
         R"json("dayOffset":0,"recommendedFraction":0.5,"tokenCount":1200},{"dayOffset":-1,"recommendedFraction":0.125}],)json"
         R"json("isSample":false,"message":"Pro \"team\" ü/€\n","quotaWindowsCompact":[["premium","Premium ",)json"
         R"json(0.5,1700600000,null,null,null,null]],"rateLimitGroups":[{"displayName":"Codex é","limitID":"codex",)json"
         R"json("windows":[{"horizon":"week","usedFraction":0.75}]}],"source":"Codex","windows":[{"durationMinutes":10080,)json"
         R"json("horizon":"week","resetAtEpochSeconds":1700600000,"usedFraction":0.25}]},"usageByProvider":{"claude":{"allowanceWindows":[],)json"
         R"json("availability":"current","billingDays":[],"isSample":false,"quotaWindows":[{"id":"premium",)json"
         R"json("label":"Premium requests","resetAtEpochSeconds":1700600000,"usedFraction":0.5}],"rateLimitGroups":[],)json"
         R"json("source":"Codex","windows":[{"durationMinutes":10080,"horizon":"week","resetAtEpochSeconds":1700600000,)json"
         R"json("usedFraction":0.25}]},"we\"ird\\key/ü中\u0001":{"allowanceWindows":[],"availability":"current",)json"
         R"json("billingDays":[],"isSample":false,"quotaWindows":[{"id":"premium","label":"Premium requests",)json"
         R"json("resetAtEpochSeconds":1700600000,"usedFraction":0.5}],"rateLimitGroups":[],"source":"Codex",)json"
         R"json("windows":[{"durationMinutes":10080,"horizon":"week","resetAtEpochSeconds":1700600000,"usedFraction":0.25}]}},)json"
         R"json("usageResetMarkers":{"creditExpiryEpochSeconds":[1700200000,1700300000],"expectedResetEpochSeconds":1700100000,)json"
         R"json("signalFreshUntilEpochSeconds":1700050000},"weeklyBudgetBarStyleRawValue":"segmented"})json",
         R"json({"agentActivitySchemaVersion":2,"circadianAllowanceEnabled":true,"enabledProviderIDs":["codex",)json"
         R"json("claude","cursor"],"generatedAtEpochSeconds":1700000000,"islandPreferences":{"dynamicIslandEnabled":true,)json"
         R"json("expanded":null,"left":"usageGlyph","liveActivity":null,"liveActivityEnabled":false,"right":"automatic"},)json"
         R"json("rationGridBlockStyleRawValue":"élégant","selectedUsageProvider":"claude","tasks":[{"id":"a\"1",)json"
         R"json("isCompletionRead":false,"observation":{"freshUntilEpochSeconds":1060,"observedAtEpochSeconds":1000},)json"
         R"json("phase":"thinking","provider":"codex","startedAtEpochSeconds":1900,"title":"tab\there \"quoted\" / back\\slash \u0001 é中😀",)json"
         R"json("updatedAtEpochSeconds":2000},{"id":"cursor:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",)json"
         R"json("isCompletionRead":false,"observation":{"freshUntilEpochSeconds":1060,"observedAtEpochSeconds":1000},)json"
         R"json("phase":"thinking","provider":"cursor","title":"Activity cursor","updatedAtEpochSeconds":2000},)json"
         R"json({"id":"b","isCompletionRead":true,"phase":"complete","provider":"claude","title":"Task b",)json"
         R"json("updatedAtEpochSeconds":2000}],"tasksAvailability":"stale","tasksObservedAtEpochSeconds":1699999000,)json"
         R"json("usage":{"activityQuotaLabelsCompacted":true,"allowanceWindows":[{"horizon":"week","usedFraction":0.5}],)json"
         R"json("availability":"current","billingDays":[{"actualFraction":0.25,"dayOffset":0,"recommendedFraction":0.5,)json"
         R"json("tokenCount":1200},{"dayOffset":-1,"recommendedFraction":0.125}],"generatedAtEpochSeconds":600,)json"
         R"json("isSample":false,"message":"Pro \"team\" ü/€\n","quotaWindowsCompact":[["premium","Premium ",)json"
         R"json(0.5,1700600000,null,null,null,null]],"rateLimitGroups":[{"displayName":"Codex é","limitID":"codex",)json"
         R"json("windows":[{"horizon":"week","usedFraction":0.75}]}],"source":"Codex","windows":[{"durationMinutes":10080,)json"
         R"json("elapsedFraction":0.5,"horizon":"week","resetAtEpochSeconds":1700600000,"usedFraction":0.25}]},)json"
         R"json("usageByProvider":{"claude":{"allowanceWindows":[],"availability":"current","billingDays":[],)json"
         R"json("generatedAtEpochSeconds":700,"isSample":false,"quotaWindows":[{"id":"premium","label":"Premium requests",)json"
         R"json("resetAtEpochSeconds":1700600000,"usedFraction":0.5}],"rateLimitGroups":[],"source":"Codex",)json"
         R"json("windows":[{"durationMinutes":10080,"elapsedFraction":0.5,"horizon":"week","resetAtEpochSeconds":1700600000,)json"
         R"json("usedFraction":0.25}]},"we\"ird\\key/ü中\u0001":{"allowanceWindows":[],"availability":"current",)json"
         R"json("billingDays":[],"generatedAtEpochSeconds":800,"isSample":false,"quotaWindows":[{"id":"premium",)json"
         R"json("label":"Premium requests","resetAtEpochSeconds":1700600000,"usedFraction":0.5}],"rateLimitGroups":[],)json"
         R"json("source":"Codex","windows":[{"durationMinutes":10080,"elapsedFraction":0.5,"horizon":"week",)json"
         R"json("resetAtEpochSeconds":1700600000,"usedFraction":0.25}]}},"usageResetMarkers":{"creditExpiryEpochSeconds":[1700200000,)json"
         R"json(1700300000],"expectedResetEpochSeconds":1700100000,"signalFreshUntilEpochSeconds":1700050000},)json"
         R"json("weeklyBudgetBarStyleRawValue":"segmented"})json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VelmoraContentState state = pinnedState(c.compact);
        json::WriteOptions sorted;
        sorted.sortedKeys = true;
        // A failed writing turns into an empty string and shows as a plain mismatch. The
        // conversion to std::string makes the test print readable text when the bytes differ.
        EXPECT_EQ(state.comparisonData().value_or(QByteArray()).toStdString(), std::string(c.comparison));
        EXPECT_EQ(state.jsonData(sorted).value_or(QByteArray()).toStdString(), std::string(c.sorted));
    }
}

namespace {

// One place for the option, so that the yardstick and the state's own sorted form are meant in the
// same way.
json::WriteOptions sortedKeys()
{
    json::WriteOptions options;
    options.sortedKeys = true;
    return options;
}

// The three kept forms of `state`, and the same worked out from its fields without anything kept.
struct WrittenForms {
    std::optional<QByteArray> comparison;
    std::optional<QByteArray> sorted;
    std::optional<boost::json::value> encoded;
    // Compares the three optionals member by member, so an absent form equals just another absent
    // one.
    friend bool operator==(const WrittenForms&, const WrittenForms&) = default;
};

// Asks the state through the calls that may answer from something kept earlier. The encoded tree
// is copied out, so the result stays valid after the state changes or goes away.
WrittenForms keptForms(const VelmoraContentState& state)
{
    const auto encoded = state.sharedEncoded();
    return {state.comparisonData(), state.sortedJsonData(),
            encoded ? std::optional<boost::json::value>(*encoded) : std::nullopt};
}

// The yardstick for keptForms: encodes the fields afresh, writes that tree with sorted keys, and
// takes the comparison form through text. If encoding fails, the sorted and encoded forms stay
// empty.
WrittenForms formsFromFields(const VelmoraContentState& state)
{
    auto encoded = state.encoded();
    if (!encoded)
        return {comparisonThroughText(state), std::nullopt, std::nullopt};
    auto sorted = json::write(*encoded, sortedKeys());
    return {comparisonThroughText(state), sorted ? std::optional<QByteArray>(*sorted) : std::nullopt, *encoded};
}

} // namespace

// The fields are public and are changed directly, without a setter that could discard a kept form.
// The state therefore has to notice on its own that its fields no longer match what it kept.
TEST(VelmoraContentState, KeptFormsFollowEveryChangeOfTheFields)
{
    using Mutation = std::function<void(VelmoraContentState&)>;
    struct Case {
        const char* name;
        bool compact;
        Mutation mutate;
    };
    // The cases touch different depths: a member of the state, a task in a list, an entry of a map
    // and an optional that is emptied. Some need the compact state, because the label limit and
    // the selected provider's usage form have no effect or a different one otherwise.
    const std::vector<Case> cases = {
        {"a legacy task's title", false, [](auto& s) { s.legacyTasks[0].title += QStringLiteral(" \u00e9"); }},
        {"a roster task's phase", true, [](auto& s) { s.rosterTasks[1].phase = CodexTaskPhase::error; }},
        {"a usage fraction", false, [](auto& s) { s.usage->windows[0].usedFraction = 0.75; }},
        {"the usage message", true, [](auto& s) { s.usage->message.reset(); }},
        {"a provider's usage removed", false, [](auto& s) { s.usageByProvider->remove(QStringLiteral("claude")); }},
        {"a provider's usage added", false,
         [](auto& s) { s.usageByProvider->insert(QStringLiteral("grok"), usageSnapshot(900)); }},
        {"the generation time", false, [](auto& s) { s.generatedAtEpochSeconds += 1; }},
        {"the enabled providers", false, [](auto& s) { s.enabledProviderIDs->removeLast(); }},
        {"an island preference", true,
         [](auto& s) { s.islandPreferences->right = VelmoraIslandPreferences::Complication::taskBeacons; }},
        {"the reset markers", false, [](auto& s) { s.usageResetMarkers->creditExpiryEpochSeconds.append(1'700'400'000); }},
        {"the activity lost", false, [](auto& s) { s.agentActivityUnavailable = true; }},
        {"the compact task encoding", false, [](auto& s) { s.usesCompactTaskEncoding = true; }},
        {"the quota label limit", true, [](auto& s) { s.activityQuotaLabelLimit = 3; }},
        {"the selected provider", true, [](auto& s) { s.selectedUsageProvider = AgentProvider::codex; }},
        {"a fraction that is not a number", false,
         [](auto& s) { s.usage->windows[0].usedFraction = std::numeric_limits<double>::quiet_NaN(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraContentState state = pinnedState(c.compact);
        // Asking for the forms before the change matters: it gives the state something to keep,
        // and without that the test would say nothing about outdated forms.
        const WrittenForms before = keptForms(state);
        ASSERT_TRUE(before.comparison && before.sorted && before.encoded);
        // Taken after the forms were made, so the copy may share them with the original. Changing
        // the original must not reach the copy.
        const VelmoraContentState copy = state;
        c.mutate(state);

        const WrittenForms after = keptForms(state);
        EXPECT_EQ(after, formsFromFields(state));
        // The sorted form is compared because it holds every written member. For the generation
        // time the comparison form would rightly stay the same.
        EXPECT_NE(after.sorted, before.sorted);
        // The copy taken before the change keeps the forms of its own fields.
        EXPECT_EQ(keptForms(copy), before);
        EXPECT_EQ(keptForms(copy), formsFromFields(copy));
        // Assigning the old fields back gives the old forms again.
        state = copy;
        EXPECT_EQ(keptForms(state), before);
    }
}

// Comparison bytes may be made on their own or derived from sorted bytes that already exist. Both
// orders of asking are tried on separate copies and must end in the same two results.
TEST(VelmoraContentState, KeptFormsDoNotDependOnWhichIsAskedFirst)
{
    struct Case {
        const char* name;
        VelmoraContentState state;
    };
    // Without usage members there is nothing volatile below the top level, so only the two times
    // at the top have to be removed.
    VelmoraContentState withoutUsage = pinnedState(false);
    withoutUsage.usage.reset();
    withoutUsage.usageByProvider.reset();
    // Dropping a member changes what stands next to the usage in the sorted text, which matters
    // when parts are taken out of finished bytes.
    VelmoraContentState onlyUsage = pinnedState(true);
    onlyUsage.islandPreferences.reset();
    const Case cases[] = {
        {"envelope shape", pinnedState(false)},
        {"flat shape", pinnedState(true)},
        {"mixed roster", mixedState()},
        {"no usage members", withoutUsage},
        {"fewer members around the usage", onlyUsage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WrittenForms expected = formsFromFields(c.state);
        ASSERT_TRUE(expected.comparison && expected.sorted);
        // Each order gets its own copy, since a state that has answered one question may answer
        // the next from what it kept.
        const VelmoraContentState comparisonFirst = c.state;
        const std::optional<QByteArray> comparison = comparisonFirst.comparisonData();
        EXPECT_EQ(comparisonFirst.sortedJsonData(), expected.sorted);
        EXPECT_EQ(comparison, expected.comparison);
        const VelmoraContentState sortedFirst = c.state;
        const std::optional<QByteArray> sorted = sortedFirst.sortedJsonData();
        EXPECT_EQ(sortedFirst.comparisonData(), expected.comparison);
        EXPECT_EQ(sorted, expected.sorted);
    }
}

// Lists of states move their elements on growth rather than copying them.
static_assert(std::is_nothrow_move_constructible_v<VelmoraContentState>);

// The encoded tree is handed out through a shared pointer. The test drops the state, then the
// pointer, and checks after each step that what is left is still whole.
TEST(VelmoraContentState, TheSharedEncodedValueAndItsCopiesOutliveTheState)
{
    std::shared_ptr<const boost::json::value> shared;
    std::optional<boost::json::value> copied;
    boost::json::object member;
    {
        // Lives only in this block; the checks below run after its destruction, with nothing but
        // the shared pointer keeping the tree.
        const VelmoraContentState state = pinnedState(false);
        shared = state.sharedEncoded();
        ASSERT_TRUE(shared);
        copied = *shared;
        // Takes over a single member instead of the whole value, as code does that builds a larger
        // message out of parts of a state.
        member["usage"] = shared->as_object().at("usage");
    }
    // Built anew from the same fields instead of from the shared tree, so damage to the shared
    // tree cannot also damage the expectation.
    const boost::json::value expected = pinnedState(false).encoded().value();
    EXPECT_EQ(*shared, expected);
    EXPECT_EQ(*copied, expected);
    EXPECT_EQ(member.at("usage"), expected.as_object().at("usage"));
    // With the last shared pointer gone, the copies must stand on their own; a copy that still
    // referred to the tree's memory would show here, most clearly under a memory checker.
    shared.reset();
    EXPECT_EQ(*copied, expected);
    EXPECT_EQ(member.at("usage"), expected.as_object().at("usage"));
}

// Reading one constant state from several threads must work although the state may store its forms
// while answering. The fields themselves do not change while the threads run.
TEST(VelmoraContentState, ThreadsReadingOneStateGetItsForms)
{
    const VelmoraContentState reference = pinnedState(false);
    const WrittenForms expected = formsFromFields(reference);
    // The shared state holds the form of other fields when the threads start, so that they race
    // to replace it.
    VelmoraContentState shared = reference;
    // The time goes up, the forms are made, and the time goes back. The fields then equal those of
    // the reference while the kept forms belong to the later time.
    shared.generatedAtEpochSeconds += 1;
    const WrittenForms stale = keptForms(shared);
    shared.generatedAtEpochSeconds -= 1;
    // Makes sure the prepared forms really are different; if they matched, a thread that returned
    // outdated ones would go unnoticed.
    ASSERT_NE(stale, expected);

    constexpr int kThreads = 8;
    // One list per thread, all created before the first thread starts. Each thread appends to its
    // own list, so no lock is needed and the outer vector does not move.
    std::vector<std::vector<WrittenForms>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value, because the loop variable goes on changing while the
        // threads run.
        threads.emplace_back([&shared, &seen, i] {
            for (int round = 0; round < 20; ++round) {
                seen[std::size_t(i)].push_back(keptForms(shared));
                // Copying while other threads read is part of the test, as the copy takes over
                // whatever the shared state holds at that moment.
                const VelmoraContentState copy = shared;
                seen[std::size_t(i)].push_back(keptForms(copy));
            }
        });
    }
    // All threads must have finished before their lists are read; joining also makes their writes
    // visible here.
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& forms : seen) {
        // Twenty rounds with two entries each. The count comes first, so that an empty list cannot
        // pass as correct.
        ASSERT_EQ(forms.size(), 40u);
        for (const WrittenForms& f : forms)
            EXPECT_EQ(f, expected);
    }
}

// ---- usage observations ----

TEST(VelmoraContentState, DecodeUsagePatchesExistingIntegersOnly)
{
    // Usage is present both directly and under a provider, so that paths of either kind have
    // something to hit.
    VelmoraContentState::Details d;
    d.generatedAtEpochSeconds = 100;
    d.usage = usageSnapshot();
    d.usageByProvider = QMap<QString, CodexUsageSnapshot>{{QStringLiteral("claude"), usageSnapshot()}};
    const VelmoraContentState base({legacyTask(QStringLiteral("a"))}, {legacyTask(QStringLiteral("a"))}, d);

    struct Case {
        const char* name;
        QMap<QString, std::int64_t> observations;
        std::function<void(VelmoraContentState&)> expected;
    };
    // A path names members by their keys and array elements by plain decimal numbers, separated by
    // dots. It can replace a value that exists but not add one: index 1 of a one-element array, an
    // unknown member and an absent provider are ignored. "+0" is not taken as an index, and paths
    // outside the usage have no effect. If the patched state no longer decodes, the old usage
    // stays.
    const QList<Case> cases = {
        {"first window reset", {{"usage.windows.0.resetAtEpochSeconds", 100}},
         [](auto& s) { s.usage->windows[0].resetAtEpochSeconds = 100; }},
        {"empty pieces are dropped", {{"usage..windows.0..resetAtEpochSeconds", 101}},
         [](auto& s) { s.usage->windows[0].resetAtEpochSeconds = 101; }},
        {"provider usage", {{"usageByProvider.claude.windows.0.resetAtEpochSeconds", 102}},
         [](auto& s) { (*s.usageByProvider)[QStringLiteral("claude")].windows[0].resetAtEpochSeconds = 102; }},
        {"index beyond the array", {{"usage.windows.1.resetAtEpochSeconds", 100}}, [](auto&) {}},
        {"signed index", {{"usage.windows.+0.resetAtEpochSeconds", 100}}, [](auto&) {}},
        {"member the usage lacks", {{"usage.tokens", 100}}, [](auto&) {}},
        {"provider the table lacks", {{"usageByProvider.grok.generatedAtEpochSeconds", 100}}, [](auto&) {}},
        {"tasks are not usage", {{"tasks.0.updatedAtEpochSeconds", 100}}, [](auto&) {}},
        {"a value that breaks the state", {{"usage.windows.0", 100}}, [](auto&) {}},
        {"a text member becomes a number and fails", {{"usage.source", 1}}, [](auto&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraContentState expected = base;
        c.expected(expected);
        // The generation time changes in each case, also when none of the patches applies.
        expected.generatedAtEpochSeconds = 999;
        const auto result = base.decodeUsage(c.observations, 999);
        EXPECT_EQ(result, expected);
        EXPECT_EQ(result.generatedAtEpochSeconds, 999);
    }

    // A state that cannot be written keeps itself, with the new generation time.
    VelmoraContentState broken = mixedState();
    broken.activityCandidates << activityTask(AgentProvider::qwen, u'c');
    // The mixed state has two candidates, so index 2 is the qwen task just appended. Its id lacks
    // the digest form, and it is not in the roster, so the envelope cannot be written.
    broken.activityCandidates[2].id = QStringLiteral("not a digest");
    // Patching works on the written form. As there is none here, the observation is lost, but the
    // caller still gets the same state with the new time and no error.
    const auto kept = broken.decodeUsage({{"usage.windows.0.resetAtEpochSeconds", 1}}, 5);
    EXPECT_EQ(kept.activityCandidates, broken.activityCandidates);
    EXPECT_EQ(kept.generatedAtEpochSeconds, 5);
}

// ---- acknowledged completions ----

TEST(VelmoraContentState, AcknowledgedCompletionsBecomeReadIdleTasks)
{
    // Gives the task a start time so that the test can see it being cleared when the completion is
    // acknowledged.
    const auto completed = [](CodexTaskPhase phase, std::optional<AgentTaskObservation> observation) {
        auto t = legacyTask(QStringLiteral("a"), AgentProvider::codex, phase);
        t.startedAtEpochSeconds = 1'900;
        t.observation = observation;
        return t;
    };
    struct Case {
        const char* name;
        CodexTaskSnapshot task;
        QHash<QString, std::int64_t> acknowledged;
        bool changes;
    };
    // The map goes from task id to update time, and both must match: 1999 does not acknowledge a
    // task updated at 2000, since it means an earlier completion. The phase must be complete or
    // idle, and an observation, if present, must still be fresh. A task without an observation
    // passes.
    const QList<Case> cases = {
        {"complete, matching time", completed(CodexTaskPhase::complete, std::nullopt), {{"a", 2'000}}, true},
        {"idle, fresh observation", completed(CodexTaskPhase::idle, AgentTaskObservation{1'000, 1'060}), {{"a", 2'000}},
         true},
        {"other time", completed(CodexTaskPhase::complete, std::nullopt), {{"a", 1'999}}, false},
        {"thinking", completed(CodexTaskPhase::thinking, std::nullopt), {{"a", 2'000}}, false},
        {"expired observation", completed(CodexTaskPhase::complete, AgentTaskObservation{900, 960}), {{"a", 2'000}},
         false},
        {"other task", completed(CodexTaskPhase::complete, std::nullopt), {{"b", 2'000}}, false},
        {"empty map", completed(CodexTaskPhase::complete, std::nullopt), {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraContentState s({c.task}, {c.task});
        // The fixed presentation time stands in for the clock. At 1030 the span from 1000 to 1060
        // is fresh and the one from 900 to 960 has expired, although the call below passes 0 as
        // the current time.
        s.presentationEpochSeconds = 1'030;
        s.minimumPresentationEpochSeconds = 1'000;
        s.usesCompactTaskEncoding = true;
        s.activityQuotaLabelLimit = 3;
        s.selectedUsageProvider = AgentProvider::grok;
        const auto r = s.applyingAcknowledgedCompletions(c.acknowledged, 0);
        auto expected = c.task;
        if (c.changes) {
            // An acknowledged task turns idle and read and loses its start time; the remaining
            // fields stay as they were.
            expected.phase = CodexTaskPhase::idle;
            expected.isCompletionRead = true;
            expected.startedAtEpochSeconds.reset();
        }
        // The task is in both lists, and both have to change; otherwise the roster and the written
        // legacy list would tell different stories.
        EXPECT_EQ(r.rosterTasks, QList<CodexTaskSnapshot>{expected});
        EXPECT_EQ(r.legacyTasks, QList<CodexTaskSnapshot>{expected});
        EXPECT_EQ(r.presentationEpochSeconds, 1'030);
        EXPECT_EQ(r.selectedUsageProvider, AgentProvider::grok);
        // The result does not take over the compact encoding, the label limit or the minimum
        // presentation time, even in cases where no task changes. A caller that needs them has to
        // set them again.
        EXPECT_FALSE(r.usesCompactTaskEncoding);
        EXPECT_FALSE(r.activityQuotaLabelLimit.has_value());
        EXPECT_FALSE(r.minimumPresentationEpochSeconds.has_value());
    }
}

TEST(VelmoraContentState, AcknowledgedCompletionsKeepTheCandidatesAndFlags)
{
    auto s = mixedState();
    // The same cursor task exists twice, as a roster entry and as a candidate. Both copies are set
    // to complete, because the envelope pairs them up and both are to be acknowledged.
    s.rosterTasks[1].phase = CodexTaskPhase::complete; // the cursor candidate in the roster
    s.activityCandidates[0].phase = CodexTaskPhase::complete;
    // Set while candidates are present, a mix that a reader does not produce, to show that the
    // flag is carried over and not worked out again.
    s.agentActivityUnavailable = true;
    const QHash<QString, std::int64_t> ack{{s.activityCandidates[0].id, 2'000}};
    const auto r = s.applyingAcknowledgedCompletions(ack, 1'010); // the observation is fresh until 1060
    EXPECT_EQ(r.activityCandidates.size(), 2);
    EXPECT_TRUE(r.activityCandidates[0].isCompletionRead);
    EXPECT_TRUE(r.rosterTasks[1].isCompletionRead);
    EXPECT_TRUE(r.agentActivityUnavailable);
    EXPECT_EQ(r.generatedAtEpochSeconds, s.generatedAtEpochSeconds);
    // At 1060 the observation is stale: nothing changes.
    EXPECT_EQ(s.applyingAcknowledgedCompletions(ack, 1'060).activityCandidates, s.activityCandidates);
}

// ---- drawing time ----

TEST(VelmoraContentState, EffectivePresentationTime)
{
    struct Case {
        std::optional<std::int64_t> fixed;
        std::optional<std::int64_t> minimum;
        std::int64_t now;
        std::int64_t expected;
    };
    // A fixed time wins outright, even over a larger minimum: 7 beats 900. Without one, the later
    // of the current time and the minimum is taken, so 500 becomes 900 but stays 500 against a
    // minimum of 100. The last case has the two integer limits, where a difference between them
    // would overflow.
    const QList<Case> cases = {
        {std::nullopt, std::nullopt, 500, 500}, {7, 900, 500, 7},         {std::nullopt, 900, 500, 900},
        {std::nullopt, 100, 500, 500},          {std::nullopt, kMax, kMin, kMax},
    };
    for (const auto& c : cases) {
        VelmoraContentState s;
        s.presentationEpochSeconds = c.fixed;
        s.minimumPresentationEpochSeconds = c.minimum;
        EXPECT_EQ(s.effectivePresentationEpochSeconds(c.now), c.expected);
    }
}

// ---- equality and hashing ----

TEST(VelmoraContentState, EqualityIgnoresExactlyTheUncodedFields)
{
    // One base state serves both tables, which together sort the fields into those that count for
    // equality and those that do not.
    const auto base = mixedState();
    using Mutation = std::function<void(VelmoraContentState&)>;
    // These fields steer how a state is written or drawn on one device. Two states that differ
    // just here are the same content, so their hashes have to agree as well.
    const QList<std::pair<const char*, Mutation>> ignored = {
        {"compact encoding", [](auto& s) { s.usesCompactTaskEncoding = true; }},
        {"label limit", [](auto& s) { s.activityQuotaLabelLimit = 3; }},
        {"presentation", [](auto& s) { s.presentationEpochSeconds = 3; }},
        {"minimum presentation", [](auto& s) { s.minimumPresentationEpochSeconds = 3; }},
    };
    for (const auto& [name, mutate] : ignored) {
        SCOPED_TRACE(name);
        auto s = base;
        mutate(s);
        EXPECT_EQ(s, base);
        // Both sides use the same seed; hashes made with different seeds may not be compared.
        EXPECT_EQ(qHash(s, 11), qHash(base, 11));
    }
    // Several cases set an empty value where the base has none: an empty map, list, text or marker
    // object must differ from an absent one. The working folder counts too, although it is not
    // part of the written output.
    const QList<std::pair<const char*, Mutation>> compared = {
        {"roster", [](auto& s) { s.rosterTasks.removeLast(); }},
        {"candidates", [](auto& s) { s.activityCandidates.clear(); }},
        {"legacy", [](auto& s) { s.legacyTasks[0].title = QStringLiteral("x"); }},
        {"working folder", [](auto& s) { s.legacyTasks[0].workingDirectory = QStringLiteral("/tmp"); }},
        {"unavailable", [](auto& s) { s.agentActivityUnavailable = true; }},
        {"independent roster", [](auto& s) { s.hasIndependentLegacyRoster = false; }},
        {"generation time", [](auto& s) { s.generatedAtEpochSeconds = 1; }},
        {"usage", [](auto& s) { s.usage = usageSnapshot(); }},
        {"provider usage", [](auto& s) { s.usageByProvider = QMap<QString, CodexUsageSnapshot>{}; }},
        {"enabled providers", [](auto& s) { s.enabledProviderIDs = QStringList{}; }},
        {"selected provider", [](auto& s) { s.selectedUsageProvider = AgentProvider::codex; }},
        {"island", [](auto& s) { s.islandPreferences = VelmoraIslandPreferences::standard(); }},
        {"circadian", [](auto& s) { s.circadianAllowanceEnabled = true; }},
        {"weekly style", [](auto& s) { s.weeklyBudgetBarStyleRawValue = QString(); }},
        {"grid style", [](auto& s) { s.rationGridBlockStyleRawValue = QStringLiteral("matte"); }},
        {"markers", [](auto& s) { s.usageResetMarkers = CodexUsageResetMarkers{}; }},
        {"availability",
         [](auto& s) {
             // Availability can be read through an accessor but has to be set through the details.
             // The rebuilt state keeps the lists and the generation time, so availability is the
             // sole difference.
             VelmoraContentState::Details d;
             d.generatedAtEpochSeconds = s.generatedAtEpochSeconds;
             d.tasksAvailability = VelmoraTaskAvailability::current;
             auto other = VelmoraContentState(s.rosterTasks, s.legacyTasks, d);
             s = other;
         }},
    };
    for (const auto& [name, mutate] : compared) {
        SCOPED_TRACE(name);
        auto s = base;
        mutate(s);
        EXPECT_NE(s, base);
        // Hashing in general allows unequal values to collide. For these fixed values the hashes
        // do differ, which shows that the changed field takes part in the hash.
        EXPECT_NE(qHash(s, 11), qHash(base, 11));
    }
}

// The raw values are what the JSON holds, so spelling and case must stay. The table also fixes the
// order of allCases, as each text is checked against the entry at its own position.
TEST(VelmoraTaskAvailability, RawValues)
{
    const QList<const char*> raw = {"current", "stale", "unavailable", "error"};
    ASSERT_EQ(velmora_task_availability::allCases().size(), raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const auto a = velmora_task_availability::allCases()[i];
        EXPECT_EQ(rawValue(a), QLatin1String(raw[i]));
        EXPECT_EQ(velmora_task_availability::fromRawValue(QLatin1String(raw[i]).toString()), a);
        // The hash of a value equals that of its raw text under the same seed, so changing how
        // either is hashed breaks this check.
        EXPECT_EQ(qHash(a, 3), qHash(QString::fromLatin1(raw[i]), 3));
    }
    EXPECT_FALSE(velmora_task_availability::fromRawValue(u"Current").has_value());
    EXPECT_FALSE(velmora_task_availability::fromRawValue(u"").has_value());
}

// ---- the writer never writes what the reader refuses ----

namespace {

// Builds varied states, many of them far outside what the producers make.
class StateGenerator {
public:
    // Fixing the seed makes a run repeatable, so a failure reported for some round can be looked
    // at again.
    explicit StateGenerator(std::uint64_t seed) : m_random(seed) {}

    // Builds a state in two steps: first through the constructor, which cuts and normalizes, then
    // by overwriting some fields directly. The second step produces combinations that the
    // constructor would not let through, and those are the ones the writer has to cope with.
    VelmoraContentState next()
    {
        VelmoraContentState::Details d;
        d.generatedAtEpochSeconds = time();
        if (chance(2))
            d.usage = usage();
        if (chance(3)) {
            QMap<QString, CodexUsageSnapshot> table;
            // Zero to three entries are inserted, but keys drawn twice replace each other, so the
            // table may end up smaller.
            for (int i = pick(4); i > 0; --i)
                table.insert(pickOf(texts()), usage());
            d.usageByProvider = table;
        }
        if (chance(2))
            d.enabledProviderIDs = enabledIDs();
        if (chance(3)) {
            VelmoraIslandPreferences p;
            p.left = VelmoraIslandPreferences::allComplications()[pick(8)];
            p.expanded = VelmoraSurfaceID::orbitBudget;
            p.recentTasksMode = VelmoraTrackedChatsTab::powerQueue;
            p.dynamicIslandEnabled = chance(2);
            d.islandPreferences = p;
        }
        if (chance(3))
            d.circadianAllowanceEnabled = chance(2);
        if (chance(3))
            d.weeklyBudgetBarStyleRawValue = pickOf(texts());
        if (chance(3))
            d.rationGridBlockStyleRawValue = pickOf(texts());
        if (chance(3))
            d.usageResetMarkers = CodexUsageResetMarkers{optionalTime(), optionalTime(), optionalTime(), {time(), time()}};
        if (chance(2))
            d.tasksAvailability = velmora_task_availability::allCases()[pick(4)];
        if (chance(2))
            d.tasksObservedAtEpochSeconds = time();

        // Up to twenty tasks go into each list, more than either limit, so the cutting is
        // exercised. The two lists are drawn separately and as a rule share few tasks.
        VelmoraContentState s(tasks(pick(21)), tasks(pick(21)), d);
        // From here on, fields are replaced after construction. A new roster without matching
        // candidates is the main source of envelopes that do not reconcile.
        if (chance(5))
            s.rosterTasks = tasks(pick(21));
        if (chance(5))
            s.legacyTasks = tasks(pick(21));
        if (chance(5))
            s.activityCandidates = tasks(pick(8));
        s.agentActivityUnavailable = chance(6);
        s.hasIndependentLegacyRoster = !chance(5);
        s.usesCompactTaskEncoding = chance(6);
        // Limits of zero, below zero and at both ends of the integer range have to be handled
        // without failing, next to ordinary ones around the default of 80.
        if (chance(3))
            s.activityQuotaLabelLimit = pickOf(QList<std::int64_t>{-5, 0, 1, 3, 80, 200, kMax, kMin});
        if (chance(2))
            s.selectedUsageProvider = agent_provider::allCases()[pick(13)];
        // Bypasses the normalization in the constructor, so the list may be too long, hold
        // duplicates or contain unknown names when it reaches the writer.
        if (chance(4))
            s.enabledProviderIDs = enabledIDs();
        return s;
    }

private:
    // Returns 0 to n - 1, so n must be above zero, or the remainder has no meaning. The engine's
    // sequence is fixed by the standard, while the library's distributions may differ between
    // platforms; the plain remainder avoids them.
    int pick(int n) { return int(m_random() % std::uint64_t(n)); }
    // True about once in oneIn draws: chance(2) is an even chance and chance(6) a rare one. Each
    // call uses up a random number, so adding one shifts the draws that follow.
    bool chance(int oneIn) { return pick(oneIn) == 0; }
    template <class T>
    T pickOf(const QList<T>& values)
    {
        // The list must not be empty, since pick would then divide by zero.
        return values[pick(int(values.size()))];
    }

    static const QList<QString>& texts()
    {
        // Texts that tend to break writers and readers: control characters, an embedded zero, a
        // byte order mark, a surrogate without its partner, joined emoji and 300 letters against a
        // label limit of 80. "a.b.c" looks like a path when used as a provider key, and two
        // entries are real provider names.
        static const QList<QString> values = {
            QString(),
            QStringLiteral("codex"),
            QStringLiteral("claude"),
            QStringLiteral("tab\tand\nline"),
            QString(QChar(0)) + QStringLiteral("nul"),
            QString(QChar(0xFEFF)) + QStringLiteral("bom"),
            QString(QChar(0xD800)) + QStringLiteral("lone"),
            QStringLiteral("\u00e9\U0001F468\u200D\U0001F469\u200D\U0001F467 family"),
            QString(300, QChar(u'w')),
            QStringLiteral("a.b.c"),
            QStringLiteral("\"quoted\\\""),
        };
        return values;
    }

    // Includes both integer limits and values just below the upper one, where adding an hour would
    // reach the end of the range.
    std::int64_t time() { return pickOf(QList<std::int64_t>{kMin, -1, 0, 1, 1'700'000'000, 9'999'999'999, kMax - 3'600, kMax}); }
    std::optional<std::int64_t> optionalTime()
    {
        if (chance(2))
            return std::nullopt;
        return time();
    }
    // Covers values outside 0 to 1, the three that JSON cannot express, a number near the largest
    // double and the smallest one above zero.
    double fraction()
    {
        return pickOf(QList<double>{0, 0.5, 1, 1.5, -0.25, std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                    1e308, 5e-324});
    }

    // Makes the 64 lowercase hex digits that the envelope asks for after the provider name.
    QString digest()
    {
        static const char hex[] = "0123456789abcdef";
        QString out;
        for (int i = 0; i < 64; ++i)
            out += QLatin1Char(hex[pick(16)]);
        return out;
    }

    CodexTaskSnapshot task()
    {
        CodexTaskSnapshot t;
        t.provider = agent_provider::allCases()[pick(13)];
        // About two in three activity tasks get a well-formed id, enough for some envelopes to
        // reconcile. The others, like the legacy tasks, draw from id0 to id7 or from the odd
        // texts, so duplicate and empty ids occur too.
        if (!agent_provider::isLegacyRosterProvider(t.provider) && !chance(3))
            t.id = rawValue(t.provider) + u':' + digest();
        else
            t.id = chance(2) ? QStringLiteral("id") + QString::number(pick(8)) : pickOf(texts());
        t.title = pickOf(texts());
        t.phase = codex_task_phase::allCases()[pick(6)];
        t.updatedAtEpochSeconds = time();
        t.startedAtEpochSeconds = optionalTime();
        t.isCompletionRead = chance(2);
        if (!chance(3)) {
            const std::int64_t at = time();
            // One observation in three ends at an unrelated time, perhaps before it began. The
            // others last 60 seconds, and the start is capped first so that adding 60 cannot
            // overflow.
            t.observation = chance(3) ? AgentTaskObservation{at, time()}
                                      : AgentTaskObservation{std::min(at, kMax - 3'600), std::min(at, kMax - 3'600) + 60};
        }
        // The preview is put together from its parts without a check, so many of them are of the
        // kind that the writer has to leave out.
        if (chance(4))
            t.replyPreview = VelmoraTaskReplyPreview{pickOf(texts()), time(), time()};
        if (chance(4))
            t.workingDirectory = QStringLiteral("/work");
        return t;
    }

    QList<CodexTaskSnapshot> tasks(int count)
    {
        QList<CodexTaskSnapshot> out;
        for (int i = 0; i < count; ++i)
            out << task();
        return out;
    }

    QStringList enabledIDs()
    {
        QStringList out;
        // Up to fifteen entries, so the limit of thirteen is sometimes exceeded. About one entry
        // in eight comes from the odd texts and is usually no known provider.
        for (int i = pick(16); i > 0; --i)
            out << (chance(8) ? pickOf(texts()) : rawValue(agent_provider::allCases()[pick(13)]));
        return out;
    }

    // Fills the usage with values that were not checked against each other, such as amounts above
    // the total or a reset far in the past.
    CodexUsageSnapshot usage()
    {
        CodexUsageSnapshot s;
        s.generatedAtEpochSeconds = time();
        s.availability = codex_usage_availability::allCases()[pick(4)];
        for (int i = pick(4); i > 0; --i)
            s.windows << CodexUsageWindow{CodexUsageHorizon::week, fraction(), fraction(), time(),
                                          chance(2) ? std::optional<std::int64_t>(pick(20'000)) : std::nullopt};
        for (int i = pick(3); i > 0; --i)
            s.billingDays << CodexUsageDay{time(), fraction(), std::nullopt, time()};
        if (chance(2))
            s.source = pickOf(texts());
        if (chance(2))
            s.message = pickOf(texts());
        for (int i = pick(16); i > 0; --i) {
            AgentUsageQuotaWindow q;
            // Up to fifteen quota windows share fourteen numbered ids and the odd texts, so
            // repeated ids are common in long lists.
            q.id = chance(3) ? pickOf(texts()) : QStringLiteral("q") + QString::number(pick(14));
            q.label = pickOf(texts());
            q.usedFraction = fraction();
            q.resetAtEpochSeconds = optionalTime();
            q.expiresAtEpochSeconds = optionalTime();
            if (chance(2)) {
                // Multiplying by 100 can leave the range of a double: 1e308 becomes infinity, one
                // more value that JSON has no notation for.
                q.usedAmount = fraction() * 100;
                q.totalAmount = chance(2) ? 100.0 : fraction();
                q.unit = AgentUsageQuotaUnit::credits;
            }
            s.quotaWindows << q;
        }
        if (chance(4)) {
            CodexWorkValueSnapshot value;
            value.status = CodexWorkValueSnapshot::Status::ready;
            value.estimatedRemainingUSD = chance(2) ? std::optional<double>(12.5) : std::nullopt;
            value.generatedAtEpochSeconds = optionalTime().value_or(0);
            value.pricingVersion = QStringLiteral("v1");
            if (chance(2)) {
                CodexWorkValuePublicValue publicValue;
                publicValue.source = CodexWorkValuePublicSource::modelsDev;
                publicValue.pricingVersion = QStringLiteral("v2");
                // Copies the value before publicValues is assigned, so the nested snapshot has
                // none of its own and the nesting stops after one level.
                publicValue.snapshot = std::make_shared<const CodexWorkValueSnapshot>(value);
                value.publicValues = QList<CodexWorkValuePublicValue>{publicValue};
            }
            s.workValue = value;
        }
        return s;
    }

    // The single source of chance. Drawing changes it, which is why the generating methods are not
    // const.
    std::mt19937_64 m_random;
};

} // namespace

TEST(VelmoraContentState, EveryWrittenStateReadsBack)
{
    // With a fixed seed the same build meets the same 600 states in each run, and the round number
    // in the trace leads back to one of them.
    StateGenerator generator(20'240'601);
    int envelopeFailures = 0;
    for (int i = 0; i < 600; ++i) {
        SCOPED_TRACE(i);
        VelmoraContentState s = generator.next();
        // Odd rounds allow reply previews and even rounds do not, so both ways of writing are
        // covered by about half of the states.
        const json::CodingUserInfo info = (i % 2) ? localPreviews() : json::CodingUserInfo{};

        auto first = s.jsonData({}, info);
        if (!first) {
            // Only a non-reconciling envelope fails, and the flat shape then writes the state.
            EXPECT_EQ(first.error().description(), QStringLiteral("Invalid agent activity envelope"));
            // These checks describe when an envelope is written at all: not in the flat shape, not
            // when activity is marked as lost and not without candidates. A failure outside those
            // conditions would point to another cause.
            EXPECT_FALSE(s.usesCompactTaskEncoding);
            EXPECT_TRUE(s.hasIndependentLegacyRoster);
            EXPECT_FALSE(s.agentActivityUnavailable);
            EXPECT_FALSE(s.activityCandidates.isEmpty());
            EXPECT_FALSE(s.comparisonData().has_value());
            ++envelopeFailures;
            // The flag moves the state to the flat shape, which needs no match between candidates
            // and roster, so the second attempt has to succeed.
            s.usesCompactTaskEncoding = true;
            first = s.jsonData({}, info);
        }
        ASSERT_TRUE(first.has_value()) << first.error().what();
        // Comparison data has to be available exactly when the state can be written. The writing
        // is repeated without user info because the comparison does not use it either.
        EXPECT_EQ(s.comparisonData().has_value(), s.jsonData().has_value());

        // A state that was readState always writes and reads again. The bytes settle by the third
        // writing (a flat roster readState with more than six tasks loses its tail once).
        QByteArray bytes = *first;
        QList<QByteArray> written;
        // Each round reads the previous output and writes it again. Reading with the same info
        // keeps the previews in those rounds that allow them.
        for (int round = 0; round < 3; ++round) {
            const auto state = json::decodeJson<VelmoraContentState>(bytes, info);
            ASSERT_TRUE(state.has_value()) << round << ": " << state.error().what() << "\n" << bytes.toStdString();
            EXPECT_TRUE(state->comparisonData().has_value());
            const auto again = state->jsonData({}, info);
            ASSERT_TRUE(again.has_value()) << round << ": " << again.error().what();
            bytes = *again;
            written << bytes;
        }
        // Compares the second rewriting with the third. The first may still differ, for instance
        // when a roster of sixteen read from a plain list is cut to six on being written in the
        // flat shape.
        EXPECT_EQ(written[2], written[1]);
    }
    // The generator reaches both branches.
    EXPECT_GT(envelopeFailures, 0);
}

namespace {

// The integer observations under the usage members, walked in the encoded tree: each
// "generatedAtEpochSeconds" or "observedAtEpochSeconds" member holding an exact integer, with its
// dotted path, in the tree's order.
std::vector<std::pair<std::string, boost::json::value>> observationsInTree(const boost::json::value& encoded)
{
    std::vector<std::pair<std::string, boost::json::value>> out;
    // Carries the dotted path along while descending: members add their key, array elements their
    // position, as in "usageByProvider.claude.generatedAtEpochSeconds". Keys are added as they
    // are, so a provider called "a.b" looks like two steps.
    const std::function<void(const boost::json::value&, const std::string&)> walk = [&](const boost::json::value& value,
                                                                                       const std::string& path) {
        if (const auto* object = value.if_object()) {
            for (const auto& member : *object) {
                const std::string inner = path + "." + std::string(member.key());
                const boost::json::value& v = member.value();
                // A double without a fractional part counts as an integer, so 5.0 qualifies and
                // 5.5 does not. Infinity is excluded first, because truncating it gives infinity
                // again and would pass the comparison.
                const bool integral = v.is_int64() || v.is_uint64()
                                      || (v.is_double() && std::isfinite(v.as_double())
                                          && std::trunc(v.as_double()) == v.as_double());
                // A match is recorded and not entered. A member with one of these names but
                // another kind of value is walked like the rest, so observations nested inside it
                // are still found.
                if ((member.key() == "generatedAtEpochSeconds" || member.key() == "observedAtEpochSeconds") && integral)
                    out.emplace_back(inner, v);
                else
                    walk(v, inner);
            }
        } else if (const auto* array = value.if_array()) {
            for (std::size_t i = 0; i < array->size(); ++i)
                walk((*array)[i], path + "." + std::to_string(i));
        }
    };
    // The direct usage comes before the table by provider. The order counts, since the lists are
    // later compared element by element.
    for (const char* key : {"usage", "usageByProvider"}) {
        if (const auto* usage = encoded.as_object().if_contains(key))
            walk(*usage, key);
    }
    return out;
}

// Reads the record from text, which spares the test from naming each field. If the text no longer
// decodes, that is recorded as a failure and an empty record is returned.
CodexWorkValueSnapshot readWorkValue(const char* text)
{
    auto read = json::decodeJson<CodexWorkValueSnapshot>(QByteArray(text));
    EXPECT_TRUE(read.has_value());
    return read ? *read : CodexWorkValueSnapshot{};
}

} // namespace

// The sorted bytes are written straight from the records; the tree the encoders build, written
// with sorted keys, must give the same bytes, and the comparison bytes and observations must be
// those of the tree. A member added to a record's member list reaches both; a record written
// some other way shows here.
TEST(VelmoraContentState, DirectlyWrittenFormsEqualThoseOfTheEncodedTree)
{
    using Mutation = std::function<void(VelmoraContentState&)>;
    struct Case {
        const char* name;
        bool compact;
        Mutation mutate;
    };
    // The cases aim at places where a direct writer and a tree could part: missing members next to
    // commas, the order of unusual keys, number formats, escapes and text beyond small buffer
    // sizes.
    const std::vector<Case> cases = {
        {"every member, envelope shape", false, [](auto&) {}},
        {"every member, flat shape with the compact usage form", true, [](auto&) {}},
        {"no optional member", false,
         [](auto& s) { s = VelmoraContentState(s.rosterTasks, s.legacyTasks, VelmoraContentState::Details{}); }},
        {"the empty state", false, [](auto& s) { s = VelmoraContentState(); }},
        {"no usage but the selected provider", true, [](auto& s) { s.usage.reset(); }},
        {"extreme numbers", false,
         [](auto& s) {
             s.generatedAtEpochSeconds = kMin;
             s.rosterTasks[0].updatedAtEpochSeconds = kMax;
             s.legacyTasks[0].updatedAtEpochSeconds = kMax;
             s.usage->generatedAtEpochSeconds = kMax;
             s.usage->windows[0].resetAtEpochSeconds = kMin;
             s.usage->billingDays[0].tokenCount = kMax;
             s.usage->billingDays[0].actualFraction = 1e-300;
             // The largest finite double. Together with 1e-300 above and the integer limits it
             // tests that both routes use the same digits and exponents.
             s.usage->quotaWindows[0].usedAmount = 1.7976931348623157e308;
             s.usageResetMarkers->creditExpiryEpochSeconds = {kMin, 0, kMax};
         }},
        {"dotted and clashing provider keys", false,
         [](auto& s) {
             s.usageByProvider->insert(QStringLiteral("a.b"), usageSnapshot(1));
             s.usageByProvider->insert(QStringLiteral("a"), usageSnapshot(2));
             // This key and the next one sort differently depending on the unit. In UTF-16 the
             // emoji begins with 0xD83D and comes before 0xFFFF; in UTF-8 it begins with byte F0
             // and comes after EF. A map ordered by QString may thus not have the order of the
             // sorted text, and the direct writer has to follow the latter.
             s.usageByProvider->insert(QStringLiteral("\U0001F600"), usageSnapshot(3));
             s.usageByProvider->insert(QStringLiteral("\uffff"), usageSnapshot(4));
             // An empty key is legal in JSON and yields a path with two dots in a row, so it must
             // not be mistaken for a missing one.
             s.usageByProvider->insert(QString(), usageSnapshot(5));
         }},
        {"texts of every kind", false,
         [](auto& s) {
             // The characters that need escapes come after 300 plain ones, which shows whether a
             // writer that copies plain stretches in one go still stops at the right place.
             s.legacyTasks[0].title = QString(300, u'x') + QStringLiteral("\"\\/\b\f\n\r\t\x1f");
             // A surrogate on its own has no valid UTF-8 form. Both routes have to replace or
             // encode it in the same way.
             s.legacyTasks[1].title = QString(QChar(0xd800)) + QStringLiteral("lone surrogate");
             s.usage->source = QString(1000, u'\u00e9');
             s.weeklyBudgetBarStyleRawValue = QString();
         }},
        {"a work value and unset optionals in the usage", false,
         [](auto& s) {
             // The work value is a nested record with many members and is missing from the usual
             // usage, so a separate case is needed for its direct writing to be compared at all.
             s.usage->workValue = readWorkValue(
                 R"({"status":"ready","reason":"collecting","estimatedRemainingUSD":12.5,"generatedAtEpochSeconds":1,"sampleCount":2,"observedPercentagePoints":3.5,"observedCostUSD":4.25,"pricingVersion":"v1"})");
             s.usage->source.reset();
             s.usage->message.reset();
             s.usage->windows[0].durationMinutes.reset();
             s.usage->quotaWindows[0].resetAtEpochSeconds.reset();
             s.usage->quotaWindows[0].unit = AgentUsageQuotaUnit::credits;
             s.usage->quotaWindows[0].expiresAtEpochSeconds = 1'700'000'500;
         }},
        {"dates of the observations only", true,
         [](auto& s) {
             s.rosterTasks[0].observation = AgentTaskObservation{0, 60};
             s.rosterTasks[0].startedAtEpochSeconds.reset();
             // Zero is a real time here. A writer that took it for "not set" would drop the
             // observation from the list.
             s.usage->generatedAtEpochSeconds = 0;
         }},
        {"no island surfaces chosen", false,
         [](auto& s) {
             // Unset surfaces are part of the written preferences in the pinned bytes, so emptying
             // them changes values and tests the null notation.
             s.islandPreferences->expanded.reset();
             s.islandPreferences->liveActivity.reset();
             s.islandPreferences->recentTasksMode.reset();
         }},
        {"the activity lost", false, [](auto& s) { s.agentActivityUnavailable = true; }},
        {"a fraction that is not a number", false,
         [](auto& s) { s.usage->windows[0].usedFraction = std::numeric_limits<double>::quiet_NaN(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraContentState state = pinnedState(c.compact);
        c.mutate(state);
        const auto encoded = state.encoded();
        // Each case, including the one with a fraction that is not a number, must be writable; a
        // failure here means that the case itself is wrong and the comparisons below would be
        // empty.
        ASSERT_TRUE(encoded.has_value());
        const auto treeSorted = json::write(*encoded, sortedKeys());
        ASSERT_TRUE(treeSorted.has_value());

        // The comparison bytes are written on their own for a state not written sorted yet, and
        // cut from the sorted bytes of one that is: both give the same bytes.
        const std::optional<QByteArray> expectedComparison = comparisonThroughText(state);
        const VelmoraContentState comparedFirst = state;
        EXPECT_EQ(comparedFirst.comparisonData(), expectedComparison);
        EXPECT_EQ(comparedFirst.sortedJsonData().value_or(QByteArray()).toStdString(), treeSorted->toStdString());

        // A second copy, not asked for anything yet, takes the other path: sorted bytes first and
        // the comparison bytes after them.
        const VelmoraContentState fresh = state;
        EXPECT_EQ(fresh.sortedJsonData().value_or(QByteArray()).toStdString(), treeSorted->toStdString());
        EXPECT_EQ(fresh.comparisonData(), expectedComparison);
        const auto observations = fresh.usageObservations();
        ASSERT_TRUE(observations);
        std::vector<std::pair<std::string, boost::json::value>> written;
        for (const json::WrittenObservation& observation : *observations)
            written.emplace_back(observation.path, observation.value);
        // Path, value and order all have to match. The observations are compared with a walk
        // through the tree and not with a fixed list, so each case needs no expectation of its
        // own.
        EXPECT_EQ(written, observationsInTree(*encoded));
    }
}

// The direct writer goes past the tree, so it needs its own proof that it refuses what the encoder
// refuses. Otherwise it could hand out bytes for a state that has no valid written form.
TEST(VelmoraContentState, AStateThatCannotBeWrittenHasNoDirectForms)
{
    VelmoraContentState s = mixedState();
    QList<CodexTaskSnapshot> seven;
    // Seven kimi ids with the digits 0 to 6, none of them in the roster; the condition skips the
    // zero at the end of the literal.
    for (char16_t fill : u"0123456")
        if (fill)
            seven << activityTask(AgentProvider::kimi, fill);
    s.activityCandidates = seven;
    ASSERT_FALSE(s.encoded().has_value());
    // None of these calls reports a reason. They give an empty result, and a caller that needs the
    // cause has to ask jsonData for it.
    EXPECT_FALSE(s.sortedJsonData().has_value());
    EXPECT_FALSE(s.comparisonData().has_value());
    EXPECT_FALSE(s.usageObservations());
    EXPECT_FALSE(s.sharedEncoded());
}
