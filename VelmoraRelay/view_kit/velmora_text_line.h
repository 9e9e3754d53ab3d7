#pragma once

// The line a one-line text is set on, measured as the views' Text items set it: with the fonts the
// text layout falls back to for the text's script (Noto Sans CJK for Chinese, Japanese and Korean,
// a Thai face for Thai), whose lines are taller than the UI font's at the same size, and with the
// synthesised bold of a face that has none.

#include <QFont>
#include <QString>

#include <functional>

namespace velmora {

struct VelmoraTextLine {
    // The natural width of the text.
    double width = 0;
    // The height of its line: the tallest ascent and descent of the fonts it is set in, with leading.
    double height = 0;
};

VelmoraTextLine measureTextLine(const QString& text, const QFont& font);

// The height of the line a text is set on in the UI font at a pixel size and weight. The real one
// measures it (systemLineHeight); tests give their own.
using VelmoraLineHeight = std::function<double(const QString& text, double pixelSize, QFont::Weight weight)>;
VelmoraLineHeight systemLineHeight();

// The application's UI font at a pixel size (rounded to a whole pixel, as the views draw) and weight.
QFont viewFont(double pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace velmora
