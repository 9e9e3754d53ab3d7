#pragma once

// The line breaks of speech text: line feed, carriage return, vertical tab, form feed, next line,
// line separator and paragraph separator.

#include <QChar>
#include <QStringList>
#include <QStringView>

namespace velmora::speech_text {

inline bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0D || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The text split at every line break; CR LF gives an empty line between the two.
inline QStringList splitAtLineBreaks(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i])) {
            lines.append(text.mid(start, i - start).toString());
            start = i + 1;
        }
    }
    lines.append(text.mid(start).toString());
    return lines;
}

} // namespace velmora::speech_text
