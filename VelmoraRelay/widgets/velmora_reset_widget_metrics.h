#pragma once

// The sizes of the reset widgets (the reset signal and the reset credits views) for a widget size
// and its measured space, and the rules by which the reset view picks the form, text and size of
// its headline and detail lines.

#include "VelmoraRelay/widgets/velmora_home_widget_size.h"
#include "VelmoraRelay/widgets/velmora_reset_widget_presentation.h"

#include <QString>

namespace velmora {

struct VelmoraResetWidgetMetrics {
    double headerSize = 11;
    double headlineSize = 0;
    int headlineLineLimit = 5;
    double detailSize = 0;
    double sectionSpacing = 0;

    bool operator==(const VelmoraResetWidgetMetrics&) const = default;

    // The whole measured widget (margins not subtracted); a width or height that is not positive
    // is replaced by the size's default, and the unit never drops below 1.
    static VelmoraResetWidgetMetrics make(VelmoraHomeWidgetSize size, double width, double height);
};

// How the reset view draws its headline area and detail row.
struct VelmoraResetWidgetLines {
    enum class HeadlineForm {
        // The large credit count with its label.
        count,
        // An announcement on the small size, sized from the area's width, any number of lines.
        announcement,
        // One line, cut at its end or shrinking to no less than 11 points.
        line,
    };
    HeadlineForm form = HeadlineForm::line;
    QString headline;
    double headlinePointSize = 0;
    // The least share of its size a one-line headline may shrink to (1: never shrinks).
    double headlineMinimumScale = 1;
    bool headlineTruncates = false;
    // The credit count's text size and its label ("credit available", "credits available").
    double countPointSize = 0;
    QString countLabel;
    double countLabelPointSize = 11;
    // The detail row: hidden when the presentation's detail is empty.
    bool showsDetail = false;
    // Source and age side by side (small size announcements with both known).
    bool detailIsSourceAndAge = false;
    QString detail;
    QString detailSource;
    // "· " followed by the age.
    QString detailAge;
    double detailPointSize = 11;
    // The stack's spacing; none for the platform's default.
    std::optional<double> stackSpacing;

    // `areaWidth` is the width of the headline area (for the small size's announcement form).
    static VelmoraResetWidgetLines make(const VelmoraResetWidgetPresentation& presentation, VelmoraHomeWidgetSize size,
                                        const VelmoraResetWidgetMetrics& metrics, double areaWidth);
};

namespace velmora_reset_widget {
// min(max(width / 10.5, 11), 13): an announcement headline on the small size.
double announcementPointSize(double areaWidth);
} // namespace velmora_reset_widget

} // namespace velmora
