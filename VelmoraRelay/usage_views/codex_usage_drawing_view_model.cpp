/*
 * Gathers a usage snapshot, an offered size and a clock, and folds a burst of changes into one
 * recomputation by a subclass. Snapshot and size setters emit inputChanged, which leads to
 * scheduleRefresh; the clock, the colour settings and the watched keys reach it directly. It
 * queues refresh, which runs recompute and then emits changed, so outputs lag behind their inputs
 * until the event loop runs or refresh is called.
 */
#include "VelmoraRelay/usage_views/codex_usage_drawing_view_model.h"

#include "VelmoraRelay/view_kit/velmora_drawing_clock.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/widgets/velmora_widget_color_settings.h"

#include <cmath>

namespace velmora {

CodexUsageDrawingViewModel::CodexUsageDrawingViewModel(QObject* parent)
    : QObject(parent), m_clock(new VelmoraDrawingClock(this, [this] { scheduleRefresh(); }))
{
    auto* colors = new VelmoraWidgetColorSettings(this);
    connect(colors, &VelmoraWidgetColorSettings::preferencesChanged, this, &CodexUsageDrawingViewModel::scheduleRefresh);
    connect(this, &CodexUsageDrawingViewModel::inputChanged, this, &CodexUsageDrawingViewModel::scheduleRefresh);
    // The first refresh is queued rather than called, because during this constructor recompute
    // would resolve to the empty base version and not to the subclass's.
    scheduleRefresh();
}

CodexUsageDrawingViewModel::~CodexUsageDrawingViewModel() = default;

void CodexUsageDrawingViewModel::setSnapshotValue(const QVariant& value)
{
    setSnapshot(value.canConvert<CodexUsageSnapshot>() ? value.value<CodexUsageSnapshot>() : CodexUsageSnapshot());
}

void CodexUsageDrawingViewModel::setSnapshot(const CodexUsageSnapshot& snapshot)
{
    // The same snapshot handed over again (the surface's minute tick) still redraws: the clock moved.
    m_snapshot = snapshot;
    emit inputChanged();
}

void CodexUsageDrawingViewModel::setWidth(double width)
{
    if (m_width == width)
        return;
    m_width = width;
    emit inputChanged();
}

void CodexUsageDrawingViewModel::setHeight(double height)
{
    if (m_height == height)
        return;
    m_height = height;
    emit inputChanged();
}

void CodexUsageDrawingViewModel::setClock(const Clock* clock)
{
    m_clock->setBase(clock);
    scheduleRefresh();
}

std::int64_t CodexUsageDrawingViewModel::nowEpochSeconds() const
{
    const Clock& clock = *m_clock;
    return std::int64_t(clock.nowEpochSeconds());
}

void CodexUsageDrawingViewModel::watchSharedKeys(const QStringList& keys)
{
    m_watchedKeys = keys;
    m_suite = VelmoraWidgetColorPreferences::sharedSuite();
    // The keys are looked up when the signal arrives, so the current list counts. Holding the
    // suite in m_suite keeps the sender alive for as long as this object needs it.
    connect(m_suite.get(), &DefaultsStore::changed, this, [this](const QString& key) {
        if (m_watchedKeys.contains(key))
            scheduleRefresh();
    });
}

void CodexUsageDrawingViewModel::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, &CodexUsageDrawingViewModel::refresh, Qt::QueuedConnection);
}

void CodexUsageDrawingViewModel::refresh()
{
    // Cleared before recompute, so a change made while recomputing queues another refresh instead
    // of being lost.
    m_refreshQueued = false;
    ++m_refreshCount;
    recompute();
    emit changed();
}

// The stored width stays as it was given; only here do −5, infinity and not-a-number all become 0.
double CodexUsageDrawingViewModel::usableWidth() const { return std::isfinite(m_width) && m_width > 0 ? m_width : 0; }
double CodexUsageDrawingViewModel::usableHeight() const
{
    return std::isfinite(m_height) && m_height > 0 ? m_height : 0;
}

} // namespace velmora

#include "moc_codex_usage_drawing_view_model.cpp"
