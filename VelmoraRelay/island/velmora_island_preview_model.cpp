/*
 * Turns a content state, a surface or variant and the island preferences into the property maps
 * that QML binds to for the compact, limited, minimal, expanded and lock-screen previews. Setters
 * store an input and either refresh at once or queue one refresh. A refresh picks the variant,
 * fixes the moment to draw, gathers everything in a context and rebuilds the maps from it before
 * one change signal goes out. Timeline entries lead back into the same refresh, so the previews
 * age without new input. Small pieces are measured here because their positions depend on their
 * widths.
 */
#include "VelmoraRelay/island/velmora_island_preview_model.h"

#include "VelmoraRelay/published_state/velmora_published_state.h"

#include "VelmoraRelay/island/velmora_activity_timeline_driver.h"
#include "VelmoraRelay/island/velmora_compact_glyph_item.h"
#include "VelmoraRelay/island/velmora_usage_glyph_piece.h"
#include "VelmoraRelay/island/velmora_activity_timeline_schedule.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_drawing_clock.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"
#include "VelmoraRelay/usage_views/codex_usage_compact_island.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"
#include "VelmoraRelay/widgets/velmora_summary_compact_trailing.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"
#include "VelmoraRelay/widgets/velmora_widget_content_source.h"

#include "VelmoraRelay/view_kit/edge_insets.h"

#include <QFont>
#include <QHash>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QVariantList>

#include <algorithm>
#include <cmath>

namespace velmora {

using Complication = VelmoraIslandPreferences::Complication;
using Side = VelmoraIslandPreferences::Side;

namespace velmora_island {

// Gives the preview's QML file for a surface that has a catalog entry with a legacy variant and
// can appear in the island or on the lock screen; otherwise the URL is empty. refresh() relies on
// this: a non-empty URL means that the descriptor and its legacy variant exist.
QUrl viewURL(VelmoraSurfaceID surface)
{
    if (!velmora_surface_id::hasCatalogEntry(surface))
        return {};
    const auto entry = velmora_surface_catalog::descriptor(surface);
    if (!entry || !entry->legacyVariant)
        return {};
    if (!velmora_surface_id::supportsDynamicIsland(surface) && !velmora_surface_id::supportsLockScreenLiveActivity(surface))
        return {};
    return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Island/IslandSurfacePreviews.qml"));
}

} // namespace velmora_island

namespace {

constexpr double kCompactHeight = 37;
constexpr double kSymbolSide = 18;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

// Tells which kinds may shrink to fit in constrainedMap(). They are the same five kinds that
// pieceViewURL() sends to the text view, so a new text kind has to be added in both places.
bool isTextPiece(VelmoraIslandPieceKind kind)
{
    switch (kind) {
    case VelmoraIslandPieceKind::usageTrailing:
    case VelmoraIslandPieceKind::counter:
    case VelmoraIslandPieceKind::beaconTime:
    case VelmoraIslandPieceKind::summaryTrailing:
    case VelmoraIslandPieceKind::taskCount:
        return true;
    default:
        return false;
    }
}

// Accepts both the small and the large ring's dots. The running index is appended to the prefix,
// so the third dot of the small ring is named "smallBeaconDot2".
QVariantList dotList(const auto& dots, const QString& prefix)
{
    QVariantList list;
    int index = 0;
    for (const VelmoraBeaconDot& dot : dots) {
        QVariantMap m;
        m[QStringLiteral("objectName")] = prefix + QString::number(index++);
        m[QStringLiteral("x")] = dot.center.x();
        m[QStringLiteral("y")] = dot.center.y();
        m[QStringLiteral("diameter")] = dot.diameter;
        m[QStringLiteral("color")] = dot.color;
        m[QStringLiteral("faint")] = dot.faint;
        // A faint dot gets a transparent glow, whatever its shadow opacity; the radius is still
        // passed on so that the map has the same keys for every dot.
        m[QStringLiteral("glowColor")] = dot.faint ? QColor(Qt::transparent) : withAlpha(dot.color, dot.shadowOpacity);
        m[QStringLiteral("glowRadius")] = dot.shadowRadius;
        list.append(m);
    }
    return list;
}

// Expects a pinned state: the dots are computed for its presentation time, and a state without one
// would be drawn for second 0. The pulse arguments are handed through to the view unchanged.
QVariantMap largeRingMap(const VelmoraContentState& p, double diameter, bool pulses, qint64 pulseKey)
{
    const std::int64_t t = p.presentationEpochSeconds.value_or(0);
    QVariantMap ring;
    ring[QStringLiteral("diameter")] = diameter;
    ring[QStringLiteral("dots")] = dotList(velmora_beacon::ringDots(p, t, diameter), QStringLiteral("largeBeaconDot"));
    ring[QStringLiteral("accessibleName")] = velmora_island::largeRingLabel(p);
    ring[QStringLiteral("pulseScale")] = 1.08;
    ring[QStringLiteral("pulses")] = pulses;
    ring[QStringLiteral("pulseKey")] = pulseKey;
    return ring;
}

// The QML file that draws a piece; none for an empty one.
QUrl pieceViewURL(const QString& kind)
{
    // Keyed by the kind's text, not the enum, because pieceMap() looks up the text it left in the
    // map, which can differ from the kind it was asked for.
    static const QHash<QString, QString> files = {
        {rawValue(VelmoraIslandPieceKind::usageLeading), QStringLiteral("IslandUsageGlyphPiece.qml")},
        {rawValue(VelmoraIslandPieceKind::orbitBudget), QStringLiteral("IslandUsageGlyphPiece.qml")},
        {rawValue(VelmoraIslandPieceKind::usageTrailing), QStringLiteral("IslandTextPiece.qml")},
        {rawValue(VelmoraIslandPieceKind::counter), QStringLiteral("IslandTextPiece.qml")},
        {rawValue(VelmoraIslandPieceKind::beaconTime), QStringLiteral("IslandTextPiece.qml")},
        {rawValue(VelmoraIslandPieceKind::summaryTrailing), QStringLiteral("IslandTextPiece.qml")},
        {rawValue(VelmoraIslandPieceKind::taskCount), QStringLiteral("IslandTextPiece.qml")},
        {rawValue(VelmoraIslandPieceKind::beaconRing), QStringLiteral("IslandRingPiece.qml")},
        {rawValue(VelmoraIslandPieceKind::symbol), QStringLiteral("IslandSymbolPiece.qml")},
        {rawValue(VelmoraIslandPieceKind::recentTasksGlyph), QStringLiteral("IslandSymbolPiece.qml")},
    };
    // The empty kind has no entry in the table, so it falls through to an empty URL.
    const QString file = files.value(kind);
    return file.isEmpty() ? QUrl() : QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Island/") + file);
}

// The placement matters for usage and home-widget content, which have separate files for the lock
// screen and the island. Other contents use one file in both places, and `nothing` gives an empty
// URL.
QUrl surfaceViewURL(VelmoraIslandSurfaceContent content, bool lockScreen)
{
    QString file;
    switch (content) {
    case VelmoraIslandSurfaceContent::chatTimes: file = QStringLiteral("IslandChatTimesLayout.qml"); break;
    case VelmoraIslandSurfaceContent::beaconGlyph: file = QStringLiteral("IslandBeaconGlyph.qml"); break;
    case VelmoraIslandSurfaceContent::beaconTimes: file = QStringLiteral("IslandBeaconTimesLayout.qml"); break;
    case VelmoraIslandSurfaceContent::usage:
        file = lockScreen ? QStringLiteral("IslandUsageLockScreenSurface.qml") : QStringLiteral("IslandUsageDynamicIslandSurface.qml");
        break;
    case VelmoraIslandSurfaceContent::homeWidget:
        file = lockScreen ? QStringLiteral("IslandSummaryLockScreenSurface.qml") : QStringLiteral("IslandHomeWidgetSurface.qml");
        break;
    case VelmoraIslandSurfaceContent::taskSummary: file = QStringLiteral("IslandTaskSummary.qml"); break;
    case VelmoraIslandSurfaceContent::nothing: return {};
    }
    return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Island/") + file);
}

} // namespace

// The inputs of one refresh, gathered once so that the maps built from it agree on state, time and
// preferences.
struct VelmoraIslandPreviewModel::Context {
    VelmoraContentState state;
    // The same state with its presentation time fixed at `now`; the rings, time cells and task
    // rows are drawn from it.
    VelmoraContentState pinnedState;
    // The timeline entry being drawn. It moves from entry to entry, while `clockNow` is what the
    // drawing clock says during the refresh.
    std::int64_t now = 0;
    std::int64_t clockNow = 0;
    VelmoraIslandPreferences preferences;
    // Falls back to the dashboard when no variant was chosen, so the maps can still be built.
    VelmoraVariant variant = VelmoraVariant::dashboard;
    VelmoraWidgetColorPreferences colors;
};

// Wires the two ways to a redraw: a timeline entry refreshes directly, while a changed input
// queues a refresh. The timeline is given its clock before it is set active.
VelmoraIslandPreviewModel::VelmoraIslandPreviewModel(QObject* parent)
    : QObject(parent)
    , m_timeline(new VelmoraActivityTimelineDriver(this))
    , m_summaryTrailing(new VelmoraSummaryCompactTrailingModel(this))
{
    // Inside a preview the timeline's entries follow the host's drawn moment: each new moment
    // starts it again from there.
    m_clock = new VelmoraDrawingClock(this, [this] {
        m_timeline->setClock(m_clock);
        scheduleRefresh();
    });
    m_timeline->setClock(m_clock);
    connect(m_timeline, &VelmoraActivityTimelineDriver::entry, this, &VelmoraIslandPreviewModel::refresh);
    connect(this, &VelmoraIslandPreviewModel::inputChanged, this, &VelmoraIslandPreviewModel::scheduleRefresh);
    m_timeline->setActive(m_timelineActive);
}

VelmoraIslandPreviewModel::~VelmoraIslandPreviewModel() = default;

VelmoraPublishedState* VelmoraIslandPreviewModel::publishedState() const { return m_publishedState; }

void VelmoraIslandPreviewModel::setPublishedState(VelmoraPublishedState* model)
{
    if (m_publishedState == model)
        return;
    // The old model is disconnected first, so its later changes cannot overwrite the state read
    // from the new one.
    QObject::disconnect(m_relayConnection);
    m_publishedState = model;
    m_relayConnection = velmora_widget_content_source::connectChanges(model, this, &VelmoraIslandPreviewModel::readRelayModel);
    m_relayState = velmora_widget_content_source::read(model);
    emit inputChanged();
}

void VelmoraIslandPreviewModel::readRelayModel()
{
    // The state is read at once but the redraw is queued, so several model changes in a row lead
    // to one rebuild with the last state read.
    m_relayState = velmora_widget_content_source::read(m_publishedState);
    scheduleRefresh();
}

void VelmoraIslandPreviewModel::setSurfaceID(int id)
{
    if (m_surfaceID == id)
        return;
    // Stored without a range check; refresh() treats an index outside the list of surfaces as no
    // surface.
    m_surfaceID = id;
    emit inputChanged();
}

void VelmoraIslandPreviewModel::setPlacement(const QString& placement)
{
    if (m_placement == placement)
        return;
    m_placement = placement;
    emit inputChanged();
}

void VelmoraIslandPreviewModel::setLimitedWidth(double width)
{
    // The finite test is needed besides the comparison because NaN equals nothing, itself
    // included, and would pass as a new width. Negative widths are stored as 0.
    if (m_limitedWidth == width || !std::isfinite(width))
        return;
    m_limitedWidth = std::max(width, 0.0);
    emit inputChanged();
}

void VelmoraIslandPreviewModel::setTimelineActive(bool active)
{
    if (m_timelineActive == active)
        return;
    m_timelineActive = active;
    m_timeline->setActive(active);
    emit inputChanged();
}

void VelmoraIslandPreviewModel::setAnimationsEnabled(bool enabled)
{
    if (m_animationsEnabled == enabled)
        return;
    m_animationsEnabled = enabled;
    emit inputChanged();
}

void VelmoraIslandPreviewModel::setExpandedContentHeight(double height)
{
    if (m_expandedContentHeight == height || !std::isfinite(height))
        return;
    // The height comes back as an input: expandedMap() uses it where neither the frame nor the
    // content fixes a height. The equality test above stops a view that reports the same height
    // again from causing another refresh.
    m_expandedContentHeight = std::max(height, 0.0);
    emit inputChanged();
}

void VelmoraIslandPreviewModel::setLockScreenContentHeight(double height)
{
    if (m_lockScreenContentHeight == height || !std::isfinite(height))
        return;
    // Used by lockScreenMap() in the same way, when the content has no height of its own.
    m_lockScreenContentHeight = std::max(height, 0.0);
    emit inputChanged();
}

QString VelmoraIslandPreviewModel::compactTitle() const { return localizedText(u"Compact"); }
QString VelmoraIslandPreviewModel::minimalTitle() const { return localizedText(u"Minimal"); }
QString VelmoraIslandPreviewModel::expandedTitle() const { return localizedText(u"Expanded"); }
QColor VelmoraIslandPreviewModel::titleColor() const { return VelmoraPalette::muted(); }

void VelmoraIslandPreviewModel::setContentState(const std::optional<VelmoraContentState>& state)
{
    // Drawn only while there is no relay state, which refresh() prefers. Unlike the property
    // setters, this one rebuilds the maps before it returns.
    m_state = state;
    refresh();
}

void VelmoraIslandPreviewModel::setVariant(const std::optional<VelmoraVariant>& variant)
{
    // An override takes the place of the surface's variant and also skips the surface's support
    // checks. Clearing it returns the choice to the surface ID.
    m_variantOverride = variant;
    refresh();
}

void VelmoraIslandPreviewModel::setPreferences(const std::optional<VelmoraIslandPreferences>& preferences)
{
    m_preferences = preferences;
    refresh();
}

void VelmoraIslandPreviewModel::setClock(const Clock* clock)
{
    // The drawing clock gets its new base before the timeline is given that clock again, and the
    // refresh comes last so that it reads the new time. The summary model receives the host's
    // clock directly, not the drawing clock.
    m_clock->setBase(clock);
    m_timeline->setClock(m_clock);
    m_summaryTrailing->setClock(clock);
    refresh();
}

void VelmoraIslandPreviewModel::setTextMeasurer(velmora_island::TextMeasurer measurer)
{
    m_measurer = std::move(measurer);
    refresh();
}

QString VelmoraIslandPreviewModel::variantName() const { return m_variant ? rawValue(*m_variant) : QString(); }

QString VelmoraIslandPreviewModel::fontFamily() const { return QGuiApplication::font().family(); }

void VelmoraIslandPreviewModel::scheduleRefresh()
{
    // The flag merges requests: ten input changes in one event-loop turn queue a single refresh,
    // which sees the last values.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, &VelmoraIslandPreviewModel::refresh, Qt::QueuedConnection);
}

double VelmoraIslandPreviewModel::measure(const QString& text, double pixelSize, int weight) const
{
    // An injected measurer replaces font metrics entirely, which makes the layout independent of
    // the installed fonts.
    if (m_measurer)
        return m_measurer(text, pixelSize, weight);
    QFont font = QGuiApplication::font();
    // Font pixel sizes are whole numbers and must be above zero: 15.4 is measured at 15, and 0.3
    // would round to 0 but is raised to 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Weight(weight));
    return QFontMetricsF(font).horizontalAdvance(text);
}

// Rebuilds the whole output from the stored inputs. The order matters: variant and visibility
// first, then the time and schedule, then the context, and last the maps that read it.
void VelmoraIslandPreviewModel::refresh()
{
    // Cleared before the work starts, so an input that changes during the refresh can queue
    // another one.
    m_refreshQueued = false;
    const auto surface = m_surfaceID >= 0 && m_surfaceID < velmora_surface_id::allCases().size()
                             ? std::optional(velmora_surface_id::allCases()[m_surfaceID])
                             : std::nullopt;
    m_variant.reset();
    m_showsDynamicIsland = m_showsLockScreen = false;
    if (m_variantOverride) {
        m_variant = m_variantOverride;
        // Each test excludes the other placement by name, so any text other than these two shows
        // both previews.
        m_showsDynamicIsland = m_placement != QLatin1String("lockScreen");
        m_showsLockScreen = m_placement != QLatin1String("dynamicIsland");
    } else if (surface && !velmora_island::viewURL(*surface).isEmpty()) {
        // The descriptor is used without a check because the non-empty URL above has already
        // established that it and its legacy variant exist.
        m_variant = velmora_surface_catalog::descriptor(*surface)->legacyVariant;
        // Support is looked up under the surface's catalog identifier, which need not be the
        // surface itself. The placement can only narrow what that identifier supports.
        const VelmoraSurfaceID own = velmora_surface_id::catalogIdentifier(*surface);
        m_showsDynamicIsland = m_placement != QLatin1String("lockScreen") && velmora_surface_id::supportsDynamicIsland(own);
        m_showsLockScreen =
            m_placement != QLatin1String("dynamicIsland") && velmora_surface_id::supportsLockScreenLiveActivity(own);
    }
    // Every map is filled even while a preview is hidden (or the surface has none), so the views
    // always bind to complete maps.
    Context context;
    // The relay's state wins over one set by the host, and a default state stands in when there is
    // neither.
    context.state = m_relayState ? *m_relayState : m_state.value_or(VelmoraContentState());
    context.now = m_timeline->entryEpochSeconds();
    // A refresh that comes from the timeline's own entry finds an equal state and leaves the
    // schedule running. Without this comparison each entry would start the schedule over.
    if (!m_scheduledState || *m_scheduledState != context.state) {
        // Another content state restarts the timeline's schedule from this entry, with its roster's
        // freshness and one-hour deadlines.
        m_scheduledState = context.state;
        m_timeline->setSchedule(
            AgentActivityTimelineSchedule{context.state.presentedRosterTasks(context.now)}.driverSchedule(context.now));
    }
    context.clockNow = m_clock->nowEpochSeconds();
    context.pinnedState = velmora_island::pinned(context.state, context.now);
    context.preferences = velmora_island::effectivePreferences(m_preferences, context.state);
    context.variant = m_variant.value_or(VelmoraVariant::dashboard);
    context.colors = VelmoraWidgetColorPreferences::load();
    // Has to be set before the maps are built, since the rings copy it from the member. It changes
    // with the state's generation time, not with timeline entries.
    m_pulseKey = context.state.generatedAtEpochSeconds;
    m_compact = compactMap(context, false);
    m_limitedCompact = compactMap(context, true);
    // The 44-point circle keeps 4 points of padding on each side, so the content is laid out in a
    // square of 36. The keys added below describe the circle; "width" and "height" remain those of
    // the inner square.
    QVariantMap minimal = constrainedMap(context, VelmoraConstrainedPresentation::minimal,
                                         velmora_island::kMinimalDiameter - 8, velmora_island::kMinimalDiameter - 8);
    minimal[QStringLiteral("diameter")] = velmora_island::kMinimalDiameter;
    minimal[QStringLiteral("padding")] = 4;
    minimal[QStringLiteral("radius")] = velmora_island::kMinimalDiameter / 2;
    minimal[QStringLiteral("fill")] = QColor(Qt::black);
    minimal[QStringLiteral("accessibleName")] = velmora_island::minimalPreviewLabel(context.preferences);
    // The circle is hidden from accessibility when the preferences show no compact content.
    minimal[QStringLiteral("accessibilityHidden")] = !context.preferences.showsCompactContent();
    m_minimal = minimal;
    m_expanded = expandedMap(context);
    m_lockScreen = lockScreenMap(context);
    // Emitted once after the last map is stored, so a view that reads several maps gets them from
    // the same refresh.
    emit changed();
}

// Gives the drawing data and natural size of one small piece at position 0, 0. compactMap() and
// constrainedMap() then place it, and the latter may also scale it. The switch fills what is
// special to the kind; the keys common to all pieces are set after it.
QVariantMap VelmoraIslandPreviewModel::pieceMap(const VelmoraIslandPiece& piece, const Context& c) const
{
    QVariantMap m;
    m[QStringLiteral("kind")] = rawValue(piece.kind);
    double width = 0;
    double height = 0;
    QString accessibleName;
    const auto usageInput = [&]() {
        CodexUsageCompactInput input;
        // A piece that names no usage variant is drawn from the daily budget's catalog entry, and
        // a missing entry leaves a default descriptor.
        input.descriptor = velmora_surface_catalog::descriptor(piece.usageVariant.value_or(VelmoraVariant::dailyBudget))
                               .value_or(VelmoraSurfaceDescriptor());
        // The usage views get both times: the timeline entry as their tick and the drawing clock's
        // present moment.
        input.state = c.pinnedState;
        input.tickEpochSeconds = c.now;
        input.clockNowEpochSeconds = c.clockNow;
        input.showsStaleIndicator = piece.showsStaleIndicator;
        return input;
    };
    const auto text = [&](const QString& value, const QColor& color, double pixelSize, int weight) {
        m[QStringLiteral("text")] = value;
        m[QStringLiteral("color")] = color;
        m[QStringLiteral("pixelSize")] = pixelSize;
        // Starts equal to "pixelSize". constrainedMap() later multiplies this one and leaves
        // "pixelSize" as the unscaled size.
        m[QStringLiteral("fontPixelSize")] = pixelSize;
        m[QStringLiteral("weight")] = weight;
        // Rounded up so that the box is not narrower than the measured text. The height is 1.25
        // times the font size: 16 gives 20, and 14 gives 17.5, hence 18.
        width = std::ceil(measure(value, pixelSize, weight));
        height = std::ceil(pixelSize * 1.25);
    };
    switch (piece.kind) {
    case VelmoraIslandPieceKind::empty: break;
    case VelmoraIslandPieceKind::usageLeading:
    case VelmoraIslandPieceKind::orbitBudget: {
        const QVariantMap glyph = velmora_island::usageGlyphPiece(codexUsageCompactLeading(usageInput(), c.colors), c.colors,
                                                                  piece.kind == VelmoraIslandPieceKind::orbitBudget);
        // The glyph's keys are merged into the map and replace equal ones. Its size and name are
        // also read into the locals, because the common part below writes those keys again.
        m.insert(glyph);
        width = glyph.value(QStringLiteral("width")).toDouble();
        height = glyph.value(QStringLiteral("height")).toDouble();
        accessibleName = glyph.value(QStringLiteral("accessibleName")).toString();
        break;
    }
    case VelmoraIslandPieceKind::usageTrailing: {
        const auto content = codexUsageCompactTrailing(usageInput(), c.colors);
        text(content.text, content.color, content.pointSize, QFont::Bold);
        accessibleName = content.accessibilityLabel;
        // Joins label and value into one spoken name, with a comma only when there is a value.
        if (!content.accessibilityValue.isEmpty())
            accessibleName += QStringLiteral(", ") + content.accessibilityValue;
        break;
    }
    case VelmoraIslandPieceKind::beaconRing:
        m[QStringLiteral("dots")] = dotList(velmora_island::smallRingDots(c.pinnedState), QStringLiteral("smallBeaconDot"));
        m[QStringLiteral("pulseScale")] = 1.12;
        m[QStringLiteral("pulses")] = pulses();
        m[QStringLiteral("pulseKey")] = m_pulseKey;
        width = height = velmora_island::kSmallRingDiameter;
        accessibleName = velmora_island::smallRingLabel(c.pinnedState);
        break;
    case VelmoraIslandPieceKind::counter:
        // Number and colour both come from the pinned state at the entry's time, so they describe
        // the same moment.
        text(localizedFormat(u"%lld", {velmora_island::counterNumber(c.pinnedState)}),
             velmora_island::headlineColor(c.pinnedState, c.now), 16, QFont::Bold);
        accessibleName = c.pinnedState.activitySummary(c.now);
        break;
    case VelmoraIslandPieceKind::beaconTime:
        text(velmora_island::beaconTimeText(c.pinnedState, c.now), QColor(Qt::white), 14, QFont::DemiBold);
        accessibleName = velmora_island::beaconTimeLabel(c.pinnedState, c.now);
        break;
    case VelmoraIslandPieceKind::symbol:
        // This kind sets no accessible name, so the empty string goes into the map.
        m[QStringLiteral("symbolURL")] = velmora_symbol_image::url(piece.symbolName, VelmoraSystemColor::cyan());
        width = height = kSymbolSide;
        break;
    case VelmoraIslandPieceKind::summaryTrailing: {
        // One model object serves all trailing summaries. Variant and state are set first, then
        // refresh() brings its figures up to date, and they are copied into this map before
        // another piece can reuse the model.
        m_summaryTrailing->setVariant(rawValue(c.variant));
        m_summaryTrailing->setContentState(c.pinnedState);
        m_summaryTrailing->refresh();
        if (m_summaryTrailing->showsFigure()) {
            text(m_summaryTrailing->text(), m_summaryTrailing->color(), m_summaryTrailing->pointSize(), QFont::Bold);
            accessibleName = m_summaryTrailing->accessibleName();
        } else {
            // With no figure to show, the piece turns into an empty one: its size stays 0 by 0 and
            // the lookup at the end finds no file.
            m[QStringLiteral("kind")] = rawValue(VelmoraIslandPieceKind::empty);
        }
        break;
    }
    case VelmoraIslandPieceKind::recentTasksGlyph:
        m[QStringLiteral("symbolURL")] =
            velmora_symbol_image::url(u"list.bullet", velmora_island::headlineColor(c.state, c.now));
        m[QStringLiteral("iconSize")] = 16;
        width = 22;
        height = 20;
        accessibleName = localizedText(u"Recent Tasks");
        break;
    case VelmoraIslandPieceKind::taskCount: {
        // Counts the presented tasks of the state as received, at the entry's time, and not the
        // pinned copy that the counter uses.
        const auto count = std::int64_t(c.state.presentedRosterTasks(c.now).size());
        text(localizedFormat(u"%lld", {count}), velmora_island::headlineColor(c.state, c.now), 16, QFont::Bold);
        accessibleName = velmora_island::taskCountLabel(count);
        break;
    }
    }
    m[QStringLiteral("width")] = width;
    m[QStringLiteral("height")] = height;
    m[QStringLiteral("accessibleName")] = accessibleName;
    m[QStringLiteral("fontScale")] = 1.0;
    m[QStringLiteral("objectName")] = QStringLiteral("islandPiece");
    m[QStringLiteral("x")] = 0.0;
    m[QStringLiteral("y")] = 0.0;
    // A missing "symbolURL" reads as an empty URL, so kinds without a symbol need no branch of
    // their own.
    m[QStringLiteral("showsSymbol")] = !m.value(QStringLiteral("symbolURL")).toUrl().isEmpty();
    // Fills in the default only where the kind has not brought its own icon size.
    if (!m.contains(QStringLiteral("iconSize")))
        m[QStringLiteral("iconSize")] = 16;
    m[QStringLiteral("markerColor")] = withAlpha(QColor(Qt::white), 0.85);
    // Looks up the kind stored in the map, not `piece.kind`, so a summary that was turned into an
    // empty piece also loses its view.
    m[QStringLiteral("source")] = pieceViewURL(m.value(QStringLiteral("kind")).toString());
    return m;
}

// Builds the compact island either at its standard width with a piece on each side, or at the
// limited width with the constrained content in the middle. Both forms carry the same top-level
// keys, so the view can bind to "left", "right" and "constrained" in either case.
QVariantMap VelmoraIslandPreviewModel::compactMap(const Context& c, bool limited) const
{
    const double width = limited ? m_limitedWidth : velmora_island::kCompactWidth;
    QVariantMap m;
    m[QStringLiteral("width")] = width;
    m[QStringLiteral("height")] = kCompactHeight;
    m[QStringLiteral("radius")] = kCompactHeight / 2;
    m[QStringLiteral("accessibleName")] = velmora_island::compactPreviewLabel(c.state, c.now);
    m[QStringLiteral("accessibilityHidden")] = !c.preferences.showsCompactContent();
    m[QStringLiteral("limited")] = limited;
    m[QStringLiteral("fill")] = QColor(Qt::black);
    if (limited) {
        // A default piece is of the empty kind, so it supplies complete keys with no size and no
        // view.
        QVariantMap none = pieceMap({}, c);
        m[QStringLiteral("left")] = none;
        m[QStringLiteral("right")] = none;
        m[QStringLiteral("showsSides")] = false;
        m[QStringLiteral("constrained")] =
            constrainedMap(c, VelmoraConstrainedPresentation::reducedCompact, width, kCompactHeight);
        return m;
    }
    m[QStringLiteral("showsSides")] = c.preferences.dynamicIslandEnabled;
    // Stands in for the constrained content at full width, with the keys constrainedMap() would
    // set but no items.
    m[QStringLiteral("constrained")] = QVariantMap{{QStringLiteral("items"), QVariantList()}, {QStringLiteral("width"), 0.0},
                                                   {QStringLiteral("height"), 0.0}, {QStringLiteral("empty"), true},
                                                   {QStringLiteral("pair"), false}};
    for (const Side side : {Side::left, Side::right}) {
        const Complication selection = side == Side::left ? c.preferences.left : c.preferences.right;
        QVariantMap p = pieceMap(velmora_island::elementPiece(selection, side, c.variant), c);
        const double pieceWidth = p.value(QStringLiteral("width")).toDouble();
        const double pieceHeight = p.value(QStringLiteral("height")).toDouble();
        const double inset = velmora_island::sideInset(selection, side, c.variant);
        const double region = velmora_island::regionWidth(pieceWidth);
        const double padded = inset + region;
        // A side takes what it needs up to 187/3, about 62.3 points. A 28-point piece with an
        // inset of 10 takes 38; one that needs 80 is held at 62.3.
        const double sideWidth = std::min(padded, velmora_island::kCompactSideMaximumWidth);
        const double sideX = side == Side::left ? 0 : width - sideWidth;
        // What exceeds the side is split evenly over both ends. With inset 10 and region 70 the
        // left side is 62.3 wide for 80 points, so the region starts at -8.8 + 10, about 1.2. When
        // the side fits, that term is 0: on the right, a 38-point side starts at 150 and its
        // region ends at 178, leaving the inset at the outer edge.
        const double regionX = sideX + (sideWidth - padded) / 2 + (side == Side::left ? inset : 0);
        p[QStringLiteral("inset")] = inset;
        p[QStringLiteral("sideX")] = sideX;
        p[QStringLiteral("sideWidth")] = sideWidth;
        p[QStringLiteral("regionX")] = regionX;
        p[QStringLiteral("regionWidth")] = region;
        p[QStringLiteral("x")] = regionX + velmora_island::regionContentX(side, region, pieceWidth);
        // Centres the piece in the 37-point height: the 28-point ring starts at 4.5.
        p[QStringLiteral("y")] = (kCompactHeight - pieceHeight) / 2;
        p[QStringLiteral("objectName")] = side == Side::left ? QStringLiteral("compactLeftPiece") : QStringLiteral("compactRightPiece");
        m[side == Side::left ? QStringLiteral("left") : QStringLiteral("right")] = p;
    }
    return m;
}

// Lays out the content for a narrow space: both elements as a pair where the presentation allows
// it and they fit, otherwise the primary element alone, shrunk if it is text. Without a primary
// element the list stays empty and "empty" is true.
QVariantMap VelmoraIslandPreviewModel::constrainedMap(const Context& c, VelmoraConstrainedPresentation presentation,
                                                      double offered, double height) const
{
    QVariantMap m;
    QVariantList items;
    const auto primary = c.preferences.primaryCompactElement();
    m[QStringLiteral("pair")] = false;
    if (primary) {
        // Places a row of pieces centred in the offered width and height. Widths of 28 and 14 with
        // a spacing of 4 make 46; in 60 points the first starts at 7 and the second at 39, leaving
        // 7 at the end. A row wider than the offer gets a negative start and sticks out equally on
        // both sides.
        const auto place = [&](QList<QVariantMap> pieces, double spacing, double scale) {
            double total = 0;
            for (const auto& p : pieces)
                total += p.value(QStringLiteral("width")).toDouble() * scale;
            total += spacing * double(std::max<qsizetype>(pieces.size() - 1, 0));
            double x = (offered - total) / 2;
            for (auto& p : pieces) {
                const double w = p.value(QStringLiteral("width")).toDouble() * scale;
                const double h = p.value(QStringLiteral("height")).toDouble() * scale;
                p[QStringLiteral("x")] = x;
                p[QStringLiteral("y")] = (height - h) / 2;
                p[QStringLiteral("width")] = w;
                p[QStringLiteral("height")] = h;
                p[QStringLiteral("fontScale")] = scale;
                // Computed from the unscaled "pixelSize", so the font shrinks by the same factor
                // as the box. Pieces without text have no such key and get 0.
                p[QStringLiteral("fontPixelSize")] = p.value(QStringLiteral("pixelSize")).toDouble() * scale;
                // The number is the count of items before this one is appended, so the names run
                // from 0 in drawing order.
                p[QStringLiteral("objectName")] = QStringLiteral("constrainedPiece%1").arg(items.size());
                x += w + spacing;
                items.append(p);
            }
        };
        bool placed = false;
        if (velmora_island::showsElementPair(c.preferences, presentation)) {
            QList<QVariantMap> pieces;
            double total = 0;
            for (const auto& element : c.preferences.compactElements()) {
                pieces.append(pieceMap(velmora_island::elementPiece(element.selection, element.side, c.variant), c));
                total += pieces.last().value(QStringLiteral("width")).toDouble();
            }
            // Measured with the same 4-point gap that is used to place the pair. Pieces of 28 and
            // 20 need 52: they fit in 60 points, but in 50 the primary element stands alone.
            total += 4 * double(pieces.size() - 1);
            if (total <= offered) {
                place(pieces, 4, 1);
                m[QStringLiteral("pair")] = true;
                placed = true;
            }
        }
        if (!placed) {
            const VelmoraIslandPiece piece = velmora_island::elementPiece(primary->selection, primary->side, c.variant);
            const QVariantMap p = pieceMap(piece, c);
            const double w = p.value(QStringLiteral("width")).toDouble();
            // One line of text, shrinking down to 70 % before it is cut.
            const double scale = isTextPiece(piece.kind) && w > offered && w > 0 ? std::max(offered / w, 0.7) : 1.0;
            place({p}, 0, scale);
        }
    }
    m[QStringLiteral("empty")] = items.isEmpty();
    m[QStringLiteral("items")] = items;
    m[QStringLiteral("width")] = offered;
    m[QStringLiteral("height")] = height;
    return m;
}

// Describes the large surface for one content kind, shared by the expanded island and the lock
// screen. A kind with a fixed size sets "height"; for the others the key is left out, and the
// callers then take the height the view has reported.
QVariantMap VelmoraIslandPreviewModel::surfaceMap(VelmoraIslandSurfaceContent content, const Context& c,
                                                  bool lockScreen) const
{
    QVariantMap m;
    m[QStringLiteral("content")] = rawValue(content);
    m[QStringLiteral("placement")] = lockScreen ? QStringLiteral("lockScreen") : QStringLiteral("dynamicIsland");
    m[QStringLiteral("source")] = surfaceViewURL(content, lockScreen);
    // The chat-times layout draws without widget margins; the expanded home widget with 14 above and below.
    m[QStringLiteral("margins")] = QVariant::fromValue(content == VelmoraIslandSurfaceContent::chatTimes ? EdgeInsets()
                                                                                                         : EdgeInsets(14, 0, 14, 0));
    const auto surfaceOf = [](VelmoraVariant variant) {
        const auto entry = velmora_surface_catalog::descriptor(variant);
        // -1 marks a variant without a catalog entry.
        return entry ? int(entry->id) : -1;
    };
    m[QStringLiteral("family")] = int(VelmoraHomeWidgetSize::medium);
    switch (content) {
    case VelmoraIslandSurfaceContent::chatTimes:
        m[QStringLiteral("surfaceID")] = surfaceOf(VelmoraVariant::dashboard);
        m[QStringLiteral("height")] = 108;
        break;
    case VelmoraIslandSurfaceContent::beaconGlyph: {
        // The beacon frame is 126 high on the lock screen and 96 in the island. The ring's
        // diameter is worked out for a square of that side.
        const double frameHeight = lockScreen ? 126 : 96;
        m[QStringLiteral("height")] = frameHeight;
        m[QStringLiteral("ring")] = largeRingMap(c.pinnedState, velmora_beacon::glyphDiameter(frameHeight, frameHeight),
                                                 pulses(), m_pulseKey);
        break;
    }
    case VelmoraIslandSurfaceContent::beaconTimes: {
        m[QStringLiteral("height")] = 76;
        m[QStringLiteral("ring")] = largeRingMap(c.pinnedState, 76, pulses(), m_pulseKey);
        QVariantList cells;
        int index = 0;
        for (const auto& cell : velmora_island::timeCells(c.pinnedState)) {
            cells.append(QVariantMap{{QStringLiteral("objectName"), QStringLiteral("beaconTimeCell%1").arg(index++)},
                                     {QStringLiteral("text"), cell.text},
                                     {QStringLiteral("color"), cell.isEmpty ? withAlpha(QColor(Qt::white), 0.3) : QColor(Qt::white)},
                                     {QStringLiteral("accessibleName"), cell.accessibleName}});
        }
        m[QStringLiteral("cells")] = cells;
        // Room for two columns: 54 + 6 + 54 = 114. A change to the cell width or the column
        // spacing has to be carried over here.
        m[QStringLiteral("gridWidth")] = 114;
        m[QStringLiteral("cellWidth")] = 54;
        m[QStringLiteral("columnSpacing")] = 6;
        m[QStringLiteral("rowSpacing")] = 8;
        m[QStringLiteral("cellPixelSize")] = 12;
        m[QStringLiteral("gridAccessibleName")] = localizedText(u"Time since each tracked task changed");
        break;
    }
    case VelmoraIslandSurfaceContent::usage:
        // The second daily budget variant is shown with the first one's surface in usage content;
        // other variants use their own. The home-widget case below makes no such exchange.
        m[QStringLiteral("surfaceID")] = surfaceOf(c.variant == VelmoraVariant::dailyBudgetV2 ? VelmoraVariant::dailyBudget : c.variant);
        break;
    case VelmoraIslandSurfaceContent::homeWidget:
        m[QStringLiteral("surfaceID")] = surfaceOf(c.variant);
        m[QStringLiteral("variant")] = rawValue(c.variant);
        break;
    case VelmoraIslandSurfaceContent::taskSummary: {
        const std::int64_t t = c.pinnedState.presentationEpochSeconds.value_or(c.now);
        m[QStringLiteral("ring")] = largeRingMap(c.pinnedState, 44, pulses(), m_pulseKey);
        m[QStringLiteral("brandText")] = localizedText(u"Velmora");
        m[QStringLiteral("brandSymbolURL")] = velmora_symbol_image::url(u"terminal.fill", VelmoraSystemColor::cyan());
        // The summary text and its colour come from the state as received at the entry's time,
        // while the ring and the rows use the pinned one.
        m[QStringLiteral("summaryText")] = c.state.activitySummary(c.now);
        m[QStringLiteral("summaryColor")] = velmora_island::headlineColor(c.state, c.now);
        // Asks for at most four rows. The list also says whether to show the waiting line in place
        // of the rows and whether to add the notice about unavailable activity.
        const VelmoraIslandTaskList list = velmora_island::taskList(c.pinnedState, 4);
        QVariantList rows;
        int index = 0;
        for (const auto& row : list.rows) {
            rows.append(QVariantMap{{QStringLiteral("objectName"), QStringLiteral("islandTaskRow%1").arg(index++)},
                                    {QStringLiteral("title"), row.title},
                                    {QStringLiteral("dotColor"), row.dotColor},
                                    {QStringLiteral("glowColor"), withAlpha(row.dotColor, 0.8)},
                                    {QStringLiteral("monogram"), agent_provider::monogram(row.provider)},
                                    {QStringLiteral("badgeColor"), velmora_island::accentColor(row.provider)},
                                    {QStringLiteral("badgeName"), agent_provider::displayName(row.provider)},
                                    {QStringLiteral("showsUnknown"), row.showsActivityUnknown},
                                    {QStringLiteral("ageText"), row.ageText},
                                    {QStringLiteral("accessibleName"), row.accessibleName}});
        }
        m[QStringLiteral("rows")] = rows;
        // Rows and waiting line exclude each other, while the unavailable notice is independent
        // and can appear with either.
        m[QStringLiteral("showsRows")] = !list.showsWaitingRow;
        m[QStringLiteral("showsWaiting")] = list.showsWaitingRow;
        m[QStringLiteral("showsUnavailable")] = list.showsUnavailable;
        m[QStringLiteral("unavailableText")] = localizedText(u"Additional agent activity unavailable");
        m[QStringLiteral("unavailableSymbolURL")] =
            velmora_symbol_image::url(u"questionmark.circle", withAlpha(QColor(Qt::white), 0.6));
        m[QStringLiteral("waitingText")] = localizedText(u"Waiting for agent tasks");
        m[QStringLiteral("unknownText")] = localizedText(u"Activity unknown");
        m[QStringLiteral("badgeFill")] = withAlpha(QColor(Qt::white), 0.08);
        m[QStringLiteral("badgeStroke")] = withAlpha(QColor(Qt::white), 0.12);
        m[QStringLiteral("secondaryColor")] = withAlpha(QColor(Qt::white), 0.6);
        m[QStringLiteral("foreground")] = QColor(Qt::white);
        // The summary keeps to the room the header leaves on a narrow card.
        m[QStringLiteral("summaryMaximumWidth")] = 160;
        Q_UNUSED(t);
        break;
    }
    case VelmoraIslandSurfaceContent::nothing: break;
    }
    return m;
}

// Builds the expanded panel: the surface's map first, then the frame's paddings and heights, then
// the fixed look of the panel with its pill and lens.
QVariantMap VelmoraIslandPreviewModel::expandedMap(const Context& c) const
{
    const VelmoraVariant shown = velmora_island::expandedVariant(c.preferences, c.variant);
    // The preferences can choose another variant for the expanded view. surfaceMap() reads the
    // variant from its context, so a copy carries the shown one and the caller's context stays as
    // it was for the lock screen.
    Context shownContext = c;
    shownContext.variant = shown;
    const VelmoraExpandedFrame frame = velmora_island::expandedFrame(shown, c.state, c.now, m_expandedContentHeight);
    QVariantMap m = surfaceMap(frame.content, shownContext, false);
    m[QStringLiteral("shownVariant")] = rawValue(shown);
    m[QStringLiteral("horizontalPadding")] = frame.horizontalPadding;
    m[QStringLiteral("topPadding")] = frame.topPadding;
    m[QStringLiteral("bottomPadding")] = frame.bottomPadding;
    // The inner height is the frame's own if it has one, else the content's fixed "height", else
    // the height the view reported.
    const double inner = frame.surfaceHeight.value_or(m.value(QStringLiteral("height"), m_expandedContentHeight).toDouble());
    // The maximum is applied after the minimum, so it wins if the two conflict. With paddings of
    // 48 and 12 and an inner height of 80 the sum is 140; a minimum of 160 raises the panel to
    // 160.
    double height = std::max(frame.minimumHeight, frame.topPadding + inner + frame.bottomPadding);
    if (frame.maximumHeight)
        height = std::min(height, *frame.maximumHeight);
    m[QStringLiteral("panelHeight")] = height;
    // A height fixed by the frame is kept. Otherwise the surface fills what the final panel
    // leaves: a panel of 160 with paddings of 48 and 12 gives it 100 points, even if the content
    // asked for 80.
    m[QStringLiteral("surfaceHeight")] = frame.surfaceHeight ? *frame.surfaceHeight : height - frame.topPadding - frame.bottomPadding;
    // The beacon glyph surface is 96 high inside its 104-point frame.
    m[QStringLiteral("glyphHeight")] = 96;
    m[QStringLiteral("radius")] = 42;
    m[QStringLiteral("fill")] = QColor(Qt::black);
    m[QStringLiteral("foreground")] = QColor(Qt::white);
    // Half of the 22 points set below as pill height and lens side, so the pill has round ends and
    // the lens is a circle.
    m[QStringLiteral("pillRadius")] = 11;
    m[QStringLiteral("lensRadius")] = 11;
    m[QStringLiteral("strokeColor")] = withAlpha(QColor(Qt::white), 0.08);
    m[QStringLiteral("accessibleName")] = frame.accessibleName;
    m[QStringLiteral("sensorTop")] = 11;
    m[QStringLiteral("sensorSpacing")] = 5;
    m[QStringLiteral("pillWidth")] = 54;
    m[QStringLiteral("pillHeight")] = 22;
    m[QStringLiteral("pillColor")] = srgbColor(0.015, 0.02, 0.03);
    m[QStringLiteral("pillStroke")] = withAlpha(QColor(Qt::white), 0.1);
    m[QStringLiteral("lensSide")] = 22;
    m[QStringLiteral("lensInner")] = srgbColor(0.04, 0.1, 0.16);
    m[QStringLiteral("lensOuter")] = srgbColor(0.005, 0.01, 0.02);
    m[QStringLiteral("lensStroke")] = withAlpha(QColor(Qt::white), 0.12);
    return m;
}

// Builds the lock-screen card for the context's own variant; the expanded surface chosen in the
// preferences has no effect here.
QVariantMap VelmoraIslandPreviewModel::lockScreenMap(const Context& c) const
{
    const VelmoraLockScreenFrame frame = velmora_island::lockScreenFrame(c.variant);
    QVariantMap m = surfaceMap(frame.content, c, true);
    m[QStringLiteral("padding")] = frame.padding;
    // The same order of sources as in the expanded panel: the frame, then the content's fixed
    // height, then the reported one.
    const double inner = frame.surfaceHeight.value_or(m.value(QStringLiteral("height"), m_lockScreenContentHeight).toDouble());
    // With a padding of 16, an inner height of 126 gives a card of 158, while 108 gives 140 and is
    // raised to a minimum of 148. The surface keeps its inner height and is not stretched to fill
    // a raised card, unlike in the expanded panel.
    m[QStringLiteral("cardHeight")] = std::max(frame.minimumHeight, inner + 2 * frame.padding);
    m[QStringLiteral("surfaceHeight")] = inner;
    m[QStringLiteral("background")] = frame.background;
    m[QStringLiteral("radius")] = 28;
    m[QStringLiteral("strokeColor")] = withAlpha(QColor(Qt::white), 0.12);
    m[QStringLiteral("shadowColor")] = withAlpha(QColor(Qt::black), 0.38);
    // Black at 38 %, blurred over 18 points and moved 10 down: the shadow item covers the card
    // grown by the blur, so its margins reach out by the blur less the offset above, more below.
    constexpr double shadowBlur = 18;
    constexpr double shadowOffsetY = 10;
    m[QStringLiteral("shadowBlur")] = shadowBlur;
    // Negative margins reach outside the card: 18 at the sides, 8 above (10 - 18) and 28 below
    // (-10 - 18). Together the vertical ones add 36, the same as the two sides, so the offset
    // moves the shadow without changing its size.
    m[QStringLiteral("shadowSideMargin")] = -shadowBlur;
    m[QStringLiteral("shadowTopMargin")] = shadowOffsetY - shadowBlur;
    m[QStringLiteral("shadowBottomMargin")] = -shadowOffsetY - shadowBlur;
    m[QStringLiteral("accessibleName")] = frame.accessibleName;
    return m;
}

} // namespace velmora

#include "moc_velmora_island_preview_model.cpp"
