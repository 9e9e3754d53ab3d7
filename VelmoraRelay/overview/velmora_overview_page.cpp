/*
 * Turns a saved overview layout, a content state and the page width into what the overview draws:
 * a hero band and two card models, one for the cards on the page and one for the removed cards
 * offered while customizing. Layout inputs go through rearrange, which plans the grid, fills in
 * each card's edit controls and updates the models; state, clock and provider inputs go through
 * recomputeContent, which signals just the groups that changed. Edits work on previews held in
 * m_edit and leave as a save signal; the layout itself changes when the new encoded value comes
 * back through setLayoutRawValue. Code that changes edit or host state therefore ends in
 * followCustomization, or relies on that round trip to redraw.
 */
#include "VelmoraRelay/overview/velmora_overview_page.h"

#include "VelmoraRelay/widgets/velmora_surface_views.h"

#include "VelmoraRelay/published_state/velmora_published_state.h"

#include "VelmoraRelay/atmosphere/atmosphere_pace_headroom.h"

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/codex_orbit_budget_ring.h"
#include "VelmoraRelay/model/codex_usage_sample.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/overview/velmora_overview_hero_allowance.h"
#include "VelmoraRelay/overview/velmora_packed_overview_plan.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"

#include <QLocale>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

namespace velmora {

namespace {

// Maps the presentation chosen for a card's frame to the home widget size whose view it shows, as
// an int that can go through the model. There is no size of its own for the wide presentation, so
// it shares extraLarge. An absent presentation stays absent, which data() reports as -1.
std::optional<int> familyOf(std::optional<VelmoraOverviewInAppPresentation> presentation)
{
    if (!presentation)
        return std::nullopt;
    switch (*presentation) {
    case VelmoraOverviewInAppPresentation::widgetSmall:
        return static_cast<int>(VelmoraHomeWidgetSize::small);
    case VelmoraOverviewInAppPresentation::widgetMedium:
        return static_cast<int>(VelmoraHomeWidgetSize::medium);
    case VelmoraOverviewInAppPresentation::widgetLarge:
        return static_cast<int>(VelmoraHomeWidgetSize::large);
    case VelmoraOverviewInAppPresentation::widgetWide:
    case VelmoraOverviewInAppPresentation::widgetExtraLarge:
        return static_cast<int>(VelmoraHomeWidgetSize::extraLarge);
    }
    return std::nullopt;
}

// Builds the parts of a card that do not depend on editing; rearrange fills in the controls
// afterwards. A null descriptor is allowed: the card then has no family, an empty label and the
// smaller radius of 18.
VelmoraOverviewCard cardOf(const VelmoraSurfaceDescriptor* descriptor, VelmoraSurfaceID surface, VelmoraOverviewSpan span,
                           const QRectF& frame, const QUrl& viewUrl)
{
    VelmoraOverviewCard card;
    card.surfaceID = surface;
    card.objectName = QStringLiteral("overview-card-") + rawValue(surface);
    card.viewUrl = viewUrl;
    card.frame = frame;
    // Primary follows the catalog's default span, not the span the card has now, so a card that is
    // wide by default keeps its radius of 22 after being resized to small.
    card.isPrimary = descriptor && descriptor->overview.defaultSpan == VelmoraOverviewSpan::wide;
    card.cornerRadius = card.isPrimary ? 22 : 18;
    if (descriptor) {
        // The family depends on the real frame as well as the span, so the same span can show
        // another widget size when the page gets wider or narrower.
        card.family = familyOf(descriptor->overviewFit.presentation(span, frame.width(), frame.height()));
        card.accessibleLabel = descriptor->displayName;
    }
    return card;
}

} // namespace

namespace velmora_overview_page {

// Works out frames for one page width without touching any page state, which lets rearrange
// compare the result with the arrangement it still holds. The steps build on each other: the plan
// gives the cell side, that and the content width decide which spans fit, and the fitted layout
// decides between the fixed grid and packing.
VelmoraOverviewArrangement arrange(const ArrangementInputs& inputs, const VelmoraOverviewSurfaceViewTable& views)
{
    VelmoraOverviewArrangement result;
    result.plan = VelmoraOverviewGridPlan::make(inputs.pageWidth, inputs.deviceClass, inputs.prefersAccessibilityLayout);
    const double cellSide = result.plan.packedCellSide();

    // Surfaces without a view are not part of the page at all.
    VelmoraOverviewSurfaceLayout shown = inputs.layout;
    // Hiding happens on a copy and before the spans are fitted, so the saved layout keeps its
    // entry and the surface takes up no room here.
    for (VelmoraOverviewSurfaceLayout::Entry& entry : shown.entries) {
        if (views(entry.surfaceID).isEmpty())
            entry.isVisible = false;
    }
    result.displayedLayout = shown.fittingSpans(result.plan.contentWidth, cellSide);

    const auto catalog = velmora_surface_catalog::sharedCatalog();
    // The fixed grid is kept for the untouched catalog layout outside customizing. The comparison
    // uses the displayed layout, so a span altered to fit the page, or a default surface hidden
    // for want of a view, is enough to switch to packing. Customizing packs even the default
    // layout, as cards then have to move freely.
    result.usesFixedGrid = !inputs.customizing
                           && result.displayedLayout.normalized() == VelmoraOverviewSurfaceLayout::catalogDefaultLayout();
    if (result.usesFixedGrid) {
        for (const VelmoraOverviewSurfaceLayout::Entry& entry : result.displayedLayout.visibleEntries()) {
            // A surface the fixed plan has no frame for still gets a card, with an empty frame of
            // zero width and height.
            const QRectF frame = result.plan.frame(entry.surfaceID).value_or(QRectF());
            result.cards.append(cardOf(velmora_surface_catalog::find(*catalog, entry.surfaceID), entry.surfaceID,
                                       entry.span, frame, views(entry.surfaceID)));
        }
        result.height = result.plan.gridHeight();
        return result;
    }
    // Packing takes only the visible entries, and its placements set the order of the cards, which
    // becomes the row order in the model.
    const VelmoraPackedOverviewPlan packed =
        VelmoraPackedOverviewPlan::pack(result.displayedLayout.visibleEntries(), result.plan.contentWidth, cellSide);
    for (const VelmoraPackedOverviewPlan::Placement& placement : packed.placements) {
        result.cards.append(cardOf(velmora_surface_catalog::find(*catalog, placement.surfaceID), placement.surfaceID,
                                   placement.span, placement.frame, views(placement.surfaceID)));
    }
    // With no cards the height is forced to 0, so an emptied page reserves no space whatever size
    // the packing reports.
    result.height = result.cards.isEmpty() ? 0 : packed.size.height();
    return result;
}

// Grows the space above the hero on tall pages, between 18 and 72. Up to a height of 800 it stays
// at 18; at 1000 it is 18 + 0.15 * 200 = 48; from 1160 on the added part is held at 54. An
// infinite or NaN height falls back to 18, since a NaN would pass through the clamp into the
// geometry.
double heroTopPadding(double pageHeight)
{
    if (!std::isfinite(pageHeight))
        return 18;
    return 18 + std::clamp(0.15 * (pageHeight - 800), 0.0, 54.0);
}

double heroHorizontalPadding(VelmoraOverviewGridTier tier) { return tier == VelmoraOverviewGridTier::compact ? 18 : 30; }

// Returns a copy of the state fixed to the moment it is shown. The effective time is read from the
// source, where the minimum still counts, and only then is the minimum cleared in the copy, so it
// is not applied a second time when the copy's effective time is asked for.
VelmoraContentState presentedState(const VelmoraContentState& source, std::int64_t nowEpochSeconds)
{
    VelmoraContentState presented = source;
    presented.presentationEpochSeconds = source.effectivePresentationEpochSeconds(nowEpochSeconds);
    presented.minimumPresentationEpochSeconds.reset();
    return presented;
}

// Counts only tasks in the thinking phase, judged at the state's presentation time and not simply
// at the current time. Expects the result of presentedState.
int activeAgentCount(const VelmoraContentState& presented, std::int64_t nowEpochSeconds)
{
    const std::int64_t at = presented.effectivePresentationEpochSeconds(nowEpochSeconds);
    return static_cast<int>(presented.taskCount(CodexTaskPhase::thinking, at, nowEpochSeconds));
}

// Measures headroom against the weekly window alone. Without usage, or with usage that has no
// weekly window, the answer is 0, so callers cannot tell missing data from no headroom by this
// number.
double paceHeadroomFraction(const VelmoraContentState& presented, std::int64_t nowEpochSeconds, bool circadian)
{
    if (!presented.usage)
        return 0;
    const std::optional<CodexUsageWindow> week = codex_usage_snapshot::window(*presented.usage, CodexUsageHorizon::week);
    if (!week)
        return 0;
    // The window is passed along so that the time used for the pace belongs to the same week
    // window the fraction is computed from.
    const std::int64_t t = codex_usage_snapshot::displayEpochSeconds(*presented.usage, nowEpochSeconds, week);
    return atmospherePaceHeadroomFraction(*week, t, circadian, QTimeZone::systemTimeZone());
}

} // namespace velmora_overview_page

// A valid parent means a view asks for children of a card; a flat list has to answer 0 there.
int VelmoraOverviewCardModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_cards.size());
}

// Reads one field of a card by role. Rows outside the list and unknown roles give an invalid
// QVariant. The names QML uses for these roles are in roleNames, so a new role needs an entry in
// both places.
QVariant VelmoraOverviewCardModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_cards.size())
        return {};
    const VelmoraOverviewCard& card = m_cards.at(index.row());
    switch (role) {
    case surfaceIDRole:
        // Passed as a plain int, the same form in which the page's edit methods take a surface
        // back and cast it to the enum.
        return static_cast<int>(card.surfaceID);
    case rawIDRole:
        return rawValue(card.surfaceID);
    case objectNameRole:
        return card.objectName;
    case viewUrlRole:
        return card.viewUrl;
    case cardXRole:
        return card.frame.x();
    case cardYRole:
        return card.frame.y();
    case cardWidthRole:
        return card.frame.width();
    case cardHeightRole:
        return card.frame.height();
    case cornerRadiusRole:
        return card.cornerRadius;
    case isPrimaryRole:
        return card.isPrimary;
    case familyRole:
        // -1 stands for no widget family, as an int role has no empty value; hasWidgetRole says
        // the same as a bool.
        return card.family.value_or(-1);
    case accessibleLabelRole:
        return card.accessibleLabel;
    case hasWidgetRole:
        return card.family.has_value();
    case editableRole:
        return card.controls.editable;
    case removeObjectNameRole:
        return card.controls.removeObjectName;
    case removeLabelRole:
        return card.controls.removeLabel;
    case moveEarlierNameRole:
        return card.controls.moveEarlierName;
    case moveLaterNameRole:
        return card.controls.moveLaterName;
    case showsResizeHandleRole:
        return card.controls.showsResizeHandle;
    case resizeObjectNameRole:
        return card.controls.resizeObjectName;
    case resizeLabelRole:
        return card.controls.resizeLabel;
    case resizeToolTipRole:
        return card.controls.resizeToolTip;
    case resizeValueRole:
        return card.controls.resizeValue;
    case isResizingRole:
        return card.controls.isResizing;
    case isDraggedRole:
        return card.controls.isDragged;
    case cardScaleRole:
        return card.controls.scale;
    case shadowOpacityRole:
        return card.controls.shadowOpacity;
    case cardZRole:
        return card.controls.z;
    case opensSettingsRole:
        return card.controls.opensSettings;
    case settingsObjectNameRole:
        return card.controls.settingsObjectName;
    case isRemovedRole:
        return card.controls.isRemoved;
    case addObjectNameRole:
        return card.controls.addObjectName;
    case addLabelRole:
        return card.controls.addLabel;
    default:
        return {};
    }
}

QHash<int, QByteArray> VelmoraOverviewCardModel::roleNames() const
{
    return {{surfaceIDRole, "surfaceID"},     {rawIDRole, "rawID"},
            {objectNameRole, "cardObjectName"}, {viewUrlRole, "viewUrl"},
            {cardXRole, "cardX"},             {cardYRole, "cardY"},
            {cardWidthRole, "cardWidth"},     {cardHeightRole, "cardHeight"},
            {cornerRadiusRole, "cornerRadius"}, {isPrimaryRole, "isPrimary"},
            {familyRole, "family"},           {accessibleLabelRole, "accessibleLabel"},
            {hasWidgetRole, "hasWidget"},     {editableRole, "editable"},
            {removeObjectNameRole, "removeObjectName"}, {removeLabelRole, "removeLabel"},
            {moveEarlierNameRole, "moveEarlierName"}, {moveLaterNameRole, "moveLaterName"},
            {showsResizeHandleRole, "showsResizeHandle"}, {resizeObjectNameRole, "resizeObjectName"},
            {resizeLabelRole, "resizeLabel"}, {resizeToolTipRole, "resizeToolTip"},
            {resizeValueRole, "resizeValue"}, {isResizingRole, "isResizing"},
            {isDraggedRole, "isDragged"},     {cardScaleRole, "cardScale"},
            {shadowOpacityRole, "shadowOpacity"}, {cardZRole, "cardZ"},
            {opensSettingsRole, "opensSettings"}, {settingsObjectNameRole, "settingsObjectName"},
            {isRemovedRole, "isRemoved"},     {addObjectNameRole, "addObjectName"},
            {addLabelRole, "addLabel"}};
}

// Brings the rows to the given cards in steps, using the surface ID as a card's identity, so each
// surface should appear once. Example: rows A, B, C and cards C, A, D. B is removed, leaving A, C;
// row 0 wants C, found at 1 and moved up, giving C, A; row 1 already holds A; row 2 finds no D and
// inserts it.
void VelmoraOverviewCardModel::setCards(const QList<VelmoraOverviewCard>& cards)
{
    // Rows keep their surface: cards that go are removed, new ones inserted and the others moved
    // into place, so that a card's delegate (and a drag that holds it) lives on through a new
    // order; a row whose card changed reports just that.
    QSet<VelmoraSurfaceID> wanted;
    for (const VelmoraOverviewCard& card : cards)
        wanted.insert(card.surfaceID);
    // Goes from the last row to the first, so a removal does not shift rows still to be checked.
    for (qsizetype row = m_cards.size() - 1; row >= 0; --row) {
        if (wanted.contains(m_cards.at(row).surfaceID))
            continue;
        beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
        m_cards.removeAt(row);
        endRemoveRows();
    }
    for (qsizetype row = 0; row < cards.size(); ++row) {
        const VelmoraOverviewCard& card = cards.at(row);
        qsizetype current = -1;
        // Rows before this one already match the wanted cards, so the search starts here and a hit
        // can only lie at this row or below it.
        for (qsizetype j = row; j < m_cards.size(); ++j) {
            if (m_cards.at(j).surfaceID == card.surfaceID) {
                current = j;
                break;
            }
        }
        if (current < 0) {
            beginInsertRows({}, static_cast<int>(row), static_cast<int>(row));
            m_cards.insert(row, card);
            endInsertRows();
            continue;
        }
        if (current != row) {
            // The move always goes upwards, so the destination is simply the target row. For a
            // downward move Qt would want the row after the target, and beginMoveRows refuses a
            // destination equal to the source, which is why an unmoved row skips this.
            beginMoveRows({}, static_cast<int>(current), static_cast<int>(current), {}, static_cast<int>(row));
            m_cards.move(current, row);
            endMoveRows();
        }
        // Compares the whole card, controls included, so a changed edit label is reported even
        // when the frame stays the same. The check comes after the move because a moved card can
        // have changed too.
        if (m_cards.at(row) == card)
            continue;
        m_cards[row] = card;
        const QModelIndex changed = index(static_cast<int>(row));
        emit dataChanged(changed, changed);
    }
}

// Starts with the shared system clock, the overview's own views and the layout that stands for no
// saved value, then computes everything once so that properties hold real results before any
// setter is called.
VelmoraOverviewPage::VelmoraOverviewPage(QObject* parent)
    : QObject(parent), m_clock(&SystemClock::shared()), m_views(velmoraOverviewSurfaceViewUrl),
      m_layout(VelmoraOverviewSurfaceLayout::fromEncodedString(std::nullopt))
{
    connect(&m_widgetSettings, &VelmoraOverviewWidgetSettings::closeRequested, this,
            &VelmoraOverviewPage::closeWidgetSettings);
    rearrange();
    recomputeContent();
}

VelmoraOverviewPage::~VelmoraOverviewPage() = default;

// Keeps a pointer to the clock, so the caller must keep it alive as long as the page uses it.
void VelmoraOverviewPage::setClock(const Clock& clock)
{
    m_clock = &clock;
    recomputeContent();
}

void VelmoraOverviewPage::setSurfaceViews(VelmoraOverviewSurfaceViewTable views)
{
    m_views = std::move(views);
    rearrange();
}

void VelmoraOverviewPage::setSourceState(const VelmoraContentState& state)
{
    m_sourceState = state;
    recomputeContent();
}

VelmoraSurfaceViews* VelmoraOverviewPage::surfaceViewsObject() const { return m_surfaceViews; }

// Takes the object's in-app table when it has one. Null, or an object without that table, brings
// back the default views, so the page is never left without a table by this route. The cards are
// rearranged before the signal goes out.
void VelmoraOverviewPage::setSurfaceViewsObject(VelmoraSurfaceViews* views)
{
    if (views == m_surfaceViews)
        return;
    m_surfaceViews = views;
    // The table's in-app cards, else the overview's own views.
    if (views && views->tables().inApp)
        setSurfaceViews(views->tables().inApp);
    else
        setSurfaceViews(velmoraOverviewSurfaceViewUrl);
    emit surfaceViewsChanged();
}

VelmoraPublishedState* VelmoraOverviewPage::publishedState() const { return m_publishedState; }

// Follows another published state, or none. The old connection is dropped by its handle before the
// new one is made, so a replaced state can no longer change the page.
void VelmoraOverviewPage::setPublishedState(VelmoraPublishedState* state)
{
    if (m_publishedState == state)
        return;
    QObject::disconnect(m_stateConnection);
    m_publishedState = state;
    if (state)
        m_stateConnection = connect(state, &VelmoraPublishedState::displayedStateChanged, this,
                                    &VelmoraOverviewPage::readPublishedState);
    // The signal reports only later changes, so the state already displayed has to be read here
    // once.
    readPublishedState();
    emit publishedStateChanged();
}

// Copies the displayed state into the page. With no object or no state yet the last source state
// stays, so the page keeps showing what it had; an equal state is skipped to save the
// recomputation.
void VelmoraOverviewPage::readPublishedState()
{
    if (!m_publishedState)
        return;
    const std::optional<VelmoraContentState>& state = m_publishedState->displayedState();
    if (!state || *state == m_sourceState)
        return;
    m_sourceState = *state;
    recomputeContent();
}

// The way back for saved edits, and apart from the constructor the one place that assigns
// m_layout. An empty string means nothing was saved and is decoded as an absent value. The content
// is recomputed as well as the cards because the hero's allowance is part of the layout.
void VelmoraOverviewPage::setLayoutRawValue(const QString& value)
{
    if (m_layoutRawValue == value)
        return;
    m_layoutRawValue = value;
    m_layout = VelmoraOverviewSurfaceLayout::fromEncodedString(value.isEmpty() ? std::nullopt : std::optional(value));
    // A saved change came back: the previews it has caught up with go.
    m_edit.layoutDidChange(m_layout);
    emit layoutRawValueChanged();
    recomputeContent();
    followCustomization();
}

void VelmoraOverviewPage::setSelectedProviderRawValue(const QString& value)
{
    if (m_selectedProviderRawValue == value)
        return;
    m_selectedProviderRawValue = value;
    emit selectedProviderRawValueChanged();
    recomputeContent();
}

// The width decides the grid plan, so the cards are rearranged first. The content follows because
// the hero band is built with spacious(), and its text sizes have to agree with the new geometry.
void VelmoraOverviewPage::setPageWidth(double width)
{
    if (m_pageWidth == width)
        return;
    m_pageWidth = width;
    rearrange();
    emit geometryChanged();
    recomputeContent();
}

// Height takes no part in placing the cards, only in the hero's top padding, so no rearranging is
// needed.
void VelmoraOverviewPage::setPageHeight(double height)
{
    if (m_pageHeight == height)
        return;
    m_pageHeight = height;
    emit geometryChanged();
}

void VelmoraOverviewPage::setWindowActive(bool active)
{
    if (m_windowActive == active)
        return;
    m_windowActive = active;
    emit windowActiveChanged();
    emit layoutAnimationChanged();
    // Whatever changed while the window was away is drawn at once when it comes back; a drag does
    // not outlive the window's focus.
    if (active)
        refresh();
    else
        cancelGestures();
}

// An invalid or null value counts as active, so a page that is told nothing about its window
// behaves as if it were in front.
void VelmoraOverviewPage::setWindowActivity(const QVariant& activity)
{
    setWindowActive(!activity.isValid() || activity.isNull() || activity.toBool());
}

// Centres the content in the page: a width of 1000 with 900 of content gives 50. Content wider
// than the page starts at 0 and not at a negative position.
double VelmoraOverviewPage::contentX() const { return std::max(0.0, (m_pageWidth - contentWidth()) / 2); }

double VelmoraOverviewPage::heroTopPadding() const { return velmora_overview_page::heroTopPadding(m_pageHeight); }

double VelmoraOverviewPage::heroHorizontalPadding() const
{
    return velmora_overview_page::heroHorizontalPadding(m_arrangement.plan.tier);
}

// The name QML picks the hero's form by. Summary leaves the switch and shares the final return,
// which also catches a value outside the enum.
QString VelmoraOverviewPage::heroVariant() const
{
    switch (m_heroBand.variant) {
    case VelmoraOverviewHeroBandVariant::weekly:
        return QStringLiteral("weekly");
    case VelmoraOverviewHeroBandVariant::fiveHour:
        return QStringLiteral("fiveHour");
    case VelmoraOverviewHeroBandVariant::pair:
        return QStringLiteral("pair");
    case VelmoraOverviewHeroBandVariant::summary:
        break;
    }
    return QStringLiteral("summary");
}

// Flattens the band's metrics into maps for QML, whose keys are the names the view reads. The
// label size depends on how many metrics share the band: one alone gets 17 or 15 points, a pair
// gets 13 or 11, the larger figure in each case when spacious.
QVariantList VelmoraOverviewPage::heroMetrics() const
{
    QVariantList metrics;
    const bool single = m_heroBand.variant != VelmoraOverviewHeroBandVariant::pair;
    for (const VelmoraOverviewHeroMetric& metric : m_heroBand.metrics) {
        // Single: title2 / title3; pair: headline / subheadline.
        const double labelSize = single ? (spacious() ? 17 : 15) : (spacious() ? 13 : 11);
        metrics.append(QVariantMap{
            {QStringLiteral("objectName"), metric.objectName},
            {QStringLiteral("heading"), metric.heading},
            {QStringLiteral("numberText"), metric.percentage.numberText},
            {QStringLiteral("percentText"), metric.percentage.percentText},
            {QStringLiteral("numberPointSize"), metric.percentage.numberPointSize},
            {QStringLiteral("percentPointSize"), metric.percentage.percentPointSize},
            {QStringLiteral("accessibleLabel"), metric.percentage.accessibleLabel},
            {QStringLiteral("label"), metric.label},
            {QStringLiteral("labelPointSize"), labelSize},
            {QStringLiteral("usedText"), metric.usedText},
            {QStringLiteral("resetText"), metric.resetText},
            {QStringLiteral("detailLine"), metric.detailLine},
        });
    }
    return metrics;
}

// A quota figure is drawn large, at 26 or 22 points; other summary text uses 17 or 15.
double VelmoraOverviewPage::heroSummaryValuePointSize() const
{
    if (!m_heroBand.summaryShowsQuota)
        return spacious() ? 17 : 15;
    return spacious() ? 26 : 22;
}

QColor VelmoraOverviewPage::textColor() const { return VelmoraSystemColor::white(); }

QColor VelmoraOverviewPage::headingColor() const
{
    QColor color = VelmoraSystemColor::white();
    color.setAlphaF(0.78f);
    return color;
}

QColor VelmoraOverviewPage::secondaryColor() const { return VelmoraPalette::muted(); }

QColor VelmoraOverviewPage::canvasColor() const { return VelmoraPalette::canvas(); }

// QML measures the number and the percent sign and passes the sizes in, since only the view knows
// the rendered text. The result holds positions for both texts and the size of the box around
// them.
QVariantMap VelmoraOverviewPage::heroMetricLayout(double numberWidth, double numberHeight, double numberBaseline,
                                                  double percentWidth, double percentHeight, double percentBaseline) const
{
    const VelmoraCenteredHeroMetricLayout layout = VelmoraCenteredHeroMetricLayout::make(
        numberWidth, numberHeight, numberBaseline, percentWidth, percentHeight, percentBaseline);
    return {{QStringLiteral("width"), layout.width},     {QStringLiteral("height"), layout.height},
            {QStringLiteral("numberX"), layout.numberX}, {QStringLiteral("numberY"), layout.numberY},
            {QStringLiteral("percentX"), layout.percentX}, {QStringLiteral("percentY"), layout.percentY}};
}

void VelmoraOverviewPage::refresh() { recomputeContent(); }

// Integer division drops the milliseconds, so 1999 ms is second 1. Both the content and its ages
// are judged in whole seconds.
std::int64_t VelmoraOverviewPage::nowEpochSeconds() const { return m_clock->nowEpochMilliseconds() / 1000; }

// Recomputes all card geometry and edit controls from the current inputs and edit state, and may
// be called when nothing changed: the models and signals then stay quiet. The work goes into a
// local arrangement, since both the change check and the animation choice need the old one for
// comparison.
void VelmoraOverviewPage::rearrange()
{
    velmora_overview_page::ArrangementInputs inputs;
    inputs.layout = workingLayout();
    inputs.pageWidth = m_pageWidth;
    inputs.customizing = customizing();
    VelmoraOverviewArrangement arrangement = velmora_overview_page::arrange(inputs, m_views);
    // Must be set before the loop below, because controlSpan reads it for each card.
    m_fittedWorkingLayout = fittedWorkingLayout();
    const bool nowCustomizing = customizing();
    const std::optional<VelmoraSurfaceID> dragged = m_edit.reorderSession.draggedSurfaceID;
    for (VelmoraOverviewCard& card : arrangement.cards) {
        // Settings are offered only if the surface has them and also maps to a real section;
        // openWidgetSettings turns down surfaces without a section in the same way.
        const bool settings = VelmoraOverviewWidgetSettings::hasSettings(card.surfaceID)
                              && VelmoraOverviewWidgetSettings::section(card.surfaceID)
                                     != VelmoraOverviewWidgetSettingsSection::none;
        const VelmoraOverviewSpan span = controlSpan(card.surfaceID).value_or(VelmoraOverviewSpan::small);
        card.controls = velmora_overview_edit_controls::cardControls(card.surfaceID, nowCustomizing, span, dragged, settings);
        card.controls.isResizing = nowCustomizing && m_resizeSurface == card.surfaceID;
    }
    // Taken after the controls are filled in and before the new arrangement is moved into the
    // member, after which there would be nothing left to compare.
    const bool changed = !(arrangement == m_arrangement);
    // Decided before the cards take their new frames, so that the frames glide or jump by it.
    const bool animates = m_arrangement.plan.contentWidth > 0 && !(arrangement.displayedLayout == m_arrangement.displayedLayout);
    if (animates != m_layoutChangeAnimates) {
        m_layoutChangeAnimates = animates;
        emit layoutAnimationChanged();
    }
    m_arrangement = std::move(arrangement);
    m_cards.setCards(m_arrangement.cards);

    // The removed cards, packed like the page's own, in their saved order.
    QList<VelmoraOverviewCard> removed;
    double removedHeight = 0;
    if (nowCustomizing) {
        const double cellSide = m_arrangement.plan.packedCellSide();
        QList<VelmoraOverviewSurfaceLayout::Entry> hidden;
        for (const VelmoraOverviewSurfaceLayout::Entry& entry :
             m_arrangement.displayedLayout.fittingSpans(m_arrangement.plan.contentWidth, cellSide).entries) {
            // Surfaces without a view were hidden by arrange and not by the user, so they are left
            // out here; otherwise they would be offered for adding with nothing to show.
            if (!entry.isVisible && !m_views(entry.surfaceID).isEmpty()) {
                hidden.append(entry);
                // Marked visible only in this copy, so that the packing treats it like a card on
                // the page; the layout still has it as removed.
                hidden.last().isVisible = true;
            }
        }
        // Stable, so entries with the same order value keep the sequence they have in the layout.
        std::stable_sort(hidden.begin(), hidden.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
        const VelmoraPackedOverviewPlan packed =
            VelmoraPackedOverviewPlan::pack(hidden, m_arrangement.plan.contentWidth, cellSide);
        const auto catalog = velmora_surface_catalog::sharedCatalog();
        for (const VelmoraPackedOverviewPlan::Placement& placement : packed.placements) {
            VelmoraOverviewCard card = cardOf(velmora_surface_catalog::find(*catalog, placement.surfaceID),
                                              placement.surfaceID, placement.span, placement.frame,
                                              m_views(placement.surfaceID));
            // Gets its own prefix, so that a card on the page and a removed one can be told apart
            // by object name.
            card.objectName = QStringLiteral("overview-removed-card-") + rawValue(placement.surfaceID);
            card.controls = velmora_overview_edit_controls::removedCardControls(
                placement.surfaceID, controlSpan(placement.surfaceID).value_or(placement.span));
            card.controls.isResizing = m_resizeSurface == placement.surfaceID;
            removed.append(card);
        }
        removedHeight = removed.isEmpty() ? 0 : packed.size.height();
    }
    m_removedCards.setCards(removed);
    m_removedGridHeight = removedHeight;
    if (changed)
        emit geometryChanged();
}

// The layout to draw right now: a reorder preview replaces the saved layout as a whole, then a
// resize preview changes the span of its one surface. Without previews it is the saved layout.
VelmoraOverviewSurfaceLayout VelmoraOverviewPage::workingLayout() const
{
    VelmoraOverviewSurfaceLayout shown = m_edit.reorderSession.previewLayout.value_or(m_layout);
    if (m_edit.resizeSession.preview)
        shown.setSpan(m_edit.resizeSession.preview->span, m_edit.resizeSession.preview->surfaceID);
    return shown;
}

// Like workingLayout but without the resize preview, so the span a resize starts from, and the one
// its controls show, stays put while the handle is dragged. Hidden surfaces are fitted as well,
// which is how removed cards find a span.
VelmoraOverviewSurfaceLayout VelmoraOverviewPage::fittedWorkingLayout() const
{
    const VelmoraOverviewGridPlan plan = VelmoraOverviewGridPlan::make(m_pageWidth, VelmoraOverviewGridDeviceClass::pad, false);
    return m_edit.reorderSession.previewLayout.value_or(m_layout).fittingSpans(plan.contentWidth, plan.packedCellSide());
}

QList<VelmoraOverviewSurfaceLayout::Entry> VelmoraOverviewPage::shownEntries() const
{
    return m_arrangement.displayedLayout.visibleEntries();
}

// The span a surface's controls should show, hidden surfaces included. Empty if the layout has no
// entry for it; callers then choose their own fallback.
std::optional<VelmoraOverviewSpan> VelmoraOverviewPage::controlSpan(VelmoraSurfaceID surface) const
{
    for (const VelmoraOverviewSurfaceLayout::Entry& entry : m_fittedWorkingLayout.entries) {
        if (entry.surfaceID == surface)
            return entry.span;
    }
    return std::nullopt;
}

// Makes a fresh handle that starts from the surface's fitted span. A surface missing from the
// catalog is named by its raw value, and one without an entry starts as small.
VelmoraOverviewResizeHandle VelmoraOverviewPage::resizeHandleFor(VelmoraSurfaceID surface) const
{
    VelmoraOverviewResizeHandle handle;
    const auto descriptor = velmora_surface_catalog::descriptor(surface);
    handle.surfaceName = descriptor ? descriptor->displayName : rawValue(surface);
    handle.currentSpan = controlSpan(surface).value_or(VelmoraOverviewSpan::small);
    handle.supportedSpans = VelmoraOverviewEditState::offeredResizeSpans(surface);
    const VelmoraOverviewGridPlan& plan = m_arrangement.plan;
    // The pad plan uses a set step of 144; other plans use their own cell size, held at 1 or more
    // so that a page with no width yet does not give the handle a zero step.
    handle.cellSide = plan.deviceClass == VelmoraOverviewGridDeviceClass::pad ? 144 : std::max(plan.cellSize, 1.0);
    return handle;
}

// Redraws after any change of edit or host state. The switch into or out of customizing is handled
// once, by comparing with the last known value, and before rearrange, because that reads the
// sessions which the switch may clear.
void VelmoraOverviewPage::followCustomization()
{
    const bool now = customizing();
    if (now != m_wasCustomizing) {
        m_wasCustomizing = now;
        m_edit.customizationDidChange(now);
        // Leaving customizing ends any resize and forgets a cancelled gesture. Handle and surface
        // are set and cleared as a pair throughout, so code that finds a surface may use the
        // handle.
        if (!now) {
            m_resizeHandle.reset();
            m_resizeSurface.reset();
            m_cancelledGesture.reset();
        }
    }
    rearrange();
    // -1 tells the settings object that no surface is open.
    m_widgetSettings.setSurfaceID(m_edit.widgetSettingsSurface ? static_cast<int>(*m_edit.widgetSettingsSurface) : -1);
    emit customizationChanged();
}

// Sends a changed layout out to be stored; an empty optional means the edit changed nothing.
// m_layout is left as it is until the stored value returns through setLayoutRawValue.
void VelmoraOverviewPage::save(const std::optional<VelmoraOverviewSurfaceLayout>& layout)
{
    if (layout)
        emit saveOverviewLayout(layout->encodedString());
}

QVariant VelmoraOverviewPage::editMode() const { return m_host.editMode ? QVariant(*m_host.editMode) : QVariant(); }

// Three states are kept apart: true, false, and no value at all, meaning that the host does not
// control the edit mode. The host's answer to editModeChangeRequested arrives here too.
void VelmoraOverviewPage::setEditMode(const QVariant& mode)
{
    std::optional<bool> next;
    if (mode.isValid() && !mode.isNull())
        next = mode.toBool();
    if (next == m_host.editMode)
        return;
    m_host.editMode = next;
    followCustomization();
}

void VelmoraOverviewPage::setExternallyShowsResizeHandles(bool shows)
{
    if (shows == m_host.externallyShowsResizeHandles)
        return;
    m_host.externallyShowsResizeHandles = shows;
    followCustomization();
}

// Affects only the button and not whether the page is being customized, so a signal is enough and
// the cards are not rearranged.
void VelmoraOverviewPage::setShowsCustomizationButton(bool shows)
{
    if (shows == m_host.showsCustomizationButton)
        return;
    m_host.showsCustomizationButton = shows;
    emit customizationChanged();
}

void VelmoraOverviewPage::setOpensCustomization(bool opens)
{
    if (opens == m_host.opensCustomization)
        return;
    m_host.opensCustomization = opens;
    emit customizationChanged();
}

QString VelmoraOverviewPage::customizeText() const { return localizedText(u"Customize"); }

QString VelmoraOverviewPage::customizeAccessibleName() const { return localizedText(u"Customize Overview"); }

QString VelmoraOverviewPage::customizeHint() const
{
    return localizedText(u"Shows resize handles and controls for canonical product surfaces");
}

QString VelmoraOverviewPage::doneText() const { return localizedText(u"Done"); }

QString VelmoraOverviewPage::removeHint() const { return velmora_overview_edit_controls::removeHint(); }

QString VelmoraOverviewPage::resizeHint() const { return VelmoraOverviewResizeHandle::accessibilityHint(); }

QString VelmoraOverviewPage::settingsActionName() const { return localizedText(u"Widget settings"); }

QString VelmoraOverviewPage::settingsHint() const { return localizedText(u"Open widget settings"); }

QColor VelmoraOverviewPage::heroOutlineColor() const
{
    return velmora_overview_edit_controls::withOpacity(VelmoraSystemColor::white(), 0.3);
}

QString VelmoraOverviewPage::removeHeroLabel() const { return velmora_overview_edit_controls::removeLabel(localizedText(u"Hero")); }

QString VelmoraOverviewPage::heroAllowanceButtonLabel() const
{
    return velmora_overview_edit_controls::heroAllowanceButton(m_layout.heroAllowance, heroAllowanceOptionsPresented()).label;
}

QString VelmoraOverviewPage::heroAllowanceButtonValue() const
{
    return velmora_overview_edit_controls::heroAllowanceButton(m_layout.heroAllowance, heroAllowanceOptionsPresented()).value;
}

QString VelmoraOverviewPage::heroAllowanceButtonHint() const
{
    return velmora_overview_edit_controls::heroAllowanceButton(m_layout.heroAllowance, heroAllowanceOptionsPresented()).hint;
}

// Builds the rows of the allowance choice. An unknown provider counts as codex, the same fallback
// recomputeContent uses, so the rows and m_resolution speak of the same provider.
QVariantList VelmoraOverviewPage::heroAllowanceRows() const
{
    const AgentProvider provider = agent_provider::fromRawValue(m_selectedProviderRawValue).value_or(AgentProvider::codex);
    QVariantList rows;
    for (const VelmoraOverviewHeroAllowanceRow& row :
         velmora_overview_edit_controls::heroAllowanceRows(m_layout.heroAllowance, provider, m_resolution)) {
        rows.append(QVariantMap{
            {QStringLiteral("rawValue"), rawValue(row.allowance)},
            {QStringLiteral("objectName"), row.objectName},
            {QStringLiteral("title"), row.title},
            {QStringLiteral("detail"), row.detail},
            {QStringLiteral("showsDetail"), !row.detail.isEmpty()},
            {QStringLiteral("enabled"), row.isOffered},
            {QStringLiteral("opacity"), row.opacity},
            {QStringLiteral("checkOpacity"), row.checkOpacity},
            {QStringLiteral("textColor"), row.textColor},
            {QStringLiteral("highlightColor"), row.highlightColor},
            {QStringLiteral("bold"), row.textIsBold},
            {QStringLiteral("accessibleValue"), row.accessibleValue},
        });
    }
    return rows;
}

// While customizing, the section appears as soon as there is something to add back: the hero, or
// at least one removed card.
bool VelmoraOverviewPage::showsAddWidgetsSection() const
{
    return customizing() && (!heroVisible() || hasRemovedCards());
}

QString VelmoraOverviewPage::addHeroLabel() const { return velmora_overview_edit_controls::addLabel(localizedText(u"Hero")); }

// Starts customizing in one of three ways: by asking for a separate customization surface, by
// asking the host to change its edit mode, or inline. The edit state works on a copy of the host,
// so m_host still shows the real value and a difference tells that a request is due.
void VelmoraOverviewPage::beginCustomization()
{
    VelmoraOverviewCustomizationHost host = m_host;
    if (m_edit.beginCustomization(host)) {
        emit openCustomizationRequested(contentWidth());
        return;
    }
    // The host's binding is the host's to set; the inline flag is the page's own.
    if (host.editMode && host.editMode != m_host.editMode)
        emit editModeChangeRequested(*host.editMode);
    followCustomization();
}

void VelmoraOverviewPage::endCustomization()
{
    VelmoraOverviewCustomizationHost host = m_host;
    m_edit.setCustomizationActive(false, host);
    if (host.editMode && host.editMode != m_host.editMode)
        emit editModeChangeRequested(*host.editMode);
    followCustomization();
}

// Undoes one layer per call, the innermost first: a running gesture, then widget settings, then
// the allowance options, then customizing itself. So with settings open, two calls are needed to
// leave customizing. False means there was nothing to close and the key is free for others.
bool VelmoraOverviewPage::escape()
{
    const bool gesture = m_edit.reorderSession.draggedSurfaceID.has_value() || m_resizeSurface.has_value();
    if (gesture) {
        cancelGestures();
        return true;
    }
    if (m_edit.widgetSettingsSurface) {
        closeWidgetSettings();
        return true;
    }
    if (m_edit.isHeroAllowanceOptionsPresented) {
        toggleHeroAllowanceOptions();
        return true;
    }
    if (editing()) {
        endCustomization();
        return true;
    }
    return false;
}

// Drops a running drag or resize without saving. The pointer may still be down, so the surface is
// remembered in m_cancelledGesture: further moves for it are ignored until its end event arrives,
// or else the next move would start the gesture again.
void VelmoraOverviewPage::cancelGestures()
{
    bool cancelled = false;
    if (m_edit.reorderSession.draggedSurfaceID) {
        // The drag never dropped: the layout before it is drawn again.
        m_cancelledGesture = m_edit.reorderSession.draggedSurfaceID;
        m_edit.reorderSession = {};
        cancelled = true;
    }
    if (m_resizeSurface) {
        // The handle is told before it is discarded, and the preview is cleared while
        // m_resizeSurface still names the surface.
        m_resizeHandle->disappeared();
        m_edit.resizePreview(*m_resizeSurface, std::nullopt);
        m_cancelledGesture = m_resizeSurface;
        m_resizeHandle.reset();
        m_resizeSurface.reset();
        cancelled = true;
    }
    if (cancelled)
        followCustomization();
}

// Adds or removes a card. Redraws right away as well as saving, so that a change held in the edit
// state shows without waiting for the saved layout.
void VelmoraOverviewPage::setSurfaceVisible(int surface, bool visible)
{
    if (!customizing())
        return;
    save(m_edit.setSurfaceVisible(static_cast<VelmoraSurfaceID>(surface), visible, m_layout));
    followCustomization();
}

// Moves among the entries shown on the page, so hidden surfaces do not count as places. The new
// order is drawn when the saved layout comes back.
void VelmoraOverviewPage::moveSurfaceOnePlace(int surface, bool earlier)
{
    if (!customizing())
        return;
    save(m_edit.moveSurfaceOnePlace(static_cast<VelmoraSurfaceID>(surface), earlier, shownEntries(), m_layout));
}

void VelmoraOverviewPage::openWidgetSettings(int surface)
{
    const auto id = static_cast<VelmoraSurfaceID>(surface);
    if (!VelmoraOverviewEditState::opensWidgetSettings(id, customizing())
        || VelmoraOverviewWidgetSettings::section(id) == VelmoraOverviewWidgetSettingsSection::none)
        return;
    m_edit.openWidgetSettings(id);
    followCustomization();
}

// Also called by the settings object's closeRequested signal; the check makes a second request to
// close harmless.
void VelmoraOverviewPage::closeWidgetSettings()
{
    if (!m_edit.widgetSettingsSurface)
        return;
    m_edit.closeWidgetSettings();
    followCustomization();
}

// Handles each pointer move of a reorder drag. A drag and a resize exclude each other: this one
// gives way to a running resize, and resizeDragChanged to a running drag.
void VelmoraOverviewPage::dragChanged(int surface, double startX, double startY, double x, double y)
{
    const auto id = static_cast<VelmoraSurfaceID>(surface);
    if (!customizing() || m_cancelledGesture == id || m_resizeSurface)
        return;
    const VelmoraOverviewReorderSession before = m_edit.reorderSession;
    m_edit.dragChanged(id, shownEntries(), m_arrangement.plan, QPointF(startX, startY), QPointF(x, y), m_layout);
    // Most pointer moves need not change the session, so the cards are rearranged only when it
    // differs from before.
    if (!(before == m_edit.reorderSession))
        followCustomization();
}

void VelmoraOverviewPage::dragEnded(int surface)
{

    const auto id = static_cast<VelmoraSurfaceID>(surface);
    // Checked before customizing, so that the end of a cancelled drag uses up the marker in any
    // mode. Left set, it would block the next drag of this card.
    if (m_cancelledGesture == id) {
        m_cancelledGesture.reset();
        return;
    }
    if (!customizing())
        return;
    save(m_edit.dragEnded(id, m_layout));
    followCustomization();
}

// The first move on a surface creates its handle and the later ones reuse it, so the handle keeps
// the span it started from. Each call passes the whole distance from the start point, not the step
// since the last move.
void VelmoraOverviewPage::resizeDragChanged(int surface, double startX, double startY, double x, double y)
{
    const double dx = x - startX;
    const double dy = y - startY;
    const auto id = static_cast<VelmoraSurfaceID>(surface);
    if (!customizing() || m_cancelledGesture == id || m_edit.reorderSession.draggedSurfaceID)
        return;
    if (m_resizeSurface != id) {
        m_resizeHandle = resizeHandleFor(id);
        m_resizeSurface = id;
    }
    const VelmoraOverviewResizeHandle::Outcome outcome = m_resizeHandle->dragChanged(dx, dy);
    m_edit.resizePreview(id, outcome.preview);
    followCustomization();
}

// Ends a resize and saves only if the handle reports a span to commit. An end without a matching
// resize, such as a press that never moved, does nothing.
void VelmoraOverviewPage::resizeDragEnded(int surface, double startX, double startY, double x, double y)
{
    const double dx = x - startX;
    const double dy = y - startY;
    const auto id = static_cast<VelmoraSurfaceID>(surface);
    if (m_cancelledGesture == id) {
        m_cancelledGesture.reset();
        return;
    }
    if (!customizing() || m_resizeSurface != id)
        return;
    const VelmoraOverviewResizeHandle::Outcome outcome = m_resizeHandle->dragEnded(dx, dy);
    // Both are cleared before the save and the redraw, since setLayoutRawValue may run during the
    // save and isResizing should already be false then.
    m_resizeHandle.reset();
    m_resizeSurface.reset();
    m_edit.resizePreview(id, outcome.preview);
    if (outcome.commit)
        save(m_edit.resize(id, *outcome.commit, m_layout));
    followCustomization();
}

// A plain click on the handle counts as one step up, giving a way to resize without dragging.
void VelmoraOverviewPage::resizeClicked(int surface) { resizeAdjusted(surface, true); }

// Moves one step from the present span, with a handle made just for this call. Refused during a
// resize drag, which has a handle and preview of its own.
void VelmoraOverviewPage::resizeAdjusted(int surface, bool increment)
{
    const auto id = static_cast<VelmoraSurfaceID>(surface);
    if (!customizing() || m_resizeSurface)
        return;
    save(m_edit.resize(id, resizeHandleFor(id).adjustedSpan(increment), m_layout));
}

// Keyboard counterpart of dragging and resizing. Left and Right move the card earlier or later;
// with Shift they step its span down or up. True means the key was taken, even if the card was
// already at its limit and nothing changed.
bool VelmoraOverviewPage::cardKeyPressed(int surface, int key, int modifiers)
{
    if (!customizing())
        return false;
    const bool shift = (modifiers & Qt::ShiftModifier) != 0;
    switch (key) {
    case Qt::Key_Left:
        shift ? resizeAdjusted(surface, false) : moveSurfaceOnePlace(surface, true);
        return true;
    case Qt::Key_Right:
        shift ? resizeAdjusted(surface, true) : moveSurfaceOnePlace(surface, false);
        return true;
    case Qt::Key_Plus:
    // Equal counts as Plus because many keyboards have both on one key, so growing a card needs no
    // Shift.
    case Qt::Key_Equal:
        resizeAdjusted(surface, true);
        return true;
    case Qt::Key_Minus:
        resizeAdjusted(surface, false);
        return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        setSurfaceVisible(surface, false);
        return true;
    default:
        return false;
    }
}

void VelmoraOverviewPage::setHeroVisible(bool visible)
{
    if (!customizing())
        return;
    save(m_edit.setHeroVisible(visible, m_layout));
    followCustomization();
}

QString VelmoraOverviewPage::heroAccessibilityAction() const
{
    return showsHeroEditControls() ? localizedText(u"Turn Hero off") : QString();
}

QString VelmoraOverviewPage::cardsIdentifier() const
{
    return m_arrangement.usesFixedGrid ? QStringLiteral("VelmoraOverviewCardGrid")
                                       : QStringLiteral("VelmoraCustomizableOverviewGrid");
}

// Delete and Backspace turn the hero off while its edit controls are shown; other keys are left to
// the caller.
bool VelmoraOverviewPage::heroKeyPressed(int key, int modifiers)
{
    Q_UNUSED(modifiers)
    if (!showsHeroEditControls() || (key != Qt::Key_Delete && key != Qt::Key_Backspace))
        return false;
    setHeroVisible(false);
    return true;
}

void VelmoraOverviewPage::removeHero()
{
    if (!customizing())
        return;
    save(m_edit.removeHero(m_layout));
    followCustomization();
}

// Outside customizing the options can still be closed but not opened. Only a signal follows, as
// the options do not change the card layout.
void VelmoraOverviewPage::toggleHeroAllowanceOptions()
{
    if (!customizing() && !m_edit.isHeroAllowanceOptionsPresented)
        return;
    m_edit.toggleHeroAllowanceOptions();
    emit customizationChanged();
}

// An unknown value is ignored. The hero changes once the saved layout returns, when
// setLayoutRawValue recomputes the content.
void VelmoraOverviewPage::setHeroAllowance(const QString& value)
{
    const auto allowance = fromRawValue(std::type_identity<VelmoraOverviewHeroAllowance>(), value);
    if (!allowance || !customizing())
        return;
    save(m_edit.setHeroAllowance(*allowance, m_layout));
}

// Derives the hero and the activity figures from the source state at the present second. Time
// alone can change the outcome, so refresh calls this with unchanged inputs. Each of the three
// groups is stored before its signal, so that listeners read the new value, and is signalled only
// if it differs.
void VelmoraOverviewPage::recomputeContent()
{
    const std::int64_t now = nowEpochSeconds();
    const VelmoraContentState presented = velmora_overview_page::presentedState(m_sourceState, now);
    // Without real usage a sample fills in, so the code below always has a snapshot to work with.
    // The availability is taken from the real usage only and becomes unavailable here, which marks
    // the sample's figures as not being the user's.
    const CodexUsageSnapshot usage = presented.usage.value_or(codex_usage_snapshot::sample(now));
    const CodexUsageAvailability availability =
        presented.usage ? presented.usage->effectiveAvailability(now) : CodexUsageAvailability::unavailable;
    const AgentProvider provider = agent_provider::fromRawValue(m_selectedProviderRawValue).value_or(AgentProvider::codex);
    const VelmoraOverviewHeroAllowanceResolution resolution =
        VelmoraOverviewHeroAllowanceResolution::resolve(m_layout.heroAllowance, provider, usage, availability);
    if (!(resolution == m_resolution)) {
        m_resolution = resolution;
        emit customizationChanged();
    }
    // Built from the metrics the resolution settled on, which can depend on provider and
    // availability as well as on the allowance saved in the layout. Language and time zone are
    // read anew on each call.
    VelmoraOverviewHeroBand band = velmora_overview_hero_band::make(resolution.displayedMetrics, usage, availability, now,
                                                                    spacious(), velmora_language::locale(velmora_language::current()),
                                                                    QTimeZone::systemTimeZone());
    if (!(band == m_heroBand)) {
        m_heroBand = std::move(band);
        emit heroChanged();
    }
    const int active = velmora_overview_page::activeAgentCount(presented, now);
    const double headroom = velmora_overview_page::paceHeadroomFraction(presented, now, m_circadianPace);
    if (active != m_activeAgentCount || headroom != m_paceHeadroomFraction) {
        m_activeAgentCount = active;
        m_paceHeadroomFraction = headroom;
        emit contentChanged();
    }
}

// Changes how the weekly headroom is reckoned in paceHeadroomFraction, so the content is
// recomputed; the cards are not affected.
void VelmoraOverviewPage::setCircadianPace(bool enabled)
{
    if (m_circadianPace == enabled)
        return;
    m_circadianPace = enabled;
    emit circadianPaceChanged();
    recomputeContent();
}

} // namespace velmora

#include "moc_velmora_overview_page.cpp"
