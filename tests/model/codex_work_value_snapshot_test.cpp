/*
 * Checks how the Codex work value records are written to JSON, read back, compared and hashed.
 * Text goes through decoded into a record and records go through json::encodeValue and
 * writtenSnapshotJson into text, so a test can compare either exact bytes or whole values. Two
 * fixtures feed most cases: kMinimal, a text with only the required keys that is extended by
 * splicing, and full(), a value with its optional members filled in. The helpers record a failed
 * read or write without stopping the test and hand back an empty value, so a later comparison may
 * fail as well. The fixtures are constant or built afresh by each call, so the tests do not depend
 * on their order.
 */
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/codex_work_value_snapshot.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;

namespace {

using Snapshot = CodexWorkValueSnapshot;

// Must end with the closing brace and hold at least one member, because minimalWith and the
// nesting test cut off the last byte and continue with a comma. The keys stand in the order the
// encoder writes them.
const QByteArray kMinimal = R"({"status":"ready","reason":"collecting","generatedAtEpochSeconds":100,)"
                            R"("sampleCount":3,"observedPercentagePoints":12.5,"observedCostUSD":40,)"
                            R"("pricingVersion":"2026-10-01"})";

// A failed write is a non-fatal failure here and yields an empty array, which then also fails a
// comparison with the expected text.
QByteArray writtenSnapshotJson(const boost::json::value& v)
{
    auto bytes = json::write(v);
    EXPECT_TRUE(bytes.has_value());
    return bytes ? *bytes : QByteArray();
}

// T must be default constructible: when the read fails, the test is marked as failed and goes on
// with T{} instead of dereferencing a missing result.
template <class T>
T decoded(const QByteArray& text)
{
    auto read = json::decodeJson<T>(text);
    // The offending text goes into the message because several tests decode spliced texts. The
    // error is asked for only when there is no value.
    EXPECT_TRUE(read.has_value()) << text.toStdString() << ": "
                                  << (read ? "" : read.error().description().toStdString());
    return read ? *read : T{};
}

// The minimal snapshot's text with one member added or replaced (the text is spliced before the
// closing brace, so a key written twice is read as its last value).
QByteArray minimalWith(const char* members) { return kMinimal.chopped(1) + "," + members + "}"; }

// Neighbouring numbers differ from each other, so a member written or read under another one's key
// breaks the round trip. The equality test also dereferences these optionals directly, so one left
// unset here would break its changes.
Snapshot full()
{
    Snapshot s;
    s.status = Snapshot::Status::coverage;
    s.reason = Snapshot::Reason::workloadChanged;
    s.estimatedRemainingUSD = 120.5;
    s.lowerRemainingUSD = 100;
    s.upperRemainingUSD = 140;
    s.remainingFraction = 0.4;
    s.resetAtEpochSeconds = 1'800'000'000;
    s.generatedAtEpochSeconds = 1'799'000'000;
    s.calibrationAtEpochSeconds = 1'798'000'000;
    s.sampleCount = 7;
    s.observedPercentagePoints = 33.25;
    s.observedCostUSD = 88;
    s.pricingVersion = QStringLiteral("v7");
    // One estimate with an error and one without, so a single list covers both the written and the
    // omitted key. The blend entry's count of 0 must still be written, since only absent values
    // lose their key.
    s.methodEstimates = QList<CodexWorkValueMethodEstimate>{
        {CodexWorkValueMethod::median, 110, 4, 0.12}, {CodexWorkValueMethod::blend, 115, 0, std::nullopt}};
    // 5'000'000'000 is above 4'294'967'295, the largest unsigned 32-bit number, so the token
    // counts survive only if they stay 64 bits wide all the way.
    s.accountCheck = CodexWorkValueAccountCheck{1'797'000'000, 5'000'000'000, 5'000'000'123};
    s.creditValue = CodexWorkValueCreditValue{250, {{CodexWorkValueMethod::recentWeighted, 90, 2, std::nullopt}}};
    CodexWorkValueSourceEvidence evidence;
    evidence.checkedAtEpochSeconds = 1'798'500'000;
    evidence.threadStatus = 2;
    evidence.sampledThreads = 10;
    evidence.pricedThreads = 9;
    evidence.sampledCostUSD = 12.75;
    // A negative status has to survive the trip too.
    evidence.analyticsStatus = -1;
    evidence.analyticsUnit = QStringLiteral("tokens");
    evidence.analyticsDays = 30;
    evidence.creditEventsStatus = 1;
    evidence.creditEventCount = 4;
    evidence.planHistoryStatus = 3;
    evidence.planHistoryAsOf = 1'798'400'000;
    evidence.planHistoryComplete = true;
    s.sourceEvidence = evidence;
    // Filled by position: the second value, 30, is the optional estimatedRemainingCredits, which
    // the equality test later resets.
    s.retainedBaseline = CodexWorkValueRetainedBaseline{60, 30, 1, 2, 3, 4.5, 5, 6, 0.75};
    CodexWorkValuePublicValue inner{CodexWorkValuePublicSource::modelsDev, 9, QStringLiteral("m1"), nullptr};
    // Two levels of nesting: the outer liteLLM value holds this snapshot, whose own modelsDev
    // value ends the chain with a null pointer. The versions "l1" and "m1" tell the levels apart
    // after reading.
    Snapshot nested;
    nested.pricingVersion = QStringLiteral("l1");
    nested.publicValues = QList<CodexWorkValuePublicValue>{inner};
    s.publicValues = QList<CodexWorkValuePublicValue>{
        {CodexWorkValuePublicSource::liteLLM, 8, QStringLiteral("l1"), std::make_shared<const Snapshot>(nested)}};
    return s;
}

} // namespace

TEST(CodexWorkValueRecordsTest, EnumerationsReadOnlyTheirExactRawTexts)
{
    const auto methods = codex_work_value_method::allCases();
    // The count and the two ends pin the list, so adding a method or moving the first or last one
    // has to be matched here.
    ASSERT_EQ(methods.size(), 8);
    EXPECT_EQ(rawValue(methods.first()), u"automatic");
    EXPECT_EQ(rawValue(methods.last()), u"retainedBaseline");
    // The type_identity argument only names the enumeration to read, as the text alone cannot
    // select the overload.
    for (auto m : methods)
        EXPECT_EQ(fromRawValue(std::type_identity<CodexWorkValueMethod>{}, rawValue(m)), m);
    EXPECT_EQ(codex_work_value_public_source::allCases(),
              (QList{CodexWorkValuePublicSource::liteLLM, CodexWorkValuePublicSource::modelsDev}));

    struct Case {
        const char* text;
        bool reads;
    };
    // Besides the four known texts, the table holds other capitalisations, an unknown word and the
    // empty text. Those must give no value rather than a fallback status.
    const Case statuses[] = {{"learning", true}, {"ready", true}, {"coverage", true}, {"unavailable", true},
                             {"Ready", false}, {"READY", false}, {"estimated", false}, {"", false}};
    for (const auto& c : statuses)
        EXPECT_EQ(fromRawValue(std::type_identity<Snapshot::Status>{}, QString::fromLatin1(c.text)).has_value(), c.reads)
            << c.text;
    EXPECT_TRUE(fromRawValue(std::type_identity<Snapshot::Reason>{}, u"accountTotalsDelayed"));
    EXPECT_FALSE(fromRawValue(std::type_identity<Snapshot::Reason>{}, u"accounttotalsdelayed"));
    EXPECT_FALSE(fromRawValue(std::type_identity<CodexWorkValuePublicSource>{}, u"litellm"));
    EXPECT_FALSE(fromRawValue(std::type_identity<CodexWorkValueMethod>{}, u"Median"));
}

TEST(CodexWorkValueRecordsTest, MinimalSnapshotWritesOnlyItsSevenRequiredKeys)
{
    const Snapshot s = decoded<Snapshot>(kMinimal);
    // Compares bytes, not values, so a stray key, a changed key order or 40 written as 40.0 would
    // all fail.
    EXPECT_EQ(writtenSnapshotJson(json::encodeValue(s)),
              R"({"status":"ready","reason":"collecting","generatedAtEpochSeconds":100,"sampleCount":3,)"
              R"("observedPercentagePoints":12.5,"observedCostUSD":40,"pricingVersion":"2026-10-01"})");
    EXPECT_EQ(decoded<Snapshot>(writtenSnapshotJson(json::encodeValue(s))), s);

    // Null optionals read as absent and are written back without their key.
    const Snapshot withNulls = decoded<Snapshot>(minimalWith(R"("lowerRemainingUSD":null,"publicValues":null)"));
    EXPECT_EQ(withNulls, s);
    // Equality alone would not show a key written back as null, since null and absent read alike.
    // Hence the look at the text.
    EXPECT_FALSE(writtenSnapshotJson(json::encodeValue(withNulls)).contains("lowerRemainingUSD"));
}

TEST(CodexWorkValueRecordsTest, FullSnapshotRoundTripsInDeclaredOrderThroughTheUsageRecord)
{
    const Snapshot s = full();
    const QByteArray text = writtenSnapshotJson(json::encodeValue(s));
    // The optional estimates come between reason and generatedAtEpochSeconds, in their declared
    // place, and are not appended after the required keys.
    EXPECT_TRUE(text.startsWith(R"({"status":"coverage","reason":"workloadChanged","estimatedRemainingUSD":120.5,)"
                                R"("lowerRemainingUSD":100,"upperRemainingUSD":140,"remainingFraction":0.4,)"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(R"("accountCheck":{"dayStartsAtEpochSeconds":1797000000,"localTokens":5000000000,)"
                              R"("accountTokens":5000000123})"));
    EXPECT_TRUE(text.contains(R"({"method":"blend","estimatedRemainingUSD":115,"backtestCount":0})"));
    const Snapshot back = decoded<Snapshot>(text);
    EXPECT_EQ(back, s);
    // Equal values must hash alike under the same seed, even though the nested snapshots now sit
    // behind different pointers.
    EXPECT_EQ(qHash(back, 3), qHash(s, 3));
    // Writing the value read back gives the same bytes, so a stored text does not change by being
    // loaded and saved.
    EXPECT_EQ(writtenSnapshotJson(json::encodeValue(back)), text);

    // The public value's snapshot that holds a further public value survives the trip.
    ASSERT_TRUE(back.publicValues && back.publicValues->first().snapshot);
    // An assertion rather than an expectation, because the next line dereferences this list.
    ASSERT_TRUE(back.publicValues->first().snapshot->publicValues);
    EXPECT_EQ(back.publicValues->first().snapshot->publicValues->first().pricingVersion, u"m1");

    // Inside a usage record.
    CodexUsageSnapshot usage;
    usage.generatedAtEpochSeconds = 5;
    usage.workValue = s;
    auto usageBack = json::decodeJson<CodexUsageSnapshot>(writtenSnapshotJson(json::encodeValue(usage)));
    ASSERT_TRUE(usageBack.has_value());
    EXPECT_EQ(usageBack->workValue, s);
}

TEST(CodexWorkValueRecordsTest, DecodingFailsOnAnyBrokenRequirementAnywhereInside)
{
    struct Case {
        const char* name;
        // Holds a QByteArray because most texts are built at run time by minimalWith.
        QByteArray text;
    };
    // Most cases break one thing in an otherwise readable text. Replacing a required member relies
    // on the last duplicate winning: "status":null follows the "status":"ready" of kMinimal and is
    // the one read. 9223372036854775808 is 2^63, one more than a signed 64-bit integer can hold.
    const Case cases[] = {
        {"pricingVersion missing",
         R"({"status":"ready","reason":"collecting","generatedAtEpochSeconds":1,"sampleCount":1,)"
         R"("observedPercentagePoints":1,"observedCostUSD":1})"},
        {"status null", minimalWith(R"("status":null)")},
        {"status in other case", minimalWith(R"("status":"Ready")")},
        {"unknown reason", minimalWith(R"("reason":"somethingElse")")},
        {"integer with a fraction", minimalWith(R"("sampleCount":1.5)")},
        {"integer beyond 64 bits", minimalWith(R"("generatedAtEpochSeconds":9223372036854775808)")},
        {"number as text", minimalWith(R"("observedCostUSD":"40")")},
        {"method in other case",
         minimalWith(R"("methodEstimates":[{"method":"Median","estimatedRemainingUSD":1,"backtestCount":1}])")},
        {"estimate without count", minimalWith(R"("methodEstimates":[{"method":"median","estimatedRemainingUSD":1}])")},
        {"account check with fractional tokens",
         minimalWith(R"("accountCheck":{"dayStartsAtEpochSeconds":1,"localTokens":1.5,"accountTokens":1})")},
        {"credit value without estimates", minimalWith(R"("creditValue":{"observedCredits":1})")},
        {"credit estimate with unknown method",
         minimalWith(R"("creditValue":{"observedCredits":1,"estimates":[{"method":"guess",)"
                     R"("estimatedRemainingCredits":1,"backtestCount":0}]})")},
        {"evidence without planHistoryComplete",
         minimalWith(R"("sourceEvidence":{"checkedAtEpochSeconds":1,"threadStatus":0,"sampledThreads":0,)"
                     R"("pricedThreads":0,"analyticsStatus":0,"analyticsDays":0,"creditEventsStatus":0,)"
                     R"("creditEventCount":0,"planHistoryStatus":0})")},
        {"baseline without remainingFraction",
         minimalWith(R"("retainedBaseline":{"estimatedRemainingUSD":1,"calibrationAtEpochSeconds":1,)"
                     R"("sourceResetAtEpochSeconds":1,"sampleCount":1,"observedPercentagePoints":1,)"
                     R"("generatedAtEpochSeconds":1,"resetAtEpochSeconds":1})")},
        {"public source in other case",
         minimalWith(R"("publicValues":[{"source":"LiteLLM","checkedAtEpochSeconds":1,"pricingVersion":"p"}])")},
        {"nested snapshot broken",
         minimalWith(R"("publicValues":[{"source":"liteLLM","checkedAtEpochSeconds":1,"pricingVersion":"p",)"
                     R"("snapshot":{"status":"ready"}}])")},
        {"publicValues not an array", minimalWith(R"("publicValues":{})")},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(json::decodeJson<Snapshot>(c.text).has_value()) << c.name;
        // The same fault inside workValue must fail the whole usage record, not just leave that
        // member empty.
        const QByteArray usage = R"({"generatedAtEpochSeconds":1,"workValue":)" + c.text + "}";
        EXPECT_FALSE(json::decodeJson<CodexUsageSnapshot>(usage).has_value()) << c.name << " in a usage record";
    }

    // Unknown keys are ignored; the optional error of an estimate may be missing or null.
    const Snapshot lenient = decoded<Snapshot>(minimalWith(
        R"("extra":{"a":1},"methodEstimates":[{"method":"median","estimatedRemainingUSD":1,"backtestCount":1,)"
        R"("meanAbsolutePercentageError":null}])"));
    ASSERT_TRUE(lenient.methodEstimates);
    EXPECT_FALSE(lenient.methodEstimates->first().meanAbsolutePercentageError);
}

TEST(CodexWorkValueRecordsTest, NestingBeyondTheLimitIsRefusedAndWithinItRead)
{
    // Each level is a snapshot whose one public value holds the level below.
    const auto chain = [](int levels) {
        // Built from the inside out: chain(0) is kMinimal itself and each pass wraps the text so
        // far in one more snapshot.
        QByteArray text = kMinimal;
        for (int i = 0; i < levels; ++i)
            text = kMinimal.chopped(1) + R"(,"publicValues":[{"source":"liteLLM","checkedAtEpochSeconds":1,)"
                   + R"("pricingVersion":"p","snapshot":)" + text + "}]}";
        return text;
    };
    // Each level adds three JSON levels, the snapshot, the array and the public value, so
    // chain(10) is 31 deep. The parser's limit is raised so that the record's own nesting limit
    // decides the outcome.
    json::ParseOptions deep;
    deep.maxDepth = 1000;
    EXPECT_TRUE((json::decodeJson<Snapshot>(chain(Snapshot::kMaximumNesting), {}, deep).has_value()));
    // One level more than the text accepted above, which pins the limit exactly. kMaximumNesting
    // counts the snapshots below the outermost one.
    auto tooDeep = json::decodeJson<Snapshot>(chain(Snapshot::kMaximumNesting + 1), {}, deep);
    ASSERT_FALSE(tooDeep.has_value());
    EXPECT_EQ(tooDeep.error().kind(), json::DecodingError::Kind::dataCorrupted);
}

TEST(CodexWorkValueRecordsTest, EqualityAndHashingFollowEveryField)
{
    const Snapshot base = full();
    // Each change must make a copy of full() differ from it. Among them are the order of a list,
    // the case of a letter, an empty list in place of a filled one, and an error of 0 where the
    // second estimate had none.
    const std::function<void(Snapshot&)> changes[] = {
        [](Snapshot& s) { s.status = Snapshot::Status::ready; },
        [](Snapshot& s) { s.reason = Snapshot::Reason::collecting; },
        [](Snapshot& s) { s.estimatedRemainingUSD.reset(); },
        [](Snapshot& s) { s.lowerRemainingUSD = 0; },
        [](Snapshot& s) { s.generatedAtEpochSeconds += 1; },
        [](Snapshot& s) { s.pricingVersion = QStringLiteral("V7"); },
        [](Snapshot& s) { std::swap((*s.methodEstimates)[0], (*s.methodEstimates)[1]); },
        [](Snapshot& s) { (*s.methodEstimates)[1].meanAbsolutePercentageError = 0; },
        [](Snapshot& s) { s.methodEstimates = QList<CodexWorkValueMethodEstimate>{}; },
        [](Snapshot& s) { s.accountCheck->accountTokens += 1; },
        [](Snapshot& s) { s.creditValue->estimates.clear(); },
        [](Snapshot& s) { s.sourceEvidence->analyticsUnit.reset(); },
        [](Snapshot& s) { s.sourceEvidence->planHistoryComplete = false; },
        [](Snapshot& s) { s.retainedBaseline->estimatedRemainingCredits.reset(); },
        [](Snapshot& s) { (*s.publicValues)[0].snapshot.reset(); },
        [](Snapshot& s) {
            // The nested snapshot is const and shared with base, so it is copied, altered and put
            // under a new pointer. Base keeps the old one.
            auto inner = *(*s.publicValues)[0].snapshot;
            inner.generatedAtEpochSeconds = 77;
            (*s.publicValues)[0].snapshot = std::make_shared<const Snapshot>(inner);
        },
    };
    // The changes have no names, so a failure is reported by its position in the array, counted
    // from 0.
    int index = 0;
    for (const auto& change : changes) {
        Snapshot s = base;
        change(s);
        EXPECT_NE(s, base) << index;
        // Unequal values may in general share a hash. With a fixed seed this check shows that the
        // changed member feeds the hash at all.
        EXPECT_NE(qHash(s, 9), qHash(base, 9)) << index;
        ++index;
    }

    // A copy of the nested snapshot under another pointer is still equal.
    Snapshot copy = base;
    (*copy.publicValues)[0].snapshot = std::make_shared<const Snapshot>(*(*base.publicValues)[0].snapshot);
    // Holds only if the comparison follows the pointer to the snapshot instead of comparing
    // addresses.
    EXPECT_EQ(copy, base);
    EXPECT_EQ(qHash(copy, 2), qHash(base, 2));

    // Negative zero equals zero and hashes alike, at any depth.
    Snapshot zero = base;
    // 0.0 == -0.0 is true although their bits differ. A hash over the raw bits would give equal
    // values different hashes, and a lookup in a hash table could then miss. The pair is set in
    // the snapshot, in a list entry and in the baseline.
    Snapshot negativeZero = base;
    zero.estimatedRemainingUSD = 0.0;
    negativeZero.estimatedRemainingUSD = -0.0;
    (*zero.methodEstimates)[0].meanAbsolutePercentageError = 0.0;
    (*negativeZero.methodEstimates)[0].meanAbsolutePercentageError = -0.0;
    zero.retainedBaseline->remainingFraction = 0.0;
    negativeZero.retainedBaseline->remainingFraction = -0.0;
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(qHash(zero, 1), qHash(negativeZero, 1));

    // An absent optional is never equal to a present 0.
    CodexWorkValueRetainedBaseline a{1, std::nullopt, 1, 1, 1, 1, 1, 1, 1};
    CodexWorkValueRetainedBaseline b = a;
    b.estimatedRemainingCredits = 0;
    EXPECT_NE(a, b);
    CodexWorkValueMethodEstimate e1{CodexWorkValueMethod::median, 1, 1, std::nullopt};
    CodexWorkValueMethodEstimate e2{CodexWorkValueMethod::median, 1, 1, 0.0};
    EXPECT_NE(e1, e2);
    // Hashing an absent error as if it were 0 would make these two collide.
    EXPECT_NE(qHash(e1), qHash(e2));
}

TEST(CodexWorkValueRecordsTest, NestedRecordsWriteAbsentOptionalsWithoutTheirKeys)
{
    // The two functions hide the record's type, so different records can share one table.
    struct Case {
        const char* name;
        std::function<QByteArray()> write;
        std::function<bool(const QByteArray&)> readsBackEqual;
        const char* expected;
    };
    // Taking the value by copy drops the const of the records passed in, so decltype(value) is the
    // plain type to decode. The copy also lets the returned check own what it compares with.
    const auto roundTrip = [](auto value) {
        return [value](const QByteArray& text) {
            auto back = json::decodeJson<decltype(value)>(text);
            return back.has_value() && *back == value;
        };
    };
    // Only the time is set. The remaining counts, statuses and the flag are still written, as 0
    // and false, while the unset optionals leave no key.
    CodexWorkValueSourceEvidence evidence;
    evidence.checkedAtEpochSeconds = 1;
    const CodexWorkValueCreditValue credit{2.5, {}};
    // 4'294'967'296 is 2^32, which cut to 32 bits would become 0, and -3 shows that the counts are
    // signed.
    const CodexWorkValueAccountCheck check{0, 4'294'967'296, -3};
    const CodexWorkValuePublicValue publicValue{CodexWorkValuePublicSource::modelsDev, 3, QStringLiteral("p"), nullptr};
    const Case cases[] = {
        {"evidence", [&] { return writtenSnapshotJson(json::encodeValue(evidence)); }, roundTrip(evidence),
         R"({"checkedAtEpochSeconds":1,"threadStatus":0,"sampledThreads":0,"pricedThreads":0,"analyticsStatus":0,)"
         R"("analyticsDays":0,"creditEventsStatus":0,"creditEventCount":0,"planHistoryStatus":0,)"
         R"("planHistoryComplete":false})"},
        {"credit value", [&] { return writtenSnapshotJson(json::encodeValue(credit)); }, roundTrip(credit),
         R"({"observedCredits":2.5,"estimates":[]})"},
        {"account check", [&] { return writtenSnapshotJson(json::encodeValue(check)); }, roundTrip(check),
         R"({"dayStartsAtEpochSeconds":0,"localTokens":4294967296,"accountTokens":-3})"},
        {"public value", [&] { return writtenSnapshotJson(json::encodeValue(publicValue)); }, roundTrip(publicValue),
         R"({"source":"modelsDev","checkedAtEpochSeconds":3,"pricingVersion":"p"})"},
    };
    for (const auto& c : cases) {
        const QByteArray text = c.write();
        // Checked before the value is read back, because two matching mistakes in writing and
        // reading would cancel out in a round trip.
        EXPECT_EQ(text, QByteArray(c.expected)) << c.name;
        EXPECT_TRUE(c.readsBackEqual(text)) << c.name;
    }
}

TEST(CodexWorkValueRecordsTest, AnEmptyMethodListIsPresentAndDistinctFromNone)
{
    const Snapshot empty = decoded<Snapshot>(minimalWith(R"("methodEstimates":[])"));
    // Stops the test here if the list is absent, as the next line dereferences it.
    ASSERT_TRUE(empty.methodEstimates.has_value());
    EXPECT_TRUE(empty.methodEstimates->isEmpty());
    EXPECT_NE(empty, decoded<Snapshot>(kMinimal));
    // The list is the only optional present and follows pricingVersion, so it ends the text. An
    // empty list that was left out would be read back as none.
    EXPECT_TRUE(writtenSnapshotJson(json::encodeValue(empty)).endsWith(R"("methodEstimates":[]})"));
}
