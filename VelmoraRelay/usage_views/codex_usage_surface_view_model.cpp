/*
 * Turns the inputs of one usage surface (catalog index, widget family or placement, measured
 * sizes, content state, clock) into the maps, lists and view URL that QML draws. Setters store
 * their value and lead to scheduleRefresh, which queues one refresh on the event loop; the minute
 * timeline calls refresh directly. A refresh rebuilds everything from nothing: it resolves
 * descriptor and presentation, builds a short-lived CodexUsageSurface, fills the header and the
 * map of the one content kind, then the host frame. Sizes measured in QML come back as inputs, so
 * equal values must stay silent for the layout to settle.
 */
#include "VelmoraRelay/usage_views/codex_usage_surface_view_model.h"

#include "VelmoraRelay/published_state/velmora_published_state.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_drawing_clock.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/model/velmora_surface_id.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"
#include "VelmoraRelay/widgets/velmora_widget_content_source.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"
#include "VelmoraRelay/usage_views/codex_billing_heatmap.h"
#include "VelmoraRelay/view_kit/velmora_text_line.h"
#include "VelmoraRelay/usage_views/codex_daily_budget_split_view.h"
#include "VelmoraRelay/usage_views/codex_daily_budget_view.h"
#include "VelmoraRelay/usage_views/codex_pace_lanes.h"
#include "VelmoraRelay/usage_views/codex_reset_projection.h"
#include "VelmoraRelay/usage_views/codex_runway_curve.h"
#include "VelmoraRelay/usage_views/codex_usage_drawing_items.h"
#include "VelmoraRelay/usage_views/codex_usage_drawing_view_model.h"
#include "VelmoraRelay/usage_views/codex_usage_header.h"
#include "VelmoraRelay/usage_views/codex_usage_surface.h"
#include "VelmoraRelay/usage_views/codex_usage_surface_hosts.h"
#include "VelmoraRelay/usage_views/codex_usage_unavailable_view.h"
#include "VelmoraRelay/widgets/velmora_widget_color_settings.h"
#include "VelmoraRelay/widgets/velmora_widget_header.h"
#include "VelmoraRelay/model/velmora_text_fit.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTimeZone>

#include <chrono>
#include <cmath>
#include <tuple>

namespace velmora {

// Hands back a measuring function, not a height. The application font is read on each call, so a
// later font change counts.
CodexUsageLineHeight systemUsageLineHeight()
{
    return [](double pointSize) {
        QFont font = QGuiApplication::font();
        // Pixel sizes are whole and must be above 0: 11.4 is measured at 11, and 0.3 rounds to 0
        // and is raised to 1.
        font.setPixelSize(std::max(1, int(std::lround(pointSize))));
        return QFontMetricsF(font).height();
    };
}

namespace {

// These strings are what QML sees as the content kind, so renaming one changes the published
// interface. The switch has no default, which lets a compiler warn about a kind added without a
// name; `empty` leaves through the final return.
QString contentKindName(CodexUsageSurfaceContentKind kind)
{
    switch (kind) {
    case CodexUsageSurfaceContentKind::unavailable:
        return QStringLiteral("unavailable");
    case CodexUsageSurfaceContentKind::paceLanes:
        return QStringLiteral("paceLanes");
    case CodexUsageSurfaceContentKind::runwayCurve:
        return QStringLiteral("runwayCurve");
    case CodexUsageSurfaceContentKind::resetProjection:
        return QStringLiteral("resetProjection");
    case CodexUsageSurfaceContentKind::orbitBudget:
        return QStringLiteral("orbitBudget");
    case CodexUsageSurfaceContentKind::rationGrid:
        return QStringLiteral("rationGrid");
    case CodexUsageSurfaceContentKind::dailyBudget:
        return QStringLiteral("dailyBudget");
    case CodexUsageSurfaceContentKind::dailyBudgetSplit:
        return QStringLiteral("dailyBudgetSplit");
    case CodexUsageSurfaceContentKind::billingHeatmap:
        return QStringLiteral("billingHeatmap");
    case CodexUsageSurfaceContentKind::empty:
        break;
    }
    return QStringLiteral("empty");
}

// The QML file of each content view; kinds whose view is still to come have none.
QUrl contentSourceFor(CodexUsageSurfaceContentKind kind)
{
    // Takes a bare file name and puts the resource folder of the usage views in front of it, so
    // each file named below must be part of that QML module.
    const auto url = [](const char* file) {
        return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/UsageViews/") + QLatin1String(file));
    };
    switch (kind) {
    case CodexUsageSurfaceContentKind::unavailable:
        return url("UsageUnavailableView.qml");
    case CodexUsageSurfaceContentKind::paceLanes:
        return url("PaceLanesView.qml");
    case CodexUsageSurfaceContentKind::runwayCurve:
        return url("RunwayCurveView.qml");
    case CodexUsageSurfaceContentKind::resetProjection:
        return url("ResetProjectionView.qml");
    case CodexUsageSurfaceContentKind::dailyBudget:
        return url("DailyBudgetView.qml");
    case CodexUsageSurfaceContentKind::dailyBudgetSplit:
        return url("DailyBudgetSplitView.qml");
    case CodexUsageSurfaceContentKind::billingHeatmap:
        return url("BillingHeatmapView.qml");
    case CodexUsageSurfaceContentKind::orbitBudget:
        return url("CodexOrbitBudgetView.qml");
    case CodexUsageSurfaceContentKind::rationGrid:
        return url("RationGridView.qml");
    // The `empty` kind ends here and gets an empty URL, which leaves nothing to load.
    default:
        return {};
    }
}

// Same pattern as contentKindName, with `usageHeader` as the value that falls through to the last
// return.
QString headerKindName(CodexUsageSurfaceHeaderKind kind)
{
    switch (kind) {
    case CodexUsageSurfaceHeaderKind::none:
        return QStringLiteral("none");
    case CodexUsageSurfaceHeaderKind::widgetHeader:
        return QStringLiteral("widgetHeader");
    case CodexUsageSurfaceHeaderKind::singleLine:
        return QStringLiteral("singleLine");
    case CodexUsageSurfaceHeaderKind::usageHeader:
        break;
    }
    return QStringLiteral("usageHeader");
}

QString arrangementName(CodexPaceLaneArrangement arrangement)
{
    switch (arrangement) {
    case CodexPaceLaneArrangement::full:
        return QStringLiteral("full");
    case CodexPaceLaneArrangement::reduced:
        return QStringLiteral("reduced");
    case CodexPaceLaneArrangement::inlineBar:
        break;
    }
    // The published word is "inline", not the enumerator's own name `inlineBar`.
    return QStringLiteral("inline");
}

// The header of a surface that draws nothing: every key present, nothing shown.
QVariantMap emptyHeader()
{
    // Holds the same thirteen keys as the header map built in refresh. A key added to one has to
    // be added to the other, or a binding reads undefined whenever the surface appears or goes.
    return {
        {QStringLiteral("kind"), QStringLiteral("none")},
        {QStringLiteral("visible"), false},
        {QStringLiteral("title"), QString()},
        {QStringLiteral("titleWidth"), 0.0},
        {QStringLiteral("titleColor"), VelmoraSystemColor::white()},
        {QStringLiteral("compact"), false},
        {QStringLiteral("detailText"), QString()},
        {QStringLiteral("showsDetail"), false},
        {QStringLiteral("showsRemaining"), false},
        {QStringLiteral("remainingText"), QString()},
        {QStringLiteral("remainingColor"), VelmoraSystemColor::white()},
        {QStringLiteral("remainingPointSize"), 17.0},
        {QStringLiteral("minimumTextScaleFactor"), 1.0},
    };
}

// The title's natural width in the header row, at the header size of the presentation's host (the
// row gives the title this width and the rest to the detail and the remaining share).
double titleWidth(const QString& title, CodexUsagePresentation presentation)
{
    // Stays empty for a presentation that has no home widget size; otherwise it is the header size
    // of that widget, for example 13 for the large one.
    std::optional<double> familySize;
    if (const auto size = codex_usage_presentation::homeWidgetSize(presentation))
        familySize = codex_usage_home_widget_surface::headerPointSize(*size);
    // Built on the first call and shared by all view models for the life of the process.
    static const VelmoraHeaderTextWidth measure = systemHeaderTextWidth();
    return layoutWidgetHeader({title, false, 11, familySize, -1}, measure).naturalWidth;
}

// Flattens the optional heights for QML. A missing fixed height becomes 0 and needs hasFixedHeight
// to tell it from a real one; a missing minimum needs no flag, since a minimum of 0 asks for
// nothing.
QVariantMap hostFrameMap(const CodexUsageHostFrame& frame, double headerPointSize, double naturalHeight)
{
    return {
        {QStringLiteral("paddingTop"), frame.padding.top()},
        {QStringLiteral("paddingLeading"), frame.padding.leading()},
        {QStringLiteral("paddingBottom"), frame.padding.bottom()},
        {QStringLiteral("paddingTrailing"), frame.padding.trailing()},
        {QStringLiteral("hasFixedHeight"), frame.fixedHeight.has_value()},
        {QStringLiteral("fixedHeight"), frame.fixedHeight.value_or(0)},
        {QStringLiteral("minimumHeight"), frame.minimumHeight.value_or(0)},
        {QStringLiteral("outerHeight"), frame.outerHeight(naturalHeight)},
        {QStringLiteral("headerPointSize"), headerPointSize},
    };
}

// The kind view's geometry is only ever finite: a size QML reports as NaN or below 0 is 0.
double usableSize(double value) { return std::isfinite(value) && value > 0 ? value : 0.0; }

} // namespace

// The drawing clock is created as a child of this object and calls scheduleRefresh through its
// callback. The default line height measures with the application font, so a QGuiApplication has
// to exist by the time it is used.
CodexUsageSurfaceViewModel::CodexUsageSurfaceViewModel(QObject* parent)
    : QObject(parent), m_clock(new VelmoraDrawingClock(this, [this] { scheduleRefresh(); })),
      m_lineHeight(systemUsageLineHeight())
{
    // A tick refreshes at once instead of queuing, because there is no burst of setter calls to
    // gather into one pass.
    connect(&m_timeline, &MinuteTimeline::ticked, this, &CodexUsageSurfaceViewModel::refresh);
    // Serves only as a source of the change signal and is owned by this object. The colors
    // themselves are read from the shared suite in each refresh.
    auto* colors = new VelmoraWidgetColorSettings(this);
    connect(colors, &VelmoraWidgetColorSettings::preferencesChanged, this, &CodexUsageSurfaceViewModel::scheduleRefresh);
    connect(this, &CodexUsageSurfaceViewModel::inputChanged, this, &CodexUsageSurfaceViewModel::scheduleRefresh);
    // Runs directly, so the properties already hold complete values, such as a header with every
    // key, before the event loop delivers the first queued pass.
    refresh();
}

CodexUsageSurfaceViewModel::~CodexUsageSurfaceViewModel() = default;

VelmoraPublishedState* CodexUsageSurfaceViewModel::publishedState() const { return m_publishedState; }

void CodexUsageSurfaceViewModel::setPublishedState(VelmoraPublishedState* model)
{
    if (m_publishedState == model)
        return;
    // The old connection has to go before its handle is overwritten. Otherwise the replaced object
    // would keep triggering refreshes and nothing could disconnect it any more.
    disconnect(m_relayConnection);
    m_publishedState = model;
    m_relayConnection = velmora_widget_content_source::connectChanges(model, this, &CodexUsageSurfaceViewModel::scheduleRefresh);
    emit inputChanged();
}

// Defines one setter per plain input. The equality test keeps a QML item that reports the same
// size again from starting another pass, and the field is written before the signal so that
// listeners read the new value.
#define VELMORA_USAGE_INPUT(setter, field, type)                                                                       \
    void CodexUsageSurfaceViewModel::setter(type value)                                                                \
    {                                                                                                                  \
        if (field == value)                                                                                            \
            return;                                                                                                    \
        field = value;                                                                                                 \
        emit inputChanged();                                                                                           \
    }

// Values are stored as given, with no range check here. The surface index is checked in refresh,
// which also puts the lane, chart, budget, heat map and projection sizes through usableSize.
VELMORA_USAGE_INPUT(setSurfaceID, m_surfaceID, int)
VELMORA_USAGE_INPUT(setFamily, m_family, int)
VELMORA_USAGE_INPUT(setPlacement, m_placement, const QString&)
VELMORA_USAGE_INPUT(setLanesWidth, m_lanesWidth, double)
VELMORA_USAGE_INPUT(setLanesHeight, m_lanesHeight, double)
VELMORA_USAGE_INPUT(setChartWidth, m_chartWidth, double)
VELMORA_USAGE_INPUT(setChartHeight, m_chartHeight, double)
VELMORA_USAGE_INPUT(setNaturalHeight, m_naturalHeight, double)
VELMORA_USAGE_INPUT(setBudgetWidth, m_budgetWidth, double)
VELMORA_USAGE_INPUT(setHeatmapWidth, m_heatmapWidth, double)
VELMORA_USAGE_INPUT(setUnavailableWidth, m_unavailableWidth, double)
VELMORA_USAGE_INPUT(setHeatmapHeight, m_heatmapHeight, double)
VELMORA_USAGE_INPUT(setProjectionHeight, m_projectionHeight, double)
VELMORA_USAGE_INPUT(setPreviewBarStyle, m_previewBarStyle, const QString&)
#undef VELMORA_USAGE_INPUT

void CodexUsageSurfaceViewModel::setTimelineActive(bool active)
{
    if (m_timelineActive == active)
        return;
    // The timer follows the new flag at once rather than waiting for the queued pass. The signal
    // then queues a refresh, which brings content that stood still while inactive up to the
    // present time.
    m_timelineActive = active;
    updateTimer();
    emit inputChanged();
}

void CodexUsageSurfaceViewModel::setContentState(const std::optional<VelmoraContentState>& state)
{
    // Stored without a comparison, so each call queues a pass; if the outcome is the same, that
    // pass emits nothing. The value is drawn only while no recognised published state is set, see
    // currentState.
    m_state = state;
    scheduleRefresh();
}

void CodexUsageSurfaceViewModel::setReferenceEpochSeconds(std::optional<std::int64_t> epochSeconds)
{
    // An empty value gives the timing back to the clock, since CodexUsageSurface falls back to
    // clockNow without a reference.
    m_referenceEpochSeconds = epochSeconds;
    scheduleRefresh();
}

void CodexUsageSurfaceViewModel::setResetSignal(const std::optional<CodexResetSignalSnapshot>& signal)
{
    // Reaches the drawing only through the CodexUsageSurface built in the next refresh, as do the
    // reset credits below.
    m_resetSignal = signal;
    scheduleRefresh();
}

void CodexUsageSurfaceViewModel::setResetCredits(const std::optional<CodexResetCreditsSnapshot>& credits)
{
    m_resetCredits = credits;
    scheduleRefresh();
}

void CodexUsageSurfaceViewModel::setClock(const Clock* clock)
{
    // Only the base under the drawing clock is exchanged. The clock object stays, and with it the
    // callback wired in the constructor.
    m_clock->setBase(clock);
    scheduleRefresh();
}

void CodexUsageSurfaceViewModel::setLineHeight(CodexUsageLineHeight lineHeight)
{
    // An empty function restores the system measure, so m_lineHeight can be called in refresh
    // without a check.
    m_lineHeight = lineHeight ? std::move(lineHeight) : systemUsageLineHeight();
    scheduleRefresh();
}

void CodexUsageSurfaceViewModel::scheduleRefresh()
{
    // Several inputs set in one pass (a host binding all of them) give one recomputation.
    if (m_refreshQueued)
        return;
    // Raised before the call is posted and lowered at the start of refresh. If a tick runs refresh
    // in between, the posted call still arrives and just computes once more.
    m_refreshQueued = true;
    // The queued connection delays the work until control returns to the event loop, after the
    // setters of the current pass have run. A call still waiting when this object is destroyed is
    // dropped by Qt.
    QMetaObject::invokeMethod(this, &CodexUsageSurfaceViewModel::refresh, Qt::QueuedConnection);
}

void CodexUsageSurfaceViewModel::updateTimer()
{
    // A preview's still moment moves only with its host.
    if (m_timelineActive && m_hasSurface && !m_clock->isStill()) {
        // Reached after every refresh while the conditions hold, including passes that the
        // timeline itself started.
        m_timeline.start();
    } else {
        m_timeline.stop();
    }
}

std::optional<VelmoraContentState> CodexUsageSurfaceViewModel::currentState() const
{
    // An object the installed reader knows draws its displayed state; any other, or none, the
    // state set from C++.
    if (m_publishedState && velmora_widget_content_source::isSource(m_publishedState.data()))
        return velmora_widget_content_source::read(m_publishedState.data());
    // May be empty too; the callers in refresh then use a default-constructed content state.
    return m_state;
}

std::optional<CodexUsagePresentation> CodexUsageSurfaceViewModel::currentPresentation() const
{
    // A placement wins over the widget family, which is not looked at while a placement is set.
    if (!m_placement.isEmpty()) {
        const auto placed = fromRawValue(std::type_identity<CodexUsagePresentation>(), m_placement);
        if (placed == CodexUsagePresentation::lockScreen || placed == CodexUsagePresentation::dynamicIsland)
            return placed;
        // An unknown name, or the name of a home widget presentation, gives no presentation
        // instead of falling back to the family. Refresh then treats the surface as absent and
        // publishes the empty header.
        return std::nullopt;
    }
    return codex_usage_presentation::forHomeWidgetFamily(m_family);
}

QString CodexUsageSurfaceViewModel::presentation() const
{
    // Reports the presentation found by the last refresh, so after a setter call it stays the old
    // one until the queued pass has run. Empty means none.
    return m_presentation ? rawValue(*m_presentation) : QString();
}

QVariantMap CodexUsageSurfaceViewModel::styles() const
{
    // Fixed shades of white that depend neither on the content state nor on the color preferences;
    // colors that follow the preferences are published in the header and content maps instead.
    return {
        {QStringLiteral("primary"), VelmoraSystemColor::white()},
        {QStringLiteral("laneLabel"), srgbColor(1, 1, 1, 0.70)},
        {QStringLiteral("detail"), srgbColor(1, 1, 1, 0.48)},
        {QStringLiteral("message"), srgbColor(1, 1, 1, 0.52)},
        {QStringLiteral("legend"), srgbColor(1, 1, 1, 0.50)},
        {QStringLiteral("legendMarker"), srgbColor(1, 1, 1, 0.92)},
        {QStringLiteral("staleness"), srgbColor(1, 1, 1, 0.65)},
        {QStringLiteral("secondary"), srgbColor(1, 1, 1, 0.55)},
        {QStringLiteral("caption"), srgbColor(1, 1, 1, 0.48)},
    };
}

QString CodexUsageSurfaceViewModel::fontFamily() const { return QGuiApplication::font().family(); }

void CodexUsageSurfaceViewModel::refresh()
{
    // Lowered before any work, so an input that changes during this pass can queue another one
    // rather than being swallowed.
    m_refreshQueued = false;
    ++m_refreshCount;
    const Clock& clock = *m_clock;
    // One reading of the clock serves the whole pass, so header, content and spoken summary cannot
    // fall on different seconds.
    const std::int64_t clockNow = std::int64_t(clock.nowEpochSeconds());

    // The surface arrives from QML as an index into allCases(). With ten cases, 0 to 9 would be
    // valid, while -1 and 10 give no surface instead of an out-of-range access.
    const std::optional<VelmoraSurfaceID> id =
        m_surfaceID >= 0 && m_surfaceID < velmora_surface_id::allCases().size()
            ? std::optional(velmora_surface_id::allCases()[m_surfaceID])
            : std::nullopt;
    const std::optional<VelmoraSurfaceDescriptor> descriptor = id ? velmora_surface_catalog::descriptor(*id) : std::nullopt;
    m_presentation = currentPresentation();
    // Needs a catalog entry, the usage renderer family and a presentation together. The
    // presentation can be set while this is false, and the host frame below is still computed from
    // it.
    m_hasSurface = descriptor && descriptor->rendererFamily == VelmoraSurfaceRendererFamily::usage && m_presentation;

    // What `changed` announces, as published before this pass (the containers share their data,
    // so the copy is cheap); a pass that ends with the same values stays silent.
    const auto announced = [this] {
        // A published member added to refresh needs a place in this tuple, or a change in it alone
        // emits nothing. The content source and the host frame are left out because they have
        // signals of their own.
        return std::make_tuple(m_hasSurface, m_presentation, m_contentKind, m_stackSpacing, m_header, m_unavailable,
                               m_paceLanes, m_lanes, m_runway, m_projection, m_projectionRows, m_dailyBudget,
                               m_dailyBudgetColumns, m_dailyBudgetSplit, m_heatmap, m_heatmapCells,
                               m_showsStalenessNote, m_stalenessText, m_accessibilitySummary, m_colorIdentity,
                               m_drawnSnapshot, m_drawingEpochSeconds, m_activityBlockStyle, m_showsSmallOrbit);
    };
    // Has to be taken before the clearing below, since afterwards the old content values are gone.
    const auto announcedBefore = announced();
    const QVariantMap hostFrameBefore = m_hostFrame;

    // Everything is emptied first because only one content case runs per pass. Without this, lanes
    // from an earlier pass would remain after the kind changed to, say, the heat map.
    m_header.clear();
    m_unavailable.clear();
    m_paceLanes.clear();
    m_lanes.clear();
    m_runway.clear();
    m_projection.clear();
    m_projectionRows.clear();
    m_dailyBudget.clear();
    m_dailyBudgetColumns.clear();
    m_dailyBudgetSplit.clear();
    m_heatmap.clear();
    m_heatmapCells.clear();
    m_hostFrame.clear();
    m_showsStalenessNote = false;
    m_stalenessText.clear();
    m_accessibilitySummary.clear();
    m_contentKind = QStringLiteral("empty");
    // Kept for the comparison at the end. The member is emptied here and set again only when a
    // surface is drawn.
    const QUrl previousSource = m_contentSource;
    m_contentSource = QUrl();
    m_stackSpacing = 0;
    // An invalid QVariant reaches QML as undefined, so "no snapshot" can be told from a snapshot
    // without data; the block style below uses the same convention.
    m_drawnSnapshot = QVariant();
    m_drawingEpochSeconds = 0;
    m_activityBlockStyle = QVariant();
    m_showsSmallOrbit = false;

    const std::shared_ptr<DefaultsStore> suite = VelmoraWidgetColorPreferences::sharedSuite();
    const std::optional<QString> rawColors = suite->string(VelmoraWidgetColorPreferences::storageKey());
    // The raw text is published and compared, so an edit of the stored colors counts as a change
    // even where the current kind shows none of them. A missing setting and an empty one look
    // alike here, while the decoder still receives the optional.
    m_colorIdentity = rawColors.value_or(QString());
    const VelmoraWidgetColorPreferences colors = VelmoraWidgetColorPreferences::decoded(rawColors);

    if (m_hasSurface) {
        // A missing state becomes a default one. If it carries no usage, usageSnapshot supplies
        // the unavailable snapshot, so the code below can rely on having one.
        const CodexUsageSurface surface(currentState().value_or(VelmoraContentState()), *descriptor, *m_presentation,
                                        m_referenceEpochSeconds, m_resetSignal, m_resetCredits);
        // Two times run through this pass. Surface methods that take `t` expect this drawing time,
        // which may be a reference date or the sample's own generation time; those that take
        // clockNow work out their time themselves. Swapping them could, for example, make the
        // sample look stale.
        const std::int64_t t = surface.drawingEpochSeconds(clockNow);
        const CodexUsageSnapshot snapshot = surface.usageSnapshot(clockNow);
        const CodexUsageSurfaceContentKind kind = surface.contentKind(t);
        m_contentKind = contentKindName(kind);
        m_contentSource = contentSourceFor(kind);
        m_stackSpacing = surface.stackSpacing();
        m_showsStalenessNote = surface.showsStalenessNote(t);
        // Left empty while the note is hidden, so text that ages unseen does not count as a
        // change.
        if (m_showsStalenessNote)
            m_stalenessText = surface.stalenessText(t);
        m_accessibilitySummary = surface.accessibilitySummary(clockNow);
        m_drawnSnapshot = QVariant::fromValue(snapshot);
        // Part of the compared values: whenever the drawing time moves, `changed` is emitted even
        // if every text stays the same.
        m_drawingEpochSeconds = t;
        // `carried` refers into the state held by `surface`, which lives until the end of this
        // block. Only the island and the lock screen take the block style from the content state;
        // for home widgets it stays invalid.
        if (const std::optional<QString>& carried = surface.state().rationGridBlockStyleRawValue;
            carried && (m_presentation == CodexUsagePresentation::dynamicIsland
                        || m_presentation == CodexUsagePresentation::lockScreen))
            m_activityBlockStyle = *carried;
        // Tests the content kind rather than the variant. A small orbit widget without drawable
        // usage has the kind `unavailable`, so this stays false and the ordinary unavailable view
        // loads.
        m_showsSmallOrbit = m_presentation == CodexUsagePresentation::homeSmall
                            && kind == CodexUsageSurfaceContentKind::orbitBudget;
        // The small orbit surface draws in its place: the padded surface loads no view of its own.
        if (m_showsSmallOrbit)
            m_contentSource = QUrl();

        // Header.
        const CodexUsageSurfaceHeader header = surface.header(t);
        // Computed for every header kind, even `none`, because the title and the remaining share
        // are published in any case and visibility is decided by separate keys.
        const CodexUsageHeaderContent content = CodexUsageHeader{
            descriptor->displayName, snapshot, surface.focusWindow(), header.compact, t, std::nullopt,
            header.showsRemainingOnRight}.content(clockNow, colors);
        // The single-line header takes its detail from the seven-day allowance text, the usage
        // header from its own content. The two other kinds get an empty string, which also turns
        // showsDetail off.
        const QString detail = header.kind == CodexUsageSurfaceHeaderKind::singleLine
                                   ? codexSevenDayAllowanceHeaderContent(content.title, snapshot).detailText
                               : header.kind == CodexUsageSurfaceHeaderKind::usageHeader ? content.detailText
                                                                                          : QString();
        // The remaining share needs two conditions: the header kind must be usageHeader and the
        // content must want it. Under a single-line header it is hidden even if
        // content.showsRemaining is true.
        m_header = {
            {QStringLiteral("kind"), headerKindName(header.kind)},
            {QStringLiteral("visible"), header.kind != CodexUsageSurfaceHeaderKind::none},
            {QStringLiteral("title"), content.title},
            {QStringLiteral("titleWidth"), titleWidth(content.title, *m_presentation)},
            {QStringLiteral("titleColor"), colors.usageDisplayColor()},
            {QStringLiteral("compact"), header.compact},
            {QStringLiteral("detailText"), detail},
            {QStringLiteral("showsDetail"), !detail.isEmpty()},
            {QStringLiteral("showsRemaining"), header.kind == CodexUsageSurfaceHeaderKind::usageHeader && content.showsRemaining},
            {QStringLiteral("remainingText"), content.remainingText},
            {QStringLiteral("remainingColor"), content.remainingColor},
            {QStringLiteral("remainingPointSize"), content.remainingPointSize},
            {QStringLiteral("minimumTextScaleFactor"), header.minimumTextScaleFactor},
        };

        // Each case fills only the maps of its own kind; the rest stay as cleared above.
        switch (kind) {
        case CodexUsageSurfaceContentKind::unavailable: {
            // Availability is judged at the drawing time, the same moment at which contentKind
            // chose this case.
            const CodexUsageUnavailableContent u =
                codex_usage_unavailable_view::content(snapshot.effectiveAvailability(t), surface.unavailableMessage());
            // The status label and the message are one line each at 11 points; in a wider desktop
            // font they give way a little in size before they are cut at their end.
            const double width = m_unavailableWidth;
            // Returns the size to draw at and whether the text is still too wide at that size. The
            // caller passes the weight because bold text runs wider and has to be measured as it
            // is drawn.
            const auto fitted = [width](const QString& text, bool bold) {
                const auto widthAt = [&](double size) {
                    QFont font = QGuiApplication::font();
                    // Measured at the whole pixel size the font will really have, so a trial size
                    // of 10.4 is judged by its width at 10.
                    font.setPixelSize(std::max(1, int(std::lround(size))));
                    font.setBold(bold);
                    return QFontMetricsF(font).horizontalAdvance(text);
                };
                const double size = velmora_text_fit::fittedSize(widthAt, width, 11);
                // Until QML reports a width it is 0, and the text is not marked as cut. With a
                // width of 200, a text still 210 wide at the fitted size gives true.
                return std::pair{size, width > 0 && widthAt(size) > width};
            };
            const auto [statusSize, statusCut] = fitted(u.statusLabel, true);
            const auto [messageSize, messageCut] = fitted(u.displayMessage, false);
            // The alpha of the symbol color is published as its own opacity value next to the
            // image source. The accessible name joins status and message, so that one element can
            // speak for the view.
            m_unavailable = {
                {QStringLiteral("symbolSource"), velmora_symbol_image::url(u.symbolName, u.symbolColor.toRgb())},
                {QStringLiteral("symbolOpacity"), u.symbolColor.alphaF()},
                {QStringLiteral("statusLabel"), u.statusLabel},
                {QStringLiteral("statusPixelSize"), statusSize},
                {QStringLiteral("statusCutsAtEnd"), statusCut},
                {QStringLiteral("message"), u.displayMessage},
                {QStringLiteral("messagePixelSize"), messageSize},
                {QStringLiteral("messageCutsAtEnd"), messageCut},
                {QStringLiteral("accessibleMessage"), u.accessibleMessage},
                {QStringLiteral("accessibleName"), u.statusLabel + QStringLiteral(", ") + u.accessibleMessage},
            };
            break;
        }
        case CodexUsageSurfaceContentKind::paceLanes: {
            // Lane positions and heights depend on the measured area, so a resize must come
            // through the setters and a new pass. The line height is taken at 11 points, the size
            // of the lane labels.
            CodexPaceLanesInput input{snapshot, *m_presentation, clockNow, usableSize(m_lanesWidth),
                                      usableSize(m_lanesHeight), m_lineHeight(11)};
            const CodexPaceLanesLayout layout = codexPaceLanesLayout(input, colors);
            const CodexUsageGradientStops legend = codexUsageGradientStops(colors.usageDisplayColor());
            // Swatch radius and marker follow the swatch height in both sizes: the compact swatch
            // is 9 × 3 with radius 1.5 and a marker 6 tall, the normal one 13 × 4 with radius 2
            // and a marker 8 tall. Changing one height means changing the other two values.
            m_paceLanes = {
                {QStringLiteral("stackSpacing"), layout.metrics.stackSpacing},
                {QStringLiteral("showsSummary"), layout.metrics.showsSummary},
                {QStringLiteral("summaryText"), layout.summaryText},
                {QStringLiteral("summaryColor"), layout.summaryColor},
                {QStringLiteral("summaryTracking"), 0.9},
                {QStringLiteral("legendCompact"), layout.metrics.compactLegend},
                {QStringLiteral("legendSpacing"), layout.metrics.compactLegend ? 3.0 : 5.0},
                {QStringLiteral("legendSwatchWidth"), layout.metrics.compactLegend ? 9.0 : 13.0},
                {QStringLiteral("legendSwatchHeight"), layout.metrics.compactLegend ? 3.0 : 4.0},
                {QStringLiteral("legendSwatchRadius"), layout.metrics.compactLegend ? 1.5 : 2.0},
                {QStringLiteral("legendMarkerHeight"), layout.metrics.compactLegend ? 6.0 : 8.0},
                {QStringLiteral("legendTracking"), layout.metrics.compactLegend ? 0.35 : 0.55},
                {QStringLiteral("legendTop"), legend.top},
                {QStringLiteral("legendBottom"), legend.bottom},
                {QStringLiteral("legendUsed"), localizedText(u"USED", VelmoraLanguage::system)},
                {QStringLiteral("legendTime"), localizedText(u"TIME", VelmoraLanguage::system)},
                {QStringLiteral("legendAccessibleName"),
                 localizedText(u"Filled bar is usage. White marker is elapsed time.", VelmoraLanguage::system)},
                {QStringLiteral("overPaceCount"), qint64(layout.overPaceCount)},
            };
            // A lane's label is one line at 11 points beside its value (inline: in its fixed
            // width); in a wider font it gives way a little in size before it is cut at its end.
            const double lanesWidth = usableSize(m_lanesWidth);
            // Fits one lane's label beside its own value, so labels in the same list can end up at
            // different sizes.
            const auto labelSize = [lanesWidth](const CodexPaceLaneContent& lane) {
                const auto widthAt = [&](double size) {
                    return measureTextLine(lane.label, viewFont(size, QFont::DemiBold)).width;
                };
                // Inline lanes have a fixed label column. Otherwise the label gets what the value
                // leaves, less 4 points: in 150 points with a value 40 wide, 150 − 4 − 40 = 106.
                const double width =
                    lane.arrangement == CodexPaceLaneArrangement::inlineBar
                        ? kPaceLaneInlineLabelWidth
                        : lanesWidth - 4 - measureTextLine(lane.valueText, viewFont(11, QFont::Bold)).width;
                // Before the lanes are measured, the label keeps 11 points. A value wider than its
                // row would leave a negative width, for example 40 − 4 − 50 = −14, which is raised
                // to 1 so that the fitting gets a positive width.
                return lanesWidth > 0 ? velmora_text_fit::fittedSize(widthAt, std::max(width, 1.0), 11) : 11.0;
            };
            for (const CodexPaceLaneContent& lane : layout.lanes) {
                // The object names are put together here from the lane id, so they tell the lanes
                // apart only as long as the ids in one layout differ.
                m_lanes.append(QVariantMap{
                    {QStringLiteral("id"), lane.id},
                    {QStringLiteral("objectNames"),
                     QVariantMap{{QStringLiteral("lane"), QStringLiteral("paceLane_") + lane.id},
                                 {QStringLiteral("label"), QStringLiteral("paceLaneLabel_") + lane.id},
                                 {QStringLiteral("value"), QStringLiteral("paceLaneValue_") + lane.id},
                                 {QStringLiteral("bar"), QStringLiteral("paceLaneBar_") + lane.id},
                                 {QStringLiteral("inlineLabel"), QStringLiteral("paceLaneInlineLabel_") + lane.id},
                                 {QStringLiteral("inlineBar"), QStringLiteral("paceLaneInlineBar_") + lane.id},
                                 {QStringLiteral("inlineValue"), QStringLiteral("paceLaneInlineValue_") + lane.id}}},
                    {QStringLiteral("label"), lane.label},
                    {QStringLiteral("labelPixelSize"), labelSize(lane)},
                    {QStringLiteral("valueText"), lane.valueText},
                    {QStringLiteral("color"), lane.color},
                    {QStringLiteral("accessibilitySummary"), lane.accessibilitySummary},
                    {QStringLiteral("arrangement"), arrangementName(lane.arrangement)},
                    {QStringLiteral("isInline"), lane.arrangement == CodexPaceLaneArrangement::inlineBar},
                    {QStringLiteral("y"), lane.y},
                    {QStringLiteral("height"), lane.height},
                    {QStringLiteral("rowToBarSpacing"), lane.rowToBarSpacing},
                    {QStringLiteral("barHeight"), lane.barHeight},
                    {QStringLiteral("markerWidth"), lane.markerWidth},
                    {QStringLiteral("usedFraction"), lane.usedFraction},
                    {QStringLiteral("elapsedFraction"), lane.elapsedFraction},
                    {QStringLiteral("inlineLabelWidth"), kPaceLaneInlineLabelWidth},
                    {QStringLiteral("inlineValueWidth"), kPaceLaneInlineValueWidth},
                });
            }
            break;
        }
        case CodexUsageSurfaceContentKind::runwayCurve: {
            const CodexUsagePresentation p = *m_presentation;
            // The first flag marks the compact presentations, the second only the large and extra
            // large widgets. Both sizes are 0 until QML has measured the chart.
            CodexRunwayCurveInput input{snapshot, codex_usage_presentation::isCompact(p),
                                        p == CodexUsagePresentation::homeLarge || p == CodexUsagePresentation::homeExtraLarge,
                                        clockNow, usableSize(m_chartWidth), usableSize(m_chartHeight)};
            const CodexRunwayCurveLayout layout = codexRunwayCurveLayout(input, colors);
            // The dot position comes from the layout made for the reported chart size, so after a
            // resize it is right only once a new pass has run.
            m_runway = {
                {QStringLiteral("stackSpacing"), layout.stackSpacing},
                {QStringLiteral("showsProjection"), layout.showsProjection},
                {QStringLiteral("headlineText"), layout.headlineText},
                {QStringLiteral("paceColor"), layout.paceColor},
                {QStringLiteral("atResetText"), localizedText(u"AT RESET", VelmoraLanguage::system)},
                {QStringLiteral("averagePaceText"), localizedText(u"Average pace", VelmoraLanguage::system)},
                {QStringLiteral("nowText"), localizedText(u"now", VelmoraLanguage::system)},
                {QStringLiteral("landingText"), layout.landingText},
                {QStringLiteral("chartMinimumHeight"), layout.chartMinimumHeight},
                {QStringLiteral("chartOverhang"), layout.chartOverhang},
                {QStringLiteral("curveLineWidth"), layout.curveLineWidth},
                {QStringLiteral("dotDiameter"), layout.dotDiameter},
                {QStringLiteral("usedFraction"), layout.usedFraction},
                {QStringLiteral("elapsedFraction"), layout.elapsedFraction},
                {QStringLiteral("projectedFraction"), layout.projectedFraction},
                {QStringLiteral("dotX"), layout.chart.dotCenter.x()},
                {QStringLiteral("dotY"), layout.chart.dotCenter.y()},
            };
            break;
        }
        case CodexUsageSurfaceContentKind::resetProjection: {
            // Not const, because the fitting step below adjusts the content in place and must run
            // before its sizes are copied into the map. The time zone is asked for in each pass
            // rather than stored.
            CodexResetProjectionContent c =
                codexResetProjectionContent({snapshot, *m_presentation, clockNow, QTimeZone::systemTimeZone()}, colors);
            // Alone in its view (the small widget), the projection column fits the view's height.
            if (!c.showsDetail)
                fitResetProjectionColumn(c, usableSize(m_projectionHeight), systemLineHeight());
            // Projection and detail stand side by side in two columns only when the detail shows
            // and the layout is not vertical; either condition failing gives 1.
            m_projection = {
                {QStringLiteral("headlineText"), c.headlineText},
                {QStringLiteral("accentColor"), c.accentColor},
                {QStringLiteral("titleText"), c.titleText},
                {QStringLiteral("budgetText"), c.budgetText},
                {QStringLiteral("budgetAccessibleText"), c.budgetAccessibleText},
                {QStringLiteral("captionText"), c.captionText},
                {QStringLiteral("captionAccessibleText"), c.captionAccessibleText},
                {QStringLiteral("vertical"), c.vertical},
                {QStringLiteral("columns"), c.vertical || !c.showsDetail ? 1 : 2},
                {QStringLiteral("stackSpacing"), c.stackSpacing},
                {QStringLiteral("headlinePointSize"), c.headlinePointSize},
                {QStringLiteral("columnSpacing"), c.columnSpacing},
                {QStringLiteral("budgetPointSize"), c.budgetPointSize},
                {QStringLiteral("showsDetail"), c.showsDetail},
                {QStringLiteral("detailSpacing"), c.detailSpacing},
                {QStringLiteral("detailPointSize"), c.detailPointSize},
                {QStringLiteral("resetTimePointSize"), c.resetTimePointSize},
                {QStringLiteral("detailHint"), c.detailHint},
            };
            for (const CodexResetProjectionRow& row : c.rows) {
                // A reset time is set back from the other rows: dimmer, in normal weight and at
                // its own point size, while the rest are white and semi-bold.
                m_projectionRows.append(QVariantMap{
                    {QStringLiteral("id"), row.id},
                    {QStringLiteral("rowObjectName"), QStringLiteral("resetProjectionRow_") + row.id},
                    {QStringLiteral("valueObjectName"), QStringLiteral("resetProjectionValue_") + row.id},
                    {QStringLiteral("label"), row.label},
                    {QStringLiteral("value"), row.value},
                    {QStringLiteral("isResetTime"), row.isResetTime},
                    {QStringLiteral("valueColor"), row.isResetTime ? srgbColor(1, 1, 1, 0.55) : VelmoraSystemColor::white()},
                    {QStringLiteral("valueWeight"), row.isResetTime ? int(QFont::Normal) : int(QFont::DemiBold)},
                    {QStringLiteral("pointSize"), row.isResetTime ? c.resetTimePointSize : c.detailPointSize},
                });
            }
            break;
        }
        case CodexUsageSurfaceContentKind::dailyBudget: {
            const VelmoraContentState state = currentState().value_or(VelmoraContentState());
            const CodexUsagePresentation p = *m_presentation;
            // On the lock screen and in the island the bar style can come with the content state.
            // For a home widget that field is withheld, which leaves the stored setting and the
            // preview style.
            const bool carried = p == CodexUsagePresentation::dynamicIsland || p == CodexUsagePresentation::lockScreen;
            CodexDailyBudgetViewInput input;
            input.barStyleRaw = suite->string(velmora_weekly_budget_bar_style::storageKey()).value_or(QString());
            input.payloadBarStyleRawValue = carried ? state.weeklyBudgetBarStyleRawValue : std::nullopt;
            input.previewBarStyle = velmora_weekly_budget_bar_style::fromRawValue(m_previewBarStyle);
            input.snapshot = snapshot;
            input.presentation = p;
            // The budget gets two times: the display time for what it draws and the plain drawing
            // time for judging how fresh the data is. The surface may set them apart, so neither
            // stands in for the other.
            input.nowEpochSeconds = surface.displayEpochSeconds(t);
            input.freshnessNowEpochSeconds = t;
            input.title = descriptor->displayName;
            input.expectedResetEpochSeconds = surface.expectedResetEpochSeconds(t);
            input.bankedResetEpochSeconds = surface.bankedResetEpochSeconds(t);
            input.creditExpiryEpochSeconds = surface.creditExpiryEpochSeconds(t);
            // Resolved once, on the first daily budget drawn in the process, and then reused in
            // every later pass.
            static const QString circadianKey =
                VelmoraQAConfiguration::defaultsKey(VelmoraQAConfiguration::current(), u"circadianAllowanceEnabled");
            // The content state decides when it carries a value, then the stored setting, then
            // false. A state that carries false therefore wins over a stored true.
            input.circadianAllowanceEnabled =
                state.circadianAllowanceEnabled.value_or(suite->boolean(circadianKey).value_or(false));
            input.timeZone = QTimeZone::systemTimeZone();
            input.width = usableSize(m_budgetWidth);
            static const VelmoraHeaderTextWidth measure = systemHeaderTextWidth();
            const CodexDailyBudgetContent content = codexDailyBudgetContent(input, colors, measure);
            m_dailyBudget = codexDailyBudgetMap(content);
            // This list is shared with the split budget below. Since one kind is drawn per pass,
            // the two cases cannot overwrite each other.
            m_dailyBudgetColumns = codexDailyBudgetColumnList(content);
            break;
        }
        case CodexUsageSurfaceContentKind::dailyBudgetSplit: {
            const CodexDailyBudgetSplitContent content = codexDailyBudgetSplitContent(
                snapshot, *m_presentation, surface.displayEpochSeconds(t), QTimeZone::systemTimeZone(), colors);
            m_dailyBudgetSplit = codexDailyBudgetSplitMap(content);
            m_dailyBudgetColumns = codexDailyBudgetSplitColumnList(content);
            break;
        }
        case CodexUsageSurfaceContentKind::billingHeatmap: {
            // The calendar depends on the drawing time as well as on the billing days, so the same
            // snapshot can give another result when drawn later.
            const CodexBillingHeatmapCalendar month =
                CodexBillingHeatmapCalendar::make(snapshot.billingDays, snapshot.generatedAtEpochSeconds, t);
            const CodexHeatmapPalette palette{colors.usageDisplayColor(), colors.overPaceDisplayColor()};
            // The second argument is false for the small home widget alone. The cells are laid out
            // for the measured size, which is 0 × 0 until QML reports it.
            const CodexBillingHeatmapContent content = codexBillingHeatmapContent(
                month, *m_presentation != CodexUsagePresentation::homeSmall,
                QSizeF(usableSize(m_heatmapWidth), usableSize(m_heatmapHeight)), palette, systemLineHeight());
            m_heatmap = codexBillingHeatmapMap(content);
            m_heatmapCells = codexBillingHeatmapCellList(content);
            break;
        }
        // The orbit budget and the ration grid have no map of their own here. For them the pass
        // publishes the header, the snapshot, the drawing time and, where carried, the block
        // style.
        default:
            break;
        }
    }
    // The header was cleared above and the surface block did not fill it, so the complete empty
    // one takes its place.
    if (!m_hasSurface)
        m_header = emptyHeader();
    {
        // The host frame is worked out even without a surface, because the host still needs a
        // height. The state is read again since `surface` has gone out of scope.
        const VelmoraContentState state = currentState().value_or(VelmoraContentState());
        // A surface without a legacy variant is framed like the pace lanes. In the island without
        // usage that means 52 points plus 7 above and 7 below, 66 in all.
        const VelmoraVariant variant =
            descriptor && descriptor->legacyVariant ? *descriptor->legacyVariant : VelmoraVariant::paceLanes;
        CodexUsageHostFrame frame;
        // Holds for the lock screen, the island and a missing presentation. Only home widgets
        // replace it, and they in turn leave the frame as constructed, without a fixed or minimum
        // height.
        double headerPointSize = 11;
        if (m_presentation == CodexUsagePresentation::lockScreen)
            frame = codex_usage_lock_screen_surface::frame(variant);
        else if (m_presentation == CodexUsagePresentation::dynamicIsland)
            frame = codex_usage_dynamic_island_surface::frame(variant, state);
        else if (m_presentation)
            headerPointSize = codex_usage_home_widget_surface::headerPointSize(
                codex_usage_presentation::homeWidgetSize(*m_presentation).value_or(VelmoraHomeWidgetSize::small));
        // The natural height reported by QML enters only here, so a change in it alone touches the
        // host frame and not the content values.
        m_hostFrame = hostFrameMap(frame, headerPointSize, m_naturalHeight);
        // The padded surface stays in place (its timeline keeps running) but is not drawn while the
        // small orbit surface covers the widget.
        m_hostFrame.insert(QStringLiteral("paddedSurfaceOpacity"), m_showsSmallOrbit ? 0.0 : 1.0);
    }
    // Comes after m_hasSurface is settled, as the timer depends on it: losing the surface stops
    // the ticks, and gaining one starts them if the timeline is active.
    updateTimer();
    // The view of a new kind is made first, so the view it replaces never sees the new values.
    if (m_contentSource != previousSource)
        emit contentSourceChanged();
    // Reads the members a second time, now with their new values, so it has to stay behind the
    // last assignment to any of them.
    if (announced() != announcedBefore)
        emit changed();
    // Kept apart from `changed` so that a new outer height does not make every content binding
    // evaluate again.
    if (m_hostFrame != hostFrameBefore)
        emit hostFrameChanged();
}

} // namespace velmora

#include "moc_codex_usage_surface_view_model.cpp"
