/*
 * Lays out the pacing guidance panel as a list of drawing commands, along with its labels, markers
 * and accessibility text. layoutGuidancePanel picks a plot frame for the widget size, and that
 * frame's x and y map dates and percentages to points for everything else. Labels and markers are
 * placed before drawing: labels that would collide are dropped, while markers are pushed apart.
 * Coordinates are relative to the chart region, and a last step moves the recorded commands down
 * below the panel's top, so it has to run after the drawing.
 */
#include "VelmoraRelay/reset_views/velmora_reset_guidance_layout.h"

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/codex_rate_limit_results.h"
#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/reset_time.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

bool isLarge(VelmoraHomeWidgetSize size)
{
    return size == VelmoraHomeWidgetSize::large || size == VelmoraHomeWidgetSize::extraLarge;
}

// The per-layout values of lines, badges and dots.
struct ChartStyle {
    double sprintWidth;
    double refillWidth;
    QList<double> refillDash;
    double autoDotRadius;
    double badgeRadius;
    double bankNumberSize;
    double bankNumberBaseline; // below the plot's top
    double remainingDotRadius;
};

// The values are listed by position, so their order must follow the fields of ChartStyle.
ChartStyle chartStyle(VelmoraHomeWidgetSize size)
{
    if (isLarge(size))
        return {1.4, 1.5, {5, 4}, 5, 11, 12, 3.8, 4};
    // Medium and small differ only in the badge radius, 6 against 5.
    return {1.15, 1.0, {3, 3}, 2, size == VelmoraHomeWidgetSize::medium ? 6.0 : 5.0, 8, 2.6, 2};
}

const QColor& primary() { return VelmoraPalette::guidanceText(); }
const QColor& secondary() { return VelmoraPalette::guidanceSecondaryText(); }
const QColor& blue() { return VelmoraPalette::guidanceBlue(); }
const QColor& amber() { return VelmoraPalette::guidanceGold(); }

// Cyan for an odd bank number, orange for an even or negative one, blue without one.
QColor bankColor(const std::optional<std::int64_t>& bankNumber)
{
    if (!bankNumber)
        return blue();
    return *bankNumber > 0 && *bankNumber % 2 == 1 ? VelmoraPalette::guidanceAqua() : VelmoraPalette::guidancePeach();
}

// A label whose left edge is at `left` and whose baseline is at `baseline`.
GuidanceChartLabel placedLabel(const QString& text, double pointSize, int weight, const QColor& color, double left,
                               double baseline, const ResetTextMetrics& metrics, std::optional<int> row = std::nullopt)
{
    // Text is positioned by its baseline, so the bounds start one ascent above it. Collision tests
    // and the centring of the chart rely on these bounds.
    return {{text, QPointF(left, baseline), pointSize, weight, color},
            QRectF(left, baseline - metrics.ascent, metrics.width, metrics.height()),
            row};
}

GuidanceChartLabel measuredLabel(const QString& text, double pointSize, int weight, const QColor& color,
                                 double anchorX, double anchor, double baseline, const GuidanceTextContext& context,
                                 std::optional<int> row = std::nullopt)
{
    const auto metrics = context.measure(text, pointSize, weight);
    // `anchor` is the share of the text's width that lies left of `anchorX`: 0 starts there, 0.5
    // centres, 1 ends there. A text 20 wide with anchorX 100 and anchor 1 starts at 80.
    return placedLabel(text, pointSize, weight, color, anchorX - anchor * metrics.width, baseline, metrics, row);
}

QPainterPath linePath(QPointF from, QPointF to)
{
    QPainterPath path(from);
    path.lineTo(to);
    return path;
}

QPainterPath circlePath(QPointF centre, double radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QColor guidanceOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QString countText(qsizetype count) { return QString::number(count); }

} // namespace

double GuidancePlotFrame::x(const CodexResetGuidance& guidance, double date) const
{
    // Linear in time, so the window's end must differ from its start. Dates outside the window
    // land outside the plot. With left 40, right 240 and a window from 0 to 100, date 25 lies at
    // 90.
    return left + (date - guidance.start) / (guidance.end - guidance.start) * (right - left);
}

// Vertical coordinates grow downward, so 100 percent is the top edge: with top 49 and bottom 249,
// 75 percent lies at 99.
double GuidancePlotFrame::y(double percent) const { return bottom - percent / 100 * (bottom - top); }

std::optional<GuidancePlotFrame> guidancePlotFrame(VelmoraHomeWidgetSize size, QSizeF region)
{
    const double w = region.width();
    const double h = region.height();
    GuidancePlotFrame frame;
    frame.right = w - 4;
    // The margins around the plot hold the texts. Medium keeps a column at the left for its
    // figures, and large leaves room above for refill labels and below for dates and legend.
    if (isLarge(size))
        frame = {40, 49, w - 4, h - 94};
    else if (size == VelmoraHomeWidgetSize::medium)
        frame = {112, 12, w - 4, h - 24};
    else
        frame = {2, 56, w - 4, h - 3};
    // An empty plot is refused, as in a large layout 120 high, where the bottom at 26 would lie
    // above the top at 49. The negated form also refuses NaN sizes, since their comparisons are
    // false.
    if (!(frame.right > frame.left && frame.bottom > frame.top))
        return std::nullopt;
    return frame;
}

QString guidanceShortDate(double date, const GuidanceTextContext& context)
{
    // Rounding down keeps a fraction of a second before midnight on its own day.
    return locale_format::dateText(reset_time::wholeSeconds(std::floor(date)), u"MMMd", context.locale,
                                   context.timeZone);
}

QList<GuidanceChartLabel> guidanceChartLabels(const CodexResetGuidance& guidance, const GuidancePlotFrame& frame,
                                              double regionWidth, const GuidanceTextContext& context)
{
    QList<GuidanceChartLabel> labels;
    // Axis percentages, right-aligned 9 points left of the plot.
    for (const int value : {100, 50, 0})
        labels.append(measuredLabel(localizedText(QString::number(value) + u'%'), 11, kResetRegular, secondary(),
                                    frame.left - 9, 1, frame.y(value) + 4, context));
    // The remaining mark, unless it would sit on an axis percentage.
    const double remaining = guidance.remaining;
    // The distance must be more than 8 points of percentage from 0, 50 and 100: 41 gets a label,
    // while 42 and 45 do not.
    if (remaining > 8 && remaining < 92 && std::abs(remaining - 50) > 8)
        labels.append(measuredLabel(localizedText(formatText(u"%.0f%%", {remaining}, QLocale::c())), 11, kResetMedium,
                                    blue(), frame.left - 10, 1, frame.y(remaining) + 4, context));
    // "Today" opens the spans reserved above the plot.
    const auto today = measuredLabel(localizedText(u"Today"), 11, kResetMedium, primary(), frame.left, 0.5,
                                     frame.top - 17, context);
    labels.append(today);
    struct Span {
        double start;
        double width;
    };
    QList<Span> spans;
    // "Today" reserves at least 34 points, so a short translation still keeps its neighbours at a
    // distance.
    const double todayWidth = std::max(today.bounds.width(), 34.0);
    spans.append({frame.left - todayWidth / 2, todayWidth});

    // Refill labels: banked refills first, then automatic ones, each group by date.
    QList<CodexResetGuidance::Refill> refills = guidance.refills;
    // Space is given out in this order, so a banked refill keeps its label where an automatic one
    // competes for the same spot.
    std::stable_sort(refills.begin(), refills.end(), [](const auto& a, const auto& b) {
        if (a.bankNumber.has_value() != b.bankNumber.has_value())
            return a.bankNumber.has_value();
        return a.date < b.date;
    });
    for (const auto& refill : refills) {
        const bool banked = refill.bankNumber.has_value();
        const QStringList lines = banked ? QStringList{localizedText(u"Use"), localizedText(u"Reset")}
                                         : QStringList{localizedText(u"Auto")};
        QList<ResetTextMetrics> metrics;
        // These are minimum widths; a longer translated line widens the reserved span below.
        double w = banked ? 36 : 28;
        for (const auto& line : lines) {
            metrics.append(context.measure(line, 11, kResetMedium));
            w = std::max(w, metrics.last().width);
        }
        // Keeps the label 2 points inside the region's right edge and right of the plot's left
        // edge. The left limit is applied last and wins when both cannot hold, a case that
        // std::clamp does not allow.
        const double c = std::max(std::min(frame.x(guidance, refill.date), regionWidth - w / 2 - 2), frame.left + w / 2);
        // Spans need 5 points between them. With the plot's left edge at 40 and "Today" reserving
        // 23 to 57, an automatic label 28 wide needs its centre at 76 or beyond.
        const bool clear = std::all_of(spans.cbegin(), spans.cend(), [&](const Span& span) {
            return c - w / 2 >= span.start + span.width + 5 || span.start >= c + w / 2 + 5;
        });
        if (!clear)
            continue;
        // Space is reserved only for a label that is really placed; a dropped one does not block
        // those after it.
        spans.append({c - w / 2, w});
        // The lower line of a banked label shares its baseline with "Today" and "Auto"; the first
        // line sits 14 points higher.
        const QList<double> baselines = banked ? QList<double>{frame.top - 31, frame.top - 17}
                                               : QList<double>{frame.top - 17};
        for (qsizetype i = 0; i < lines.size(); ++i)
            labels.append(placedLabel(lines[i], 11, kResetMedium, primary(), c - metrics[i].width / 2, baselines[i],
                                      metrics[i]));
    }

    // Date labels: the window's ends, then refills (banked first), then expiries in the window.
    QList<double> candidates{guidance.start, guidance.end};
    for (const auto& refill : guidance.refills)
        if (refill.bankNumber)
            candidates.append(refill.date);
    for (const auto& refill : guidance.refills)
        if (!refill.bankNumber)
            candidates.append(refill.date);
    for (const double expiry : guidance.expiries)
        if (expiry >= guidance.start && expiry <= guidance.end)
            candidates.append(expiry);
    struct Accepted {
        double date;
        QRectF rect;
        GuidanceChartLabel month;
        GuidanceChartLabel day;
    };
    QList<Accepted> accepted;
    for (const double date : candidates) {
        // A refill and an expiry may fall on the same date; it is labelled once, and the texts
        // need not be measured again.
        if (std::any_of(accepted.cbegin(), accepted.cend(), [&](const Accepted& a) { return a.date == date; }))
            continue;
        // The window's last date ends at the plot's right edge instead of being centred on it, so
        // it does not run past the plot.
        const double anchor = date == guidance.end ? 1 : 0.5;
        const double x = frame.x(guidance, date);
        const std::int64_t seconds = reset_time::wholeSeconds(std::floor(date));
        auto month = measuredLabel(locale_format::dateText(seconds, u"MMM", context.locale, context.timeZone), 11,
                                   kResetMedium, primary(), x, anchor, frame.bottom + 18, context, 0);
        auto day = measuredLabel(locale_format::dateText(seconds, u"d", context.locale, context.timeZone), 11,
                                 kResetMedium, primary(), x, anchor, frame.bottom + 32, context, 1);
        // Month and day are tested as one block, so they are kept or dropped together. Widening
        // each block by 2 on both sides leaves at least 4 points between neighbours.
        const QRectF rect = month.bounds.united(day.bounds).adjusted(-2, 0, 2, 0);
        if (std::any_of(accepted.cbegin(), accepted.cend(), [&](const Accepted& a) { return a.rect.intersects(rect); }))
            continue;
        accepted.append({date, rect, std::move(month), std::move(day)});
    }
    // Acceptance went by priority; the labels are returned from left to right.
    std::stable_sort(accepted.begin(), accepted.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
    for (const auto& a : accepted) {
        labels.append(a.month);
        labels.append(a.day);
    }
    return labels;
}

// Finds centres near the wanted ones without overlap, keeping the order. Markers that collide
// become a group that is placed as a unit. `wanted` and `radii` must be equally long and run from
// left to right. For wanted 50 and 52, radii 5 and gap 2, the pair must be 12 apart and lands at
// 45 and 57, around the same middle of 51.
QList<double> spreadGuidanceMarkers(const QList<double>& wanted, const QList<double>& radii, double low, double high,
                                    double gap)
{
    const qsizetype n = wanted.size();
    if (n == 0)
        return {};
    // offsets[k]: how far marker k's centre lies right of marker 0's when all touch with the gap.
    QList<double> offsets(n, 0);
    for (qsizetype k = 1; k < n; ++k)
        offsets[k] = offsets[k - 1] + radii[k - 1] + radii[k] + gap;
    struct Cluster {
        qsizetype first;
        qsizetype last;
        double start = 0; // centre of the first marker
        double squeeze = 1;
    };
    const auto place = [&](Cluster& c) {
        const double width = offsets[c.last] - offsets[c.first];
        // Each term is the group start that would put marker k exactly where it wants to be. Their
        // average spreads the displacement over the group instead of favouring one marker.
        double sum = 0;
        for (qsizetype k = c.first; k <= c.last; ++k)
            sum += wanted[k] - (offsets[k] - offsets[c.first]);
        // The limits apply to centres, so the outer radii are taken off and the markers' edges
        // stay within `low` and `high`.
        const double lowest = low + radii[c.first];
        const double highest = high - radii[c.last];
        c.squeeze = 1;
        // A group wider than the room starts at the left limit with its distances scaled down: a
        // width of 60 in a room of 30 gives a squeeze of 0.5, and the gap is no longer kept. A
        // single marker has width 0, hence the guard against dividing by it.
        if (width > highest - lowest) {
            c.squeeze = width > 0 ? std::max(highest - lowest, 0.0) / width : 1;
            c.start = lowest;
            return;
        }
        // The branch above has ensured that the group fits, so the lower bound of the clamp cannot
        // exceed the upper one.
        c.start = std::clamp(sum / double(c.last - c.first + 1), lowest, highest - width);
    };
    const auto centre = [&](const Cluster& c, qsizetype k) {
        return c.start + (offsets[k] - offsets[c.first]) * c.squeeze;
    };
    // Every marker starts as a group of its own, placed at its wanted centre or at the nearest
    // limit.
    QList<Cluster> clusters;
    for (qsizetype k = 0; k < n; ++k) {
        clusters.append({k, k});
        place(clusters.last());
    }
    // Neighbouring groups that come too close merge and are placed again, until none do.
    for (bool merged = true; merged;) {
        merged = false;
        for (qsizetype i = 0; i + 1 < clusters.size(); ++i) {
            const Cluster& a = clusters[i];
            const Cluster& b = clusters[i + 1];
            const double need = radii[a.last] + radii[b.first] + gap;
            // The small tolerance keeps groups that exactly touch from being merged over a
            // rounding difference.
            if (centre(b, b.first) - centre(a, a.last) < need - 1e-9) {
                Cluster joined{a.first, b.last};
                place(joined);
                // `a` and `b` refer into the list, so the joined group is complete before the list
                // changes. The scan then restarts, because the new group may have moved against
                // its left neighbour. Each merge removes one group, so the loop ends.
                clusters[i] = joined;
                clusters.removeAt(i + 1);
                merged = true;
                break;
            }
        }
    }
    QList<double> centres(n);
    // The groups cover all markers without gaps or repeats, so every centre is written once.
    for (const auto& c : clusters)
        for (qsizetype k = c.first; k <= c.last; ++k)
            centres[k] = centre(c, k);
    return centres;
}

namespace {

// Two points between neighbouring markers.
constexpr double kMarkerGap = 2;
// Markers reach at most this far left of the plot: clear of the axis percentages, which end 9
// left of it, and of the compact text column, which ends 12 left of it.
constexpr double kMarkerOverhang = 7;

// The refill markers in date order, spread so that none overlaps another, leaves the region or
// reaches into the texts left of the plot.
QList<GuidanceBadge> guidanceBadges(const CodexResetGuidance& guidance, const GuidancePlotFrame& frame,
                                    VelmoraHomeWidgetSize size, double regionWidth)
{
    const ChartStyle style = chartStyle(size);
    QList<GuidanceBadge> badges;
    for (const auto& refill : guidance.refills)
        badges.append({refill.date, QPointF(frame.x(guidance, refill.date), frame.top),
                       refill.bankNumber ? style.badgeRadius : style.autoDotRadius, refill.bankNumber});
    // The spreading works on neighbours and needs them from left to right, which date order gives.
    std::stable_sort(badges.begin(), badges.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
    QList<double> wanted;
    QList<double> radii;
    for (const auto& badge : badges) {
        wanted.append(badge.centre.x());
        radii.append(badge.radius);
    }
    // For a large plot starting at 40 the limit is 33. A small plot starts at 2, where the
    // overhang would give -5, so the region's edge at 0 takes over.
    const double low = std::max(frame.left - kMarkerOverhang, 0.0);
    const auto centres = spreadGuidanceMarkers(wanted, radii, low, regionWidth, kMarkerGap);
    // Only the horizontal place changes. The badge keeps its date and bank number, by which
    // drawChart finds it again.
    for (qsizetype i = 0; i < badges.size(); ++i)
        badges[i].centre.setX(centres[i]);
    return badges;
}

void drawChart(ResetDrawing& drawing, const CodexResetGuidance& guidance, const GuidancePlotFrame& frame,
               VelmoraHomeWidgetSize size, const QList<GuidanceChartLabel>& labels,
               const QList<GuidanceBadge>& badges, QPointF offset, const GuidanceTextContext& context)
{
    const ChartStyle style = chartStyle(size);
    // Commands are recorded from back to front: grid lines, cycles, expiry lines, refills with
    // their markers, the remaining dot and finally the labels.
    for (const int value : {100, 50, 0})
        drawing.stroke({linePath({frame.left, frame.y(value)}, {frame.right, frame.y(value)}),
                        VelmoraPalette::guidanceHairline(), 1, Qt::FlatCap, {}},
                       std::nullopt, offset);
    // Cycles and vertical lines are cut at the plot's edges. Markers, the remaining dot and labels
    // are drawn without this clip because they reach beyond it.
    const QRectF clip = frame.rect();
    for (const auto& cycle : guidance.cycles) {
        const double x0 = frame.x(guidance, cycle.from);
        const double y0 = frame.y(cycle.before);
        const double x1 = frame.x(guidance, cycle.to);
        const double y1 = frame.y(cycle.after);
        const double dx = x1 - x0;
        const double d = y1 - y0;
        // Since coordinates grow downward, a positive difference means the percentage falls over
        // the cycle. Flat or rising cycles get the line without a glow.
        if (d > 0) {
            // 28 lenses narrowing onto the line, so that the glow is densest along it.
            const QColor glow = guidanceOpacity(bankColor(cycle.bankNumber), 0.012);
            for (int i = 0; i <= 27; ++i) {
                // At 0 the lens is widest, with its curves leaving the ends horizontally; at 1 the
                // control points lie on the line and the lens has no area. With ordinary blending,
                // 28 layers at 0.012 build up to roughly 29 percent at most.
                const double e = i / 27.0;
                QPainterPath lens({x0, y0});
                lens.cubicTo({x0 + 0.32 * dx, y0 + 0.32 * d * e}, {x0 + 0.68 * dx, y0 + 0.68 * d * e}, {x1, y1});
                lens.cubicTo({x0 + 0.68 * dx, y0 + d * (1 - 0.32 * e)}, {x0 + 0.32 * dx, y0 + d * (1 - 0.68 * e)},
                             {x0, y0});
                lens.closeSubpath();
                drawing.fill({lens, glow}, clip, offset);
            }
        }
        // Drawn after the lenses, so the line stays crisp on top of its glow.
        drawing.stroke({linePath({x0, y0}, {x1, y1}), amber(), style.sprintWidth, Qt::RoundCap, {}}, clip, offset);
    }
    for (const double expiry : guidance.expiries) {
        if (expiry < guidance.start || expiry > guidance.end)
            continue;
        const double x = frame.x(guidance, expiry);
        drawing.stroke({linePath({x, frame.bottom}, {x, frame.top}), srgbColor(74 / 255.0, 74 / 255.0, 74 / 255.0), 1.5,
                        Qt::FlatCap, {10, 5}},
                       clip, offset);
    }
    // Each refill's dashed line stands at its date; its marker is drawn right after it, where the
    // spread put it.
    for (const auto& refill : guidance.refills) {
        const double x = frame.x(guidance, refill.date);
        drawing.stroke({linePath({x, frame.bottom}, {x, frame.top}), refill.bankNumber ? amber() : blue(),
                        style.refillWidth, Qt::FlatCap, style.refillDash},
                       clip, offset);
        // The badges are sorted while the refills keep the guidance's order, so an index would not
        // match. Date and bank number are both compared because an automatic and a banked refill
        // can share a date. Without a match the marker stands at its unspread place.
        const auto badge = std::find_if(badges.cbegin(), badges.cend(), [&](const GuidanceBadge& b) {
            return b.date == refill.date && b.bankNumber == refill.bankNumber;
        });
        const QPointF centre = badge != badges.cend() ? badge->centre : QPointF(x, frame.top);
        // An automatic refill has no number, so its marker is a plain dot; past this branch the
        // bank number is known to exist.
        if (!refill.bankNumber) {
            drawing.fill({circlePath(centre, style.autoDotRadius), blue()}, std::nullopt, offset);
            continue;
        }
        drawing.fill({circlePath(centre, style.badgeRadius), bankColor(refill.bankNumber)}, std::nullopt, offset);
        const QString number = QString::number(*refill.bankNumber);
        const auto metrics = context.measure(number, style.bankNumberSize, kResetMedium);
        // The number is centred on the spread marker, not on the dashed line. Its baseline counts
        // from the plot's top, which is the height of all marker centres.
        drawing.text({number, QPointF(centre.x() - metrics.width / 2, frame.top + style.bankNumberBaseline),
                      style.bankNumberSize, kResetMedium, VelmoraPalette::guidanceSurface()},
                     offset);
    }
    // Sits on the plot's left edge, where the window starts, and covers a marker that is drawn at
    // the same place.
    drawing.fill({circlePath({frame.left, frame.y(guidance.remaining)}, style.remainingDotRadius), blue()}, std::nullopt,
                 offset);
    for (const auto& label : labels)
        drawing.text(label.text, offset);
}

void drawText(ResetDrawing& drawing, const QString& text, double pointSize, int weight, const QColor& color,
              double left, double baseline)
{
    drawing.text({text, QPointF(left, baseline), pointSize, weight, color});
}

} // namespace

GuidancePanel layoutGuidancePanel(const GuidancePanelInput& input)
{
    GuidancePanel panel;
    const auto& context = input.context;
    // A sign-in request is shown only for the Codex provider; with another provider the panel says
    // "Codex only".
    const bool asksForSignIn = input.needsSignIn && input.provider == AgentProvider::codex;
    // Set before any early return, so a panel without guidance or without room for a plot still
    // has its accessibility text.
    if (input.guidance)
        panel.accessibilityLabel = input.guidance->accessibilityLabel();
    else if (asksForSignIn)
        panel.accessibilityLabel = localizedText(u"Pacing Guidance") + QStringLiteral(", ")
                                   + codex_usage_snapshot::signInRequiredText();
    else
        panel.accessibilityLabel = localizedText(u"Pacing Guidance, connect Codex");
    const double w = std::max(input.canvas.width(), 0.0);
    // The region is the canvas below the panel's top part; a canvas shorter than that gives a
    // height of 0, not a negative one.
    const QSizeF region(w, std::max(input.canvas.height() - kGuidanceChartTop, 0.0));
    const double h = region.height();
    // Everything below is drawn in the chart region's coordinates.
    auto& drawing = panel.drawing;
    // Adds to the offset a command already has, so the chart's centring offset survives. It must
    // run once, after the last command: a second run would shift the commands again, and later
    // ones would stay too high.
    const auto moved = [&](qsizetype from) {
        for (qsizetype i = from; i < drawing.commands.size(); ++i)
            drawing.commands[i].offset += QPointF(0, kGuidanceChartTop);
    };
    const qsizetype first = drawing.commands.size();
    if (!input.guidance) {
        const QString line = asksForSignIn ? codex_usage_snapshot::signInRequiredText()
                                           : localizedText(input.provider == AgentProvider::codex ? u"Connect Codex"
                                                                                                  : u"Codex only");
        drawText(drawing, line, 14, kResetRegular, secondary(), 0, 18);
        moved(first);
        return panel;
    }
    const auto& guidance = *input.guidance;
    // Room for every command up front: a crowded guidance draws hundreds of glow layers.
    drawing.commands.reserve(64 + guidance.cycles.size() * 29 + guidance.expiries.size()
                             + guidance.refills.size() * 3);
    panel.frame = guidancePlotFrame(input.size, region);
    // Too little room for a plot leaves a panel with its accessibility text and no drawing
    // commands, so nothing has to be moved.
    if (!panel.frame)
        return panel;
    const auto& frame = *panel.frame;

    const auto sprint = guidance.firstBankedCycle();
    const QString noSprint = localizedText(u"No sprint in view");
    const QString range =
        sprint ? guidanceShortDate(sprint->from, context) + QStringLiteral(" – ") + guidanceShortDate(sprint->target, context) : noSprint;
    const double pace = guidance.currentPacePerDay();

    if (isLarge(input.size)) {
        // Labels are computed before anything of the chart is drawn, because their bounds decide
        // how far the chart is shifted.
        panel.labels = guidanceChartLabels(guidance, frame, w, context);
        const QString sprintLine = sprint ? localizedFormat(u"Next sprint: %@", {range}) : noSprint;
        const auto sprintMetrics = context.measure(sprintLine, 11, kResetRegular);
        // The negative baseline lies above the chart region; the final move places it 3 points
        // above the chart's top on the canvas.
        drawText(drawing, sprintLine, 11, kResetRegular, secondary(), 0, -3);

        qsizetype planned = 0;
        for (const auto& refill : guidance.refills)
            planned += refill.bankNumber ? 1 : 0;
        const QString automatic =
            locale_format::dateText(reset_time::wholeSeconds(std::floor(guidance.automaticAt)), u"MMMdjm",
                                    context.locale, context.timeZone);
        // The left column holds counts and the automatic reset, the right one the pace. The hourly
        // pace is a 24th of the daily one: 12 percent a day shows as 0.50 an hour.
        const QList<std::pair<QString, QString>> rows{
            {localizedFormat(u"%@ banked resets", {countText(guidance.expiries.size())}), localizedText(u"Suggested pace")},
            {localizedFormat(u"%@ planned in view", {countText(planned)}), localizedFormat(u"%.2f%% / hr", {pace / 24})},
            {localizedFormat(u"Auto Reset %@", {automatic}), localizedFormat(u"%.2f%% / day", {pace})},
        };
        // The legend's cells share one font, so every row has the same ascent and descent.
        const auto rowMetrics = context.measure(rows[0].first, 11, kResetRegular);
        // The legend is first measured with baselines at 0, 13 and 26, then shifted as a whole so
        // that the last row's descent ends at the region's bottom.
        const double legendTop = 0 - rowMetrics.ascent;
        const double legendBottom = 26 + rowMetrics.descent;
        const double legendShift = h - legendBottom;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const double baseline = 13.0 * i + legendShift;
            drawText(drawing, rows[i].first, 11, kResetRegular, secondary(), 0, baseline);
            // Measured row by row, because the right column ends flush with the region and its
            // texts differ in width.
            const auto right = context.measure(rows[i].second, 11, kResetRegular);
            drawText(drawing, rows[i].second, 11, kResetRegular, secondary(), w - right.width, baseline);
        }

        // Centre the chart block between the sprint line and the legend.
        double blockTop = frame.top - 11;
        double blockBottom = frame.bottom;
        // The block begins as the plot plus 11 above it, which equals the large badge radius, and
        // grows to include the labels that reach further.
        for (const auto& label : panel.labels) {
            blockTop = std::min(blockTop, label.bounds.top());
            blockBottom = std::max(blockBottom, label.bounds.bottom());
        }
        // `t` and `u` bound the free space, 4 points clear of the sprint line above and of the
        // legend below.
        const double t = -3 + sprintMetrics.descent + 4;
        const double u = h - (legendBottom - legendTop) - 4;
        // The block is centred between the two bounds. With bounds 5 and 205 and a block from 20
        // to 180, the offset is 5, and 20 points remain on both sides.
        panel.chartOffset = (t + u - (blockBottom - blockTop)) / 2 - blockTop;
        // Labels and badges are kept in unshifted coordinates; the centring offset is applied when
        // they are drawn, so anyone using their positions has to add it.
        panel.badges = guidanceBadges(guidance, frame, input.size, w);
        drawChart(drawing, guidance, frame, input.size, panel.labels, panel.badges, QPointF(0, panel.chartOffset),
                  context);
        moved(first);
        return panel;
    }

    panel.badges = guidanceBadges(guidance, frame, input.size, w);
    // The smaller sizes pass no labels and no offset; the few texts they show are drawn directly
    // below.
    drawChart(drawing, guidance, frame, input.size, {}, panel.badges, {}, context);
    const bool small = input.size == VelmoraHomeWidgetSize::small;
    const double b = small ? 22 : 31;
    const QString caption = localizedText(u"per day");
    const auto captionMetrics = context.measure(caption, 10, kResetRegular);
    const QString value = localizedFormat(u"%.2f%%", {pace});
    const double base = small ? 24 : 28;
    // Small lets figure and caption use the whole width. Medium limits them to 100 points, since
    // its plot begins at 112. The 4 is the gap between the two.
    const double available = (small ? w : 100) - captionMetrics.width - 4;
    const double measured = context.measure(value, base, kResetMedium).width;
    // The figure shrinks to fit but never grows: 80 points measured in a space of 60 give 0.75, so
    // a base size of 28 becomes 21. Widths below 1 are kept out of the division.
    const double factor = measured < 1 ? std::min(available, 1.0) : std::min(available / measured, 1.0);
    panel.valuePointSize = base * factor;
    // Measured again at the final size, because the caption starts right after the figure and a
    // text's width need not scale exactly with its size.
    const double valueWidth = context.measure(value, panel.valuePointSize, kResetMedium).width;
    drawText(drawing, value, panel.valuePointSize, kResetMedium, primary(), 0, b);
    drawText(drawing, caption, 10, kResetRegular, secondary(), valueWidth + 4, b);
    if (sprint)
        drawText(drawing, localizedText(u"Next sprint:"), 10, kResetRegular, secondary(), 0, small ? 36 : 54);
    // Without a sprint this holds "No sprint in view", so it is drawn in either case, while its
    // heading above is left out.
    drawText(drawing, range, 10, kResetRegular, primary(), 0, small ? 48 : 67);
    if (!small) {
        drawText(drawing, localizedFormat(u"%@ banked", {countText(guidance.expiries.size())}), 10, kResetRegular,
                 secondary(), 0, 82);
        drawText(drawing, guidanceShortDate(guidance.start, context), 10, kResetRegular, secondary(), frame.left,
                 frame.bottom + 16);
        const QString end = guidanceShortDate(guidance.end, context);
        // The end date is right-aligned to the plot, as the start date is left-aligned to it.
        drawText(drawing, end, 10, kResetRegular, secondary(),
                 frame.right - context.measure(end, 10, kResetRegular).width, frame.bottom + 16);
    }
    moved(first);
    return panel;
}

} // namespace velmora
