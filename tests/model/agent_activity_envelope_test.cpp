/*
 * Pins down the JSON form of task snapshots and of the envelope that carries activity tasks, and
 * the rules for joining those with a separate list of legacy tasks. A switch in the coding user
 * info decides whether reply previews are written and read; it applies to single tasks and to
 * tasks inside an envelope. roster() takes the legacy list, checks it together with the envelope's
 * own tasks and display order, and yields one ordered list or no value. The builders at the top
 * make well-formed tasks, from which the cases then break single rules.
 */
#include "VelmoraRelay/model/agent_activity_envelope.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;

namespace {

// Fresh for exactly 60 s, a span the candidate rule accepts; 59 s is refused further down.
const AgentTaskObservation kObservation{1'000, 1'060};

// 64 equal characters. With 0-9 or a-f as fill it has the form of a lower-case hex digest; another
// fill, such as g, makes an id that must be refused.
QString digest(char16_t fill = u'a') { return QString(64, QChar(fill)); }

// A task with a free-form id and no observation, for the legacy list passed to roster(). Codex,
// claude, grok and glm are the providers used there with success.
CodexTaskSnapshot legacy(const QString& id, AgentProvider provider = AgentProvider::codex)
{
    CodexTaskSnapshot t;
    t.id = id;
    t.title = QStringLiteral("Legacy ") + id;
    t.phase = CodexTaskPhase::thinking;
    t.updatedAtEpochSeconds = 2'000;
    t.provider = provider;
    return t;
}

// The id is the provider's raw value, a colon and the digest, as in "kimi:aaaa" with 64 digits.
// Two candidates of one provider need different fills, since roster() refuses repeated ids.
// Whether the result is valid also depends on the envelope version: cursor, for one, needs version
// 2.
CodexTaskSnapshot candidate(AgentProvider provider, char16_t fill = u'a')
{
    CodexTaskSnapshot t;
    t.id = rawValue(provider) + u':' + digest(fill);
    t.title = QStringLiteral("Activity task");
    t.phase = CodexTaskPhase::thinking;
    t.updatedAtEpochSeconds = 2'000;
    t.provider = provider;
    t.observation = kObservation;
    return t;
}

// Takes a QVariant and not a bool, so that tests can also store values of other types under the
// key.
json::CodingUserInfo withLocalPreviews(const QVariant& value = true)
{
    json::CodingUserInfo info;
    info.set(localReplyPreviewsUserInfoKey(), value);
    return info;
}

// With the default info the switch is absent, which gives the published form without a preview.
QByteArray encode(const CodexTaskSnapshot& t, const json::CodingUserInfo& info = {})
{
    return json::encodeJson(t, {}, info).value();
}

// Reduces tasks to their ids, so that a roster can be compared directly with a display order.
QStringList envelopeIds(const QList<CodexTaskSnapshot>& tasks)
{
    QStringList out;
    for (const auto& t : tasks)
        out << t.id;
    return out;
}

} // namespace

// ---- task JSON ----

TEST(CodexTaskSnapshotJson, WritesMembersInTheirOrderAndKeepsPreviewsLocal)
{
    // All optional members get a value here, so whatever is missing from the expected text was
    // left out by rule and not for want of a value.
    CodexTaskSnapshot t = legacy(QStringLiteral("t1"), AgentProvider::claude);
    t.title = QStringLiteral("Fix \"quotes\" and ünïcode");
    t.startedAtEpochSeconds = 100;
    t.isCompletionRead = true;
    t.observation = AgentTaskObservation{190, 250};
    t.replyPreview = VelmoraTaskReplyPreview{QStringLiteral("Done"), 5'000, 200};
    t.workingDirectory = QStringLiteral("/home/dev/repo");

    // The exact bytes are compared, which fixes the order of members, the escaped quotes and the
    // unescaped UTF-8 letters. Neither the preview nor the working directory may appear.
    const QByteArray published =
        R"({"id":"t1","startedAtEpochSeconds":100,"title":"Fix \"quotes\" and ünïcode","phase":"thinking",)"
        R"("updatedAtEpochSeconds":2000,"provider":"claude","isCompletionRead":true,)"
        R"("observation":{"observedAtEpochSeconds":190,"freshUntilEpochSeconds":250}})";
    EXPECT_EQ(encode(t), published);
    // QVariant::toBool() would turn both 1 and "true" into true. Here they leave the switch off:
    // it has to hold a real bool.
    for (const QVariant& off : {QVariant(false), QVariant(1), QVariant(QStringLiteral("true"))})
        EXPECT_EQ(encode(t, withLocalPreviews(off)), published) << off.typeName();

    // Cuts off the closing brace to append the preview as the last member. All bytes before it
    // must stay the same, and the working directory is absent from the local form too.
    QByteArray local = published;
    local.chop(1);
    local += R"(,"replyPreview":{"text":"Done","expiresAtEpochSeconds":5000,"completedAtEpochSeconds":200}})";
    EXPECT_EQ(encode(t, withLocalPreviews()), local);

    // Unset optionals are left out and not written as null, while plain members appear with their
    // defaults, such as idle, codex and false.
    CodexTaskSnapshot minimal;
    minimal.id = QStringLiteral("t");
    EXPECT_EQ(encode(minimal, withLocalPreviews()),
              QByteArray(R"({"id":"t","title":"","phase":"idle","updatedAtEpochSeconds":0,"provider":"codex",)"
                         R"("isCompletionRead":false})"));
}

TEST(CodexTaskSnapshotJson, RoundTripLosesOnlyTheWorkingDirectory)
{
    CodexTaskSnapshot t = candidate(AgentProvider::opencode);
    t.startedAtEpochSeconds = 1;
    t.isCompletionRead = true;
    t.replyPreview = VelmoraTaskReplyPreview{QStringLiteral("Shipped"), 9'000, 2'000};

    // The switch is needed on both sides: once to write the preview and once to read it back.
    const auto local = json::decodeJson<CodexTaskSnapshot>(encode(t, withLocalPreviews()), withLocalPreviews());
    ASSERT_TRUE(local.has_value()) << local.error().what();
    EXPECT_EQ(*local, t);

    const auto published = json::decodeJson<CodexTaskSnapshot>(encode(t));
    ASSERT_TRUE(published.has_value());
    // Only the preview may differ, so the expected task is the original with that one member
    // removed.
    CodexTaskSnapshot withoutPreview = t;
    withoutPreview.replyPreview.reset();
    EXPECT_EQ(*published, withoutPreview);

    // Set only at this point, because JSON never carries it and the equality checks above would
    // fail.
    t.workingDirectory = QStringLiteral("/home/dev/repo");
    const auto back = json::decodeJson<CodexTaskSnapshot>(encode(t, withLocalPreviews()), withLocalPreviews());
    ASSERT_TRUE(back.has_value());
    EXPECT_FALSE(back->workingDirectory.has_value());
    EXPECT_NE(*back, t);
}

TEST(CodexTaskSnapshotJson, ReadsDefaultsForMissingAndNullMembers)
{
    // The text is appended to the shared members, so each one that isn't empty begins with a
    // comma. The function changes the expected task where the text should have an effect; an empty
    // body means that it has none.
    struct Case {
        const char* json;
        std::function<void(CodexTaskSnapshot&)> expect;
    };
    const char* base = R"("id":"x","title":"T","phase":"complete","updatedAtEpochSeconds":5)";
    // A start time below 1 reads as absent: 0, -5 and the smallest 64-bit value give none, while 1
    // and the largest value are kept. For the members tried here, null means the same as leaving
    // them out. Decoding accepts an observation before the epoch, such as -7, although the
    // candidate rule refuses one. Unknown members are skipped, also inside the observation.
    const Case cases[] = {
        {"", [](CodexTaskSnapshot&) {}},
        {R"(,"startedAtEpochSeconds":0)", [](CodexTaskSnapshot&) {}},
        {R"(,"startedAtEpochSeconds":-5)", [](CodexTaskSnapshot&) {}},
        {R"(,"startedAtEpochSeconds":-9223372036854775808)", [](CodexTaskSnapshot&) {}},
        {R"(,"startedAtEpochSeconds":null)", [](CodexTaskSnapshot&) {}},
        {R"(,"startedAtEpochSeconds":1)", [](CodexTaskSnapshot& t) { t.startedAtEpochSeconds = 1; }},
        {R"(,"startedAtEpochSeconds":9223372036854775807)",
         [](CodexTaskSnapshot& t) { t.startedAtEpochSeconds = std::numeric_limits<std::int64_t>::max(); }},
        {R"(,"provider":null,"isCompletionRead":null,"observation":null)", [](CodexTaskSnapshot&) {}},
        {R"(,"provider":"kimi")", [](CodexTaskSnapshot& t) { t.provider = AgentProvider::kimi; }},
        {R"(,"isCompletionRead":true)", [](CodexTaskSnapshot& t) { t.isCompletionRead = true; }},
        {R"(,"observation":{"observedAtEpochSeconds":-7,"freshUntilEpochSeconds":3,"x":1})",
         [](CodexTaskSnapshot& t) { t.observation = AgentTaskObservation{-7, 3}; }},
        // Without the local switch a stored preview is not read at all.
        {R"(,"replyPreview":{"text":"Done","expiresAtEpochSeconds":9})", [](CodexTaskSnapshot&) {}},
        {R"(,"replyPreview":"not even an object")", [](CodexTaskSnapshot&) {}},
        {R"(,"workingDirectory":"/tmp","unknownMember":[1,2])", [](CodexTaskSnapshot&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const QByteArray text = QByteArray("{") + base + c.json + "}";
        const auto result = json::decodeJson<CodexTaskSnapshot>(text);
        ASSERT_TRUE(result.has_value()) << result.error().what();
        // Starts from the type's own defaults, so provider codex and an unread completion are
        // checked in each case that does not change them.
        CodexTaskSnapshot expected;
        expected.id = QStringLiteral("x");
        expected.title = QStringLiteral("T");
        expected.phase = CodexTaskPhase::complete;
        expected.updatedAtEpochSeconds = 5;
        c.expect(expected);
        EXPECT_EQ(*result, expected);
    }
}

TEST(CodexTaskSnapshotJson, ReadsReplyPreviewsOnlyWithTheLocalSwitch)
{
    const QByteArray text =
        R"({"id":"x","title":"T","phase":"complete","updatedAtEpochSeconds":5,)"
        R"("replyPreview":{"text":"**Done**","expiresAtEpochSeconds":9}})";
    const auto local = json::decodeJson<CodexTaskSnapshot>(text, withLocalPreviews());
    ASSERT_TRUE(local.has_value());
    // The asterisks are gone, so the Markdown marks are stripped while reading, and the missing
    // completion time becomes 0.
    EXPECT_EQ(local->replyPreview, (VelmoraTaskReplyPreview{QStringLiteral("Done"), 9, 0}));
    for (const QVariant& off : {QVariant(false), QVariant(1), QVariant(QStringLiteral("true"))}) {
        const auto published = json::decodeJson<CodexTaskSnapshot>(text, withLocalPreviews(off));
        ASSERT_TRUE(published.has_value());
        EXPECT_FALSE(published->replyPreview.has_value()) << off.typeName();
    }

    // A stored preview that no longer reads is dropped; the task itself survives.
    for (const char* bad : {R"({"text":"```","expiresAtEpochSeconds":9})", R"({"text":"Done","expiresAtEpochSeconds":0})",
                            R"({"text":"Done"})", R"("Done")"}) {
        // The four previews fail for different reasons: a code fence that leaves no text, an
        // expiry of 0, no expiry, and a string in place of an object.
        const QByteArray withBad = R"({"id":"x","title":"T","phase":"complete","updatedAtEpochSeconds":5,"replyPreview":)"
                                   + QByteArray(bad) + "}";
        // The switch has to be on. Without it previews are not looked at, and the check would hold
        // for any text.
        const auto result = json::decodeJson<CodexTaskSnapshot>(withBad, withLocalPreviews());
        ASSERT_TRUE(result.has_value()) << bad;
        EXPECT_EQ(result->id, QStringLiteral("x"));
        EXPECT_FALSE(result->replyPreview.has_value()) << bad;
    }
}

TEST(CodexTaskSnapshotJson, RejectsTasksWithMissingOrMalformedMembers)
{
    using Kind = json::DecodingError::Kind;
    // The path leads from the root to the member at fault, with dots between levels, as in
    // observation.freshUntilEpochSeconds. It is empty if the root itself has the wrong type.
    struct Case {
        const char* json;
        Kind kind;
        const char* path;
    };
    // An absent required member gives keyNotFound, and a null one valueNotFound. A wrong JSON type
    // gives typeMismatch. A value of the right type that cannot be used gives dataCorrupted: 1.5
    // for an integer, or "Idle" and "Codex", since raw values are matched by case. Unlike a broken
    // preview, a broken observation fails the whole task.
    const Case cases[] = {
        {R"({"title":"T","phase":"idle","updatedAtEpochSeconds":1})", Kind::keyNotFound, "id"},
        {R"({"id":"x","phase":"idle","updatedAtEpochSeconds":1})", Kind::keyNotFound, "title"},
        {R"({"id":"x","title":"T","updatedAtEpochSeconds":1})", Kind::keyNotFound, "phase"},
        {R"({"id":"x","title":"T","phase":"idle"})", Kind::keyNotFound, "updatedAtEpochSeconds"},
        {R"({"id":null,"title":"T","phase":"idle","updatedAtEpochSeconds":1})", Kind::valueNotFound, "id"},
        {R"({"id":7,"title":"T","phase":"idle","updatedAtEpochSeconds":1})", Kind::typeMismatch, "id"},
        {R"({"id":"x","title":["T"],"phase":"idle","updatedAtEpochSeconds":1})", Kind::typeMismatch, "title"},
        {R"({"id":"x","title":"T","phase":"Idle","updatedAtEpochSeconds":1})", Kind::dataCorrupted, "phase"},
        {R"({"id":"x","title":"T","phase":"idle","updatedAtEpochSeconds":"1"})", Kind::typeMismatch,
         "updatedAtEpochSeconds"},
        {R"({"id":"x","title":"T","phase":"idle","updatedAtEpochSeconds":1.5})", Kind::dataCorrupted,
         "updatedAtEpochSeconds"},
        {R"({"id":"x","title":"T","phase":"idle","updatedAtEpochSeconds":1,"provider":"gemini"})", Kind::dataCorrupted,
         "provider"},
        {R"({"id":"x","title":"T","phase":"idle","updatedAtEpochSeconds":1,"provider":"Codex"})", Kind::dataCorrupted,
         "provider"},
        {R"({"id":"x","title":"T","phase":"idle","updatedAtEpochSeconds":1,"isCompletionRead":"yes"})",
         Kind::typeMismatch, "isCompletionRead"},
        {R"({"id":"x","title":"T","phase":"idle","updatedAtEpochSeconds":1,"startedAtEpochSeconds":"9"})",
         Kind::typeMismatch, "startedAtEpochSeconds"},
        {R"({"id":"x","title":"T","phase":"idle","updatedAtEpochSeconds":1,"observation":{"observedAtEpochSeconds":1}})",
         Kind::keyNotFound, "observation.freshUntilEpochSeconds"},
        {R"({"id":"x","title":"T","phase":"idle","updatedAtEpochSeconds":1,"observation":[1,61]})", Kind::typeMismatch,
         "observation"},
        {R"(["x","T"])", Kind::typeMismatch, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto result = json::decodeJson<CodexTaskSnapshot>(c.json, withLocalPreviews());
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), c.kind);
        EXPECT_EQ(result.error().path(), QString::fromLatin1(c.path));
    }
}

// ---- candidates ----

TEST(AgentActivityEnvelope, CandidateRule)
{
    struct Case {
        const char* name;
        std::function<CodexTaskSnapshot()> make;
        std::int64_t version;
        bool valid;
    };
    // A candidate needs a provider admitted at the given version, an id made of that provider's
    // raw value, a colon and 64 lower-case hex digits, and a long enough observation that starts
    // no earlier than the epoch. Kimi is admitted from version 1, but cursor not before 2. Version
    // 7 passes here, as this rule sets no upper bound; roster() is what refuses version 3.
    const Case cases[] = {
        {"cursor at version 1", [] { return candidate(AgentProvider::cursor); }, 1, false},
        {"cursor at version 2", [] { return candidate(AgentProvider::cursor); }, 2, true},
        {"antigravity at version 2", [] { return candidate(AgentProvider::antigravity); }, 2, true},
        {"kimi at version 1", [] { return candidate(AgentProvider::kimi); }, 1, true},
        {"kimi at version 2", [] { return candidate(AgentProvider::kimi); }, 2, true},
        {"kimi at version 0", [] { return candidate(AgentProvider::kimi); }, 0, false},
        {"qoder at a later version", [] { return candidate(AgentProvider::qoder); }, 7, true},
        {"all hex digits", [] {
             // The 16 hex digits four times over make the required 64.
             auto t = candidate(AgentProvider::trae);
             t.id = QStringLiteral("trae:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
             return t;
         }, 1, true},
        {"63 digits", [] {
             auto t = candidate(AgentProvider::kimi);
             t.id.chop(1);
             return t;
         }, 1, false},
        {"65 digits", [] {
             auto t = candidate(AgentProvider::kimi);
             t.id += u'a';
             return t;
         }, 1, false},
        {"an uppercase digit", [] {
             // "kimi:" takes the indexes 0 to 4, so index 10 lies within the digest and the prefix
             // stays intact.
             auto t = candidate(AgentProvider::kimi);
             t.id[10] = u'A';
             return t;
         }, 1, false},
        {"a letter past f", [] { return candidate(AgentProvider::kimi, u'g'); }, 1, false},
        {"a full-width digit", [] {
             // The full-width zero. QChar::isDigit() accepts it, so the rule must compare with the
             // ASCII digits instead.
             auto t = candidate(AgentProvider::kimi);
             t.id[10] = QChar(0xFF10);
             return t;
         }, 1, false},
        {"another provider's prefix", [] {
             // A well-formed id, but for qwen, while the provider member still says kimi. The two
             // have to agree.
             auto t = candidate(AgentProvider::kimi);
             t.id = QStringLiteral("qwen:") + digest();
             return t;
         }, 1, false},
        {"no colon", [] {
             auto t = candidate(AgentProvider::kimi);
             t.id = QStringLiteral("kimi") + digest();
             return t;
         }, 1, false},
        {"a legacy provider", [] {
             // Prefix and provider agree and the digest is well formed, so the provider itself is
             // the reason for the refusal.
             auto t = candidate(AgentProvider::kimi);
             t.provider = AgentProvider::codex;
             t.id = QStringLiteral("codex:") + digest();
             return t;
         }, 2, false},
        {"glm is legacy too", [] { return candidate(AgentProvider::glm); }, 2, false},
        {"no observation", [] {
             auto t = candidate(AgentProvider::kimi);
             t.observation.reset();
             return t;
         }, 1, false},
        {"fresh for 59 s", [] {
             // 1059 - 1000 = 59, one second short of the span that the builder uses.
             auto t = candidate(AgentProvider::kimi);
             t.observation = AgentTaskObservation{1'000, 1'059};
             return t;
         }, 1, false},
        {"observed before the epoch", [] {
             // From -1 to 59 is a full 60 s, so the negative start alone causes the refusal.
             auto t = candidate(AgentProvider::kimi);
             t.observation = AgentTaskObservation{-1, 59};
             return t;
         }, 1, false},
        {"long stale but well formed", [] {
             // The rule is given no current time, so freshness that ended long ago does not count
             // against a task. This also shows that 0 is still allowed as a start.
             auto t = candidate(AgentProvider::kimi);
             t.observation = AgentTaskObservation{0, 60};
             return t;
         }, 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AgentActivityEnvelope::isValidCandidate(c.make(), c.version), c.valid) << c.name;
}

// ---- reconciliation ----

TEST(AgentActivityEnvelope, RosterFollowsTheDisplayOrder)
{
    const QList<CodexTaskSnapshot> legacyTasks = {legacy(QStringLiteral("codex-1")),
                                                  legacy(QStringLiteral("claude-1"), AgentProvider::claude)};
    AgentActivityEnvelope envelope;
    // Cursor is not a valid candidate at version 1, so a lower version would make the whole roster
    // fail.
    envelope.version = 2;
    envelope.tasks = {candidate(AgentProvider::cursor, u'1'), candidate(AgentProvider::kimi, u'2')};
    // Mixes the two sources and reverses each of them: second candidate, second legacy task, first
    // candidate, first legacy task. A roster that merely joined the lists would not pass.
    envelope.displayOrder = {envelope.tasks[1].id, QStringLiteral("claude-1"), envelope.tasks[0].id,
                             QStringLiteral("codex-1")};

    const auto roster = envelope.roster(legacyTasks);
    ASSERT_TRUE(roster.has_value());
    EXPECT_EQ(envelopeIds(*roster), envelope.displayOrder);
    // Whole tasks must come through and not just their ids: index 1 comes from the legacy list,
    // index 2 from the envelope.
    EXPECT_EQ((*roster)[1], legacyTasks[1]);
    EXPECT_EQ((*roster)[2], envelope.tasks[0]);

    // Tasks the order leaves out are left out of the roster.
    envelope.displayOrder = {QStringLiteral("codex-1")};
    EXPECT_EQ(envelopeIds(envelope.roster(legacyTasks).value()), QStringList{QStringLiteral("codex-1")});
    envelope.displayOrder.clear();
    // An empty order yields an empty roster, which is a value and not a failure.
    EXPECT_EQ(envelope.roster(legacyTasks), QList<CodexTaskSnapshot>{});
}

TEST(AgentActivityEnvelope, RosterFailsOnEveryBrokenRule)
{
    // Each call makes a new envelope, because the cases change theirs in place. The second
    // candidate is missing from the display order, which breaks no rule.
    const auto validEnvelope = [] {
        AgentActivityEnvelope e;
        e.version = 1;
        e.tasks = {candidate(AgentProvider::kimi, u'1'), candidate(AgentProvider::qwen, u'2')};
        e.displayOrder = {QStringLiteral("codex-1"), e.tasks[0].id};
        return e;
    };
    const QList<CodexTaskSnapshot> oneLegacy = {legacy(QStringLiteral("codex-1"))};
    // The starting point must reconcile; otherwise the refusals below would prove nothing.
    ASSERT_TRUE(validEnvelope().roster(oneLegacy).has_value());

    // The ids run from codex-1 to codex-6 and the providers alternate, beginning with glm. codex-1
    // has to be among them, because the display order of the valid envelope names it.
    QList<CodexTaskSnapshot> sixLegacy;
    for (int i = 0; i < 6; ++i)
        sixLegacy << legacy(QStringLiteral("codex-%1").arg(i + 1), i % 2 ? AgentProvider::grok : AgentProvider::glm);

    struct Case {
        const char* name;
        std::function<void(AgentActivityEnvelope&, QList<CodexTaskSnapshot>&)> change;
        bool reconciles;
    };
    // Versions 0, -1 and 3 are refused; six legacy tasks pass, seven do not. Shortening the id of
    // tasks[1] must fail although the display order does not name that task, so candidates are
    // checked whether shown or not. The opencode candidate is well formed but not admitted at
    // version 1. An id may occur once across both lists, so a legacy task must not reuse a
    // candidate's id even under another provider.
    const Case cases[] = {
        {"unavailable marker", [](auto& e, auto&) { e = AgentActivityEnvelope::unavailable(); }, false},
        {"version 0", [](auto& e, auto&) { e.version = 0; }, false},
        {"version 3", [](auto& e, auto&) { e.version = 3; }, false},
        {"version -1", [](auto& e, auto&) { e.version = -1; }, false},
        {"six legacy tasks", [&](auto&, auto& l) { l = sixLegacy; }, true},
        {"seven legacy tasks", [&](auto&, auto& l) {
             // The display order still names existing tasks, so the count is the only thing wrong.
             l = sixLegacy;
             l << legacy(QStringLiteral("codex-7"));
         }, false},
        {"seven candidates", [](auto& e, auto&) {
             // The first fill rebuilds the candidate that the display order names. The order thus
             // stays valid, and the number of candidates is at fault.
             e.tasks.clear();
             for (char16_t c : {u'1', u'2', u'3', u'4', u'5', u'6', u'7'})
                 e.tasks << candidate(AgentProvider::kimi, c);
         }, false},
        {"seven display entries", [](auto& e, auto& l) {
             e.tasks = {};
             e.displayOrder = {};
             l = {};
             for (int i = 0; i < 7; ++i) {
                 l << legacy(QStringLiteral("c%1").arg(i));
                 e.displayOrder << QStringLiteral("c%1").arg(i);
             }
         }, false},
        {"a legacy task of an activity provider", [](auto&, auto& l) { l << candidate(AgentProvider::minimax); }, false},
        {"an invalid candidate", [](auto& e, auto&) { e.tasks[1].id.chop(1); }, false},
        {"a candidate of a later schema", [](auto& e, auto&) { e.tasks << candidate(AgentProvider::opencode); }, false},
        {"the same candidate twice", [](auto& e, auto&) { e.tasks << e.tasks[0]; }, false},
        {"a legacy task with a candidate's id", [](auto& e, auto& l) { l << legacy(e.tasks[1].id, AgentProvider::claude); },
         false},
        {"a repeated display entry", [](auto& e, auto&) { e.displayOrder << QStringLiteral("codex-1"); }, false},
        {"a display entry naming no task", [](auto& e, auto&) { e.displayOrder << QStringLiteral("codex-2"); }, false},
        {"an empty roster", [](auto& e, auto& l) {
             // The three lists are emptied together: a display entry left behind would name no
             // task and fail.
             e.tasks.clear();
             e.displayOrder.clear();
             l.clear();
         }, true},
    };
    for (const Case& c : cases) {
        AgentActivityEnvelope e = validEnvelope();
        QList<CodexTaskSnapshot> legacyTasks = oneLegacy;
        c.change(e, legacyTasks);
        EXPECT_EQ(e.roster(legacyTasks).has_value(), c.reconciles) << c.name;
    }
}

// ---- envelope JSON, equality and hashing ----

TEST(AgentActivityEnvelope, JsonRoundTripAndUnavailableMarker)
{
    // The marker is an envelope like any other. Its version 0 is what makes roster() refuse it,
    // since empty lists alone reconcile at version 1.
    EXPECT_EQ(json::encodeJson(AgentActivityEnvelope::unavailable()).value(),
              QByteArray(R"({"version":0,"tasks":[],"displayOrder":[]})"));

    AgentActivityEnvelope envelope;
    envelope.version = 2;
    envelope.tasks = {candidate(AgentProvider::cursor, u'b')};
    envelope.tasks[0].replyPreview = VelmoraTaskReplyPreview{QStringLiteral("Done"), 9'000, 2'000};
    // No task here has the id codex-1. Coding does not compare the order with the tasks; that is
    // left to roster().
    envelope.displayOrder = {envelope.tasks[0].id, QStringLiteral("codex-1")};

    const QByteArray bytes = json::encodeJson(envelope, {}, withLocalPreviews()).value();
    // Start and end are compared separately, which fixes the order version, tasks, displayOrder
    // without spelling out the whole task.
    EXPECT_TRUE(bytes.startsWith(R"({"version":2,"tasks":[{"id":"cursor:bbbb)")) << bytes.constData();
    EXPECT_TRUE(bytes.endsWith(R"("displayOrder":[")" + envelope.tasks[0].id.toUtf8() + R"(","codex-1"]})"));
    EXPECT_EQ(json::decodeJson<AgentActivityEnvelope>(bytes, withLocalPreviews()).value(), envelope);

    // Published without the local switch, the preview stays behind.
    const auto published =
        json::decodeJson<AgentActivityEnvelope>(json::encodeJson(envelope).value(), withLocalPreviews()).value();
    // Encoded without the switch but decoded with it, so the preview is missing because it was
    // never written.
    EXPECT_FALSE(published.tasks[0].replyPreview.has_value());
}

TEST(AgentActivityEnvelope, JsonRejectsMissingOrMalformedMembers)
{
    using Kind = json::DecodingError::Kind;
    struct Case {
        const char* json;
        Kind kind;
        const char* path;
    };
    // The three members are required even when they would be empty, and a null version is refused.
    // Errors inside lists keep the full path with the index in brackets: tasks[1].phase points to
    // the second task, and the first one being fine does not save the envelope.
    const Case cases[] = {
        {R"({"tasks":[],"displayOrder":[]})", Kind::keyNotFound, "version"},
        {R"({"version":1,"displayOrder":[]})", Kind::keyNotFound, "tasks"},
        {R"({"version":1,"tasks":[]})", Kind::keyNotFound, "displayOrder"},
        {R"({"version":null,"tasks":[],"displayOrder":[]})", Kind::valueNotFound, "version"},
        {R"({"version":"1","tasks":[],"displayOrder":[]})", Kind::typeMismatch, "version"},
        {R"({"version":1,"tasks":{},"displayOrder":[]})", Kind::typeMismatch, "tasks"},
        {R"({"version":1,"tasks":[],"displayOrder":[3]})", Kind::typeMismatch, "displayOrder[0]"},
        {R"({"version":1,"tasks":[{"id":"a","title":"T","phase":"idle","updatedAtEpochSeconds":1},)"
         R"({"id":"b","title":"T","phase":"asleep","updatedAtEpochSeconds":1}],"displayOrder":[]})",
         Kind::dataCorrupted, "tasks[1].phase"},
        {R"({"version":1,"tasks":[{"id":"a","title":"T","phase":"idle","updatedAtEpochSeconds":1,)"
         R"("observation":{"freshUntilEpochSeconds":1}}],"displayOrder":[]})",
         Kind::keyNotFound, "tasks[0].observation.observedAtEpochSeconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto result = json::decodeJson<AgentActivityEnvelope>(c.json);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), c.kind);
        EXPECT_EQ(result.error().path(), QString::fromLatin1(c.path));
    }
    // Extra members are ignored.
    EXPECT_TRUE(json::decodeJson<AgentActivityEnvelope>(R"({"version":0,"tasks":[],"displayOrder":[],"x":1})").has_value());
}

TEST(AgentActivityEnvelope, EqualityAndHash)
{
    AgentActivityEnvelope base;
    base.version = 1;
    base.tasks = {candidate(AgentProvider::kimi, u'1'), candidate(AgentProvider::qwen, u'2')};
    base.displayOrder = {base.tasks[0].id, base.tasks[1].id};
    EXPECT_EQ(base, AgentActivityEnvelope(base));
    // The second argument is the seed. Hashes can be compared only if both were made with the same
    // one.
    EXPECT_EQ(qHash(base, 9), qHash(AgentActivityEnvelope(base), 9));

    // Swapping entries counts as a change, so equality and hash must depend on the order of both
    // lists. The working directory counts as well, although JSON drops it: an envelope with one
    // set differs from its own decoded copy.
    const std::pair<const char*, std::function<void(AgentActivityEnvelope&)>> changes[] = {
        {"version", [](auto& e) { e.version = 2; }},
        {"task order", [](auto& e) { std::swap(e.tasks[0], e.tasks[1]); }},
        {"a task field", [](auto& e) { e.tasks[1].workingDirectory = QStringLiteral("/w"); }},
        {"fewer tasks", [](auto& e) { e.tasks.removeLast(); }},
        {"display order", [](auto& e) { e.displayOrder.swapItemsAt(0, 1); }},
        {"display entries moved to tasks", [](auto& e) { e.displayOrder.removeLast(); }},
    };
    for (const auto& [name, change] : changes) {
        // A new copy for each change, so that changes do not add up.
        AgentActivityEnvelope other = base;
        change(other);
        EXPECT_NE(base, other) << name;
        // Different values may share a hash in general. This holds for these values and this seed,
        // so a new hash function could fail here through a mere collision.
        EXPECT_NE(qHash(base, 9), qHash(other, 9)) << name;
    }
}
