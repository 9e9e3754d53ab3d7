// The scalar and canonical text orders against the order of the texts' UCS-4 forms.

#include "VelmoraRelay/board/canonical_text_order.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora {
namespace {

// Reduces a result to -1, 0 or 1, so that a compare function returning, say, 7 matches the
// reference's 1.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Orders by whole code points, with a prefix before the longer text. UTF-16 units would give
// another order: U+1F600 starts with the unit D83D, which is below FF21, yet it is the larger
// scalar.
int referenceOrder(const QString& a, const QString& b)
{
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    if (std::lexicographical_compare(x.cbegin(), x.cend(), y.cbegin(), y.cend()))
        return -1;
    return x == y ? 0 : 1;
}

TEST(CanonicalTextOrder, ScalarOrderMatchesUcs4OrderWhereverTheTextsFirstDiffer)
{
    // Differences before, at and after every run of four equal units, between surrogates and
    // units above them, and prefixes of each other.
    const QString stems[] = {QString(), QStringLiteral("a"), QStringLiteral("abc"), QStringLiteral("abcd"),
                             QStringLiteral("abcde"), QStringLiteral("abcdefgh"), QStringLiteral("abcdefghi")};
    const QString tails[] = {QString(),
                             QStringLiteral("x"),
                             QStringLiteral("y"),
                             QStringLiteral("xyzw"),
                             QStringLiteral("xyzv1"),
                             QString::fromUtf8("\U0001F600"),
                             QString::fromUtf8("\uFF21"),
                             QString::fromUtf8("\uE000z"),
                             QString::fromUtf8("\U00010000\U0001F600ab")};
    QStringList texts;
    for (const QString& stem : stems)
        for (const QString& tail : tails)
            texts << stem + tail;
    // All 63 texts are paired in both directions and with themselves, which covers swapped
    // arguments and the zero result.
    for (const QString& a : texts) {
        for (const QString& b : texts) {
            EXPECT_EQ(sign(compareUnicodeScalars(a, b)), referenceOrder(a, b)) << a.toStdString() << " | "
                                                                                  << b.toStdString();
            // None of these characters has a canonical decomposition, so the canonical order must
            // agree with the scalar order here.
            EXPECT_EQ(sign(compareCanonicalText(a, b)), referenceOrder(a, b)) << a.toStdString() << " | "
                                                                                << b.toStdString();
        }
    }
}

TEST(CanonicalTextOrder, CanonicallyEquivalentTextsCompareEqual)
{
    // The accented letter is one code point in the first text and an e plus a combining accent in
    // the second.
    const QString composed = QString::fromUtf8("projects caf\u00e9 one");
    const QString decomposed = QString::fromUtf8("projects cafe\u0301 one");
    EXPECT_EQ(compareCanonicalText(composed, decomposed), 0);
    EXPECT_NE(compareUnicodeScalars(composed, decomposed), 0);
    QString storage;
    // The view owns nothing: storage holds the composed text and must outlive it.
    const QStringView view = canonicalComposedView(decomposed, storage);
    EXPECT_EQ(view, composed);
    EXPECT_EQ(static_cast<const void*>(canonicalComposedView(composed, storage).utf16()), static_cast<const void*>(composed.utf16())); // not copied
}

} // namespace
} // namespace velmora
