/*
 * Turns a content state into what the task list widget draws, as recent task rows or as power
 * queue lanes. The free functions settle sizes, row counts, lanes and the form; the view model
 * calls them from recompute and publishes the results as variant maps. Nearly every input leads to
 * recompute, which ends in updateTick, and the timer chosen there leads back to recompute. The
 * published model's state is used before the one set from C++.
 */
#include "VelmoraRelay/widgets/velmora_task_list_surfaces.h"

#include "VelmoraRelay/published_state/velmora_published_state.h"

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/compact_time_texts.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/view_kit/velmora_drawing_clock.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/widgets/live_first_tasks.h"
#include "VelmoraRelay/widgets/velmora_widget_accessibility.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"
#include "VelmoraRelay/widgets/velmora_widget_content_source.h"

#include <QDateTime>
#include <QFont>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr double kHeaderContentSpacing = 4;
constexpr int kSecondMilliseconds = 1'000;

QColor secondary() { return srgbColor(1, 1, 1, 0.55); }

QString countText(qsizetype count) { return QString::number(count); }

} // namespace

// ---- the recent tasks surface ----

VelmoraRecentTasksMetrics recentTasksMetrics(VelmoraHomeWidgetSize size, double width, double height)
{
    const bool large = size == VelmoraHomeWidgetSize::large || size == VelmoraHomeWidgetSize::extraLarge;
    // Width and height fall back separately when they are not positive. The unit is the shorter
    // side and at least 1, so a large widget without a measured size gets min(382, 364) = 364.
    const double measuredHeight = height > 0 ? height : 382;
    const double measuredWidth = width > 0 ? width : (size == VelmoraHomeWidgetSize::extraLarge ? 762 : 364);
    const double unit = std::max(std::min(measuredHeight, measuredWidth), 1.0);

    VelmoraRecentTasksMetrics m;
    m.headerTitle = localizedText(size == VelmoraHomeWidgetSize::small ? u"Recent Tasks" : u"RECENT TASKS");
    m.headerTextSize = large ? 13 : 11;
    m.headerHeight = large ? 16 : 14;
    // Tracking follows the text size: 0.11 * 11 = 1.21 at medium and 0.11 * 13 = 1.43 at the two
    // larger sizes. The small size, whose title is not in capitals, has none.
    m.headerTracking = size == VelmoraHomeWidgetSize::small ? 0 : 0.11 * m.headerTextSize;
    double baseFont = 11;
    m.rowSpacing = 4;
    // Small and medium keep the fixed font of 11 and spacing of 4; only the two larger sizes grow
    // with the unit.
    if (size == VelmoraHomeWidgetSize::large) {
        baseFont = 0.041 * unit;
        m.rowSpacing = 0.025 * unit;
    } else if (size == VelmoraHomeWidgetSize::extraLarge) {
        baseFont = 0.044 * unit;
        m.rowSpacing = 0.026 * unit;
    }
    m.taskFont = std::max(baseFont, 11.0);
    m.titleLine = std::max(1.17 * m.taskFont, 13.0);
    m.replyFont = std::max(0.88 * m.taskFont, 11.0);
    m.replyLine = std::max(1.17 * m.replyFont, 13.0);
    m.rowHeight = m.titleLine + m.replyLine;
    return m;
}

// An empty result means no fixed cap, which leaves the count to the height and the number of
// tasks. Only the small size in the overview has none.
std::optional<int> recentTasksRowLimit(VelmoraHomeWidgetSize size, VelmoraRecentTasksPresentation presentation)
{
    const bool overview = presentation == VelmoraRecentTasksPresentation::overview;
    switch (size) {
    case VelmoraHomeWidgetSize::small: return overview ? std::nullopt : std::optional<int>(3);
    case VelmoraHomeWidgetSize::medium: return 3;
    case VelmoraHomeWidgetSize::large: return overview ? 6 : 7;
    case VelmoraHomeWidgetSize::extraLarge: return 6;
    }
    return 3;
}

// Shows as many rows as fit, as there are candidates and as the limit allows, then spreads the
// height left over between them. With a height of 382, margins of 16 above and below, a header of
// 16 and rows of 32.83, the content is 330 high and fits 10 rows; a limit of 7 leaves a gap of
// about 14.3.
VelmoraRecentTasksRowPlan recentTasksRowPlan(const VelmoraRecentTasksMetrics& metrics, std::optional<int> rowLimit,
                                             double height, const EdgeInsets& margins, qsizetype candidateCount)
{
    VelmoraRecentTasksRowPlan plan;
    // Held at zero when margins and header take more than the height, so a tiny widget plans no
    // rows.
    plan.contentHeight =
        std::max(height - margins.top() - margins.bottom() - metrics.headerHeight - kHeaderContentSpacing, 0.0);
    // A partly visible row does not count, and the lower bound of 1 keeps a zero row height from
    // dividing by zero.
    const double fit = std::trunc(plan.contentHeight / std::max(metrics.rowHeight, 1.0));
    if (fit < 0)
        return plan;
    // The minimum is taken in double, so a huge fit is cut to the number of candidates before the
    // conversion to int.
    double shown = std::min<double>(fit, double(candidateCount));
    if (rowLimit)
        shown = std::min<double>(shown, *rowLimit);
    plan.shownCount = int(shown);
    // With no rows the gap keeps its initial value, which also avoids a division by zero.
    if (plan.shownCount > 0)
        plan.gap = std::max((plan.contentHeight - metrics.rowHeight * plan.shownCount) / plan.shownCount, 0.0);
    return plan;
}

QList<CodexTaskSnapshot> recentTasksCandidates(const VelmoraContentState& state, std::int64_t nowEpochSeconds)
{
    // Rows are taken from the front of this list, so its order decides which tasks are dropped
    // when there is no room for all of them.
    return workingTasksFirst(state.presentedRosterTasks(nowEpochSeconds), nowEpochSeconds);
}

// ---- the power queue surface ----

QList<VelmoraPowerQueueSection> powerQueueLanes(const VelmoraContentState& state, std::int64_t nowEpochSeconds)
{
    // The roster is asked for with the current time, but each task is assigned to its lane at the
    // state's effective presentation moment.
    const std::int64_t t = state.effectivePresentationEpochSeconds(nowEpochSeconds);
    QList<VelmoraPowerQueueSection> sections;
    const QList<CodexTaskSnapshot> tasks = state.presentedRosterTasks(nowEpochSeconds);
    // Lanes come out in the order of allCases, and tasks keep their roster order inside a lane.
    for (VelmoraPowerQueueLane lane : velmora_power_queue_lane::allCases()) {
        VelmoraPowerQueueSection section{lane, {}};
        for (const CodexTaskSnapshot& task : tasks) {
            if (velmora_power_queue_lane::lane(task, t) == lane)
                section.tasks << task;
        }
        // Empty lanes are left out. computePowerQueue relies on this, as it takes the first task
        // of a section for the lane's dot color.
        if (!section.tasks.isEmpty())
            sections << section;
    }
    return sections;
}

QColor powerQueueAccentColor(const DefaultsStore& suite)
{
    const VelmoraWidgetColorPreferences colors = VelmoraWidgetColorPreferences::load(suite);
    // The stored usage color counts only under a scheme other than the original one, which keeps
    // the palette's accent.
    if (colors.scheme != VelmoraWidgetColorScheme::original)
        return VelmoraWidgetColorPreferences::color(colors.usage);
    return VelmoraPalette::accent();
}

// ---- which form ----

VelmoraTrackedChatsTab loadTrackedChatsTab(const DefaultsStore& suite)
{
    // A missing or unknown value falls through to the recent tab.
    const std::optional<QString> stored = suite.string(QStringLiteral("overviewTrackedChatsTab"));
    if (stored == u"pinned")
        return VelmoraTrackedChatsTab::pinned;
    if (stored == u"powerQueue")
        return VelmoraTrackedChatsTab::powerQueue;
    return VelmoraTrackedChatsTab::recent;
}

VelmoraTrackedChatsTab taskListMode(std::optional<VelmoraTrackedChatsTab> hostChoice,
                                    std::optional<VelmoraTrackedChatsTab> environmentOverride,
                                    const VelmoraContentState& state, const DefaultsStore& suite)
{
    // The first source that has a choice wins: the host, the override, the preferences carried by
    // the state, then the stored tab. An override of powerQueue therefore beats a stored "pinned",
    // but not a host choice of recent.
    if (hostChoice)
        return *hostChoice;
    if (environmentOverride)
        return *environmentOverride;
    // Preferences may be present without a mode, in which case the stored tab still decides.
    if (state.islandPreferences && state.islandPreferences->recentTasksMode)
        return *state.islandPreferences->recentTasksMode;
    return loadTrackedChatsTab(suite);
}

QString taskListAccessibilitySummary(const VelmoraContentState& state, VelmoraHomeWidgetSize size,
                                     std::int64_t nowEpochSeconds)
{
    // The catalog's display name of the surface.
    return velmora_widget_accessibility::surfaceLabel(localizedText(u"Recent Tasks"), size, state, nowEpochSeconds);
}

// ---- the view model ----

VelmoraTaskListWidgetModel::VelmoraTaskListWidgetModel(QObject* parent)
    : QObject(parent), m_clock(new VelmoraDrawingClock(this, [this] { recompute(); }))
{
    // The timer repeats, so a running task keeps counting without being started again on each
    // tick.
    m_tick.setSingleShot(false);
    connect(&m_tick, &QTimer::timeout, this, &VelmoraTaskListWidgetModel::recompute);
    connect(&m_minute, &MinuteTimeline::ticked, this, &VelmoraTaskListWidgetModel::recompute);
    // Fills the properties before any input is set. It comes last because it reads the clock and
    // may start either timer through updateTick.
    recompute();
}

VelmoraTaskListWidgetModel::~VelmoraTaskListWidgetModel() = default;

VelmoraPublishedState* VelmoraTaskListWidgetModel::publishedState() const { return m_publishedState; }

void VelmoraTaskListWidgetModel::setPublishedState(VelmoraPublishedState* model)
{
    if (m_publishedState == model)
        return;
    // The old model must be disconnected before the pointer changes, or its signals would still
    // reach readRelayModel.
    disconnect(m_relayConnection);
    m_publishedState = model;
    m_relayConnection = velmora_widget_content_source::connectChanges(model, this, &VelmoraTaskListWidgetModel::readRelayModel);
    // Read before inputChanged and recompute, since currentState works from this stored copy and
    // not from the model itself.
    m_relayState = velmora_widget_content_source::read(model);
    emit inputChanged();
    recompute();
}

void VelmoraTaskListWidgetModel::readRelayModel()
{
    std::optional<VelmoraContentState> state = velmora_widget_content_source::read(m_publishedState);
    // A notification that leaves the state equal ends here, so the rows are not rebuilt and the
    // views are not told to redraw.
    if (state == m_relayState)
        return;
    m_relayState = std::move(state);
    recompute();
}

std::optional<VelmoraContentState> VelmoraTaskListWidgetModel::currentState() const
{
    // One state is used whole, and the two are never merged. The state set from C++ shows only
    // while the model has given none.
    if (m_relayState)
        return m_relayState;
    return m_state;
}

// Returns from the enclosing setter when nothing changes, so a repeated value neither signals nor
// recomputes. The value expression is evaluated twice when it differs, so it must be free of side
// effects. The do and while pair lets the macro stand as one statement.
#define VELMORA_SET_INPUT(member, value) \
    do {                                 \
        if ((member) == (value))         \
            return;                      \
        (member) = (value);              \
        emit inputChanged();             \
        recompute();                     \
    } while (false)

void VelmoraTaskListWidgetModel::setFamily(int family)
{
    const auto& sizes = velmora_home_widget_size::allCases();
    // Positions outside the list are moved to its ends: -1 selects the first size and 99 the last.
    const VelmoraHomeWidgetSize size = sizes.value(std::clamp<qsizetype>(family, 0, sizes.size() - 1));
    VELMORA_SET_INPUT(m_size, size);
}

void VelmoraTaskListWidgetModel::setWidth(double width) { VELMORA_SET_INPUT(m_width, width); }
void VelmoraTaskListWidgetModel::setHeight(double height) { VELMORA_SET_INPUT(m_height, height); }
void VelmoraTaskListWidgetModel::setMargins(const EdgeInsets& margins) { VELMORA_SET_INPUT(m_margins, margins); }

QString VelmoraTaskListWidgetModel::presentation() const { return rawValue(m_presentation); }

void VelmoraTaskListWidgetModel::setPresentation(const QString& presentation)
{
    const auto parsed = fromRawValue(std::type_identity<VelmoraRecentTasksPresentation>(), presentation);
    // An unknown name selects the widget presentation, so a mistyped value still has a defined row
    // limit.
    VELMORA_SET_INPUT(m_presentation, parsed.value_or(VelmoraRecentTasksPresentation::widget));
}

QString VelmoraTaskListWidgetModel::trackedChatsTab() const { return m_hostTab ? rawValue(*m_hostTab) : QString(); }

void VelmoraTaskListWidgetModel::setTrackedChatsTab(const QString& tab)
{
    // Text that does not parse, such as a misspelled tab, clears the host's choice, and
    // taskListMode moves on to its next source.
    VELMORA_SET_INPUT(m_hostTab, velmora_tracked_chats_tab::fromRawValue(tab));
}

QVariant VelmoraTaskListWidgetModel::modeOverride() const
{
    return m_modeOverride ? QVariant(rawValue(*m_modeOverride)) : QVariant();
}

void VelmoraTaskListWidgetModel::setModeOverride(const QVariant& mode)
{
    std::optional<VelmoraTrackedChatsTab> parsed;
    // An invalid or null variant clears the override, as does a string that names no tab.
    if (mode.isValid() && !mode.isNull())
        parsed = velmora_tracked_chats_tab::fromRawValue(mode.toString());
    VELMORA_SET_INPUT(m_modeOverride, parsed);
}

QVariant VelmoraTaskListWidgetModel::timerReference() const
{
    // Kept as whole seconds and handed back in UTC, so a date set with milliseconds reads back
    // without them.
    return m_timerReference ? QVariant(QDateTime::fromSecsSinceEpoch(*m_timerReference, Qt::UTC)) : QVariant();
}

void VelmoraTaskListWidgetModel::setTimerReference(const QVariant& reference)
{
    std::optional<std::int64_t> seconds;
    // Anything that does not convert to a valid date clears the reference and does not keep the
    // earlier one.
    if (reference.isValid() && !reference.isNull()) {
        const QDateTime date = reference.toDateTime();
        if (date.isValid())
            seconds = date.toSecsSinceEpoch();
    }
    VELMORA_SET_INPUT(m_timerReference, seconds);
}

void VelmoraTaskListWidgetModel::setSpeechLoadingTaskID(const QString& id)
{
    // An empty string from the property stands for no task, so it is stored as an empty optional
    // and not as an id to match.
    VELMORA_SET_INPUT(m_speechLoadingTaskID, id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

void VelmoraTaskListWidgetModel::setSpeechSpeakingTaskID(const QString& id)
{
    VELMORA_SET_INPUT(m_speechSpeakingTaskID, id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

void VelmoraTaskListWidgetModel::setReadAloudAvailable(bool available) { VELMORA_SET_INPUT(m_readAloudAvailable, available); }

void VelmoraTaskListWidgetModel::setTimelineActive(bool active)
{
    // Written out without the macro because the two directions differ: going inactive only stops
    // the timers and leaves the last drawn rows in place.
    if (m_timelineActive == active)
        return;
    m_timelineActive = active;
    emit inputChanged();
    // Coming back into view redraws for the current moment.
    if (active)
        recompute();
    else
        updateTick();
}

#undef VELMORA_SET_INPUT

void VelmoraTaskListWidgetModel::setContentState(const std::optional<VelmoraContentState>& state)
{
    // Recomputes without comparing. While the model supplies a state, the new one is kept but not
    // drawn.
    m_state = state;
    recompute();
}

void VelmoraTaskListWidgetModel::setClock(const Clock* clock)
{
    m_clock->setBase(clock);
    recompute();
}

void VelmoraTaskListWidgetModel::setSuite(std::shared_ptr<DefaultsStore> suite)
{
    // A null suite is allowed and makes the computations use the shared one.
    m_suite = std::move(suite);
    recompute();
}

// Preferences are read from the suite during each recompute, so a host can call this after writing
// one to have it drawn at once.
void VelmoraTaskListWidgetModel::refresh() { recompute(); }

QString VelmoraTaskListWidgetModel::mode() const
{
    // The pinned tab reports "recent" as well, because it is drawn with the same rows.
    return m_mode == VelmoraTrackedChatsTab::powerQueue ? QStringLiteral("powerQueue") : QStringLiteral("recent");
}

QString VelmoraTaskListWidgetModel::fontFamily() const { return QGuiApplication::font().family(); }
QColor VelmoraTaskListWidgetModel::textColor() const { return VelmoraSystemColor::white(); }
QColor VelmoraTaskListWidgetModel::secondaryColor() const { return secondary(); }
QColor VelmoraTaskListWidgetModel::speakingColor() const { return VelmoraPalette::red(); }
QColor VelmoraTaskListWidgetModel::ringTrackColor() const { return srgbColor(1, 1, 1, 0.2); }
QColor VelmoraTaskListWidgetModel::clearColor() const { return Qt::transparent; }
QColor VelmoraTaskListWidgetModel::badgeFill() const { return srgbColor(1, 1, 1, 0.08); }

double VelmoraTaskListWidgetModel::headerPointSize() const
{
    // The value also tells the compact form from the larger one: showsCompactLanes and
    // showsLaneSections compare it with 11 and 13. A changed number here has to be changed there
    // too, and in the header size computePowerQueue publishes.
    return m_size == VelmoraHomeWidgetSize::small || m_size == VelmoraHomeWidgetSize::medium ? 11 : 13;
}

bool VelmoraTaskListWidgetModel::showsCompactLanes() const
{
    return showsPowerQueue() && !m_isEmpty && headerPointSize() == 11;
}

bool VelmoraTaskListWidgetModel::showsLaneSections() const
{
    return showsPowerQueue() && !m_isEmpty && headerPointSize() == 13;
}

void VelmoraTaskListWidgetModel::pressReadAloud(const QString& taskID)
{
    // Only tasks in the drawn rows can be pressed. An id whose row has gone since, or one pressed
    // while the power queue is in effect, does nothing.
    const auto task = std::find_if(m_shownTasks.cbegin(), m_shownTasks.cend(),
                                   [&](const CodexTaskSnapshot& shown) { return shown.id == taskID; });
    if (task == m_shownTasks.cend())
        return;
    // The smaller sizes never offer the control.
    const bool offered = m_readAloudAvailable
                         && (m_size == VelmoraHomeWidgetSize::large || m_size == VelmoraHomeWidgetSize::extraLarge);
    // These are the inputs computeRecent gives its rows, so a press is judged by the same state
    // that decided how the control looks.
    const VelmoraReadAloudInputs inputs{m_speechLoadingTaskID, m_speechSpeakingTaskID, offered};
    switch (readAloudRequest(*task, inputs)) {
    case VelmoraReadAloudRequest::read: emit readTaskAloudRequested(task->id); break;
    case VelmoraReadAloudRequest::stop: emit stopReadingRequested(); break;
    case VelmoraReadAloudRequest::none: break;
    }
}

void VelmoraTaskListWidgetModel::recompute()
{
    const std::int64_t now = m_clock->nowEpochSeconds();
    m_drawnAt = now;
    const VelmoraContentState state = currentState().value_or(VelmoraContentState());
    const std::shared_ptr<DefaultsStore> suite = m_suite ? m_suite : VelmoraWidgetColorPreferences::sharedSuite();
    m_mode = taskListMode(m_hostTab, m_modeOverride, state, *suite);
    // The surface is drawn for its moment: the roster is filtered there.
    VelmoraContentState drawn = state;
    // The moment is resolved once from the unchanged state and fixed on the copy. The emptiness
    // test, the summary and both forms all receive this copy, so they agree on the time they draw.
    drawn.presentationEpochSeconds = state.effectivePresentationEpochSeconds(now);
    drawn.minimumPresentationEpochSeconds.reset();
    m_isEmpty = drawn.presentedRosterTasks(now).isEmpty();
    m_accessibilitySummary = taskListAccessibilitySummary(drawn, m_size, now);
    // Reset before the computations, which append to the lists and only ever set this flag to
    // true. Without it, rows would pile up with each tick.
    m_hasLiveTimer = false;
    m_rows.clear();
    m_lanes.clear();
    m_recent.clear();
    m_powerQueue.clear();
    m_shownTasks.clear();
    // Both forms keep their texts and sizes; only the form in effect has rows or lanes.
    computeRecent(drawn, now);
    computePowerQueue(drawn, now);
    // computeRecent has filled rows for either form. In the power queue they are dropped along
    // with the timer flag, which would otherwise keep a widget without timers redrawing every
    // second.
    if (m_mode == VelmoraTrackedChatsTab::powerQueue) {
        m_rows.clear();
        m_shownTasks.clear();
        m_hasLiveTimer = false;
    } else {
        m_lanes.clear();
    }
    // Comes after the cleanup because it reads the timer flag. The signal follows last, when all
    // the published values belong to the same moment.
    updateTick();
    emit changed();
}

void VelmoraTaskListWidgetModel::computeRecent(const VelmoraContentState& state, std::int64_t now)
{
    const VelmoraRecentTasksMetrics metrics = recentTasksMetrics(m_size, m_width, m_height);
    const QList<CodexTaskSnapshot> candidates = recentTasksCandidates(state, now);
    // The fallback here is the size's own default height, while recentTasksMetrics applies its own
    // fallbacks to the raw width and height.
    const double height = m_height > 0 ? m_height : velmora_home_widget_size::defaultSize(m_size).height();
    const VelmoraRecentTasksRowPlan plan =
        recentTasksRowPlan(metrics, recentTasksRowLimit(m_size, m_presentation), height, m_margins, candidates.size());
    const bool large = m_size == VelmoraHomeWidgetSize::large || m_size == VelmoraHomeWidgetSize::extraLarge;

    m_recent = {
        {QStringLiteral("headerTitle"), metrics.headerTitle},
        {QStringLiteral("headerTextSize"), metrics.headerTextSize},
        {QStringLiteral("headerHeight"), metrics.headerHeight},
        {QStringLiteral("headerTracking"), metrics.headerTracking},
        {QStringLiteral("contentHeight"), plan.contentHeight},
        {QStringLiteral("emptyText"), localizedText(u"No pinned chats or optional provider sessions found.")},
        {QStringLiteral("taskFont"), metrics.taskFont},
        {QStringLiteral("replyFont"), metrics.replyFont},
        {QStringLiteral("titleLine"), metrics.titleLine},
        {QStringLiteral("replyLine"), metrics.replyLine},
        {QStringLiteral("rowHeight"), metrics.rowHeight},
        {QStringLiteral("rowSpacing"), metrics.rowSpacing},
        {QStringLiteral("leadingGap"), plan.gap / 2},
        {QStringLiteral("gap"), plan.gap},
        {QStringLiteral("shownCount"), plan.shownCount},
        {QStringLiteral("leftColumnWidth"), std::max(metrics.taskFont, 13.0)},
        {QStringLiteral("glyphWidth"), std::max(metrics.taskFont, 12.0)},
        {QStringLiteral("glyphSymbolSize"), std::max(metrics.taskFont, 12.0)},
        {QStringLiteral("readAloudWidth"), std::max(metrics.taskFont, 14.0)},
        {QStringLiteral("readAloudSymbolSize"), std::max(0.85 * metrics.taskFont, 11.0)},
        // The working ring: a circle in the glyph's square, inset by half its line.
        {QStringLiteral("ringCenter"), std::max(metrics.taskFont, 12.0) / 2},
        {QStringLiteral("ringQuarterOffset"), -std::max(metrics.taskFont, 12.0) / 2},
    };

    VelmoraRecentTaskRowInputs inputs;
    inputs.nowEpochSeconds = now;
    inputs.timerReferenceEpochSeconds = m_timerReference;
    // The small size has its elapsed times turned off.
    inputs.showsElapsedTime = m_size != VelmoraHomeWidgetSize::small;
    // Only the two larger sizes pass the read-aloud action to their rows.
    inputs.readAloud = {m_speechLoadingTaskID, m_speechSpeakingTaskID, m_readAloudAvailable && large};
    // Half a gap goes before the first row and a full one before each later row, which leaves
    // another half below the last. With 7 rows and a gap of 14.3, the first row starts about 7.2
    // down. The plan never counts more rows than there are candidates, so the index stays in
    // range.
    for (int i = 0; i < plan.shownCount; ++i) {
        const CodexTaskSnapshot& task = candidates.at(i);
        // Kept in step with the rows so that pressReadAloud can find the task behind an id.
        m_shownTasks << task;
        const VelmoraRecentTaskRow row = recentTaskRow(task, inputs);
        // One live timer among the rows is enough to move the whole widget to a tick each second.
        if (row.timeKind == VelmoraRecentTaskRow::TimeKind::liveTimer)
            m_hasLiveTimer = true;
        const QString preview = row.replyPreview;
        QVariantMap fields{
            {QStringLiteral("objectName"), taskRowObjectName(u"RecentTaskRow.", task.id)},
            {QStringLiteral("taskID"), task.id},
            {QStringLiteral("title"), row.title},
            {QStringLiteral("isWorking"), row.isWorking},
            {QStringLiteral("showsWorkingRing"), row.showsWorkingRing},
            {QStringLiteral("glyphSource"),
             row.glyphSymbol.isEmpty() ? QUrl() : velmora_symbol_image::url(row.glyphSymbol)},
            {QStringLiteral("glyphAccessibleName"), row.glyphAccessibleName},
            {QStringLiteral("showsTime"), row.timeKind != VelmoraRecentTaskRow::TimeKind::none},
            {QStringLiteral("timeText"), row.timeText},
            {QStringLiteral("timeColor"), row.isWorking ? VelmoraSystemColor::white() : secondary()},
            {QStringLiteral("replyPreview"), preview},
            {QStringLiteral("showsReply"), !preview.isEmpty()},
            {QStringLiteral("providerName"), row.providerName},
            {QStringLiteral("providerMonogram"), row.providerMonogram},
            {QStringLiteral("gapBefore"), i == 0 ? plan.gap / 2 : plan.gap},
            {QStringLiteral("slotHeight"), (i == 0 ? plan.gap / 2 : plan.gap) + metrics.rowHeight},
            {QStringLiteral("showsGlyphSymbol"), !row.glyphSymbol.isEmpty()},
            {QStringLiteral("accessibleName"), taskRowAccessibleName(task, preview, now)},
        };
        // Merged last, so a read-aloud field would replace a row field of the same name.
        fields.insert(readAloudControlFields(row.readAloud));
        m_rows << fields;
    }
}

void VelmoraTaskListWidgetModel::computePowerQueue(const VelmoraContentState& state, std::int64_t now)
{
    const bool compact = m_size == VelmoraHomeWidgetSize::small || m_size == VelmoraHomeWidgetSize::medium;
    const std::int64_t t = state.effectivePresentationEpochSeconds(now);
    const std::shared_ptr<DefaultsStore> suite = m_suite ? m_suite : VelmoraWidgetColorPreferences::sharedSuite();
    // Counts the whole roster at once; each lane carries its own count further down.
    const qsizetype taskCount = state.presentedRosterTasks(now).size();
    m_powerQueue = {
        {QStringLiteral("compact"), compact},
        {QStringLiteral("spacing"), compact ? 7 : 10},
        {QStringLiteral("headerTitle"), localizedText(u"Recent Tasks")},
        {QStringLiteral("headerSymbol"), QStringLiteral("rectangle.3.group.fill")},
        {QStringLiteral("headerSize"), compact ? 11 : 13},
        {QStringLiteral("headerColor"), powerQueueAccentColor(*suite)},
        {QStringLiteral("countText"), countText(taskCount)},
        {QStringLiteral("emptyText"), localizedText(u"Waiting for agent tasks")},
    };
    // The compact form sorts the tasks itself; the larger one reads the state's sections. Both
    // follow the same rule at the presentation clock.
    const QList<VelmoraPowerQueueSection> sections = compact ? powerQueueLanes(state, now) : state.powerQueueSections(now);
    for (const VelmoraPowerQueueSection& section : sections) {
        QVariantList tasks;
        // Compact lanes publish an empty task list and show only their title, count and dot, so
        // the text for each task is not built.
        if (!compact) {
            for (const CodexTaskSnapshot& task : section.tasks) {
                const QString preview = task.visibleReplyPreview(t).value_or(QString());
                tasks << QVariantMap{
                    {QStringLiteral("objectName"), taskRowObjectName(u"PowerQueueTask.", task.id)},
                    {QStringLiteral("title"), task.title},
                    {QStringLiteral("dotColor"), taskStatusColor(task, t)},
                    {QStringLiteral("providerMonogram"), agent_provider::monogram(task.provider)},
                    {QStringLiteral("providerName"), agent_provider::displayName(task.provider)},
                    {QStringLiteral("replyPreview"), preview},
                    {QStringLiteral("showsReply"), !preview.isEmpty()},
                    // Lanes follow the presentation clock; ages are measured to the drawn moment.
                    {QStringLiteral("ageText"), task.isStatusUnknown(t) ? localizedText(u"Unknown")
                                                                        : compactAgeText(task.updatedAtEpochSeconds, now)},
                    {QStringLiteral("accessibleName"),
                     localizedFormat(u"%@, %@, %@", {agent_provider::displayName(task.provider), task.title, task.statusText(t)})},
                };
            }
        }
        // The dot takes the color of the lane's first task, which requires a section with at least
        // one task.
        m_lanes << QVariantMap{
            {QStringLiteral("objectName"), QStringLiteral("PowerQueueLane.") + rawValue(section.lane)},
            {QStringLiteral("lane"), rawValue(section.lane)},
            {QStringLiteral("title"), velmora_power_queue_lane::title(section.lane)},
            {QStringLiteral("countText"), countText(section.tasks.size())},
            {QStringLiteral("dotColor"), taskStatusColor(section.tasks.first(), t)},
            {QStringLiteral("tasks"), tasks},
            {QStringLiteral("accessibleName"),
             localizedFormat(u"%@, %@", {velmora_power_queue_lane::title(section.lane), countText(section.tasks.size())})},
        };
    }
}

void VelmoraTaskListWidgetModel::updateTick()
{
    // A preview's still moment moves only with its host.
    if (!m_timelineActive || m_clock->isStill()) {
        // Both timers are stopped, as either may be running from the previous state.
        m_tick.stop();
        m_minute.stop();
        return;
    }
    // A running timer counts every second; otherwise ages move by the minute.
    if (m_hasLiveTimer) {
        m_minute.stop();
        // Starting an active QTimer restarts its interval. As recompute gets here on every tick
        // and input change, frequent changes would otherwise keep pushing the next second back.
        if (!m_tick.isActive())
            m_tick.start(kSecondMilliseconds);
    } else {
        // The second timer has to be stopped when the last live timer leaves the rows, or both
        // timers would drive recompute.
        m_tick.stop();
        m_minute.start();
    }
}

} // namespace velmora

#include "moc_velmora_task_list_surfaces.cpp"
