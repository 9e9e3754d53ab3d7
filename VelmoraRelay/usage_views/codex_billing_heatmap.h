#pragma once

// The daily token heat map: the current month as a grid of days in the fixed GMT+0 Gregorian
// billing calendar, Sunday first, each past day and today coloured by its share of the colour
// scale (its token count against the busiest of the last 35 days, or the fraction the provider
// sent); the colour scale, the text colour on a coloured day, the billing date texts, and the
// metrics and cells of the heat map view and the month glyph.

#include "VelmoraRelay/model/codex_usage_snapshot.h"

#include "VelmoraRelay/view_kit/velmora_text_line.h"

#include <QColor>
#include <QList>
#include <QLocale>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace velmora {

struct CodexBillingHeatmapDay {
    int number = 1;
    // 00:00 UTC of the day.
    std::int64_t dateEpochSeconds = 0;
    bool isToday = false;
    bool isFuture = false;
    // Always none for a future day.
    std::optional<CodexUsageDay> usage;
    std::optional<double> fraction;
    bool operator==(const CodexBillingHeatmapDay&) const = default;
};

struct CodexBillingHeatmapCalendar {
    // 00:00 UTC of the first day of the month shown.
    std::int64_t firstDayEpochSeconds = 0;
    // Seven per week row, Sunday first; none is a blank before the first or after the last day.
    QList<std::optional<CodexBillingHeatmapDay>> cells;

    // `generatedAtEpochSeconds` fixes the day that offset 0 means, `referenceEpochSeconds` the
    // month, today and the future days.
    static CodexBillingHeatmapCalendar make(const QList<CodexUsageDay>& days, std::int64_t generatedAtEpochSeconds,
                                            std::int64_t referenceEpochSeconds);
    int weekRows() const { return int(cells.size() / 7); }
    bool operator==(const CodexBillingHeatmapCalendar&) const = default;
};

// The colour scale from the base navy (fraction 0) toward 48 % of the usage colour at 0.8, and the
// over-pace colour above.
struct CodexHeatmapPalette {
    QColor usage;
    QColor overPace;

    // sRGB (24, 43, 61).
    static QColor baseColor();
    // None for no fraction or one that is not finite.
    std::optional<QColor> color(std::optional<double> fraction) const;
    // The light or dark text colour with the better contrast on a heat colour.
    static QColor labelColor(const QColor& heat);
};

// "March 2026" (month and year) or "Mar 5" in the locale, in the billing calendar.
QString billingDateText(std::int64_t epochSeconds, bool monthAndYear, const QLocale& locale);

struct CodexBillingHeatmapMetrics {
    double cellWidth = 0;
    double cellHeight = 0;
    double headerHeight = 12;
    double weekdayHeight = 11;
    double legendHeight = 0;
    double columnSpacing = 2;
    double rowSpacing = 2;
    double stackSpacing = 1;
    bool showsLegendInHeader = false;

    static CodexBillingHeatmapMetrics make(int weekRows, bool showsLegend, QSizeF size);
    // The grid's cell height: what the other rows and the gaps leave of `height` for `weekRows`.
    void fitCellHeight(int weekRows, double height);
    bool operator==(const CodexBillingHeatmapMetrics&) const = default;
};

// One cell of the heat map view as drawn.
struct CodexBillingHeatmapCell {
    bool isBlank = true;
    QRectF frame;
    QString numberText;
    QColor textColor;
    QColor backgroundColor;
    bool isToday = false;
    double outlineWidth = 0;
    double numberPointSize = 9.5;
    QString accessibilityLabel;
    QString accessibilityValue;
    bool operator==(const CodexBillingHeatmapCell&) const = default;
};

struct CodexBillingHeatmapContent {
    CodexBillingHeatmapMetrics metrics;
    QString title;
    double titlePointSize = 9.5;
    double weekdayPointSize = 8.5;
    QList<QString> weekdays;
    QList<CodexBillingHeatmapCell> cells;
    // Where the grid starts under the title and weekday rows, and how tall its rows are together.
    double gridTop = 0;
    double weekRowsHeight = 0;
    // The legend: its two words and the three swatches (fractions 0, 0.8 and 1).
    bool showsLegend = false;
    QString lowText;
    QString highText;
    QList<QColor> swatches;
};

// With `lineHeight`, the title and weekday rows grow to their texts' lines where the script's font
// sets them taller than the rows (the grid's rows give way).
CodexBillingHeatmapContent codexBillingHeatmapContent(const CodexBillingHeatmapCalendar& month, bool showsLegend,
                                                      QSizeF size, const CodexHeatmapPalette& palette,
                                                      const VelmoraLineHeight& lineHeight = {});

// The content as BillingHeatmapView.qml binds it, and its cells.
QVariantMap codexBillingHeatmapMap(const CodexBillingHeatmapContent& content);
QVariantList codexBillingHeatmapCellList(const CodexBillingHeatmapContent& content);

struct CodexBillingMonthGlyphSquare {
    QRectF rect;
    QColor color;
    bool isToday = false;
    bool operator==(const CodexBillingMonthGlyphSquare&) const = default;
};

// The tiny drawing of the month: one rounded square per day, 1 point apart, centred vertically,
// coloured from the palette of the place it is shown in; no text.
struct CodexBillingMonthGlyph {
    CodexBillingHeatmapCalendar month;
    CodexHeatmapPalette palette;

    // The squares in a canvas of `size`; none when the month has no cells.
    QList<CodexBillingMonthGlyphSquare> squares(QSizeF size) const;
};

} // namespace velmora
