/*
 * Turns usage, reset credits, the current time and a surface size into flat maps of texts, sizes,
 * colours and positions that QML binds to. A setter stores its value and calls recompute(), which
 * marks the card stale and then lays it out, leaves it to componentComplete() or puts it off to
 * the next turn. Each layout goes through computeNow(), which picks the data source, packs a
 * Context and calls the subclass's compute(). The stale flag ties these paths together: whichever
 * lays the card out first clears it, so later ones can skip the work. Two of the cards carry a
 * ResetDrawing under "drawing", which the painted item at the end compares by value before
 * repainting.
 */
#include "VelmoraRelay/reset_views/velmora_reset_surface_model.h"

#include <QHash>

#include "VelmoraRelay/widgets/velmora_widget_header.h"

#include "VelmoraRelay/model/velmora_text_fit.h"
#include "VelmoraRelay/model/codex_rate_limit_results.h"
#include "VelmoraRelay/model/codex_reset_credit_expiry_summary.h"
#include "VelmoraRelay/model/codex_usage_sample.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/reset_time.h"
#include "VelmoraRelay/view_kit/velmora_banded_painted_node.h"
#include "VelmoraRelay/view_kit/velmora_drawing_clock.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/published_state/velmora_published_state.h"
#include "VelmoraRelay/reset/codex_race_to_reset.h"
#include "VelmoraRelay/reset/codex_reset_guidance.h"
#include "VelmoraRelay/reset_views/velmora_race_to_reset_layout.h"
#include "VelmoraRelay/reset_views/velmora_reset_cards.h"
#include "VelmoraRelay/reset_views/velmora_reset_credit_schedule_layout.h"
#include "VelmoraRelay/reset_views/velmora_reset_guidance_layout.h"
#include "VelmoraRelay/widgets/velmora_widget_accessibility.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include <QPainter>

#include <utility>

namespace velmora {

namespace {

// Replaces the alpha rather than scaling it, so a colour that is already translucent ends up at
// exactly `opacity`. The colour is taken by value and the caller's stays as it was.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// The provider `state`'s displayed state shows, as the widgets read it; Codex without one.
AgentProvider shownProvider(const VelmoraPublishedState* state)
{
    const std::optional<VelmoraContentState> displayed = state ? state->displayedState() : std::nullopt;
    if (!displayed)
        return AgentProvider::codex;
    return velmora_widget_accessibility::effectiveProvider(displayed->selectedUsageProvider, *displayed);
}

} // namespace

// The clock's callback reaches the pure virtual compute() through recompute(), so it must not fire
// before the subclass is fully constructed. Nothing is laid out here: m_stale starts true and the
// first read or recompute does the work.
VelmoraResetSurfaceModel::VelmoraResetSurfaceModel(QObject* parent)
    : QObject(parent), m_clock(new VelmoraDrawingClock(this, [this] { recompute(); })), m_timeZone(QTimeZone::systemTimeZone()),
      m_measure(systemResetTextMeasure())
{
}

VelmoraResetSurfaceModel::~VelmoraResetSurfaceModel() = default;

VelmoraPublishedState* VelmoraResetSurfaceModel::publishedState() const { return m_publishedState; }

// Moves the model from one state to another, or to none with null. The old connections are cut
// first, as otherwise the former state would keep triggering layouts here.
void VelmoraResetSurfaceModel::setPublishedState(VelmoraPublishedState* state)
{
    if (state == m_publishedState)
        return;
    for (QMetaObject::Connection& connection : m_stateConnections)
        QObject::disconnect(connection);
    m_publishedState = state;
    if (state) {
        // Three signals recompute directly. The displayed state goes through
        // onDisplayedStateChanged() instead, which lets through only a change of the shown
        // provider.
        m_stateConnections = {
            connect(state, &VelmoraPublishedState::usageChanged, this, &VelmoraResetSurfaceModel::recompute),
            connect(state, &VelmoraPublishedState::enabledProvidersChanged, this, &VelmoraResetSurfaceModel::recompute),
            connect(state, &VelmoraPublishedState::resetChanged, this, &VelmoraResetSurfaceModel::recompute),
            connect(state, &VelmoraPublishedState::displayedStateChanged, this,
                    &VelmoraResetSurfaceModel::onDisplayedStateChanged)};
    }
    // Has to be set before recompute(), because relayInputs() reads this cached provider and does
    // not ask the state again.
    m_shownProvider = shownProvider(state);
    emit inputsChanged();
    recompute();
}

void VelmoraResetSurfaceModel::setSurfaceID(int id)
{
    if (id == m_surfaceID)
        return;
    m_surfaceID = id;
    emit inputsChanged();
    recompute();
}

void VelmoraResetSurfaceModel::setFamily(int family)
{
    // `family` is an index into allCases(), and a number outside the list falls back to large. The
    // comparison below uses the resolved size, so an out-of-range number given to a large surface
    // changes nothing.
    const auto size = velmora_home_widget_size::allCases().value(family, VelmoraHomeWidgetSize::large);
    if (size == m_family)
        return;
    m_family = size;
    emit inputsChanged();
    recompute();
}

void VelmoraResetSurfaceModel::setWidth(qreal width)
{
    if (width == m_width)
        return;
    m_width = width;
    emit inputsChanged();
    recompute();
}

void VelmoraResetSurfaceModel::setHeight(qreal height)
{
    if (height == m_height)
        return;
    m_height = height;
    emit inputsChanged();
    recompute();
}

void VelmoraResetSurfaceModel::setSize(const QSizeF& size)
{
    if (size.width() == m_width && size.height() == m_height)
        return;
    // Both sides are stored before anything is announced, so a handler of inputsChanged never sees
    // the new width with the old height.
    m_width = size.width();
    m_height = size.height();
    emit inputsChanged();
    recompute();
}

// Fixed inputs win over the relay's, but not over the sample data: see the order in computeNow().
// There is no equality check, so each call recomputes, and no setter here clears them again.
void VelmoraResetSurfaceModel::setInputs(const ResetSurfaceInputs& inputs)
{
    m_fixedInputs = inputs;
    recompute();
}

// Only the address is passed on, so give it a clock that lives as long as the model, not a
// temporary.
void VelmoraResetSurfaceModel::setClock(const Clock& clock)
{
    m_clock->setBase(&clock);
    recompute();
}

void VelmoraResetSurfaceModel::setTimeZone(const QTimeZone& timeZone)
{
    m_timeZone = timeZone;
    recompute();
}

void VelmoraResetSurfaceModel::setTextMeasure(ResetTextMeasure measure)
{
    m_measure = std::move(measure);
    recompute();
}

// Computes even when the card is not stale, since time alone may have changed a countdown. Unlike
// recompute() it announces only a real difference. That rests on comparing the maps entry by
// entry, so a custom type put into a card needs an equality operator, or each tick would count as
// a change.
void VelmoraResetSurfaceModel::tick()
{
    QVariantMap card = computeNow();
    m_stale = false;
    if (card == m_card)
        return;
    m_card = std::move(card);
    emit cardChanged();
}

void VelmoraResetSurfaceModel::onDisplayedStateChanged()
{
    const AgentProvider shown = shownProvider(m_publishedState.data());
    // Stores the new provider and compares the old one with it in a single step, so the cache is
    // up to date before recompute() reads it.
    if (std::exchange(m_shownProvider, shown) != shown)
        recompute();
}

// The usage is asked for Codex whichever provider is shown. The shown provider travels beside it
// in `provider`, and the layouts receive both. Without a published state the usage, credits and
// signal stay empty, which the compute() methods must cope with.
ResetSurfaceInputs VelmoraResetSurfaceModel::relayInputs() const
{
    ResetSurfaceInputs inputs;
    inputs.provider = m_shownProvider;
    if (const VelmoraPublishedState* state = m_publishedState.data()) {
        inputs.usage = state->usage(AgentProvider::codex, reset_time::wholeSeconds(m_clock->nowSecondsSinceEpoch()));
        if (const auto& reset = state->reset()) {
            inputs.credits = reset->credits;
            inputs.signal = reset->signal;
        }
    }
    return inputs;
}

void VelmoraResetSurfaceModel::setSample(bool sample)
{
    if (sample == m_sample)
        return;
    m_sample = sample;
    emit inputsChanged();
    recompute();
}

// Only the usage sample is built around `now`; the credits and the signal take no time. Subclasses
// override this where their card needs credits placed relative to the current time.
ResetSurfaceInputs VelmoraResetSurfaceModel::sampleInputs(std::int64_t now) const
{
    return {codex_usage_snapshot::sample(now), reset_catalog_preview::sampleCredits(), reset_catalog_preview::sampleSignal(),
            AgentProvider::codex};
}

QVariantMap VelmoraResetSurfaceModel::computeNow(const ResetTextMeasure* measure) const
{
    ++m_computations;
    const double now = m_clock->nowSecondsSinceEpoch();
    // This computer with no provider switched on: the pages preview the built-in sample, and so
    // do the reset surfaces on them.
    const VelmoraPublishedState* state = m_publishedState.data();
    const bool previews = m_sample || (state && !state->hasEnabledProvider());
    // The order of precedence is the sample flag or a state with no provider enabled, then fixed
    // inputs, then the relay. With no published state at all the second test is false, so fixed
    // inputs or empty relay inputs are used.
    const ResetSurfaceInputs inputs = previews        ? sampleInputs(reset_time::wholeSeconds(now))
                                      : m_fixedInputs ? *m_fixedInputs
                                                      : relayInputs();
    // Context holds references to `inputs` and to the text measure, so it is valid only during
    // this call and compute() must not keep it. Both arms of the last choice are const lvalues, so
    // the reference binds to the measure itself and not to a temporary copy.
    const Context context{inputs,
                          now,
                          m_family,
                          QSizeF(m_width, m_height),
                          velmora_language::locale(velmora_language::current()),
                          m_timeZone,
                          measure ? *measure : m_measure};
    return compute(context);
}

const QVariantMap& VelmoraResetSurfaceModel::card() const
{
    if (!m_stale)
        return m_card;
    if (m_build.building() && !hasArea()) {
        if (m_card.isEmpty()) {
            // One stand-in per kind (and the family and sample, which may change what it holds).
            static QHash<QString, QVariantMap> standIns;
            // The table is shared by all subclasses, so the key needs the class name, which the
            // virtual metaObject() gives for the concrete type. An input that changes which keys a
            // card holds would have to join the key too.
            const QString kind = QString::fromLatin1(metaObject()->className()) + QString::number(int(m_family))
                                 + (m_sample ? u's' : u'-');
            auto found = standIns.find(kind);
            if (found == standIns.end()) {
                // Never drawn: its texts are measured roughly, without the desktop's fonts.
                const ResetTextMeasure rough = [](const QString& text, double size, int) {
                    // Ten characters at size 11 come out 0.6 × 11 × 10 = 66 wide, with 8.8 and 2.2
                    // for the other two metrics, which add up to the size.
                    return ResetTextMetrics{0.6 * size * double(text.size()), 0.8 * size, 0.2 * size};
                };
                // Only the first surface of a kind pays for this layout and counts it in
                // computations(); later ones take the stored map.
                found = standIns.insert(kind, computeNow(&rough));
            }
            m_card = *found;
        }
        return m_card;
    }
    m_card = computeNow();
    m_stale = false;
    return m_card;
}

// Marks the card stale before any early return, so a read in between does not get the old card. A
// surface not built by QML is laid out at once, even with no area, and cardChanged is emitted
// without comparing.
void VelmoraResetSurfaceModel::recompute()
{
    m_stale = true;
    // A binding that reads the card meanwhile gets the card of the inputs set so far; the one of
    // all of them follows at the end.
    if (m_build.building())
        return;
    // Avoids a layout at zero size. If width 300 arrives and then height 200 in the same turn, the
    // first call only schedules, the second lays out at 300 × 200, and the scheduled one finds
    // nothing stale.
    if (m_build.builtByQml() && !hasArea()) {
        layOutOnNextTurn();
        return;
    }
    m_card = computeNow();
    m_stale = false;
    emit cardChanged();
}

void VelmoraResetSurfaceModel::layOut()
{
    QVariantMap card = computeNow();
    m_stale = false;
    if (card == m_card)
        return;
    m_card = std::move(card);
    emit cardChanged();
}

void VelmoraResetSurfaceModel::layOutOnNextTurn()
{
    m_build.onNextTurn(this, [this] {
        // A read of card(), a tick or a later setter may have laid the card out in the meantime.
        // If none did, this does so even without an area, so the wait ends here.
        if (m_stale)
            layOut();
    });
}

// Called by the QML engine before it sets the first property, so the setters that follow only mark
// the card stale until componentComplete().
void VelmoraResetSurfaceModel::classBegin() { m_build.begin(); }

void VelmoraResetSurfaceModel::componentComplete()
{
    // Building has to end before anything else, as card() and recompute() would otherwise still
    // take their building paths.
    m_build.complete();
    // The card read after the last input came in holds; a surface without an area yet (its host
    // lays it out next) waits for it.
    if (!m_stale)
        return;
    if (!hasArea()) {
        layOutOnNextTurn();
        return;
    }
    layOut();
}

// ---- Race to reset ----

VelmoraRaceToResetModel::VelmoraRaceToResetModel(QObject* parent)
    : VelmoraResetSurfaceModel(parent), m_expiryColor(VelmoraSystemColor::cyan())
{
}

void VelmoraRaceToResetModel::setExpiryColor(const QColor& color)
{
    if (color == m_expiryColor)
        return;
    m_expiryColor = color;
    emit inputsChanged();
    recompute();
}

// Builds the race state, then lets the layout do all the placing; this method supplies measures
// and colours and flattens the result. The signal input is not used.
QVariantMap VelmoraRaceToResetModel::compute(const Context& context) const
{
    const auto state = CodexRaceToReset::make(context.inputs.usage, context.inputs.credits, context.inputs.provider,
                                              context.now);
    const auto colors = raceToResetColors(m_expiryColor);
    // The header row as the card's header lays it out (its title's line where its script sets
    // taller lines).
    const double width = context.area.width();
    // The layout calls this back with the title and point size it has chosen, so the space it
    // reserves matches what the header code really takes up, for example when a title wraps or
    // shrinks.
    const auto headerHeight = [width](const QString& title, double pointSize) {
        VelmoraWidgetHeaderInput header;
        header.title = title;
        header.size = pointSize;
        header.availableWidth = width;
        return layoutWidgetHeader(header, systemHeaderTextWidth(), systemHeaderLineHeight()).frameHeight;
    };
    const auto c = layoutRaceToResetCard({state, context.area.width(), context.area.height(), context.size,
                                          context.locale, context.timeZone, colors, context.measure, headerHeight,
                                          systemLineHeight()});
    const auto& t = c.track;
    // The keys are the contract with the QML, which looks them up by name: renaming one here
    // leaves its binding undefined without a compile error. The status line may shrink to 65 % of
    // its size, so 12 points may go down to 7.8.
    return {
        {"compactHeight", c.compactHeight},
        {"narrow", c.narrow},
        {"hasPlan", c.hasPlan},
        {"spacing", c.spacing},
        {"title", c.title},
        {"headerSize", c.headerSize},
        {"usageColor", colors.usage},
        {"expiryColor", colors.expiry},
        {"paceColor", colors.pace},
        {"secondaryColor", withOpacity(VelmoraSystemColor::white(), 0.6)},
        {"accessibilityLabel", c.accessibilityLabel},
        {"flagSymbol", QStringLiteral("flag.checkered")},
        {"flagSource", velmora_symbol_image::url(u"flag.checkered", colors.expiry)},
        {"flagSize", c.flagSize},
        {"headline", c.headline},
        {"headlineSize", c.headlineSize},
        {"detail", c.detail},
        {"detailSize", c.detailSize},
        {"showsDetail", c.showsDetail},
        {"countdown", c.countdown},
        {"countdownSize", c.countdownSize},
        // One line that may shrink to 60 % of its own size.
        {"countdownMinimumSize", c.countdownMinimumSize},
        {"countdownCaption", c.countdownCaption},
        {"countdownCaptionSize", c.countdownCaptionSize},
        {"trackAreaHeight", c.trackAreaHeight},
        {"percentLeft", c.percentLeft},
        {"percentLeftSize", c.percentLeftSize},
        {"leftSuffix", c.leftSuffix},
        {"leftSuffixSize", c.leftSuffixSize},
        {"statusLine", c.statusLine},
        {"statusSize", c.statusSize},
        {"statusMinimumSize", c.statusSize * 0.65},
        {"showsGuidance", c.showsGuidance},
        {"guidance", c.guidance},
        {"finishBy", c.finishBy},
        {"finishByColor", c.finishByColor},
        {"startCaption", c.startCaption},
        {"startDate", c.startDate},
        {"nowCaption", c.nowCaption},
        {"expiresCaption", c.expiresCaption},
        {"usedText", c.usedText},
        {"timeText", c.timeText},
        {"bufferText", c.bufferText},
        {"labelSize", t.labelPointSize},
        {"nowLabelSize", t.nowLabelPointSize},
        {"startCaptionSize", c.startCaptionPointSize},
        {"startDateSize", c.startDatePointSize},
        {"startCaptionLineHeight", c.startCaptionLineHeight},
        {"startDateLineHeight", c.startDateLineHeight},
        {"startLabelWidth", t.startLabelWidth},
        {"startLabelY", t.startLabelY},
        {"startLabelSpacing", t.startLabelSpacing},
        {"nowLabelX", t.nowLabelX},
        {"showsBottomRow", c.hasPlan && t.showsBottomRow},
        {"bottomRowY", t.bottomRowY},
        {"drawing", QVariant::fromValue(t.drawing)},
    };
}

// The credits are placed relative to `now`, so the sample race stays under way at whatever time it
// is drawn. No signal is given because compute() does not read one.
ResetSurfaceInputs VelmoraRaceToResetModel::sampleInputs(std::int64_t now) const
{
    return {codex_usage_snapshot::sample(now), CodexRaceToReset::previewCredits(double(now)), std::nullopt,
            AgentProvider::codex};
}

// ---- Pacing guidance ----

QVariantMap VelmoraResetGuidanceModel::compute(const Context& context) const
{
    // Empty when there is nothing to advise. The panel is laid out all the same, and "hasGuidance"
    // and "plannerPlan" below pass the difference on.
    const auto guidance =
        CodexResetGuidance::make(context.inputs.usage, context.inputs.credits, context.inputs.provider, context.now);
    // The inset is taken off both sides. A surface smaller than twice the inset gives a canvas of
    // zero, never a negative one.
    const QSizeF canvas(std::max(context.area.width() - 2 * kGuidanceCanvasInset, 0.0),
                        std::max(context.area.height() - 2 * kGuidanceCanvasInset, 0.0));
    const auto panel = layoutGuidancePanel(
        {guidance, context.inputs.provider, context.size, canvas, {context.measure, context.locale, context.timeZone},
         context.inputs.usage && codex_usage_snapshot::needsSignIn(*context.inputs.usage)});
    const bool large = context.size == VelmoraHomeWidgetSize::large || context.size == VelmoraHomeWidgetSize::extraLarge;
    return {
        {"title", localizedText(u"Pacing Guidance")},
        {"headerSize", large ? 13 : 11},
        {"headerColor", VelmoraSystemColor::white()},
        {"inset", kGuidanceCanvasInset},
        {"accessibilityLabel", panel.accessibilityLabel},
        {"hasGuidance", guidance.has_value()},
        {"drawing", QVariant::fromValue(panel.drawing)},
        // What a tap hands to the reset planner: the guidance, or nothing (the planner then says
        // it is unavailable).
        {"plannerPlan", guidance ? QVariant::fromValue(*guidance) : QVariant()},
        {"openPlannerActionName", localizedText(u"Open reset planner")},
    };
}

// ---- Credit schedule ----

void VelmoraResetCreditScheduleModel::setShowsAll(bool showsAll)
{
    if (showsAll == m_showsAll)
        return;
    m_showsAll = showsAll;
    emit inputsChanged();
    recompute();
}

// Changes only the labelling: the preview tag, the width left for the title, and the shorter title
// in the compact arrangement. The credits still come from the usual inputs; setSample() is what
// replaces them.
void VelmoraResetCreditScheduleModel::setIsPreview(bool preview)
{
    if (preview == m_isPreview)
        return;
    m_isPreview = preview;
    emit inputsChanged();
    recompute();
}

// Only credits are filled in, since this card's compute() reads nothing else but the provider.
ResetSurfaceInputs VelmoraResetCreditScheduleModel::sampleInputs(std::int64_t now) const
{
    return {std::nullopt, expiryPreviewCredits(now), std::nullopt, AgentProvider::codex};
}

// Works in two stages: first the counts of rows and status lines, from which the layout decides
// the arrangement, then the texts and positions for that arrangement. With showsAll set, the
// arrangement flags are all false and fixed sizes replace most of the layout's.
QVariantMap VelmoraResetCreditScheduleModel::compute(const Context& context) const
{
    const auto& snapshot = context.inputs.credits;
    const auto now = reset_time::wholeSeconds(context.now);
    const auto summary = expirySummary(snapshot, context.inputs.provider, context.now);
    const auto rows = summary.credits;
    // The status lines depend on whether the card is compact, while the layout that decides this
    // needs their number. The height breaks the circle: 180 points counts as compact here, 200
    // does not. From here on `compact` comes from the layout itself.
    const bool compactProbe = !m_showsAll && context.area.height() < 200;
    const QStringList status =
        resetCreditScheduleStatusLines(snapshot, summary, context.inputs.provider, now, compactProbe);
    const auto layout = layoutResetCreditSchedule(context.area.width(), context.area.height(), rows.size(),
                                                  status.size(), context.size);
    // Compact and wide can both be true, and wide then decides the arrangement while compact still
    // picks the smaller fonts and gaps. Regular is what remains when neither holds.
    const bool compact = !m_showsAll && layout.isCompact;
    const bool wide = !m_showsAll && layout.isWide;
    const bool regular = !m_showsAll && !wide && !compact;

    // The rows the list shows: all of them in the compact arrangement and the complete list, the
    // rows after the hero otherwise.
    const qsizetype firstListRow = (m_showsAll || (compact && !wide)) ? 0 : 1;
    // With 5 credits and a hero, 4 are listed; if 2 of them fit, the footer says "+2 more". With
    // no credits the difference is -1, which is raised to 0; qsizetype is signed, so it does not
    // wrap around.
    const qsizetype listed = std::max<qsizetype>(rows.size() - firstListRow, 0);
    const qsizetype visible = m_showsAll ? listed : layout.visibleRowCount;
    QVariantList rowItems;
    // The second bound matters because the layout's row count may exceed what exists: with 3
    // credits, a hero and room for 5, only rows 1 and 2 are taken.
    for (qsizetype i = firstListRow; i < firstListRow + visible && i < rows.size(); ++i) {
        const auto texts = resetCreditRowTexts(rows[i], context.locale, context.timeZone);
        // The name is numbered by position in the list, not by credit, and is formed before the
        // append. With a hero the first listed credit is rows[1], yet it is called
        // resetCreditRow0.
        rowItems.append(QVariantMap{{"date", texts.date},
                                    {"time", texts.time},
                                    {"objectName", QStringLiteral("resetCreditRow%1").arg(rowItems.size())}});
    }
    const bool rowCompactStyle = m_showsAll || compact;
    // The keys exist even without credits, so the text measuring below and the QML get empty
    // strings rather than missing entries.
    QVariantMap hero{{"relative", QString()}, {"date", QString()}, {"time", QString()}};
    if (!rows.isEmpty()) {
        const auto texts = resetCreditHeroTexts(rows.first(), now, context.locale, context.timeZone);
        hero = {{"relative", texts.relative}, {"date", texts.date}, {"time", texts.time}};
    }
    const bool compactHeader = compact;
    // Sample data is tagged as a preview even when isPreview was not set.
    const bool preview = m_isPreview || sample();
    // Where the hero and the list sit in the body: the wide arrangement puts the list right of a
    // hero 36 % of the width wide and a divider; the regular one puts it under the hero.
    const double width = std::max(context.area.width(), 0.0);
    const double wideGap = compact ? 12 : 16;
    const double heroWidth = wide ? width * 0.36 : width;
    double rowsX = 0;
    double rowsY = 0;
    // For a width of 400 that is not compact, the hero is 144 wide, the divider sits at 160 and
    // the rows start at 144 + 16 + 1 + 16 = 177, leaving them 223. The other branches keep x at 0
    // and move the rows down; a compact card without the next-expiry line leaves them at the top.
    if (wide)
        rowsX = heroWidth + wideGap + 1 + wideGap;
    else if (regular)
        rowsY = layout.heroHeight + layout.spacing;
    else if (compact && layout.showsNextExpiryLine)
        rowsY = layout.heroHeight + layout.spacing;
    const QColor secondary = withOpacity(VelmoraSystemColor::white(), 0.6);
    QStringList statusLines = status;
    QString completeSummary;
    // The complete list has no status lines. It shows the summary only if it says more than the
    // default phrase. Both sides of the comparison are localized text, so they have to come from
    // the same language.
    if (m_showsAll) {
        statusLines.clear();
        if (summary.text != localizedText(u"Earliest expiry first"))
            completeSummary = summary.text;
    }
    // The compact next-expiry line: "Next expiry", 4 points, the day, on one line at 11 points;
    // in a wider desktop font the line gives way a little in size before the caption is cut.
    const QString nextExpiryCaption = localizedText(u"Next expiry");
    // The measured width must mirror how QML builds the line, with a regular caption, a gap of 4
    // and semibold relative text, or the fitted size will be wrong. Without credits the relative
    // text is empty and adds only its own measure.
    const double nextExpiryLineSize = velmora_text_fit::fittedSize(
        [&](double size) {
            return context.measure(nextExpiryCaption, size, kResetRegular).width + 4
                   + context.measure(hero.value(QStringLiteral("relative")).toString(), size, kResetSemibold).width;
        },
        width, 11);
    // Each status line is one line at 11 points that gives way a little in size before it is cut.
    QVariantList statusLineSizes;
    // Runs parallel to statusLines and statusLineSizes, so an index means the same line in all
    // three. An entry is true when the line is still too wide at its fitted size; a width of zero,
    // before the surface has an area, does not count as a cut.
    QVariantList statusLineCuts;
    for (const QString& line : statusLines) {
        const auto widthAt = [&](double size) { return context.measure(line, size, kResetRegular).width; };
        const double size = velmora_text_fit::fittedSize(widthAt, width, 11);
        statusLineSizes << size;
        statusLineCuts << (width > 0 && widthAt(size) > width);
    }
    // Some entries are filled even when they do not apply and rely on their "shows" flag:
    // "moreText" reads "+0 more" when all rows fit, and "showsMore" hides it. In the complete list
    // the height follows the rows, so 4 rows of 29 make 116. The hero text may shrink to 80 %,
    // from 30 to 24 or from 18 to 14.4.
    return {
        {"showsAll", m_showsAll},
        {"arrangement", m_showsAll ? QStringLiteral("complete")
                                   : wide ? QStringLiteral("wide")
                                          : compact ? QStringLiteral("compact") : QStringLiteral("regular")},
        {"title", localizedText(compactHeader && preview ? u"Expiry" : u"Credit Expiry")},
        {"symbol", QStringLiteral("calendar.badge.clock")},
        {"headerTitleWidth", std::max(width - (preview ? 4 + context.measure(localizedText(u"Preview"), 11, kResetRegular).width : 0.0), 0.0)},
        {"usageColor", VelmoraWidgetColorPreferences::usageColor()},
        {"secondaryColor", secondary},
        {"hairlineColor", withOpacity(VelmoraSystemColor::white(), 0.08)},
        {"dividerColor", withOpacity(VelmoraSystemColor::white(), 0.12)},
        {"showsPreviewTag", preview},
        {"previewTag", localizedText(u"Preview")},
        {"headerHeight", layout.headerHeight},
        {"spacing", m_showsAll ? 12.0 : layout.spacing},
        {"hasRows", !rows.isEmpty()},
        {"bodyHeight", layout.bodyHeight},
        {"heroHeight", layout.heroHeight},
        {"showsHero", !rows.isEmpty() && (wide || regular)},
        {"arrangementHeight", m_showsAll ? rowItems.size() * 29.0 : layout.bodyHeight},
        {"heroCompact", compact},
        {"heroWidth", heroWidth},
        {"heroSpacing", compact ? 2 : 6},
        {"showsDivider", wide && !rows.isEmpty()},
        {"dividerX", heroWidth + wideGap},
        {"rowsX", rowsX},
        {"rowsY", rowsY},
        {"rowsWidth", std::max(width - rowsX, 0.0)},
        {"nextExpiryCaption", nextExpiryCaption},
        {"nextExpiryLineSize", nextExpiryLineSize},
        {"showsNextExpiryCaption", !compact},
        {"heroRelativeSize", compact ? 18 : 30},
        {"heroRelativeMinimumSize", compact ? 18 * 0.8 : 30 * 0.8},
        {"hero", hero},
        {"showsNextExpiryLine", !m_showsAll && compact && !wide && layout.showsNextExpiryLine},
        {"rows", rowItems},
        {"rowHeight", m_showsAll ? 29.0 : layout.rowHeight},
        {"rowDateSize", rowCompactStyle ? 12 : 18},
        {"rowTimeSize", rowCompactStyle ? 11 : 13},
        {"showsMore", !m_showsAll && visible < listed},
        {"moreText", localizedFormat(u"+%@ more", {QString::number(listed - visible)})},
        {"statusLines", statusLines},
        {"statusLineSizes", statusLineSizes},
        {"statusLineCuts", statusLineCuts},
        {"summaryLabel", summary.text},
        {"completeSummary", completeSummary},
    };
}

// ---- Drawing item ----

VelmoraResetDrawingItem::VelmoraResetDrawingItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

// Two drawings are compared by value, and two invalid variants count as the same. Anything else is
// a change, including going from a drawing to none, which has to repaint to remove the old
// picture.
void VelmoraResetDrawingItem::setDrawing(const QVariant& drawing)
{
    // A clock tick or a publication that lays out the same picture again paints nothing: every
    // repaint of a chart this size costs a pass of the rasteriser and its helper threads.
    const bool same = drawing.canConvert<ResetDrawing>() && m_drawing.canConvert<ResetDrawing>()
                          ? drawing.value<ResetDrawing>() == m_drawing.value<ResetDrawing>()
                          : drawing.isValid() == m_drawing.isValid() && !drawing.isValid();
    if (same)
        return;
    m_drawing = drawing;
    emit drawingChanged();
    update();
}

void VelmoraResetDrawingItem::paint(QPainter* painter)
{
    ++m_paintCount;
    // Without a drawing nothing is painted, but the pass is still counted.
    if (m_drawing.canConvert<ResetDrawing>())
        paintResetDrawingInBands(*painter, m_drawing.value<ResetDrawing>(), QRectF(QPointF(0, 0), size()));
}

QSGNode* VelmoraResetDrawingItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData* data)
{
    if (drawsPaintedItemInBands(*this))
        return updateBandedPaintedNode(*this, old);
    // The node returned comes back as `old` on the next update, so it has to return to the branch
    // that created it.
    return QQuickPaintedItem::updatePaintNode(old, data);
}

} // namespace velmora

#include "moc_velmora_reset_surface_model.cpp"
