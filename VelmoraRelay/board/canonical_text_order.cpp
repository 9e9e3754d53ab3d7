#include "VelmoraRelay/board/canonical_text_order.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace velmora {

namespace {

// Below U+0300 there are no combining marks and no characters that NFC changes, so such a text is
// already in its composed form.
bool isTriviallyComposed(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x0300)
            return false;
    }
    return true;
}

} // namespace

// UTF-16 code-unit order is scalar-value order except where a surrogate (U+D800-U+DFFF, part of a
// scalar above U+FFFF) meets a unit of U+E000 or more.
int compareUnicodeScalars(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    // Equal runs are passed over four units at a time.
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint64_t wa;
        std::uint64_t wb;
        std::memcpy(&wa, pa + i, sizeof wa);
        std::memcpy(&wb, pb + i, sizeof wb);
        if (wa != wb)
            break;
    }
    for (; i < n; ++i) {
        const char16_t x = pa[i];
        const char16_t y = pb[i];
        if (x == y)
            continue;
        const bool xs = x >= 0xD800 && x <= 0xDFFF;
        const bool ys = y >= 0xD800 && y <= 0xDFFF;
        if (xs != ys && (xs ? y >= 0xE000 : x >= 0xE000))
            return xs ? 1 : -1;
        return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

QString canonicalComposedText(const QString& text)
{
    return isTriviallyComposed(text) ? text : text.normalized(QString::NormalizationForm_C);
}

QStringView canonicalComposedView(QStringView text, QString& storage)
{
    if (isTriviallyComposed(text))
        return text;
    storage = text.toString().normalized(QString::NormalizationForm_C);
    return storage;
}

int compareCanonicalText(QStringView a, QStringView b)
{
    if (isTriviallyComposed(a) && isTriviallyComposed(b))
        return compareUnicodeScalars(a, b);
    const QString na = a.toString().normalized(QString::NormalizationForm_C);
    const QString nb = b.toString().normalized(QString::NormalizationForm_C);
    return compareUnicodeScalars(na, nb);
}

} // namespace velmora
