/*
 * Turns the list's inputs into the metrics map and the row maps that a view binds to, and
 * read-aloud presses into signals. Input setters store a value and emit inputChanged, which
 * schedules a redraw; the setters for the content state, the date and the clock recompute at once.
 * Both ways end in refresh, which settles on one moment and one state, computes sizes and rows
 * from them, and emits changed only when the resulting maps differ. It also keeps the tasks it has
 * just drawn, and a press is resolved against those.
 */
#include "VelmoraRelay/widgets/velmora_home_task_rows_model.h"

#include "VelmoraRelay/published_state/velmora_published_state.h"

#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_drawing_clock.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/widgets/velmora_task_list_surfaces.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"
#include "VelmoraRelay/widgets/velmora_widget_content_source.h"
#include "VelmoraRelay/widgets/velmora_widget_redraw.h"

#include <QFont>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// The caption and caption-2 text styles the list draws in without a style.
constexpr double kCaptionSize = 12;
constexpr double kCaption2Size = 11;
// The provider badge of a compact row.
constexpr double kBadgeSide = 13;
// The glow around a status dot: its colour at 0.7, two points wide.
constexpr double kGlowRadius = 2;
constexpr double kGlowOpacity = 0.7;

// Replaces the colour's alpha instead of multiplying it, so a colour that was already translucent
// ends up with exactly the given alpha. The argument is a copy, and the caller's colour stays as
// it was.
QColor rowsWithAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

// A style is all or nothing: one key that is missing, not a number or not finite gives no style at
// all, and the list falls back to its default sizes. An empty map is therefore how a caller asks
// for no style.
std::optional<VelmoraHomeTaskRowsStyle> homeTaskRowsStyle(const QVariantMap& map)
{
    // The order of these keys must match the field order of VelmoraHomeTaskRowsStyle, because the
    // struct is filled by position at the end.
    const char* keys[] = {"fontSize", "rowSpacing", "dotDiameter", "horizontalSpacing", "speechControlDiameter"};
    double lengths[5] = {};
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        lengths[i] = map.value(QLatin1String(keys[i])).toDouble(&ok);
        if (!ok || !std::isfinite(lengths[i]))
            return std::nullopt;
    }
    return VelmoraHomeTaskRowsStyle{lengths[0], lengths[1], lengths[2], lengths[3], lengths[4]};
}

VelmoraHomeTaskRowsModel::VelmoraHomeTaskRowsModel(QObject* parent) : QObject(parent)
{
    // The redraw helper comes first because the drawing clock's callback uses it, and both must
    // exist before the first refresh, which reads the clock and updates the timeline.
    m_redraw = new VelmoraWidgetRedraw([this] { refresh(); }, this);
    // Inside a preview the drawn moment moves with the host's timeline.
    m_clock = new VelmoraDrawingClock(this, [this] { m_redraw->schedule(); });
    connect(this, &VelmoraHomeTaskRowsModel::inputChanged, m_redraw, &VelmoraWidgetRedraw::schedule);
    refresh();
}

VelmoraHomeTaskRowsModel::~VelmoraHomeTaskRowsModel() = default;

VelmoraPublishedState* VelmoraHomeTaskRowsModel::publishedState() const { return m_publishedState; }

void VelmoraHomeTaskRowsModel::setPublishedState(VelmoraPublishedState* model)
{
    if (m_publishedState == model)
        return;
    m_publishedState = model;
    m_redraw->follow(model);
    emit inputChanged();
}

// The return leaves the setter that uses the macro, so setting an equal value neither emits nor
// redraws. The value expression is evaluated twice when it differs, so it must have no side
// effects.
#define VELMORA_ROWS_INPUT(member, value)                                                                              \
    do {                                                                                                               \
        if ((member) == (value))                                                                                       \
            return;                                                                                                    \
        (member) = (value);                                                                                            \
        emit inputChanged();                                                                                           \
    } while (false)

// The count is raised to 0 before it is compared, so setting -3 while the maximum is already 0
// changes nothing.
void VelmoraHomeTaskRowsModel::setMaximumCount(int count) { VELMORA_ROWS_INPUT(m_inputs.maximumTasks, std::max(count, 0)); }

// The raw map is what is compared, so a different map that still yields no style does emit
// inputChanged.
void VelmoraHomeTaskRowsModel::setRowStyle(const QVariantMap& style)
{
    if (style == m_rowStyle)
        return;
    m_rowStyle = style;
    m_inputs.style = homeTaskRowsStyle(style);
    emit inputChanged();
}

void VelmoraHomeTaskRowsModel::setCompact(bool compact) { VELMORA_ROWS_INPUT(m_inputs.compact, compact); }
void VelmoraHomeTaskRowsModel::setShowsRemainder(bool shows) { VELMORA_ROWS_INPUT(m_inputs.showsRemainder, shows); }
void VelmoraHomeTaskRowsModel::setShowsElapsedTime(bool shows) { VELMORA_ROWS_INPUT(m_inputs.showsElapsedTime, shows); }
void VelmoraHomeTaskRowsModel::setShowsReplyPreviews(bool shows) { VELMORA_ROWS_INPUT(m_inputs.showsReplyPreviews, shows); }

// An empty id means that no task is loading. It is stored as no value, so it can't be mistaken for
// the id of a task.
void VelmoraHomeTaskRowsModel::setSpeechLoadingTaskID(const QString& id)
{
    VELMORA_ROWS_INPUT(m_inputs.readAloud.speechLoadingTaskID, id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

void VelmoraHomeTaskRowsModel::setSpeechSpeakingTaskID(const QString& id)
{
    VELMORA_ROWS_INPUT(m_inputs.readAloud.speechSpeakingTaskID, id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

void VelmoraHomeTaskRowsModel::setReadAloudAvailable(bool available)
{
    VELMORA_ROWS_INPUT(m_inputs.readAloud.hasReadAloudAction, available);
}

#undef VELMORA_ROWS_INPUT

void VelmoraHomeTaskRowsModel::setTimelineActive(bool active)
{
    if (active == m_timelineActive)
        return;
    m_timelineActive = active;
    // Coming back into view redraws for the current moment.
    if (active)
        m_redraw->schedule();
    // Needed here because going inactive schedules no redraw, and the timeline would otherwise
    // keep running until the next refresh.
    updateTimer();
}

QString VelmoraHomeTaskRowsModel::fontFamily() const { return QGuiApplication::font().family(); }
QColor VelmoraHomeTaskRowsModel::textColor() const { return VelmoraSystemColor::white(); }
QColor VelmoraHomeTaskRowsModel::secondaryColor() const { return srgbColor(1, 1, 1, 0.55); }
QColor VelmoraHomeTaskRowsModel::waitingDotColor() const { return srgbColor(1, 1, 1, 0.7); }
QColor VelmoraHomeTaskRowsModel::badgeFill() const { return srgbColor(1, 1, 1, 0.08); }

// This state is drawn only while the published state yields none. There is no comparison with the
// previous one: each call recomputes, and changed is still held back if the maps come out equal.
void VelmoraHomeTaskRowsModel::setContentState(const std::optional<VelmoraContentState>& state)
{
    m_state = state;
    refresh();
}

// Fixing the date also stops the timeline, and clearing it lets the timeline run again, since
// refresh ends by updating it.
void VelmoraHomeTaskRowsModel::setDateEpochSeconds(std::optional<std::int64_t> epochSeconds)
{
    m_dateEpochSeconds = epochSeconds;
    refresh();
}

void VelmoraHomeTaskRowsModel::setClock(const Clock* clock)
{
    m_clock->setBase(clock);
    refresh();
}

bool VelmoraHomeTaskRowsModel::timelineRunning() const { return m_redraw->timelineRunning(); }

// The timeline runs only when the passing of time can change the drawing: the list is active, no
// date is fixed and the clock is not still.
void VelmoraHomeTaskRowsModel::updateTimer() { m_redraw->setTimelineRunning(m_timelineActive && !m_dateEpochSeconds && !m_clock->isStill()); }

// The id is looked up among the tasks of the last refresh, so a press for a row that has since
// left the list does nothing. The request is then decided with the current read-aloud inputs, and
// only a read carries the task's id.
void VelmoraHomeTaskRowsModel::pressReadAloud(const QString& taskID)
{
    const auto task = std::find_if(m_shownTasks.cbegin(), m_shownTasks.cend(),
                                   [&](const CodexTaskSnapshot& shown) { return shown.id == taskID; });
    if (task == m_shownTasks.cend())
        return;
    switch (readAloudRequest(*task, m_inputs.readAloud)) {
    case VelmoraReadAloudRequest::read: emit readTaskAloudRequested(task->id); break;
    case VelmoraReadAloudRequest::stop: emit stopReadingRequested(); break;
    case VelmoraReadAloudRequest::none: break;
    }
}

void VelmoraHomeTaskRowsModel::refresh()
{
    m_redraw->served();
    const Clock& clock = *m_clock;
    const std::int64_t now = m_dateEpochSeconds.value_or(clock.nowEpochSeconds());
    // The list is drawn for its moment: the roster is filtered there.
    VelmoraContentState state =
        velmora_widget_content_source::read(m_publishedState).value_or(m_state.value_or(VelmoraContentState()));
    // The state is a local copy, so giving it this moment and dropping its minimum leaves the
    // stored state untouched. The roster and the rows' ages are then worked out for the same
    // moment, even when the date is fixed.
    state.presentationEpochSeconds = now;
    state.minimumPresentationEpochSeconds.reset();

    // The moment goes into a copy too, which keeps m_inputs to what the setters gave it.
    VelmoraHomeTaskRowsInputs inputs = m_inputs;
    inputs.nowEpochSeconds = now;
    const VelmoraHomeTaskRowsMetrics m = homeTaskRowsMetrics(inputs);
    const VelmoraHomeTaskRowsContent content = homeTaskRows(state, inputs);
    // The metrics give a font size only for a style; otherwise the list is drawn at 11 when
    // compact and 12 when not. The line heights below are rounded up to whole points: 12 gives
    // 15.6, so 16, and 11 gives 14.3, so 15.
    const double listFont = m.fontSize.value_or(inputs.compact ? kCaption2Size : kCaptionSize);
    const double waitingDot = inputs.style ? inputs.style->dotDiameter : 7;

    QVariantMap metrics{
        {QStringLiteral("fontSize"), listFont},
        {QStringLiteral("replyFontSize"), m.replyFontSize},
        // One line of each text is 1.3 times its size, whichever script's font draws it.
        {QStringLiteral("lineHeight"), std::ceil(1.3 * listFont)},
        {QStringLiteral("replyLineHeight"), std::ceil(1.3 * m.replyFontSize)},
        {QStringLiteral("rowSpacing"), m.rowSpacing},
        {QStringLiteral("dotDiameter"), m.dotDiameter},
        {QStringLiteral("horizontalSpacing"), m.horizontalSpacing},
        {QStringLiteral("controlSide"), m.controlSide},
        {QStringLiteral("dotTopPadding"), m.dotTopPadding},
        {QStringLiteral("badgeTopPadding"), m.badgeTopPadding},
        {QStringLiteral("badgeSide"), kBadgeSide},
        {QStringLiteral("badgeRadius"), 4.0},
        {QStringLiteral("badgeFontSize"), 7.0},
        {QStringLiteral("controlSymbolSize"), inputs.style ? std::max(inputs.style->fontSize, 11.0) : 11.0},
        {QStringLiteral("minimumSpacer"), 4.0},
        {QStringLiteral("rowAlignsTop"), inputs.showsReplyPreviews},
        {QStringLiteral("isWaiting"), content.isWaiting},
        {QStringLiteral("waitingText"), content.waitingText},
        {QStringLiteral("waitingDotDiameter"), waitingDot},
        {QStringLiteral("waitingDotRadius"), waitingDot / 2},
        {QStringLiteral("waitingSpacing"), inputs.style ? inputs.style->horizontalSpacing : 7.0},
        {QStringLiteral("remainderText"), content.remainderText},
        {QStringLiteral("showsRemainderLine"), !content.remainderText.isEmpty()},
    };

    // The accent is read again on each refresh, so a redraw picks up a changed widget colour.
    const QColor accent = powerQueueAccentColor(*VelmoraWidgetColorPreferences::sharedSuite());
    // This asks for the roster with the same state and moment that homeTaskRows used, so each
    // row's id can be matched to its full task, which a later press needs.
    const QList<CodexTaskSnapshot> presented = state.presentedRosterTasks(now);
    QVariantList rows;
    QList<CodexTaskSnapshot> shown;
    for (const VelmoraHomeTaskRow& row : content.rows) {
        const auto task = std::find_if(presented.cbegin(), presented.cend(),
                                       [&](const CodexTaskSnapshot& t) { return t.id == row.taskID; });
        if (task != presented.cend())
            shown << *task;
        // The halo is a larger circle behind the dot, reaching 2 points past it on each side: a
        // dot of 8 gets a halo 12 across with a radius of 6, offset by -2. Its alpha is 0.7 × 0.3
        // = 0.21.
        QVariantMap fields{
            {QStringLiteral("objectName"), taskRowObjectName(u"HomeTaskRow.", row.taskID)},
            {QStringLiteral("taskID"), row.taskID},
            {QStringLiteral("title"), row.title},
            {QStringLiteral("replyPreview"), row.replyPreview},
            {QStringLiteral("showsReply"), !row.replyPreview.isEmpty()},
            {QStringLiteral("dotColor"), row.dotColor},
            {QStringLiteral("dotRadius"), m.dotDiameter / 2},
            {QStringLiteral("haloColor"), rowsWithAlpha(row.dotColor, kGlowOpacity * 0.3)},
            {QStringLiteral("haloDiameter"), m.dotDiameter + 2 * kGlowRadius},
            {QStringLiteral("haloRadius"), m.dotDiameter / 2 + kGlowRadius},
            {QStringLiteral("haloOffset"), -kGlowRadius},
            {QStringLiteral("providerMonogram"), row.providerMonogram},
            {QStringLiteral("ageText"), row.ageText},
            {QStringLiteral("showsAge"), !row.ageText.isEmpty()},
            {QStringLiteral("hasControlSlot"), row.hasControlSlot},
            {QStringLiteral("accessibleName"), row.accessibleName},
        };
        // The control is drawn in red while its task is read aloud, else in the accent colour.
        fields.insert(readAloudControlFields(row.readAloud, row.readAloud.speaking ? VelmoraPalette::red() : accent));
        rows << fields;
    }
    // Stored even when the maps turn out equal, because a task can change in ways the rows don't
    // show and a press should use the newest snapshot.
    m_shownTasks = shown;
    // The comparison has to come before the two assignments below. Without it, each timeline tick
    // would make the view rebind although nothing it draws had changed.
    const bool changedNow = metrics != m_metrics || rows != m_rows;
    m_metrics = metrics;
    m_rows = rows;
    updateTimer();
    if (changedNow)
        emit changed();
}

} // namespace velmora

#include "moc_velmora_home_task_rows_model.cpp"
