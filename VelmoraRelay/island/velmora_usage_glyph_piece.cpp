/*
 * Computes the glyph's positions and colours up front, so that the view only has to read them from
 * a map. One call builds the whole map from its arguments and keeps no state between calls. Lanes
 * and day bars are listed whatever the glyph is, while the ration cells are filled only for the
 * ration grid and stay an empty list otherwise. All coordinates are in unscaled glyph units; the
 * orbit frame changes just the scale and the outer size.
 */
#include "VelmoraRelay/island/velmora_usage_glyph_piece.h"

#include "VelmoraRelay/island/velmora_compact_glyph_item.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/usage_views/codex_usage_compact_island.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include <QUrl>
#include <QVariantList>

#include <algorithm>

namespace velmora::velmora_island {

namespace {

QColor translucentWhite(double alpha)
{
    QColor color(Qt::white);
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

// QML looks the entries up by key, and a missing key reads there as undefined with no compile
// error, so a key renamed here must be renamed in the view too.
QVariantMap usageGlyphPiece(const CodexUsageCompactLeadingContent& content, const VelmoraWidgetColorPreferences& colors,
                            bool orbitFrame)
{
    QVariantMap m;
    const double side = codex_usage_compact_island::kGlyphSide;
    m[QStringLiteral("glyph")] = rawValue(content.glyph);
    // The display colour is part of the request, so a changed colour needs a rebuilt map. An empty
    // name leaves the URL empty, which also turns showsSymbol off.
    const QUrl symbolURL =
        content.symbolName.isEmpty() ? QUrl() : velmora_symbol_image::url(content.symbolName, colors.usageDisplayColor());
    m[QStringLiteral("symbolURL")] = symbolURL;
    m[QStringLiteral("showsSymbol")] = !symbolURL.isEmpty();
    // Lanes of 6 points, 3 apart, centred in the square.
    QVariantList lanes;
    // With two lanes in the 24-point square, 12 points of lanes and one 3-point gap leave 9, so
    // the lanes start at 4.5 and 13.5.
    const double laneTop = (side - content.lanes.size() * 6 - std::max<qsizetype>(content.lanes.size() - 1, 0) * 3) / 2;
    for (qsizetype i = 0; i < content.lanes.size(); ++i) {
        const auto& lane = content.lanes[i];
        lanes.append(QVariantMap{{QStringLiteral("x"), 1.0}, {QStringLiteral("y"), laneTop + double(i) * 9},
                                 {QStringLiteral("fillWidth"), lane.fillWidth}, {QStringLiteral("markerX"), lane.markerX},
                                 {QStringLiteral("color"), lane.color}});
    }
    m[QStringLiteral("lanes")] = lanes;
    // Day bars of 2 points, 1.5 apart, centred.
    QVariantList bars;
    // Seven bars take 14 points and their six gaps 9, which leaves 0.5 on either side; the last
    // bar starts at 21.5.
    const double barsLeft = (side - content.dayBars.size() * 2 - std::max<qsizetype>(content.dayBars.size() - 1, 0) * 1.5) / 2;
    for (qsizetype i = 0; i < content.dayBars.size(); ++i) {
        const auto& bar = content.dayBars[i];
        bars.append(QVariantMap{{QStringLiteral("x"), barsLeft + double(i) * 3.5}, {QStringLiteral("y"), 2.0},
                                {QStringLiteral("fillHeight"), bar.fillHeight}, {QStringLiteral("color"), bar.color}});
    }
    m[QStringLiteral("dayBars")] = bars;
    // The ration grid's three rows of three cells.
    QVariantList cells;
    if (content.glyph == CodexUsageCompactGlyph::rationGrid) {
        for (int i = 0; i < 9; ++i) {
            // Nine entries are read, so rationCells must hold at least that many. Values other
            // than 1 and 2 draw as a faint white cell.
            const int cell = content.rationCells[std::size_t(i)];
            const QColor color = cell == 1   ? colors.usageDisplayColor()
                                 : cell == 2 ? colors.overPaceDisplayColor()
                                             : translucentWhite(0.22);
            // Cells run row by row: index 5 is column 2 of row 1, at x 16.5 and y 9.
            cells.append(QVariantMap{{QStringLiteral("x"), 1.5 + (i % 3) * 7.5}, {QStringLiteral("y"), 1.5 + (i / 3) * 7.5},
                                     {QStringLiteral("color"), color}});
        }
    }
    m[QStringLiteral("rationCells")] = cells;
    m[QStringLiteral("trackColor")] = translucentWhite(0.18);
    m[QStringLiteral("markerColor")] = translucentWhite(0.85);
    m[QStringLiteral("drawing")] = QVariant::fromValue(compactGlyphDrawing(content, colors));
    // The painted drawing reaches past the glyph square by the overhang on both sides, hence
    // twice.
    m[QStringLiteral("drawingSide")] = side + 2 * kCompactGlyphOverhang;
    QString accessibleName = content.accessibilityLabel;
    if (!content.accessibilityValue.isEmpty())
        accessibleName += QStringLiteral(", ") + content.accessibilityValue;
    m[QStringLiteral("accessibleName")] = accessibleName;
    // 24 × 7/6 is exactly 28, so the scaled glyph fills the orbit frame.
    m[QStringLiteral("glyphScale")] = orbitFrame ? 7.0 / 6.0 : 1.0;
    m[QStringLiteral("width")] = orbitFrame ? 28.0 : side;
    m[QStringLiteral("height")] = orbitFrame ? 28.0 : side;
    return m;
}

} // namespace velmora::velmora_island
