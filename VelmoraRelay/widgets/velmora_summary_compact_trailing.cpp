/*
 * Works out the trailing figure and its spoken form for one variant and emits changed only when a
 * published value differs. The property setters, the observed model and the drawing clock all end
 * in scheduleRefresh, which queues a single refresh, while setContentState and setClock refresh at
 * once. A state read from the published model takes precedence over the one set from C++.
 */
#include "VelmoraRelay/widgets/velmora_summary_compact_trailing.h"

#include "VelmoraRelay/published_state/velmora_published_state.h"

#include "VelmoraRelay/view_kit/velmora_drawing_clock.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/model/velmora_variant.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/widgets/velmora_weekly_usage_presentation.h"
#include "VelmoraRelay/widgets/velmora_widget_content_source.h"

#include <QFont>
#include <QGuiApplication>

namespace velmora {

VelmoraSummaryCompactTrailingModel::VelmoraSummaryCompactTrailingModel(QObject* parent)
    : QObject(parent), m_clock(new VelmoraDrawingClock(this, [this] { scheduleRefresh(); }))
{
    connect(this, &VelmoraSummaryCompactTrailingModel::inputChanged, this,
            &VelmoraSummaryCompactTrailingModel::scheduleRefresh);
}

VelmoraPublishedState* VelmoraSummaryCompactTrailingModel::publishedState() const { return m_publishedState; }

void VelmoraSummaryCompactTrailingModel::setPublishedState(VelmoraPublishedState* model)
{
    if (m_publishedState == model)
        return;
    // Dropped before the pointer is replaced, otherwise the previous model would go on scheduling
    // refreshes here.
    disconnect(m_relayConnection);
    m_publishedState = model;
    m_relayConnection = velmora_widget_content_source::connectChanges(model, this, &VelmoraSummaryCompactTrailingModel::scheduleRefresh);
    emit inputChanged();
}

void VelmoraSummaryCompactTrailingModel::setVariant(const QString& variant)
{
    if (variant == m_variant)
        return;
    m_variant = variant;
    emit inputChanged();
}

QColor VelmoraSummaryCompactTrailingModel::color() const { return VelmoraSystemColor::white(); }

QString VelmoraSummaryCompactTrailingModel::fontFamily() const { return QGuiApplication::font().family(); }

void VelmoraSummaryCompactTrailingModel::setContentState(const std::optional<VelmoraContentState>& state)
{
    m_state = state;
    refresh();
}

void VelmoraSummaryCompactTrailingModel::setClock(const Clock* clock)
{
    m_clock->setBase(clock);
    refresh();
}

void VelmoraSummaryCompactTrailingModel::scheduleRefresh()
{
    // Changes made in one turn of the event loop share a refresh: setting the variant and then the
    // model queues one call, which sees both.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

void VelmoraSummaryCompactTrailingModel::refresh()
{
    // Cleared before any work, so a change that arrives from here on can queue the next refresh.
    m_refreshQueued = false;
    const bool weekly = fromRawValue(std::type_identity<VelmoraVariant>(), m_variant) == VelmoraVariant::weeklyUsageWidget;
    QString text;
    QString spoken;
    // For the other variants both texts stay empty, so leaving the weekly widget also clears the
    // old figure.
    if (weekly) {
        const Clock& clock = *m_clock;
        const auto state = velmora_widget_content_source::read(m_publishedState).value_or(m_state.value_or(VelmoraContentState()));
        const auto presentation = VelmoraWeeklyUsagePresentation::make(state.usage, clock.nowEpochSeconds());
        text = velmora_weekly_usage::valueText(presentation);
        spoken = presentation.accessibilityValue;
    }
    if (weekly == m_showsFigure && text == m_text && spoken == m_accessibleName)
        return;
    m_showsFigure = weekly;
    m_text = text;
    m_accessibleName = spoken;
    emit changed();
}

} // namespace velmora

#include "moc_velmora_summary_compact_trailing.cpp"
