#pragma once

// The layout numbers of the summary widgets (weekly usage, chat recency): whether the size uses
// the wide arrangement, the header size, and the sizes of the large number, its caption, the status
// line and the spacing between sections, each a factor of the widget's unit.

#include "VelmoraRelay/widgets/velmora_home_widget_size.h"

#include <QSizeF>

namespace velmora {

struct VelmoraSummaryWidgetMetrics {
    // Medium and extra large widgets put the number in the middle without flexible spaces.
    bool isWide = false;
    double headerSize = 11;
    double valueSize = 0;
    // Before the 11-point floor of secondary texts.
    double captionSize = 0;
    double footerSize = 0;
    double sectionSpacing = 0;

    bool operator==(const VelmoraSummaryWidgetMetrics&) const = default;

    // A width or height that is not positive is replaced by the size's default before the unit,
    // max(min(width, height), 1), is taken.
    static VelmoraSummaryWidgetMetrics make(VelmoraHomeWidgetSize size, double width, double height);
};

} // namespace velmora
