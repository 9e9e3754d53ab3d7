/*
 * Checks the compact JSON form of quota windows, in which each window becomes an eight-element
 * array, from both the writing and the reading side. Small builders make windows and snapshots,
 * compactBytes turns a snapshot into bytes under a label limit, and read decodes bytes back into a
 * snapshot or an error. The first tests pin exact bytes, the accepted range of each element and
 * the rules for the list as a whole. The later ones check that the writer cuts or leaves out what
 * the reader would refuse, ending with a randomized round trip. The tests share no mutable state,
 * so they can run in any order.
 */
#include "VelmoraRelay/model/agent_activity_quota_tuple.h"
#include "VelmoraRelay/model/agent_activity_usage_payload.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/text_cuts.h"
#include "model/numeric_extremes.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace velmora;

namespace velmora {
// Readable failure output for quota windows (labels as UTF-16 code units).
static void PrintTo(const AgentUsageQuotaWindow& q, std::ostream* os)
{
    *os << "{id=" << q.id.toStdString() << " label=[";
    // Code units are printed one by one so that combining marks, joiners and lone surrogates stay
    // visible. std::hex sticks to the stream, so std::dec has to follow before the numeric fields.
    // Empty optionals print as -1, which looks the same as a stored -1.
    for (QChar c : q.label)
        *os << std::hex << unsigned(c.unicode()) << ' ';
    *os << std::dec << "] used=" << q.usedFraction << " reset=" << q.resetAtEpochSeconds.value_or(-1)
        << " usedAmount=" << q.usedAmount.value_or(-1) << " total=" << q.totalAmount.value_or(-1)
        << " unit=" << q.unit.has_value() << " expires=" << q.expiresAtEpochSeconds.value_or(-1) << "}";
}
} // namespace velmora

namespace {


// The default fraction of 0.5 agrees with the amounts 50 of 100 used throughout, so tests can add
// those without touching the fraction.
AgentUsageQuotaWindow quota(const QString& id, const QString& label, double used = 0.5)
{
    AgentUsageQuotaWindow q;
    q.id = id;
    q.label = label;
    q.usedFraction = used;
    return q;
}

// Works on its own copy, so the window passed in stays as it was. With credits false the unit is
// left untouched, which is how a test gets amounts without a unit.
AgentUsageQuotaWindow withAmounts(AgentUsageQuotaWindow q, std::optional<double> used, std::optional<double> total,
                                  bool credits)
{
    q.usedAmount = used;
    q.totalAmount = total;
    if (credits)
        q.unit = AgentUsageQuotaUnit::credits;
    return q;
}

// The time is fixed because CompactFormIsExact compares it byte for byte in the output.
CodexUsageSnapshot snapshotWith(QList<AgentUsageQuotaWindow> quotas)
{
    CodexUsageSnapshot s;
    s.generatedAtEpochSeconds = 1'700'000'000;
    s.quotaWindows = std::move(quotas);
    return s;
}

// Uses EXPECT rather than ASSERT because ASSERT returns without a value and so only works in void
// functions. After a failure the caller goes on with an empty array.
QByteArray compactBytes(const CodexUsageSnapshot& s, std::int64_t limit)
{
    auto bytes = json::write(AgentActivityUsagePayload{s, limit}.toJson({}));
    EXPECT_TRUE(bytes.has_value());
    return bytes ? *bytes : QByteArray();
}

// Hands the error back instead of asserting, so that callers can check its kind, message and path.
Expected<CodexUsageSnapshot, json::DecodingError> read(const QByteArray& text)
{
    return json::decodeJson<CodexUsageSnapshot>(text);
}

// The text is spliced in unparsed, so it may hold no tuple, one, or several joined by commas, and
// may be deliberately malformed as a tuple. With a single one, error paths start at
// quotaWindowsCompact[0].
QByteArray snapshotWithTuples(const QByteArray& tuples)
{
    return R"({"generatedAtEpochSeconds":1,"quotaWindowsCompact":[)" + tuples + "]}";
}

// A count of zero or less gives an empty string.
QString repeated(QStringView fragment, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += fragment;
    return out;
}

} // namespace

TEST(AgentActivityQuotaTupleTest, CompactFormIsExact)
{
    // The first window fills all eight positions. The second one below leaves every optional field
    // empty, so the expected text shows both extremes.
    auto q = withAmounts(quota(QStringLiteral("credits"), QStringLiteral("Credits")), 50, 100, true);
    q.resetAtEpochSeconds = 1'700'003'600;
    q.expiresAtEpochSeconds = 1'800'000'000;
    auto s = snapshotWith({q, quota(QStringLiteral("weekly.opus"), QStringLiteral("Opus"), 1)});
    // Whole bytes are compared, so key order counts as well as values. Empty optionals appear as
    // null rather than being dropped, because the reader goes by position and wants eight
    // elements. A limit of 3 turns Credits into Cre and Opus into Opu, and either cut is enough
    // for the flag at the end.
    EXPECT_EQ(compactBytes(s, 3),
              QByteArray(R"({"windows":[],"billingDays":[],"generatedAtEpochSeconds":1700000000,"isSample":false,)"
                         R"("availability":"current","rateLimitGroups":[],"allowanceWindows":[],)"
                         R"("quotaWindowsCompact":[["credits","Cre",0.5,1700003600,50,100,"credits",1800000000],)"
                         R"(["weekly.opus","Opu",1,null,null,null,null,null]],"activityQuotaLabelsCompacted":true})"));

    // Cut text is not restored on reading; the flag is what tells a reader that labels are
    // shortened.
    auto back = read(compactBytes(s, 3));
    ASSERT_TRUE(back.has_value()) << back.error().description().toStdString();
    EXPECT_TRUE(back->activityQuotaLabelsCompacted);
    EXPECT_EQ(back->quotaWindows[0].label, QStringLiteral("Cre"));
    EXPECT_EQ(back->quotaWindows[1].label, QStringLiteral("Opu"));

    // With a limit of six or more nothing is cut and the flag is not written.
    for (std::int64_t limit : {std::int64_t(7), std::int64_t(80), kMax}) {
        // Credits, the longer label, has seven characters, so 7 is the smallest limit that leaves
        // both labels whole.
        const QByteArray bytes = compactBytes(s, limit);
        EXPECT_FALSE(bytes.contains("activityQuotaLabelsCompacted")) << limit;
        auto whole = read(bytes);
        ASSERT_TRUE(whole.has_value());
        EXPECT_EQ(whole->quotaWindows, s.quotaWindows);
        EXPECT_FALSE(whole->activityQuotaLabelsCompacted);
    }

    // An empty list is still written, and reads back empty and unflagged.
    const QByteArray empty = compactBytes(snapshotWith({}), 80);
    // The match runs to the closing brace, so it proves both that the empty list is present and
    // that no flag follows it.
    EXPECT_TRUE(empty.endsWith(R"("allowanceWindows":[],"quotaWindowsCompact":[]})")) << empty.toStdString();
    auto emptyBack = read(empty);
    ASSERT_TRUE(emptyBack.has_value());
    EXPECT_TRUE(emptyBack->quotaWindows.isEmpty());
    EXPECT_FALSE(emptyBack->activityQuotaLabelsCompacted);

    // A tuple that was read keeps its whole label when written again.
    auto parsed = json::parse(QByteArray(R"(["a","Whole label",0,null,null,null,null,null])"));
    ASSERT_TRUE(parsed.has_value());
    const auto tuple = std::optional(AgentActivityQuotaTuple::fromJson(json::Decoder(*parsed)));
    // The limit is not part of the JSON. A tuple that was read gets the unlimited value, otherwise
    // writing it again could shorten the label.
    EXPECT_EQ(tuple->labelLimit, AgentActivityQuotaTuple::kUnlimitedLabel);
    auto again = tuple->toJson({});
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(json::write(*again).value(), QByteArray(R"(["a","Whole label",0,null,null,null,null,null])"));
}

TEST(AgentActivityQuotaTupleTest, ReaderChecksEveryTuple)
{
    // 64 characters is the longest id accepted; the table adds one more letter to get a refusal.
    const QString letters64 = repeated(u"a", 64);
    const QString units80 = repeated(u"b", 80);
    // Each of these letters takes two UTF-16 units, so 40 of them fill the 80 units a label may
    // have. Adding x makes 81 units and is refused although that is only 41 characters, which
    // shows that the reader counts units.
    const QString astral40 = repeated(QString::fromUtf8("𝔸"), 40);
    struct Case {
        QByteArray tuple;
        const char* failure; // nullptr: accepted
    };
    const char* invalid = "Invalid compact quota tuple";
    // The element count has its own message, used for seven, nine and zero elements alike.
    const char* eight = "Quota tuple requires eight fields";
    const Case cases[] = {
        {R"(["a_b","L",0.5,null,null,null,null,null])", nullptr},
        {R"(["a.b-c","L",0.5,null,null,null,null,null])", nullptr},
        {"[\"" + letters64.toUtf8() + R"(","L",0.5,null,null,null,null,null])", nullptr},
        {R"(["","L",0.5,null,null,null,null,null])", invalid},
        {R"(["a b","L",0.5,null,null,null,null,null])", invalid},
        {"[\"" + letters64.toUtf8() + R"(a","L",0.5,null,null,null,null,null])", invalid},
        {R"(["abc\n","L",0.5,null,null,null,null,null])", invalid},
        {R"(["ünicode","L",0.5,null,null,null,null,null])", invalid},
        {R"(["a",")" + units80.toUtf8() + R"(",0.5,null,null,null,null,null])", nullptr},
        {R"(["a",")" + units80.toUtf8() + R"(b",0.5,null,null,null,null,null])", invalid},
        {R"(["a",")" + astral40.toUtf8() + R"(",0.5,null,null,null,null,null])", nullptr},
        {R"(["a",")" + astral40.toUtf8() + R"(x",0.5,null,null,null,null,null])", invalid},
        {R"(["a","",0.5,null,null,null,null,null])", invalid},
        {R"(["a","a\tb",0.5,null,null,null,null,null])", invalid},
        {R"(["a","a\nb",0.5,null,null,null,null,null])", invalid},
        {R"(["a","a\u007fb",0.5,null,null,null,null,null])", invalid},
        {R"(["a","a\u0085b",0.5,null,null,null,null,null])", nullptr},
        {R"(["a","L",1,null,null,null,null,null])", nullptr},
        {R"(["a","L",0,null,null,null,null,null])", nullptr},
        {R"(["a","L",1.0000001,null,null,null,null,null])", invalid},
        {R"(["a","L",-0.0001,null,null,null,null,null])", invalid},
        {R"(["a","L",0.5,0,null,null,null,null])", invalid},
        {R"(["a","L",0.5,10000000000,null,null,null,null])", invalid},
        {R"(["a","L",0.5,9999999999,null,null,null,null])", nullptr},
        {R"(["a","L",0.5,1,null,null,null,1])", nullptr},
        {R"(["a","L",0.5,null,null,null,null,0])", invalid},
        {R"(["a","L",0.5,null,null,null,null,10000000000])", invalid},
        {R"(["a","L",0.5,null,50,100,"credits",null])", nullptr},
        {R"(["a","L",0.500002,null,50,100,"credits",null])", invalid},
        {R"(["a","L",0.5000005,null,50,100,"credits",null])", nullptr},
        {R"(["a","L",0,null,0,0,"credits",null])", invalid},
        {R"(["a","L",0.5,null,500000000,1000000000,"credits",null])", nullptr},
        {R"(["a","L",0.5,null,500000000.5,1000000001,"credits",null])", invalid},
        {R"(["a","L",0.5,null,50,100,null,null])", invalid},
        {R"(["a","L",0.5,null,null,100,"credits",null])", invalid},
        {R"(["a","L",0,null,null,null,"credits",null])", invalid},
        {R"(["a","L",0,null,-1,100,"credits",null])", invalid},
        {R"(["a","L",1,null,150,100,"credits",null])", invalid},
        {R"(["a","L",0.5,null,null,null,null])", eight},
        {R"(["a","L",0.5,null,null,null,null,null,null])", eight},
        {R"([])", eight},
    };
    for (const auto& c : cases) {
        auto r = read(snapshotWithTuples(c.tuple));
        if (!c.failure) {
            // The streamed text is evaluated only when the expectation fails, so error() is not
            // called on a result that holds a value.
            EXPECT_TRUE(r.has_value()) << c.tuple.toStdString() << " " << r.error().description().toStdString();
            continue;
        }
        // Has to be an ASSERT, because the checks below call error(), which needs a failed result.
        ASSERT_FALSE(r.has_value()) << c.tuple.toStdString();
        EXPECT_EQ(r.error().kind(), json::DecodingError::Kind::dataCorrupted) << c.tuple.toStdString();
        EXPECT_EQ(r.error().message(), QLatin1String(c.failure)) << c.tuple.toStdString();
        // Rules about values and their combinations are reported at the tuple, not at the element
        // that broke them.
        EXPECT_EQ(r.error().path(), QStringLiteral("quotaWindowsCompact[0]")) << c.tuple.toStdString();
    }

    // Elements of the wrong type fail with the decoder's own error at the element.
    using Kind = json::DecodingError::Kind;
    struct TypeCase {
        QByteArray tuple;
        Kind kind;
        const char* path;
    };
    // Element types are checked before the rules on combinations: the string "50" without a total
    // or unit is reported as a type mismatch at element 4, not as an invalid tuple. Being a JSON
    // number is not enough for a time, so 1.5 counts as corrupted data, and so does a unit name
    // the decoder does not know.
    const TypeCase typeCases[] = {
        {R"([5,"L",0.5,null,null,null,null,null])", Kind::typeMismatch, "quotaWindowsCompact[0][0]"},
        {R"(["a",null,0.5,null,null,null,null,null])", Kind::valueNotFound, "quotaWindowsCompact[0][1]"},
        {R"(["a","L","0.5",null,null,null,null,null])", Kind::typeMismatch, "quotaWindowsCompact[0][2]"},
        {R"(["a","L",0.5,1.5,null,null,null,null])", Kind::dataCorrupted, "quotaWindowsCompact[0][3]"},
        {R"(["a","L",0.5,null,"50",null,null,null])", Kind::typeMismatch, "quotaWindowsCompact[0][4]"},
        {R"(["a","L",0.5,null,50,100,"tokens",null])", Kind::dataCorrupted, "quotaWindowsCompact[0][6]"},
        {R"(["a","L",0.5,null,null,null,null,"x"])", Kind::typeMismatch, "quotaWindowsCompact[0][7]"},
        {R"({"id":"a"})", Kind::typeMismatch, "quotaWindowsCompact[0]"},
    };
    for (const auto& c : typeCases) {
        auto r = read(snapshotWithTuples(c.tuple));
        ASSERT_FALSE(r.has_value()) << c.tuple.toStdString();
        EXPECT_EQ(r.error().kind(), c.kind) << c.tuple.toStdString();
        EXPECT_EQ(r.error().path(), QLatin1String(c.path)) << c.tuple.toStdString();
    }
}

TEST(AgentActivityQuotaTupleTest, SnapshotLevelRules)
{
    // Gives ids q0, q1 and so on, so tuples made from different numbers do not collide.
    const auto tuple = [](int i) {
        return QStringLiteral(R"(["q%1","L",0.5,null,null,null,null,null])").arg(i).toUtf8();
    };
    QByteArray twelve;
    for (int i = 0; i < 12; ++i)
        twelve += (i ? "," : "") + tuple(i);
    // Twelve is the most the reader accepts; the first case below adds a thirteenth to the same
    // text.
    auto ok = read(snapshotWithTuples(twelve));
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->quotaWindows.size(), 12);

    struct Case {
        QByteArray json;
        json::DecodingError::Kind kind;
        const char* message; // nullptr: the decoder's own
    };
    using Kind = json::DecodingError::Kind;
    // Identity is the id alone: the second q1 differs in label and fraction and is still refused.
    // The two representations exclude each other by key, so even a null quotaWindows beside the
    // compact key is ambiguous. A null compact list is an error, not an empty list.
    const Case cases[] = {
        {snapshotWithTuples(twelve + "," + tuple(12)), Kind::dataCorrupted, "Invalid compact quota count or identity"},
        {snapshotWithTuples(tuple(1) + "," + R"(["q1","Other",0.1,null,null,null,null,null])"), Kind::dataCorrupted,
         "Invalid compact quota count or identity"},
        {R"({"generatedAtEpochSeconds":1,"quotaWindows":[],"quotaWindowsCompact":[]})", Kind::dataCorrupted,
         "Ambiguous quota representations"},
        {R"({"generatedAtEpochSeconds":1,"quotaWindows":null,"quotaWindowsCompact":[]})", Kind::dataCorrupted,
         "Ambiguous quota representations"},
        {R"({"generatedAtEpochSeconds":1,"quotaWindowsCompact":null})", Kind::valueNotFound, nullptr},
        {R"({"generatedAtEpochSeconds":1,"quotaWindowsCompact":{}})", Kind::typeMismatch, nullptr},
        {R"({"generatedAtEpochSeconds":1,"quotaWindowsCompact":[],"activityQuotaLabelsCompacted":"yes"})",
         Kind::typeMismatch, nullptr},
    };
    for (const auto& c : cases) {
        auto r = read(c.json);
        ASSERT_FALSE(r.has_value()) << c.json.toStdString();
        EXPECT_EQ(r.error().kind(), c.kind) << c.json.toStdString();
        // Only messages of the quota rules are pinned; for the decoder's own errors the kind is
        // enough.
        if (c.message) {
            EXPECT_EQ(r.error().message(), QLatin1String(c.message));
        }
        // Ambiguity is also reported under the compact key, not under quotaWindows.
        EXPECT_TRUE(r.error().path().startsWith(u"quotaWindowsCompact")
                    || r.error().path() == u"activityQuotaLabelsCompacted")
            << r.error().path().toStdString();
    }

    // The flag is read only beside the compact key.
    auto flagged = read(R"({"generatedAtEpochSeconds":1,"quotaWindowsCompact":[],"activityQuotaLabelsCompacted":true})");
    // The flag is taken as written. It needs no tuple to back it up, as the empty list here shows.
    ASSERT_TRUE(flagged.has_value());
    EXPECT_TRUE(flagged->activityQuotaLabelsCompacted);
}

// The writer cuts labels at character boundaries and leaves out control characters.
TEST(AgentActivityQuotaTupleTest, WriterCutsLabelsAtCharacterBoundaries)
{
    const QString family = QString::fromUtf8("👨‍👩‍👧‍👦"); // 7 scalars, 11 UTF-16 units, one character
    // The two scalars are surrogate pairs, so one flag takes four UTF-16 units.
    const QString flag = QString::fromUtf8("🇯🇵");        // 2 scalars
    const QString accented = QStringLiteral("e\u0301");   // 2 scalars
    struct Case {
        QString label;
        std::int64_t limit;
        QString expected; // empty: the tuple is left out
        bool cut;         // text was cut (not only characters the label cannot carry left out)
    };
    // Two limits apply together. The argument counts scalars: three accented letters under 3 give
    // one, since the third scalar is a bare e whose accent would be lost. Independently the result
    // stays within 80 UTF-16 units, even for kMax: the Thai letter and 39 wide letters make 1 + 39
    // * 2 = 79 units, and one more would make 81. Control characters go before counting, so a tab
    // does not use up the limit of 3. If no whole character fits, as with the family under 5, the
    // label would be empty and the tuple is left out.
    const Case cases[] = {
        {QStringLiteral("Weekly credits"), 6, QStringLiteral("Weekly"), true},
        {repeated(accented, 3), 3, accented, true},
        {repeated(accented, 3), 4, repeated(accented, 2), true},
        {family + QStringLiteral("x"), 5, QString(), false},
        {QStringLiteral("x") + family, 5, QStringLiteral("x"), true},
        {QStringLiteral("x") + family, 8, QStringLiteral("x") + family, false},
        {repeated(flag, 2), 3, flag, true},
        // Beside Thai, Qt finds a boundary between every code unit; a pair is still never split.
        {QString::fromUtf8("ท") + flag + flag, 2, QString::fromUtf8("ท"), true},
        {QString::fromUtf8("ท") + repeated(QString::fromUtf8("𝔸"), 40), 80, QString::fromUtf8("ท") + repeated(QString::fromUtf8("𝔸"), 39), true},
        {QStringLiteral("a\tb\nc\u007fd\u0085e"), 80, QStringLiteral("abcde"), false},
        {QStringLiteral("a\tbcdef"), 3, QStringLiteral("abc"), true},
        {QStringLiteral("\t\r\n"), 80, QString(), false},
        {repeated(QString::fromUtf8("𝔸"), 80), 80, repeated(QString::fromUtf8("𝔸"), 40), true},
        {repeated(u"z", 200), kMax, repeated(u"z", 80), true},
        {repeated(u"z", 79) + family, kMax, repeated(u"z", 79), true},
        // Reading UTF-8 drops a leading byte order mark, so the writer leaves it out.
        {QStringLiteral("\ufeff\ufeffAbc"), 80, QStringLiteral("Abc"), false},
        {QStringLiteral("\ufeff"), 80, QString(), false},
        {QStringLiteral("a\ufeffb"), 80, QStringLiteral("a\ufeffb"), false},
        // Lone surrogates travel as their UTF-8 form, "?".
        {QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"), 80, QStringLiteral("a?b"), false},
        {QStringLiteral("abc"), 0, QString(), false},
        {QStringLiteral("abc"), -5, QString(), false},
    };
    for (const auto& c : cases) {
        const auto compact = AgentActivityQuotaTuple::compactList({quota(QStringLiteral("q"), c.label)}, c.limit);
        // For these rows only the absence of the window is checked; the cut column is not
        // compared.
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(compact.windows.isEmpty()) << c.label.toStdString() << " " << c.limit;
            continue;
        }
        ASSERT_EQ(compact.windows.size(), 1) << c.label.toStdString();
        EXPECT_EQ(compact.windows[0].label, c.expected) << c.label.toStdString() << " " << c.limit;
        EXPECT_EQ(compact.labelsCompacted, c.cut) << c.label.toStdString();

        // Repeats the check through JSON, so the list from compactList and the one a reader gets
        // must agree in label and flag.
        auto back = read(compactBytes(snapshotWith({quota(QStringLiteral("q"), c.label)}), c.limit));
        ASSERT_TRUE(back.has_value()) << back.error().description().toStdString();
        ASSERT_EQ(back->quotaWindows.size(), 1);
        EXPECT_EQ(back->quotaWindows[0].label, c.expected);
        EXPECT_EQ(back->activityQuotaLabelsCompacted, c.cut);
    }
}

// A quota the reader would refuse is left out of the compact form rather than breaking it.
TEST(AgentActivityQuotaTupleTest, WriterLeavesOutUnreadableTuples)
{
    // Stands beside each refused window to show that one bad entry does not take its neighbours
    // with it.
    const auto good = quota(QStringLiteral("good"), QStringLiteral("Good"));
    const auto timed = [&](std::optional<std::int64_t> reset, std::optional<std::int64_t> expires) {
        auto q = quota(QStringLiteral("t"), QStringLiteral("T"));
        q.resetAtEpochSeconds = reset;
        q.expiresAtEpochSeconds = expires;
        return q;
    };
    // Each row breaks one rule of the reader on an otherwise usable window, apart from the row
    // marked fine. The later amounts rows cover a fraction of 0.6 against 50 / 100, a total of 2e9
    // over the limit although its fraction of 1 is right, and a negative used amount.
    const AgentUsageQuotaWindow refused[] = {
        quota(QString(), QStringLiteral("L")),
        quota(QStringLiteral("a b"), QStringLiteral("L")),
        quota(repeated(u"a", 65), QStringLiteral("L")),
        quota(QStringLiteral("a"), QStringLiteral("L"), kNaN),
        quota(QStringLiteral("a"), QStringLiteral("L"), kInf),
        quota(QStringLiteral("a"), QStringLiteral("L"), 1.5),
        quota(QStringLiteral("a"), QStringLiteral("L"), -0.1),
        timed(0, std::nullopt),
        timed(kMax, std::nullopt),
        timed(kMin, std::nullopt),
        timed(std::nullopt, 10'000'000'000),
        timed(std::nullopt, -1),
        withAmounts(quota(QStringLiteral("a"), QStringLiteral("L")), 50, 100, false),
        withAmounts(quota(QStringLiteral("a"), QStringLiteral("L")), std::nullopt, std::nullopt, true),
        withAmounts(quota(QStringLiteral("a"), QStringLiteral("L"), 0), 0, 0, true),
        withAmounts(quota(QStringLiteral("a"), QStringLiteral("L")), kNaN, 100, true),
        withAmounts(quota(QStringLiteral("a"), QStringLiteral("L")), 50, kInf, true),
        withAmounts(quota(QStringLiteral("a"), QStringLiteral("L")), 50, 100, true), // fine...
        withAmounts(quota(QStringLiteral("a"), QStringLiteral("L"), 0.6), 50, 100, true),
        withAmounts(quota(QStringLiteral("a"), QStringLiteral("L"), 1), 2e9, 2e9, true),
        withAmounts(quota(QStringLiteral("a"), QStringLiteral("L"), 0), -0.5, 100, true),
    };
    int index = 0;
    for (const auto& q : refused) {
        // This is the zero-based position of the row marked fine, so inserting or removing a row
        // above it means changing this number too.
        const bool readable = index == 17;
        const auto compact = AgentActivityQuotaTuple::compactList({q, good}, 80);
        ASSERT_EQ(compact.windows.size(), readable ? 2 : 1) << index;
        EXPECT_EQ(compact.windows.last(), good) << index;
        // A single tuple refuses to encode in just the cases where compactList leaves the window
        // out. The extra parentheses are needed because the preprocessor would otherwise split the
        // macro arguments at the comma inside the braces.
        EXPECT_EQ((AgentActivityQuotaTuple{q, 80}.toJson({}).has_value()), readable) << index;

        auto back = read(compactBytes(snapshotWith({q, good}), 80));
        ASSERT_TRUE(back.has_value()) << index << " " << back.error().description().toStdString();
        EXPECT_EQ(back->quotaWindows.size(), readable ? 2 : 1) << index;
        ++index;
    }

    // At most twelve tuples, no id twice (the first one stays), in order.
    QList<AgentUsageQuotaWindow> many;
    // Sixteen windows in all: the bad id, q0 to q13, and a second q0 that lands after q1.
    many << quota(QStringLiteral("bad id"), QStringLiteral("L"));
    for (int i = 0; i < 14; ++i)
        many << quota(QStringLiteral("q%1").arg(i), QStringLiteral("L%1").arg(i));
    many.insert(3, quota(QStringLiteral("q0"), QStringLiteral("Duplicate")));
    const auto compact = AgentActivityQuotaTuple::compactList(many, 80);
    // Refused and duplicate windows do not use up places. The twelve kept are q0 to q11, with q12
    // and q13 dropped from the end.
    ASSERT_EQ(compact.windows.size(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(compact.windows[i].id, QStringLiteral("q%1").arg(i));
    // The label tells the two q0 windows apart, since their ids are equal.
    EXPECT_EQ(compact.windows[0].label, QStringLiteral("L0"));
    auto back = read(compactBytes(snapshotWith(many), 80));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->quotaWindows, compact.windows);
}

// Property: whatever the quota windows hold, every tuple the writer writes is accepted by the
// strict reader, and the snapshot reads back with exactly the written windows.
TEST(AgentActivityQuotaTupleTest, EverythingWrittenIsReadable)
{
    // The fixed seed makes a failing round repeatable. The standard leaves the distributions to
    // the library, so another standard library may produce other values from it.
    std::mt19937_64 random(0x5eed);
    // The distribution includes its upper bound, hence the - 1. The pool must not be empty, or the
    // unsigned subtraction would wrap around.
    const auto pick = [&](auto const& pool) { return pool[std::uniform_int_distribution<std::size_t>(0, std::size(pool) - 1)(random)]; };
    const auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };

    const QString fragments[] = {
        QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral(" "), QStringLiteral("9"), QStringLiteral("\t"),
        QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\u007f"), QStringLiteral("\u0085"),
        QStringLiteral("\u0000"), QStringLiteral("e\u0301"), QStringLiteral("\u0301\u0302\u0303"),
        QString::fromUtf8("👨‍👩‍👧‍👦"), QString::fromUtf8("🇯🇵"), QString::fromUtf8("漢"), QString::fromUtf8("𝔸"),
        QString(QChar(0xD800)), QString(QChar(0xDC00)), QStringLiteral("\u200d"), QStringLiteral("\ufeff"),
        QString::fromUtf8("ท"), QString::fromUtf8("ั"), QStringLiteral("\""), QStringLiteral("\\"),
    };
    // Repeated picks give duplicates, and q1 and q2 can also collide with the numbered ids made
    // below. Q1 differs from q1 only in case.
    const QString ids[] = {
        QStringLiteral("credits"), QStringLiteral("a_b"), QStringLiteral("x.y-z"), repeated(u"k", 64),
        repeated(u"k", 65), QString(), QStringLiteral("a b"), QStringLiteral("ü"), QStringLiteral("id\n"),
        QStringLiteral("q1"), QStringLiteral("q2"), QStringLiteral("Q1"),
    };
    const double fractions[] = {0, 1, 0.5, -0.0, -1e-9, 1 + 1e-9, kNaN, kInf, -kInf, 1e308, 5e-324, 0.1, 0.999999};
    // 1 and 9'999'999'999 are the outermost accepted times; 0 and 10'000'000'000 are their refused
    // neighbours.
    const std::int64_t times[] = {0, 1, 9'999'999'999, 10'000'000'000, kMin, kMax, -1, 1'700'000'000};
    const double amounts[] = {0, 1, 50, 100, 1e9, 1e9 + 1, -1, kNaN, kInf, -kInf, 1e-300, 0.3};

    // These counters guard against a run that passes because nearly every window was left out.
    int writtenTuples = 0;
    int cutLabels = 0;
    for (int round = 0; round < 4000; ++round) {
        QList<AgentUsageQuotaWindow> quotas;
        // Goes up to 20 so that the limit of twelve tuples is reached as well.
        const int count = std::uniform_int_distribution<int>(0, 20)(random);
        for (int i = 0; i < count; ++i) {
            AgentUsageQuotaWindow q;
            q.id = chance(0.5) ? pick(ids) : QStringLiteral("q%1").arg(i);
            // Counts fragments, not characters. Up to 120 of them go well past the 80 units a
            // label may have, and 0 leaves the label empty.
            const int length = std::uniform_int_distribution<int>(0, 120)(random);
            for (int k = 0; k < length; ++k)
                q.label += chance(0.6) ? QStringLiteral("b") : pick(fragments);
            q.usedFraction = chance(0.5) ? std::uniform_real_distribution<double>(0, 1)(random) : pick(fractions);
            if (chance(0.5))
                q.resetAtEpochSeconds = chance(0.5) ? std::uniform_int_distribution<std::int64_t>(1, 9'999'999'999)(random) : pick(times);
            if (chance(0.3))
                q.expiresAtEpochSeconds = pick(times);
            if (chance(0.5)) {
                // The drawn range starts above zero, so a used amount derived from it gives a
                // usable fraction. The pool supplies zero, negative, infinite and oversized
                // totals.
                const double total = chance(0.6) ? std::uniform_real_distribution<double>(1e-6, 1e9)(random) : pick(amounts);
                const double used = chance(0.6) ? total * std::uniform_real_distribution<double>(0, 1)(random) : pick(amounts);
                // Each of the three fields is left out on its own about one time in ten, which
                // produces the incomplete combinations the writer must refuse.
                q.totalAmount = chance(0.9) ? std::optional<double>(total) : std::nullopt;
                q.usedAmount = chance(0.9) ? std::optional<double>(used) : std::nullopt;
                if (chance(0.9))
                    q.unit = AgentUsageQuotaUnit::credits;
                // An independently drawn fraction would hardly ever match used / total, so without
                // this step almost no tuple with amounts would be written. The test for zero
                // avoids the division; NaN and infinite values still get through on purpose of the
                // draw.
                if (chance(0.7) && total != 0)
                    q.usedFraction = used / total;
            }
            quotas << q;
        }
        // Covers 0, which leaves no label at all, and values above 80, where the limit on units
        // takes over.
        const std::int64_t limit = chance(0.1) ? kMax : std::uniform_int_distribution<std::int64_t>(0, 100)(random);
        auto snapshot = snapshotWith(quotas);
        // Puts extreme values into the other list of the snapshot too; they must not make the
        // payload unreadable.
        if (chance(0.3)) {
            CodexUsageWindow w;
            w.horizon = CodexUsageHorizon::week;
            w.usedFraction = pick(fractions);
            w.observedElapsedFraction = pick(fractions);
            w.resetAtEpochSeconds = pick(times);
            snapshot.windows << w;
        }

        // Called with the same windows and limit as the payload, so its result is what the reader
        // is expected to return.
        const auto compact = AgentActivityQuotaTuple::compactList(quotas, limit);
        const auto bytes = json::write(AgentActivityUsagePayload{snapshot, limit}.toJson({}));
        ASSERT_TRUE(bytes.has_value()) << round;
        const auto back = read(*bytes);
        ASSERT_TRUE(back.has_value()) << round << " " << back.error().description().toStdString() << "\n"
                                      << bytes->toStdString();
        // Must stop the test on a mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(back->quotaWindows.size(), compact.windows.size()) << round;
        EXPECT_EQ(back->activityQuotaLabelsCompacted, compact.labelsCompacted) << round;
        for (qsizetype i = 0; i < compact.windows.size(); ++i) {
            const auto& w = compact.windows[i];
            EXPECT_EQ(back->quotaWindows[i], w) << round << " " << i;
            // Each written label is a prefix of the label without controls and leading byte order
            // marks, with lone surrogates as "?"; a cut never splits a surrogate pair.
            const auto source = std::find_if(quotas.cbegin(), quotas.cend(), [&](const auto& q) {
                // Matching the id alone is not enough. An earlier window with the same id may have
                // been refused, and the written one then comes from the first that could be
                // written.
                return q.id == w.id && AgentActivityQuotaTuple{q, limit}.writtenWindow();
            });
            ASSERT_NE(source, quotas.cend());
            QString cleaned = removeControlCharacters(source->label);
            while (cleaned.startsWith(QChar(0xFEFF)))
                cleaned.remove(0, 1);
            // Going through UTF-8 replaces the remaining lone surrogates with the same "?" that a
            // reader sees.
            cleaned = QString::fromUtf8(cleaned.toUtf8());
            EXPECT_TRUE(cleaned.startsWith(w.label)) << round << " " << ::testing::PrintToString(*source);
            // A high surrogate at the end would be the first half of a split pair.
            EXPECT_FALSE(w.label.endsWith(QChar(0xD800)) || (!w.label.isEmpty() && w.label.back().isHighSurrogate()))
                << round;
            // The limit counts scalars, so the label is measured in UCS-4 rather than by its
            // UTF-16 size.
            EXPECT_LE(w.label.toUcs4().size(), limit) << round;
            // Counts every label that differs from its source, including those that only lost
            // control characters or had surrogates replaced.
            cutLabels += w.label != source->label ? 1 : 0;
        }
        writtenTuples += int(compact.windows.size());

        // The full form writes and reads whatever the values are.
        const auto full = json::write(json::encodeValue(snapshot));
        // Only success is asked for here. The values are not compared, since NaN is among them and
        // does not equal itself.
        ASSERT_TRUE(full.has_value()) << round;
        ASSERT_TRUE(read(*full).has_value()) << round;
    }
    // The generator reaches both sides of every rule.
    EXPECT_GT(writtenTuples, 4000);
    EXPECT_GT(cutLabels, 1000);
}
