#pragma once

// The size a one-line text is drawn at so that it fits the width it is given. A text keeps its own
// size where it fits; otherwise it takes the largest size at which it does, but no less than the
// least share of its size its view allows (the text is cut at its end below that).
//
// The views are sized for a narrow system font; the desktop's UI font is often wider (DejaVu Sans
// sets "remaining this week" at 11 points 127 points wide, where a small widget's column is 112).
// A one-line text that its view keeps at its size therefore still gives way a little, down to
// `kDesktopFontMinimumScale`, before it is cut.

#include <functional>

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

} // namespace velmora::velmora_text_fit
