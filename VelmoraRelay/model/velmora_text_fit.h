#pragma once

// The size a one-line text is drawn at so that it fits the width it is given. A text keeps its own
// size where it fits; otherwise it takes the largest size at which it does, but no less than the
// least share of its size its view allows (the text is cut at its end below that).
//
// The views are sized for a narrow system font; the desktop's UI font is often wider (DejaVu Sans
// sets "remaining this week" at 11 points 127 points wide, where a small widget's column is 112).
// A one-line text that its view keeps at its size therefore still gives way a little, down to
// `kDesktopFontMinimumScale`, before it is cut.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velmora::velmora_text_fit {

// The least share of its size a one-line text that would otherwise never shrink may take.
inline constexpr double kDesktopFontMinimumScale = 0.8;

// The width of the text at a size (in the view's font and weight).
using WidthAtSize = std::function<double(double size)>;

// `size` when the text fits `available` (or when `available` is not a positive number); else the
// largest whole size (the views draw whole pixel sizes) at which it fits, never below
// `minimumScale` × `size` rounded up.
double fittedSize(const WidthAtSize& widthAt, double available, double size,
                  double minimumScale = kDesktopFontMinimumScale);

// The width of a run of a text at a size (in the view's font and weight).
using RunWidthAtSize = std::function<double(const QString& run, double size)>;

// The runs of `text` between the places where a line may break, each with the spaces after it, in
// order: the words of a text set with spaces, and in Chinese, Japanese or Thai (set without spaces)
// the characters or words that the text layout breaks between.
QStringList lineBreakRuns(const QString& text);

// The lines `text` takes when it is broken between its runs (lineBreakRuns) to lines of
// `available` width, each line taking as many runs as it holds; none when a run is wider than a
// line (it would be broken inside a word).
std::optional<int> wrappedLineCount(const QString& text, double available, const std::function<double(const QString&)>& widthOf);

// The size a text of at most `lineLimit` lines, broken between words, is drawn at: `size` when it
// fits `available` so, else the largest whole size at which it does, never below `minimumScale` ×
// `size` rounded up (the text is cut at its end below that).
double fittedWrappedSize(const QString& text, const RunWidthAtSize& widthAt, double available, int lineLimit,
                         double size, double minimumScale = kDesktopFontMinimumScale);

} // namespace velmora::velmora_text_fit
