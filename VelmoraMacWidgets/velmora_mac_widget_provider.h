#pragma once

// The one timeline provider of the desktop widgets. It turns the content state the application
// published into entries for the next hour (every 300 s, and at each instant a shown task's status
// stops being fresh or the task leaves the roster) and asks to be reloaded after 900 s. Every entry
// carries its own presentation time, so the widgets move on by themselves between reloads. With
// nothing published the entries are unconfigured and carry the empty state; the placeholder and
// the gallery get the built-in sample.

#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/widget_store/velmora_desktop_widget_storage.h"

#include <QDateTime>
#include <QList>

#include <functional>
#include <optional>

namespace velmora {

class Clock;

struct VelmoraMacWidgetEntry {
    // When the entry is shown.
    QDateTime date;
    // Already set to present itself at `date`.
    VelmoraContentState state;
    // The state came from the store (or is the sample); false when the store yielded nothing.
    bool isConfigured = false;
};

struct VelmoraMacWidgetTimeline {
    // Ascending, the first at the moment the timeline was built.
    QList<VelmoraMacWidgetEntry> entries;
    // Ask again for a timeline at this moment.
    QDateTime reloadAfter;
};

class VelmoraMacWidgetProvider {
public:
    using SnapshotReader = std::function<std::optional<VelmoraDesktopWidgetStorage::DisplaySnapshot>()>;

    static constexpr qint64 kEntrySpacingSeconds = 300;
    static constexpr qint64 kHorizonSeconds = 3600;
    static constexpr qint64 kRosterAgeLimitSeconds = 3600;
    static constexpr qint64 kReloadDelaySeconds = 900;

    // Reads the app-group container's store unless another reader is given.
    explicit VelmoraMacWidgetProvider(const Clock& clock, SnapshotReader reader = {});

    // The published state (or the empty state generated now, unconfigured) presented at `date`.
    VelmoraMacWidgetEntry entry(const QDateTime& date) const;
    // Now, the sample state, configured; never touches the store.
    VelmoraMacWidgetEntry placeholder() const;
    // In the gallery (`isPreview`) the placeholder; otherwise the live entry for now.
    VelmoraMacWidgetEntry snapshot(bool isPreview) const;
    // The entries of the next hour, each read from the store for itself, reloaded after 900 s.
    VelmoraMacWidgetTimeline timeline() const;

    // The grid start + k × interval (interval at least 1) up to the horizon, plus for every task
    // with an observation its fresh-until instant and its observation + 3600 s when strictly after
    // start and not after start + horizon; ascending, without duplicates.
    static QList<QDateTime> entryDates(const QList<CodexTaskSnapshot>& tasks, const QDateTime& start, qint64 interval,
                                       qint64 horizon);

private:
    const Clock& m_clock;
    SnapshotReader m_reader;
};

} // namespace velmora
