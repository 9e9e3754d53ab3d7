/*
 * Works out the content of the quota list and of the quota orbit from a usage snapshot, the clock
 * time and the offered size. windowsContent() builds the list; orbitContent() builds the rings,
 * readout and footer, and falls back to a compact list when there is no usage or no window. Both
 * cut the windows with visibleWindows() and word the remainder with moreText(), so they agree on
 * what is hidden. The functions keep no state, but measuring the label needs a running
 * QGuiApplication for its font.
 */
#include "VelmoraRelay/usage_views/velmora_quota_views.h"

#include "VelmoraRelay/model/agent_usage_quota_window.h"
#include "VelmoraRelay/model/codex_usage_labels.h"
#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/usage_views/codex_usage_percent.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"
#include "VelmoraRelay/usage_views/usage_views_locale.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace velmora::velmora_quota_views {

namespace {


// Abbreviated date and short time ("Nov 14, 2023, 10:13 PM"), in the application language.
QString dateAndTime(std::int64_t epochSeconds, const QTimeZone& zone)
{
    return locale_format::dateText(epochSeconds, u"yMMMdjmm", applicationLocale(), zone);
}

QString timeOnly(std::int64_t epochSeconds, const QTimeZone& zone)
{
    return locale_format::dateText(epochSeconds, u"jmm", applicationLocale(), zone);
}

QString moreText(int total, int shown)
{
    // Six windows with four shown give "+2 more"; when nothing is hidden the text is empty, which
    // callers take as no line at all.
    if (shown >= total)
        return {};
    return localizedFormat(u"+%@ more in Velmora", {applicationLocale().toString(total - shown)});
}

} // namespace

QList<AgentUsageQuotaWindow> visibleWindows(const CodexUsageSnapshot& usage, int maximumVisible)
{
    // The clamp matters: QList::mid() reads a length of -1 as everything that is left, so a
    // negative maximum would otherwise show all windows.
    return usage.quotaWindows.mid(0, std::max(0, maximumVisible));
}

VelmoraQuotaWindowsContent windowsContent(const VelmoraQuotaWindowsInput& input)
{
    VelmoraQuotaWindowsContent c;
    const CodexUsageSnapshot& usage = input.usage;
    c.spacing = input.compact ? 8 : 14;
    c.title = usage.source && !usage.source->isEmpty() ? *usage.source : localizedText(u"Provider usage");
    c.hasUsage = codex_usage_availability::hasUsage(usage.availability);
    // Without usage only the title, spacing and message are filled in; rows, moreText and
    // updateText keep their defaults.
    if (!c.hasUsage) {
        c.message = usage.message && !usage.message->isEmpty() ? *usage.message : localizedText(u"Usage unavailable");
        return c;
    }
    const int maximum = std::max(0, input.maximumVisible);
    for (const AgentUsageQuotaWindow& window : visibleWindows(usage, maximum)) {
        VelmoraQuotaWindowRow row;
        row.id = window.id;
        row.label = agent_usage_quota_window::displayLabel(window);
        row.usageText = agent_usage_quota_window::usageText(window);
        // Keeps the bar within 0 to 1 for odd input: 1.3 and positive infinity give 1, while NaN
        // and negative infinity give 0, since NaN > 0 is false.
        row.progress = std::isfinite(window.usedFraction) ? std::clamp(window.usedFraction, 0.0, 1.0)
                       : window.usedFraction > 0                  ? 1.0
                                                                  : 0.0;
        if (!input.compact) {
            if (window.resetAtEpochSeconds)
                row.resetText = localizedFormat(u"Resets %@", {dateAndTime(*window.resetAtEpochSeconds, input.timeZone)});
            if (window.expiresAtEpochSeconds)
                row.expiryText =
                    localizedFormat(u"Expires %@", {dateAndTime(*window.expiresAtEpochSeconds, input.timeZone)});
        }
        c.rows.append(row);
    }
    c.moreText = moreText(int(usage.quotaWindows.size()), maximum);
    const QString generated = timeOnly(usage.generatedAtEpochSeconds, input.timeZone);
    // hasUsage came from the stored availability, but this wording uses the availability as of
    // input.now, so the same snapshot can change its text as time passes.
    c.updateText = usage.effectiveAvailability(input.now) == CodexUsageAvailability::stale
                       ? localizedFormat(u"Last known · %@", {generated})
                       : localizedFormat(u"Updated %@", {generated});
    return c;
}

// Reserves the footer first and fits the ring into what remains. For two of three windows, a
// remaining amount and a 200 by 200 area, the footer is 20 + 18 + 18 = 56, the ring min(110, 152)
// = 110, and its centre (200 - 28 - 56) / 2 + 28 = 86. The inner fraction drops by 0.1 per extra
// ring, here to 0.55, and stops at 0.32. With m of 0 the guard keeps the footer from going
// negative.
VelmoraQuotaOrbitMetrics orbitMetrics(int m, int total, bool primaryHasRemaining, QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    VelmoraQuotaOrbitMetrics metrics;
    metrics.footerHeight = (m > 0 ? 20.0 * (m - 1) : 0) + (m < total ? 18 : 0) + (primaryHasRemaining ? 18 : 0);
    metrics.ringSize = std::max(std::min(h - 34 - metrics.footerHeight, 0.76 * w), 1.0);
    metrics.innerFraction = std::max(0.65 - 0.1 * (m - 1), 0.32);
    metrics.ringCenterY = (h - 28 - metrics.footerHeight) / 2 + 28;
    return metrics;
}

QColor usageColor(const VelmoraWidgetColorPreferences& colors)
{
    return colors.scheme == VelmoraWidgetColorScheme::original ? VelmoraPalette::accent() : colors.usageDisplayColor();
}

QStringList lineBreakWords(const QString& text)
{
    QStringList words;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    qsizetype start = 0;
    // toNextBoundary() returns -1 past the end, which ends the loop; empty text therefore gives an
    // empty list. Pieces are trimmed because a break falls after the space.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        const QString word = text.mid(start, end - start).trimmed();
        if (!word.isEmpty())
            words << word;
        start = end;
    }
    return words;
}

int wordFittingPixelSize(const QString& text, double width, int maximum)
{
    const QStringList words = lineBreakWords(text);
    QFont font = QGuiApplication::font();
    int size = std::max(maximum, 1);
    // Steps down one pixel at a time until each word fits. If the widest word measures 44 at size
    // 11 and 40 at size 10, a width of 41 gives 10. Text without words fits at once and keeps the
    // maximum; size 1 is returned unmeasured when nothing larger fits.
    for (; size > 1; --size) {
        font.setPixelSize(size);
        const QFontMetricsF metrics(font);
        const bool fits = std::all_of(words.cbegin(), words.cend(),
                                      [&](const QString& word) { return metrics.horizontalAdvance(word) <= width; });
        if (fits)
            break;
    }
    return size;
}

VelmoraQuotaOrbitContent orbitContent(const VelmoraQuotaWindowsInput& input, QSizeF size,
                                      const VelmoraWidgetColorPreferences& colors)
{
    VelmoraQuotaOrbitContent c;
    const CodexUsageSnapshot& usage = input.usage;
    c.showsOrbit = codex_usage_availability::hasUsage(usage.availability) && !usage.quotaWindows.isEmpty();
    if (!c.showsOrbit) {
        VelmoraQuotaWindowsInput compact = input;
        compact.compact = true;
        c.fallback = windowsContent(compact);
        return c;
    }
    const QList<AgentUsageQuotaWindow> visible = visibleWindows(usage, input.maximumVisible);
    // The readout describes the first window even when maximumVisible is 0 and no ring is drawn.
    // The list is known to be non-empty here, as first() requires.
    const AgentUsageQuotaWindow& primary = usage.quotaWindows.first();
    const bool primaryRemaining = agent_usage_quota_window::remainingAmount(primary).has_value();
    const int total = int(usage.quotaWindows.size());
    const int m = int(visible.size());
    c.metrics = orbitMetrics(m, total, primaryRemaining, size);
    const double s = c.metrics.ringSize;
    const double w = size.width();

    c.titleText = usage.effectiveAvailability(input.now) == CodexUsageAvailability::stale
                      ? codex_usage_snapshot::lastKnownText(usage, input.now)
                      : localizedText(u"Orbit Budget");
    c.usedText = QLocale::system().toLower(localizedText(u"Used"));
    c.headerWidth = std::max(w - 28, 1.0);
    c.usageColor = usageColor(colors);

    for (int i = 0; i < m; ++i) {
        const QColor color = i == 0 ? c.usageColor : VelmoraPalette::rose();
        CodexRingShape ring;
        // Rings are 0.085 s apart and 0.055 s thick, leaving a gap of 0.03 s. At s = 110 the
        // second ring is inset by 9.35, each line is 6.05 wide and the gap is 3.3.
        ring.inset = 0.085 * i * s;
        ring.lineWidth = 0.055 * s;
        QColor track = color;
        track.setAlphaF(0.14f);
        ring.trackColor = track;
        const double f = visible[i].usedFraction;
        // NaN needs its own test because std::clamp would pass it through; infinities are clamped
        // to 0 or 1.
        ring.arcFraction = std::isnan(f) ? 0 : std::clamp(f, 0.0, 1.0);
        ring.arcColors = {color};
        c.rings.append(ring);
    }

    const std::optional<std::int64_t> percent = codex_usage_percent::wholePercent(primary.usedFraction);
    c.percentText = percent ? QString::number(*percent) + QLatin1Char('%') : QStringLiteral("—");
    const double j = c.metrics.innerFraction;
    // The size follows the hole in the rings, within 11 to 64. With s = 110 and j = 0.55 the
    // factor is 0.2475, giving about 27.2; with s = 300 and j = 0.65 the factor stops at 0.25 and
    // the resulting 75 is cut to 64.
    c.percentFontSize = std::max(std::min(s * std::min(0.45 * j, 0.25), 64.0), 11.0);
    c.readoutWidth = j * s;
    c.primaryLabel = agent_usage_quota_window::displayLabel(primary);
    // Two lines at most, broken between words only: a word wider than the readout makes the label
    // smaller rather than being split.
    c.primaryLabelSize = wordFittingPixelSize(c.primaryLabel, c.readoutWidth, 11);

    c.footerWidth = std::max(w - 28, 1.0);
    // These lines must appear under the same conditions that orbitMetrics() used for the footer
    // height: 18 for the remaining amount, 20 for each further visible window and 18 for the
    // hidden count. Adding a line here without reserving its height there would make the footer
    // too short.
    if (primaryRemaining)
        c.footerLines.append(agent_usage_quota_window::usageText(primary));
    for (int i = 1; i < m; ++i)
        c.footerLines.append(agent_usage_quota_window::displayLabel(visible[i]) + QStringLiteral(" · ")
                             + agent_usage_quota_window::usageText(visible[i]));
    if (const QString more = moreText(total, m); !more.isEmpty())
        c.footerLines.append(more);
    return c;
}

} // namespace velmora::velmora_quota_views
