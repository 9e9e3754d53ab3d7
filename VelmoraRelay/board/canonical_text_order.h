#pragma once

#include <QString>
#include <QStringView>

namespace velmora {

// Orders texts by the Unicode scalar values of their canonically composed (NFC) forms: case-sensitive,
// not locale-aware, plain code-unit order for ASCII. Canonically equivalent texts compare equal.
// Returns a negative number, 0 or a positive number.
int compareCanonicalText(QStringView a, QStringView b);

// The canonically composed (NFC) form of the text; the text itself (shared, not copied) when it is
// composed already. compareUnicodeScalars over two such forms is compareCanonicalText, so a sort
// can work each key out once instead of in every comparison.
QString canonicalComposedText(const QString& text);

// The same form as a view: the text itself when it is composed already, else the composed form,
// put in `storage`, which must outlive the view.
QStringView canonicalComposedView(QStringView text, QString& storage);

// Orders texts by their Unicode scalar values as they stand, without normalising them.
int compareUnicodeScalars(QStringView a, QStringView b);

inline bool canonicalTextLess(QStringView a, QStringView b) { return compareCanonicalText(a, b) < 0; }

} // namespace velmora
