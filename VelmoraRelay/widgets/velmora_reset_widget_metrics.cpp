/*
 * Derives text sizes and spacing from a widget's size and space, then decides how the headline and
 * detail are drawn. The metrics must be made first, since the lines take their headline, detail
 * and spacing values from them. A known credit count decides the form first, then an announcement
 * on the small size, and everything else becomes a single line.
 */
#include "VelmoraRelay/widgets/velmora_reset_widget_metrics.h"

#include "VelmoraRelay/model/localized_text.h"

#include <algorithm>
#include <cmath>

namespace velmora {

VelmoraResetWidgetMetrics VelmoraResetWidgetMetrics::make(VelmoraHomeWidgetSize size, double width, double height)
{
    // The braces below fill the members by position (header, headline, line limit, detail,
    // spacing), so reordering the struct would silently shift the values. A small widget with unit
    // 150 gets headline 18, detail 9.75 and spacing 5.25.
    const double unit = velmora_home_widget_size::unit(size, QSizeF(width, height));
    switch (size) {
    case VelmoraHomeWidgetSize::small:
        return {11, 0.12 * unit, 5, 0.065 * unit, 0.035 * unit};
    case VelmoraHomeWidgetSize::medium:
        return {11, 0.15 * unit, 6, 0.07 * unit, 0.055 * unit};
    case VelmoraHomeWidgetSize::large:
        return {13, 0.13 * unit, 8, 0.05 * unit, 0.04 * unit};
    case VelmoraHomeWidgetSize::extraLarge:
        return {13, 0.13 * unit, 8, 0.05 * unit, 0.055 * unit};
    }
    return {};
}

namespace velmora_reset_widget {

double announcementPointSize(double areaWidth)
{
    // A NaN width would pass through both comparisons and come out as the point size; as 0 it
    // gives 11. A width of 126 gives 12.
    const double width = std::isfinite(areaWidth) ? areaWidth : 0;
    return std::min(std::max(width / 10.5, 11.0), 13.0);
}

} // namespace velmora_reset_widget

VelmoraResetWidgetLines VelmoraResetWidgetLines::make(const VelmoraResetWidgetPresentation& p, VelmoraHomeWidgetSize size,
                                                      const VelmoraResetWidgetMetrics& m, double areaWidth)
{
    const bool small = size == VelmoraHomeWidgetSize::small;
    const double secondary = velmora_home_widget_size::secondaryPointSize(m.detailSize);
    VelmoraResetWidgetLines lines;
    lines.stackSpacing = small && p.headlineIsAnnouncement ? std::nullopt : std::optional(m.sectionSpacing);
    lines.countLabelPointSize = secondary;
    // Zero is a known count too and is drawn as "0" with the plural label. With a headline size of
    // 18 the number is 41.4 points.
    if (p.availableCredits) {
        lines.form = HeadlineForm::count;
        lines.headline = QString::number(*p.availableCredits);
        lines.countPointSize = 2.3 * m.headlineSize;
        lines.countLabel = *p.availableCredits == 1 ? localizedText(u"credit available") : localizedText(u"credits available");
    } else if (small && p.headlineIsAnnouncement) {
        lines.form = HeadlineForm::announcement;
        lines.headline = p.headline;
        lines.headlinePointSize = velmora_reset_widget::announcementPointSize(areaWidth);
    } else {
        lines.form = HeadlineForm::line;
        const bool usesCompact = small && p.compactHeadline.has_value();
        lines.headline = usesCompact ? *p.compactHeadline : p.headline;
        // A compact headline is not cut; it may only shrink.
        lines.headlineTruncates = p.headlineAllowsTruncation && !usesCompact;
        const double base = small ? 13 : (lines.headlineTruncates ? 18 : 22);
        lines.headlinePointSize = std::min(base, m.headlineSize);
        // Keeps a shrinking headline at 11 points or more: size 22 may shrink to 0.5, while size
        // 11 or less stays at 1. The test for zero avoids a division by zero when the metrics are
        // empty.
        lines.headlineMinimumScale =
            lines.headlineTruncates || lines.headlinePointSize <= 0 ? 1 : std::min(11 / lines.headlinePointSize, 1.0);
    }
    lines.showsDetail = !p.detail.isEmpty();
    lines.detailPointSize = secondary;
    if (lines.showsDetail) {
        // Without a known author the row falls through to the single compact text below.
        if (small && p.headlineIsAnnouncement && p.announcementSource && p.announcementTimestamp) {
            lines.detailIsSourceAndAge = true;
            lines.detailSource = *p.announcementSource;
            lines.detailAge = QStringLiteral("· ") + *p.announcementTimestamp;
            lines.detailPointSize = 11;
        } else {
            lines.detail = small && p.compactDetail ? *p.compactDetail : p.detail;
        }
    }
    return lines;
}

} // namespace velmora
