#pragma once

// What the compact usage glyph view (IslandUsageGlyphPiece.qml) draws: the leading usage content's
// lanes, day bars, ration cells, symbol and painted drawing placed in the glyph's 24-point square,
// with the piece's size and spoken label. The island's compact pieces and the notch shelf's usage
// wing draw the glyph from the same map.

#include <QVariantMap>

namespace velmora {

struct CodexUsageCompactLeadingContent;
class VelmoraWidgetColorPreferences;

namespace velmora_island {

// `orbitFrame`: the orbit budget's 28-point frame, in which the glyph is scaled by 7/6; otherwise
// the piece is the 24-point square itself.
QVariantMap usageGlyphPiece(const CodexUsageCompactLeadingContent& content, const VelmoraWidgetColorPreferences& colors,
                            bool orbitFrame = false);

} // namespace velmora_island

} // namespace velmora
