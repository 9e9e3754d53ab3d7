// Preparing agent replies as speech text, and building the document of a final reply.
#include "VelmoraRelay/speech/codex_speech_text.h"

#include "VelmoraRelay/codex/codex_runtime_thread.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::speech_text;

namespace {

// Takes the place of a fenced block in the spoken text, whether or not a description of the code
// goes before it.
const QString kPointer = QStringLiteral("You can see the code in our conversation history.");

QString spoken(const QString& reply, bool describe = false) { return prepareSpeechText(reply, describe); }

} // namespace

TEST(SpeechText, AReplyOfOnlyAFencedBlockIsThePointerOrTheDescription)
{
    const QString reply = QStringLiteral("```swift\nlet x = 1\n```");
    EXPECT_EQ(spoken(reply), kPointer);
    // The language after the fence becomes part of the sentence; without one the word is simply
    // left out, as the next check shows.
    EXPECT_EQ(spoken(reply, true), QStringLiteral("The response includes a swift code example. ") + kPointer);
    EXPECT_EQ(spoken(QStringLiteral("```\ncode\n```"), true), QStringLiteral("The response includes a code example. ") + kPointer);
    EXPECT_EQ(spoken(QStringLiteral("## Setup\n```json\n{}\n```"), true),
              QStringLiteral("Setup The response includes a json code example about Setup. ") + kPointer);
    // A reply of nothing but code still makes a document, because the pointer sentence is text to
    // speak.
    EXPECT_TRUE(makeSpeechDocument(QStringLiteral("t"), QStringLiteral("T"), CodexFinalResponse{QStringLiteral("r"), reply, 5}));
}

TEST(SpeechText, FencesOpenAndCloseByTheirMarkerAndLength)
{
    struct Case {
        const char* reply;
        const char* expected;
    };
    // A closing run must use the marker that opened the block, be at least as long, and have
    // nothing after it. Lines that miss any of these stay part of the code and are not spoken.
    const Case cases[] = {
        // Four tildes close three; backticks do not.
        {"~~~\na\n```\nb\n~~~~\nafter", "You can see the code in our conversation history. after"},
        // A closing line with a word after the run does not close.
        {"```\na\n``` word\nstill code\n```\nafter", "You can see the code in our conversation history. after"},
        // Two backticks never open a block.
        {"``\nnot code\n``", "not code"},
        // Indented by spaces and tabs, a fence still opens.
        {"before\n  \t```\ncode\n```\nafter", "before You can see the code in our conversation history. after"},
        // A block that never closes drops everything after it.
        {"text\n```\nnever\nclosed", "text You can see the code in our conversation history."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spoken(QString::fromUtf8(c.reply)), QString::fromUtf8(c.expected)) << c.reply;
}

TEST(SpeechText, TheFenceLanguageIsItsFirstWordCutTo32Characters)
{
    EXPECT_EQ(codeFence(u"```"), (CodeFence{u'`', 3, QString()}));
    // Spaces before the language are skipped and words after the first are dropped.
    EXPECT_EQ(codeFence(u"~~~~ python  extra"), (CodeFence{u'~', 4, QStringLiteral("python")}));
    EXPECT_EQ(codeFence(QStringLiteral("```") + QString(40, u'x'))->language, QString(32, u'x'));
    EXPECT_FALSE(codeFence(u"``"));
    // The marker must be the very first character here, although an indented fence in a whole
    // reply does open a block. A line therefore has to lose its indentation before it is passed
    // in.
    EXPECT_FALSE(codeFence(u" ```"));
}

TEST(SpeechText, MarkdownBecomesRunningText)
{
    struct Case {
        const char* reply;
        const char* expected;
    };
    // Some rows are easy to break: a link without text stays as written, only the "1." form of
    // numbering is removed and not "2)", underscores vanish even inside words, a tag may run
    // across a line break, and a citation goes together with its content.
    const Case cases[] = {
        {"![a cat](https://x/cat.png)", "a cat"},
        {"see [the docs](https://x/docs)", "see the docs"},
        {"[](https://x) stays", "[](https://x) stays"},
        {"| a | b |", ", a , b ,"},
        {"1. first\n2) second", "first 2) second"},
        {"my_file_name and **bold**", "myfilename and bold"},
        {"a<br>b and <span\nclass=x>c", "a b and c"},
        {"::directive-name{x=1}\nkept", "kept"},
        {"# Title\n> quoted\n- bullet\n* star", "Title quoted bullet star"},
        {"<oai-mem-citation>one\ntwo</oai-mem-citation>spoken", "spoken"},
        {"  \n\t ", ""},
        {"<oai-mem-citation>only</oai-mem-citation>", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spoken(QString::fromUtf8(c.reply)), QString::fromUtf8(c.expected)) << c.reply;
}

TEST(SpeechText, OnlyRealHeadingsNameTheCodeDescription)
{
    const QString code = QStringLiteral("\n```\nx\n```");
    // Seven hashes are one too many for a heading, and "#word" below lacks the space. Both keep
    // their hashes in the spoken text, and the description gets no "about".
    EXPECT_EQ(spoken(QStringLiteral("####### seven") + code, true),
              QStringLiteral("####### seven The response includes a code example. ") + kPointer);
    EXPECT_EQ(spoken(QStringLiteral("#word") + code, true), QStringLiteral("#word The response includes a code example. ") + kPointer);
    // The heading stays in force across blocks until the next heading.
    EXPECT_EQ(spoken(QStringLiteral("### Build\n```\na\n```\ntext\n```\nb\n```"), true),
              QStringLiteral("Build The response includes a code example about Build. ") + kPointer
                  + QStringLiteral(" text The response includes a code example about Build. ") + kPointer);
}

TEST(SpeechText, TextsAndTitlesAreCutBetweenCharactersByUtf8Length)
{
    // One character of four UTF-8 bytes, held as two UTF-16 units in a QString, so a cut by units
    // could split it.
    const QString four = QStringLiteral("\U0001F600");
    // 49,151 + 4 bytes is three over the limit. One byte would still fit but the character would
    // not, so it is dropped whole.
    EXPECT_EQ(truncated(QString(49'151, u'a') + four, 49'152), QString(49'151, u'a'));
    // The same limit applies to a whole prepared reply: uncut, this one would have 49,153 units.
    EXPECT_EQ(spoken(QString(49'151, u'a') + four).size(), 49'151);
    EXPECT_EQ(truncated(QString(600, u'a'), 512).size(), 512);
    // Each euro sign takes three bytes, so 170 of them fit into 512 and fill 510.
    EXPECT_EQ(truncated(QString(300, u'\u20AC'), 512).toUtf8().size(), 510);
}

TEST(SpeechText, DocumentsCarryBothTextsTheCutTitleAndThePreview)
{
    const CodexFinalResponse reply{QStringLiteral("resp-9"), QStringLiteral("## Result\nAll **done**.\n```sh\nmake\n```"), 1234};
    const auto document = makeSpeechDocument(QStringLiteral("thread-1"), QString(600, u't'), reply);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->threadID, QStringLiteral("thread-1"));
    EXPECT_EQ(document->responseID, QStringLiteral("resp-9"));
    EXPECT_EQ(document->completedAtEpochSeconds, 1234);
    EXPECT_EQ(document->title.size(), 512);
    EXPECT_EQ(document->speechText,
              QStringLiteral("Result All done. The response includes a sh code example about Result. ") + kPointer);
    // Differs from the text above only in the sentence about the code; the pointer is in both.
    EXPECT_EQ(document->speechTextWithoutCodeDescriptions, QStringLiteral("Result All done. ") + kPointer);
    // The preview holds the heading's words alone, without its hashes and without the body below
    // it.
    EXPECT_EQ(document->replyPreview, QStringLiteral("Result"));

    // There is no document without a reply, nor for a reply that is only whitespace.
    EXPECT_FALSE(makeSpeechDocument(QStringLiteral("t"), QStringLiteral("T"), std::nullopt));
    EXPECT_FALSE(makeSpeechDocument(QStringLiteral("t"), QStringLiteral("T"), CodexFinalResponse{QStringLiteral("r"), QStringLiteral("   "), 1}));
}
