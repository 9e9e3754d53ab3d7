/*
 * Feeds the storage page: the overview cards, the detail of one selected category, the startup
 * disk line and the column's layout. Scan results are read from the store on each getter call
 * rather than copied, and the store's signals are forwarded as the single changed signal. The
 * inventory comes from the published state, and disk usage from a replaceable reader. While the
 * page is shown in a visible window, the model's id is entered in the store's set of visible
 * observers and a minute timer asks for refreshes. Leaving the page or hiding the window withdraws
 * the id.
 */
#include "VelmoraRelay/cleanup_views/velmora_storage_overview_model.h"

#include "VelmoraRelay/cleanup_views/velmora_storage_texts.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_worktree_order.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/published_state/velmora_published_state.h"
#include "VelmoraRelay/worktrees/viduza_storage_overview_store.h"

#include <algorithm>

namespace velmora {

namespace storageTexts = viduza_storage_texts;

namespace {

QColor white(double opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(float(opacity));
    return color;
}

// The child object names are the card's own name plus a fixed suffix, so a card's objectName must
// be unique for its texts to be told apart.
QVariantMap summaryCard(const QString& symbol, const QString& title, const QString& detail, const QString& value,
                        const QString& objectName)
{
    return {{QStringLiteral("symbol"), symbol}, {QStringLiteral("title"), title}, {QStringLiteral("detail"), detail},
            {QStringLiteral("value"), value}, {QStringLiteral("objectName"), objectName},
            {QStringLiteral("titleObjectName"), objectName + QStringLiteral(".title")},
            {QStringLiteral("detailObjectName"), objectName + QStringLiteral(".detail")},
            {QStringLiteral("valueObjectName"), objectName + QStringLiteral(".value")}};
}

// Used for both plain source lists and build groups, so the two show identical fields. The
// protections text also decides its own visibility: an empty text hides that line.
QVariantMap sourceCard(const ViduzaStorageSourceReading& source, const QString& objectName)
{
    return {{QStringLiteral("headline"), storageTexts::sourceHeadline(source)},
            {QStringLiteral("sizeText"), storageTexts::sourceSizeText(source)},
            {QStringLiteral("path"), source.relativePath},
            {QStringLiteral("protections"), storageTexts::protectionsText(source)},
            {QStringLiteral("showsProtections"), !storageTexts::protectionsText(source).isEmpty()},
            {QStringLiteral("showsPartial"), storageTexts::isInexact(source)},
            {QStringLiteral("objectName"), objectName},
            {QStringLiteral("headlineObjectName"), objectName + QStringLiteral(".headline")},
            {QStringLiteral("sizeObjectName"), objectName + QStringLiteral(".size")},
            {QStringLiteral("pathObjectName"), objectName + QStringLiteral(".path")},
            {QStringLiteral("protectionsObjectName"), objectName + QStringLiteral(".protections")},
            {QStringLiteral("partialObjectName"), objectName + QStringLiteral(".partial")}};
}

} // namespace

// The random id tells this model apart from others that observe the same store, so removing one
// leaves the others registered.
ViduzaStorageOverviewModel::ViduzaStorageOverviewModel(QObject* parent)
    : QObject(parent), m_diskReader([] { return VelmoraTidewardenDiskUsage::current(); }),
      m_timeZone(QTimeZone::systemTimeZone()), m_observerID(QUuid::createUuid())
{
    connect(&m_minute, &MinuteTimeline::ticked, this, &ViduzaStorageOverviewModel::tick);
}

ViduzaStorageOverviewModel::~ViduzaStorageOverviewModel()
{
    // Tests m_store directly instead of calling store(), which would reach for the shared store
    // even when this model never connected to one.
    if (m_store)
        m_store->visibleObservers().remove(m_observerID);
}

ViduzaStorageOverviewStore& ViduzaStorageOverviewModel::store() const
{
    return m_store ? *m_store : ViduzaStorageOverviewStore::shared();
}

// Withdraws the id from the old store before the pointer is replaced, since afterwards the old set
// could no longer be reached. The new store receives the id only through becameVisible, so set the
// store before the page is shown. Passing null selects the shared store.
void ViduzaStorageOverviewModel::setStore(ViduzaStorageOverviewStore* store)
{
    if (m_store)
        m_store->visibleObservers().remove(m_observerID);
    m_store = store;
    connectStore();
    emit changed();
}

void ViduzaStorageOverviewModel::connectStore()
{
    // Old connections are dropped first; calling this twice for the same store would otherwise
    // deliver each change twice.
    for (const auto& connection : std::as_const(m_storeConnections))
        disconnect(connection);
    m_storeConnections.clear();
    ViduzaStorageOverviewStore* target = &store();
    // Pins the shared store when none was given, so that setStore and the destructor can later
    // find the store holding the id.
    if (!m_store)
        m_store = target;
    // The loop variable has one deduced type, so every signal listed here needs the same
    // signature. A store property that a getter reads also needs its signal in this list, or QML
    // keeps showing the old value.
    for (auto signal : {&ViduzaStorageOverviewStore::latestChanged, &ViduzaStorageOverviewStore::previousChanged,
                        &ViduzaStorageOverviewStore::hasHomeAccessChanged, &ViduzaStorageOverviewStore::isScanningChanged,
                        &ViduzaStorageOverviewStore::messageChanged})
        m_storeConnections << connect(target, signal, this, &ViduzaStorageOverviewModel::changed);
}

void ViduzaStorageOverviewModel::setDiskReader(DiskReader reader) { m_diskReader = std::move(reader); }

void ViduzaStorageOverviewModel::setTimeZone(const QTimeZone& timeZone)
{
    m_timeZone = timeZone;
    emit changed();
}

void ViduzaStorageOverviewModel::setInventory(const std::optional<VelmoraWorktreeInventory>& inventory)
{
    // The inventory is re-read for each new board snapshot, so this check spares QML a redraw when
    // other parts of the board changed.
    if (m_inventory == inventory)
        return;
    m_inventory = inventory;
    emit changed();
}

QString ViduzaStorageOverviewModel::sectionRawValue() const { return storageTexts::sectionRawValue(m_section); }

void ViduzaStorageOverviewModel::setSectionRawValue(const QString& raw)
{
    const auto section = storageTexts::sectionFromRawValue(raw);
    // An unknown raw value is ignored and the current section stays selected.
    if (!section || *section == m_section)
        return;
    m_section = *section;
    emit changed();
}

VelmoraPublishedState* ViduzaStorageOverviewModel::publishedState() const { return m_publishedState; }

void ViduzaStorageOverviewModel::setPublishedState(VelmoraPublishedState* state)
{
    if (m_publishedState == state)
        return;
    disconnect(m_stateConnection);
    m_publishedState = state;
    if (state)
        m_stateConnection = connect(state, &VelmoraPublishedState::boardSnapshotChanged, this,
                                    &ViduzaStorageOverviewModel::readInventory);
    // Reads the current snapshot at once instead of waiting for the next signal. With a null state
    // this clears the inventory.
    readInventory();
    emit changed();
}

void ViduzaStorageOverviewModel::readInventory()
{
    const VelmoraPublishedState* state = m_publishedState.data();
    setInventory(state ? state->boardSnapshot().worktreeInventory : std::nullopt);
}

bool ViduzaStorageOverviewModel::isWindowVisible() const
{
    // Only a value that is present and converts to false means hidden. An unset or null variant
    // counts as visible, so a host that never supplies the property still gets refreshes.
    return !(m_windowIsPresented.isValid() && !m_windowIsPresented.isNull() && !m_windowIsPresented.toBool());
}

void ViduzaStorageOverviewModel::setWindowIsPresented(const QVariant& presented)
{
    // Visibility is compared before and after the assignment because different variants can mean
    // the same thing: going from unset to true is no transition and does not register again. While
    // the page is not shown the value is merely stored, and setShown takes it into account later.
    const bool wasVisible = isWindowVisible();
    m_windowIsPresented = presented;
    const bool visible = isWindowVisible();
    if (m_shown && wasVisible != visible) {
        if (visible)
            becameVisible();
        else
            store().visibleObservers().remove(m_observerID);
    }
    emit changed();
}

void ViduzaStorageOverviewModel::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    if (shown) {
        // Connecting waits until the first show unless setStore has already done it; later shows
        // keep the existing connections.
        if (m_storeConnections.isEmpty())
            connectStore();
        readDisk();
        if (isWindowVisible())
            becameVisible();
        // The timer runs even if the window is hidden at this point, because tick checks
        // visibility itself. The window can then appear later without the timer having to be
        // restarted.
        m_minute.start();
    } else {
        leave();
    }
    emit changed();
}

void ViduzaStorageOverviewModel::becameVisible()
{
    // The id is entered before the refresh request, so the store already counts this page as
    // visible when it handles the request.
    store().visibleObservers().insert(m_observerID);
    store().refreshIfNeeded();
}

void ViduzaStorageOverviewModel::leave()
{
    m_minute.stop();
    store().visibleObservers().remove(m_observerID);
}

void ViduzaStorageOverviewModel::readDisk()
{
    // Without a reader the usage becomes empty, which also blanks the disk line.
    const auto usage = m_diskReader ? m_diskReader() : std::nullopt;
    if (usage == m_diskUsage)
        return;
    m_diskUsage = usage;
    emit changed();
}

void ViduzaStorageOverviewModel::tick()
{
    // Hidden pages neither read the disk nor prompt the store, although the timer keeps ticking
    // behind a hidden window.
    if (!m_shown || !isWindowVisible())
        return;
    readDisk();
    store().refreshIfNeeded();
}

// The user's explicit request calls startScan directly, whereas tick and becameVisible leave the
// decision to refreshIfNeeded.
void ViduzaStorageOverviewModel::refresh()
{
    readDisk();
    store().startScan();
}

void ViduzaStorageOverviewModel::requestHomeAccess() { store().requestHomeAccess(); }

void ViduzaStorageOverviewModel::toggleGroup(const QString& title)
{
    // The removal reports whether the title was present, so one call both collapses an open group
    // and detects a closed one.
    if (!m_expandedGroups.remove(title))
        m_expandedGroups.insert(title);
    emit changed();
}

void ViduzaStorageOverviewModel::openWorktrees() { emit sectionRequested(QStringLiteral("worktrees")); }

void ViduzaStorageOverviewModel::openCategory(const QString& categoryRawValue)
{
    // The string comes from QML, so only one that names a known category is passed on; anything
    // else is dropped silently.
    if (fromRawValue(std::type_identity<ViduzaStorageCategory>{}, categoryRawValue))
        emit sectionRequested(categoryRawValue);
}

QString ViduzaStorageOverviewModel::brandTitle() const { return localizedText(u"Viduza"); }
QString ViduzaStorageOverviewModel::sectionTitle() const { return storageTexts::sectionTitle(m_section); }

QString ViduzaStorageOverviewModel::refreshTitle() const
{
    return store().isScanning() ? localizedText(u"Scanning…") : localizedText(u"Refresh");
}

bool ViduzaStorageOverviewModel::refreshEnabled() const { return !store().isScanning(); }

QString ViduzaStorageOverviewModel::diskText() const
{
    return m_diskUsage ? velmora_tidewarden_worktree_order::startupDiskLine(m_diskUsage->totalBytes, m_diskUsage->usedBytes)
                       : QString();
}

QString ViduzaStorageOverviewModel::diskDeltaText() const
{
    // The change is taken between the last two scans, not from the live disk reading, and is an
    // empty string when there is nothing to compare.
    return storageTexts::diskDeltaText(store().latest(), store().previous()).value_or(QString());
}

bool ViduzaStorageOverviewModel::showsAccessCard() const { return !store().hasHomeAccess(); }
QString ViduzaStorageOverviewModel::accessTitle() const { return localizedText(u"Allow read-only storage scan"); }

QString ViduzaStorageOverviewModel::accessBody() const
{
    return localizedText(
        u"Viduza knows where your Home folder is. macOS requires one-time permission to measure locations outside the app sandbox. Nothing is removed.");
}

QString ViduzaStorageOverviewModel::accessButtonTitle() const { return localizedText(u"Grant Read-Only Access"); }
QString ViduzaStorageOverviewModel::message() const { return store().messageText(); }
QString ViduzaStorageOverviewModel::usualSuspectsTitle() const { return localizedText(u"Usual suspects"); }

QString ViduzaStorageOverviewModel::overlapNote() const
{
    return localizedText(
        u"These are overlapping measurements, not a partition of the startup disk or an estimate of recoverable space. Nothing is removed here.");
}

QVariantMap ViduzaStorageOverviewModel::worktreeCard() const
{
    return summaryCard(QStringLiteral("arrow.triangle.branch"), QStringLiteral("Worktrees"), storageTexts::worktreeDetailText(m_inventory),
                       storageTexts::worktreeValueText(m_inventory), QStringLiteral("ViduzaOpenWorktrees"));
}

QVariantList ViduzaStorageOverviewModel::categoryCards() const
{
    QVariantList cards;
    // This may be empty before the first scan. The cards are still built, and the text helpers
    // receive the empty optional.
    const auto& latest = store().latest();
    for (const ViduzaStorageCategory category : viduza_storage_category::shownCases()) {
        QVariantMap card = summaryCard(viduza_storage_category::symbolName(category), viduza_storage_category::title(category),
                                       storageTexts::categoryDetailText(category, latest, store().previous(), store().isScanning()),
                                       storageTexts::categoryValueText(category, latest),
                                       QStringLiteral("ViduzaStorageOpen.") + rawValue(category));
        // The raw value travels with the card so that a click can hand it back to openCategory.
        card.insert(QStringLiteral("category"), rawValue(category));
        cards << card;
    }
    return cards;
}

// The common gate for the detail getters: empty on non-category sections, for the system-managed
// category and before a scan result exists. The checks must precede the last line, which
// dereferences the latest scan.
std::optional<ViduzaStorageReading> ViduzaStorageOverviewModel::reading() const
{
    if (!isCategory() || m_section.category == ViduzaStorageCategory::systemManaged || !store().latest())
        return std::nullopt;
    return store().latest()->reading(m_section.category);
}

QString ViduzaStorageOverviewModel::guidance() const
{
    return isCategory() ? viduza_storage_category::guidance(m_section.category) : QString();
}

QString ViduzaStorageOverviewModel::detailNotice() const
{
    if (!isCategory())
        return {};
    // Must come before the reading check: reading() is always empty for this category, so the page
    // would otherwise claim that a measurement is still to come.
    if (m_section.category == ViduzaStorageCategory::systemManaged)
        return localizedText(
            u"Not measured here. Compare startup disk usage across scans; use macOS Storage for its managed categories.");
    const auto found = reading();
    if (!found)
        return localizedText(u"No measurement yet.");
    if (found->sources.isEmpty())
        return localizedText(u"None of the known locations in this category were found in your Home folder.");
    return {};
}

QString ViduzaStorageOverviewModel::checkoutsExaminedText() const
{
    // The order matters: reading() has a value only when the latest scan does, which makes the
    // dereference after it valid. An absent count hides the line, while a count of zero is still
    // shown.
    if (m_section.kind != ViduzaStorageSection::Kind::category || m_section.category != ViduzaStorageCategory::buildOutputs
        || !reading() || !store().latest()->checkoutCount)
        return {};
    return localizedFormat(u"%lld checkouts examined", {*store().latest()->checkoutCount});
}

QVariantList ViduzaStorageOverviewModel::sourceCards() const
{
    QVariantList cards;
    const auto found = reading();
    // Build outputs are listed by buildGroups instead. The two getters exclude each other, so no
    // source appears in both lists.
    if (!found || m_section.category == ViduzaStorageCategory::buildOutputs)
        return cards;
    for (const auto& source : found->sources)
        cards << sourceCard(source, QStringLiteral("ViduzaStorageSource.") + source.relativePath);
    return cards;
}

QVariantList ViduzaStorageOverviewModel::buildGroups() const
{
    QVariantList rows;
    const auto found = reading();
    if (!found || m_section.category != ViduzaStorageCategory::buildOutputs)
        return rows;
    for (const auto& group : storageTexts::buildGroups(found->sources)) {
        const QString title = storageTexts::groupTitle(group.id);
        QVariantMap row;
        // A lone source is shown without a group header, so its card fields go straight into the
        // row. The keys inserted below must differ from those of sourceCard, because an insert
        // with the same key would overwrite the card's value. Hence "groupObjectName" beside
        // "objectName".
        if (group.sources.size() == 1)
            row = sourceCard(group.sources.first(), QStringLiteral("ViduzaStorageSource.") + group.sources.first().relativePath);
        QVariantList members;
        for (const auto& source : group.sources)
            members << sourceCard(source, QStringLiteral("ViduzaStorageSource.") + source.relativePath);
        row.insert(QStringLiteral("isGroup"), group.sources.size() > 1);
        row.insert(QStringLiteral("isSingle"), group.sources.size() == 1);
        row.insert(QStringLiteral("title"), title);
        row.insert(QStringLiteral("summary"), storageTexts::groupSummary(group));
        row.insert(QStringLiteral("groupSizeText"), storageTexts::groupSizeText(group));
        const QString groupName = QStringLiteral("ViduzaStorageBuildGroup.") + title;
        row.insert(QStringLiteral("groupObjectName"), groupName);
        row.insert(QStringLiteral("groupTitleObjectName"), groupName + QStringLiteral(".title"));
        row.insert(QStringLiteral("groupSummaryObjectName"), groupName + QStringLiteral(".summary"));
        row.insert(QStringLiteral("groupSizeObjectName"), groupName + QStringLiteral(".size"));
        // Expansion is remembered by title outside the rows, so it survives the rebuild after a
        // scan. The key must be the same title that QML passes to toggleGroup.
        const bool expanded = m_expandedGroups.contains(title);
        row.insert(QStringLiteral("isExpanded"), expanded);
        row.insert(QStringLiteral("disclosureSymbol"), expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
        // A collapsed group hands over no members. With three sources, the row has isGroup true
        // and an empty list, and after toggleGroup the same row carries three cards.
        row.insert(QStringLiteral("sources"), expanded ? members : QVariantList{});
        rows << row;
    }
    return rows;
}

QString ViduzaStorageOverviewModel::partialText() const
{
    return localizedText(u"Partial measurement — time, entry, or access limit reached");
}

bool ViduzaStorageOverviewModel::showsFootnote() const { return store().latest().has_value(); }

QString ViduzaStorageOverviewModel::footnote() const
{
    const auto& latest = store().latest();
    // Language and zone are applied on each read, so setTimeZone only has to emit changed for the
    // scan time to be formatted again.
    return latest ? storageTexts::footnoteText(latest->scannedAt, velmora_language::locale(velmora_language::current()), m_timeZone)
                  : QString();
}

QColor ViduzaStorageOverviewModel::symbolColor() const
{
    QColor pink = VelmoraSystemColor::pink();
    pink.setAlphaF(0.9f);
    return pink;
}

QColor ViduzaStorageOverviewModel::cardFill() const { return white(0.07); }
QColor ViduzaStorageOverviewModel::sourceFill() const { return white(0.06); }
QColor ViduzaStorageOverviewModel::primaryTextColor() const { return QColor(Qt::white); }
QColor ViduzaStorageOverviewModel::secondaryTextColor() const { return white(0.62); }
QColor ViduzaStorageOverviewModel::tertiaryTextColor() const { return white(0.48); }
QColor ViduzaStorageOverviewModel::warningColor() const { return VelmoraSystemColor::orange(); }

void ViduzaStorageOverviewModel::setContentWidth(double width)
{
    // qFuzzyCompare works relative to the operands' size and is unsuitable when one is zero.
    // Adding 1 to both avoids that: an initial 0 against 0 compares 1 with 1.
    if (qFuzzyCompare(m_contentWidth + 1, width + 1))
        return;
    m_contentWidth = width;
    emit changed();
}

// Keeps 32 points free on each side up to a column of 960, and stackX centers the result. A width
// of 800 gives a column of 736 at x 32, and 1200 gives 960 at x 120. A width of 50 would give -14,
// which is clamped to 0.
double ViduzaStorageOverviewModel::stackWidth() const { return std::clamp(m_contentWidth - 64, 0.0, 960.0); }
double ViduzaStorageOverviewModel::stackX() const { return std::max(0.0, (m_contentWidth - stackWidth()) / 2); }

} // namespace velmora

#include "moc_velmora_storage_overview_model.cpp"
