/*
 * Turns a surface number, a size, margins and the current state into one map of texts, sizes and
 * colours for a QML view, plus the text spoken for it. Inputs arrive by two ways: the property
 * setters emit inputChanged, which schedules a redraw, while the setters for plain C++ values call
 * refresh() at once. refresh() branches on the kind of surface, fills the map, stores it and emits
 * changed only when the result differs. Last of all the timeline is started or stopped to suit
 * what was drawn.
 */
#include "VelmoraRelay/widgets/velmora_glance_widget_model.h"
#include "VelmoraRelay/widgets/velmora_widget_header.h"

#include "VelmoraRelay/published_state/velmora_published_state.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_drawing_clock.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/widgets/velmora_beacon_layouts.h"
#include "VelmoraRelay/widgets/velmora_chat_recency_widget.h"
#include "VelmoraRelay/widgets/velmora_reset_widget_metrics.h"
#include "VelmoraRelay/model/velmora_text_fit.h"
#include "VelmoraRelay/widgets/velmora_summary_widget_metrics.h"
#include "VelmoraRelay/widgets/velmora_weekly_usage_presentation.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"
#include "VelmoraRelay/widgets/velmora_widget_accessibility.h"
#include "VelmoraRelay/widgets/velmora_widget_content_source.h"
#include "VelmoraRelay/widgets/velmora_widget_redraw.h"

#include <QFont>
#include <QGuiApplication>

#include <QFontMetricsF>
#include <tuple>
#include <cmath>

namespace velmora {

namespace velmora_glance_widgets {

namespace {

QUrl file(const char* name)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Widgets/qml/%1.qml").arg(QLatin1String(name)));
}

} // namespace

// Answers for the two reset surfaces itself and hands the others to viewURL(), which knows nothing
// of them. A caller that needs a reset view has to ask here; from viewURL() it would get an empty
// URL.
QUrl widgetViewURL(VelmoraSurfaceID surface)
{
    switch (surface) {
    case VelmoraSurfaceID::resetSignal:
        return file("VelmoraResetSignalWidgetSurface");
    case VelmoraSurfaceID::resetCredits:
        return file("VelmoraResetWidgetSurface");
    default:
        return viewURL(surface);
    }
}

QUrl viewURL(VelmoraSurfaceID surface)
{
    switch (surface) {
    case VelmoraSurfaceID::weeklyUsage:
        return file("VelmoraWeeklyUsageWidgetSurface");
    case VelmoraSurfaceID::chatRecency:
        return file("VelmoraChatRecencyWidgetSurface");
    case VelmoraSurfaceID::beacon:
        return file("VelmoraBeaconGlyphSurface");
    case VelmoraSurfaceID::beaconTimes:
        return file("VelmoraBeaconTimesWidgetSurface");
    default:
        return {};
    }
}

// Gives nothing both without a published state and while that state holds no reset data, so the
// caller has one missing case to deal with and not two.
std::optional<VelmoraResetWidgetData> readResetData(const VelmoraPublishedState* state)
{
    if (!state || !state->reset())
        return std::nullopt;
    return VelmoraResetWidgetData{state->reset()->signal, state->reset()->credits};
}

} // namespace velmora_glance_widgets

namespace {


QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// The secondary and tertiary styles of text on the widgets' dark ground.
QColor secondaryColor() { return withAlpha(VelmoraSystemColor::white(), 0.62); }
QColor tertiaryColor() { return withAlpha(VelmoraSystemColor::white(), 0.38); }

// These names are the keys refresh() branches on, so a new surface needs an entry here and a
// branch there. An empty name means that this model does not draw the surface, raceToReset for
// example.
QString kindName(VelmoraSurfaceID id)
{
    switch (id) {
    case VelmoraSurfaceID::weeklyUsage: return QStringLiteral("weeklyUsage");
    case VelmoraSurfaceID::chatRecency: return QStringLiteral("chatRecency");
    case VelmoraSurfaceID::beacon: return QStringLiteral("beacon");
    case VelmoraSurfaceID::beaconTimes: return QStringLiteral("beaconTimes");
    case VelmoraSurfaceID::resetSignal: return QStringLiteral("resetSignal");
    case VelmoraSurfaceID::resetCredits: return QStringLiteral("resetCredits");
    default: return {};
    }
}

// fitSummaryLines() reads "title", "symbol" and "size" back out of this map to lay the header out
// again, so these keys have to stay the same in both places.
QVariantMap header(const QString& title, const char* symbol, double size, const QColor& color)
{
    return {{"title", title}, {"symbol", QString::fromLatin1(symbol)}, {"size", size}, {"color", color}};
}

// The sizes of the summary layout (weekly usage, chat recency).
void insertSummary(QVariantMap& view, const VelmoraSummaryWidgetMetrics& m)
{
    // The number may shrink to 65 % of its size, rounded down: 40 gives a least size of 26. The
    // lower bound of 1 keeps a tiny widget from asking for a zero font size. The two line heights
    // come from the sizes before fitting; fitSummaryLines() replaces the sizes but not the
    // heights, so a fitted line keeps the room planned for it.
    view.insert({
        {"isWide", m.isWide},
        {"sectionSpacing", m.sectionSpacing},
        {"valueSpacing", 0.4 * m.sectionSpacing},
        {"isCompact", !m.isWide},
        {"valueSize", std::max(1.0, m.valueSize)},
        {"valueMinimumSize", std::max(1.0, std::floor(0.65 * m.valueSize))},
        {"captionSize", velmora_home_widget_size::secondaryPointSize(m.captionSize)},
        {"footerSize", velmora_home_widget_size::secondaryPointSize(m.footerSize)},
        // One line of the text size and a fifth, whatever script the fallback font draws.
        {"captionLineHeight", std::ceil(1.2 * velmora_home_widget_size::secondaryPointSize(m.captionSize))},
        {"footerLineHeight", std::ceil(1.2 * velmora_home_widget_size::secondaryPointSize(m.footerSize))},
        {"secondaryColor", secondaryColor()},
        {"valueColor", VelmoraSystemColor::white()},
    });
}

} // namespace

// The redraw helper has to exist before the clock and the connection are made, because the clock's
// callback and inputChanged both lead to its schedule().
VelmoraGlanceWidgetModel::VelmoraGlanceWidgetModel(QObject* parent) : QObject(parent)
{
    m_redraw = new VelmoraWidgetRedraw([this] { refresh(); }, this);
    // Inside a preview the drawn moment moves with the host's timeline.
    m_clock = new VelmoraDrawingClock(this, [this] { m_redraw->schedule(); });
    connect(this, &VelmoraGlanceWidgetModel::inputChanged, m_redraw, &VelmoraWidgetRedraw::schedule);
    // Nothing to draw yet: no surface is set, so the view stays empty until its inputs come in.
}

VelmoraGlanceWidgetModel::~VelmoraGlanceWidgetModel() = default;

VelmoraPublishedState* VelmoraGlanceWidgetModel::publishedState() const { return m_publishedState; }

// The earlier state's resetChanged connection is cut before a new one is made; otherwise a
// replaced state would go on scheduling redraws of this widget. Passing null leaves no such
// connection, and refresh() then works from the values set directly on the model.
void VelmoraGlanceWidgetModel::setPublishedState(VelmoraPublishedState* model)
{
    if (m_publishedState == model)
        return;
    m_publishedState = model;
    m_redraw->follow(model);
    // The reset widgets draw the reset data too.
    disconnect(m_resetConnection);
    if (model)
        m_resetConnection = connect(model, &VelmoraPublishedState::resetChanged, m_redraw, &VelmoraWidgetRedraw::schedule);
    emit inputChanged();
}

// Writes a setter that drops an equal value and otherwise stores it and announces the input. Width
// and height are written out below instead, since they replace unusable numbers before they
// compare.
#define VELMORA_GLANCE_INPUT(setter, field, type)                                                                      \
    void VelmoraGlanceWidgetModel::setter(type value)                                                                  \
    {                                                                                                                  \
        if (field == value)                                                                                            \
            return;                                                                                                    \
        field = value;                                                                                                 \
        emit inputChanged();                                                                                           \
    }
// The surface and the family are stored as they come, even out of range. refresh() checks both: a
// bad surface draws nothing, a bad family is drawn as the small size.
VELMORA_GLANCE_INPUT(setSurfaceID, m_surfaceID, int)
VELMORA_GLANCE_INPUT(setFamily, m_family, int)
VELMORA_GLANCE_INPUT(setMargins, m_margins, const EdgeInsets&)
#undef VELMORA_GLANCE_INPUT

void VelmoraGlanceWidgetModel::setWidth(double width)
{
    // NaN never equals itself: compare what is stored.
    const double usable = std::isfinite(width) ? width : 0;
    if (usable == m_width)
        return;
    m_width = usable;
    emit inputChanged();
}

// NaN and the infinities become 0, so none of them gets into the layout arithmetic; refresh()
// raises the inner lengths to at least 1 after taking off the margins.
void VelmoraGlanceWidgetModel::setHeight(double height)
{
    const double usable = std::isfinite(height) ? height : 0;
    if (usable == m_height)
        return;
    m_height = usable;
    emit inputChanged();
}

void VelmoraGlanceWidgetModel::setTimelineActive(bool active)
{
    if (active == m_timelineActive)
        return;
    m_timelineActive = active;
    emit inputChanged();
    // Applied at once and not left to the scheduled redraw, so that the timer follows the flag
    // without delay.
    updateTimer();
}

QString VelmoraGlanceWidgetModel::fontFamily() const { return QGuiApplication::font().family(); }

// Replaces the text measure used for fitting, and an empty function brings back the one made from
// the application font. The sizes already in the view depend on the measure, hence the refresh.
void VelmoraGlanceWidgetModel::setTextWidth(TextWidth textWidth)
{
    m_textWidth = std::move(textWidth);
    refresh();
}

VelmoraGlanceWidgetModel::TextWidth VelmoraGlanceWidgetModel::textWidth() const
{
    if (m_textWidth)
        return m_textWidth;
    // Measures with a copy of the application font, so the application's own font is left alone.
    // The size is cut to whole pixels, 11.8 to 11, and held at 1 or more because Qt does not
    // accept a pixel size of zero or below.
    return [](const QString& text, double size, int weight) {
        QFont font = QGuiApplication::font();
        font.setPixelSize(std::max(1, static_cast<int>(size)));
        font.setWeight(static_cast<QFont::Weight>(weight));
        return QFontMetricsF(font).horizontalAdvance(text);
    };
}

// Works on a map that is already filled: it reads the texts, the sizes, "isCompact" and "header"
// and writes the fitted sizes back under the same keys. It must therefore run after
// insertSummary() and after the texts and the header are in; a missing key would read as an empty
// text or as 0. `width` is the width inside the margins.
void VelmoraGlanceWidgetModel::fitSummaryLines(QVariantMap& view, double width) const
{
    const TextWidth measure = textWidth();
    // The caption and the status line keep their size where they fit; in a wider desktop font
    // they give way a little before they are cut.
    for (const auto& [textKey, sizeKey, weight] : {std::tuple{"captionText", "captionSize", int(QFont::DemiBold)},
                                                   std::tuple{"footerText", "footerSize", int(QFont::Bold)}}) {
        const QString text = view.value(QLatin1String(textKey)).toString();
        const double size = view.value(QLatin1String(sizeKey)).toDouble();
        view.insert(QLatin1String(sizeKey), velmora_text_fit::fittedSize(
                                               [&](double at) { return measure(text, at, weight); }, width, size));
    }
    // The arrangement is sized for a header of 1.2 times its size; where the title's script sets
    // it on a taller line (Chinese, Japanese, Korean, Thai), the gaps of the compact arrangement
    // (six sections' and the number's two fifths of one) give up the difference, so that the
    // status line still ends inside the widget.
    if (view.value(QLatin1String("isCompact")).toBool()) {
        const QVariantMap headerView = view.value(QLatin1String("header")).toMap();
        VelmoraWidgetHeaderInput header;
        header.title = headerView.value(QLatin1String("title")).toString();
        header.hasSymbol = !headerView.value(QLatin1String("symbol")).toString().isEmpty();
        header.size = headerView.value(QLatin1String("size")).toDouble();
        header.availableWidth = width;
        const VelmoraHeaderTextWidth titleWidth = systemHeaderTextWidth();
        // The same header is laid out twice, once with the line height of the system font and once
        // with the default one, so the difference holds only what the title's script adds.
        const double taller = layoutWidgetHeader(header, titleWidth, systemHeaderLineHeight()).frameHeight
                              - layoutWidgetHeader(header, titleWidth).frameHeight;
        if (taller > 0) {
            const double spacing =
                std::max(view.value(QLatin1String("sectionSpacing")).toDouble() - taller / 6.4, 1.0);
            // Both gaps are replaced together to keep the ratio of 0.4 that the divisor counts on.
            // With a header 3.2 taller and a spacing of 12, each section gives up 3.2 / 6.4 = 0.5:
            // the spacing becomes 11.5 and the number's gap 4.6, and six sections and two fifths
            // of one return the 3.2. Below a spacing of 1 nothing more is taken.
            view.insert(QLatin1String("sectionSpacing"), spacing);
            view.insert(QLatin1String("valueSpacing"), 0.4 * spacing);
        }
    }
}

// Used only while the published state yields no content; as soon as that can be read, it is drawn
// instead of the state given here.
void VelmoraGlanceWidgetModel::setContentState(const std::optional<VelmoraContentState>& state)
{
    m_state = state;
    refresh();
}

// Unlike the content state, data given here goes before the published state. An empty optional
// returns the reset widgets to the published data.
void VelmoraGlanceWidgetModel::setResetData(const std::optional<VelmoraResetWidgetData>& data)
{
    m_resetData = data;
    refresh();
}

void VelmoraGlanceWidgetModel::setProvider(std::optional<AgentProvider> provider)
{
    m_provider = provider;
    refresh();
}

// A set date fixes the drawn moment and also stops the timeline, as nothing on the widget would
// change with time. An empty optional goes back to the clock.
void VelmoraGlanceWidgetModel::setDateEpochSeconds(std::optional<std::int64_t> epochSeconds)
{
    m_dateEpochSeconds = epochSeconds;
    refresh();
}

void VelmoraGlanceWidgetModel::setClock(const Clock* clock)
{
    m_clock->setBase(clock);
    refresh();
}

void VelmoraGlanceWidgetModel::setTimeZone(const QTimeZone& timeZone)
{
    m_timeZone = timeZone;
    refresh();
}

bool VelmoraGlanceWidgetModel::timelineRunning() const { return m_redraw->timelineRunning(); }

// The timeline runs only when it is wanted, a known surface is drawn, no fixed date is set and the
// clock moves. It reads m_kind, so refresh() calls it after storing the new kind.
void VelmoraGlanceWidgetModel::updateTimer()
{
    m_redraw->setTimelineRunning(m_timelineActive && !m_kind.isEmpty() && !m_dateEpochSeconds && !m_clock->isStill());
}

std::int64_t VelmoraGlanceWidgetModel::drawnEpochSeconds() const
{
    if (m_dateEpochSeconds)
        return *m_dateEpochSeconds;
    const Clock& clock = *m_clock;
    return clock.nowEpochSeconds();
}

// Computes the whole view afresh from the stored inputs. The results are gathered in local values
// first and reach the members together at the end, which is what allows the comparison with the
// former drawing.
void VelmoraGlanceWidgetModel::refresh()
{
    m_redraw->served();
    ++m_computations;
    const auto& ids = velmora_surface_id::allCases();
    const auto id = m_surfaceID >= 0 && m_surfaceID < ids.size() ? std::optional(ids[m_surfaceID]) : std::nullopt;
    const auto& sizes = velmora_home_widget_size::allCases();
    const VelmoraHomeWidgetSize size = m_family >= 0 && m_family < sizes.size() ? sizes[m_family] : VelmoraHomeWidgetSize::small;
    // Read once, so that the dots, the ages and the spoken text of one drawing agree even if the
    // clock ticks meanwhile.
    const std::int64_t now = drawnEpochSeconds();

    // Every surface filters its roster at the drawn moment.
    VelmoraContentState state = velmora_widget_content_source::read(m_publishedState).value_or(m_state.value_or(VelmoraContentState()));
    // Both writes touch the local value only; the stored m_state keeps the moments it came with.
    state.presentationEpochSeconds = now;
    state.minimumPresentationEpochSeconds.reset();
    // The host's provider, else the state's selected one, else the provider the usage comes from.
    const AgentProvider provider =
        velmora_widget_accessibility::effectiveProvider(m_provider ? m_provider : state.selectedUsageProvider, state);

    const double W = m_width;
    const double H = m_height;
    // Margins can be larger than the widget, above all before its size is set: a width of 20 with
    // margins of 16 on both sides would give -12, and 1 is used instead.
    const double innerW = std::max(W - m_margins.leading() - m_margins.trailing(), 1.0);
    const double innerH = std::max(H - m_margins.top() - m_margins.bottom(), 1.0);
    const QColor usage = VelmoraWidgetColorPreferences::usageColor();

    QString kind = id ? kindName(*id) : QString();
    QVariantMap view;
    QString spoken;
    if (kind == QLatin1String("weeklyUsage")) {
        const auto p = VelmoraWeeklyUsagePresentation::make(state.usage, now);
        // The content is sized from the space inside the margins, while the second set of metrics,
        // from the full widget, serves only for "previousHeaderSize". The chat recency branch
        // sizes everything from the full widget, so its two header sizes are equal.
        const auto c = VelmoraSummaryWidgetMetrics::make(size, innerW, innerH);
        const auto f = VelmoraSummaryWidgetMetrics::make(size, W, H);
        insertSummary(view, c);
        QColor statusColor = secondaryColor();
        // The colour starts as the secondary one, so only the two pace tones have to change it.
        switch (velmora_weekly_usage::statusTone(p, now)) {
        case velmora_weekly_usage::StatusTone::secondary: break;
        case velmora_weekly_usage::StatusTone::overPace: statusColor = VelmoraWidgetColorPreferences::overPaceColor(); break;
        case velmora_weekly_usage::StatusTone::onPace: statusColor = VelmoraSystemColor::green(); break;
        }
        view.insert({
            {"header", header(localizedText(u"Weekly Usage"), "chart.bar.fill", c.headerSize, usage)},
            {"previousHeaderSize", f.headerSize},
            {"valueText", velmora_weekly_usage::valueText(p)},
            {"captionText", localizedText(u"remaining this week")},
            {"footerText", velmora_weekly_usage::statusText(p.status, size)},
            {"footerColor", statusColor},
        });
        fitSummaryLines(view, innerW);
        spoken = p.accessibilityValue;
    } else if (kind == QLatin1String("chatRecency")) {
        // The number, its label and the footer come from this one list and cannot contradict each
        // other. An empty roster reads "0", "tracked chats" and "No chat activity".
        const auto tasks = state.presentedRosterTasks(now);
        const auto m = VelmoraSummaryWidgetMetrics::make(size, W, H);
        insertSummary(view, m);
        view.insert({
            {"header", header(localizedText(u"Chat Recency"), "clock.arrow.circlepath", m.headerSize, usage)},
            {"previousHeaderSize", m.headerSize},
            {"valueText", QString::number(tasks.size())},
            {"captionText", velmora_chat_recency::countLabel(tasks.size())},
            {"footerText", velmora_chat_recency::footerText(tasks, now)},
            {"footerColor", secondaryColor()},
        });
        fitSummaryLines(view, innerW);
        // Put together from the texts in the view, so what is spoken matches what is drawn: "1
        // tracked chat, Updated now".
        spoken = view.value("valueText").toString() + QStringLiteral(" ") + view.value("captionText").toString()
                 + QStringLiteral(", ") + view.value("footerText").toString();
    } else if (kind == QLatin1String("beacon")) {
        // The same diameter goes to the view and to the dots, whose positions are relative to a
        // square of that side; a different one would set them off the ring.
        const double d = velmora_beacon::glyphDiameter(W, H);
        view.insert({{"ringDiameter", d}, {"dots", velmora_beacon::ringDotMaps(velmora_beacon::ringDots(state, now, d))}});
        spoken = localizedFormat(u"Six task status dots, %@", {state.activitySummary(now)});
    } else if (kind == QLatin1String("beaconTimes")) {
        const auto presented = state.presentedRosterTasks(now);
        const auto l = VelmoraBeaconTimesLayout::make(size, innerH, W, H, presented.size());
        QVariantList cells;
        // The object name is built before the cell is appended, so the list's size is still the
        // index of the new cell and the names start at timeGridCell0.
        for (const VelmoraTimeGridCell& cell : velmora_beacon::timeGridCells(state, now))
            cells.append(QVariantMap{{"text", cell.text}, {"color", cell.isEmpty ? secondaryColor() : VelmoraSystemColor::white()},
                                     {"isEmpty", cell.isEmpty},
                                     {"objectName", QStringLiteral("timeGridCell%1").arg(cells.size())}});
        // A width of 0 in the layout stands for the available width, so the inner width is put in
        // here and the view gets a usable number. Two columns share what the gap leaves: 120 gives
        // (120 - 8) / 2 = 56 each, while 20 would give 6 and is raised to the minimum of 10.
        view.insert({
            {"layout", rawValue(size)},
            {"isSmall", size == VelmoraHomeWidgetSize::small},
            {"isMedium", size == VelmoraHomeWidgetSize::medium},
            {"isLarge", size == VelmoraHomeWidgetSize::large},
            {"isExtraLarge", size == VelmoraHomeWidgetSize::extraLarge},
            {"timeGridCellWidth",
             std::max(velmora_beacon::kTimeGridMinimumColumnWidth,
                      ((l.timeGridWidth > 0 ? l.timeGridWidth : innerW) - velmora_beacon::kTimeGridColumnSpacing) / 2)},
            {"ringDiameter", l.ringDiameter},
            {"ringFrameWidth", l.ringFrameWidth},
            {"spacing", l.spacing},
            {"showsTimeGrid", l.showsTimeGrid},
            {"timeGridWidth", l.timeGridWidth > 0 ? l.timeGridWidth : innerW},
            {"timeGridColumnSpacing", velmora_beacon::kTimeGridColumnSpacing},
            {"timeGridRowSpacing", velmora_beacon::kTimeGridRowSpacing},
            {"timeGridPointSize", velmora_beacon::kTimeGridPointSize},
            {"cells", cells},
            {"dots", velmora_beacon::ringDotMaps(velmora_beacon::ringDots(state, now, l.ringDiameter))},
            {"showsTaskRows", l.showsTaskRows},
            {"maximumTaskRows", l.maximumTaskRows},
            {"rowStyle", QVariantMap{{"fontSize", l.rowStyle.fontSize}, {"rowSpacing", l.rowStyle.rowSpacing},
                                     {"dotDiameter", l.rowStyle.dotDiameter},
                                     {"horizontalSpacing", l.rowStyle.horizontalSpacing},
                                     {"speechControlDiameter", l.rowStyle.speechControlDiameter}}},
            {"taskRowsWidth", l.taskRowsWidth > 0 ? l.taskRowsWidth : innerW},
            {"scale", l.scale},
        });
        spoken = localizedFormat(u"Six task status dots, %@", {state.activitySummary(now)});
    } else if (kind == QLatin1String("resetSignal") || kind == QLatin1String("resetCredits")) {
        const bool isSignal = kind == QLatin1String("resetSignal");
        const auto data = m_resetData ? m_resetData : velmora_glance_widgets::readResetData(m_publishedState);
        const VelmoraSurfaceID surface = isSignal ? VelmoraSurfaceID::resetSignal : VelmoraSurfaceID::resetCredits;
        const auto p = VelmoraResetWidgetPresentation::make(surface, data, provider, now, m_timeZone);
        // The metrics come from the full widget, but the texts below are fitted to the inner
        // width, where they are actually drawn.
        const auto m = VelmoraResetWidgetMetrics::make(size, W, H);
        const QString title = isSignal ? localizedText(u"Reset Signal") : localizedText(u"Reset Credits");
        view.insert({
            {"header", header(title, isSignal ? "antenna.radiowaves.left.and.right" : "arrow.counterclockwise.circle.fill",
                              m.headerSize, usage)},
            {"previousHeaderSize", m.headerSize},
            {"secondaryColor", secondaryColor()},
            {"valueColor", VelmoraSystemColor::white()},
        });
        if (isSignal) {
            // Both texts are broken between words only. The headline gives way in size (to its
            // least share) until each word holds on a line and it keeps to its line limit; the
            // detail keeps to its two lines the same way in a wider desktop font.
            const TextWidth measure = textWidth();
            // Fixes the weight and yields a measure of text and size, as the wrapping needs it.
            // The result refers to the local `measure`, so it may be used inside this block but
            // not kept.
            const auto widthIn = [&](int weight) {
                return [&measure, weight](const QString& run, double at) { return measure(run, at, weight); };
            };
            const double headlineSize = std::max(1.0, m.headlineSize);
            const double headlineMinimumSize = std::max(1.0, std::floor(0.65 * m.headlineSize));
            // The last argument is a share of the starting size, not a size. For a headline of 20
            // the least size is 13 and the share 0.65; for a very small one the lower bound of 1
            // makes the share larger.
            const double fittedHeadline =
                velmora_text_fit::fittedWrappedSize(p.headline, widthIn(QFont::Bold), innerW, m.headlineLineLimit,
                                                    headlineSize, headlineMinimumSize / headlineSize);
            const double detailSize = velmora_home_widget_size::secondaryPointSize(m.detailSize);
            // The least size is capped by the fitted one, so the view is not handed a minimum
            // above the size it starts from.
            view.insert({
                {"sectionSpacing", m.sectionSpacing},
                {"headline", p.headline},
                {"headlineSize", fittedHeadline},
                {"headlineMinimumSize", std::min(headlineMinimumSize, fittedHeadline)},
                {"headlineLineLimit", m.headlineLineLimit},
                {"showsDetail", !p.detail.isEmpty()},
                {"detail", p.detail},
                {"detailSize", velmora_text_fit::fittedWrappedSize(p.detail, widthIn(QFont::DemiBold), innerW, 2, detailSize)},
            });
        } else {
            // The lines decide the form of the headline, and the sizes follow from it. A count
            // uses its own point size and may shrink to 65 %, 30 to 19; the other forms use the
            // headline's size and the scale given with the lines. At most one of
            // "showsSourceAndAge" and "showsDetailLine" is true. The detail may be cut at its end
            // only if it is still the presentation's own text, not another wording chosen for the
            // layout.
            const auto lines = VelmoraResetWidgetLines::make(p, size, m, innerW);
            const char* form = lines.form == VelmoraResetWidgetLines::HeadlineForm::count          ? "count"
                               : lines.form == VelmoraResetWidgetLines::HeadlineForm::announcement ? "announcement"
                                                                                                   : "line";
            // The platform's default stack spacing stands in where the layout names none.
            view.insert({
                {"sectionSpacing", lines.stackSpacing.value_or(8.0)},
                {"form", QString::fromLatin1(form)},
                {"isCount", lines.form == VelmoraResetWidgetLines::HeadlineForm::count},
                {"isAnnouncement", lines.form == VelmoraResetWidgetLines::HeadlineForm::announcement},
                {"isLine", lines.form == VelmoraResetWidgetLines::HeadlineForm::line},
                {"headline", lines.headline},
                {"headlineSize", std::max(1.0, lines.form == VelmoraResetWidgetLines::HeadlineForm::count
                                                   ? lines.countPointSize
                                                   : lines.headlinePointSize)},
                {"headlineMinimumSize",
                 std::max(1.0, std::floor((lines.form == VelmoraResetWidgetLines::HeadlineForm::count ? 0.65 * lines.countPointSize
                                                                                                      : lines.headlineMinimumScale
                                                                                                            * lines.headlinePointSize)))},
                {"headlineTruncates", lines.headlineTruncates},
                {"countLabel", lines.countLabel},
                {"countLabelSize", lines.countLabelPointSize},
                {"countSpacing", 0.4 * m.sectionSpacing},
                {"showsDetail", lines.showsDetail},
                {"detailIsSourceAndAge", lines.detailIsSourceAndAge},
                {"showsSourceAndAge", lines.showsDetail && lines.detailIsSourceAndAge},
                {"showsDetailLine", lines.showsDetail && !lines.detailIsSourceAndAge},
                {"detail", lines.detail},
                {"detailSource", lines.detailSource},
                {"detailAge", lines.detailAge},
                {"detailSize", lines.detailPointSize},
                // The detail a presentation lets be cut at its end (an account's own message).
                {"detailCutsAtEnd", p.detailAllowsTruncation && lines.detail == p.detail},
            });
        }
        // Empty parts are taken out before joining, so a presentation without a detail does not
        // end in a stray comma.
        QStringList parts{QStringLiteral("Velmora"), title, p.headline, p.detail};
        parts.removeAll(QString());
        spoken = parts.join(QStringLiteral(", "));
    } else {
        // The view and the spoken text are empty here as well, so changing to a surface that is
        // not drawn wipes the former drawing, and the empty kind stops the timeline.
        kind.clear();
    }
    // Compared before the members are overwritten. A tick that leaves each text, size and colour
    // as it was emits nothing, and the QML bindings are not evaluated again. When changed() does
    // go out, the members and the timer are already up to date for its handlers.
    const bool changedNow = kind != m_kind || view != m_view || spoken != m_accessibleName;
    m_kind = kind;
    m_view = view;
    m_accessibleName = spoken;
    updateTimer();
    if (changedNow)
        emit changed();
}

} // namespace velmora

#include "moc_velmora_glance_widget_model.cpp"
