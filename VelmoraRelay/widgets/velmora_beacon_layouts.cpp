/*
 * Turns a content state and the space available into numbers, colours and texts that a view can
 * draw directly. `ringDots` places and colours one dot for each task slot, and `ringDotMaps`
 * converts those dots into property maps. `timeGridCells` gives the ages of the same slots, and
 * `make` picks the sizes around the ring for each widget size. Results depend on the arguments
 * alone, and non-finite sizes are replaced before they enter the arithmetic.
 */
#include "VelmoraRelay/widgets/velmora_beacon_layouts.h"

#include "VelmoraRelay/model/compact_time_texts.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora {

namespace {

// Needed before `std::max` and `std::clamp`, whose comparisons do not reliably filter out a NaN.
double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

QColor phaseColor(CodexTaskPhase phase)
{
    // There is no default case, so a compiler that checks enum switches can point out a new phase.
    // Unknown phases end up white, like idle ones.
    switch (phase) {
    case CodexTaskPhase::idle: return VelmoraSystemColor::white();
    case CodexTaskPhase::thinking: return VelmoraSystemColor::blue();
    case CodexTaskPhase::complete: return VelmoraSystemColor::green();
    case CodexTaskPhase::requiresInput: return VelmoraSystemColor::orange();
    case CodexTaskPhase::error: return VelmoraSystemColor::red();
    case CodexTaskPhase::unknown: break;
    }
    return VelmoraSystemColor::white();
}

} // namespace

namespace velmora_beacon {

QVariantList ringDotMaps(const std::array<VelmoraBeaconDot, VelmoraContentState::kTaskSlotCount>& dots)
{
    QVariantList list;
    for (const VelmoraBeaconDot& dot : dots) {
        // The name uses the list's size before the append, so the first dot is "beaconDot0".
        const QString name = QStringLiteral("beaconDot%1").arg(list.size());
        // The halo adds the shadow radius on both sides: a dot of 11 with a radius of 4.18 gets a
        // halo of 19.36. A faint dot's halo is no larger than the dot.
        const double halo = dot.faint ? dot.diameter : dot.diameter + 2 * dot.shadowRadius;
        QColor haloColor = dot.color;
        // The shadow's strength spread over its disc.
        haloColor.setAlphaF(static_cast<float>(dot.shadowOpacity * 0.3));
        list.append(QVariantMap{
            {"x", dot.center.x() - dot.diameter / 2},
            {"y", dot.center.y() - dot.diameter / 2},
            {"diameter", dot.diameter},
            {"color", dot.color},
            {"haloX", dot.center.x() - halo / 2},
            {"haloY", dot.center.y() - halo / 2},
            {"haloDiameter", halo},
            {"haloColor", haloColor},
            {"faint", dot.faint},
            {"objectName", name},
        });
    }
    return list;
}

std::array<VelmoraBeaconDot, VelmoraContentState::kTaskSlotCount> ringDots(const VelmoraContentState& state,
                                                                           std::int64_t now, double diameter)
{
    const double d = std::max(finiteOr(diameter, 0), 0.0);
    const auto phases = state.taskSlotPhases(now);
    std::array<VelmoraBeaconDot, VelmoraContentState::kTaskSlotCount> dots;
    // The proportions come from a ring 76 wide, where the dot centres lie 25 from the middle and
    // the dots measure 11. Everything scales linearly from there.
    const double radius = d * 25.0 / 76.0;
    const double dotDiameter = d * 11.0 / 76.0;
    for (std::size_t i = 0; i < dots.size(); ++i) {
        // Slot 0 sits at -90 degrees, the top, because y grows downwards; later slots follow
        // clockwise in steps of 60. At a diameter of 76, slot 0 is centred at (38, 13).
        const double angle = (double(i) * 60.0 - 90.0) * std::numbers::pi / 180.0;
        VelmoraBeaconDot& dot = dots[i];
        dot.center = QPointF(d / 2 + radius * std::cos(angle), d / 2 + radius * std::sin(angle));
        dot.diameter = dotDiameter;
        if (const auto phase = phases[i]) {
            dot.faint = false;
            dot.color = phaseColor(*phase);
            dot.shadowOpacity = *phase == CodexTaskPhase::idle ? 0.28 : 0.75;
            dot.shadowRadius = 0.38 * dotDiameter;
        } else {
            // An empty slot keeps the dot's default faintness and shadow and sets only a weak
            // white.
            dot.color = VelmoraSystemColor::white();
            dot.color.setAlphaF(0.16f);
        }
    }
    return dots;
}

double glyphDiameter(double width, double height)
{
    const double side = std::min(finiteOr(width, 0), finiteOr(height, 0));
    // The shorter side decides: 100 by 50 gives 38. The lower bound of 1 keeps the result at 0.76
    // or more.
    return 0.76 * std::max(side, 1.0);
}

std::array<VelmoraTimeGridCell, VelmoraContentState::kTaskSlotCount> timeGridCells(const VelmoraContentState& state,
                                                                                   std::int64_t now)
{
    const auto taskSlots = state.taskSlots(now);
    std::array<VelmoraTimeGridCell, VelmoraContentState::kTaskSlotCount> cells;
    // Cell i belongs to slot i. The flag is true for an empty slot, which shows a dash instead of
    // an age.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (taskSlots[i])
            cells[i] = {compactAgeText(taskSlots[i]->updatedAtEpochSeconds, now), false};
        else
            cells[i] = {QStringLiteral("—"), true};
    }
    return cells;
}

} // namespace velmora_beacon

VelmoraBeaconTimesLayout VelmoraBeaconTimesLayout::make(VelmoraHomeWidgetSize size, double innerHeight,
                                                        double fullWidth, double fullHeight, qsizetype presentedTaskCount)
{
    // The cases set only what their size needs; other fields keep their defaults.
    VelmoraBeaconTimesLayout l;
    l.size = size;
    const double h = finiteOr(innerHeight, 0);
    switch (size) {
    case VelmoraHomeWidgetSize::small:
        // The ring takes what 64 units of other content leave: a height of 120 gives 56, below 100
        // it stays 36, and above 130 it stays 66.
        l.ringDiameter = std::clamp(h - 64, 36.0, 66.0);
        l.spacing = 6;
        l.showsTimeGrid = true;
        break;
    case VelmoraHomeWidgetSize::medium:
        l.ringDiameter = 92;
        l.spacing = 0;
        l.showsTimeGrid = true;
        l.timeGridWidth = 128;
        break;
    case VelmoraHomeWidgetSize::large:
        // Here 180 units are reserved, so a height of 260 gives a ring of 80.
        l.ringDiameter = std::clamp(h - 180, 60.0, 126.0);
        l.spacing = 18;
        l.showsTaskRows = true;
        l.maximumTaskRows = 6;
        l.rowStyle = {14.5, 9, 9, 9, 22};
        break;
    case VelmoraHomeWidgetSize::extraLarge: {
        const double w = std::max(finiteOr(fullWidth, 0), 1.0);
        const double hh = std::max(finiteOr(fullHeight, 0), 1.0);
        // One factor shrinks the whole design, taken from the tighter direction and never above 1.
        // At 572 by 382 it is 0.8, which makes the ring 126.4.
        const double c = std::min({w / 715.0, hh / 382.0, 1.0});
        l.scale = c;
        l.ringDiameter = 158 * c;
        l.ringFrameWidth = 190 * c;
        l.spacing = 24 * c;
        l.showsTaskRows = true;
        l.maximumTaskRows = 10;
        const VelmoraBeaconTaskRowStyle roomy{19, 15, 12, 12, 28};
        const VelmoraBeaconTaskRowStyle dense{15, 8, 10, 10, 24};
        // Six tasks still get the roomy rows; the seventh switches to the dense ones.
        const VelmoraBeaconTaskRowStyle& base = presentedTaskCount < 7 ? roomy : dense;
        l.rowStyle = {base.fontSize * c, base.rowSpacing * c, base.dotDiameter * c, base.horizontalSpacing * c,
                      base.speechControlDiameter * c};
        l.taskRowsWidth = std::max(std::min(w - 258 * c, 420 * c), 0.0);
        break;
    }
    }
    // Only the extra large case sets a frame width of its own; elsewhere the frame fits the ring.
    if (l.ringFrameWidth == 0)
        l.ringFrameWidth = l.ringDiameter;
    return l;
}

} // namespace velmora
