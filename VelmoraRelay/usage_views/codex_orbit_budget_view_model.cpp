/*
 * Flattens the computed orbit budget into what QML binds: a map of named values, and the ring
 * stack as a typed value of its own. Each recompute() takes the snapshot and usable size from the
 * base class, loads the colour preferences afresh and replaces m_rings and m_view together, so
 * both describe the same layout. The map keys are string names shared with the QML, so the
 * compiler will not notice a renamed one. The small surface also depends on a drawing time and a
 * text measurer, each with its own setter.
 */
#include "VelmoraRelay/usage_views/codex_orbit_budget_view_model.h"

#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"
#include "VelmoraRelay/widgets/velmora_widget_header.h"

namespace velmora {

// refresh() runs in this constructor's body because a virtual call made while the base class is
// being constructed would not reach this class's recompute().
CodexOrbitBudgetViewModel::CodexOrbitBudgetViewModel(QObject* parent) : CodexUsageDrawingViewModel(parent) { refresh(); }

void CodexOrbitBudgetViewModel::recompute()
{
    // Preferences are loaded on each run and not kept, so a colour change shows with the next
    // recompute.
    const CodexOrbitBudgetContent c =
        codex_orbit_budget::content(snapshot(), {usableWidth(), usableHeight()}, VelmoraWidgetColorPreferences::load());
    // ringsOverhang() is worked out from m_rings when read, so it needs no update of its own.
    m_rings = c.rings;
    const CodexOrbitBudgetMetrics& m = c.metrics;
    // QML places items by their top left corner, hence the half diameter taken off the centre: a
    // ring of 94 centred at (80, 47) starts at (33, 0). That square leaves out the shadow
    // overhang, which is published separately. The session spacing and font size are fixed here,
    // while the small surface scales its own.
    m_view = {
        {QStringLiteral("ringDiameter"), m.ringDiameter},
        {QStringLiteral("ringX"), m.centerX - m.ringDiameter / 2},
        {QStringLiteral("ringY"), m.centerY - m.ringDiameter / 2},
        {QStringLiteral("centerX"), m.centerX},
        {QStringLiteral("centerY"), m.centerY},
        {QStringLiteral("percentFontSize"), m.percentFontSize},
        {QStringLiteral("captionFontSize"), m.captionFontSize},
        {QStringLiteral("centreText"), c.centreText},
        {QStringLiteral("centreColor"), c.centreColor},
        {QStringLiteral("captionText"), c.captionText},
        {QStringLiteral("captionColor"), c.captionColor},
        {QStringLiteral("showsSession"), c.showsSession},
        {QStringLiteral("sessionLabel"), c.sessionLabel},
        {QStringLiteral("sessionLabelColor"), c.sessionLabelColor},
        {QStringLiteral("sessionText"), c.sessionText},
        {QStringLiteral("sessionTextColor"), c.sessionTextColor},
        {QStringLiteral("sessionCenterY"), m.sessionLabelY},
        {QStringLiteral("sessionSpacing"), 6.0},
        {QStringLiteral("sessionFontSize"), 16.0},
    };
}

// The text measurer is set in the initializer list so that it is in place before refresh(), as the
// header's fit test calls it.
VelmoraOrbitBudgetSmallSurfaceViewModel::VelmoraOrbitBudgetSmallSurfaceViewModel(QObject* parent)
    : CodexUsageDrawingViewModel(parent), m_textWidth(systemHeaderTextWidth())
{
    refresh();
}

void VelmoraOrbitBudgetSmallSurfaceViewModel::setDrawingEpochSeconds(qint64 epochSeconds)
{
    // A repeated value raises no signal. The setter leaves m_view alone; only recompute() rebuilds
    // it.
    if (m_drawingEpochSeconds == epochSeconds)
        return;
    m_drawingEpochSeconds = epochSeconds;
    emit inputChanged();
}

void VelmoraOrbitBudgetSmallSurfaceViewModel::setTextWidth(CodexOrbitTextWidth textWidth)
{
    // An empty function brings back the system measurer instead of being stored, because calling
    // an empty std::function throws. The measurer is no QML property and has no change signal, so
    // the refresh is asked for directly.
    m_textWidth = textWidth ? std::move(textWidth) : systemHeaderTextWidth();
    scheduleRefresh();
}

void VelmoraOrbitBudgetSmallSurfaceViewModel::recompute()
{
    // This one time decides both whether the snapshot counts as stale and what the last-known text
    // says, so the two cannot disagree within a run.
    const std::int64_t now = m_drawingEpochSeconds > 0 ? m_drawingEpochSeconds : nowEpochSeconds();
    const VelmoraOrbitBudgetSmallContent c = codex_orbit_budget::smallContent(
        snapshot(), now, {usableWidth(), usableHeight()}, VelmoraWidgetColorPreferences::load(), m_textWidth);
    m_rings = c.rings;
    const VelmoraOrbitBudgetSmallLayout& l = c.layout;
    const QColor header = QColor::fromRgbF(1, 1, 1, 0.55f);
    // The lengths added here are multiples of the layout's scale, so the surface keeps its
    // proportions at any size. At scale 1 on a width of 170 the header is 142 wide and 14 high at
    // (14, 8), which puts its middle at y 15. A new length needs the same factor, or it will drift
    // from the rest when the widget is resized.
    m_view = {
        {QStringLiteral("scale"), l.scale},
        {QStringLiteral("ringDiameter"), l.ringDiameter},
        {QStringLiteral("ringX"), l.centerX - l.ringDiameter / 2},
        {QStringLiteral("ringY"), l.centerY - l.ringDiameter / 2},
        {QStringLiteral("percentFontSize"), l.percentFontSize},
        {QStringLiteral("percentSignFontSize"), l.percentSignFontSize},
        {QStringLiteral("textFontSize"), 11 * l.scale},
        {QStringLiteral("sessionFontSize"), 16 * l.scale},
        {QStringLiteral("sessionSpacing"), 6 * l.scale},
        {QStringLiteral("sessionCenterY"), l.sessionRowY},
        {QStringLiteral("headerWidth"), c.headerWidth},
        {QStringLiteral("headerHeight"), 14 * l.scale},
        {QStringLiteral("headerX"), (usableWidth() - c.headerWidth) / 2},
        {QStringLiteral("headerY"), 15 * l.scale - 7 * l.scale},
        {QStringLiteral("headerSpacing"), 4 * l.scale},
        {QStringLiteral("headerColor"), header},
        {QStringLiteral("stale"), c.stale},
        // The last-known text carries the identifier the usage surfaces give it.
        {QStringLiteral("headerObjectName"), c.stale ? QStringLiteral("Usage.LastKnown") : QStringLiteral("orbitSmallTitle")},
        {QStringLiteral("headerText"), c.headerText},
        {QStringLiteral("showsHeaderSymbol"), c.showsHeaderSymbol},
        {QStringLiteral("headerSymbol"), velmora_symbol_image::url(u"circle.dotted.circle", header.toRgb())},
        {QStringLiteral("headerSymbolOpacity"), 0.55},
        {QStringLiteral("usedText"), c.usedText},
        {QStringLiteral("percentDigits"), c.percentDigits},
        {QStringLiteral("showsPercentSign"), c.showsPercentSign},
        {QStringLiteral("percentColor"), QColor::fromRgbF(1, 1, 1, float(c.percentOpacity))},
        {QStringLiteral("percentSignColor"), QColor::fromRgbF(1, 1, 1, 0.6f)},
        {QStringLiteral("weekText"), c.weekText},
        {QStringLiteral("weekColor"), c.weekColor},
        {QStringLiteral("showsSession"), c.showsSession},
        {QStringLiteral("sessionLabel"), c.sessionLabel},
        {QStringLiteral("sessionLabelColor"), c.sessionLabelColor},
        {QStringLiteral("sessionText"), c.sessionText},
        {QStringLiteral("sessionColor"), QColor::fromRgbF(1, 1, 1, float(c.sessionOpacity))},
    };
}

} // namespace velmora

#include "moc_codex_orbit_budget_view_model.cpp"
