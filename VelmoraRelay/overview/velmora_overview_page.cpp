#include "VelmoraRelay/overview/velmora_overview_page.h"

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/codex_usage_sample.h"
#include "VelmoraRelay/model/velmora_palette.h"
#include "VelmoraRelay/overview/velmora_overview_hero_allowance.h"
#include "VelmoraRelay/overview/velmora_packed_overview_plan.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>

namespace velmora {

namespace {

// The table new pages start with: the overview's own, until the application installs the views it
// links.
VelmoraOverviewSurfaceViewTable& defaultSurfaceViews()
{
    static VelmoraOverviewSurfaceViewTable views = velmoraOverviewSurfaceViewUrl;
    return views;
}

VelmoraOverviewSourceReader& sourceReader()
{
    static VelmoraOverviewSourceReader reader;
    return reader;
}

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

VelmoraOverviewCard cardOf(const VelmoraSurfaceDescriptor* descriptor, VelmoraSurfaceID surface, VelmoraOverviewSpan span,
                           const QRectF& frame, const QUrl& viewUrl)
{
    VelmoraOverviewCard card;
    card.surfaceID = surface;
    card.objectName = QStringLiteral("overview-card-") + rawValue(surface);
    card.viewUrl = viewUrl;
    card.frame = frame;
    card.isPrimary = descriptor && descriptor->overview.defaultSpan == VelmoraOverviewSpan::wide;
    card.cornerRadius = card.isPrimary ? 22 : 18;
    if (descriptor) {
        card.family = familyOf(descriptor->overviewFit.presentation(span, frame.width(), frame.height()));
        card.accessibleLabel = descriptor->displayName;
    }
    return card;
}

} // namespace

namespace velmora_overview_page {

VelmoraOverviewArrangement arrange(const ArrangementInputs& inputs, const VelmoraOverviewSurfaceViewTable& views)
{
    VelmoraOverviewArrangement result;
    result.plan = VelmoraOverviewGridPlan::make(inputs.pageWidth, inputs.deviceClass, inputs.prefersAccessibilityLayout);
    const double cellSide = result.plan.packedCellSide();

    // Surfaces without a view are not part of the page at all.
    VelmoraOverviewSurfaceLayout shown = inputs.layout;
    for (VelmoraOverviewSurfaceLayout::Entry& entry : shown.entries) {
        if (views(entry.surfaceID).isEmpty())
            entry.isVisible = false;
    }
    result.displayedLayout = shown.fittingSpans(result.plan.contentWidth, cellSide);

    const auto catalog = velmora_surface_catalog::sharedCatalog();
    result.usesFixedGrid = !inputs.customizing
                           && result.displayedLayout.normalized() == VelmoraOverviewSurfaceLayout::catalogDefaultLayout();
    if (result.usesFixedGrid) {
        for (const VelmoraOverviewSurfaceLayout::Entry& entry : result.displayedLayout.visibleEntries()) {
            const QRectF frame = result.plan.frame(entry.surfaceID).value_or(QRectF());
            result.cards.append(cardOf(velmora_surface_catalog::find(*catalog, entry.surfaceID), entry.surfaceID,
                                       entry.span, frame, views(entry.surfaceID)));
        }
        result.height = result.plan.gridHeight();
        return result;
    }
    const VelmoraPackedOverviewPlan packed =
        VelmoraPackedOverviewPlan::pack(result.displayedLayout.visibleEntries(), result.plan.contentWidth, cellSide);
    for (const VelmoraPackedOverviewPlan::Placement& placement : packed.placements) {
        result.cards.append(cardOf(velmora_surface_catalog::find(*catalog, placement.surfaceID), placement.surfaceID,
                                   placement.span, placement.frame, views(placement.surfaceID)));
    }
    result.height = result.cards.isEmpty() ? 0 : packed.size.height();
    return result;
}

double heroTopPadding(double pageHeight)
{
    if (!std::isfinite(pageHeight))
        return 18;
    return 18 + std::clamp(0.15 * (pageHeight - 800), 0.0, 54.0);
}

double heroHorizontalPadding(VelmoraOverviewGridTier tier) { return tier == VelmoraOverviewGridTier::compact ? 18 : 30; }

VelmoraContentState presentedState(const VelmoraContentState& source, std::int64_t nowEpochSeconds)
{
    VelmoraContentState presented = source;
    presented.presentationEpochSeconds = source.effectivePresentationEpochSeconds(nowEpochSeconds);
    presented.minimumPresentationEpochSeconds.reset();
    return presented;
}

int activeAgentCount(const VelmoraContentState& presented, std::int64_t nowEpochSeconds)
{
    const std::int64_t at = presented.effectivePresentationEpochSeconds(nowEpochSeconds);
    return static_cast<int>(presented.taskCount(CodexTaskPhase::thinking, at, nowEpochSeconds));
}

} // namespace velmora_overview_page

int VelmoraOverviewCardModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_cards.size());
}

QVariant VelmoraOverviewCardModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_cards.size())
        return {};
    const VelmoraOverviewCard& card = m_cards.at(index.row());
    switch (role) {
    case surfaceIDRole:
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
        return card.family.value_or(-1);
    case accessibleLabelRole:
        return card.accessibleLabel;
    case hasWidgetRole:
        return card.family.has_value();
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
            {hasWidgetRole, "hasWidget"}};
}

void VelmoraOverviewCardModel::setCards(const QList<VelmoraOverviewCard>& cards)
{
    const bool sameSurfaces = std::equal(m_cards.begin(), m_cards.end(), cards.begin(), cards.end(),
                                         [](const VelmoraOverviewCard& a, const VelmoraOverviewCard& b) {
                                             return a.surfaceID == b.surfaceID;
                                         });
    if (!sameSurfaces) {
        beginResetModel();
        m_cards = cards;
        endResetModel();
        return;
    }
    for (qsizetype row = 0; row < cards.size(); ++row) {
        if (m_cards.at(row) == cards.at(row))
            continue;
        m_cards[row] = cards.at(row);
        const QModelIndex changed = index(static_cast<int>(row));
        emit dataChanged(changed, changed);
    }
}

VelmoraOverviewPage::VelmoraOverviewPage(QObject* parent)
    : QObject(parent), m_clock(&SystemClock::shared()), m_views(defaultSurfaceViews()),
      m_layout(VelmoraOverviewSurfaceLayout::fromEncodedString(std::nullopt))
{
    rearrange();
    recomputeContent();
}

VelmoraOverviewPage::~VelmoraOverviewPage() = default;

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

void VelmoraOverviewPage::setDefaultSurfaceViews(VelmoraOverviewSurfaceViewTable views)
{
    defaultSurfaceViews() = std::move(views);
}

void VelmoraOverviewPage::setSourceReader(VelmoraOverviewSourceReader reader) { sourceReader() = std::move(reader); }

void VelmoraOverviewPage::setRelayModel(QObject* model)
{
    if (m_relayModel == model)
        return;
    QObject::disconnect(m_relayConnection);
    m_relayModel = model;
    if (model && model->metaObject()->indexOfSignal("stateChanged()") >= 0)
        m_relayConnection = connect(model, SIGNAL(stateChanged()), this, SLOT(readRelayModel()));
    readRelayModel();
    emit relayModelChanged();
}

void VelmoraOverviewPage::readRelayModel()
{
    if (!m_relayModel || !sourceReader())
        return;
    std::optional<VelmoraContentState> state = sourceReader()(m_relayModel, m_selectedProviderRawValue, nowEpochSeconds());
    if (!state || *state == m_sourceState)
        return;
    m_sourceState = std::move(*state);
    recomputeContent();
}

void VelmoraOverviewPage::setLayoutRawValue(const QString& value)
{
    if (m_layoutRawValue == value)
        return;
    m_layoutRawValue = value;
    m_layout = VelmoraOverviewSurfaceLayout::fromEncodedString(value.isEmpty() ? std::nullopt : std::optional(value));
    emit layoutRawValueChanged();
    rearrange();
    recomputeContent();
}

void VelmoraOverviewPage::setSelectedProviderRawValue(const QString& value)
{
    if (m_selectedProviderRawValue == value)
        return;
    m_selectedProviderRawValue = value;
    emit selectedProviderRawValueChanged();
    readRelayModel();
    recomputeContent();
}

void VelmoraOverviewPage::setPageWidth(double width)
{
    if (m_pageWidth == width)
        return;
    m_pageWidth = width;
    rearrange();
    emit geometryChanged();
    recomputeContent();
}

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
    // Whatever changed while the window was away is drawn at once when it comes back.
    if (active)
        refresh();
}

void VelmoraOverviewPage::setWindowActivity(const QVariant& activity)
{
    setWindowActive(!activity.isValid() || activity.isNull() || activity.toBool());
}

double VelmoraOverviewPage::contentX() const { return std::max(0.0, (m_pageWidth - contentWidth()) / 2); }

double VelmoraOverviewPage::heroTopPadding() const { return velmora_overview_page::heroTopPadding(m_pageHeight); }

double VelmoraOverviewPage::heroHorizontalPadding() const
{
    return velmora_overview_page::heroHorizontalPadding(m_arrangement.plan.tier);
}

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

std::int64_t VelmoraOverviewPage::nowEpochSeconds() const { return m_clock->nowEpochMilliseconds() / 1000; }

void VelmoraOverviewPage::rearrange()
{
    velmora_overview_page::ArrangementInputs inputs;
    inputs.layout = m_layout;
    inputs.pageWidth = m_pageWidth;
    VelmoraOverviewArrangement arrangement = velmora_overview_page::arrange(inputs, m_views);
    const bool changed = !(arrangement == m_arrangement);
    m_arrangement = std::move(arrangement);
    m_cards.setCards(m_arrangement.cards);
    if (changed)
        emit geometryChanged();
}

void VelmoraOverviewPage::recomputeContent()
{
    const std::int64_t now = nowEpochSeconds();
    const VelmoraContentState presented = velmora_overview_page::presentedState(m_sourceState, now);
    const CodexUsageSnapshot usage = presented.usage.value_or(codex_usage_snapshot::sample(now));
    const CodexUsageAvailability availability =
        presented.usage ? presented.usage->effectiveAvailability(now) : CodexUsageAvailability::unavailable;
    const AgentProvider provider = agent_provider::fromRawValue(m_selectedProviderRawValue).value_or(AgentProvider::codex);
    const VelmoraOverviewHeroAllowanceResolution resolution =
        VelmoraOverviewHeroAllowanceResolution::resolve(m_layout.heroAllowance, provider, usage, availability);
    VelmoraOverviewHeroBand band = velmora_overview_hero_band::make(resolution.displayedMetrics, usage, availability, now,
                                                                    spacious(), QLocale::system(), QTimeZone::systemTimeZone());
    if (!(band == m_heroBand)) {
        m_heroBand = std::move(band);
        emit heroChanged();
    }
    const int active = velmora_overview_page::activeAgentCount(presented, now);
    if (active != m_activeAgentCount) {
        m_activeAgentCount = active;
        emit contentChanged();
    }
}

} // namespace velmora
