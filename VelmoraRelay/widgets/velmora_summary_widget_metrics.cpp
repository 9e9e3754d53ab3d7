/*
 * Picks a row of factors by widget size and scales it by the widget's unit.
 */
#include "VelmoraRelay/widgets/velmora_summary_widget_metrics.h"

namespace velmora {

VelmoraSummaryWidgetMetrics VelmoraSummaryWidgetMetrics::make(VelmoraHomeWidgetSize size, double width, double height)
{
    const double unit = velmora_home_widget_size::unit(size, QSizeF(width, height));
    struct Factors {
        bool isWide;
        double header, value, caption, footer, spacing;
    };
    Factors f{};
    switch (size) {
    case VelmoraHomeWidgetSize::small:
        f = {false, 11, 0.29, 0.075, 0.065, 0.035};
        break;
    case VelmoraHomeWidgetSize::medium:
        f = {true, 11, 0.38, 0.08, 0.07, 0.055};
        break;
    case VelmoraHomeWidgetSize::large:
        f = {false, 13, 0.31, 0.055, 0.045, 0.04};
        break;
    case VelmoraHomeWidgetSize::extraLarge:
        f = {true, 13, 0.34, 0.055, 0.045, 0.055};
        break;
    }
    // The header is already in points and is not scaled. A medium widget of 364 by 170 has the
    // unit 170, so its value size is 0.38 * 170 = 64.6 and its spacing 9.35.
    return {f.isWide, f.header, f.value * unit, f.caption * unit, f.footer * unit, f.spacing * unit};
}

} // namespace velmora
