// Cutting speech text into chunks along paragraphs, sentences and words.
#include "VelmoraRelay/speech/codex_speech_chunk.h"

#include "VelmoraRelay/platform/text_cuts.h"

#include <gtest/gtest.h>

using namespace velmora;
using Boundary = CodexSpeechChunk::Boundary;

TEST(SpeechChunks, EmptyAndShortTexts)
{
    EXPECT_TRUE(CodexSpeechChunk::chunks(u"", 700).isEmpty());
    // Text of nothing but whitespace and line breaks gives no chunk at all, not an empty one.
    EXPECT_TRUE(CodexSpeechChunk::chunks(u" \n\t\r\n ", 700).isEmpty());
    EXPECT_EQ(CodexSpeechChunk::chunks(u"Hello there.", 700), (QList<CodexSpeechChunk>{{QStringLiteral("Hello there."), Boundary::end}}));
    // A single line break already ends a paragraph, and CR LF counts as one break.
    EXPECT_EQ(CodexSpeechChunk::chunks(u"One.\r\nTwo.", 700),
              (QList<CodexSpeechChunk>{{QStringLiteral("One."), Boundary::paragraph}, {QStringLiteral("Two."), Boundary::end}}));
    // Sentences that fit together share a chunk and are rejoined with one space, so the run of
    // three spaces shrinks.
    EXPECT_EQ(CodexSpeechChunk::chunks(u"First one.   Second one! Third?", 700),
              (QList<CodexSpeechChunk>{{QStringLiteral("First one. Second one! Third?"), Boundary::end}}));
}

TEST(SpeechChunks, LongParagraphsSplitAtSentencesThenWords)
{
    QString paragraph;
    // Each sentence is 98 equal letters and a full stop, so ten exceed 700 while seven joined by
    // spaces take 7 * 99 + 6 = 699. A different letter per sentence makes a lost or reordered one
    // visible in the join below.
    for (int i = 0; i < 10; ++i)
        paragraph += QString(98, QChar(char16_t(u'a' + i))) + QStringLiteral(". ");
    const auto chunks = CodexSpeechChunk::chunks(paragraph, 700);
    ASSERT_GE(chunks.size(), 2);
    EXPECT_EQ(chunks.first().boundary, Boundary::sentence);
    EXPECT_EQ(chunks.last().boundary, Boundary::end);
    QStringList texts;
    for (const auto& chunk : chunks) {
        EXPECT_LE(graphemeCount(chunk.text), 700);
        texts.append(chunk.text);
    }
    EXPECT_EQ(texts.join(u' '), paragraph.trimmed());

    // A word longer than the limit is cut inside: 1500 = 700 + 700 + 100. The cuts are marked as
    // sentence boundaries too.
    const auto word = CodexSpeechChunk::chunks(QString(1500, u'w'), 700);
    ASSERT_EQ(word.size(), 3);
    EXPECT_EQ(word[0], (CodexSpeechChunk{QString(700, u'w'), Boundary::sentence}));
    EXPECT_EQ(word[1], (CodexSpeechChunk{QString(700, u'w'), Boundary::sentence}));
    EXPECT_EQ(word[2], (CodexSpeechChunk{QString(100, u'w'), Boundary::end}));
}

TEST(SpeechChunks, ASentenceOfExactlyTheLimitFits)
{
    EXPECT_EQ(CodexSpeechChunk::pieces(u"ab  cd", 6), QStringList{QStringLiteral("ab  cd")});
    // Over the limit, the sentence is split into words joined by single spaces.
    EXPECT_EQ(CodexSpeechChunk::pieces(u"ab  cde", 6), QStringList{QStringLiteral("ab cde")});
    EXPECT_EQ(CodexSpeechChunk::pieces(u"ab  cdef", 6), (QStringList{QStringLiteral("ab"), QStringLiteral("cdef")}));
    // The seven letters of the long word are cut into bcd and efg, and the leftover h still has
    // room for the next word.
    EXPECT_EQ(CodexSpeechChunk::pieces(u"a bcdefgh i", 3),
              (QStringList{QStringLiteral("a"), QStringLiteral("bcd"), QStringLiteral("efg"), QStringLiteral("h i")}));
    // Characters are grapheme clusters, not code units.
    const QString flags = QStringLiteral("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7");
    // Four code points in eight code units, but only two flags, so the text fits a limit of 2.
    EXPECT_EQ(CodexSpeechChunk::pieces(flags, 2), QStringList{flags});
}
