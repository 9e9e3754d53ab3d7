/*
 * Turns a usage snapshot and an offered size into plain drawing values: ring shapes, positions,
 * font sizes, colours and texts. The two entry points, content() and smallContent(), take the same
 * path: fetch the ring list, look for a session ring, compute the geometry, then build the rings
 * from the line width and spacing that geometry gives. The session lookup has to come first
 * because a session row changes the layout. Both read the weekly share from the first list entry,
 * so the list's order carries meaning. No state is kept between calls.
 */
#include "VelmoraRelay/usage_views/codex_orbit_budget.h"

#include "VelmoraRelay/model/codex_usage_labels.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/usage_views/codex_usage_percent.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include <algorithm>
#include <cmath>

namespace velmora {

// A stroke is centred on its circle, so it reaches lineWidth / 2 outwards, the shadow adds its
// radius, and the inset pulls both back. With a line of 5.5, an inset of 2.75 and a shadow radius
// of 1.54 the overhang is 1.54, rounded up to 2 so that no fraction of a point is cut off.
double codexRingStackOverhang(const CodexRingStack& rings)
{
    double overhang = 0;
    for (const CodexRingShape& ring : rings)
        overhang = std::max(overhang, ring.lineWidth / 2 + ring.shadowRadius - ring.inset);
    return std::ceil(std::max(overhang, 0.0));
}

namespace codex_orbit_budget {

namespace {

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

bool isOriginal(const VelmoraWidgetColorPreferences& colors)
{
    return colors.scheme == VelmoraWidgetColorScheme::original;
}

// The session ring, its label and its gradient stay rose under every colour scheme; the other
// rings have colours that come from the preferences.
const QColor& sessionRed() { return VelmoraPalette::rose(); }

// The first ring of kind session.
std::optional<CodexOrbitBudgetRing> sessionRing(const QList<CodexOrbitBudgetRing>& rings)
{
    for (const CodexOrbitBudgetRing& ring : rings) {
        if (ring.kind == CodexOrbitBudgetRingKind::session)
            return ring;
    }
    return std::nullopt;
}

} // namespace

// No share stays distinct from a share of 0, because callers show a dash for the first and "0%"
// for the second. A share of 1.3 is capped and reads 100.
std::optional<int> percent(std::optional<double> usedFraction)
{
    if (!usedFraction)
        return std::nullopt;
    const double f = *usedFraction;
    // Not a number has to be caught here: std::min(f, 1.0) would hand it on unchanged.
    if (std::isnan(f) || f < 0)
        return 0;
    return int(codex_usage_percent::wholePercent(std::min(f, 1.0)).value_or(0));
}

QString percentText(std::optional<double> usedFraction)
{
    const std::optional<int> p = percent(usedFraction);
    return p ? QString::number(*p) + QLatin1Char('%') : QStringLiteral("—");
}

// Example: 160 × 120 with a session reserves a 26-point strip at the bottom, leaving a ring of 94
// centred at (80, 47), a line of 5.17, and the session label centred at 107.
CodexOrbitBudgetMetrics metrics(QSizeF size, bool hasSession)
{
    // Sizes below 1 become 1, so the ring never gets a zero or negative diameter. Not a number
    // needs its own test because every comparison with it is false.
    const double w = size.width() < 1 || std::isnan(size.width()) ? 1 : size.width();
    const double h = size.height() < 1 || std::isnan(size.height()) ? 1 : size.height();
    const double label = hasSession ? std::min(0.24 * h, 26.0) : 0;
    CodexOrbitBudgetMetrics m;
    // The height left above the session strip usually decides; in a narrow frame the ring stops at
    // 82% of the width and stays centred in that same area.
    m.ringDiameter = std::min(std::max(h - label, 1.0), 0.82 * w);
    m.centerX = w / 2;
    m.centerY = (h - label) / 2;
    m.lineWidth = 0.055 * m.ringDiameter;
    m.ringSpacing = 0.03 * m.ringDiameter;
    // The limits take effect below a ring of 44 points (11) and above one of 256 (64).
    m.percentFontSize = std::clamp(0.25 * m.ringDiameter, 11.0, 64.0);
    m.captionFontSize = 11;
    m.sessionLabelY = h - label / 2;
    return m;
}

QColor ringColor(CodexOrbitBudgetRingKind kind, const VelmoraWidgetColorPreferences& colors)
{
    const bool original = isOriginal(colors);
    switch (kind) {
    case CodexOrbitBudgetRingKind::weekly:
        return original ? VelmoraPalette::accent() : colors.usageDisplayColor();
    case CodexOrbitBudgetRingKind::session:
        return sessionRed();
    case CodexOrbitBudgetRingKind::sparkWeekly:
        return original ? VelmoraPalette::amber() : colors.overPaceDisplayColor();
    case CodexOrbitBudgetRingKind::sparkFiveHour:
        return colors.paceDisplayColor();
    }
    return colors.usageDisplayColor();
}

// Each list begins and ends with the same colour in the branches written out here, so the gradient
// closes at twelve o'clock without a visible seam.
QList<QColor> gradientColors(CodexOrbitBudgetRingKind kind, const VelmoraWidgetColorPreferences& colors)
{
    if (kind == CodexOrbitBudgetRingKind::session)
        return VelmoraPalette::roseRing();
    if (isOriginal(colors)) {
        switch (kind) {
        case CodexOrbitBudgetRingKind::weekly:
            return {srgbColor(0.08, 0.55, 1), VelmoraPalette::accent(), srgbColor(0.08, 0.91, 0.86),
                    srgbColor(0.08, 0.55, 1)};
        case CodexOrbitBudgetRingKind::sparkWeekly:
            return {srgbColor(1, 0.38, 0.08), VelmoraPalette::amber(), srgbColor(1, 0.76, 0.08), srgbColor(1, 0.38, 0.08)};
        case CodexOrbitBudgetRingKind::sparkFiveHour:
            return {srgbColor(0.5, 0.28, 1), VelmoraPalette::violet(), srgbColor(0.98, 0.3, 0.84), srgbColor(0.5, 0.28, 1)};
        // Already answered at the top of the function; the case only keeps the switch complete.
        case CodexOrbitBudgetRingKind::session:
            break;
        }
    }
    // Outside the original scheme the gradient is derived from the single ring colour, fading to
    // 70% at both ends.
    const QColor c = ringColor(kind, colors);
    return {withOpacity(c, 0.7), c, withOpacity(c, 0.7)};
}

CodexRingStack rings(const QList<CodexOrbitBudgetRing>& list, double lineWidth, double ringSpacing,
                     const VelmoraWidgetColorPreferences& colors)
{
    CodexRingStack stack;
    for (int i = 0; i < list.size(); ++i) {
        const CodexOrbitBudgetRing& ring = list[i];
        const QColor color = ringColor(ring.kind, colors);
        CodexRingShape shape;
        // Half a line of inset keeps the outermost stroke inside the frame, and each further ring
        // moves in by one line and one gap. A line of 6 and a spacing of 3 give insets of 3, 12
        // and 21.
        shape.inset = lineWidth / 2 + (lineWidth + ringSpacing) * i;
        shape.lineWidth = lineWidth;
        shape.trackColor = withOpacity(color, 0.16);
        // A ring without a share still shows its track, so an unknown value keeps its place in the
        // stack.
        if (ring.usedFraction) {
            const double f = std::isnan(*ring.usedFraction) ? 0 : *ring.usedFraction;
            // Capped just below 1, so a used-up allowance is still painted as an arc with caps,
            // not as a closed ellipse.
            const double t = std::min(std::max(f, 0.0), 0.999);
            // At 0 the shape keeps its defaults: no arc, whose round caps would show as a dot, and
            // no shadow to add overhang.
            if (t > 0) {
                shape.arcFraction = t;
                shape.arcColors = gradientColors(ring.kind, colors);
                shape.shadowColor = withOpacity(color, 0.18);
                shape.shadowRadius = 0.28 * lineWidth;
            }
        }
        stack.append(shape);
    }
    return stack;
}

QString sessionLabel()
{
    const QLocale locale = velmora_language::locale(velmora_language::current());
    // Casing follows the application language's locale, not the system's. Lowering everything
    // first lets the loop raise only the first letter of each word.
    const QString lower = locale.toLower(localizedText(u"SESSION"));
    QString capitalized;
    capitalized.reserve(lower.size());
    bool wordStart = true;
    for (const QChar c : lower) {
        // The upper case of one character can be several, so a string is appended. Only white
        // space starts a new word; a hyphen does not.
        capitalized += wordStart ? locale.toUpper(QString(c)) : QString(c);
        wordStart = c.isSpace();
    }
    return capitalized;
}

CodexOrbitBudgetContent content(const CodexUsageSnapshot& snapshot, QSizeF size,
                                const VelmoraWidgetColorPreferences& colors)
{
    const QList<CodexOrbitBudgetRing> list = codex_usage_snapshot::orbitBudgetRings(snapshot);
    const std::optional<CodexOrbitBudgetRing> session = sessionRing(list);
    CodexOrbitBudgetContent c;
    c.metrics = metrics(size, session.has_value());
    c.rings = rings(list, c.metrics.lineWidth, c.metrics.ringSpacing, colors);
    // An empty list is treated like a missing share: a dash at the fainter 0.40.
    const std::optional<double> weekly = list.isEmpty() ? std::nullopt : list.first().usedFraction;
    c.centreText = percentText(weekly);
    c.centreColor = srgbColor(1, 1, 1, weekly ? 0.96 : 0.40);
    c.captionText = localizedText(u"Week");
    c.captionColor = ringColor(CodexOrbitBudgetRingKind::weekly, colors);
    c.showsSession = session.has_value();
    if (session) {
        c.sessionLabel = sessionLabel();
        c.sessionLabelColor = sessionRed();
        c.sessionText = percentText(session->usedFraction);
        c.sessionTextColor = srgbColor(1, 1, 1, session->usedFraction ? 0.90 : 0.40);
    }
    return c;
}

// The layout is drawn for a 170-point square and scaled by the shorter side. At 170 × 170 with a
// session the scale is 1, the ring 116, its centre at y 82 and the session row at 153; at 340 ×
// 170 only centerX changes.
VelmoraOrbitBudgetSmallLayout smallLayout(QSizeF size, bool hasSession)
{
    const double w = std::isfinite(size.width()) ? size.width() : 0;
    const double h = std::isfinite(size.height()) ? size.height() : 0;
    const double m = std::min(w, h);
    VelmoraOrbitBudgetSmallLayout l;
    // Under one point the scale holds at 1/170, so font sizes derived from it stay above zero.
    l.scale = m >= 1 ? m / 170 : 1.0 / 170;
    l.ringDiameter = (hasSession ? 116 : 124) * l.scale;
    l.centerY = h / 2 + (hasSession ? -3 : 2) * l.scale;
    l.percentFontSize = (hasSession ? 28 : 32) * l.scale;
    l.percentSignFontSize = (hasSession ? 14 : 16) * l.scale;
    l.centerX = w / 2;
    l.lineWidth = 0.055 * l.ringDiameter;
    l.ringSpacing = 0.03 * l.ringDiameter;
    l.sessionRowY = h - 17 * l.scale;
    return l;
}

VelmoraOrbitBudgetSmallContent smallContent(const CodexUsageSnapshot& snapshot, std::int64_t now, QSizeF size,
                                            const VelmoraWidgetColorPreferences& colors,
                                            const CodexOrbitTextWidth& textWidth)
{
    const QList<CodexOrbitBudgetRing> list = codex_usage_snapshot::orbitBudgetRings(snapshot);
    const std::optional<CodexOrbitBudgetRing> session = sessionRing(list);
    VelmoraOrbitBudgetSmallContent c;
    c.layout = smallLayout(size, session.has_value());
    const double s = c.layout.scale;
    c.rings = rings(list, c.layout.lineWidth, c.layout.ringSpacing, colors);
    // Leaves 14 scaled points on each side: 142 of 170.
    c.headerWidth = std::max(size.width() - 28 * s, 1.0);
    c.usedText = QLocale::system().toLower(localizedText(u"Used"));
    // A stale snapshot gives the header to the last-known text; the title is then not measured and
    // the symbol stays hidden.
    c.stale = snapshot.effectiveAvailability(now) == CodexUsageAvailability::stale;
    if (c.stale) {
        c.headerText = codex_usage_snapshot::lastKnownText(snapshot, now);
    } else {
        const QString title = localizedText(u"Orbit Budget");
        const double fontSize = 11 * s;
        // Before the view has a size (its first pass, or an empty frame) the header is one point
        // wide: too narrow for any title, so the symbol stands in without measuring the title in
        // a font of a fraction of a pixel, a size no one sees.
        const bool sized = std::min(size.width(), size.height()) >= 1;
        // The title needs room for itself, a gap of 8 scaled points and the used text. At scale 1,
        // widths of 70 and 25 need 103 of 142 and fit. textWidth must hold a function here, since
        // calling an empty one throws.
        const bool fits = sized && textWidth(title, fontSize) + 2 * 4 * s + textWidth(c.usedText, fontSize) <= c.headerWidth;
        c.headerText = fits ? title : QString();
        c.showsHeaderSymbol = !fits;
    }
    const std::optional<double> weekly = list.isEmpty() ? std::nullopt : list.first().usedFraction;
    const std::optional<int> weeklyPercent = percent(weekly);
    // Digits and sign are separate because the sign is set at half the size; without a share the
    // dash stands alone.
    c.percentDigits = weeklyPercent ? QString::number(*weeklyPercent) : QStringLiteral("—");
    c.showsPercentSign = weeklyPercent.has_value();
    c.percentOpacity = weeklyPercent ? 0.96 : 0.4;
    c.weekText = localizedText(u"Week");
    // The same choice ringColor() makes for the weekly ring; the two must change together for the
    // text to match its ring.
    c.weekColor = isOriginal(colors) ? VelmoraPalette::accent() : colors.usageDisplayColor();
    c.showsSession = session.has_value();
    if (session) {
        c.sessionLabel = sessionLabel();
        c.sessionLabelColor = sessionRed();
        c.sessionText = percentText(session->usedFraction);
        c.sessionOpacity = session->usedFraction ? 0.9 : 0.4;
    }
    return c;
}

} // namespace codex_orbit_budget

} // namespace velmora
