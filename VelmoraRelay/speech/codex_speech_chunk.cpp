/*
 * Splits text into paragraphs, those into sentences and overlong sentences into pieces, then joins
 * neighbouring pieces again as long as they fit the limit. Joining stops at a paragraph's end, so
 * a chunk holds text of one paragraph only. Lengths are counted in grapheme clusters, while
 * cutting positions within strings are UTF-16 offsets; the two must not be mixed.
 */
#include "VelmoraRelay/speech/codex_speech_chunk.h"

#include "VelmoraRelay/speech/codex_speech_lines.h"

#include "VelmoraRelay/platform/text_cuts.h"

#include <QRegularExpression>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace velmora {

namespace {

QStringList paragraphs(QStringView text)
{
    QStringList out;
    for (const QString& line : speech_text::splitAtLineBreaks(text)) {
        const QString part = line.trimmed();
        if (!part.isEmpty())
            out.append(part);
    }
    return out;
}

// ICU reports boundaries as UTF-16 offsets, which are also QString indexes, so they can go
// straight into mid(). Should ICU fail to supply an iterator, the whole paragraph counts as one
// sentence and pieces() still keeps it within the limit.
QStringList sentences(const QString& paragraph)
{
    QStringList out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status)) {
        const icu::UnicodeString text(reinterpret_cast<const UChar*>(paragraph.utf16()), int32_t(paragraph.size()));
        iterator->setText(text);
        int32_t start = iterator->first();
        for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next()) {
            const QString sentence = paragraph.mid(start, end - start).trimmed();
            if (!sentence.isEmpty())
                out.append(sentence);
        }
    }
    if (out.isEmpty())
        out.append(paragraph);
    return out;
}

} // namespace

QStringList CodexSpeechChunk::pieces(QStringView sentence, qsizetype maxCharacters)
{
    // A sentence that fits is returned untouched, inner spacing included; only the longer ones are
    // split at white space and rejoined with single spaces.
    if (graphemeCount(sentence) <= maxCharacters)
        return {sentence.toString()};
    QStringList out;
    QString current;
    qsizetype currentCount = 0;
    for (const QString& split : sentence.toString().split(QRegularExpression(QStringLiteral("\\s+"),
                                                                               QRegularExpression::UseUnicodePropertiesOption),
                                                          Qt::SkipEmptyParts)) {
        QString word = split;
        qsizetype wordCount = graphemeCount(word);
        if (wordCount > maxCharacters) {
            if (!current.isEmpty())
                out.append(current);
            current.clear();
            currentCount = 0;
            // A word longer than the limit is cut hard: 25 characters at a limit of 10 give 10, 10
            // and a rest of 5, which later words may join. The loop stops at or below the limit,
            // so the rest is not empty. It needs a limit of at least 1, since with 0 the count
            // would not shrink.
            while (wordCount > maxCharacters) {
                const QString head = prefixGraphemes(word, maxCharacters);
                out.append(head);
                word = word.mid(head.size());
                wordCount -= maxCharacters;
            }
        }
        if (current.isEmpty()) {
            current = word;
            currentCount = wordCount;
        } else if (currentCount + 1 + wordCount > maxCharacters) {
            // The 1 is the joining space. At a limit of 10, "hello" and "brave" would need 5 + 1 +
            // 5 = 11, so "hello" is closed and "brave" starts the next piece.
            out.append(current);
            current = word;
            currentCount = wordCount;
        } else {
            current += u' ' + word;
            currentCount += 1 + wordCount;
        }
    }
    if (!current.isEmpty())
        out.append(current);
    return out;
}

QList<CodexSpeechChunk> CodexSpeechChunk::chunks(QStringView text, qsizetype maxCharacters)
{
    QList<CodexSpeechChunk> out;
    for (const QString& paragraph : paragraphs(text)) {
        QString current;
        for (const QString& sentence : sentences(paragraph)) {
            for (const QString& piece : pieces(sentence, maxCharacters)) {
                const QString candidate = current.isEmpty() ? piece : current + u' ' + piece;
                if (graphemeCount(candidate) > maxCharacters) {
                    // The chunk is closed as `sentence` even when the cut fell inside a long
                    // sentence, because there is no separate boundary for that.
                    if (!current.isEmpty())
                        out.append({current, Boundary::sentence});
                    current = piece;
                } else {
                    current = candidate;
                }
            }
        }
        if (!current.isEmpty())
            out.append({current, Boundary::paragraph});
    }
    // The final chunk was marked `paragraph` by the loop and is relabelled here, so two short
    // paragraphs come out as `paragraph` and `end`.
    if (!out.isEmpty())
        out.last().boundary = Boundary::end;
    return out;
}

} // namespace velmora
