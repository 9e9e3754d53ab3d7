/*
 * Turns a list of daily token counts into a month grid, then into frames, colours and texts that a
 * view can bind. CodexBillingHeatmapCalendar::make picks the usable entries, derives one shared
 * scale from them and fills the cells; codexBillingHeatmapContent lays those cells out for a given
 * size and language, and the two map functions flatten its result for QML. The month glyph takes
 * the same calendar and palette but does its own, simpler layout. All day arithmetic is done in
 * whole UTC days, so the viewer's time zone does not move a cell. Nothing is cached here: a new
 * size, language or palette needs the content to be built again.
 */
#include "VelmoraRelay/usage_views/codex_billing_heatmap.h"

#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"

#include <QDate>
#include <QHash>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr std::int64_t kDay = 86400;
// The Julian day of 1970-01-01.
constexpr qint64 kEpochJulianDay = 2440588;

// The UTC day number (days since 1970-01-01) of an instant, rounding toward the past.
std::int64_t utcDay(std::int64_t epochSeconds)
{
    // Integer division truncates toward zero, which would put -1 on day 0. The negative branch
    // rounds away from zero instead: -1 gives -(86400 / 86400) = -1, and -86400 gives -(172799 /
    // 86400) = -1 as well, so both ends of 1969-12-31 land on the same day.
    return epochSeconds >= 0 ? epochSeconds / kDay : -((-epochSeconds + kDay - 1) / kDay);
}

QDate dateOfDay(std::int64_t day) { return QDate::fromJulianDay(kEpochJulianDay + day); }
std::int64_t dayOfDate(const QDate& date) { return date.toJulianDay() - kEpochJulianDay; }

// The token count that stands for a fraction of 1, or none.
std::optional<double> tokenScale(const QList<CodexUsageDay>& kept)
{
    // Only a day with tokens and no fraction of its own needs a scale. Days at zero and days with
    // a provider fraction are settled in dayFraction before it looks at the scale.
    const bool needsScale = std::any_of(kept.cbegin(), kept.cend(), [](const CodexUsageDay& d) {
        return !d.actualFraction && d.tokenCount && *d.tokenCount >= 1;
    });
    if (!needsScale)
        return std::nullopt;
    const bool anyFraction = std::any_of(kept.cbegin(), kept.cend(), [](const CodexUsageDay& d) { return d.actualFraction.has_value(); });
    // With no provider fraction at all, the busiest kept day becomes 1: counts of 200 and 50 give
    // a scale of 200, so the second day reads 0.25. The check above guarantees a count of at least
    // 1, so the result cannot be zero.
    if (!anyFraction) {
        std::optional<double> largest;
        for (const CodexUsageDay& d : kept)
            if (d.tokenCount)
                largest = std::max(largest.value_or(double(*d.tokenCount)), double(*d.tokenCount));
        return largest;
    }
    // Some days carry a fraction, so the scale is inferred from the first one in list order that
    // has both values: 300 tokens at 0.6 mean a scale of 500.
    std::optional<double> candidate;
    for (const CodexUsageDay& d : kept) {
        if (d.tokenCount && *d.tokenCount >= 1 && d.actualFraction && *d.actualFraction > 0) {
            candidate = double(*d.tokenCount) / *d.actualFraction;
            break;
        }
    }
    // No day had both values, or its fraction was so small that the quotient overflowed.
    if (!candidate || !std::isfinite(*candidate))
        return std::nullopt;
    // One pair is not enough to trust the scale, so the other kept days must agree with it. With a
    // scale of 500, a day of 600 tokens rejects it, and so does one of 100 tokens marked 0.25,
    // because 100 / 500 is 0.2. Days with only a count then stay without a fraction instead of
    // getting a colour that contradicts the provider's.
    for (const CodexUsageDay& d : kept) {
        if (!d.tokenCount)
            continue;
        const double count = double(*d.tokenCount);
        if (count > *candidate * 1.00000001)
            return std::nullopt;
        // The negated comparison also rejects a fraction that is not a number, which a plain `>=`
        // would let through.
        if (d.actualFraction && !(std::abs(count / *candidate - *d.actualFraction) < 1e-8))
            return std::nullopt;
    }
    return candidate;
}

// A provider fraction wins over the count and is passed on unchanged, even outside 0 to 1;
// CodexHeatmapPalette::color copes with such values.
std::optional<double> dayFraction(const CodexUsageDay& d, const std::optional<double>& scale)
{
    if (d.actualFraction)
        return d.actualFraction;
    if (!d.tokenCount)
        return std::nullopt;
    // Zero tokens is a known value, so the day gets the base colour even when no scale could be
    // found.
    if (*d.tokenCount == 0)
        return 0.0;
    if (*d.tokenCount < 0 || !scale)
        return std::nullopt;
    // tokenScale accepts counts a hair above the scale, so the quotient is capped at 1.
    return std::min(double(*d.tokenCount) / *scale, 1.0);
}

// The sRGB transfer function, from an encoded channel in 0 to 1 to linear light, which relative
// luminance is defined on.
double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

} // namespace

CodexBillingHeatmapCalendar CodexBillingHeatmapCalendar::make(const QList<CodexUsageDay>& days,
                                                              std::int64_t generatedAtEpochSeconds,
                                                              std::int64_t referenceEpochSeconds)
{
    const std::int64_t referenceDay = utcDay(referenceEpochSeconds);
    const std::int64_t generationDay = utcDay(generatedAtEpochSeconds);
    const QDate reference = dateOfDay(referenceDay);
    const QDate first(reference.year(), reference.month(), 1);
    const int monthLength = first.daysInMonth();
    // Qt counts Monday 1 to Sunday 7; the grid starts on Sunday.
    const int leading = first.dayOfWeek() % 7;
    const std::int64_t firstDay = dayOfDate(first);
    // Turns a position in the month into an offset from the generation day. For data generated on
    // March 10 the shift is -9: March 10 is position 9 and gives offset 0, March 1 gives -9. If
    // the reference day is already March 12, that day gives offset 2, finds no entry and shows no
    // data.
    const std::int64_t shift = firstDay - generationDay;

    // Offsets −34 ... 0: the 35 days up to the generation day; of two entries for one day the
    // later one wins. The kept entries stay in list order.
    QHash<std::int64_t, qsizetype> winner;
    // insert replaces the value of an existing key, so the highest index for an offset remains.
    for (qsizetype i = 0; i < days.size(); ++i)
        if (days[i].dayOffset >= -34 && days[i].dayOffset <= 0)
            winner.insert(days[i].dayOffset, i);
    QHash<std::int64_t, CodexUsageDay> byOffset;
    QList<CodexUsageDay> kept;
    // A second pass over the list, because QHash has no defined order and tokenScale depends on
    // which entry comes first. Entries outside the range are not in winner and drop out here.
    for (qsizetype i = 0; i < days.size(); ++i) {
        const auto it = winner.constFind(days[i].dayOffset);
        if (it != winner.cend() && it.value() == i) {
            byOffset.insert(days[i].dayOffset, days[i]);
            kept.append(days[i]);
        }
    }
    // The scale covers all kept days, including those of the previous month, so a day can look
    // pale because of a busier day that the grid does not show.
    const std::optional<double> scale = tokenScale(kept);
    const int today = reference.day();

    CodexBillingHeatmapCalendar calendar;
    calendar.firstDayEpochSeconds = firstDay * kDay;
    // Rounds up to whole weeks. A 31-day month starting on Saturday has 6 leading blanks and needs
    // 43 / 7 = 6 rows; a 28-day month starting on Sunday needs 34 / 7 = 4.
    const int cellCount = 7 * ((leading + monthLength + 6) / 7);
    calendar.cells.reserve(cellCount);
    for (int i = 0; i < cellCount; ++i) {
        const int offset = i - leading;
        if (offset < 0 || offset + 1 > monthLength) {
            calendar.cells.append(std::nullopt);
            continue;
        }
        CodexBillingHeatmapDay day;
        day.number = offset + 1;
        day.dateEpochSeconds = (firstDay + offset) * kDay;
        day.isToday = day.number == today;
        day.isFuture = day.number > today;
        // The test matters when the data was generated on a later day than the reference: a future
        // day could then match an entry, but must stay without usage.
        if (!day.isFuture) {
            const auto entry = byOffset.constFind(std::int64_t(day.number - 1) + shift);
            if (entry != byOffset.cend()) {
                day.usage = entry.value();
                // The fraction can be none although usage is set, for example when the counts
                // contradict the provider's fractions.
                day.fraction = dayFraction(entry.value(), scale);
            }
        }
        calendar.cells.append(day);
    }
    return calendar;
}

QColor CodexHeatmapPalette::baseColor() { return QColor::fromRgbF(24 / 255.f, 43 / 255.f, 61 / 255.f); }

std::optional<QColor> CodexHeatmapPalette::color(std::optional<double> fraction) const
{
    if (!fraction || !std::isfinite(*fraction))
        return std::nullopt;
    // The blend stops at 0.8 and the over-pace colour replaces it at once, so there is a visible
    // step and no gradual change between them.
    if (*fraction > 0.8)
        return overPace;
    // Maps 0 to 0.8 onto a blend weight of 0 to 0.48: a fraction of 0.4 gives 0.24. Negative
    // fractions count as 0.
    const double t = std::max(*fraction, 0.0) / 0.8 * 0.48;
    const QColor base = baseColor();
    const QColor target = usage.toRgb();
    const auto mix = [t](double from, double to) { return from + (to - from) * t; };
    return srgbColor(mix(base.redF(), target.redF()), mix(base.greenF(), target.greenF()), mix(base.blueF(), target.blueF()));
}

QColor CodexHeatmapPalette::labelColor(const QColor& heat)
{
    const QColor rgb = heat.toRgb();
    // Relative luminance with the 0.05 of the WCAG contrast formula already added, so the ratios
    // below are plain divisions.
    const double l = 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF()) + 0.05;
    // 1.02794 and 0.05562 are luminance plus 0.05 of the light and dark text colours returned
    // below. Changing either colour means recomputing its constant.
    const double light = 1.02794 / l;
    const double dark = l / 0.05562;
    // 4.5 is the WCAG AA minimum for normal text. Both tinted colours miss it only when l lies
    // between about 0.228 and 0.250; pure black or white, which contrast slightly more, take over
    // there.
    if (std::max(light, dark) >= 4.5)
        return light >= dark ? QColor::fromRgbF(250 / 255.f, 253 / 255.f, 1.f) : QColor::fromRgbF(4 / 255.f, 19 / 255.f, 25 / 255.f);
    return 1.05 / l <= l / 0.05 ? QColor(Qt::black) : QColor(Qt::white);
}

QString billingDateText(std::int64_t epochSeconds, bool monthAndYear, const QLocale& locale)
{
    // The instants are UTC midnights, so formatting them in a zone west of Greenwich would name
    // the day before.
    return locale_format::gregorianDateText(epochSeconds, monthAndYear ? u"yMMMM" : u"MMMd", locale, QTimeZone::utc());
}

CodexBillingHeatmapMetrics CodexBillingHeatmapMetrics::make(int weekRows, bool showsLegend, QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    CodexBillingHeatmapMetrics m;
    // Below 125 points of height the compact sizes apply. There the legend shares the header if
    // the width is at least 175 and otherwise takes a row of its own; the taller layout gives it a
    // row at any width.
    if (h < 125) {
        m.headerHeight = 12;
        m.weekdayHeight = 11;
        m.columnSpacing = m.rowSpacing = 2;
        m.stackSpacing = 1;
        m.showsLegendInHeader = showsLegend && w >= 175;
        // Written as the negation of the header test, so that a width that is not a number still
        // places the legend exactly once.
        m.legendHeight = showsLegend && !(w >= 175) ? 14 : 0;
    } else {
        m.headerHeight = 16;
        m.weekdayHeight = 14;
        m.columnSpacing = m.rowSpacing = 3;
        m.stackSpacing = 4;
        m.legendHeight = showsLegend ? 14 : 0;
    }
    const auto usable = [](double v) { return std::isnan(v) || v < 0 ? 0.0 : v; };
    // Seven columns have six gaps: a compact width of 187 gives (187 - 12) / 7 = 25.
    m.cellWidth = usable((w - 6 * m.columnSpacing) / 7);
    // Has to come last, since it reads the row heights and spacings set above.
    m.fitCellHeight(weekRows, h);
    return m;
}

void CodexBillingHeatmapMetrics::fitCellHeight(int weekRows, double h)
{
    // At least one row, so an empty month does not divide by zero.
    const double rows = std::max(weekRows, 1);
    // The legend row also costs one more stack gap. For the compact sizes without a legend, a
    // height of 100 and 5 weeks: (100 - 12 - 11 - 2 - 8) / 5 = 13.4.
    const double cell = (h - headerHeight - weekdayHeight - 2 * stackSpacing
                         - (legendHeight > 0 ? legendHeight + stackSpacing : 0) - (rows - 1) * rowSpacing)
                        / rows;
    cellHeight = std::isnan(cell) || cell < 0 ? 0.0 : cell;
}

CodexBillingHeatmapContent codexBillingHeatmapContent(const CodexBillingHeatmapCalendar& month, bool showsLegend,
                                                      QSizeF size, const CodexHeatmapPalette& palette,
                                                      const VelmoraLineHeight& lineHeight)
{
    CodexBillingHeatmapContent c;
    const QLocale locale = velmora_language::locale(velmora_language::current());
    c.metrics = CodexBillingHeatmapMetrics::make(month.weekRows(), showsLegend, size);
    CodexBillingHeatmapMetrics& m = c.metrics;
    c.title = billingDateText(month.firstDayEpochSeconds, true, locale);
    // The point sizes are chosen from the original row heights. After the growth below, a compact
    // header could exceed 12 and wrongly select the larger font.
    c.titlePointSize = m.headerHeight > 12 ? 12 : 9.5;
    c.weekdayPointSize = m.weekdayHeight > 11 ? 11 : 8.5;
    // Sunday first, to match the columns that the calendar's leading blanks assume.
    c.weekdays = {localizedText(u"Calendar weekday short: Sunday"),    localizedText(u"Calendar weekday short: Monday"),
                  localizedText(u"Calendar weekday short: Tuesday"),   localizedText(u"Calendar weekday short: Wednesday"),
                  localizedText(u"Calendar weekday short: Thursday"),  localizedText(u"Calendar weekday short: Friday"),
                  localizedText(u"Calendar weekday short: Saturday")};
    if (lineHeight) {
        // A row keeps its height where its texts' lines fit it, and takes their height where the
        // script's font sets them taller (the line would reach into the next row).
        const auto grown = [](double row, double line) { return std::isfinite(line) && line > row ? std::ceil(line) : row; };
        m.headerHeight = grown(m.headerHeight, lineHeight(c.title, c.titlePointSize, QFont::Medium));
        // Each pass compares with the height grown so far, so the row ends up fitting the tallest
        // weekday.
        for (const QString& weekday : c.weekdays)
            m.weekdayHeight = grown(m.weekdayHeight, lineHeight(weekday, c.weekdayPointSize, QFont::DemiBold));
        // The cell height was computed from the rows before they grew. Without this second fit the
        // grid would run past the bottom of the view.
        m.fitCellHeight(month.weekRows(), size.height());
    }
    c.gridTop = m.headerHeight + m.stackSpacing + m.weekdayHeight + m.stackSpacing;
    const int rows = month.weekRows();
    // Without the check, a month with no rows would get a height of minus one gap.
    c.weekRowsHeight = rows > 0 ? rows * m.cellHeight + (rows - 1) * m.rowSpacing : 0.0;
    c.showsLegend = showsLegend;
    c.lowText = localizedText(u"LOW");
    c.highText = localizedText(u"HIGH");
    // 0.8 is the last value still on the blend; 1.0 shows the over-pace colour.
    for (const double f : {0.0, 0.8, 1.0})
        c.swatches.append(palette.color(f).value_or(Qt::transparent));

    const double maxPointSize = showsLegend ? 13 : 9.5;
    for (qsizetype i = 0; i < month.cells.size(); ++i) {
        CodexBillingHeatmapCell cell;
        // The cells are stored week by week: index 9 is row 1, column 2. Blanks are appended too,
        // so an index here equals the index in the calendar.
        const int row = int(i / 7);
        const int column = int(i % 7);
        cell.frame = QRectF(column * (m.cellWidth + m.columnSpacing), c.gridTop + row * (m.cellHeight + m.rowSpacing),
                            m.cellWidth, m.cellHeight);
        if (const std::optional<CodexBillingHeatmapDay>& day = month.cells[i]) {
            cell.isBlank = false;
            cell.numberText = locale.toString(day->number);
            // The number follows the cell height but stays between 6 and the maximum: a height of
            // 13.4 asks for 12.06, which is kept with a legend and cut to 9.5 without.
            cell.numberPointSize = std::min(std::max(m.cellHeight * 0.9, 6.0), maxPointSize);
            const std::optional<QColor> heat = palette.color(day->fraction);
            // On a coloured cell the text colour follows the contrast. Without a colour the text
            // is white, dimmer for a future day.
            cell.textColor = heat ? CodexHeatmapPalette::labelColor(*heat) : srgbColor(1, 1, 1, day->isFuture ? 0.65 : 0.84);
            cell.backgroundColor = heat.value_or(srgbColor(0, 0, 0, 0.19));
            cell.isToday = day->isToday;
            cell.outlineWidth = day->isToday ? (showsLegend ? 1.5 : 1) : 0;
            cell.accessibilityLabel = billingDateText(day->dateEpochSeconds, false, locale);
            // The order of the cases matters. A count is read out even when it is 0, and a day
            // with only a fraction gets an empty value, because it has data but no number to
            // announce.
            if (day->usage && day->usage->tokenCount) {
                const std::int64_t count = *day->usage->tokenCount;
                const QString number = locale.toString(qlonglong(count));
                cell.accessibilityValue =
                    count == 1 ? localizedFormat(u"%@ token", {number}) : localizedFormat(u"%@ tokens", {number});
            } else if (day->isFuture) {
                cell.accessibilityValue = localizedText(u"Future date");
            } else if (day->fraction) {
                cell.accessibilityValue = QString();
            } else {
                cell.accessibilityValue = localizedText(u"No token data");
            }
        }
        c.cells.append(cell);
    }
    return c;
}

QList<CodexBillingMonthGlyphSquare> CodexBillingMonthGlyph::squares(QSizeF size) const
{
    QList<CodexBillingMonthGlyphSquare> squares;
    const qsizetype n = month.cells.size();
    if (n == 0)
        return squares;
    const double w = size.width();
    const double h = size.height();
    const double r = double(n / 7);
    // The smaller of what height and width allow, with 1 point between squares. In a canvas of 20
    // by 20 with 5 weeks, height allows 3.2 and width 2, so the side is 2, the step 3 and the top
    // 3; the block is 14 high with 3 above and below.
    const double side = std::max(std::min((h - (r - 1)) / r, (w - 6) / 7), 0.0);
    const double step = side + 1;
    const double top = (h - step * r + 1) * 0.5;
    for (qsizetype i = 0; i < n; ++i) {
        const std::optional<CodexBillingHeatmapDay>& day = month.cells[i];
        // Blanks draw nothing but still use up their index, which keeps the following days in
        // their columns.
        if (!day)
            continue;
        squares.append({QRectF(step * double(i % 7), top + step * double(i / 7), side, side),
                        palette.color(day->fraction).value_or(srgbColor(1, 1, 1, 0.16)), day->isToday});
    }
    return squares;
}

QVariantMap codexBillingHeatmapMap(const CodexBillingHeatmapContent& c)
{
    const CodexBillingHeatmapMetrics& m = c.metrics;
    QVariantList weekdays;
    for (const QString& day : c.weekdays)
        weekdays.append(day);
    QVariantList swatches;
    for (const QColor& color : c.swatches)
        swatches.append(color);
    // The keys are plain strings, so a mismatch with the QML that reads them is not a compile
    // error. showsLegendRow follows from the legend height and is therefore false when the legend
    // sits in the header; legendRowTop is one stack gap below the last week.
    return {
        {QStringLiteral("title"), c.title},
        {QStringLiteral("titlePointSize"), c.titlePointSize},
        {QStringLiteral("weekdayPointSize"), c.weekdayPointSize},
        {QStringLiteral("weekdays"), weekdays},
        {QStringLiteral("cellWidth"), m.cellWidth},
        {QStringLiteral("cellHeight"), m.cellHeight},
        {QStringLiteral("headerHeight"), m.headerHeight},
        {QStringLiteral("weekdayHeight"), m.weekdayHeight},
        {QStringLiteral("legendHeight"), m.legendHeight},
        {QStringLiteral("columnSpacing"), m.columnSpacing},
        {QStringLiteral("rowSpacing"), m.rowSpacing},
        {QStringLiteral("stackSpacing"), m.stackSpacing},
        {QStringLiteral("gridTop"), c.gridTop},
        {QStringLiteral("showsLegendInHeader"), m.showsLegendInHeader},
        {QStringLiteral("showsLegendRow"), m.legendHeight > 0},
        {QStringLiteral("legendRowTop"), c.gridTop + c.weekRowsHeight + m.stackSpacing},
        {QStringLiteral("lowText"), c.lowText},
        {QStringLiteral("highText"), c.highText},
        {QStringLiteral("swatches"), swatches},
        {QStringLiteral("titleColor"), srgbColor(1, 1, 1, 0.86)},
        {QStringLiteral("labelColor"), srgbColor(1, 1, 1, 0.74)},
        {QStringLiteral("outlineColor"), srgbColor(1, 1, 1, 0.95)},
        {QStringLiteral("clearColor"), QColor(Qt::transparent)},
    };
}

QVariantList codexBillingHeatmapCellList(const CodexBillingHeatmapContent& c)
{
    QVariantList list;
    for (qsizetype i = 0; i < c.cells.size(); ++i) {
        const CodexBillingHeatmapCell& cell = c.cells[i];
        // Blank cells are listed as well, so the number in objectName matches the grid position.
        // The frame's y already includes gridTop.
        list.append(QVariantMap{
            {QStringLiteral("objectName"), QStringLiteral("heatmapCell_") + QString::number(i)},
            {QStringLiteral("isBlank"), cell.isBlank},
            {QStringLiteral("x"), cell.frame.x()},
            {QStringLiteral("y"), cell.frame.y()},
            {QStringLiteral("width"), cell.frame.width()},
            {QStringLiteral("height"), cell.frame.height()},
            {QStringLiteral("numberText"), cell.numberText},
            {QStringLiteral("textColor"), cell.textColor},
            {QStringLiteral("backgroundColor"), cell.backgroundColor},
            {QStringLiteral("isToday"), cell.isToday},
            {QStringLiteral("outlineWidth"), cell.outlineWidth},
            {QStringLiteral("numberPointSize"), cell.numberPointSize},
            {QStringLiteral("accessibilityLabel"), cell.accessibilityLabel},
            {QStringLiteral("accessibilityValue"), cell.accessibilityValue},
        });
    }
    return list;
}

} // namespace velmora
