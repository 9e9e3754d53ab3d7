/*
 * Decides which QML view the canonical summary shows for a surface and keeps the model's content
 * URL in step with its inputs. A surface must first be one of the eight; then this library's own
 * URL is taken, and the host's table is asked only when there is none. Setting the surface or the
 * table ends in readContentURL(), which signals only when the URL differs.
 */
#include "VelmoraRelay/widgets/velmora_canonical_widget_summary.h"

#include "VelmoraRelay/widgets/velmora_glance_widget_model.h"
#include "VelmoraRelay/widgets/velmora_surface_views.h"

namespace velmora {

namespace velmora_canonical_widget_summary {

bool drawsSurface(VelmoraSurfaceID surface)
{
    switch (surface) {
    case VelmoraSurfaceID::weeklyUsage:
    case VelmoraSurfaceID::chatRecency:
    case VelmoraSurfaceID::resetSignal:
    case VelmoraSurfaceID::resetCredits:
    case VelmoraSurfaceID::resetCreditExpiry:
    case VelmoraSurfaceID::raceToReset:
    case VelmoraSurfaceID::workValue:
    case VelmoraSurfaceID::resetGuidance:
        return true;
    default:
        return false;
    }
}

QUrl contentViewURL(VelmoraSurfaceID surface, const VelmoraSurfaceViews* views)
{
    if (!drawsSurface(surface))
        return {};
    // Asks widgetViewURL() rather than viewURL(), since the latter is empty for resetSignal and
    // resetCredits.
    if (QUrl own = velmora_glance_widgets::widgetViewURL(surface); !own.isEmpty())
        return own;
    return views ? views->widgetView(surface) : QUrl();
}

QUrl viewURL(VelmoraSurfaceID surface, const VelmoraSurfaceViews* views)
{
    if (contentViewURL(surface, views).isEmpty())
        return {};
    return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Widgets/VelmoraCanonicalWidgetSummary.qml"));
}

} // namespace velmora_canonical_widget_summary

VelmoraCanonicalWidgetSummaryModel::VelmoraCanonicalWidgetSummaryModel(QObject* parent) : QObject(parent) {}

void VelmoraCanonicalWidgetSummaryModel::setSurfaceID(int id)
{
    if (id == m_surfaceID)
        return;
    m_surfaceID = id;
    // Goes out before the URL is read again, so a handler of changed() still sees the former
    // contentURL; contentURLChanged() is the one to follow for it.
    emit changed();
    readContentURL();
}

VelmoraSurfaceViews* VelmoraCanonicalWidgetSummaryModel::surfaceViews() const { return m_views; }

void VelmoraCanonicalWidgetSummaryModel::setSurfaceViews(VelmoraSurfaceViews* views)
{
    if (views == m_views)
        return;
    m_views = views;
    emit changed();
    readContentURL();
}

void VelmoraCanonicalWidgetSummaryModel::readContentURL()
{
    // The id is an index into this list, so the initial -1 or one past the end gives an empty URL.
    const auto& all = velmora_surface_id::allCases();
    const QUrl url = m_surfaceID >= 0 && m_surfaceID < all.size()
                         ? velmora_canonical_widget_summary::contentViewURL(all[m_surfaceID], m_views)
                         : QUrl();
    if (url != m_contentURL) {
        m_contentURL = url;
        emit contentURLChanged();
    }
}

void VelmoraCanonicalWidgetSummaryModel::setContentSummary(const QString& summary)
{
    if (summary == m_contentSummary)
        return;
    m_contentSummary = summary;
    emit changed();
}

} // namespace velmora

#include "moc_velmora_canonical_widget_summary.cpp"
