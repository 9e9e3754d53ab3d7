/*
 * Checks the task snapshot model through tables of inputs and expected results: phases and their
 * JSON form, the freshness window of an observation, the status text, the reply preview, and
 * equality with hashing. Cases that compare displayed text run on a fixture that installs a
 * temporary settings store and sets the language first, because labels depend on that stored
 * setting. The other cases need no settings and build values directly. Times are passed in as
 * plain epoch seconds, so results do not depend on the machine's clock.
 */
#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "model/numeric_extremes.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <limits>

using namespace velmora;

namespace {


// Texts are checked in English, whatever the machine's language.
class CodexTaskSnapshotTest : public ::testing::Test {
protected:
    // The override is process-wide state, so it is installed anew for each test and taken away
    // again in TearDown. Label lookups then read the language from this temporary store.
    void SetUp() override
    {
        store = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
        DefaultsStore::overrideStandard(store);
        choose(QStringLiteral("en"));
    }
    // Passing null drops the override, so that tests outside this fixture do not run against a
    // store whose directory is about to be deleted.
    void TearDown() override { DefaultsStore::overrideStandard(nullptr); }
    // ASSERT_TRUE returns from the enclosing function on failure, so it compiles only in a
    // function returning void. It ends this helper and not the test that called it.
    void choose(const QString& code) { ASSERT_TRUE(store->set(QStringLiteral("appLanguage"), code).has_value()); }

    // Declared before the store because members are destroyed in reverse order: the fixture lets
    // go of the store first, and the directory holding its file is removed after that.
    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> store;
};

// Builds a snapshot updated at 2000 with no reply preview, start time or working directory set
// here. Tests overwrite just the fields they are about.
CodexTaskSnapshot task(CodexTaskPhase phase, std::optional<AgentTaskObservation> observation = std::nullopt)
{
    CodexTaskSnapshot t;
    t.id = QStringLiteral("thread-1");
    t.title = QStringLiteral("Refactor the parser");
    t.phase = phase;
    t.updatedAtEpochSeconds = 2'000;
    t.observation = observation;
    return t;
}

} // namespace

TEST_F(CodexTaskSnapshotTest, PhasesRawValuesLabelsAndJson)
{
    struct Row {
        CodexTaskPhase phase;
        const char* raw;
        const char* label;
    };
    const Row rows[] = {
        {CodexTaskPhase::idle, "idle", "Idle"},
        {CodexTaskPhase::thinking, "thinking", "Working"},
        {CodexTaskPhase::complete, "complete", "Complete"},
        {CodexTaskPhase::requiresInput, "requiresInput", "Needs input"},
        {CodexTaskPhase::error, "error", "Error"},
        {CodexTaskPhase::unknown, "unknown", "Unknown"},
    };
    // This has to stop the test on a mismatch, since the loop below uses the row index to read
    // allCases() and a shorter list would be read out of range. A new phase therefore needs a row
    // here, in the same order.
    ASSERT_EQ(codex_task_phase::allCases().size(), qsizetype(std::size(rows)));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.raw);
        EXPECT_EQ(codex_task_phase::allCases()[qsizetype(i)], r.phase);
        EXPECT_EQ(rawValue(r.phase), QLatin1String(r.raw));
        EXPECT_EQ(codex_task_phase::fromRawValue(QString::fromLatin1(r.raw)), r.phase);
        EXPECT_EQ(codex_task_phase::displayName(r.phase), QLatin1String(r.label));
        // The hash of a phase must equal the hash of its raw string under the same seed, so
        // changing a raw value changes the hash too.
        EXPECT_EQ(qHash(r.phase, 11), qHash(QString::fromLatin1(r.raw), 11));
        EXPECT_EQ(json::encodeJson(r.phase).value(), "\"" + QByteArray(r.raw) + "\"");
        EXPECT_EQ(json::decodeJson<CodexTaskPhase>("\"" + QByteArray(r.raw) + "\"").value(), r.phase);
    }
    // Raw values match exactly: another letter case, snake case, the empty string and a trailing
    // space are all rejected, with no fallback to the unknown phase.
    for (const char* bad : {"\"Thinking\"", "\"requires_input\"", "\"\"", "\"idle \""}) {
        const auto result = json::decodeJson<CodexTaskPhase>(bad);
        ASSERT_FALSE(result.has_value()) << bad;
        EXPECT_EQ(result.error().kind(), json::DecodingError::Kind::dataCorrupted) << bad;
    }
    // A number is the wrong JSON type and gives typeMismatch, whereas a string that names no phase
    // gives dataCorrupted.
    EXPECT_EQ(json::decodeJson<CodexTaskPhase>("2").error().kind(), json::DecodingError::Kind::typeMismatch);
}

TEST_F(CodexTaskSnapshotTest, LabelsFollowTheApplicationLanguage)
{
    // Replaces the English choice made in SetUp; the next lookup must pick up the new value.
    choose(QStringLiteral("ja"));
    EXPECT_EQ(codex_task_phase::displayName(CodexTaskPhase::thinking),
              localizedText(u"Working", VelmoraLanguage::japanese));
    // The phase's own label is "Unknown", but the status line uses the different text "Activity
    // unknown", which has to be translated as well.
    EXPECT_EQ(task(CodexTaskPhase::unknown).statusText(0), localizedText(u"Activity unknown", VelmoraLanguage::japanese));
}

TEST(AgentTaskObservation, FreshOnlyInsideAWellFormedSixtySecondWindow)
{
    struct Case {
        std::int64_t observedAt;
        std::int64_t freshUntil;
        std::int64_t now;
        bool wellFormed;
        bool fresh;
    };
    // A window is well formed when it lasts exactly 60 seconds and starts between 0 and the latest
    // allowed time, both included. The end is exclusive: for 1000 to 1060, 1059 is fresh and 1060
    // is not. There is no lower bound on the current time, so even kMin counts as fresh. A
    // malformed window is never fresh, whatever the time.
    const Case cases[] = {
        {1'000, 1'060, 1'059, true, true},
        {1'000, 1'060, 1'060, true, false},
        {1'000, 1'060, kMin, true, true},
        {1'000, 1'060, kMax, true, false},
        {0, 60, 59, true, true},
        {1'000, 1'090, 1'001, false, false}, // longer window
        {1'000, 1'059, 1'001, false, false}, // shorter window
        {1'000, 1'000, 999, false, false},
        {-5, 55, 0, false, false},           // before the epoch
        {AgentTaskObservation::latestObservedAtEpochSeconds, AgentTaskObservation::latestObservedAtEpochSeconds + 60,
         AgentTaskObservation::latestObservedAtEpochSeconds, true, true},
        {AgentTaskObservation::latestObservedAtEpochSeconds + 1, AgentTaskObservation::latestObservedAtEpochSeconds + 61,
         AgentTaskObservation::latestObservedAtEpochSeconds + 1, false, false},
        {kMax - 59, kMax + 0, kMax - 59, false, false},
        {kMax, kMin, 0, false, false},
        {kMin, kMin + 60, kMin, false, false},
    };
    for (const Case& c : cases) {
        const AgentTaskObservation o{c.observedAt, c.freshUntil};
        SCOPED_TRACE(::testing::Message() << c.observedAt << " .. " << c.freshUntil << " at " << c.now);
        EXPECT_EQ(o.isWellFormed(), c.wellFormed);
        EXPECT_EQ(o.isFresh(c.now), c.fresh);
    }
    // Pins the limit as a literal, 3600 below the largest signed 64-bit value, so adding the 60
    // second window to an accepted start cannot overflow.
    EXPECT_EQ(AgentTaskObservation::latestObservedAtEpochSeconds, 9223372036854772207);
}

TEST(AgentTaskObservation, JsonNeedsBothMembersButChecksNoValues)
{
    // The end lies before the start, yet the value must survive encoding and decoding unchanged.
    // Decoding checks structure and number range; judging the window is left to isWellFormed().
    const AgentTaskObservation malformed{1'000, 5};
    const auto bytes = json::encodeJson(malformed);
    EXPECT_EQ(bytes.value(), QByteArray(R"({"observedAtEpochSeconds":1000,"freshUntilEpochSeconds":5})"));
    EXPECT_EQ(json::decodeJson<AgentTaskObservation>(*bytes).value(), malformed);

    using Kind = json::DecodingError::Kind;
    // Separates the ways decoding can fail: an absent member, an explicit null, a wrong JSON type,
    // and a number that does not fit. Both 1.5 and 9223372036854775808, one past the signed 64-bit
    // maximum, are numbers but not representable, hence dataCorrupted and not typeMismatch.
    const std::pair<const char*, Kind> failures[] = {
        {R"({"observedAtEpochSeconds":1})", Kind::keyNotFound},
        {R"({"freshUntilEpochSeconds":1})", Kind::keyNotFound},
        {R"({"observedAtEpochSeconds":1,"freshUntilEpochSeconds":null})", Kind::valueNotFound},
        {R"({"observedAtEpochSeconds":"1","freshUntilEpochSeconds":61})", Kind::typeMismatch},
        {R"({"observedAtEpochSeconds":1.5,"freshUntilEpochSeconds":61})", Kind::dataCorrupted},
        {R"({"observedAtEpochSeconds":1,"freshUntilEpochSeconds":9223372036854775808})", Kind::dataCorrupted},
        {"[1,61]", Kind::typeMismatch},
    };
    for (const auto& [text, kind] : failures) {
        const auto result = json::decodeJson<AgentTaskObservation>(text);
        ASSERT_FALSE(result.has_value()) << text;
        EXPECT_EQ(result.error().kind(), kind) << text;
    }
}

TEST_F(CodexTaskSnapshotTest, StatusTextFollowsPhaseAndFreshness)
{
    const AgentTaskObservation exact{1'000, 1'060};
    const AgentTaskObservation tooLong{1'000, 1'090};
    struct Case {
        CodexTaskPhase phase;
        std::optional<AgentTaskObservation> observation;
        std::int64_t now;
        bool unknown;
        const char* text;
    };
    // An observation can only take certainty away. Without one, a known phase holds at any time,
    // even kMin or kMax. With one, it must be fresh: thinking reads "Working" at 1059 and
    // "Activity unknown" at 1060, and a malformed window gives unknown even at 0, before it
    // starts. The unknown phase stays unknown even with a fresh observation.
    const Case cases[] = {
        {CodexTaskPhase::thinking, exact, 1'059, false, "Working"},
        {CodexTaskPhase::thinking, exact, 1'060, true, "Activity unknown"},
        {CodexTaskPhase::thinking, tooLong, 1'001, true, "Activity unknown"},
        {CodexTaskPhase::thinking, tooLong, 0, true, "Activity unknown"},
        {CodexTaskPhase::error, std::nullopt, kMax, false, "Error"},
        {CodexTaskPhase::error, std::nullopt, kMin, false, "Error"},
        {CodexTaskPhase::requiresInput, exact, 1'000, false, "Needs input"},
        {CodexTaskPhase::complete, std::nullopt, 0, false, "Complete"},
        {CodexTaskPhase::idle, exact, 5'000, true, "Activity unknown"},
        {CodexTaskPhase::unknown, std::nullopt, 0, true, "Activity unknown"},
        {CodexTaskPhase::unknown, exact, 1'001, true, "Activity unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << rawValue(c.phase).toStdString() << " at " << c.now);
        const CodexTaskSnapshot t = task(c.phase, c.observation);
        EXPECT_EQ(t.isStatusUnknown(c.now), c.unknown);
        EXPECT_EQ(t.statusText(c.now), QLatin1String(c.text));
    }
}

// Uses a suite name different from the fixture's, because GoogleTest does not allow TEST and
// TEST_F to share one suite.
TEST(CodexTaskSnapshot, ReplyPreviewIsShownOnlyWhileCurrentAndUnexpired)
{
    struct Case {
        const char* name;
        CodexTaskPhase phase;
        bool completionRead;
        std::int64_t updatedAt;
        std::optional<VelmoraTaskReplyPreview> preview;
        std::int64_t now;
        bool shown;
    };
    // Takes the completion time first, while the preview's own fields put the expiry before it;
    // swapping them would still compile.
    const auto preview = [](std::int64_t completedAt, std::int64_t expiresAt) {
        return VelmoraTaskReplyPreview{QStringLiteral("All green"), expiresAt, completedAt};
    };
    // Two conditions decide. The preview must not have expired, with the expiry itself excluded:
    // 4999 shows it, 5000 does not. If the task is complete or its completion was read, the
    // preview's completion time must also not be older than the update: 1990 against 2000 hides
    // it, 2000 shows it. A completion time of 0 means none is known and skips that comparison, so
    // an update at 9000 still shows the reply. Other tasks skip it too.
    const Case cases[] = {
        {"no preview", CodexTaskPhase::complete, false, 2'000, std::nullopt, 3'000, false},
        {"completion older than the update", CodexTaskPhase::complete, false, 2'000, preview(1'990, 5'000), 3'000, false},
        {"completion of the update", CodexTaskPhase::complete, false, 2'000, preview(2'000, 5'000), 3'000, true},
        {"completion after the update", CodexTaskPhase::complete, false, 2'000, preview(2'500, 5'000), 3'000, true},
        {"expired at the expiry", CodexTaskPhase::complete, false, 2'000, preview(2'000, 5'000), 5'000, false},
        {"just before the expiry", CodexTaskPhase::complete, false, 2'000, preview(2'000, 5'000), 4'999, true},
        {"read completion, older", CodexTaskPhase::idle, true, 2'000, preview(1'990, 5'000), 3'000, false},
        {"read completion, current", CodexTaskPhase::thinking, true, 2'000, preview(2'000, 5'000), 3'000, true},
        {"no completion time on a completed task", CodexTaskPhase::complete, false, 9'000, preview(0, 5'000), 3'000, true},
        {"working task ignores the update time", CodexTaskPhase::thinking, false, 9'000, preview(1'990, 5'000), 3'000, true},
        {"working task, unread, zero completion", CodexTaskPhase::thinking, false, 9'000, preview(0, 5'000), 4'999, true},
        {"working task, expired", CodexTaskPhase::thinking, false, 9'000, preview(0, 5'000), 5'000, false},
        {"extreme times", CodexTaskPhase::complete, false, kMin, preview(kMin + 1, kMax), kMax - 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodexTaskSnapshot t = task(c.phase);
        t.isCompletionRead = c.completionRead;
        t.updatedAtEpochSeconds = c.updatedAt;
        t.replyPreview = c.preview;
        const auto visible = t.visibleReplyPreview(c.now);
        EXPECT_EQ(visible.has_value(), c.shown);
        // EXPECT_EQ above does not stop the test, so the value is checked again before it is
        // dereferenced.
        if (c.shown && visible) {
            EXPECT_EQ(*visible, QStringLiteral("All green"));
        }
    }
}

TEST(CodexTaskSnapshot, EqualityAndHashCoverEveryField)
{
    // Every optional field is filled in, because the changes below reach through observation and
    // replyPreview and also need something to reset.
    CodexTaskSnapshot base = task(CodexTaskPhase::thinking, AgentTaskObservation{1'000, 1'060});
    base.startedAtEpochSeconds = 900;
    base.provider = AgentProvider::claude;
    base.replyPreview = VelmoraTaskReplyPreview{QStringLiteral("Done"), 5'000, 2'000};
    base.workingDirectory = QStringLiteral("/home/dev/repo");

    EXPECT_EQ(base, CodexTaskSnapshot(base));
    EXPECT_EQ(qHash(base, 5), qHash(CodexTaskSnapshot(base), 5));

    // Each entry alters one field of a fresh copy, so a failure names the field left out of the
    // comparison or the hash. Optional fields appear twice, once with another value and once
    // absent. A field added to the snapshot needs an entry here.
    const std::pair<const char*, std::function<void(CodexTaskSnapshot&)>> changes[] = {
        {"startedAt", [](CodexTaskSnapshot& t) { t.startedAtEpochSeconds = 901; }},
        {"startedAt absent", [](CodexTaskSnapshot& t) { t.startedAtEpochSeconds.reset(); }},
        {"id", [](CodexTaskSnapshot& t) { t.id = QStringLiteral("thread-2"); }},
        {"title", [](CodexTaskSnapshot& t) { t.title = QStringLiteral("Other"); }},
        {"phase", [](CodexTaskSnapshot& t) { t.phase = CodexTaskPhase::complete; }},
        {"updatedAt", [](CodexTaskSnapshot& t) { t.updatedAtEpochSeconds += 1; }},
        {"provider", [](CodexTaskSnapshot& t) { t.provider = AgentProvider::codex; }},
        {"completion read", [](CodexTaskSnapshot& t) { t.isCompletionRead = true; }},
        {"observation", [](CodexTaskSnapshot& t) { t.observation->freshUntilEpochSeconds += 1; }},
        {"observation absent", [](CodexTaskSnapshot& t) { t.observation.reset(); }},
        {"reply preview", [](CodexTaskSnapshot& t) { t.replyPreview->completedAtEpochSeconds = 0; }},
        {"reply preview absent", [](CodexTaskSnapshot& t) { t.replyPreview.reset(); }},
        {"working directory", [](CodexTaskSnapshot& t) { t.workingDirectory = QStringLiteral("/tmp"); }},
        {"working directory absent", [](CodexTaskSnapshot& t) { t.workingDirectory.reset(); }},
    };
    for (const auto& [name, change] : changes) {
        CodexTaskSnapshot other = base;
        change(other);
        EXPECT_NE(base, other) << name;
        // The fixed seed keeps this comparison repeatable. Equal hashes for different values are
        // legal in general, so this asks more than a hash container would.
        EXPECT_NE(qHash(base, 5), qHash(other, 5)) << name;
    }

    // Absent and present-but-empty are told apart.
    CodexTaskSnapshot noDirectory = base;
    noDirectory.workingDirectory.reset();
    CodexTaskSnapshot emptyDirectory = base;
    // Holds a null QString inside an engaged optional, so the field is present though its text is
    // empty. The hash must therefore take in whether a value exists, not just its characters.
    emptyDirectory.workingDirectory = QString();
    EXPECT_NE(noDirectory, emptyDirectory);
    EXPECT_NE(qHash(noDirectory), qHash(emptyDirectory));
}
