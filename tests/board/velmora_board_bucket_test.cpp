/*
 * Pins down the board's bucket and stage enums and the evidence record that carries a bucket:
 * their raw strings, display texts, hashes and JSON form. The tables list the expected values in
 * the order of allCases(), so a reordered, renamed or added case fails here. Raw strings matter
 * beyond display, since JSON stores them and reading refuses other spellings.
 */
#include "VelmoraRelay/board/velmora_board_bucket.h"
#include "VelmoraRelay/platform/json_coding.h"

#include "board/board_fixtures.h"
#include "model/english_language_scope.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(VelmoraBoardBucketTest, CasesRawStringsTitlesAndExplanations)
{
    // Titles and explanations are compared as English text, so the scope object must live until
    // the end of the test.
    test_support::EnglishLanguageScope english;
    struct Row {
        VelmoraBoardBucket bucket;
        const char* raw;
        const char* title;
        const char* explanation;
    };
    const Row rows[] = {
        {VelmoraBoardBucket::readyIfUnused, "readyIfUnused", "Ready if unused",
         "Recoverable state is proven; confirm no active task still uses it"},
        {VelmoraBoardBucket::review, "review", "Review",
         "Removal may be supported, but the retained work or result needs review"},
        {VelmoraBoardBucket::checkFirst, "checkFirst", "Check first",
         "Available evidence is incomplete; nothing is assumed disposable"},
        {VelmoraBoardBucket::pushFirst, "pushFirst", "Push first", "Work is not yet proven safely retained upstream"},
        {VelmoraBoardBucket::blocked, "blocked", "Blocked", "Active work or a blocking condition makes closure unsafe"},
        {VelmoraBoardBucket::primaryCheckout, "primaryCheckout", "Primary checkout",
         "The primary checkout is retained and never proposed for removal"},
    };
    // Stops on a size mismatch, since the loop below indexes allCases() by table row.
    ASSERT_EQ(velmora_board_bucket::allCases().size(), qsizetype(std::size(rows)));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].raw);
        EXPECT_EQ(velmora_board_bucket::allCases()[qsizetype(i)], rows[i].bucket);
        EXPECT_EQ(rawValue(rows[i].bucket), QLatin1String(rows[i].raw));
        EXPECT_EQ(velmora_board_bucket::fromRawValue(QString::fromLatin1(rows[i].raw)), rows[i].bucket);
        EXPECT_EQ(velmora_board_bucket::title(rows[i].bucket), QString::fromUtf8(rows[i].title));
        EXPECT_EQ(velmora_board_bucket::explanation(rows[i].bucket), QString::fromUtf8(rows[i].explanation));
        // The hash is that of the raw string under the same seed, not of the enum's number.
        EXPECT_EQ(qHash(rows[i].bucket, 3), qHash(QString::fromLatin1(rows[i].raw), 3));
    }
    // Matching is exact: other case, a hyphen, a leading space and the empty string each give no
    // bucket.
    for (const char* other : {"CheckFirst", "checkfirst", "check-first", " checkFirst", ""})
        EXPECT_FALSE(velmora_board_bucket::fromRawValue(QString::fromLatin1(other))) << other;
}

TEST(VelmoraBoardBucketTest, StagesRawStrings)
{
    const char* raws[] = {"decide", "preserve", "integrate", "retire"};
    ASSERT_EQ(velmora_tidewarden_stage::allCases().size(), 4);
    for (qsizetype i = 0; i < 4; ++i) {
        const VelmoraTidewardenStage stage = velmora_tidewarden_stage::allCases()[i];
        EXPECT_EQ(rawValue(stage), QLatin1String(raws[i]));
        EXPECT_EQ(velmora_tidewarden_stage::fromRawValue(QString::fromLatin1(raws[i])), stage);
    }
    EXPECT_FALSE(velmora_tidewarden_stage::fromRawValue(u"Retire"));
    // A stage encodes as a bare JSON string, not as an object.
    EXPECT_EQ(json::encodeJson(VelmoraTidewardenStage::integrate).value(), "\"integrate\"");
}

TEST(VelmoraBoardBucketTest, EvidenceJsonRoundTripAndRefusals)
{
    // The quotes in the note make the round trip cover escaping.
    const VelmoraTidewardenEvidence evidence{VelmoraBoardBucket::pushFirst, QStringLiteral("Local commits"),
                                             QStringLiteral("3 commits are not on any remote \"origin\"")};
    const QByteArray written = json::encodeJson(evidence).value();
    EXPECT_EQ(json::decodeJson<VelmoraTidewardenEvidence>(written).value(), evidence);
    const auto object = test_support::encodedObject(evidence);
    EXPECT_EQ(object.size(), 3u);
    EXPECT_EQ(object.at("bucket").as_string(), "pushFirst");

    struct Bad {
        const char* json;
        const char* path;
    };
    // Three rows drop one member each, and three hold a wrong spelling, a number and a null. The
    // error's path must name the member at fault.
    const Bad bad[] = {
        {R"({"label":"a","note":"b"})", "bucket"},
        {R"({"bucket":"review","note":"b"})", "label"},
        {R"({"bucket":"review","label":"a"})", "note"},
        {R"({"bucket":"CheckFirst","label":"a","note":"b"})", "bucket"},
        {R"({"bucket":"review","label":7,"note":"b"})", "label"},
        {R"({"bucket":"review","label":"a","note":null})", "note"},
    };
    for (const Bad& b : bad) {
        const auto result = json::decodeJson<VelmoraTidewardenEvidence>(QByteArray(b.json));
        ASSERT_FALSE(result) << b.json;
        EXPECT_EQ(result.error().path(), QLatin1String(b.path)) << b.json;
    }
}

TEST(VelmoraBoardBucketTest, EvidenceEqualityAndHashCoverEveryField)
{
    const VelmoraTidewardenEvidence a{VelmoraBoardBucket::review, QStringLiteral("Merged"), QStringLiteral("note one")};
    VelmoraTidewardenEvidence otherNote = a;
    otherNote.note = QStringLiteral("note two");
    VelmoraTidewardenEvidence otherLabel = a;
    otherLabel.label = QStringLiteral("Squashed");
    VelmoraTidewardenEvidence otherBucket = a;
    otherBucket.bucket = VelmoraBoardBucket::blocked;
    // Each copy differs from a in exactly one field, so a field left out of the comparison or the
    // hash shows up as a failure.
    for (const auto& other : {otherNote, otherLabel, otherBucket}) {
        EXPECT_NE(a, other);
        EXPECT_NE(qHash(a, 0), qHash(other, 0));
    }
    // Equal values must hash alike under one seed, checked here on a separate copy.
    EXPECT_EQ(qHash(a, 9), qHash(VelmoraTidewardenEvidence(a), 9));
}
