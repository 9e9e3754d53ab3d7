/*
 * Turns a reset plan and a card size into the geometry, texts and font sizes of the race card,
 * without painting. The card layout settles the captions first and hands them with the plan to the
 * track layout, whose label size and start frame then decide how the start date is written. The
 * track layout places everything as a share of the time from start to expiry and records its
 * shapes in a ResetDrawing in painting order. The measuring functions are optional: without them
 * the nominal sizes stand.
 */
#include "VelmoraRelay/reset_views/velmora_race_to_reset_layout.h"

#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/reset_time.h"
#include "VelmoraRelay/model/velmora_text_fit.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include <cmath>

namespace velmora {

namespace {

// Whole percent, halves away from zero.
QString percentDigits(double fraction)
{
    return QString::number(reset_time::wholeSeconds(std::round(fraction * 100)));
}

// A share of the track: 0 for a negative one or one that is not a number, capped at 1 on request.
double trackFraction(double value, bool capAtOne)
{
    // Every comparison with NaN is false, so the negated test catches it where value < 0 would
    // not: a zero span with now at the start gives 0 / 0.
    if (!(value >= 0))
        return 0;
    return capAtOne ? std::min(value, 1.0) : value;
}

QPainterPath rectPath(const QRectF& rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

QPainterPath capsulePath(const QRectF& rect)
{
    QPainterPath path;
    // Half the shorter side, so a fill narrower than the track still gets round ends: 4 by 10 has
    // a radius of 2.
    const double radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath linePath(const QLineF& line)
{
    // Makes two elements, a move and a line. paintedWhole() counts them to recognise a single
    // slanted segment, such as a hatch line.
    QPainterPath path(line.p1());
    path.lineTo(line.p2());
    return path;
}

QColor multipliedOpacity(QColor color, double opacity)
{
    // Scales the alpha the colour already has: 0.5 at an opacity of 0.14 becomes 0.07.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

} // namespace

RaceToResetColors raceToResetColors(const QColor& expiryColor)
{
    const auto preferences = VelmoraWidgetColorPreferences::load();
    const bool original = preferences.scheme == VelmoraWidgetColorScheme::original;
    // Filled by position, so the order must follow the fields of RaceToResetColors.
    return {expiryColor, preferences.usageDisplayColor(),
            original ? srgbColor(0.53, 0.59, 1.0) : preferences.usageDisplayColor(),
            original ? srgbColor(0.96, 0.58, 0.92) : preferences.paceDisplayColor()};
}

RaceTrack layoutRaceTrack(const RaceTrackInput& input)
{
    RaceTrack t;
    const auto& plan = input.plan;
    const double w = std::max(input.width, 0.0);
    const bool compact = input.compact;
    const double h = compact ? 5 : 10;
    const double y = compact ? 16 : 27;
    t.height = h;
    t.top = y;

    // With a start of 0, an expiry of 100, now at 40, a target of 98 and a width of 300, now lands
    // at 120 and the target at 294. Now stops at the right end once the expiry has passed; the
    // target is not capped.
    const double span = plan.expiry - plan.start;
    t.nowFraction = trackFraction((plan.now - plan.start) / span, true);
    t.targetFraction = trackFraction((plan.target - plan.start) / span, false);
    t.nowX = w * t.nowFraction;
    t.targetX = w * t.targetFraction;

    t.background = QRectF(0, y, w, h);
    // The fill is a share of the way to the target, not of the whole track: half used with the
    // target at 294 fills 147. It meets the finish line when everything is used, and lies beyond
    // the now marker when use runs ahead of an even pace.
    t.used = QRectF(0, y, std::max(t.targetX * plan.usedFraction, 0.0), h);
    t.hatchClip = QRectF(t.targetX, y, std::max(w - t.targetX, 0.0), h);
    if (std::isfinite(t.targetX) && w + h > t.targetX - h) {
        // Each line rises at 45 degrees from the track's bottom edge. Starting one track height
        // before the target covers the corner there, and the clip cuts off what sticks out on both
        // sides.
        for (double x = t.targetX - h; x < w + h; x += 6)
            t.hatchLines.append(QLineF(x, y + h, x + h, y));
    }
    t.finishLine = QRectF(t.targetX, y - 3, 1, h + 6);
    t.expiryLine = QLineF(w - 1, y - 5, w - 1, y + h + 5);
    t.nowMarker = QRectF(std::min(t.nowX, w - 2), y - 4, 2, h + 8);
    const double dot = compact ? 4 : 6;
    // At the right end the larger dot starts at w - 4 and the marker at w - 2, so both centre on w
    // - 1.
    t.nowDot = QRectF(std::min(std::max(t.nowX - 2, 0.0), w - 4), y - 6, dot, dot);

    t.labelPointSize = compact ? 9 : 11;
    t.startLabelSpacing = compact ? 0 : 1;
    t.startLabelWidth = compact ? 52 : 84;
    const double clearOfStart = compact ? 56 : 88;
    // The start label wins on a narrow track. At full size, a width of 300 holds the label between
    // 88 and 230, but at 130 the right bound of 60 is raised to 88.
    t.nowLabelX = std::min(std::max(t.nowX - 12, clearOfStart), std::max(w - 70, clearOfStart));
    t.nowLabelPointSize = t.labelPointSize;
    // Where "Now" and "Expires" together are wider than the room the rule keeps for them (longer
    // words than English), "Now" moves left as far as the start label allows and then gives way a
    // little in size, so that it ends where "Expires" begins.
    if (input.measure && !input.nowCaption.isEmpty()) {
        const auto nowWidthAt = [&](double size) { return input.measure(input.nowCaption, size, kResetSemibold).width; };
        const double expiresLeft = w - input.measure(input.expiresCaption, t.labelPointSize, kResetRegular).width;
        if (t.nowLabelX + nowWidthAt(t.labelPointSize) > expiresLeft) {
            // If "Expires" begins at 250 and a 40-point "Now" sits at 230, it moves to 210 and
            // keeps its size. It shrinks only when the start label stops the move.
            t.nowLabelX = std::max(expiresLeft - nowWidthAt(t.labelPointSize), clearOfStart);
            t.nowLabelPointSize =
                velmora_text_fit::fittedSize(nowWidthAt, std::max(expiresLeft - t.nowLabelX, 1.0), t.labelPointSize);
        }
    }
    t.showsBottomRow = !compact;
    t.bottomRowY = y + h + 9;

    const auto& colors = input.colors;
    // Later shapes cover earlier ones, so the hatching lies over the used fill and the now marker
    // over both.
    t.drawing.fill({capsulePath(t.background), multipliedOpacity(VelmoraSystemColor::white(), 0.14)});
    if (t.used.width() > 0)
        t.drawing.fill({capsulePath(t.used), colors.fill});
    for (const auto& line : t.hatchLines)
        t.drawing.stroke({linePath(line), multipliedOpacity(VelmoraSystemColor::white(), 0.22), 2, Qt::FlatCap, {}},
                         t.hatchClip);
    t.drawing.fill({rectPath(t.finishLine), multipliedOpacity(VelmoraSystemColor::white(), 0.6)});
    // Round caps add a point to both ends of each dash, so 3 on and 3 off shows as 5 on and 1 off.
    t.drawing.stroke({linePath(t.expiryLine), colors.expiry, 2, Qt::RoundCap, {3, 3}});
    t.drawing.fill({rectPath(t.nowMarker), colors.pace});
    QPainterPath dotPath;
    dotPath.addEllipse(t.nowDot);
    t.drawing.fill({dotPath, colors.pace});
    return t;
}

namespace {

// The compact card's rows from top to bottom: the header, a gap, the countdown and its caption, a
// gap, the free space, a gap, the track area and, after a gap, the pace row. The start label
// reaches above the track area (by its offset), so the caption, the two gaps and the free space
// keep at least that much between them.
void fitCompactRows(RaceToResetCard& c, const RaceToResetCardInput& input)
{
    const VelmoraLineHeight& line = input.lineHeight;
    const double fixed = input.headerHeight(c.title, c.headerSize)
                         + line(c.countdownCaption, c.countdownCaptionSize, QFont::Medium) + c.trackAreaHeight
                         + line(c.percentLeft, c.percentLeftSize, QFont::Bold);
    const double aboveTrack = -c.track.startLabelY;
    // Two of the four gaps lie between the caption and the track. If the label reaches 10 points
    // up, a spacing of 3 takes 12 + 4 = 16 and a spacing of 2 takes 8 + 6 = 14, so a step frees 2
    // points, not 4.
    const auto gaps = [aboveTrack](double spacing) { return 4 * spacing + std::max(aboveTrack - 2 * spacing, 0.0); };
    const auto countdownLine = [&](double size) { return line(c.countdown, size, QFont::Bold); };
    if (fixed + countdownLine(c.countdownSize) + gaps(c.spacing) <= input.height)
        return;
    // The gaps give way first, to a point each, then the countdown, to its least size.
    while (c.spacing > 1 && fixed + countdownLine(c.countdownSize) + gaps(c.spacing) > input.height)
        --c.spacing;
    c.countdownSize = velmora_text_fit::fittedSize(countdownLine, std::max(input.height - fixed - gaps(c.spacing), 1.0),
                                                   c.countdownSize, 0.6);
}

} // namespace

RaceToResetCard layoutRaceToResetCard(const RaceToResetCardInput& input)
{
    RaceToResetCard c;
    c.compactHeight = input.height < 190;
    c.narrow = input.width < 210;
    c.spacing = c.compactHeight ? 3 : 8;
    c.title = localizedText(u"Race to Reset");
    const bool smallFamily = input.size == VelmoraHomeWidgetSize::small || input.size == VelmoraHomeWidgetSize::medium;
    c.headerSize = smallFamily ? 11 : 13;
    c.accessibilityLabel = input.state.accessibilityLabel();
    c.hasPlan = input.state.plan.has_value();
    // Without a plan only the headline fields are filled; the track and the countdown keep their
    // defaults.
    if (!c.hasPlan) {
        c.flagSize = c.compactHeight ? 20 : 30;
        c.headline = input.state.headline;
        c.headlineSize = c.compactHeight ? 14 : 22;
        c.detail = input.state.detail;
        c.detailSize = c.compactHeight ? 11 : 13;
        c.showsDetail = !(c.compactHeight && c.narrow);
        return c;
    }

    const auto& plan = *input.state.plan;
    c.countdown = plan.countdownText();
    c.countdownSize = c.compactHeight ? 26 : 48;
    c.countdownMinimumSize = c.countdownSize * 0.6;
    c.countdownCaption = localizedText(u"Reset credit expires");
    c.countdownCaptionSize = c.compactHeight ? 10 : 13;
    c.trackAreaHeight = c.compactHeight ? 28 : 54;
    // Use beyond the allowance reads 0% here, while the used text below is not capped: 1.2 gives
    // 120%.
    c.percentLeft = QStringLiteral("%1%").arg(percentDigits(std::max(1 - plan.usedFraction, 0.0)));
    c.percentLeftSize = c.compactHeight ? 12 : 24;
    c.leftSuffix = localizedText(u" left");
    c.leftSuffixSize = c.compactHeight ? 10 : 13;
    // The prefix needs a tall card, some allowance left and a target still ahead; otherwise the
    // status text stands alone.
    const bool aims = !c.compactHeight && plan.usedFraction < 1 && plan.target > plan.now;
    c.statusLine = (aims ? localizedText(u"Aim for ") : QString()) + plan.statusText();
    c.statusSize = c.compactHeight ? (c.narrow ? 10 : 12) : 17;
    c.showsGuidance = !c.compactHeight;
    c.guidance = plan.guidanceText();
    c.finishBy = localizedFormat(
        u"Finish by %@",
        {locale_format::dateText(reset_time::wholeSeconds(plan.target), u"yMMMdjmm", input.locale, input.timeZone)});
    c.finishByColor = multipliedOpacity(input.colors.expiry, 0.85);

    c.startCaption = localizedText(u"Last Reset");
    c.nowCaption = localizedText(u"Now");
    c.expiresCaption = localizedText(u"Expires");
    c.track = layoutRaceTrack({plan, input.width, c.compactHeight, input.colors, c.nowCaption, c.expiresCaption, input.measure});
    const double labelSize = c.track.labelPointSize;
    const double frame = c.track.startLabelWidth;
    const auto startWidthAt = [&](const QString& text) {
        // The text is copied because the returned function outlives this call's parameter.
        return [&input, text](double size) { return input.measure(text, size, kResetRegular).width; };
    };
    // The start date with its month abbreviated; where that is wider than the start frame even
    // a little smaller (Chinese, Vietnamese), the locale's short form with the month as a number.
    const std::int64_t start = reset_time::wholeSeconds(plan.start);
    c.startDate = locale_format::dateText(start, u"EEEMMMd", input.locale, input.timeZone);
    if (input.measure) {
        // Tested at the smallest size the label may take, so the numeric month is chosen only when
        // shrinking cannot help.
        const double least = std::ceil(labelSize * velmora_text_fit::kDesktopFontMinimumScale);
        if (startWidthAt(c.startDate)(least) > frame)
            c.startDate = locale_format::dateText(start, u"EEEMd", input.locale, input.timeZone);
    }
    // Needs the title, the percentage and the track settled, since their heights are summed; both
    // height functions are called unchecked inside.
    if (c.compactHeight && input.lineHeight && input.headerHeight)
        fitCompactRows(c, input);
    c.startCaptionPointSize = input.measure ? velmora_text_fit::fittedSize(startWidthAt(c.startCaption), frame, labelSize)
                                            : labelSize;
    c.startDatePointSize = input.measure ? velmora_text_fit::fittedSize(startWidthAt(c.startDate), frame, labelSize)
                                         : labelSize;
    // Caps fonts with tall lines: 11 points at a label size of 9, 14 at 11.
    const double tallestLine = std::ceil(1.2 * labelSize);
    const auto lineOf = [&](const QString& text, double size) {
        return input.lineHeight ? std::min(input.lineHeight(text, size, QFont::Normal), tallestLine) : tallestLine;
    };
    c.startCaptionLineHeight = lineOf(c.startCaption, c.startCaptionPointSize);
    c.startDateLineHeight = lineOf(c.startDate, c.startDatePointSize);
    c.usedText = localizedFormat(u"%@%% used", {percentDigits(plan.usedFraction)});
    // Uses the track's capped share, so it stays at 100% after the expiry.
    c.timeText = localizedFormat(u"%@%% time", {percentDigits(c.track.nowFraction)});
    c.bufferText = localizedText(u"2h buffer");
    return c;
}

} // namespace velmora
