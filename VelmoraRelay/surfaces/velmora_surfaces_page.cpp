/*
 * Builds the state behind a Qt Quick page that lets the user pick a surface, see its previews and
 * destinations, or view a gallery of widgets. Free functions turn the catalog, the selected
 * variant and the browsed surface into plain values; two list models carry chips and rows to the
 * view, and the page object holds the shared state. The setters and user actions that affect the
 * selection end in refresh(), which recomputes chips, rows and panel and signals only what
 * differs. A separate 60-second timeline advances the preview time and pauses while the page is
 * hidden. View URLs come from a table set through setSurfaceViews(); until it is set, those URLs
 * are empty and the island and Live Activity sections stay off.
 */
#include "VelmoraRelay/surfaces/velmora_surfaces_page.h"

#include "VelmoraRelay/widgets/velmora_surface_views.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/surfaces/velmora_home_widget_catalog.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"
#include "VelmoraRelay/widgets/velmora_widget_placement.h"


#include <QFont>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace velmora_surfaces_page {

namespace {

// Only consulted by panelSections() after the home screen widget check fails, so a surface listed
// here that does support that widget still gets the widget gallery.
bool isResetSample(VelmoraSurfaceID id)
{
    return id == VelmoraSurfaceID::resetSignal || id == VelmoraSurfaceID::resetCredits
           || id == VelmoraSurfaceID::resetCreditExpiry || id == VelmoraSurfaceID::raceToReset;
}

bool supported(const VelmoraSurfaceDescriptor& descriptor, VelmoraSurfaceDestination destination)
{
    return descriptor.declaration(destination).state == VelmoraSurfaceDestinationState::supported;
}

} // namespace

// The switch has no default label, so a compiler that checks enum switches can point out an
// enumerator without a symbol. The return after it serves values outside the enumerators, which a
// cast from int can produce.
QString filterSymbolName(VelmoraSurfaceID id)
{
    switch (id) {
    case VelmoraSurfaceID::weeklyUsage:
    case VelmoraSurfaceID::sevenDayAllowance:
        return QStringLiteral("chart.bar.fill");
    case VelmoraSurfaceID::activeAgents:
        return QStringLiteral("bolt.horizontal.circle.fill");
    case VelmoraSurfaceID::beacon:
    case VelmoraSurfaceID::beaconTimes:
        return QStringLiteral("circle.hexagongrid.fill");
    case VelmoraSurfaceID::chatTimes:
    case VelmoraSurfaceID::chatRecency:
        return QStringLiteral("clock.badge");
    case VelmoraSurfaceID::paceCompare:
        return QStringLiteral("gauge.with.dots.needle.67percent");
    case VelmoraSurfaceID::runway:
        return QStringLiteral("chart.line.downtrend.xyaxis");
    case VelmoraSurfaceID::resetProjection:
        return QStringLiteral("percent");
    case VelmoraSurfaceID::orbitBudget:
        return QStringLiteral("circle.dotted.circle.fill");
    case VelmoraSurfaceID::rationGrid:
    case VelmoraSurfaceID::billingHeatmap:
        return QStringLiteral("square.grid.3x3.fill");
    case VelmoraSurfaceID::dailyBudget:
        return QStringLiteral("calendar");
    case VelmoraSurfaceID::resetSignal:
    case VelmoraSurfaceID::resetCredits:
    case VelmoraSurfaceID::resetCreditExpiry:
    case VelmoraSurfaceID::raceToReset:
        return QStringLiteral("arrow.triangle.2.circlepath.circle.fill");
    case VelmoraSurfaceID::workValue:
        return QStringLiteral("dollarsign.circle");
    case VelmoraSurfaceID::resetGuidance:
        return QStringLiteral("chart.xyaxis.line");
    }
    return QStringLiteral("chart.bar.fill");
}

// Picks the surface for the detail panel in order of priority: the browsed one, then the one
// standing for the selected variant, then the first catalog entry. A browsed surface found in the
// catalog therefore hides later changes of the selected variant. The result is returned by value,
// so it does not depend on the lifetime of the catalog passed in.
VelmoraSurfaceDescriptor displayedDescriptor(const QList<VelmoraSurfaceDescriptor>& catalog,
                                             std::optional<VelmoraSurfaceID> browsed, VelmoraVariant selected)
{
    if (browsed) {
        if (const VelmoraSurfaceDescriptor* found = velmora_surface_catalog::find(catalog, *browsed))
            return *found;
    }
    // Every variant resolves to a surface, the older variants included.
    if (auto replacement = velmora_surface_catalog::descriptor(selected)) {
        // The entry of the passed catalog is preferred over the looked-up replacement, which is
        // used as it is only when the passed catalog has no entry with that ID.
        if (const VelmoraSurfaceDescriptor* found = velmora_surface_catalog::find(catalog, replacement->id))
            return *found;
        return *replacement;
    }
    // An empty catalog yields a default-constructed descriptor instead of calling first(), which
    // requires a non-empty list.
    return catalog.isEmpty() ? VelmoraSurfaceDescriptor{} : catalog.first();
}

// Filters the catalog to one category and keeps catalog order, so the chip at a given row stays
// the same surface between calls with the same catalog. VelmoraSurfaceChipModel::setChips()
// profits from this by updating rows in place.
QList<VelmoraSurfaceChip> chips(const QList<VelmoraSurfaceDescriptor>& catalog, VelmoraSurfaceCategory category,
                                VelmoraSurfaceID displayed, bool showsAllWidgets, bool isApplyingVariant)
{
    QList<VelmoraSurfaceChip> list;
    for (const VelmoraSurfaceDescriptor& descriptor : catalog) {
        if (descriptor.category != category)
            continue;
        VelmoraSurfaceChip chip;
        chip.surfaceID = descriptor.id;
        chip.displayName = descriptor.displayName;
        chip.objectName = QStringLiteral("surfaces-filter-") + rawValue(descriptor.id);
        chip.symbolName = filterSymbolName(descriptor.id);
        // While the gallery of all widgets is open no chip is marked, even though a displayed
        // surface still exists behind it.
        chip.selected = !showsAllWidgets && descriptor.id == displayed;
        // Choosing a surface with a variant asks for that variant to be applied, so those chips
        // are disabled while another application is under way. Surfaces without a variant stay
        // available, since browsing them requests nothing.
        chip.enabled = !(isApplyingVariant && descriptor.legacyVariant);
        list.push_back(chip);
    }
    return list;
}

// Decides which blocks the detail panel shows. Exactly one preview kind is chosen, while the
// island and Live Activity blocks are independent of it and of each other.
VelmoraSurfacePanelSections panelSections(const VelmoraSurfaceDescriptor& descriptor, VelmoraVariant selected,
                                          bool isApplyingVariant, bool islandPreviewsBuilt)
{
    VelmoraSurfacePanelSections sections;
    // Compares an optional with a value: a descriptor without a variant never equals the selected
    // one, so browsing such a surface during an application shows no progress.
    sections.showsProgress = isApplyingVariant && descriptor.legacyVariant == selected;
    sections.showsWorkValueExplainer = descriptor.id == VelmoraSurfaceID::workValue;
    if (supported(descriptor, VelmoraSurfaceDestination::homeScreenWidget))
        sections.preview = VelmoraSurfacePanelSections::Preview::widgetGallery;
    else if (isResetSample(descriptor.id))
        sections.preview = VelmoraSurfacePanelSections::Preview::resetSample;
    else
        sections.preview = VelmoraSurfacePanelSections::Preview::overviewTile;
    // Three conditions must hold together for either block below: the view table has an island
    // view, the surface has a variant, and the descriptor declares that destination as supported.
    const bool hasVariant = descriptor.legacyVariant.has_value();
    sections.showsDynamicIsland =
        islandPreviewsBuilt && hasVariant && supported(descriptor, VelmoraSurfaceDestination::dynamicIsland);
    sections.showsLiveActivity =
        islandPreviewsBuilt && hasVariant && supported(descriptor, VelmoraSurfaceDestination::lockScreenLiveActivity);
    return sections;
}

// Yields one row per declared destination, in declaration order. A reason is filled in only for an
// unsupported destination that declares one; otherwise it stays empty, and the page derives
// showsReason from that.
QList<VelmoraSurfaceDestinationRow> destinationRows(const VelmoraSurfaceDescriptor& descriptor)
{
    QList<VelmoraSurfaceDestinationRow> rows;
    for (const VelmoraSurfaceDestinationDeclaration& declaration : descriptor.destinations) {
        VelmoraSurfaceDestinationRow row;
        row.destination = declaration.destination;
        row.supported = declaration.state == VelmoraSurfaceDestinationState::supported;
        row.title = velmora_surface_catalog::title(declaration.destination);
        if (!row.supported && declaration.reason)
            row.reason = declaration.displayReason();
        row.symbolName = row.supported ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("minus.circle");
        rows.push_back(row);
    }
    return rows;
}

QString destinationsLabel(const VelmoraSurfaceDescriptor& descriptor)
{
    return localizedFormat(u"Declared destinations for %@", {descriptor.displayName});
}

// Width and height come from the default size of the widget, while the corner radius is set here:
// 24 for small and 28 for the other sizes.
VelmoraWidgetCanvas widgetCanvas(VelmoraHomeWidgetSize size)
{
    const QSizeF frame = velmora_home_widget_size::defaultSize(size);
    return {frame.width(), frame.height(), size == VelmoraHomeWidgetSize::small ? 24.0 : 28.0};
}

// Asks the descriptor which presentation fits the given span and box, then maps it to a widget
// size. An empty result means that nothing fits, which the page's callers report to the view as
// -1.
std::optional<VelmoraHomeWidgetSize> inAppFamily(const VelmoraSurfaceDescriptor& descriptor, VelmoraOverviewSpan span,
                                                 double width, double height)
{
    const auto presentation = descriptor.overviewFit.presentation(span, width, height);
    if (!presentation)
        return std::nullopt;
    switch (*presentation) {
    case VelmoraOverviewInAppPresentation::widgetSmall:
        return VelmoraHomeWidgetSize::small;
    case VelmoraOverviewInAppPresentation::widgetMedium:
        return VelmoraHomeWidgetSize::medium;
    case VelmoraOverviewInAppPresentation::widgetLarge:
        return VelmoraHomeWidgetSize::large;
    // Both presentations share the extra large family, so the family alone does not tell the view
    // which of the two was chosen.
    case VelmoraOverviewInAppPresentation::widgetWide:
    case VelmoraOverviewInAppPresentation::widgetExtraLarge:
        return VelmoraHomeWidgetSize::extraLarge;
    }
    return std::nullopt;
}

// Centers a column of at most 900 between side margins of 20. A page 1000 wide leaves 960, so the
// column is 900 wide and starts at 20 + 60 / 2 = 50; a page 600 wide gives 560 starting at 20.
// Below 40 the width is 0 rather than negative. The height is left at 0 because only x and width
// are used.
QRectF contentColumn(double pageWidth)
{
    const double available = std::max(pageWidth - 40, 0.0);
    const double width = std::min(available, 900.0);
    return QRectF(20 + (available - width) / 2, 20, width, 0);
}

// Fits as many columns of at least 170 as possible with gaps of 10, then stretches them to fill
// the width. Adding 10 to the width pays for the gap that the last column does not have.
ChipGrid chipGrid(double width)
{
    const double available = std::max(width, 0.0);
    // For a width of 900, 910 / 180 is 5.05, so there are 5 columns of (900 - 40) / 5 = 172. At
    // 530 the division is exactly 3 and the columns are 170. The lower bound of one column avoids
    // a division by zero in the next line and gives a width of 100 a single column of 100.
    const int columns = std::max(1, int(std::floor((available + 10) / (170 + 10))));
    return {columns, std::max((available - 10 * (columns - 1)) / columns, 0.0)};
}

} // namespace velmora_surfaces_page

// ---- chips ----

int VelmoraSurfaceChipModel::rowCount(const QModelIndex& parent) const
{
    // The model is a flat list, so an actual item has no children; only the invalid root index
    // reports rows.
    return parent.isValid() ? 0 : int(m_chips.size());
}

QVariant VelmoraSurfaceChipModel::data(const QModelIndex& index, int role) const
{
    // Covers the empty list too, since row 0 is then already past the end.
    if (!index.isValid() || index.row() >= m_chips.size())
        return {};
    const VelmoraSurfaceChip& chip = m_chips.at(index.row());
    switch (role) {
    case surfaceIDRole:
        return int(chip.surfaceID);
    case rawIDRole:
        return rawValue(chip.surfaceID);
    case displayNameRole:
        return chip.displayName;
    case objectNameRole:
        return chip.objectName;
    case iconSourceRole:
        return velmora_symbol_image::url(chip.symbolName,
                                         chip.selected ? VelmoraPalette::accent() : VelmoraPalette::muted());
    case selectedRole:
        return chip.selected;
    case enabledRole:
        return chip.enabled;
    case backgroundColorRole:
        // Unselected chips take the panel color with an alpha of 184 out of 255, about 72 percent.
        // allWidgetsBackground() and allWidgetsOutline() use the same values, so a change here
        // needs the same change there to keep that button in line with the chips.
        return chip.selected ? VelmoraPalette::panelRaised() : QColor(VelmoraPalette::panel().red(),
                                                                      VelmoraPalette::panel().green(),
                                                                      VelmoraPalette::panel().blue(), 184);
    case outlineColorRole:
        return chip.selected ? srgbColor(0.208, 0.784, 0.957, 0.55) : srgbColor(1, 1, 1, 0.07);
    case opacityRole:
        // A disabled chip is dimmed.
        return chip.enabled ? 1.0 : 0.45;
    default:
        return {};
    }
}

// These names are what the QML delegate binds to, so renaming one needs the same change in the
// delegate. The chip prefix on the object name, enabled and opacity roles keeps them apart from
// the properties an Item already has.
QHash<int, QByteArray> VelmoraSurfaceChipModel::roleNames() const
{
    return {{surfaceIDRole, "surfaceID"},         {rawIDRole, "rawID"},
            {displayNameRole, "displayName"},     {objectNameRole, "chipObjectName"},
            {iconSourceRole, "iconSource"},       {selectedRole, "selected"},
            {enabledRole, "chipEnabled"},         {backgroundColorRole, "backgroundColor"},
            {outlineColorRole, "outlineColor"},       {opacityRole, "chipOpacity"}};
}

// Updates in place when the count is unchanged, so a mere change of selection does not make the
// view rebuild its delegates. Rows are compared by position, not by surface.
void VelmoraSurfaceChipModel::setChips(const QList<VelmoraSurfaceChip>& chips)
{
    if (chips.size() != m_chips.size()) {
        // The list must be replaced between the begin and end calls, because views drop their
        // state on the first and read the model again on the second.
        beginResetModel();
        m_chips = chips;
        endResetModel();
        return;
    }
    for (qsizetype row = 0; row < chips.size(); ++row) {
        if (chips.at(row) == m_chips.at(row))
            continue;
        m_chips[row] = chips.at(row);
        // No role list is passed, which tells views that every role of the row may have changed.
        // That is needed because one change of selection alters the icon, background and outline
        // as well.
        emit dataChanged(index(int(row)), index(int(row)));
    }
}

// ---- rows ----

int VelmoraSurfacesPageRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant VelmoraSurfacesPageRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case kindRole:
        return row.kind;
    case surfaceIDRole:
        return int(row.surfaceID);
    case rawIDRole:
        return rawValue(row.surfaceID);
    case displayNameRole:
        return row.displayName;
    case objectNameRole:
        // The prefix is added on reading, so the row itself holds the bare name, such as "header"
        // for "surfaces-row-header".
        return QStringLiteral("surfaces-row-") + row.objectName;
    case gapAboveRole:
        return row.gapAbove;
    case viewRole: {
        // Maps the kind of a row to the QML file that draws it. Each kind written by refresh()
        // must have a key here: value() returns an empty string for an unknown kind, and the URL
        // would then end at the directory. The table is built once, on first use.
        static const QHash<QString, QString> files{
            {QStringLiteral("header"), QStringLiteral("VelmoraSurfacesHeader.qml")},
            {QStringLiteral("panel"), QStringLiteral("VelmoraSurfaceDetailPanel.qml")},
            {QStringLiteral("catalogHeading"), QStringLiteral("VelmoraHomeWidgetCatalogHeading.qml")},
            {QStringLiteral("section"), QStringLiteral("VelmoraHomeWidgetSurfaceCatalog.qml")},
            {QStringLiteral("footnotes"), QStringLiteral("VelmoraSurfacesFootnotes.qml")},
        };
        const QString file = files.value(row.kind);
        return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Surfaces/qml/") + file);
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> VelmoraSurfacesPageRows::roleNames() const
{
    return {{viewRole, "view"},
            {kindRole, "kind"},
            {surfaceIDRole, "surfaceID"},
            {rawIDRole, "rawID"},
            {displayNameRole, "displayName"},
            {objectNameRole, "rowObjectName"},
            {gapAboveRole, "gapAbove"}};
}

// Replaces the list with at most one removal and one insertion, so that the delegates of unchanged
// rows survive. Going from a gallery of header, heading, three sections and footnotes to header,
// panel and footnotes keeps one row at each end, removes rows 1 to 4 and inserts one at 1.
void VelmoraSurfacesPageRows::setRows(const QList<Row>& rows)
{
    if (rows == m_rows)
        return;
    // The rows both lists share at their start and end stay; the ones between are replaced.
    qsizetype prefix = 0;
    // Stops at the first difference. Equal lists have already returned, but one list may still be
    // a full prefix of the other.
    while (prefix < rows.size() && prefix < m_rows.size() && rows.at(prefix) == m_rows.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // Limiting the suffix to what the prefix left over keeps a row from being counted twice. When
    // [a] grows to [a, a], the prefix takes the only old row, the suffix stays 0 and one row is
    // inserted.
    while (suffix < rows.size() - prefix && suffix < m_rows.size() - prefix
           && rows.at(rows.size() - 1 - suffix) == m_rows.at(m_rows.size() - 1 - suffix))
        ++suffix;
    const qsizetype removed = m_rows.size() - prefix - suffix;
    if (removed > 0) {
        // The announced range includes its last row, hence the - 1, and it refers to positions
        // before the removal.
        beginRemoveRows({}, int(prefix), int(prefix + removed - 1));
        m_rows.remove(prefix, removed);
        endRemoveRows();
    }
    const qsizetype inserted = rows.size() - prefix - suffix;
    if (inserted > 0) {
        beginInsertRows({}, int(prefix), int(prefix + inserted - 1));
        // The removal has closed the gap, so the new rows go in directly after the common prefix.
        // Inserting in ascending order puts each one at the same index it has in the new list.
        for (qsizetype i = 0; i < inserted; ++i)
            m_rows.insert(prefix + i, rows.at(prefix + i));
        endInsertRows();
    }
}

// ---- page ----

namespace {

// Length of one step of the preview time, in seconds; scheduleTick() converts it to milliseconds.
constexpr qint64 kTickSeconds = 60;

} // namespace

VelmoraSurfacesPage::VelmoraSurfacesPage(QObject* parent)
    : QObject(parent), m_catalog(velmora_surface_catalog::catalog()), m_rows(new VelmoraSurfacesPageRows(this)),
      m_clock(&SystemClock::shared()), m_scheduler(&SystemScheduler::shared())
{
    // One model is made per category, in the order of allCategories(). refresh() pairs models and
    // categories by index, so this order must stay the same in both places. The page is the parent
    // of the models and deletes them with itself.
    for (VelmoraSurfaceCategory category : velmora_surface_catalog::allCategories()) {
        auto* model = new VelmoraSurfaceChipModel(this);
        m_chipModels.push_back(model);
        m_sections.push_back(QVariantMap{
            {QStringLiteral("heading"), velmora_surface_catalog::title(category).toUpper()},
            {QStringLiteral("objectName"), QStringLiteral("surfaces-category-") + rawValue(category)},
            {QStringLiteral("chips"), QVariant::fromValue(model)},
        });
    }
    // Must follow the loop, because refresh() indexes a chip model for each category. The timeline
    // then starts with the shared system clock, which setClock() can replace.
    refresh();
    restartTimeline();
}

// The callback of the pending tick captures this, so it must not fire once the page is gone.
VelmoraSurfacesPage::~VelmoraSurfacesPage() { m_tick.cancel(); }

// The early return ends the cycle that a two-way binding could otherwise run in. The new value is
// stored and announced before refresh() derives the displayed surface from it.
void VelmoraSurfacesPage::setSelectedVariantRawValue(const QString& raw)
{
    if (m_selectedVariantRawValue == raw)
        return;
    m_selectedVariantRawValue = raw;
    emit selectedVariantRawValueChanged();
    refresh();
}

void VelmoraSurfacesPage::setIsApplyingVariant(bool applying)
{
    if (m_isApplyingVariant == applying)
        return;
    m_isApplyingVariant = applying;
    emit isApplyingVariantChanged();
    refresh();
}

// Needs no refresh(), since neither the chips, the rows nor the panel are computed from the
// provider.
void VelmoraSurfacesPage::setSelectedProviderRawValue(const QString& raw)
{
    if (m_selectedProviderRawValue == raw)
        return;
    m_selectedProviderRawValue = raw;
    emit selectedProviderRawValueChanged();
}

// The visibility has three states: true, false and not set. The last is passed to QML as an
// invalid variant, which appears there as undefined.
QVariant VelmoraSurfacesPage::pageVisibleVariant() const
{
    return m_pageVisible ? QVariant(*m_pageVisible) : QVariant();
}

void VelmoraSurfacesPage::setPageVisible(const QVariant& visible)
{
    std::optional<bool> value;
    // Both undefined and null from QML clear the setting, and timelineRunning() then counts the
    // page as visible.
    if (visible.isValid() && !visible.isNull())
        value = visible.toBool();
    if (value == m_pageVisible)
        return;
    // The timeline is compared before and after the change, because not every change affects it.
    // Going from unset to true leaves the pending tick alone, while going from false to unset
    // resumes the ticks.
    const bool wasRunning = timelineRunning();
    m_pageVisible = value;
    if (timelineRunning() != wasRunning) {
        if (timelineRunning()) {
            // Back on screen: catch up with the ticks passed while hidden, then keep the rhythm.
            const qint64 now = m_clock->nowEpochSeconds();
            // Counts whole intervals since the start. With a start of 1000 and a current time of
            // 1150, there are 2 steps, the preview time becomes 1120 and the next tick is due at
            // 1180. A clock that now reads earlier than the start gives 0 steps instead of a
            // negative number.
            const qint64 steps = now > m_timelineStart ? (now - m_timelineStart) / kTickSeconds : 0;
            const qint64 tick = m_timelineStart + steps * kTickSeconds;
            if (tick != m_previewEpochSeconds) {
                m_previewEpochSeconds = tick;
                emit previewEpochSecondsChanged();
            }
            scheduleTick();
        } else {
            m_tick.cancel();
        }
    }
    emit pageVisibleChanged();
}

bool VelmoraSurfacesPage::timelineRunning() const { return m_pageVisible.value_or(true); }

// Only the addresses are kept, so both objects must stay alive for as long as the page uses them.
void VelmoraSurfacesPage::setClock(const Clock& clock, Scheduler& scheduler)
{
    m_clock = &clock;
    m_scheduler = &scheduler;
    restartTimeline();
}

// Makes the current time the new origin of the 60-second rhythm. A hidden page also gets the new
// origin, but its first tick is scheduled only when setPageVisible() finds it running again.
void VelmoraSurfacesPage::restartTimeline()
{
    m_tick.cancel();
    m_timelineStart = m_clock->nowEpochSeconds();
    if (m_previewEpochSeconds != m_timelineStart) {
        m_previewEpochSeconds = m_timelineStart;
        emit previewEpochSecondsChanged();
    }
    if (timelineRunning())
        scheduleTick();
}

// Schedules a single tick and renews it from the callback. Cancelling first ensures that at most
// one tick is pending, whichever path led here.
void VelmoraSurfacesPage::scheduleTick()
{
    m_tick.cancel();
    const qint64 nowMs = m_clock->nowEpochMilliseconds();
    // The delay is measured to an absolute due time, so late callbacks do not add up to a drift.
    // With a preview time of 1000 and a clock at 1000.250 seconds, the delay is 59750
    // milliseconds. An overdue tick gets a delay of 0.
    const qint64 nextMs = (m_previewEpochSeconds + kTickSeconds) * 1000;
    const auto delay = std::chrono::milliseconds(std::max<qint64>(nextMs - nowMs, 0));
    m_tick = m_scheduler->schedule(delay, this, [this] {
        // Advances by one fixed step rather than reading the clock, which keeps the preview time a
        // multiple of 60 from the start. After a long delay the missed steps follow one by one
        // with no wait until the due time lies ahead again.
        m_previewEpochSeconds += kTickSeconds;
        emit previewEpochSecondsChanged();
        scheduleTick();
    });
}

// A raw value that matches no variant falls back to the dashboard, so the rest of the page can
// rely on having a valid variant.
VelmoraVariant VelmoraSurfacesPage::selectedVariant() const
{
    return velmora_variant::fromRawValue(m_selectedVariantRawValue).value_or(VelmoraVariant::dashboard);
}

// Derives everything visible from the catalog, the browsed surface, the selected variant and the
// two flags. It is cheap to repeat: the models and the panel compare with what they already hold,
// so a call that changes nothing causes no signals from them.
void VelmoraSurfacesPage::refresh()
{
    const VelmoraVariant selected = selectedVariant();
    const VelmoraSurfaceDescriptor displayed =
        velmora_surfaces_page::displayedDescriptor(m_catalog, m_browsed, selected);
    const auto& categories = velmora_surface_catalog::allCategories();
    for (qsizetype i = 0; i < categories.size(); ++i)
        m_chipModels[i]->setChips(velmora_surfaces_page::chips(m_catalog, categories.at(i), displayed.id,
                                                               m_showsAllWidgets, m_isApplyingVariant));

    QList<VelmoraSurfacesPageRows::Row> rows;
    // The header, the gallery heading and the footnotes do not stand for a surface; weeklyUsage
    // merely fills the field, so the ID roles carry no meaning for these rows.
    rows.push_back({QStringLiteral("header"), VelmoraSurfaceID::weeklyUsage, QString(), QStringLiteral("header")});
    // The middle of the page is either the gallery, with one section per descriptor, or a single
    // detail panel. The header and footnotes are the same in both modes, which lets setRows() keep
    // them.
    if (m_showsAllWidgets) {
        rows.push_back({QStringLiteral("catalogHeading"), VelmoraSurfaceID::weeklyUsage, QString(),
                        QStringLiteral("VelmoraHomeWidgetCatalogHeading")});
        for (const VelmoraSurfaceDescriptor& descriptor : velmora_home_widget_catalog::catalogDescriptors(m_catalog))
            rows.push_back({QStringLiteral("section"), descriptor.id, descriptor.displayName,
                            QStringLiteral("HomeWidgetCatalog.") + rawValue(descriptor.id)});
    } else {
        rows.push_back({QStringLiteral("panel"), displayed.id, displayed.displayName,
                        QStringLiteral("surfaces-detail-panel")});
    }
    rows.push_back({QStringLiteral("footnotes"), VelmoraSurfaceID::weeklyUsage, QString(), QStringLiteral("footnotes")});
    // The page's column keeps 22 between its blocks; the gallery keeps 14 between its heading and
    // its sections and between the sections.
    for (qsizetype i = 1; i < rows.size(); ++i)
        rows[i].gapAbove = rows.at(i).kind == u"section" ? 14 : 22;
    // The gaps must be filled in before this point, as the model takes the rows over as they are
    // here. The first row keeps its default gap, since the loop begins at 1.
    m_rows->setRows(rows);

    const bool islandBuilt = m_views && !m_views->islandView(displayed.id).isEmpty();
    const auto sections = velmora_surfaces_page::panelSections(displayed, selected, m_isApplyingVariant, islandBuilt);
    if (displayed != m_displayed || sections != m_sectionsShown) {
        // A failure message belongs to the surface it was raised for, so it goes away when another
        // one is displayed but stays when only the sections change. The test has to come before
        // m_displayed is overwritten, because it needs the previous ID.
        if (displayed.id != m_displayed.id && !m_addToDesktopFailure.isEmpty()) {
            m_addToDesktopFailure.clear();
            emit addToDesktopFailureChanged();
        }
        m_displayed = displayed;
        m_sectionsShown = sections;
        emit panelChanged();
    }
}

// Takes a plain int because the call comes with the ID as the models expose it. An ID that the
// catalog does not hold is ignored without any change.
void VelmoraSurfacesPage::browse(int surfaceID)
{
    const auto* descriptor = velmora_surface_catalog::find(m_catalog, VelmoraSurfaceID(surfaceID));
    if (!descriptor)
        return;
    // The descriptor is copied, so the code after the signals below does not depend on a pointer
    // into the catalog.
    const VelmoraSurfaceDescriptor chosen = *descriptor;
    m_showsAllWidgets = false;
    m_browsed = chosen.id;
    // Handlers of this signal already see the new selection flags, while the chips, rows and
    // displayed descriptor are renewed only by the refresh() that follows.
    emit selectionChanged();
    refresh();
    // The page only asks for the variant and does not store it. The selected variant changes when
    // the owner answers through setSelectedVariantRawValue().
    if (chosen.legacyVariant)
        emit selectVariantRequested(rawValue(*chosen.legacyVariant));
}

// The browsed surface is left untouched, so it still determines the displayed descriptor while the
// gallery is open.
void VelmoraSurfacesPage::showAllWidgets()
{
    if (m_showsAllWidgets)
        return;
    m_showsAllWidgets = true;
    emit selectionChanged();
    refresh();
}

void VelmoraSurfacesPage::openResetUtilities() { emit openResetUtilitiesRequested(); }

bool VelmoraSurfacesPage::showsAddToDesktop() const
{
    return m_displayed.declaration(VelmoraSurfaceDestination::macOS).state == VelmoraSurfaceDestinationState::supported;
}

QString VelmoraSurfacesPage::addToDesktopLabel() const { return localizedText(u"Add to Desktop"); }

// Places the displayed surface as a small widget. The outcome is kept as a message: a success
// stores an empty string and so clears an earlier failure, and an unchanged message sends no
// signal.
void VelmoraSurfacesPage::addToDesktop()
{
    if (!showsAddToDesktop())
        return;
    const bool placed =
        VelmoraWidgetPlacement::place(rawValue(m_displayed.id), QStringLiteral("small"));
    const QString failure =
        placed ? QString()
               : localizedText(u"The widget could not be placed: the desktop widget host is not running and could not be started.");
    if (failure == m_addToDesktopFailure)
        return;
    m_addToDesktopFailure = failure;
    emit addToDesktopFailureChanged();
}

QString VelmoraSurfacesPage::browsedRawID() const { return m_browsed ? rawValue(*m_browsed) : QString(); }

QColor VelmoraSurfacesPage::allWidgetsBackground() const
{
    return m_showsAllWidgets ? VelmoraPalette::panelRaised()
                             : QColor(VelmoraPalette::panel().red(), VelmoraPalette::panel().green(),
                                      VelmoraPalette::panel().blue(), 184);
}

QColor VelmoraSurfacesPage::allWidgetsOutline() const
{
    return m_showsAllWidgets ? srgbColor(0.208, 0.784, 0.957, 0.55) : srgbColor(1, 1, 1, 0.07);
}

QUrl VelmoraSurfacesPage::allWidgetsIcon() const
{
    return velmora_symbol_image::url(u"square.grid.2x2.fill",
                                     m_showsAllWidgets ? VelmoraPalette::accent() : VelmoraPalette::muted());
}

QString VelmoraSurfacesPage::panelRawID() const { return rawValue(m_displayed.id); }

QString VelmoraSurfacesPage::progressLabel() const
{
    return localizedFormat(u"Applying %@", {m_displayed.displayName});
}

bool VelmoraSurfacesPage::showsWidgetGallery() const
{
    return m_sectionsShown.preview == VelmoraSurfacePanelSections::Preview::widgetGallery;
}

bool VelmoraSurfacesPage::showsOverviewTile() const
{
    return m_sectionsShown.preview == VelmoraSurfacePanelSections::Preview::overviewTile;
}

bool VelmoraSurfacesPage::showsResetSample() const
{
    return m_sectionsShown.preview == VelmoraSurfacePanelSections::Preview::resetSample;
}

// Yields the view for the reset sample or the overview tile. For the widget gallery the URL is
// empty, since that preview kind uses no single view.
QUrl VelmoraSurfacesPage::overviewPreviewURL() const
{
    if (!m_views)
        return {};
    if (showsResetSample())
        return m_views->resetSampleView(m_displayed.id);
    if (showsOverviewTile())
        return m_views->inAppView(m_displayed.id);
    return {};
}

// One view serves both the Dynamic Island and the Live Activity block, so the URL is given out as
// soon as either is shown.
QUrl VelmoraSurfacesPage::islandPreviewURL() const
{
    if (!m_views || !(showsDynamicIsland() || showsLiveActivity()))
        return {};
    return m_views->islandView(m_displayed.id);
}

// The reset sample is tested first, so its height applies whatever the surface; the switch then
// decides only for the other preview kinds.
double VelmoraSurfacesPage::overviewPreviewHeight() const
{
    if (showsResetSample())
        return 360;
    switch (m_displayed.id) {
    case VelmoraSurfaceID::weeklyUsage:
        return 350;
    case VelmoraSurfaceID::activeAgents:
    case VelmoraSurfaceID::sevenDayAllowance:
        return 310;
    default:
        return 220;
    }
}

// Looks up the family for a wide box of 640 by the height above, so a changed preview height can
// also select a different family. Returns -1 when no presentation fits.
int VelmoraSurfacesPage::overviewPreviewFamily() const
{
    const auto family =
        velmora_surfaces_page::inAppFamily(m_displayed, VelmoraOverviewSpan::wide, 640, overviewPreviewHeight());
    return family ? int(*family) : -1;
}

// Converts the rows into maps that QML can read by key. showsReason is derived here, so the view
// can hide the line without testing the text.
QVariantList VelmoraSurfacesPage::destinationRows() const
{
    QVariantList rows;
    for (const auto& row : velmora_surfaces_page::destinationRows(m_displayed)) {
        rows.push_back(QVariantMap{
            {QStringLiteral("objectName"), QStringLiteral("surfaces-destination-") + rawValue(row.destination)},
            {QStringLiteral("title"), row.title},
            {QStringLiteral("reason"), row.reason},
            {QStringLiteral("showsReason"), !row.reason.isEmpty()},
            {QStringLiteral("supported"), row.supported},
            {QStringLiteral("iconSource"),
             velmora_symbol_image::url(row.symbolName,
                                       row.supported ? VelmoraSystemColor::green() : VelmoraPalette::muted())},
        });
    }
    return rows;
}

QString VelmoraSurfacesPage::destinationsLabel() const { return velmora_surfaces_page::destinationsLabel(m_displayed); }

QString VelmoraSurfacesPage::title() const { return localizedText(u"Surfaces"); }
QString VelmoraSurfacesPage::catalogHeading() const { return localizedText(u"CATALOG"); }
QString VelmoraSurfacesPage::allWidgetsLabel() const { return localizedText(u"All Widgets"); }
QString VelmoraSurfacesPage::notchFootnote() const
{
    return localizedText(u"Mac notch styles are configured in the Mac app.");
}
QString VelmoraSurfacesPage::watchFootnote() const
{
    return localizedText(u"Watch presentations follow the connected iPhone selection.");
}
QVariantList VelmoraSurfacesPage::footnotes() const
{
    return {QVariantMap{{QStringLiteral("objectName"), QStringLiteral("surfaces-footnote-notch")},
                        {QStringLiteral("text"), notchFootnote()},
                        {QStringLiteral("icon"), velmora_symbol_image::url(u"macbook", VelmoraPalette::muted())}},
            QVariantMap{{QStringLiteral("objectName"), QStringLiteral("surfaces-footnote-watch")},
                        {QStringLiteral("text"), watchFootnote()},
                        {QStringLiteral("icon"), velmora_symbol_image::url(u"applewatch", VelmoraPalette::muted())}}};
}
QString VelmoraSurfacesPage::panelSubtitle() const
{
    return localizedText(u"One canonical surface across its declared destinations");
}
QVariantList VelmoraSurfacesPage::workValueExplainer() const
{
    const QStringList texts{localizedText(u"How Work Value is estimated"),
            localizedText(
                u"Work Value multiplies your remaining weekly allowance by a fixed API-equivalent value for your plan."),
            localizedText(u"Tap Work Value in Overview to choose your service and plan, and see the estimate source."),
            localizedText(u"Rates use published reference workloads. Actual API value varies by model and workload; this is not a cash or credit balance.")};
    QVariantList lines;
    // The first text is the heading, larger and bold, and the last is a note in the secondary
    // color. Both are found by position, so a text added at either end takes over that style and
    // shifts the numbered object names.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        lines.push_back(QVariantMap{
            {QStringLiteral("objectName"), QStringLiteral("workValueExplainer.%1").arg(i)},
            {QStringLiteral("text"), texts.at(i)},
            {QStringLiteral("pixelSize"), i == 0 ? 17 : 12},
            {QStringLiteral("bold"), i == 0},
            {QStringLiteral("color"), i == texts.size() - 1 ? secondaryColor() : textColor()},
        });
    }
    return lines;
}
QString VelmoraSurfacesPage::widgetKitHeading() const { return localizedText(u"WIDGETKIT"); }
QString VelmoraSurfacesPage::overviewHeading() const { return localizedText(u"OVERVIEW"); }
QString VelmoraSurfacesPage::dynamicIslandHeading() const { return localizedText(u"DYNAMIC ISLAND"); }
QString VelmoraSurfacesPage::liveActivityHeading() const { return localizedText(u"LIVE ACTIVITY"); }
QString VelmoraSurfacesPage::openResetUtilitiesLabel() const { return localizedText(u"Open Reset Utilities"); }
QString VelmoraSurfacesPage::destinationsHeading() const { return localizedText(u"DESTINATIONS"); }
QString VelmoraSurfacesPage::galleryHeading() const { return localizedText(u"WIDGET CATALOG"); }
QString VelmoraSurfacesPage::gallerySubtitle() const { return localizedText(u"Every widget size, plus in-app Wide"); }
// Counts the same filtered descriptors that refresh() turns into gallery sections, so the number
// agrees with the sections listed below it.
QString VelmoraSurfacesPage::countsLine() const
{
    return velmora_home_widget_catalog::countsLine(velmora_home_widget_catalog::catalogDescriptors(m_catalog).size());
}
QString VelmoraSurfacesPage::wideLabel() const { return localizedText(u"Wide · In-App · 3×2"); }
QString VelmoraSurfacesPage::smallLabel() const { return localizedText(u"Small"); }
QString VelmoraSurfacesPage::creditExpiriesLabel() const { return localizedText(u"View all credit expiries"); }
QString VelmoraSurfacesPage::openResetPlannerLabel() const { return localizedText(u"Open reset planner"); }

QColor VelmoraSurfacesPage::canvasColor() const { return VelmoraPalette::canvas(); }
QColor VelmoraSurfacesPage::accentColor() const { return VelmoraPalette::accent(); }
QColor VelmoraSurfacesPage::textColor() const { return VelmoraSystemColor::white(); }
QColor VelmoraSurfacesPage::secondaryColor() const { return VelmoraPalette::muted(); }
QColor VelmoraSurfacesPage::sectionColor() const
{
    const QColor& panel = VelmoraPalette::panel();
    return srgbColor(panel.redF(), panel.greenF(), panel.blueF(), 0.58);
}
QColor VelmoraSurfacesPage::sectionOutline() const { return srgbColor(1, 1, 1, 0.08); }
QColor VelmoraSurfacesPage::panelFill() const { return srgbColor(1, 1, 1, 0.04); }
QColor VelmoraSurfacesPage::panelOutline() const { return srgbColor(1, 1, 1, 0.1); }
QColor VelmoraSurfacesPage::tileFill() const { return srgbColor(1, 1, 1, 0.06); }
QColor VelmoraSurfacesPage::clearColor() const { return QColor(Qt::transparent); }
// Joins the parts with dots and drops an empty suffix without leaving a trailing dot: "card", "x"
// and "small" give "card.x.small", and without the suffix "card.x".
QString VelmoraSurfacesPage::itemName(const QString& role, const QString& rawID, const QString& suffix) const
{
    QString name = role + QLatin1Char('.') + rawID;
    if (!suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    return name;
}
QColor VelmoraSurfacesPage::widgetBackground() const { return srgbColor(0, 0, 0); }
QColor VelmoraSurfacesPage::canvasOutline() const { return srgbColor(1, 1, 1, 0.16); }
QColor VelmoraSurfacesPage::canvasShadow() const { return srgbColor(0, 0, 0, 0.38); }
QString VelmoraSurfacesPage::fontFamily() const { return QGuiApplication::font().family(); }

namespace {

// An unknown size name is treated as small, so the canvas and title functions below have a usable
// result for any string from QML.
VelmoraHomeWidgetSize sizeOf(const QString& raw)
{
    return velmora_home_widget_size::fromRawValue(raw).value_or(VelmoraHomeWidgetSize::small);
}

} // namespace

double VelmoraSurfacesPage::canvasWidth(const QString& size) const
{
    return velmora_surfaces_page::widgetCanvas(sizeOf(size)).width;
}
double VelmoraSurfacesPage::canvasHeight(const QString& size) const
{
    return velmora_surfaces_page::widgetCanvas(sizeOf(size)).height;
}
double VelmoraSurfacesPage::canvasRadius(const QString& size) const
{
    return velmora_surfaces_page::widgetCanvas(sizeOf(size)).cornerRadius;
}
int VelmoraSurfacesPage::sizeFamily(const QString& size) const { return int(sizeOf(size)); }
QString VelmoraSurfacesPage::sizeTitle(const QString& size) const
{
    return velmora_home_widget_size::title(sizeOf(size));
}

QUrl VelmoraSurfacesPage::inAppViewURL(int surfaceID) const
{
    return m_views ? m_views->inAppView(VelmoraSurfaceID(surfaceID)) : QUrl();
}

// Any span other than "wide" counts as small. The wide box is 456 by 300 and the small one 144 by
// 144; both an unknown surface and a box that no presentation fits give -1.
int VelmoraSurfacesPage::inAppFamily(int surfaceID, const QString& span) const
{
    const auto* descriptor = velmora_surface_catalog::find(m_catalog, VelmoraSurfaceID(surfaceID));
    if (!descriptor)
        return -1;
    const bool wide = span == u"wide";
    const auto family = velmora_surfaces_page::inAppFamily(
        *descriptor, wide ? VelmoraOverviewSpan::wide : VelmoraOverviewSpan::small, wide ? 456 : 144, wide ? 300 : 144);
    return family ? int(*family) : -1;
}

// A card needs both a view to draw and a presentation that fits the span. An unknown ID fails the
// second test, because inAppFamily() returns -1 for it.
bool VelmoraSurfacesPage::hasInAppCard(int surfaceID, const QString& span) const
{
    return !inAppViewURL(surfaceID).isEmpty() && inAppFamily(surfaceID, span) >= 0;
}

double VelmoraSurfacesPage::columnWidth(double pageWidth) const
{
    return velmora_surfaces_page::contentColumn(pageWidth).width();
}

double VelmoraSurfacesPage::columnX(double pageWidth) const { return velmora_surfaces_page::contentColumn(pageWidth).x(); }

int VelmoraSurfacesPage::chipColumns(double width) const { return velmora_surfaces_page::chipGrid(width).columns; }

double VelmoraSurfacesPage::chipWidth(double width) const { return velmora_surfaces_page::chipGrid(width).itemWidth; }

bool VelmoraSurfacesPage::opensResetPlanner(int surfaceID, const QString& provider) const
{
    return VelmoraSurfaceID(surfaceID) == VelmoraSurfaceID::resetGuidance && provider == u"codex";
}

// Also false while no schedule view is available, so the view does not offer a schedule that it
// cannot load.
bool VelmoraSurfacesPage::showsCreditSchedule(int surfaceID) const
{
    return VelmoraSurfaceID(surfaceID) == VelmoraSurfaceID::resetCreditExpiry && !creditScheduleURL().isEmpty();
}

int VelmoraSurfacesPage::creditScheduleFamily() const { return int(VelmoraHomeWidgetSize::large); }

QUrl VelmoraSurfacesPage::creditScheduleURL() const { return m_views ? m_views->creditScheduleView() : QUrl(); }

VelmoraSurfaceViews* VelmoraSurfacesPage::surfaceViews() const { return m_views; }

void VelmoraSurfacesPage::setSurfaceViews(VelmoraSurfaceViews* views)
{
    if (views == m_views)
        return;
    m_views = views;
    emit surfaceViewsChanged();
    // The panel's sections follow which previews the table draws; its preview views follow too.
    refresh();
    // Emitted even if refresh() has already done so, because refresh() compares only the
    // descriptor and the sections. Another table can leave both equal and still return different
    // preview URLs. Handlers must therefore cope with two calls in a row.
    emit panelChanged();
}

QUrl VelmoraSurfacesPage::disclosureCollapsedIcon() const
{
    return velmora_symbol_image::url(u"chevron.right", VelmoraPalette::muted());
}

QUrl VelmoraSurfacesPage::disclosureExpandedIcon() const
{
    return velmora_symbol_image::url(u"chevron.down", VelmoraPalette::muted());
}

} // namespace velmora

#include "moc_velmora_surfaces_page.cpp"
