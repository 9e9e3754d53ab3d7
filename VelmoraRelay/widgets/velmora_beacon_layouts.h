#pragma once

// The geometry of the beacon widgets: the six task beacons on their ring, the diameter of the
// beacon glyph, the four beacon times layouts and the age texts of the time grid. Everything is
// computed from the content state's six task slots at the drawn moment.

#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QVariantList>

#include <array>
#include <cstdint>

namespace velmora {

// One beacon of the ring, positioned inside a square of the ring's diameter.
struct VelmoraBeaconDot {
    QPointF center;
    double diameter = 0;
    QColor color;
    // Empty slots and slots whose status is not known: white at 0.16, without a shadow.
    bool faint = true;
    double shadowOpacity = 0;
    double shadowRadius = 0;
    bool operator==(const VelmoraBeaconDot&) const = default;
};

// The row style the beacon times layouts hand to the task rows, in points.
struct VelmoraBeaconTaskRowStyle {
    double fontSize = 0;
    double rowSpacing = 0;
    double dotDiameter = 0;
    double horizontalSpacing = 0;
    double speechControlDiameter = 0;
    bool operator==(const VelmoraBeaconTaskRowStyle&) const = default;
};

// One beacon times layout. Lengths are in points; `scale` is 1 except on the extra large size.
struct VelmoraBeaconTimesLayout {
    VelmoraHomeWidgetSize size = VelmoraHomeWidgetSize::small;
    double ringDiameter = 0;
    // The width the ring is framed to (the extra large size), else the diameter.
    double ringFrameWidth = 0;
    // Between the ring and what follows it.
    double spacing = 0;
    // The time grid (small, medium): its width, 0 for the available width.
    bool showsTimeGrid = false;
    double timeGridWidth = 0;
    // The task rows (large, extra large).
    bool showsTaskRows = false;
    int maximumTaskRows = 0;
    VelmoraBeaconTaskRowStyle rowStyle;
    // The rows' width, 0 for the available width.
    double taskRowsWidth = 0;
    double scale = 1;
    bool operator==(const VelmoraBeaconTimesLayout&) const = default;

    // `innerHeight` is the height inside the widget margins, `fullWidth` × `fullHeight` the whole
    // widget; `presentedTaskCount` chooses the extra large row style.
    static VelmoraBeaconTimesLayout make(VelmoraHomeWidgetSize size, double innerHeight,
                                         double fullWidth, double fullHeight, qsizetype presentedTaskCount);
};

// One cell of the time grid.
struct VelmoraTimeGridCell {
    QString text;
    // An empty slot: an em dash in the tertiary style.
    bool isEmpty = true;
    bool operator==(const VelmoraTimeGridCell&) const = default;
};

namespace velmora_beacon {

inline constexpr int kTimeGridColumns = 2;
inline constexpr double kTimeGridColumnSpacing = 8;
inline constexpr double kTimeGridMinimumColumnWidth = 10;
inline constexpr double kTimeGridRowSpacing = 6;
inline constexpr double kTimeGridPointSize = 11;

// The six beacons of a ring of `diameter` for the slots of `state` at `nowEpochSeconds`: slot i at
// i × 60° − 90° (the first at the top, then clockwise), 25/76 of the diameter from the centre, each
// 11/76 of the diameter across.
std::array<VelmoraBeaconDot, VelmoraContentState::kTaskSlotCount> ringDots(const VelmoraContentState& state,
                                                                           std::int64_t nowEpochSeconds,
                                                                           double diameter);

// The dots as the beacon ring view draws them: per dot "x", "y", "diameter", "color", the shadow's
// disc "haloX", "haloY", "haloDiameter", "haloColor", "faint" and "objectName" ("beaconDot<i>").
QVariantList ringDotMaps(const std::array<VelmoraBeaconDot, VelmoraContentState::kTaskSlotCount>& dots);

// 0.76 × max(min(width, height), 1): the ring of the beacon glyph.
double glyphDiameter(double width, double height);

// The age of each slot's task ("now", "3 hr", ...), an em dash for an empty slot.
std::array<VelmoraTimeGridCell, VelmoraContentState::kTaskSlotCount> timeGridCells(const VelmoraContentState& state,
                                                                                   std::int64_t nowEpochSeconds);

} // namespace velmora_beacon

} // namespace velmora
