/*
 * Works out where the shelf goes and what shape it has, in steps whose results feed each other. A
 * screen is picked, its top band is split into two areas, wing widths come from digit counts and
 * measured text, and the layout step joins them into one frame or refuses. The outline corners are
 * computed in one helper that both the painter path and the SVG text read, and the input mask is
 * cut from that path. The functions keep no state between calls apart from two constants built on
 * first use.
 */
#include "VelmoraRelay/notch_shelf/notch_shelf_layout.h"

#include "VelmoraRelay/model/localized_text.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace velmora {

// Parsing compares against these same strings, so after renaming one, text saved under the old
// name no longer parses.
QString rawValue(NotchShelfComplication complication)
{
    switch (complication) {
    case NotchShelfComplication::usageBudget:
        return QStringLiteral("usageBudget");
    case NotchShelfComplication::taskBeacons:
        return QStringLiteral("taskBeacons");
    }
    return {};
}

std::optional<NotchShelfComplication> notchShelfComplicationFromRawValue(QStringView text)
{
    // An enumerator left out of this list cannot be parsed, even when rawValue has a string for
    // it.
    for (const auto complication : allNotchShelfComplications()) {
        if (text == rawValue(complication))
            return complication;
    }
    return std::nullopt;
}

QString title(NotchShelfComplication complication)
{
    switch (complication) {
    case NotchShelfComplication::usageBudget:
        return localizedText(u"Usage budget");
    case NotchShelfComplication::taskBeacons:
        return localizedText(u"Task beacons");
    }
    return {};
}

const QList<NotchShelfComplication>& allNotchShelfComplications()
{
    static const QList<NotchShelfComplication> all{NotchShelfComplication::usageBudget,
                                                   NotchShelfComplication::taskBeacons};
    return all;
}

namespace notch_shelf {

std::optional<NotchShelfScreen> chosenScreen(const QList<NotchShelfScreen>& screens, const QString& selectedDisplayID)
{
    // A screen without an identifier has an empty id, so an empty choice must skip the search or
    // it would match that screen.
    if (!selectedDisplayID.isEmpty()) {
        for (const auto& screen : screens) {
            if (screen.id == selectedDisplayID)
                return screen;
        }
    }
    // Also reached when the chosen screen is no longer connected, so a stale identifier still
    // yields a screen as long as there is one.
    for (const auto& screen : screens) {
        if (screen.topLeftArea && screen.topRightArea)
            return screen;
    }
    if (screens.isEmpty())
        return std::nullopt;
    return screens.first();
}

std::pair<QRectF, QRectF> notchAreas(const NotchShelfScreen& screen)
{
    if (screen.topLeftArea && screen.topRightArea)
        return {*screen.topLeftArea, *screen.topRightArea};
    const QRectF& f = screen.frame;
    const QRectF& v = screen.availableFrame;
    // y grows downwards: the band above the available area is v.top() - f.top() high.
    const double height = std::max(v.top() - f.top(), kMinimumBandHeight);
    // For a 1920 wide frame at 0,0 whose available area starts at y 30, the halves are 0 to 960
    // and 960 to 1920, each 30 high. They share the middle edge, which makes the notch width 0.
    // Without a panel on top the height is 24.
    const double middle = f.left() + f.width() / 2;
    return {QRectF(f.left(), f.top(), middle - f.left(), height), QRectF(middle, f.top(), f.right() - middle, height)};
}

std::optional<std::pair<QRectF, QRectF>> notchAreas(const QList<NotchShelfScreen>& screens,
                                                    const QString& selectedDisplayID)
{
    const auto screen = chosenScreen(screens, selectedDisplayID);
    if (!screen)
        return std::nullopt;
    return notchAreas(*screen);
}

const NotchShelfTextMetrics& textMetrics()
{
    // Measured on the first call with the application's default font, so that call must come after
    // the QGuiApplication exists, and a later font change is not picked up.
    static const NotchShelfTextMetrics metrics = [] {
        QFont digits;
        digits.setPixelSize(16);
        digits.setWeight(QFont::Bold);
        QFont percent;
        percent.setPixelSize(7);
        percent.setWeight(QFont::Bold);
        return NotchShelfTextMetrics{std::ceil(QFontMetricsF(digits).horizontalAdvance(QStringLiteral("0"))),
                                     std::ceil(QFontMetricsF(percent).horizontalAdvance(QStringLiteral("%")))};
    }();
    return metrics;
}

// With a digit width of 10 and a percent width of 7, a two-digit beacon count needs 20 + 32 + 16 =
// 68, and usage needs 20 + 44 + 2 + 7 = 73, or 83 with three digits. A digit count below 1 still
// reserves one digit.
double wingWidth(NotchShelfComplication complication, bool threeDigitUsage, int countDigits,
                 const NotchShelfTextMetrics& metrics)
{
    switch (complication) {
    case NotchShelfComplication::taskBeacons:
        return std::ceil(metrics.digitWidth * std::max(countDigits, 1) + 32 + 16);
    case NotchShelfComplication::usageBudget:
        return std::ceil((threeDigitUsage ? 3 : 2) * metrics.digitWidth + 44 + 2 + metrics.percentWidth);
    }
    return 0;
}

int beaconCountDigits(const VelmoraContentState& state, std::int64_t nowEpochSeconds)
{
    std::int64_t count = 0;
    const auto headline = state.headlineStatus(nowEpochSeconds);
    if (headline.kind != VelmoraContentState::HeadlineKind::none) {
        count = headline.count;
    } else {
        // Without a headline the unknown tasks are counted instead, but only at a positive
        // presentation time; otherwise the count stays 0, which is one digit.
        const auto t = state.effectivePresentationEpochSeconds(nowEpochSeconds);
        if (t > 0)
            count = state.unknownStatusCount(t, nowEpochSeconds);
    }
    return int(QString::number(count).size());
}

bool usageNeedsThreeDigits(const std::optional<double>& weekUsedFraction)
{
    if (!weekUsedFraction || !std::isfinite(*weekUsedFraction))
        return false;
    // Halves away from zero, as std::round does; the remaining share is never negative.
    const double remaining = std::max(1 - *weekUsedFraction, 0.0) * 100;
    // The test follows the rounding: 0.004 used leaves 99.6, which rounds to 100 and needs three
    // digits, while 0.006 leaves 99.4 and needs two.
    return std::round(remaining) > 99;
}

std::optional<NotchShelfLayout> layout(const QRectF& leftArea, const QRectF& rightArea, double leftWingWidth,
                                       double rightWingWidth)
{
    // Every comparison is written so that a value that is not a number rejects.
    const double lower = std::max(leftArea.top(), rightArea.top());
    const double upper = std::min(leftArea.bottom(), rightArea.bottom());
    if (!(leftWingWidth <= leftArea.width()) || !(rightWingWidth <= rightArea.width()))
        return std::nullopt;
    if (!(leftWingWidth >= 0) || !(rightWingWidth >= 0))
        return std::nullopt;
    const double notch = rightArea.left() - leftArea.right();
    if (!(notch >= 0))
        return std::nullopt;
    if (!(upper > lower))
        return std::nullopt;
    // Wings of 68 and 73 around a shared edge at 960 give x 892 and width 141. The height is the
    // vertical range both areas have in common.
    const QRectF frame(leftArea.right() - leftWingWidth, lower, leftWingWidth + notch + rightWingWidth, upper - lower);
    // Infinite values can pass the comparisons above, such as an infinite right wing in an
    // infinitely wide area, so the result is tested too.
    if (!std::isfinite(frame.x()) || !std::isfinite(frame.width()))
        return std::nullopt;
    return NotchShelfLayout{frame, leftWingWidth, notch, rightWingWidth};
}

namespace {

struct OutlinePoints {
    double t = 0;
    double b = 0;
    double innerLeft = 0;
    double innerRight = 0;
};

OutlinePoints outlinePoints(const QRectF& r, double topCornerRadius, double bottomCornerRadius)
{
    OutlinePoints p;
    // The top radius is limited first and the bottom one gets what is left, so together they never
    // exceed the height: 12 high with radii of 8 gives 6 and 6.
    p.t = std::min(r.height() / 2, topCornerRadius);
    p.b = std::min(std::max(r.height() - p.t, 0.0), bottomCornerRadius);
    p.innerLeft = r.left() + p.t;
    p.innerRight = r.right() - p.t;
    return p;
}

} // namespace

// For 141 by 30 at the origin with radii of 8, the left side runs from (0, 0) through (8, 8) and
// (8, 22) to (16, 30), and the right side mirrors it. Closing the path draws the top edge.
QPainterPath outline(const QRectF& r, double topCornerRadius, double bottomCornerRadius)
{
    const auto p = outlinePoints(r, topCornerRadius, bottomCornerRadius);
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.quadTo(p.innerLeft, r.top(), p.innerLeft, r.top() + p.t);
    path.lineTo(p.innerLeft, r.bottom() - p.b);
    path.quadTo(p.innerLeft, r.bottom(), p.innerLeft + p.b, r.bottom());
    path.lineTo(p.innerRight - p.b, r.bottom());
    path.quadTo(p.innerRight, r.bottom(), p.innerRight, r.bottom() - p.b);
    path.lineTo(p.innerRight, r.top() + p.t);
    path.quadTo(p.innerRight, r.top(), r.right(), r.top());
    path.closeSubpath();
    return path;
}

QString outlineSvg(const QRectF& r, double topCornerRadius, double bottomCornerRadius)
{
    const auto p = outlinePoints(r, topCornerRadius, bottomCornerRadius);
    const auto n = [](double v) { return QString::number(v, 'g', 10); };
    const auto pt = [&](double x, double y) { return n(x) + QLatin1Char(' ') + n(y); };
    // Each placeholder takes a whole "x y" pair. The first call fills %1 to %9 and the second %10
    // to %12, so the order of the calls matters.
    return QStringLiteral("M %1 Q %2 %3 L %4 Q %5 %6 L %7 Q %8 %9 L %10 Q %11 %12 Z")
        .arg(pt(r.left(), r.top()), pt(p.innerLeft, r.top()), pt(p.innerLeft, r.top() + p.t),
             pt(p.innerLeft, r.bottom() - p.b), pt(p.innerLeft, r.bottom()), pt(p.innerLeft + p.b, r.bottom()),
             pt(p.innerRight - p.b, r.bottom()), pt(p.innerRight, r.bottom()), pt(p.innerRight, r.bottom() - p.b))
        .arg(pt(p.innerRight, r.top() + p.t), pt(p.innerRight, r.top()), pt(r.right(), r.top()));
}

QRegion inputMask(const QSizeF& size)
{
    if (!(size.width() > 0) || !(size.height() > 0))
        return {};
    const QPainterPath path = outline(QRectF(QPointF(0, 0), size));
    // Curves become straight segments and points are rounded to whole pixels, so the mask can
    // differ slightly from the painted edge.
    return QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill);
}

} // namespace notch_shelf

} // namespace velmora
