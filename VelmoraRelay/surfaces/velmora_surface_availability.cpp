/*
 * Decides how a surface is drawn for the selected provider and offers the result to QML. The
 * setters for scope, provider and the inline flag store their input and call update(), which
 * parses both strings, replaces the whole treatment and emits changed(). The graphics API stays
 * outside the treatment and affects only desaturates().
 */
#include "VelmoraRelay/surfaces/velmora_surface_availability.h"

#include "VelmoraRelay/model/localized_text.h"

#include <QFontMetricsF>
#include <QGuiApplication>

namespace velmora {

VelmoraSurfaceAvailabilityTreatment surfaceAvailability(VelmoraSurfaceProviderScope scope, AgentProvider provider,
                                                        bool presentsUnavailabilityInline)
{
    VelmoraSurfaceAvailabilityTreatment treatment;
    if (scope != VelmoraSurfaceProviderScope::codexOnly || provider == AgentProvider::codex
        || presentsUnavailabilityInline)
        return treatment;
    treatment.unavailable = true;
    treatment.contentOpacity = 0.32;
    treatment.contentSaturation = 0.2;
    treatment.interactive = false;
    treatment.accessibilityHint = localizedFormat(u"%@. Select Codex to see this surface.",
                                                  {QString::fromLatin1(kCodexOnlyBadgeText)});
    return treatment;
}

// Brings the treatment in line with the default inputs, "aggregate" and "codex", which give the
// plain form.
VelmoraSurfaceAvailabilityModel::VelmoraSurfaceAvailabilityModel(QObject* parent) : QObject(parent) { update(); }

void VelmoraSurfaceAvailabilityModel::setScope(const QString& scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    update();
}

void VelmoraSurfaceAvailabilityModel::setProvider(const QString& provider)
{
    if (m_provider == provider)
        return;
    m_provider = provider;
    update();
}

void VelmoraSurfaceAvailabilityModel::setPresentsUnavailabilityInline(bool presentsInline)
{
    if (m_inline == presentsInline)
        return;
    m_inline = presentsInline;
    update();
}

void VelmoraSurfaceAvailabilityModel::setGraphicsApi(int api)
{
    if (m_graphicsApi == api)
        return;
    m_graphicsApi = api;
    // The treatment does not depend on the API, so bindings are told to read again without
    // computing it anew.
    emit changed();
}

bool VelmoraSurfaceAvailabilityModel::desaturates() const
{
    // Unknown is the value until QML sets the API, and it counts like software: the content is
    // dimmed at first and desaturated only once a scene graph that can do it is known.
    return m_treatment.unavailable && m_graphicsApi != QSGRendererInterface::Unknown
           && m_graphicsApi != QSGRendererInterface::Software;
}

QColor VelmoraSurfaceAvailabilityModel::badgeTextColor() const
{
    // The secondary foreground of the dark appearance every window here has.
    return QColor::fromRgbF(1, 1, 1, 0.55f);
}

QFont VelmoraSurfaceAvailabilityModel::badgeFont() const
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(badgePointSize());
    font.setWeight(QFont::DemiBold);
    return font;
}

QSizeF VelmoraSurfaceAvailabilityModel::badgeSize() const
{
    const QFontMetricsF metrics(badgeFont());
    // The padding counts on both sides: text 60 wide and 13 high gives a capsule of 74 by 19.
    return {metrics.horizontalAdvance(badgeText()) + 2 * badgeHorizontalPadding(),
            metrics.height() + 2 * badgeVerticalPadding()};
}

QColor VelmoraSurfaceAvailabilityModel::badgeFill() const { return QColor::fromRgbF(0, 0, 0, 0.35f); }

void VelmoraSurfaceAvailabilityModel::update()
{
    const auto scope = fromRawValue(std::type_identity<VelmoraSurfaceProviderScope>{}, m_scope);
    const auto provider = agent_provider::fromRawValue(m_provider);
    VelmoraSurfaceAvailabilityTreatment next;
    // When either string does not parse, the default treatment replaces the previous one, so a
    // surface that was unavailable does not stay dimmed.
    if (scope && provider)
        next = surfaceAvailability(*scope, *provider, m_inline);
    m_treatment = next;
    emit changed();
}

} // namespace velmora

#include "moc_velmora_surface_availability.cpp"
