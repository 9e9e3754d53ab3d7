/*
 * Reduces a Markdown-like reply to one line of plain text and builds the document to be spoken
 * from it. replacingCodeBlocks first walks the reply line by line and swaps fenced code for a
 * sentence; prepareSpeechText then applies a fixed series of regular expressions, whose order
 * matters, and cuts the result to a byte budget. makeSpeechDocument runs this twice, with and
 * without code descriptions, and adds title, preview and IDs.
 */
#include "VelmoraRelay/speech/codex_speech_text.h"

#include "VelmoraRelay/speech/codex_speech_lines.h"

#include "VelmoraRelay/codex/codex_runtime_thread.h"
#include "VelmoraRelay/model/velmora_task_reply_preview.h"
#include "VelmoraRelay/platform/text_cuts.h"

#include <QStringList>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

namespace velmora::speech_text {

namespace {

const QString kPointer = QStringLiteral("You can see the code in our conversation history.");

// ICU and Qt both hold UTF-16, so the units are copied without conversion and an offset reported
// by ICU can index the QString directly, as replacingCodeBlocks does with prefixMatch.
icu::UnicodeString icuText(QStringView text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString qtText(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// One compiled ICU pattern; a pattern that does not compile matches nothing.
class Pattern {
public:
    Pattern(const char16_t* pattern, uint32_t flags = 0)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_pattern.reset(icu::RegexPattern::compile(icu::UnicodeString(pattern), flags, status));
        if (U_FAILURE(status))
            m_pattern.reset();
    }

    QString replaceAll(const QString& text, const char16_t* replacement) const
    {
        // A missing pattern or a failed match returns the input unchanged, so one failing step
        // leaves its markup in place but loses no text.
        if (!m_pattern)
            return text;
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString input = icuText(text);
        // The matcher refers to the input string without copying it, so the input is a named local
        // that outlives the matcher.
        std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(input, status));
        if (U_FAILURE(status))
            return text;
        const icu::UnicodeString result = matcher->replaceAll(icu::UnicodeString(replacement), status);
        return U_FAILURE(status) ? text : qtText(result);
    }

    // The length of the match at the start of the text, or none.
    std::optional<qsizetype> prefixMatch(QStringView text) const
    {
        if (!m_pattern)
            return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString input = icuText(text);
        std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(input, status));
        if (U_FAILURE(status) || !matcher->lookingAt(status) || U_FAILURE(status))
            return std::nullopt;
        return qsizetype(matcher->end(status));
    }

private:
    std::unique_ptr<icu::RegexPattern> m_pattern;
};

// Spaces (any space separator) and tabs, not line breaks.
bool isInlineSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QStringView trimInlineSpace(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isInlineSpace(text[begin]))
        ++begin;
    while (end > begin && isInlineSpace(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString description(const QString& language, const QString& heading)
{
    QString line = QStringLiteral("The response includes");
    line += language.isEmpty() ? QStringLiteral(" a code example") : QStringLiteral(" a ") + language + QStringLiteral(" code example");
    if (!heading.isEmpty())
        line += QStringLiteral(" about ") + heading;
    return line + QStringLiteral(". ") + kPointer;
}

} // namespace

// For example, a line of four backticks followed by "js title" gives length 4 and language "js",
// the first word only. Two backticks give none, since a run that short is inline code.
std::optional<CodeFence> codeFence(QStringView line)
{
    if (line.isEmpty() || (line[0] != u'`' && line[0] != u'~'))
        return std::nullopt;
    const QChar marker = line[0];
    qsizetype run = 0;
    while (run < line.size() && line[run] == marker)
        ++run;
    if (run < 3)
        return std::nullopt;
    const QString info = line.mid(run).toString().trimmed();
    const QStringList words = info.split(u' ', Qt::SkipEmptyParts);
    const QString language = words.isEmpty() ? QString() : prefixGraphemes(words.first(), 32);
    return CodeFence{marker, run, language};
}

QString replacingCodeBlocks(QStringView text, bool describeCode)
{
    static const Pattern heading(u"^\\s{0,3}#{1,6}\\s+");
    QStringList out;
    QString lastHeading;
    std::optional<CodeFence> open;
    for (const QString& line : splitAtLineBreaks(text)) {
        if (open) {
            const QStringView trimmed = trimInlineSpace(line);
            qsizetype run = 0;
            while (run < trimmed.size() && trimmed[run] == open->marker)
                ++run;
            // Closing takes the opening marker, at least as many of them, and nothing else on the
            // line. A fence opened with four backticks therefore survives a line of three and ends
            // at one of four or five. Without a closing line the rest of the reply is dropped.
            if (run >= open->length && run == trimmed.size())
                open.reset();
            // Skips code lines and the closing fence alike, so a "# comment" inside code is never
            // taken for a heading.
            continue;
        }
        qsizetype indent = 0;
        while (indent < line.size() && (line[indent] == u' ' || line[indent] == u'\t'))
            ++indent;
        if (const std::optional<CodeFence> fence = codeFence(QStringView(line).mid(indent))) {
            open = fence;
            // The heading goes in with its Markdown still on it; the later stages of
            // prepareSpeechText clean this sentence along with the rest.
            out.append(describeCode ? description(fence->language, lastHeading) : kPointer);
            continue;
        }
        // For "## Setup" the match covers 3 units, leaving "Setup" for the descriptions of later
        // code blocks. The line itself is still kept as text.
        if (const std::optional<qsizetype> marks = heading.prefixMatch(line))
            lastHeading = line.mid(*marks).trimmed();
        out.append(line);
    }
    return out.join(u'\n');
}

QString truncated(QStringView text, qsizetype maxUTF8Bytes) { return truncateToUtf8Bytes(text, maxUTF8Bytes); }

QString prepareSpeechText(QStringView text, bool describeCode)
{
    static const Pattern citations(u"<oai-mem-citation>.*?</oai-mem-citation>", UREGEX_DOTALL);
    static const Pattern directives(u"(?m)^::[A-Za-z0-9_-]+.*$");
    static const Pattern images(u"!\\[([^]]*)\\]\\([^)]+\\)");
    static const Pattern links(u"\\[([^]]+)\\]\\([^)]+\\)");
    static const Pattern headings(u"(?m)^\\s{0,3}#{1,6}\\s+");
    static const Pattern quotes(u"(?m)^\\s*>\\s?");
    static const Pattern bullets(u"(?m)^\\s*[-+*]\\s+");
    static const Pattern numbers(u"(?m)^\\s*\\d+\\.\\s+");
    static const Pattern emphasis(u"[*_~`]");
    static const Pattern tags(u"<[^>]+>");
    static const Pattern spaces(u"\\s+");

    // Citations go before the general tag pattern, which would strip only their markers and leave
    // the content to be spoken. Images go before links, or "![a](b)" would become "!a". Patterns
    // tied to line starts run before the whitespace pattern, which folds line breaks into spaces.
    // For example, "## Setup", a line break and "- Run **it**" end up as "Setup Run it".
    QString result = replacingCodeBlocks(text, describeCode);
    result = citations.replaceAll(result, u" ");
    result = directives.replaceAll(result, u" ");
    result = images.replaceAll(result, u"$1");
    result = links.replaceAll(result, u"$1");
    result = headings.replaceAll(result, u"");
    result = quotes.replaceAll(result, u"");
    result = bullets.replaceAll(result, u" ");
    result = numbers.replaceAll(result, u" ");
    result.replace(u'|', QStringLiteral(", "));
    result = emphasis.replaceAll(result, u"");
    result = tags.replaceAll(result, u" ");
    result = spaces.replaceAll(result, u" ");
    return truncated(result.trimmed(), kSpeechTextBytes);
}

} // namespace velmora::speech_text

namespace velmora {

std::optional<CodexSpeechDocument> makeSpeechDocument(const QString& threadID, const QString& title,
                                                      const std::optional<CodexFinalResponse>& response)
{
    if (!response)
        return std::nullopt;
    CodexSpeechDocument document;
    document.speechText = speech_text::prepareSpeechText(response->text, true);
    document.speechTextWithoutCodeDescriptions = speech_text::prepareSpeechText(response->text, false);
    // A reply made up only of directives or citations ends here. One that is only a code block
    // does not, because the pointer sentence remains in both texts.
    if (document.speechText.isEmpty() || document.speechTextWithoutCodeDescriptions.isEmpty())
        return std::nullopt;
    document.title = speech_text::truncated(title, speech_text::kTitleBytes);
    // The preview comes from the raw reply, not from the speech text, and the first result is
    // passed through the same function once more. It stays empty when either pass finds nothing.
    if (const std::optional<QString> line = replyPreviewLine(response->text))
        document.replyPreview = replyPreviewLine(*line);
    document.threadID = threadID;
    document.responseID = response->id;
    document.completedAtEpochSeconds = response->completedAtEpochSeconds;
    return document;
}

} // namespace velmora
