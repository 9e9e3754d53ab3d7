/*
 * Turns tasks, usage, wing choices, layout and time into the ready-made values the shelf's QML
 * shows. Setters that affect those values store their input and emit inputChanged, which the
 * constructor ties to refresh; the published state's signals lead to refresh directly. Refresh
 * rebuilds the content state first, then the outline, both wings and the accessible name from it,
 * and emits changed once at the end. Activation goes the other way: an accepted key press becomes
 * actionRequested.
 */
#include "VelmoraRelay/notch_shelf/notch_shelf_view_model.h"

#include "VelmoraRelay/published_state/velmora_published_state.h"

#include "VelmoraRelay/island/velmora_island_pieces.h"
#include "VelmoraRelay/island/velmora_usage_glyph_piece.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"
#include "VelmoraRelay/usage_views/codex_usage_compact_island.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include <QFont>
#include <QGuiApplication>

#include <algorithm>

namespace velmora {

namespace notch_shelf {

// The state is dated by its newest part: tasks updated at 100 and 250 with usage from 200 give
// 250. Without tasks the usage time decides, and the result is never below 0.
VelmoraContentState shelfContentState(const QList<CodexTaskSnapshot>& tasks, const CodexUsageSnapshot& usage)
{
    VelmoraContentState state(tasks, tasks);
    std::int64_t latest = 0;
    for (const auto& task : tasks)
        latest = std::max(latest, task.updatedAtEpochSeconds);
    state.usage = usage;
    state.generatedAtEpochSeconds = std::max(latest, usage.generatedAtEpochSeconds);
    return state;
}

// Only tasks in the thinking phase count as active agents, taken at the state's effective
// presentation time. When disconnected, no count is made or mentioned.
QString accessibilityText(NotchShelfComplication left, NotchShelfComplication right, bool isConnected,
                          const VelmoraContentState& state, std::int64_t nowEpochSeconds)
{
    const QString status =
        isConnected
            ? localizedFormat(u"Velmora connected, %@ active agents",
                              {QString::number(state.taskCount(CodexTaskPhase::thinking,
                                                               state.effectivePresentationEpochSeconds(nowEpochSeconds),
                                                               nowEpochSeconds))})
            : localizedText(u"Velmora disconnected");
    return localizedFormat(u"MacBook notch shelf, left %@, right %@, %@", {title(left), title(right), status});
}

double complicationScale(double bandHeight)
{
    // Written so that a height that is not a number also gives 0.
    if (!(bandHeight > 0))
        return 0;
    // Content shrinks in a band lower than 28 and is never enlarged: 24 gives about 0.86, 40 gives
    // 1.
    return std::min(bandHeight / 28, 1.0);
}

} // namespace notch_shelf

namespace {

// Expects a state that is already pinned, as wingMap passes it. Object names are numbered from 0
// in the order the dots arrive, so reordering the dots renames them.
QVariantList ringDots(const VelmoraContentState& pinnedState)
{
    QVariantList list;
    int index = 0;
    for (const VelmoraBeaconDot& dot : velmora_island::smallRingDots(pinnedState)) {
        QColor glow = dot.color;
        // The glow's opacity is the dot's own alpha times its shadow opacity, so 0.8 and 0.5 give
        // 0.4. A faint dot gets a fully transparent glow.
        glow.setAlphaF(float(dot.faint ? 0 : glow.alphaF() * dot.shadowOpacity));
        list.append(QVariantMap{{QStringLiteral("objectName"), QStringLiteral("notchShelfBeaconDot%1").arg(index++)},
                                {QStringLiteral("x"), dot.center.x()},
                                {QStringLiteral("y"), dot.center.y()},
                                {QStringLiteral("diameter"), dot.diameter},
                                {QStringLiteral("color"), dot.color},
                                {QStringLiteral("faint"), dot.faint},
                                {QStringLiteral("glowColor"), glow},
                                {QStringLiteral("glowRadius"), dot.shadowRadius}});
    }
    return list;
}

} // namespace

// The system clock is a shared object this model does not own, so the pointer has a deleter that
// does nothing. The refresh in the body fills the values before any setter has run.
NotchShelfViewModel::NotchShelfViewModel(QObject* parent)
    : QObject(parent), m_clock(std::shared_ptr<Clock>(&SystemClock::shared(), [](Clock*) { }))
{
    connect(this, &NotchShelfViewModel::inputChanged, this, &NotchShelfViewModel::refresh);
    refresh();
}

NotchShelfViewModel::~NotchShelfViewModel() = default;

VelmoraPublishedState* NotchShelfViewModel::publishedState() const { return m_publishedState; }

void NotchShelfViewModel::setPublishedState(VelmoraPublishedState* state)
{
    if (state == m_publishedState)
        return;
    // The old state must be disconnected first, or its signals would keep refreshing a model that
    // no longer shows it. After a null state the old handles remain in the list, and disconnecting
    // them again has no effect.
    for (QMetaObject::Connection& connection : m_stateConnections)
        disconnect(connection);
    m_publishedState = state;
    if (state) {
        m_stateConnections = {
            connect(state, &VelmoraPublishedState::connectionsChanged, this, &NotchShelfViewModel::refresh),
            connect(state, &VelmoraPublishedState::tasksChanged, this, &NotchShelfViewModel::refresh),
            connect(state, &VelmoraPublishedState::usageChanged, this, &NotchShelfViewModel::refresh)};
    }
    // Emitted for null as well, so that refresh clears what the former state had supplied.
    emit inputChanged();
}

void NotchShelfViewModel::setLeftComplicationRawValue(const QString& raw)
{
    // Unknown or empty text selects this side's default, usage on the left and beacons on the
    // right, and leaves the other wing as it is.
    setComplications(notchShelfComplicationFromRawValue(raw).value_or(NotchShelfComplication::usageBudget), m_right);
}

void NotchShelfViewModel::setRightComplicationRawValue(const QString& raw)
{
    setComplications(m_left, notchShelfComplicationFromRawValue(raw).value_or(NotchShelfComplication::taskBeacons));
}

void NotchShelfViewModel::setSelectedProvider(const QString& raw)
{
    if (raw == m_selectedProvider)
        return;
    // Kept as raw text; refresh parses it and takes codex when it names no provider.
    m_selectedProvider = raw;
    emit inputChanged();
}

void NotchShelfViewModel::setComplications(NotchShelfComplication left, NotchShelfComplication right)
{
    if (left == m_left && right == m_right)
        return;
    m_left = left;
    m_right = right;
    emit inputChanged();
}

void NotchShelfViewModel::setLayout(const std::optional<NotchShelfLayout>& layout)
{
    if (layout == m_layout)
        return;
    m_layout = layout;
    emit inputChanged();
}

void NotchShelfViewModel::setClock(std::shared_ptr<Clock> clock)
{
    // The signal runs refresh at once, which reads the time through this pointer, so the clock
    // must not be null.
    m_clock = std::move(clock);
    emit inputChanged();
}

void NotchShelfViewModel::setSource(const std::optional<Source>& source)
{
    // A source given here takes precedence over the published state until it is set to none. There
    // is no equality check, so each call refreshes.
    m_source = source;
    emit inputChanged();
}

QString NotchShelfViewModel::fontFamily() const { return QGuiApplication::font().family(); }

QString NotchShelfViewModel::accessibilityAction() const
{
    return m_offersAction ? localizedText(u"Open Aurora Canvas Window") : QString();
}

void NotchShelfViewModel::setOffersAction(bool offers)
{
    if (offers == m_offersAction)
        return;
    m_offersAction = offers;
    // The action text is computed when read, so listeners are told directly and no refresh is
    // needed.
    emit changed();
}

// Returns true only when the key was used. The keypad flag is masked out because the keypad's
// Enter carries it, while Shift+Return, for example, is refused.
bool NotchShelfViewModel::actionKeyPressed(int key, int modifiers)
{
    if (!m_offersAction)
        return false;
    const int ignored = Qt::KeypadModifier;
    if ((modifiers & ~ignored) != Qt::NoModifier)
        return false;
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)
        return false;
    emit actionRequested();
    return true;
}

void NotchShelfViewModel::refresh()
{
    // One time is read for the whole pass, so both wings and the accessible name describe the same
    // moment.
    const std::int64_t now = m_clock->nowEpochSeconds();
    const AgentProvider provider = fromRawValue(std::type_identity<AgentProvider>(), m_selectedProvider).value_or(AgentProvider::codex);
    bool isConnected = false;
    if (m_source) {
        m_state = notch_shelf::shelfContentState(m_source->tasks, m_source->usage);
        isConnected = m_source->isConnected;
    } else if (m_publishedState) {
        m_state = notch_shelf::shelfContentState(m_publishedState->tasks(), m_publishedState->usage(provider, now));
        isConnected = m_publishedState->connections().isConnected;
    } else {
        // With neither input the state is reset to an empty one, so old tasks do not linger, and
        // the shelf reads as disconnected.
        m_state = VelmoraContentState();
    }
    // Only the frame's size is used, because the outline is in the shelf's own coordinates.
    // Without a layout the path is empty.
    m_outlinePath = m_layout ? notch_shelf::outlineSvg(QRectF(QPointF(0, 0), m_layout->frame.size())) : QString();
    // wingMap reads m_state, so the state has to be assigned before this.
    m_leftWing = wingMap(m_left, QStringLiteral("left"), now);
    m_rightWing = wingMap(m_right, QStringLiteral("right"), now);
    m_accessibleName = notch_shelf::accessibilityText(m_left, m_right, isConnected, m_state, now);
    emit changed();
}

// Fills in the values of both complications whichever one is chosen; showsBeacons and showsUsage
// tell QML which to draw, so every key exists in either case.
QVariantMap NotchShelfViewModel::wingMap(NotchShelfComplication complication, const QString& side,
                                         std::int64_t now) const
{
    QVariantMap m;
    m[QStringLiteral("kind")] = rawValue(complication);
    const QString objectName = QStringLiteral("notchShelf%1Wing").arg(side == u"left" ? u"Left" : u"Right");
    m[QStringLiteral("objectName")] = objectName;
    // For the left wing this gives ringObjectName the value "notchShelfLeftWingRing", and likewise
    // for the other parts.
    for (const auto* part : {"Ring", "Counter", "Glyph", "Usage", "Percent"})
        m[QString::fromLatin1(part).toLower() + QStringLiteral("ObjectName")] = objectName + QString::fromLatin1(part);
    const bool beacons = complication == NotchShelfComplication::taskBeacons;
    m[QStringLiteral("showsBeacons")] = beacons;
    m[QStringLiteral("showsUsage")] = !beacons;
    const VelmoraContentState pinned = velmora_island::pinned(m_state, now);
    // The beacon ring and the counter.
    m[QStringLiteral("ring")] = ringDots(pinned);
    m[QStringLiteral("ringSide")] = velmora_island::kSmallRingDiameter;
    m[QStringLiteral("ringLabel")] = velmora_island::smallRingLabel(pinned);
    m[QStringLiteral("counterText")] = localizedFormat(u"%lld", {velmora_island::counterNumber(pinned)});
    m[QStringLiteral("counterColor")] = velmora_island::headlineColor(pinned, now);
    // This 16 and the 7 of the percent sign are the sizes textMetrics measures for the wing
    // widths, so they have to change together.
    m[QStringLiteral("counterPixelSize")] = 16;
    // The remaining share of the daily budget and its percent sign.
    CodexUsageCompactInput input;
    input.descriptor =
        velmora_surface_catalog::descriptor(VelmoraVariant::dailyBudgetV2).value_or(VelmoraSurfaceDescriptor());
    input.state = pinned;
    input.tickEpochSeconds = now;
    input.clockNowEpochSeconds = now;
    input.showsStaleIndicator = false;
    // Loaded once per wing and handed to both the glyph and the text, so the two use the same
    // colours.
    const VelmoraWidgetColorPreferences colors = VelmoraWidgetColorPreferences::load();
    // The leading glyph is the island's compact usage glyph of the same surface and state.
    m[QStringLiteral("glyph")] = velmora_island::usageGlyphPiece(codexUsageCompactLeading(input, colors), colors);
    const auto trailing = codexUsageCompactTrailing(input, colors);
    m[QStringLiteral("usageText")] = trailing.text;
    m[QStringLiteral("usageColor")] = trailing.color;
    m[QStringLiteral("usagePixelSize")] = trailing.pointSize;
    m[QStringLiteral("percentText")] = QStringLiteral("%");
    QColor percent(Qt::white);
    percent.setAlphaF(0.48f);
    m[QStringLiteral("percentColor")] = percent;
    m[QStringLiteral("percentPixelSize")] = 7;
    m[QStringLiteral("spacing")] = 4;
    m[QStringLiteral("usageSpacing")] = 2;
    // Follows the complication shown: the ring's label for beacons, or the usage label and value
    // joined by a comma.
    m[QStringLiteral("accessibleName")] =
        beacons ? velmora_island::smallRingLabel(pinned) : trailing.accessibilityLabel + QStringLiteral(", ") + trailing.accessibilityValue;
    return m;
}

} // namespace velmora

#include "moc_notch_shelf_view_model.cpp"
