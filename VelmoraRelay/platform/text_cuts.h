#pragma once

// Counting and cutting text by user-perceived characters (extended grapheme clusters, as
// QTextBoundaryFinder::Grapheme finds them): an emoji ZWJ sequence, a flag, a letter with its
// combining marks and CR LF each count as one character and are never split.
//
// Malformed UTF-16 is tolerated: a lone surrogate is a character of its own (marks that follow it
// attach to it) and never causes a crash. Its UTF-8 length is that of QString::toUtf8(), which
// writes it as a single '?'.

#include <QString>
#include <QStringView>

namespace velmora {

// Number of grapheme clusters; 0 for empty text.
qsizetype graphemeCount(QStringView text);

// The first `count` grapheme clusters (all of the text when it has fewer; empty for count <= 0).
QString prefixGraphemes(QStringView text, qsizetype count);

// Number of bytes QString::toUtf8() produces for `text`, computed without converting.
qsizetype utf8ByteCount(QStringView text);

// The longest prefix made of whole grapheme clusters whose UTF-8 form has at most `maxBytes` bytes.
QString truncateToUtf8Bytes(QStringView text, qsizetype maxBytes);

// The longest prefix made of whole grapheme clusters with at most `maxUnits` UTF-16 code units.
QString truncateToUtf16Units(QStringView text, qsizetype maxUnits);

// The text without the code points of general category Cc (U+0000-U+001F, U+007F-U+009F).
QString removeControlCharacters(QStringView text);

// The text without the code points of general categories Cc and Cf (format characters such as
// U+200B-U+200F, U+202A-U+202E, U+2060-U+2064, U+FEFF and the tag characters U+E0001-U+E007F).
// Note that this also removes the zero-width joiner inside emoji sequences.
QString removeControlAndFormatCharacters(QStringView text);

} // namespace velmora
