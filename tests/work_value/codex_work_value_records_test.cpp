/*
 * Checks the JSON form of the work value records and the life of a provider read. Most record
 * tests decode a valid text, encode it again and compare bytes, which fixes key order, number form
 * and the leaving out of absent fields; the rejection rows break one detail and expect decoding to
 * fail. The last test follows reads from beginRead to cancellation or finishRead, and there the
 * nesting of the blocks decides when tracker and reader are destroyed.
 */
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/work_value/codex_work_value_calibration.h"
#include "VelmoraRelay/work_value/codex_work_value_pricing.h"
#include "VelmoraRelay/work_value/codex_work_value_public_rate_card.h"
#include "VelmoraRelay/work_value/codex_work_value_tracker.h"
#include "VelmoraRelay/work_value/codex_work_value_workload.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

using Calibration = CodexWorkValueCalibration;
using Tracker = CodexWorkValueTracker;

// A failed write is a non-fatal failure and gives an empty array, so the caller goes on and its
// comparison with the expected text fails too.
QByteArray written(const boost::json::value& v)
{
    auto bytes = json::write(v);
    EXPECT_TRUE(bytes.has_value());
    return bytes ? *bytes : QByteArray();
}

// Tells whether the text decodes without failing the test itself, so a refusal can be the expected
// result. All instantiations share one signature, which lets a table hold them as plain function
// pointers.
template <class T>
bool reads(const QByteArray& text)
{
    return json::decodeJson<T>(text).has_value();
}

// For texts that must decode. On failure it returns T{}, so T needs a default constructor and the
// caller's later checks run on default values.
template <class T>
T decoded(const QByteArray& text)
{
    auto read = json::decodeJson<T>(text);
    EXPECT_TRUE(read.has_value()) << text.toStdString() << ": "
                                  << (read ? "" : read.error().description().toStdString());
    return read ? *read : T{};
}

const QByteArray kWorkload = R"({"mix":{},"input":1,"cached":2,"output":3,"longContext":4})";
const QByteArray kPoint = R"({"accountKey":"a","plan":"pro","resetAt":10,"durationMinutes":10080,)"
                          R"("usedPercent":42,"timestamp":5})";
// The keys stand in the order the encoder writes them, since the text is compared byte for byte.
// The tests edit copies with replace(), which changes nothing when its pattern is not found, so a
// new wording here has to be followed in their patterns.
const QByteArray kNewCalibration = R"({"samples":[],"pendingTokens":0,"pendingCostUSD":0,"pendingCredits":0,)"
                                   R"("pendingWorkload":{"mix":{},"input":0,"cached":0,"output":0,)"
                                   R"("longContext":0},"lastReason":"collecting","coverageConfirmed":false})";

} // namespace

TEST(CodexWorkValueCalibrationTest, ANewCalibrationIsWrittenWithItsStartingValues)
{
    EXPECT_EQ(written(json::encodeValue(Calibration{})), kNewCalibration);

    // Missing pendingCredits reads as absent, not 0, and stays absent when written back.
    QByteArray withoutCredits = kNewCalibration;
    withoutCredits.replace(R"("pendingCredits":0,)", "");
    const Calibration read = decoded<Calibration>(withoutCredits);
    EXPECT_FALSE(read.pendingCredits.has_value());
    EXPECT_EQ(written(json::encodeValue(read)), withoutCredits);

    // With anchor, a sample and the last point, the trip keeps everything.
    QByteArray full = kNewCalibration;
    // The anchor goes in before samples, and lastPoint before lastReason further down, because the
    // encoder puts them there. A whole number such as usedPercent 42 must come back as 42 and not
    // 42.0, or the final comparison fails.
    full.replace(R"({"samples":[])",
                 R"({"anchor":)" + kPoint + R"(,"samples":[{"percentagePoints":1.5,"costUSD":2,"timestamp":3,)"
                     + R"("workload":)" + kWorkload + R"(,"standardCredits":4}])");
    full.replace(R"("lastReason")", R"("lastPoint":)" + kPoint + R"(,"lastReason")");
    const Calibration back = decoded<Calibration>(full);
    ASSERT_TRUE(back.anchor && back.lastPoint);
    EXPECT_EQ(*back.anchor, *back.lastPoint);
    EXPECT_EQ(written(json::encodeValue(back)), full);
}

TEST(CodexWorkValueCalibrationTest, StrictDecodingOfEveryCalibrationRecord)
{
    QByteArray noSamples = kNewCalibration;
    noSamples.replace(R"("samples":[],)", "");
    QByteArray noCoverage = kNewCalibration;
    noCoverage.replace(R"(,"coverageConfirmed":false)", "");
    QByteArray badReason = kNewCalibration;
    badReason.replace(R"("collecting")", R"("Collecting")");
    QByteArray fractionalTokens = kNewCalibration;
    fractionalTokens.replace(R"("pendingTokens":0)", R"("pendingTokens":0.5)");
    QByteArray brokenWorkload = kNewCalibration;
    // The pattern takes in the closing brace and the replacement puts it back, so the JSON stays
    // well-formed and only the nested workload lacks a key. That inner failure has to reach the
    // calibration around it.
    brokenWorkload.replace(R"(,"longContext":0})", "}");

    struct Case {
        const char* name;
        bool (*decode)(const QByteArray&);
        QByteArray text;
        bool reads;
    };
    // Rows that expect true are the counterparts of the refusals; a sample, for one, reads without
    // its optional workload and standardCredits. Integer fields take no fraction, as 0.5, 3.5 and
    // 1.5 show. 9223372036854775808 is one more than the largest signed 64-bit integer, so it must
    // be refused and not wrapped to a negative count.
    const Case cases[] = {
        {"calibration without samples", reads<Calibration>, noSamples, false},
        {"calibration without coverageConfirmed", reads<Calibration>, noCoverage, false},
        {"calibration with a reason in other case", reads<Calibration>, badReason, false},
        {"calibration with fractional tokens", reads<Calibration>, fractionalTokens, false},
        {"calibration with a broken workload", reads<Calibration>, brokenWorkload, false},
        {"workload", reads<CodexWorkValueWorkload>, kWorkload, true},
        {"workload without longContext", reads<CodexWorkValueWorkload>,
         R"({"mix":{},"input":1,"cached":2,"output":3})", false},
        {"workload with a text in the mix", reads<CodexWorkValueWorkload>,
         R"({"mix":{"a":"1"},"input":1,"cached":2,"output":3,"longContext":4})", false},
        {"sample without workload and credits", reads<Calibration::Sample>,
         R"({"percentagePoints":1,"costUSD":2,"timestamp":3})", true},
        {"sample with a fractional timestamp", reads<Calibration::Sample>,
         R"({"percentagePoints":1,"costUSD":2,"timestamp":3.5})", false},
        {"point", reads<Calibration::Point>, kPoint, true},
        {"point without plan", reads<Calibration::Point>,
         R"({"accountKey":"a","resetAt":10,"durationMinutes":1,"usedPercent":1,"timestamp":5})", false},
        {"tokens", reads<CodexWorkValuePricing::Tokens>, R"({"input":1,"cached":2,"cacheWrite":3,"output":4})", true},
        {"tokens with 1.5", reads<CodexWorkValuePricing::Tokens>,
         R"({"input":1.5,"cached":2,"cacheWrite":3,"output":4})", false},
        {"tokens beyond 64 bits", reads<CodexWorkValuePricing::Tokens>,
         R"({"input":9223372036854775808,"cached":2,"cacheWrite":3,"output":4})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.decode(c.text), c.reads) << c.name;

    // A whole-number percentage reads as the double; points differing only in plan differ.
    const auto point = decoded<Calibration::Point>(kPoint);
    EXPECT_EQ(point.usedPercent, 42.0);
    Calibration::Point other = point;
    other.plan = QStringLiteral("plus");
    EXPECT_NE(point, other);

    // Token records compare and hash by their four counts.
    const CodexWorkValuePricing::Tokens a{1, 2, 3, 4};
    CodexWorkValuePricing::Tokens b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a, 1), qHash(b, 1));
    b.cacheWrite = 4;
    EXPECT_NE(a, b);
    // 5'000'000'000 does not fit in 32 bits, so a narrower step anywhere in the trip would show.
    // The -1 shows that decoding does not refuse negative counts.
    const CodexWorkValuePricing::Tokens big{5'000'000'000, 0, 0, -1};
    EXPECT_EQ(decoded<CodexWorkValuePricing::Tokens>(written(json::encodeValue(big))), big);
}

TEST(CodexWorkValueRateCardTest, RateCardsDecodeStrictlyAndLeaveAbsentPricesOut)
{
    // The first model has no cached or cacheWrite price and an empty tiers list; the second fills
    // in all of them. Comparing the written card with this text shows that absent prices are not
    // written as null or 0, while the empty list is still written.
    const QByteArray card = R"({"source":"modelsDev","fetchedAtEpochSeconds":1800000000,"version":"2026-10-01",)"
                            R"("rates":{"gpt":{"standard":{"input":1.25,"output":10},"tiers":[]},)"
                            R"("opus":{"standard":{"input":15,"output":75,"cached":1.5,"cacheWrite":18.75},)"
                            R"("tiers":[{"aboveInputTokens":200000,"components":{"input":30,"output":150}}]}}})";
    const auto read = decoded<CodexWorkValuePublicRateCard>(card);
    ASSERT_EQ(read.rates.size(), 2);
    EXPECT_FALSE(read.rates[QStringLiteral("gpt")].standard.cached.has_value());
    EXPECT_EQ(read.rates[QStringLiteral("opus")].tiers.first().aboveInputTokens, 200000);
    EXPECT_EQ(written(json::encodeValue(read)), card);

    struct Case {
        const char* name;
        QByteArray text;
    };
    // The tiers key is required even for a model that has none: the card above reads with an empty
    // list, but leaving out the key is refused. A defect deep down counts as well, as in the last
    // row, where one threshold makes the whole card unreadable.
    const Case failures[] = {
        {"without tiers", R"({"source":"liteLLM","fetchedAtEpochSeconds":1,"version":"v",)"
                          R"("rates":{"m":{"standard":{"input":1,"output":1}}}})"},
        {"without output", R"({"source":"liteLLM","fetchedAtEpochSeconds":1,"version":"v",)"
                           R"("rates":{"m":{"standard":{"input":1},"tiers":[]}}})"},
        {"source in other case", R"({"source":"LiteLLM","fetchedAtEpochSeconds":1,"version":"v","rates":{}})"},
        {"unknown source", R"({"source":"openRouter","fetchedAtEpochSeconds":1,"version":"v","rates":{}})"},
        {"fetched time with a fraction", R"({"source":"liteLLM","fetchedAtEpochSeconds":1.5,"version":"v","rates":{}})"},
        {"rates as an array", R"({"source":"liteLLM","fetchedAtEpochSeconds":1,"version":"v","rates":[]})"},
        {"tier threshold as text", R"({"source":"liteLLM","fetchedAtEpochSeconds":1,"version":"v","rates":{"m":)"
                                   R"({"standard":{"input":1,"output":1},"tiers":[{"aboveInputTokens":"9",)"
                                   R"("components":{"input":1,"output":1}}]}}})"},
    };
    for (const auto& c : failures)
        EXPECT_FALSE(reads<CodexWorkValuePublicRateCard>(c.text)) << c.name;
}

TEST(CodexWorkValueTrackerTest, PersistedTrackerRecordsKeepOnlyWhatIsPresent)
{
    Tracker::PublicState state(QStringLiteral("v3"));
    const QByteArray bare = written(json::encodeValue(state));
    // A state made from a version alone carries a new calibration, while the empty lastValid and
    // retained get no key at all.
    EXPECT_EQ(bare, R"({"pricingVersion":"v3","calibration":)" + kNewCalibration + "}");
    const auto back = decoded<Tracker::PublicState>(bare);
    EXPECT_EQ(back.pricingVersion, u"v3");
    EXPECT_FALSE(back.lastValid || back.retained);
    EXPECT_FALSE(reads<Tracker::PublicState>(R"({"pricingVersion":"v3"})"));

    const QByteArray rate = R"({"accountKey":"acct","plan":"pro","durationMinutes":10080,"pricingVersion":"v3",)"
                            R"("usdPerPoint":4.8,"calibrationAt":1,"sourceResetAt":2,"sampleCount":3,"observedPoints":12.5})";
    const auto retained = decoded<Tracker::RetainedRate>(rate);
    EXPECT_FALSE(retained.creditsPerPoint.has_value());
    EXPECT_EQ(written(json::encodeValue(retained)), rate);
    QByteArray withoutPoints = rate;
    withoutPoints.replace(R"(,"observedPoints":12.5)", "");
    EXPECT_FALSE(reads<Tracker::RetainedRate>(withoutPoints));

    // A full public state keeps its last valid snapshot and retained rate.
    state.retained = retained;
    CodexWorkValueSnapshot snapshot;
    snapshot.pricingVersion = QStringLiteral("v3");
    state.lastValid = snapshot;
    const auto full = decoded<Tracker::PublicState>(written(json::encodeValue(state)));
    // An empty optional is unequal to a snapshot, so this also checks that lastValid is present.
    EXPECT_EQ(full.lastValid, snapshot);
    ASSERT_TRUE(full.retained);
    EXPECT_EQ(full.retained->usdPerPoint, 4.8);
}

TEST(CodexWorkValueTrackerTest, TearingDownTheProviderReaderCancelsItsRunningRead)
{
    // Declared outside the block so that the token outlives the reader and can still be asked
    // afterwards.
    std::shared_ptr<Cancellation> running;
    {
        auto reader = std::make_shared<CodexWorkValueProviderReader>(QUrl::fromLocalFile(QStringLiteral("/tmp/codex")));
        // The returned token stands for the running read. The second call gets none and must leave
        // scope and attempt time at those of the first, scope-1 and 100.
        running = reader->beginRead(QStringLiteral("scope-1"), 100);
        ASSERT_TRUE(running);
        EXPECT_FALSE(reader->beginRead(QStringLiteral("scope-2"), 101)) << "at most one read runs";
        EXPECT_EQ(reader->scope(), u"scope-1");
        EXPECT_EQ(reader->lastAttempt(), 100);
        EXPECT_TRUE(reader->isReading());

        // A tracker holds the one reader for its life; tearing the tracker down cancels nothing.
        {
            Tracker tracker(QUrl::fromLocalFile(QStringLiteral("/tmp/codex")), reader, std::nullopt,
                            [](std::int64_t) { return QList<CodexWorkValuePublicRateCard>{}; });
            EXPECT_EQ(tracker.providerReader, reader);
            EXPECT_EQ(tracker.calibration.lastReason, CodexWorkValueSnapshot::Reason::collecting);
            EXPECT_EQ(tracker.reader.homeURL(), QUrl::fromLocalFile(QStringLiteral("/tmp/codex")));
            // The window's events keep their fixed part and can be dropped; the reader can be replaced.
            CodexWorkValueCalibration::Delta delta;
            delta.tokens = 12;
            tracker.windowEvents.append(CodexWorkValueRecordedEvent(7, std::nullopt, delta));
            // Only this event has an allowance. Once the one at 7 is removed it comes first, so
            // allowance() can be dereferenced below.
            tracker.windowEvents.append(CodexWorkValueRecordedEvent(
                8, CodexWorkValueRecordedEvent::Allowance{40, 100, 10080, QStringLiteral("pro")}, delta));
            tracker.windowEvents.removeFirst();
            ASSERT_EQ(tracker.windowEvents.size(), 1);
            EXPECT_EQ(tracker.windowEvents.first().timestamp(), 8);
            EXPECT_EQ(tracker.windowEvents.first().allowance()->plan, u"pro");
            EXPECT_EQ(tracker.windowEvents.first().delta().tokens, 12);
            tracker.reader = CodexWorkValueUsageReader(QUrl::fromLocalFile(QStringLiteral("/tmp/other")));
            EXPECT_EQ(tracker.reader.homeURL().path(), u"/tmp/other");
        }
        // The tracker is gone, but the local reader still owns the object, so the read goes on.
        EXPECT_FALSE(running->isCancelled());
    }
    // Leaving the outer block released the last owner, and the reader's destruction cancelled the
    // token it had handed out.
    EXPECT_TRUE(running->isCancelled());

    // A finished read keeps its evidence; a stale one changes nothing.
    CodexWorkValueProviderReader reader(QUrl::fromLocalFile(QStringLiteral("/tmp/codex")));
    const auto first = reader.beginRead(std::nullopt, 5);
    CodexWorkValueSourceEvidence evidence;
    evidence.checkedAtEpochSeconds = 5;
    reader.finishRead(first, evidence);
    EXPECT_EQ(reader.cached(), evidence);
    EXPECT_FALSE(reader.isReading());
    CodexWorkValueSourceEvidence later = evidence;
    later.checkedAtEpochSeconds = 6;
    // The read is already finished, so its token no longer names a running one: the result with 6
    // is dropped and the cached one with 5 stays.
    reader.finishRead(first, later);
    EXPECT_EQ(reader.cached(), evidence);
    EXPECT_FALSE(CodexWorkValueProviderReader::redirectTarget(QUrl(QStringLiteral("https://elsewhere/"))));
}
