/*
 * Builds the timeline entries from the stored snapshot, or from an empty state when there is none.
 * timeline() reads the store once to learn which tasks are on the roster, lets entryDates() choose
 * the moments, and then makes an entry for each of them. Every entry is presented at its own date,
 * so one stored state can look different as the hour passes.
 */
#include "VelmoraMacWidgets/velmora_mac_widget_provider.h"

#include "VelmoraMacWidgets/velmora_mac_widget_placeholder.h"
#include "VelmoraMacWidgets/velmora_mac_widget_store_reader.h"

#include "VelmoraRelay/platform/clock.h"

#include <algorithm>
#include <limits>

namespace velmora {

namespace {

// Whole seconds since 1970, truncated toward zero.
std::int64_t epochSeconds(const QDateTime& date)
{
    const qint64 milliseconds = date.toMSecsSinceEpoch();
    return milliseconds / 1000;
}

QDateTime atEpochSeconds(std::int64_t seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC); }

void presentAt(VelmoraContentState& state, const QDateTime& date)
{
    state.presentationEpochSeconds = epochSeconds(date);
    state.minimumPresentationEpochSeconds.reset();
}

// std::unique removes only adjacent duplicates, so the sort has to come first.
void sortUnique(QList<QDateTime>& dates)
{
    std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
}

} // namespace

// An empty reader is replaced by the one that reads the real store; passing a function puts
// another source in its place.
VelmoraMacWidgetProvider::VelmoraMacWidgetProvider(const Clock& clock, SnapshotReader reader)
    : m_clock(clock)
    , m_reader(reader ? std::move(reader) : SnapshotReader([] { return velmora_mac_widget_store_reader::readDisplaySnapshot(); }))
{
}

VelmoraMacWidgetEntry VelmoraMacWidgetProvider::entry(const QDateTime& date) const
{
    VelmoraMacWidgetEntry result;
    result.date = date;
    // The reader runs for each entry, so a timeline reads the store once per date and once more
    // for the roster. Without a snapshot the entry is marked as not configured.
    if (std::optional<VelmoraDesktopWidgetStorage::DisplaySnapshot> snapshot = m_reader()) {
        result.state = std::move(snapshot->state);
        result.isConfigured = true;
    } else {
        // The empty state is generated now, not at the entry's date.
        result.state = VelmoraContentState({}, {});
        result.state.generatedAtEpochSeconds = m_clock.nowEpochSeconds();
        result.isConfigured = false;
    }
    // Done last so that it covers both branches and replaces any presentation time stored with the
    // snapshot.
    presentAt(result.state, date);
    return result;
}

VelmoraMacWidgetEntry VelmoraMacWidgetProvider::placeholder() const
{
    const QDateTime now = m_clock.now();
    // The sample counts as configured, and its date and contents come from a single reading of the
    // clock.
    VelmoraMacWidgetEntry result{now, velmora_mac_widget_placeholder::widgetPlaceholder(epochSeconds(now)), true};
    return result;
}

VelmoraMacWidgetEntry VelmoraMacWidgetProvider::snapshot(bool isPreview) const
{
    return isPreview ? placeholder() : entry(m_clock.now());
}

VelmoraMacWidgetTimeline VelmoraMacWidgetProvider::timeline() const
{
    const QDateTime start = m_clock.now();
    const VelmoraMacWidgetEntry first = entry(start);
    // The first entry serves only to find the roster; the entry at the start date is made again in
    // the loop below.
    const QList<CodexTaskSnapshot> roster = first.state.presentedRosterTasks(epochSeconds(start));
    QList<QDateTime> dates = entryDates(roster, start, kEntrySpacingSeconds, kHorizonSeconds);
    sortUnique(dates);

    VelmoraMacWidgetTimeline timeline;
    for (const QDateTime& date : dates)
        timeline.entries.append(entry(date));
    // Counted from the start of the timeline, not from its last entry.
    timeline.reloadAfter = start.addSecs(kReloadDelaySeconds);
    return timeline;
}

// Combines an even grid with the moments at which an observed task goes stale or reaches the
// roster's age limit. With an interval of 300 and a horizon of 3600 the grid alone gives 13 dates,
// both ends included.
QList<QDateTime> VelmoraMacWidgetProvider::entryDates(const QList<CodexTaskSnapshot>& tasks, const QDateTime& start,
                                                      qint64 interval, qint64 horizon)
{
    const QDateTime end = start.addSecs(horizon);
    // A zero or negative interval would keep the loop below from ending, so the step is at least
    // one second.
    const qint64 step = std::max<qint64>(interval, 1);
    QList<QDateTime> dates;
    for (qint64 offset = 0; offset <= horizon; offset += step)
        dates.append(start.addSecs(offset));
    for (const CodexTaskSnapshot& task : tasks) {
        if (!task.observation)
            continue;
        const std::int64_t instants[] = {
            task.observation->freshUntilEpochSeconds,
            // Saturates rather than wraps for an observation at the end of time.
            task.observation->observedAtEpochSeconds
                > std::numeric_limits<std::int64_t>::max() - kRosterAgeLimitSeconds
                ? std::numeric_limits<std::int64_t>::max()
                : task.observation->observedAtEpochSeconds + kRosterAgeLimitSeconds,
        };
        // This first check works in whole seconds and keeps far-off values, such as the saturated
        // maximum, away from the date conversion. The margin of one second makes up for the
        // truncation in epochSeconds(); the exact decision is made on the dates below.
        for (const std::int64_t instant : instants) {
            // Beyond what a date can hold, the instant is past any horizon.
            if (instant > epochSeconds(end) + 1 || instant < epochSeconds(start) - 1)
                continue;
            const QDateTime date = atEpochSeconds(instant);
            // The start is left out because the grid already holds it, while the end counts. With
            // a start at 100.4 s, instant 100 passes the coarse check but is dropped here, and 101
            // is kept.
            if (date > start && date <= end)
                dates.append(date);
        }
    }
    // Task moments were appended after the grid, so they are sorted into place, and one that falls
    // on a grid date leaves a single entry.
    sortUnique(dates);
    return dates;
}

} // namespace velmora
