#include "VelmoraRelay/platform/text_cuts.h"

#include <QChar>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace velmora {
namespace {

// Calls `visit(clusterStart, clusterEnd)` for each grapheme cluster in order until it returns false.
// ICU's character break iterator is used directly: Qt 6.4's boundary finder puts a boundary between
// every UTF-16 unit of a text that contains Thai, which would split surrogate pairs and clusters.
template <typename Visit>
void forEachGrapheme(QStringView text, Visit visit)
{
    if (text.isEmpty())
        return;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    const icu::UnicodeString unicode(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    if (U_FAILURE(status) || !it) {
        // No break rules available: fall back to code points, which never splits a pair.
        qsizetype start = 0;
        while (start < text.size()) {
            qsizetype end = start + 1;
            if (QChar::isHighSurrogate(text[start].unicode()) && end < text.size() &&
                QChar::isLowSurrogate(text[end].unicode()))
                ++end;
            if (!visit(start, end))
                return;
            start = end;
        }
        return;
    }
    it->setText(unicode);
    qsizetype start = 0;
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next()) {
        if (end <= start)
            continue;
        if (!visit(start, qsizetype(end)))
            return;
        start = end;
    }
}

// Code points with their UTF-16 extent. Lone surrogates come out as themselves.
template <typename Visit>
void forEachCodePoint(QStringView text, Visit visit)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            visit(QChar::surrogateToUcs4(unit, text[i + 1].unicode()), i, qsizetype(2));
            i += 2;
        } else {
            visit(char32_t(unit), i, qsizetype(1));
            i += 1;
        }
    }
}

template <typename Drop>
QString removeCodePoints(QStringView text, Drop drop)
{
    QString out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t codePoint, qsizetype at, qsizetype length) {
        if (!drop(codePoint))
            out.append(text.mid(at, length));
    });
    return out;
}

} // namespace

qsizetype graphemeCount(QStringView text)
{
    qsizetype count = 0;
    forEachGrapheme(text, [&](qsizetype, qsizetype) {
        ++count;
        return true;
    });
    return count;
}

QString prefixGraphemes(QStringView text, qsizetype count)
{
    qsizetype end = 0;
    qsizetype taken = 0;
    forEachGrapheme(text, [&](qsizetype, qsizetype clusterEnd) {
        if (taken >= count)
            return false;
        ++taken;
        end = clusterEnd;
        return true;
    });
    return text.left(end).toString();
}

qsizetype utf8ByteCount(QStringView text)
{
    qsizetype bytes = 0;
    forEachCodePoint(text, [&](char32_t codePoint, qsizetype, qsizetype) {
        if (codePoint < 0x80 || QChar::isSurrogate(codePoint))
            bytes += 1; // lone surrogates are written as '?'
        else if (codePoint < 0x800)
            bytes += 2;
        else if (codePoint < 0x10000)
            bytes += 3;
        else
            bytes += 4;
    });
    return bytes;
}

QString truncateToUtf8Bytes(QStringView text, qsizetype maxBytes)
{
    qsizetype end = 0;
    qsizetype bytes = 0;
    forEachGrapheme(text, [&](qsizetype start, qsizetype clusterEnd) {
        bytes += utf8ByteCount(text.mid(start, clusterEnd - start));
        if (bytes > maxBytes)
            return false;
        end = clusterEnd;
        return true;
    });
    return text.left(end).toString();
}

QString truncateToUtf16Units(QStringView text, qsizetype maxUnits)
{
    if (text.size() <= maxUnits)
        return text.toString();
    qsizetype end = 0;
    forEachGrapheme(text, [&](qsizetype, qsizetype clusterEnd) {
        if (clusterEnd > maxUnits)
            return false;
        end = clusterEnd;
        return true;
    });
    return text.left(end).toString();
}

QString removeControlCharacters(QStringView text)
{
    return removeCodePoints(text, [](char32_t codePoint) {
        return QChar::category(codePoint) == QChar::Other_Control;
    });
}

QString removeControlAndFormatCharacters(QStringView text)
{
    return removeCodePoints(text, [](char32_t codePoint) {
        const auto category = QChar::category(codePoint);
        return category == QChar::Other_Control || category == QChar::Other_Format;
    });
}

} // namespace velmora
