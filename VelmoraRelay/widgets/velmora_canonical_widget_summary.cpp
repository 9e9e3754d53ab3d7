#include "VelmoraRelay/widgets/velmora_canonical_widget_summary.h"

#include "VelmoraRelay/widgets/velmora_glance_widget_model.h"
#include "VelmoraRelay/widgets/velmora_home_widget_views.h"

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

QUrl contentViewURL(VelmoraSurfaceID surface)
{
    if (!drawsSurface(surface))
        return {};
    if (QUrl own = velmora_glance_widgets::widgetViewURL(surface); !own.isEmpty())
        return own;
    return velmora_home_widget_views::installedViewURL(surface);
}

QUrl viewURL(VelmoraSurfaceID surface)
{
    if (contentViewURL(surface).isEmpty())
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
    const auto& all = velmora_surface_id::allCases();
    const QUrl url = id >= 0 && id < all.size() ? velmora_canonical_widget_summary::contentViewURL(all[id]) : QUrl();
    emit changed();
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
