/*
 * Holds the inputs of one widget surface and works out from them which view to load, what the
 * placeholder shows and what is spoken. Most outputs are computed when read, so the setters store
 * a value and then emit signals that make bindings read again. The relay's state is the exception:
 * it is cached when the published state is set and whenever that reports a change. The drawing
 * clock supplies the moment for the summary and the placeholder ring, and its callback emits
 * `changed` as well.
 */
#include "VelmoraRelay/widgets/velmora_home_widget_surface.h"

#include "VelmoraRelay/published_state/velmora_published_state.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_drawing_clock.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/widgets/velmora_beacon_layouts.h"
#include "VelmoraRelay/widgets/velmora_home_widget_views.h"
#include "VelmoraRelay/widgets/velmora_surface_views.h"
#include "VelmoraRelay/widgets/velmora_widget_accessibility.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"
#include "VelmoraRelay/widgets/velmora_widget_content_source.h"

#include <QFont>
#include <QGuiApplication>

#include <algorithm>

namespace velmora {

namespace velmora_home_widget_surface {

double headerPointSize(VelmoraHomeWidgetSize size)
{
    return size == VelmoraHomeWidgetSize::small || size == VelmoraHomeWidgetSize::medium ? 11 : 13;
}

bool drawsView(VelmoraSurfaceID surface, bool isConfigured)
{
    return isConfigured || surface == VelmoraSurfaceID::beacon;
}

QString accessibilitySummary(const SummaryInputs& inputs)
{
    // The beacon is tested first because it is drawn even when unconfigured; with the two tests
    // swapped, an unconnected beacon would speak the not-connected label instead of its dots.
    if (inputs.surface == VelmoraSurfaceID::beacon)
        return velmora_widget_accessibility::beaconLabel(inputs.state, inputs.nowEpochSeconds);
    if (!inputs.isConfigured)
        return velmora_widget_accessibility::notConnectedLabel();
    return inputs.viewSummary;
}

} // namespace velmora_home_widget_surface

namespace {

bool isTaskSurface(VelmoraSurfaceID surface)
{
    return surface == VelmoraSurfaceID::activeAgents || surface == VelmoraSurfaceID::chatTimes;
}

// Medium counts as large here, so it gets the 36 checklist and the 14 title, although
// headerPointSize groups it with small.
bool isLarge(VelmoraHomeWidgetSize size) { return size != VelmoraHomeWidgetSize::small; }

} // namespace

VelmoraHomeWidgetSurfaceModel::VelmoraHomeWidgetSurfaceModel(QObject* parent)
    : QObject(parent), m_clock(new VelmoraDrawingClock(this, [this] { emit changed(); }))
{
    // The summary depends on the surface, the state and the moment, so every `changed` is passed
    // on and the setters that emit it need not announce the summary themselves.
    connect(this, &VelmoraHomeWidgetSurfaceModel::changed, this, &VelmoraHomeWidgetSurfaceModel::accessibilitySummaryChanged);
}

VelmoraPublishedState* VelmoraHomeWidgetSurfaceModel::publishedState() const { return m_publishedState; }

void VelmoraHomeWidgetSurfaceModel::setPublishedState(VelmoraPublishedState* model)
{
    if (m_publishedState == model)
        return;
    // The old connection has to go before its handle is overwritten below; otherwise the previous
    // object could still call readRelayModel and there would be no handle left to disconnect it.
    disconnect(m_relayConnection);
    m_publishedState = model;
    m_relayConnection = velmora_widget_content_source::connectChanges(model, this, &VelmoraHomeWidgetSurfaceModel::readRelayModel);
    // Read at once, so that the first `changed` already shows the new object's state without
    // waiting for it to report a change.
    m_relayState = velmora_widget_content_source::read(model);
    emit inputChanged();
    emit changed();
}

void VelmoraHomeWidgetSurfaceModel::readRelayModel()
{
    m_relayState = velmora_widget_content_source::read(m_publishedState);
    emit changed();
}

VelmoraSurfaceViews* VelmoraHomeWidgetSurfaceModel::surfaceViews() const { return m_views; }

void VelmoraHomeWidgetSurfaceModel::setSurfaceViews(VelmoraSurfaceViews* views)
{
    if (views == m_views)
        return;
    // The URL is computed, not stored, so the old one must be taken before the member changes;
    // afterwards there would be nothing to compare with.
    const QUrl before = viewURL();
    m_views = views;
    emit inputChanged();
    if (viewURL() != before)
        emit viewURLChanged();
}

void VelmoraHomeWidgetSurfaceModel::setSurfaceID(int id)
{
    const auto& all = velmora_surface_id::allCases();
    // The id is a position in allCases, clamped to the list: -1 picks the first surface and a
    // number past the end picks the last.
    const VelmoraSurfaceID surface = all.value(std::clamp<qsizetype>(id, 0, all.size() - 1));
    if (surface == m_surface)
        return;
    const QUrl before = viewURL();
    m_surface = surface;
    emit inputChanged();
    emit changed();
    // Two surfaces can share a view: going from activeAgents to chatTimes keeps the same task list
    // URL, so `changed` is emitted but viewURLChanged is not.
    if (viewURL() != before)
        emit viewURLChanged();
}

void VelmoraHomeWidgetSurfaceModel::setFamily(int family)
{
    const auto& sizes = velmora_home_widget_size::allCases();
    // Out-of-range positions are clamped: -1 gives small and 7 gives extraLarge.
    const VelmoraHomeWidgetSize size = sizes.value(std::clamp<qsizetype>(family, 0, sizes.size() - 1));
    if (size == m_size)
        return;
    // No URL comparison is needed here, because the choice of view does not depend on the size.
    m_size = size;
    emit inputChanged();
    emit changed();
}

void VelmoraHomeWidgetSurfaceModel::setIsConfigured(bool configured)
{
    if (configured == m_isConfigured)
        return;
    const QUrl before = viewURL();
    m_isConfigured = configured;
    emit inputChanged();
    emit changed();
    if (viewURL() != before)
        emit viewURLChanged();
}

void VelmoraHomeWidgetSurfaceModel::setViewSummary(const QString& summary)
{
    if (summary == m_viewSummary)
        return;
    m_viewSummary = summary;
    emit viewSummaryChanged();
    // Emitted by hand because `changed`, which would otherwise carry it, is deliberately not
    // emitted for a new view summary.
    emit accessibilitySummaryChanged();
}

void VelmoraHomeWidgetSurfaceModel::setContentState(const std::optional<VelmoraContentState>& state)
{
    // There is no comparison with the old state, so each call emits `changed`, even for an equal
    // one.
    m_state = state;
    emit changed();
}

void VelmoraHomeWidgetSurfaceModel::setClock(const Clock* clock)
{
    m_clock->setBase(clock);
    emit changed();
}

VelmoraContentState VelmoraHomeWidgetSurfaceModel::currentState() const
{
    // The relay's state wins over one set from C++, and a default state stands in when neither is
    // there, so callers always have a state to draw.
    return m_relayState.value_or(m_state.value_or(VelmoraContentState()));
}

QUrl VelmoraHomeWidgetSurfaceModel::viewURL() const
{
    // The URL is empty exactly when the placeholder is due, and can also be empty when no view is
    // found for the surface.
    return showsView() ? velmora_home_widget_views::viewURL(m_surface, m_views) : QUrl();
}

bool VelmoraHomeWidgetSurfaceModel::showsView() const
{
    return velmora_home_widget_surface::drawsView(m_surface, m_isConfigured);
}

double VelmoraHomeWidgetSurfaceModel::headerPointSize() const
{
    return velmora_home_widget_surface::headerPointSize(m_size);
}

QString VelmoraHomeWidgetSurfaceModel::accessibilitySummary() const
{
    // The clock is read once, so the state's moment and the moment handed to the summary cannot
    // differ.
    const std::int64_t now = m_clock->nowEpochSeconds();
    VelmoraContentState state = currentState();
    // Every summary is spoken for the drawn moment.
    state.presentationEpochSeconds = state.effectivePresentationEpochSeconds(now);
    // Cleared only after the effective moment has been worked out above, while the field was still
    // set. Both edits touch a local copy, not the cached state.
    state.minimumPresentationEpochSeconds.reset();
    // The values follow the field order of SummaryInputs; a field inserted there must be inserted
    // here too.
    return velmora_home_widget_surface::accessibilitySummary({m_surface, m_isConfigured, state, now, m_viewSummary});
}

bool VelmoraHomeWidgetSurfaceModel::placeholderShowsChecklist() const { return isTaskSurface(m_surface); }

double VelmoraHomeWidgetSurfaceModel::placeholderRingDiameter() const
{
    return m_size == VelmoraHomeWidgetSize::small ? 48 : 58;
}

QVariantList VelmoraHomeWidgetSurfaceModel::placeholderRingDots() const
{
    const std::int64_t now = m_clock->nowEpochSeconds();
    VelmoraContentState empty;
    empty.generatedAtEpochSeconds = now;
    // Laid out for the same diameter that placeholderRingDiameter gives the view, 48 or 58, so the
    // dots fit the ring at either size.
    return velmora_beacon::ringDotMaps(velmora_beacon::ringDots(empty, now, placeholderRingDiameter()));
}

QUrl VelmoraHomeWidgetSurfaceModel::checklistSource() const
{
    // The usage colour is looked up on each read, so a changed colour appears once `changed` makes
    // the binding read again.
    return velmora_symbol_image::url(u"checklist", VelmoraWidgetColorPreferences::usageColor());
}

double VelmoraHomeWidgetSurfaceModel::checklistSize() const { return isLarge(m_size) ? 36 : 28; }
QString VelmoraHomeWidgetSurfaceModel::placeholderTitle() const { return localizedText(u"Open Velmora"); }
double VelmoraHomeWidgetSurfaceModel::placeholderTitleSize() const { return isLarge(m_size) ? 14 : 11; }
QString VelmoraHomeWidgetSurfaceModel::placeholderDetail() const { return localizedText(u"Connect your computer"); }
QColor VelmoraHomeWidgetSurfaceModel::textColor() const { return VelmoraSystemColor::white(); }
QColor VelmoraHomeWidgetSurfaceModel::secondaryColor() const { return srgbColor(1, 1, 1, 0.55); }
QString VelmoraHomeWidgetSurfaceModel::fontFamily() const { return QGuiApplication::font().family(); }

} // namespace velmora

#include "moc_velmora_home_widget_surface.cpp"
