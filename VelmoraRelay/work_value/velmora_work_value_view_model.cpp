/*
 * Lays out the work value surface as a map of texts, sizes and colours, and decides when it is
 * worked out again. Changes that affect the drawing go through refresh(), which only marks the
 * cached map stale and announces it; the work happens when view() is next read, so several changes
 * before a read cost one computation. While QML is still building the object, announcements are
 * held back until its bindings are set. velmoraWorkValueView() does the layout from plain inputs
 * and the stored colour preferences, without touching the view model.
 */
#include "VelmoraRelay/work_value/velmora_work_value_view_model.h"

#include <QHash>

#include <utility>

#include "VelmoraRelay/published_state/velmora_published_state.h"

#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_drawing_clock.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/model/velmora_surface_id.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"
#include "VelmoraRelay/widgets/velmora_widget_content_source.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <algorithm>

namespace velmora {

namespace {

// Below this height the surface lays out compactly, whatever its width and widget size.
constexpr double kCompactBelowHeight = 190;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QColor secondaryColor() { return withAlpha(VelmoraSystemColor::white(), 0.62); }

// The number, the allowance fill and the rate line: the widget usage colour under a chosen
// scheme, else the work value blue.
QColor viewModelTintColor(const VelmoraWidgetColorPreferences& preferences)
{
    if (preferences.scheme != VelmoraWidgetColorPreferences::Scheme::original)
        return preferences.usageDisplayColor();
    return QColor::fromRgbF(0.53f, 0.59f, 1.0f);
}

QColor trackColor(const VelmoraWidgetColorPreferences& preferences)
{
    // The track follows the pace colour where the fill follows the usage colour, and its low
    // opacity keeps the fill readable on top of it.
    const QColor base = preferences.scheme != VelmoraWidgetColorPreferences::Scheme::original ? preferences.paceDisplayColor()
                                                                                 : QColor::fromRgbF(0.96f, 0.58f, 0.92f);
    return withAlpha(base, 0.24);
}

// A text line: what it says, its point size, the smallest size it may shrink to, its colour and
// whether it is cut at its end.
QVariantMap line(const QString& text, double size, double minimumScale, const QColor& color)
{
    // The least size is rounded down and kept at 1 or more: 58 at a scale of 0.5 gives 29, and 9
    // at 0.7 gives 6.
    return {{QStringLiteral("text"), text},
            {QStringLiteral("size"), size},
            {QStringLiteral("minimumSize"), std::max(1.0, std::floor(size * minimumScale))},
            {QStringLiteral("color"), color},
            {QStringLiteral("cutsAtEnd"), false}};
}

// A one-line text that shrinks to its least size and is cut at its end where even that is too
// wide for `width` (read by the views' fit checks).
QVariantMap cutLine(const QString& text, double size, double minimumScale, const QColor& color, double width, QFont::Weight weight)
{
    // The text is measured at its least size, the last resort before cutting: 22 at a scale of 0.6
    // is measured at 13 pixels. A width of zero or less means there is nothing to fit into yet, so
    // the line is not reported as cut.
    QVariantMap map = line(text, size, minimumScale, color);
    QFont font = QGuiApplication::font();
    font.setPixelSize(std::max(1, int(map.value(QStringLiteral("minimumSize")).toDouble())));
    font.setWeight(weight);
    map.insert(QStringLiteral("cutsAtEnd"), width > 0 && QFontMetricsF(font).horizontalAdvance(text) > width);
    return map;
}

} // namespace

namespace velmora_work_value_views {

QUrl viewURL(VelmoraSurfaceID surface)
{
    // Other surfaces get an empty URL, which callers have to check for.
    if (surface == VelmoraSurfaceID::workValue)
        return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/WorkValue/qml/WorkValueSurface.qml"));
    return {};
}

QUrl settingsSheetURL() { return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/WorkValue/qml/WorkValueSettingsSheet.qml")); }

} // namespace velmora_work_value_views

QVariantMap velmoraWorkValueView(const VelmoraWorkValueViewInputs& in)
{
    const VelmoraWorkValuePresentation p(in.usage, in.provider, in.plan, in.date);
    const auto preferences = VelmoraWidgetColorPreferences::load();
    const QColor tint = viewModelTintColor(preferences);
    const QColor secondary = secondaryColor();
    // A height of exactly 190 is still the full layout. The widget size affects only the header's
    // text size, and the width only the estimate size, the bar and the headline's fit.
    const bool compact = in.height < kCompactBelowHeight;
    const bool largeHeader = in.size == VelmoraHomeWidgetSize::large || in.size == VelmoraHomeWidgetSize::extraLarge;

    QVariantMap view;
    view.insert(QStringLiteral("compact"), compact);
    view.insert(QStringLiteral("spacing"), compact ? 3 : 10);
    view.insert(QStringLiteral("headerTitle"), localizedText(u"Work Value"));
    view.insert(QStringLiteral("headerSize"), largeHeader ? 13 : 11);
    view.insert(QStringLiteral("headerColor"), preferences.usageDisplayColor());
    view.insert(QStringLiteral("badge"),
                line(p.isSample ? localizedText(u"EXAMPLE") : localizedText(u"USD"), compact ? 9 : 11, 1, secondary));
    view.insert(QStringLiteral("hasEstimate"), p.estimate.has_value());
    if (p.estimate) {
        // In the full layout a width of 500 still gets 58; anything wider gets 76.
        const double size = compact ? 32 : (in.width > 500 ? 76 : 58);
        view.insert(QStringLiteral("estimate"),
                    line(QStringLiteral("≈ ") + VelmoraWorkValuePresentation::usdText(*p.estimate, false), size, 0.5, tint));
        // Stale usage gives up the provider name in the caption to make room for saying that it is
        // the last known value.
        const QString caption = p.isStale ? localizedText(u"Last known · API equivalent")
                                          : localizedFormat(u"%@ · API equivalent", {agent_provider::displayName(in.provider)});
        view.insert(QStringLiteral("estimateCaption"), line(caption, compact ? 9 : 13, 0.7, secondary));
    } else {
        view.insert(QStringLiteral("headline"), cutLine(p.headline, compact ? 22 : 36, 0.6, tint, in.width, QFont::Bold));
        view.insert(QStringLiteral("detail"), line(p.detail, compact ? 10 : 13, 1, secondary));
    }
    view.insert(QStringLiteral("showsAllowance"), p.remainingFraction.has_value());
    // A negative width counts as zero, so the bar never gets a negative length; a share of 0.25 on
    // a width of 200 fills 50.
    const double barWidth = std::max(0.0, in.width);
    view.insert(QStringLiteral("barHeight"), compact ? 4 : 8);
    view.insert(QStringLiteral("barRadius"), compact ? 2 : 4);
    view.insert(QStringLiteral("barFillWidth"), p.remainingFraction ? std::clamp(*p.remainingFraction, 0.0, 1.0) * barWidth : 0.0);
    view.insert(QStringLiteral("trackColor"), trackColor(preferences));
    view.insert(QStringLiteral("fillColor"), tint);
    view.insert(QStringLiteral("allowance"),
                line(localizedFormat(u"%@%% weekly allowance left", {p.allowancePercentText()}), compact ? 9 : 12, 0.7,
                     secondary));
    // The rate needs only a plan, so it can stand beside the "Waiting for usage" headline.
    view.insert(QStringLiteral("showsRate"), p.plan.has_value());
    view.insert(QStringLiteral("showsPlanDetails"), p.plan.has_value() && !compact);
    if (p.plan) {
        view.insert(QStringLiteral("rate"),
                    line(velmora_work_value_view::rateText(*p.plan, in.date), compact ? 9 : 13, 0.75, tint));
        view.insert(QStringLiteral("planTitle"), line(velmora_work_value_plan::title(*p.plan), 12, 0.75, secondary));
        view.insert(QStringLiteral("benchmark"),
                    line(localizedText(u"Benchmark estimate · actual value varies"), 11, 1, secondary));
    }
    // The compact layout leaves the time out, though its caption or spoken text can still say that
    // the usage is old.
    const bool showsUpdated = p.isStale && p.observedAt && !compact;
    view.insert(QStringLiteral("showsUpdated"), showsUpdated);
    if (showsUpdated) {
        // Language and time zone come from the inputs, so the same inputs word the time the same
        // way on any machine.
        const QString when = locale_format::dateText(*p.observedAt, u"yMMMdjmm", in.locale, in.timeZone);
        // The prefix is not looked up.
        view.insert(QStringLiteral("updated"), line(QStringLiteral("Updated ") + when, 11, 0.7, secondary));
    }
    view.insert(QStringLiteral("accessibilityLabel"), velmora_work_value_view::accessibilityLabel(p));
    // Every line is there, empty where this state has none, so the view only binds.
    for (const char* key : {"estimate", "estimateCaption", "headline", "detail", "rate", "planTitle", "benchmark", "updated"}) {
        // `badge` and `allowance` are not in this list because they are inserted above in every
        // state.
        if (!view.contains(QLatin1String(key)))
            view.insert(QLatin1String(key), line(QString(), 12, 1, secondary));
    }
    return view;
}

VelmoraWorkValueViewModel::VelmoraWorkValueViewModel(QObject* parent)
    : QObject(parent), m_clock(new VelmoraDrawingClock(this, [this] { refresh(); })), m_timeZone(QTimeZone::systemTimeZone()),
      m_store(VelmoraWidgetColorPreferences::sharedSuite())
{
    // The timeline is only connected here; it starts ticking when setTimelineActive(true) is
    // called.
    connect(&m_minute, &MinuteTimeline::ticked, this, &VelmoraWorkValueViewModel::refresh);
    watchStore();
}

VelmoraWorkValueViewModel::~VelmoraWorkValueViewModel() = default;

void VelmoraWorkValueViewModel::watchStore()
{
    // Dropping the old connection first means that repeated calls leave one connection at most,
    // and a null store leaves none.
    QObject::disconnect(m_storeConnection);
    if (!m_store)
        return;
    m_storeConnection = connect(m_store.get(), &DefaultsStore::changed, this, [this](const QString& key) {
        if (key == velmora_work_value_keys::plansKey() || key == velmora_work_value_keys::providerKey()
            || key == VelmoraWidgetColorPreferences::storageKey())
            refresh();
    });
}

VelmoraPublishedState* VelmoraWorkValueViewModel::publishedState() const { return m_publishedState; }

void VelmoraWorkValueViewModel::setPublishedState(VelmoraPublishedState* model)
{
    if (model == m_publishedState)
        return;
    // The old model is disconnected before the new one is connected, otherwise both would feed
    // readRelayModel().
    QObject::disconnect(m_relayConnection);
    m_publishedState = model;
    m_relayConnection = velmora_widget_content_source::connectChanges(model, this, &VelmoraWorkValueViewModel::readRelayModel);
    emit inputChanged();
    readRelayModel();
}

void VelmoraWorkValueViewModel::readRelayModel()
{
    // A state given through setContentState() stays in place; relay changes then only cause a
    // redraw.
    if (!m_fixedState)
        m_state = velmora_widget_content_source::read(m_publishedState);
    refresh();
}

void VelmoraWorkValueViewModel::setSurfaceID(int id)
{
    if (id == m_surfaceID)
        return;
    // The surface number plays no part in workOut(), so the cached view still holds and no
    // refresh() is needed.
    m_surfaceID = id;
    emit inputChanged();
}

void VelmoraWorkValueViewModel::setFamily(int family)
{
    // An index outside the list, negative ones included, becomes the small size, so passing one to
    // an object that is already small changes nothing.
    const auto size = velmora_home_widget_size::allCases().value(family, VelmoraHomeWidgetSize::small);
    if (size == m_family)
        return;
    m_family = size;
    emit inputChanged();
    refresh();
}

void VelmoraWorkValueViewModel::setWidth(double width)
{
    if (width == m_width)
        return;
    m_width = width;
    emit inputChanged();
    refresh();
}

void VelmoraWorkValueViewModel::setHeight(double height)
{
    if (height == m_height)
        return;
    m_height = height;
    emit inputChanged();
    refresh();
}

void VelmoraWorkValueViewModel::setSize(const QSizeF& size)
{
    if (size.width() == m_width && size.height() == m_height)
        return;
    // Both sides are stored before the single refresh(), so no view is worked out from the new
    // width with the old height, as could happen with setWidth() followed by setHeight().
    m_width = size.width();
    m_height = size.height();
    emit inputChanged();
    refresh();
}

void VelmoraWorkValueViewModel::setTimelineActive(bool active)
{
    if (active == m_timelineActive)
        return;
    m_timelineActive = active;
    if (active) {
        m_minute.start();
        // Shown again: the minutes it was hidden for are drawn.
        if (m_stale || drawnMinute() != m_viewMinute)
            refresh();
    } else {
        m_minute.stop();
    }
    emit inputChanged();
}

void VelmoraWorkValueViewModel::setContentState(const std::optional<VelmoraContentState>& state)
{
    m_fixedState = true;
    m_state = state;
    refresh();
}

void VelmoraWorkValueViewModel::setClock(const Clock& clock)
{
    // The drawing clock stays the same object and only its source changes, so its refresh callback
    // keeps working; the given clock is held by address and must stay alive while in use.
    m_clock->setBase(&clock);
    refresh();
}

void VelmoraWorkValueViewModel::setTimeZone(const QTimeZone& timeZone)
{
    m_timeZone = timeZone;
    refresh();
}

void VelmoraWorkValueViewModel::setStore(std::shared_ptr<DefaultsStore> store)
{
    m_store = std::move(store);
    // The connection handle still belongs to the old store at this point, and watchStore() drops
    // it before listening to the new one.
    watchStore();
    refresh();
}

void VelmoraWorkValueViewModel::refresh()
{
    // Marked before either early return, so a view read later is worked out afresh even when no
    // signal was sent for this change.
    m_stale = true;
    // Built by QML, the view is announced once, when every binding is set and the surface has an
    // area.
    if (m_build.building())
        return;
    // Without an area the sizes are probably still on their way from the layout, so the signal
    // waits one turn and can cover them too.
    if (m_build.builtByQml() && !hasArea()) {
        announceOnNextTurn();
        return;
    }
    emit changed();
}

void VelmoraWorkValueViewModel::announceOnNextTurn()
{
    m_build.onNextTurn(this, [this] {
        // If view() was worked out in the meantime, the map is current again and a signal would
        // only make the bindings read it twice.
        if (m_stale)
            emit changed();
    });
}

void VelmoraWorkValueViewModel::classBegin() { m_build.begin(); }

void VelmoraWorkValueViewModel::componentComplete()
{
    m_build.complete();
    // A view read after the last input came in holds already.
    if (!m_stale)
        return;
    if (!hasArea()) {
        announceOnNextTurn();
        return;
    }
    emit changed();
}

// The same division by 60,000 ms as in workOut(), so the two minutes can be compared: 119,999 ms
// is minute 1 and 120,000 ms is minute 2.
qint64 VelmoraWorkValueViewModel::drawnMinute() const { return m_clock->nowEpochMilliseconds() / 60'000; }

QVariantMap VelmoraWorkValueViewModel::view() const
{
    if (!m_stale)
        return m_view;
    // A binding may read the view before the sizes are known. It gets a complete map with all its
    // keys, but `m_stale` stays true, so a later read with an area replaces it with the real one.
    if (m_build.building() && !hasArea()) {
        if (m_view.isEmpty()) {
            // One stand-in per size of widget.
            static QHash<int, QVariantMap> standIns;
            auto found = standIns.find(int(m_family));
            if (found == standIns.end())
                found = standIns.insert(int(m_family), workOut());
            m_view = *found;
        }
        return m_view;
    }
    // The flag is cleared only after the work is done; until the next refresh() each read returns
    // this map.
    m_view = workOut();
    m_stale = false;
    return m_view;
}

QVariantMap VelmoraWorkValueViewModel::workOut() const
{
    VelmoraWorkValueViewInputs in;
    const QString plansText = m_store ? m_store->string(velmora_work_value_keys::plansKey()).value_or(QString()) : QString();
    // The provider has to be settled first, because the plan is looked up under it. Without a
    // store the provider is codex and there is no stored plan.
    in.provider = velmora_work_value_keys::resolvedProvider(
        m_store ? m_store->string(velmora_work_value_keys::providerKey()) : std::nullopt);
    in.plan = velmora_work_value_plan::storedPlan(in.provider, plansText);
    // With no state the usage stays empty, and a chosen plan then shows "Waiting for usage"
    // instead of an estimate.
    if (m_state)
        in.usage = m_state->usageSnapshot(in.provider);
    in.date = m_clock->now();
    in.size = m_family;
    in.width = m_width;
    in.height = m_height;
    in.locale = velmora_language::locale(velmora_language::current());
    in.timeZone = m_timeZone;
    ++m_computations;
    // Taken from the date that was drawn and not from a second clock reading, which could already
    // be in the next minute and hide a needed redraw.
    m_viewMinute = in.date.toMSecsSinceEpoch() / 60'000;
    return velmoraWorkValueView(in);
}

} // namespace velmora

#include "moc_velmora_work_value_view_model.cpp"
