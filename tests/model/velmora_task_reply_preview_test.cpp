/*
 * A Markdown reply becomes one short line of plain text, which is kept with a completion time and
 * an expiry. The line extraction is checked first, then its byte limit. make() builds on that
 * extraction and adds the times, and JSON decoding sends the stored text through it again, so a
 * preview read back obeys the same rules as a new one. The later tests cover refused JSON,
 * printing that withholds the text, equality and hashing, and the user-info key that switches
 * previews on.
 */
#include "VelmoraRelay/model/velmora_task_reply_preview.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "model/local_reply_previews.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <QDebug>

#include <limits>
#include <sstream>

using namespace velmora;
using velmora::testing::localPreviews;

namespace {

// The quotes let a failure message tell an empty text from a missing one.
std::string show(const std::optional<QString>& text)
{
    return text ? "\"" + text->toStdString() + "\"" : std::string("(none)");
}

// Takes a string as the piece, not a single QChar, so that one repeat can be a whole cluster of
// code points such as an emoji with its modifier.
QString repeated(const QString& piece, int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

} // namespace

TEST(ReplyPreviewLine, FindsTheFirstDisplayableLineAsPlainText)
{
    struct Case {
        const char* reply;
        // Holds nullopt where no line of the reply can be shown, which is a different result from
        // an empty line.
        std::optional<const char*> line;
    };
    // A fence line is dropped but the code between fences is ordinary text, so the swift block
    // yields "let x = 1". Markers follow their own limits: six hashes make a heading and seven are
    // text; a quote mark works without a space after it, while a dash needs one, so "-word" stays
    // whole.
    const Case cases[] = {
        // Blank lines, fences, directives, citation tags and comments are passed over.
        {"\n  \t\n```\n::git-stage{cwd=\"/repo\"}\n<!-- hidden -->\n~~~\nFixed the bug.\nSecond line.",
         "Fixed the bug."},
        {"<oai-mem-citation id=\"1\">\nReal answer", "Real answer"},
        {"```swift\nlet x = 1\n```", "let x = 1"},
        // One leading block marker goes.
        {"## Done", "Done"},
        {"###### Six", "Six"},
        {"####### Seven", "####### Seven"},
        {"> quoted text", "quoted text"},
        {">tight quote", "tight quote"},
        {"- item", "item"},
        {"+ plus item", "plus item"},
        {"* star item", "star item"},
        {"12) twelfth", "twelfth"},
        {"3. third", "third"},
        {"-word keeps its dash", "-word keeps its dash"},
        {"1.5 million rows", "1.5 million rows"},
        // Only the first marker; what is left is read as inline text, never as another block.
        {"# # Nested heading", "# Nested heading"},
        {"> > nested quote", "> nested quote"},
        {"- - -", "- -"},
        {"1. 2. twice numbered", "2. twice numbered"},
        {"***", "***"},
        {"- ```not a fence", "```not a fence"},
        {"[ref]: https://example.com", "[ref]: https://example.com"},
        {"<div>block html</div>", "<div>block html</div>"},
        {"#", "#"},
        // Inline Markdown loses its markup.
        {"**Bold** and [a link](https://example.com/x) with `code`", "Bold and a link with code"},
        {"_emphasis_, ~~struck~~ and ![the alt](image.png)", "emphasis, struck and the alt"},
        {"See <https://example.com>", "See https://example.com"},
        {"\\*not emphasis\\* &amp; entities", "*not emphasis* & entities"},
        {"Inline <b>tags</b> stay", "Inline <b>tags</b> stay"},
        {"Spaces   inside\tare kept", "Spaces   inside\tare kept"},
        // A line that renders to nothing moves on to the next one.
        {"`   `\nNext line", "Next line"},
        {"[](https://example.com)\n![](image.png)\nAfter empty links", "After empty links"},
        // A bare marker without text after it is text itself.
        {"-  \nAfter the bare bullet", "-"},
        {"## \nAfter the bare heading", "##"},
        // Every line terminator ends a line.
        {"  \r\n\r  Text after CR LF  \r\n", "Text after CR LF"},
        {"First\u2028Second", "First"},
        {"\u2029\u0085\fAfter separators", "After separators"},
        // Nothing displayable.
        {"", std::nullopt},
        {"   \n\t\n", std::nullopt},
        {"```\n~~~\n::directive\n<!-- c -->\n<oai-mem-citation/>", std::nullopt},
        {"`  `\n[](https://example.com)\n![](image.png)\n> ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const auto line = replyPreviewLine(QString::fromUtf8(c.reply));
        // Both sides are compared as optionals, so an empty line returned where nullopt is
        // expected still fails.
        const std::optional<QString> expected =
            c.line ? std::optional<QString>(QString::fromUtf8(*c.line)) : std::nullopt;
        EXPECT_EQ(line, expected) << show(line);
        // The static member and the free function must give the same answer for each reply.
        EXPECT_EQ(VelmoraTaskReplyPreview::previewLine(QString::fromUtf8(c.reply)), line);
    }
}

// The budget is counted in UTF-8 bytes, but the cut falls between whole visible characters, so a
// result may end a few bytes short of 320.
TEST(ReplyPreviewLine, CutsAt320Utf8BytesBetweenCharacters)
{
    const QString thumbsUp = QStringLiteral("👍🏽");            // 8 bytes, one character
    const QString family = QStringLiteral("👨‍👩‍👧");               // 18 bytes, one character
    const QString accented = QStringLiteral("e\u0301");      // 3 bytes, one character
    struct Case {
        QString line;
        QString expected;
    };
    // Worked through: "a" and 40 thumbs would take 1 + 40 × 8 = 321 bytes, so 39 stay, 313 bytes
    // in all. After "xx" 318 bytes are left; 17 families take 306 of them, and an eighteenth would
    // bring the total to 326. The accented letter takes 3 bytes, so 106 of them fill 318.
    const Case cases[] = {
        {repeated(QStringLiteral("a"), 400), repeated(QStringLiteral("a"), 320)},
        {repeated(QStringLiteral("a"), 320), repeated(QStringLiteral("a"), 320)},
        // 3-byte characters: 106 fit (318 bytes).
        {repeated(QStringLiteral("汉"), 200), repeated(QStringLiteral("汉"), 106)},
        {QStringLiteral("ab") + repeated(QStringLiteral("汉"), 200), QStringLiteral("ab") + repeated(QStringLiteral("汉"), 106)},
        // Exactly 320 bytes of emoji with modifiers, and one byte too many.
        {repeated(thumbsUp, 40), repeated(thumbsUp, 40)},
        {QStringLiteral("a") + repeated(thumbsUp, 40), QStringLiteral("a") + repeated(thumbsUp, 39)},
        {QStringLiteral("xx") + repeated(family, 20), QStringLiteral("xx") + repeated(family, 17)},
        {repeated(accented, 120), repeated(accented, 106)},
        // The markup does not count: the cut applies to the rendered text.
        {QStringLiteral("**") + repeated(QStringLiteral("b"), 330) + QStringLiteral("**"), repeated(QStringLiteral("b"), 320)},
        {QStringLiteral("## ") + repeated(QStringLiteral("c"), 330), repeated(QStringLiteral("c"), 320)},
    };
    for (const Case& c : cases) {
        const auto line = replyPreviewLine(c.line);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(*line, c.expected) << line->size();
        // Checks the limit itself, apart from the expected text, so a wrongly written row cannot
        // hide a line that is too long.
        EXPECT_LE(line->toUtf8().size(), 320);
    }
    // A single character longer than the budget leaves nothing to show.
    const QString hugeCluster = QStringLiteral("a") + repeated(QStringLiteral("\u0301"), 200);
    // The cluster is 1 + 200 × 2 = 401 bytes and cannot be split. The search does not go on to
    // "next" here, unlike after a line that renders to nothing: the first displayable line is
    // chosen before it is cut.
    EXPECT_EQ(replyPreviewLine(hugeCluster + QStringLiteral("\nnext")), std::nullopt);
}

TEST(VelmoraTaskReplyPreview, MakeTiesTheExpiryToTheCompletion)
{
    // The text passes through the line extraction, so the heading marker and the second line are
    // gone from the preview.
    const auto preview = VelmoraTaskReplyPreview::make(u"## All tests pass\nDetails follow", 1'000);
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->text, QStringLiteral("All tests pass"));
    EXPECT_EQ(preview->completedAtEpochSeconds, 1'000);
    // A preview lasts 2,592,000 seconds from the completion, which is 30 days of 86,400 seconds.
    EXPECT_EQ(preview->expiresAtEpochSeconds, 1'000 + 2'592'000);

    // A reply without a displayable line makes no preview, however good its completion time is.
    EXPECT_FALSE(VelmoraTaskReplyPreview::make(u"```\n", 1'000).has_value());
    // An expiry that is not a positive time, or that does not fit at all, makes no preview.
    EXPECT_FALSE(VelmoraTaskReplyPreview::make(u"Done", -2'592'000).has_value());
    // The test is on the expiry, not on the completion: -2,592,000 gives an expiry of 0 and is
    // refused, while one second later gives 1 and passes although the completion itself is
    // negative.
    EXPECT_TRUE(VelmoraTaskReplyPreview::make(u"Done", -2'591'999).has_value());
    // Adding 30 days to the largest 64-bit value would overflow, so the sum has to be guarded
    // before it is formed. The smallest value does not overflow; its expiry is simply negative.
    EXPECT_FALSE(VelmoraTaskReplyPreview::make(u"Done", std::numeric_limits<std::int64_t>::max()).has_value());
    EXPECT_FALSE(VelmoraTaskReplyPreview::make(u"Done", std::numeric_limits<std::int64_t>::min()).has_value());
}

TEST(VelmoraTaskReplyPreview, JsonRoundTripAndDefaults)
{
    // The two times are not 30 days apart on purpose of the round trip: decoding must return the
    // stored expiry as it is and not work it out again from the completion.
    const VelmoraTaskReplyPreview preview{QStringLiteral("Done ✅"), 5'000, 1'990};
    const auto bytes = json::encodeJson(preview);
    ASSERT_TRUE(bytes.has_value());
    // Comparing the whole byte string pins the key order, the compact spacing and the emoji
    // written as plain UTF-8.
    EXPECT_EQ(*bytes, QByteArray(R"({"text":"Done ✅","expiresAtEpochSeconds":5000,"completedAtEpochSeconds":1990})"));
    EXPECT_EQ(json::decodeJson<VelmoraTaskReplyPreview>(*bytes).value(), preview);

    // Data without a completion time still decodes, with 0 in its place, and an unknown key is
    // ignored.
    const auto withoutCompletion =
        json::decodeJson<VelmoraTaskReplyPreview>(R"({"text":"Done","expiresAtEpochSeconds":7,"extra":1})");
    ASSERT_TRUE(withoutCompletion.has_value());
    EXPECT_EQ(*withoutCompletion, (VelmoraTaskReplyPreview{QStringLiteral("Done"), 7, 0}));

    // The stored text goes through the line extraction again.
    const auto reextracted = json::decodeJson<VelmoraTaskReplyPreview>(
        R"({"text":"\n## **Done**\nmore","expiresAtEpochSeconds":7,"completedAtEpochSeconds":null})");
    ASSERT_TRUE(reextracted.has_value());
    EXPECT_EQ(reextracted->text, QStringLiteral("Done"));
    // An explicit null is read like a missing completion time.
    EXPECT_EQ(reextracted->completedAtEpochSeconds, 0);
}

TEST(VelmoraTaskReplyPreview, RejectsStoredPreviewsThatFailItsChecks)
{
    using Kind = json::DecodingError::Kind;
    struct Case {
        const char* json;
        Kind kind;
        // The key at which the error is reported; it is empty when the top-level value itself has
        // the wrong type.
        const char* path;
    };
    // A zero or negative expiry is reported at "text", just like a text with nothing to show,
    // because both end in the same corrupt-data error. Missing, null and wrongly typed values name
    // their own key. A null text is an error, although a null completion time is accepted
    // elsewhere.
    const Case cases[] = {
        {R"({"text":"Done","expiresAtEpochSeconds":0})", Kind::dataCorrupted, "text"},
        {R"({"text":"Done","expiresAtEpochSeconds":-1})", Kind::dataCorrupted, "text"},
        {R"({"text":"   ","expiresAtEpochSeconds":5})", Kind::dataCorrupted, "text"},
        {R"({"text":"```","expiresAtEpochSeconds":5})", Kind::dataCorrupted, "text"},
        {R"({"text":"::directive\n<!-- x -->","expiresAtEpochSeconds":5})", Kind::dataCorrupted, "text"},
        {R"({"expiresAtEpochSeconds":5})", Kind::keyNotFound, "text"},
        {R"({"text":"Done"})", Kind::keyNotFound, "expiresAtEpochSeconds"},
        {R"({"text":null,"expiresAtEpochSeconds":5})", Kind::valueNotFound, "text"},
        {R"({"text":3,"expiresAtEpochSeconds":5})", Kind::typeMismatch, "text"},
        {R"({"text":"Done","expiresAtEpochSeconds":"5"})", Kind::typeMismatch, "expiresAtEpochSeconds"},
        {R"({"text":"Done","expiresAtEpochSeconds":5,"completedAtEpochSeconds":true})", Kind::typeMismatch,
         "completedAtEpochSeconds"},
        {R"(["Done",5])", Kind::typeMismatch, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto result = json::decodeJson<VelmoraTaskReplyPreview>(c.json);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), c.kind);
        EXPECT_EQ(result.error().path(), QString::fromLatin1(c.path));
        // The fixed message belongs to the preview's own check; for the other kinds just the kind
        // and path are pinned.
        if (c.kind == Kind::dataCorrupted) {
            EXPECT_EQ(result.error().message(), QStringLiteral("Invalid local reply preview"));
        }
    }
}

TEST(VelmoraTaskReplyPreview, NeverShowsItsTextWhenPrinted)
{
    const VelmoraTaskReplyPreview preview{QStringLiteral("secret reply"), 5, 1};
    // The description is static and so has no access to an instance's text.
    EXPECT_EQ(VelmoraTaskReplyPreview::description(), QStringLiteral("LocalReplyPreview(<redacted>)"));
    std::ostringstream stream;
    stream << preview;
    EXPECT_EQ(stream.str(), "LocalReplyPreview(<redacted>)");
    QString debugText;
    // The temporary QDebug finishes writing when it is destroyed at the end of this statement, so
    // the string is read only afterwards. QDebug puts a space after each item, hence the trimmed()
    // below.
    QDebug(&debugText) << preview;
    EXPECT_EQ(debugText.trimmed(), QStringLiteral("LocalReplyPreview(<redacted>)"));
}

TEST(VelmoraTaskReplyPreview, EqualityAndHashUseAllThreeFields)
{
    const VelmoraTaskReplyPreview base{QStringLiteral("Done"), 5'000, 1'990};
    VelmoraTaskReplyPreview other = base;
    EXPECT_EQ(base, other);
    EXPECT_EQ(qHash(base, 3), qHash(other, 3));
    // Each pass starts from a fresh copy and changes a single field, so a field left out of the
    // comparison or the hash shows up under its own number.
    for (int field = 0; field < 3; ++field) {
        other = base;
        if (field == 0)
            other.text = QStringLiteral("done");
        if (field == 1)
            other.expiresAtEpochSeconds += 1;
        if (field == 2)
            other.completedAtEpochSeconds = 0;
        EXPECT_NE(base, other) << field;
        // Unequal values may share a hash in general; these particular values must differ under
        // seed 3.
        EXPECT_NE(qHash(base, 3), qHash(other, 3)) << field;
    }
}

TEST(LocalReplyPreviewsKey, OnlyABooleanTrueSwitchesPreviewsOn)
{
    // The key's text is pinned because callers may set it by name.
    EXPECT_EQ(localReplyPreviewsUserInfoKey(), QStringLiteral("velmoraLocalReplyPreviews"));
    EXPECT_TRUE(localReplyPreviewsEnabled(localPreviews()));
    EXPECT_FALSE(localReplyPreviewsEnabled(json::CodingUserInfo{}));
    // QVariant would turn both 1 and "true" into true through toBool(), so the check has to look
    // at the stored type as well as the value.
    for (const QVariant& value : {QVariant(false), QVariant(1), QVariant(QStringLiteral("true")), QVariant()}) {
        json::CodingUserInfo info;
        info.set(localReplyPreviewsUserInfoKey(), value);
        EXPECT_FALSE(localReplyPreviewsEnabled(info)) << value.typeName();
    }
}
