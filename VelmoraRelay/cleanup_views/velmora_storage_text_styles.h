#pragma once

// The point sizes of the text styles the storage and review views use (the desktop's UI font at
// these sizes), so that every one of those views writes a headline or a caption alike.

namespace velmora::viduza_text_style {

inline constexpr double brand = 42;
inline constexpr double title2 = 17;
inline constexpr double title3 = 15;
inline constexpr double headline = 13;
inline constexpr double callout = 12;
inline constexpr double subheadline = 11;
inline constexpr double caption = 10;
inline constexpr double caption2 = 10;
inline constexpr double noteLabel = 9;
inline constexpr double cardSymbol = 21;

} // namespace velmora::viduza_text_style
