#include "VelmoraRelay/claude/claude_session_text.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/home_directory_paths.h"
#include "VelmoraRelay/platform/text_cuts.h"

#include <QChar>
#include <QStringList>

namespace velmora {

namespace {

constexpr qsizetype kMaxSessionIDCharacters = 121;
constexpr qsizetype kMaxTitleCharacters = 72;

bool isLetterMarkOrNumber(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// White space and line breaks: the space separators, tab, line feed to carriage return, next line,
// and the line and paragraph separators.
bool isWhiteSpaceOrNewline(char32_t c)
{
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    const auto category = QChar::category(c);
    return category == QChar::Separator_Space || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

} // namespace

std::optional<QString> sanitizedClaudeSessionID(QStringView text)
{
    QString kept;
    for (char32_t c : text.toUcs4()) {
        if (isLetterMarkOrNumber(c) || c == U'-' || c == U'_' || c == U'.')
            kept.append(QString::fromUcs4(&c, 1));
    }
    if (kept.isEmpty())
        return std::nullopt;
    return prefixGraphemes(kept, kMaxSessionIDCharacters);
}

std::optional<QString> cleanedClaudeTitle(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QStringList words;
    QString word;
    for (char32_t c : text->toUcs4()) {
        if (isWhiteSpaceOrNewline(c)) {
            if (!word.isEmpty())
                words.append(std::exchange(word, QString()));
        } else {
            word.append(QString::fromUcs4(&c, 1));
        }
    }
    if (!word.isEmpty())
        words.append(word);
    const QString cleaned = removeControlAndFormatCharacters(words.join(u' '));
    if (cleaned.isEmpty())
        return std::nullopt;
    return prefixGraphemes(cleaned, kMaxTitleCharacters);
}

QString claudeProjectTitle(const std::optional<QString>& workingDirectory)
{
    const QString fallback = localizedText(u"Claude session");
    if (!workingDirectory || workingDirectory->isEmpty())
        return fallback;
    const QString path = standardizedPath(*workingDirectory);
    if (userHomeDirectoryPaths().contains(path))
        return fallback;
    const QString lastComponent = path.sliced(path.lastIndexOf(u'/') + 1);
    return cleanedClaudeTitle(lastComponent).value_or(fallback);
}

} // namespace velmora
