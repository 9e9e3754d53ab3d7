/*
 * Holds the state behind the board page and offers it to QML as texts, chips, colours and
 * geometry, along with one model per workflow lane and per worktree bucket. A new snapshot, search
 * text, provider filter or presentation goes through refreshAll, which refills the lanes and
 * buckets from the filtered snapshot and then signals. Stored settings take a longer way: their
 * setters write to the defaults store, whose changed signal brings the effect back to the page.
 * Only one of the two column sets is filled at a time, and the other is emptied. While the
 * workflow is shown, a scheduled redraw repeats the fill as time passes and books its successor.
 * User actions leave through callbacks, which may be unset.
 */
#include "VelmoraRelay/board_views/velmora_board_page_model.h"

#include "VelmoraRelay/board_views/velmora_board_card_options.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

// Replaces the alpha and does not multiply it, so a colour that is already half transparent loses
// its own alpha. The parameter is a copy, which leaves the caller's colour as it was.
QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

// `paint` filled over the opaque `ground` as the raster engine blends it.
QColor paintedOn(const QColor& ground, const QColor& paint)
{
    // The blend is done by really painting and reading a pixel back, so the result carries the
    // raster engine's own rounding; a formula could be one step off and show as an edge. With an
    // opaque ground the pixel stays opaque, and the premultiplied format loses nothing when it is
    // read. The painter is ended before the strip is read.
    QImage strip(16, 1, QImage::Format_ARGB32_Premultiplied);
    strip.fill(ground);
    QPainter painter(&strip);
    painter.fillRect(strip.rect(), paint);
    painter.end();
    return strip.pixelColor(8, 0);
}

// One chip of a choice: its texts and its selected or plain capsule.
QVariantMap option(const QString& raw, const QString& title, bool selected, const QString& prefix)
{
    // Every chip carries the two dot entries, so a delegate finds the same keys whichever choice
    // it draws; providerFilters overwrites them where a chip stands for a provider. The object
    // name joins prefix and raw value, as in "VelmoraBoardViewMode-buckets".
    return {{QStringLiteral("rawValue"), raw},
            {QStringLiteral("title"), title},
            {QStringLiteral("isSelected"), selected},
            {QStringLiteral("objectName"), prefix + raw},
            {QStringLiteral("showsDot"), false},
            {QStringLiteral("dotColor"), QColor(Qt::transparent)},
            {QStringLiteral("fill"), selected ? withOpacity(VelmoraBoardPalette::quiet(), 0.17)
                                              : withOpacity(VelmoraBoardPalette::cardSurface(), 0.72)},
            {QStringLiteral("stroke"), selected ? withOpacity(VelmoraBoardPalette::quiet(), 0.65)
                                                : withOpacity(QColor(Qt::white), 0.08)}};
}

} // namespace

// ---- Lanes ----

VelmoraBoardLaneModel::VelmoraBoardLaneModel(VelmoraBoardLane lane, QObject* parent)
    : QObject(parent), m_lane(lane), m_tasks(this)
{
}

// Qualified because the member's own name hides the free functions called rawValue within the
// class.
QString VelmoraBoardLaneModel::rawValue() const { return velmora::rawValue(m_lane); }

// Each part's name is its kind and the column's raw value, so a test finds the part of one column.
static QVariantMap partNames(const QString& rawValue, std::initializer_list<std::pair<const char*, const char*>> parts)
{
    // Keys and prefixes are read as Latin-1, so the literals passed in have to stay within it. A
    // key given twice would keep its last prefix.
    QVariantMap names;
    for (const auto& [key, prefix] : parts)
        names.insert(QLatin1String(key), QLatin1String(prefix) + rawValue);
    return names;
}

QVariantMap VelmoraBoardLaneModel::objectNames() const
{
    return partNames(rawValue(), {{"header", "VelmoraBoardLaneHeader-"},
                                  {"count", "VelmoraBoardLaneCount-"},
                                  {"cards", "VelmoraBoardLaneCards-"},
                                  {"empty", "VelmoraBoardLaneEmpty-"}});
}

QVariantMap VelmoraBoardBucketModel::objectNames() const
{
    return partNames(rawValue(), {{"column", "VelmoraBoardBucket-"},
                                  {"header", "VelmoraBoardBucketHeader-"},
                                  {"help", "VelmoraBoardBucketHelp-"},
                                  {"sharedFacts", "VelmoraBoardBucketSharedFacts-"},
                                  {"sizeRow", "VelmoraBoardBucketSizeRow-"},
                                  {"size", "VelmoraBoardBucketSize-"},
                                  {"count", "VelmoraBoardBucketCount-"},
                                  {"helpPopover", "VelmoraBoardBucketHelpPopover-"},
                                  {"cards", "VelmoraBoardBucketCards-"}});
}
// The lane's look is asked for at each call and not stored, so there is nothing here to refresh.
// The stroke and the count's background are tints of the same colour and follow it.
QString VelmoraBoardLaneModel::title() const { return VelmoraLaneAppearance::of(m_lane).title; }
QString VelmoraBoardLaneModel::subtitle() const { return VelmoraLaneAppearance::of(m_lane).subtitle; }
QColor VelmoraBoardLaneModel::color() const { return VelmoraLaneAppearance::of(m_lane).color; }
QColor VelmoraBoardLaneModel::strokeColor() const { return withOpacity(color(), 0.3); }
QColor VelmoraBoardLaneModel::countBackground() const { return withOpacity(color(), 0.16); }
QString VelmoraBoardLaneModel::symbol() const { return VelmoraLaneAppearance::of(m_lane).symbol; }

void VelmoraBoardLaneModel::apply(const QList<VelmoraTaskCard>& cards)
{
    // The list model announces its own rows. The title, subtitle, colours and symbol depend on the
    // lane alone, so `changed` is needed only when the number of cards differs; a card that merely
    // gets a new title sends a row change and no `changed`.
    const int before = m_tasks.count();
    m_tasks.apply(cards);
    if (m_tasks.count() != before)
        emit changed();
}

// ---- Buckets ----

VelmoraBoardBucketModel::VelmoraBoardBucketModel(VelmoraBoardBucket bucket, QObject* parent)
    : QObject(parent), m_bucket(bucket), m_worktrees(this)
{
    // An empty section gives the header its texts before the first apply, so it can be read at
    // once and apply has something to compare with.
    m_header = VelmoraBucketHeader::make({bucket, {}});
}

void VelmoraBoardBucketModel::setHelpPresented(bool presented)
{
    // The page calls this on all its buckets whenever the open help changes; the test keeps those
    // silent whose state stays the same.
    if (m_isHelpPresented == presented)
        return;
    m_isHelpPresented = presented;
    emit helpPresentedChanged();
}

QColor VelmoraBoardBucketModel::strokeColor() const { return withOpacity(color(), 0.42); }

void VelmoraBoardBucketModel::apply(const VelmoraWorktreeBucketSection& section, const VelmoraWorktreeCardLayout& layout)
{
    QList<VelmoraWorktreeCardText> cards;
    cards.reserve(section.size());
    // Gathered from the whole section before the first card is made, because each card is given
    // the facts of all its neighbours. The object lives only for this call.
    const VelmoraWorktreeSectionFacts facts(section);
    for (const VelmoraWorktree& worktree : section)
        cards << VelmoraWorktreeCardText::make(worktree, &facts, layout);
    m_worktrees.apply(cards);
    const VelmoraBucketHeader header = VelmoraBucketHeader::make(section);
    // The fields are compared by name, so a text newly added to the header has to be added here
    // too, or a change in it alone sends no signal. The appearance is compared by its title.
    const bool same = header.sharedFactsText == m_header.sharedFactsText && header.sizeText == m_header.sizeText
                      && header.sizeHelp == m_header.sizeHelp && header.countText == m_header.countText
                      && header.helpText == m_header.helpText && header.appearance.title == m_header.appearance.title;
    // Stored before the signal, so that a listener that reads the header at once gets the new
    // texts.
    m_header = header;
    if (!same)
        emit changed();
}

// ---- Page ----

VelmoraBoardPageModel::VelmoraBoardPageModel(DefaultsStore& defaults, const Clock& clock, Scheduler& scheduler,
                                             Actions actions, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_clock(clock), m_actions(std::move(actions)), m_unclassified(this),
      m_scheduler(scheduler), m_cardFields(defaults),
      m_editorCardFields(defaults, VelmoraBoardCardFieldsModel::Counting::editor)
{
    // Lanes are appended in the order of allCases, which is the order of the columns and the one
    // lane() counts on. The page is their parent and destroys them.
    for (VelmoraBoardLane lane : velmora_board_lane::allCases())
        m_lanes << new VelmoraBoardLaneModel(lane, this);
    // An empty inventory is asked only for its sections, which give one model per bucket in the
    // order the columns stand. The models are made once here, and later refreshes change only what
    // they hold.
    for (const VelmoraWorktreeBucketSection& section : VelmoraWorktreeInventory().bucketSections())
        m_buckets << new VelmoraBoardBucketModel(section.bucket, this);
    // The setters for the stored settings send no signals themselves and rely on this handler, so
    // a change to the same store made elsewhere, for instance by another view, has the same effect
    // on the page. With `this` as the context, the connection ends when the page does.
    connect(&m_defaults, &DefaultsStore::changed, this, [this](const QString& key) {
        if (key == QStringView(velmora_board_options::kCardLayoutKey)
            || key == QStringView(velmora_board_options::kBucketAlignmentKey)
            || key == QStringView(velmora_board_options::kBackgroundKey)) {
            // One stored setting can touch all three groups: the card size alters the column
            // width, the alignment moves the row of columns, and each choice moves the selected
            // mark among its chips.
            emit settingsChanged();
            emit geometryChanged();
            emit optionsChanged();
        }
        // The cards show the fields where the stored layout puts them.
        if (key == QStringView(velmora_board_options::kCardLayoutKey))
            refreshBuckets();
    });
    // Comes last because it fills the lane and bucket models made above and books the first redraw
    // if the workflow is shown.
    refreshAll();
}

// The booked job captures `this`, so it is called off before the page's members go.
VelmoraBoardPageModel::~VelmoraBoardPageModel() { m_redraw.cancel(); }

void VelmoraBoardPageModel::setSnapshot(const VelmoraBoardSnapshot& snapshot, const QString& statusMessage)
{
    // A repeated push of the same state ends here, which spares a refill and leaves the booked
    // redraw where it is.
    if (snapshot == m_snapshot && statusMessage == m_statusMessage)
        return;
    // Has to be worked out before the assignment, after which the two would be equal. If only the
    // status text is new, contentChanged is enough and no card is rebuilt.
    const bool boardChanged = !(snapshot == m_snapshot);
    m_snapshot = snapshot;
    m_statusMessage = statusMessage;
    if (boardChanged) {
        // No inventory counts as no worktrees. Both field models get the whole inventory, so
        // neither the search nor the provider filter affects them.
        const QList<VelmoraWorktree> counted =
            m_snapshot.worktreeInventory ? m_snapshot.worktreeInventory->worktrees : QList<VelmoraWorktree>();
        m_cardFields.setWorktrees(counted);
        m_editorCardFields.setWorktrees(counted);
        refreshAll();
    }
    else
        emit contentChanged();
}

void VelmoraBoardPageModel::setWorktreeDirectories(const QList<VelmoraWorktreeDirectory>& directories,
                                                   const QList<VelmoraProviderWorktreeDirectory>& providerDirectories,
                                                   const std::optional<QString>& accessMessage)
{
    // The first publication alone decides whether the panel starts open: open without folders,
    // closed with some. Later calls leave it as the user set it. This stands before the comparison
    // below because a first call with empty lists can equal the starting state, and would then
    // return before the panel was opened.
    if (!m_directoriesPublished) {
        m_directoriesPublished = true;
        setWorktreeConfigurationExpanded(directories.isEmpty());
    }
    if (directories == m_directories && providerDirectories == m_providerDirectories && accessMessage == m_accessMessage)
        return;
    m_directories = directories;
    m_providerDirectories = providerDirectories;
    m_accessMessage = accessMessage;
    emit contentChanged();
}

QVariantList VelmoraBoardPageModel::folderRows() const
{
    QVariantList rows;
    for (const VelmoraWorktreeDirectory& directory : m_directories) {
        // The id goes into both object names and is also what removeFolder expects back, so a
        // row's remove button can pass it on unchanged.
        const auto row = velmora_board_folders::VelmoraWorktreeFolderRow::make(directory);
        rows << QVariantMap{{QStringLiteral("id"), row.id},
                            {QStringLiteral("name"), row.name},
                            {QStringLiteral("path"), row.path},
                            {QStringLiteral("symbol"), row.symbol},
                            {QStringLiteral("symbolColor"), row.symbolColor},
                            {QStringLiteral("removeLabel"), row.removeLabel},
                            {QStringLiteral("objectName"), QStringLiteral("VelmoraBoardWorktreeDirectory-") + row.id},
                            {QStringLiteral("removeObjectName"), QStringLiteral("VelmoraBoardRemoveWorktreeDirectory-") + row.id}};
    }
    return rows;
}

QVariantList VelmoraBoardPageModel::providerFolderRows() const
{
    const QString home = velmora_board_folders::homeFolder();
    QVariantList rows;
    for (const VelmoraProviderWorktreeDirectory& directory : m_providerDirectories) {
        const auto row = velmora_board_folders::VelmoraProviderFolderRow::make(directory, home);
        rows << QVariantMap{{QStringLiteral("objectName"), row.objectName},
                            {QStringLiteral("title"), row.title},
                            {QStringLiteral("path"), row.path},
                            {QStringLiteral("statusTitle"), row.statusTitle},
                            {QStringLiteral("statusSymbol"), row.statusSymbol},
                            {QStringLiteral("statusColor"), row.statusColor},
                            {QStringLiteral("monogram"), row.monogram},
                            {QStringLiteral("providerColor"), row.providerColor},
                            {QStringLiteral("providerName"), row.providerName}};
    }
    return rows;
}

void VelmoraBoardPageModel::setWorktreeConfigurationExpanded(bool expanded)
{
    if (m_isWorktreeConfigurationExpanded == expanded)
        return;
    m_isWorktreeConfigurationExpanded = expanded;
    // One signal serves the flags of the folders, card size, card layout and card fields panels,
    // so a listener has to read again whichever of them it uses.
    emit expansionChanged();
}

void VelmoraBoardPageModel::setCardSizeExpanded(bool expanded)
{
    if (m_isCardSizeExpanded == expanded)
        return;
    m_isCardSizeExpanded = expanded;
    emit expansionChanged();
}

QVariantMap VelmoraBoardPageModel::sidebarTexts() const
{
    return {{QStringLiteral("back"), localizedText(u"Overview")},
            {QStringLiteral("backHint"), localizedText(u"Returns to the Overview page")},
            {QStringLiteral("header"), localizedText(u"Kanban Options")},
            {QStringLiteral("resetHelp"), localizedText(u"Reset Kanban card layout")},
            {QStringLiteral("resetLabel"), localizedText(u"Reset layout")},
            {QStringLiteral("folders"), localizedText(u"Worktree folders")},
            {QStringLiteral("cardSize"), localizedText(u"Card size")},
            {QStringLiteral("cardFields"), localizedText(u"Card fields")},
            {QStringLiteral("addFolder"), localizedText(u"Add folder…")},
            {QStringLiteral("scan"), localizedText(u"Scan")},
            {QStringLiteral("providerCaption"), localizedText(u"Provider-managed folders")},
            {QStringLiteral("providerNote"),
             localizedText(u"Claude Code uses repository-local .claude/worktrees folders. Add the repository or a parent folder to scan them.")},
            {QStringLiteral("noFolders"), localizedText(u"Add the folders where you keep worktrees.")},
            {QStringLiteral("removeHelp"), localizedText(u"Remove from scan")},
            {QStringLiteral("cardSizeDescription"), localizedText(u"Applies to every worktree card.")}};
}

QVariantMap VelmoraBoardPageModel::sidebarSymbols() const
{
    return {{QStringLiteral("back"), QStringLiteral("chevron.left")},
            {QStringLiteral("header"), QStringLiteral("slider.horizontal.3")},
            {QStringLiteral("reset"), QStringLiteral("arrow.counterclockwise")},
            {QStringLiteral("folders"), QStringLiteral("folder.badge.gearshape")},
            {QStringLiteral("cardSize"), QStringLiteral("rectangle")},
            {QStringLiteral("cardFields"), QStringLiteral("list.bullet.rectangle")},
            {QStringLiteral("remove"), QStringLiteral("xmark.circle")}};
}

QString VelmoraBoardPageModel::chevronSymbol(bool expanded) const
{
    return expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
}

QString VelmoraBoardPageModel::expansionValue(bool expanded) const
{
    return expanded ? localizedText(u"Expanded") : localizedText(u"Collapsed");
}

QVariantList VelmoraBoardPageModel::displayOptionGroups() const
{
    // The titles are shown as written; the descriptions are looked up.
    const auto group = [](const char* key, const char* title, const QString& description, const char* objectName,
                          const QVariantList& options) {
        return QVariantMap{{QStringLiteral("key"), QString::fromLatin1(key)},
                           {QStringLiteral("title"), QString::fromLatin1(title)},
                           {QStringLiteral("description"), description},
                           {QStringLiteral("objectName"), QString::fromLatin1(objectName)},
                           {QStringLiteral("options"), options}};
    };
    // The keys are those chooseOption understands, and each option's rawValue is the text it
    // expects, so a click can pass the two back as they are.
    return {group("presentation", "Kanban view", localizedText(u"Switch between worktree buckets and agent workflow."),
                  "VelmoraBoardSidebarViewMode", presentationOptions()),
            group("bucketAlignment", "Bucket alignment", localizedText(u"Positions the lanes when they fit on screen."),
                  "VelmoraBoardBucketAlignment", alignmentOptions()),
            group("background", "Kanban background", localizedText(u"Uses the animated Overview shader and appearance settings."),
                  "VelmoraBoardBackground", backgroundOptions())};
}

// No refresh follows here: the cards and chips change once the store reports the layout's key as
// changed.
void VelmoraBoardPageModel::resetCardLayout() { velmora_board_card_options::resetCardLayout(m_defaults); }

void VelmoraBoardPageModel::setShowsInlineConfiguration(bool shows)
{
    if (m_showsInlineConfiguration == shows)
        return;
    m_showsInlineConfiguration = shows;
    emit presentationChanged();
    // The inline controls claim room beside the search field, so the row may now stack at a width
    // where it did not before: searchRowStacks asks for 516 with them and 300 without.
    emit geometryChanged();
}

void VelmoraBoardPageModel::setCardConfigurationExpanded(bool expanded)
{
    if (m_isCardConfigurationExpanded == expanded)
        return;
    m_isCardConfigurationExpanded = expanded;
    emit expansionChanged();
}

void VelmoraBoardPageModel::setPageHeight(double height)
{
    if (m_pageHeight == height)
        return;
    m_pageHeight = height;
    emit geometryChanged();
}

// Follows the page's height between two bounds: a page of 600 gives 120, one of 560 or less gives
// 80, and from 712 on it stays at 232.
double VelmoraBoardPageModel::cardLayoutEditorHeight() const { return std::clamp(m_pageHeight - 480, 80.0, 232.0); }

QVariantMap VelmoraBoardPageModel::cardLayoutTexts() const
{
    return {{QStringLiteral("title"), localizedText(u"Card layout")},
            {QStringLiteral("help"), localizedText(u"Applies to all worktree cards on this device. Scanning and buckets are unchanged.")},
            {QStringLiteral("reset"), localizedText(u"Reset layout")},
            {QStringLiteral("symbol"), QStringLiteral("slider.horizontal.3")}};
}

QString VelmoraBoardPageModel::viewModeLabel() const { return localizedText(u"Kanban view"); }

QVariantList VelmoraBoardPageModel::viewModeOptions() const
{
    // The same choices as presentationOptions under another prefix, so the two sets of chips never
    // share an object name.
    QVariantList options;
    for (VelmoraBoardPresentation value : velmora_board_options::presentations())
        options << option(rawValue(value), velmora_board_options::title(value), value == m_presentation,
                          QStringLiteral("VelmoraBoardViewMode-"));
    return options;
}

QString VelmoraBoardPageModel::folderSettingsCountText() const
{
    return velmora_board_folders::folderCountText(m_directories.size());
}

QVariantMap VelmoraBoardPageModel::folderSettingsTexts() const
{
    return {{QStringLiteral("title"), localizedText(u"Worktree folders")},
            {QStringLiteral("hint"), localizedText(u"Show or hide the worktree folder settings")},
            {QStringLiteral("scan"), localizedText(u"Scan now")},
            {QStringLiteral("addFolder"), localizedText(u"Add folder…")},
            {QStringLiteral("providerCaption"), localizedText(u"Provider-managed folders")},
            {QStringLiteral("providerNote"),
             localizedText(u"Claude Code worktrees are repository-local at .claude/worktrees; add the repository or a parent folder to scan them.")},
            {QStringLiteral("noFolders"),
             localizedText(u"Add directories where you store worktrees. Removing a folder only removes it from scanning; it never deletes files.")},
            {QStringLiteral("remove"), localizedText(u"Remove from scan")},
            {QStringLiteral("symbol"), QStringLiteral("folder.badge.gearshape")}};
}

void VelmoraBoardPageModel::setControlsWidth(double width)
{
    if (m_controlsWidth == width)
        return;
    m_controlsWidth = width;
    emit geometryChanged();
}

void VelmoraBoardPageModel::setProviderChipsWidth(double width)
{
    if (m_providerChipsWidth == width)
        return;
    m_providerChipsWidth = width;
    emit geometryChanged();
}

bool VelmoraBoardPageModel::searchRowStacks() const
{
    // The picker's 200, a gap of 16 and the search field's 300 make 516. At exactly the wanted
    // width the row still fits and does not stack.
    const double wanted = m_showsInlineConfiguration ? 200 + 16 + 300 : 300;
    return m_controlsWidth < wanted;
}

int VelmoraBoardPageModel::filterRowColumns() const
{
    // The chips as measured, a gap of 12 and the search field's 300 have to fit side by side:
    // chips 500 wide need 812. Below that the row falls to one column. Outside the workflow the
    // answer follows searchRowStacks, so the two agree.
    if (isWorkflow())
        return m_providerChipsWidth + 12 + 300 <= m_controlsWidth ? 2 : 1;
    return searchRowStacks() ? 1 : 2;
}

double VelmoraBoardPageModel::viewModePickerWidth() const
{
    // The lower bound of 0 keeps a negative width, which can arrive before the page is laid out,
    // from reaching the picker.
    if (isWorkflow())
        return std::clamp(m_controlsWidth, 0.0, 360.0);
    // Beside the search field the picker keeps its 200. Once the row stacks it may shrink with the
    // page, so controls 150 wide give a picker of 150.
    return searchRowStacks() ? std::clamp(m_controlsWidth, 0.0, 200.0) : 200;
}

double VelmoraBoardPageModel::searchFieldWidth() const
{
    // Two columns are chosen only when there is room, and the workflow's test has already set
    // aside these 300. In one column the field shrinks with a narrow page.
    if (filterRowColumns() == 2)
        return 300;
    return std::clamp(m_controlsWidth, 0.0, 300.0);
}

double VelmoraBoardPageModel::chipStripWidth() const
{
    // Takes off the same 300 and 12 that filterRowColumns adds in the workflow. Two columns there
    // mean the rest holds the chips: 812 leaves 500 for chips that are 500 wide.
    return filterRowColumns() == 1 ? std::max(0.0, m_controlsWidth) : std::max(0.0, m_controlsWidth - 300 - 12);
}

QString VelmoraBoardPageModel::cardLayoutChevron() const
{
    return m_isCardConfigurationExpanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
}

QVariantList VelmoraBoardPageModel::cardLayoutChoosers() const
{
    // The stored layout is decoded once here and compared with each size, not decoded again for
    // each chip.
    const VelmoraWorktreeCardSize size = cardLayout().cardSize;
    QVariantList sizes;
    for (VelmoraWorktreeCardSize value : velmora_worktree_card_size::allCases())
        sizes << option(rawValue(value), velmora_worktree_card_size::title(value), value == size,
                        QStringLiteral("VelmoraBoardCardSize-"));
    const auto chooser = [](const char* key, const QString& title, const QString& description, const char* objectName,
                            const QVariantList& options) {
        return QVariantMap{{QStringLiteral("key"), QString::fromLatin1(key)},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("description"), description},
                           {QStringLiteral("objectName"), QString::fromLatin1(objectName)},
                           {QStringLiteral("options"), options}};
    };
    return {chooser("cardSize", localizedText(u"Card size"), localizedText(u"Applies to every worktree card."),
                    "VelmoraBoardCardSize", sizes),
            chooser("bucketAlignment", localizedText(u"Bucket alignment"),
                    localizedText(u"Positions the bucket lanes when they fit on screen."), "VelmoraBoardBucketAlignment",
                    alignmentOptions()),
            chooser("background", localizedText(u"Kanban background"),
                    localizedText(u"Uses the selected Overview shader and appearance settings."), "VelmoraBoardBackground",
                    backgroundOptions())};
}

QColor VelmoraBoardPageModel::cardLayoutBackground() const { return VelmoraBoardPalette::laneSurface(); }

namespace {

constexpr double kChooserControlWidth = 260;
constexpr double kChooserGaps = 40;

// The row is wide when the label, 40 for gaps and the control's 260 all fit: a label of 200 needs
// 500.
bool chooserIsWide(double available, double labelWidth) { return labelWidth + kChooserGaps + kChooserControlWidth <= available; }

} // namespace

double VelmoraBoardPageModel::cardChooserLabelWidth(double available, double titleWidth, double descriptionWidth) const
{
    const double label = std::max(titleWidth, descriptionWidth);
    // When wide, the label takes all that the control and a gap of 16 leave: 500 - 16 - 260 = 224
    // for a label that needs 200. The gap taken off is smaller than the 40 tested for, so the
    // label always has some room to spare. When narrow, label and control each get the whole
    // width.
    return chooserIsWide(available, label) ? available - 16 - kChooserControlWidth : std::max(0.0, available);
}

double VelmoraBoardPageModel::cardChooserControlWidth(double available, double titleWidth, double descriptionWidth) const
{
    // Uses the same test as the label's width, so the two agree on the arrangement as long as they
    // are called with the same measures.
    return chooserIsWide(available, std::max(titleWidth, descriptionWidth)) ? kChooserControlWidth : std::max(0.0, available);
}

QColor VelmoraBoardPageModel::cardLayoutStroke() const { return withOpacity(QColor(Qt::white), 0.06); }

void VelmoraBoardPageModel::setCardFieldsExpanded(bool expanded)
{
    if (m_isCardFieldsExpanded == expanded)
        return;
    m_isCardFieldsExpanded = expanded;
    emit expansionChanged();
}

QString VelmoraBoardPageModel::encodedCardLayout() const
{
    return m_defaults.string(QString::fromUtf16(velmora_board_options::kCardLayoutKey)).value_or(QString());
}

void VelmoraBoardPageModel::setEncodedCardLayout(const QString& text)
{
    // An absent key reads like its fallback text, so equality alone cannot show that the text is
    // stored. The second test lets that text be written the first time and still skips a write
    // that would change nothing.
    if (text == encodedCardLayout() && m_defaults.contains(QString::fromUtf16(velmora_board_options::kCardLayoutKey)))
        return;
    (void)m_defaults.set(QString::fromUtf16(velmora_board_options::kCardLayoutKey), text);
}

QString VelmoraBoardPageModel::bucketAlignmentRawValue() const
{
    // Returns the stored text as it stands, even one that names no alignment. Code that needs the
    // value passes it through bucketAlignment, which reads an unknown text as center.
    return m_defaults.string(QString::fromUtf16(velmora_board_options::kBucketAlignmentKey))
        .value_or(QString::fromUtf16(velmora_board_options::kBucketAlignmentDefault));
}

// Writes what it is given without a check, which is why chooseOption tests the text first. The
// signals follow from the store's changed handler.
void VelmoraBoardPageModel::setBucketAlignmentRawValue(const QString& value)
{
    (void)m_defaults.set(QString::fromUtf16(velmora_board_options::kBucketAlignmentKey), value);
}

QString VelmoraBoardPageModel::kanbanBackgroundRawValue() const
{
    return m_defaults.string(QString::fromUtf16(velmora_board_options::kBackgroundKey))
        .value_or(QString::fromUtf16(velmora_board_options::kBackgroundDefault));
}

bool VelmoraBoardPageModel::drawsOverviewBackground() const
{
    return velmora_board_options::background(kanbanBackgroundRawValue()) == VelmoraKanbanBackground::overviewShader;
}

void VelmoraBoardPageModel::setKanbanBackgroundRawValue(const QString& value)
{
    (void)m_defaults.set(QString::fromUtf16(velmora_board_options::kBackgroundKey), value);
}

VelmoraWorktreeCardLayout VelmoraBoardPageModel::cardLayout() const
{
    // Decoded from the store at each call, so no second copy has to be kept in step. A loop over
    // cards should fetch it once, as refreshBuckets does.
    return VelmoraWorktreeCardLayout::fromEncodedString(encodedCardLayout());
}

void VelmoraBoardPageModel::setCardSize(const QString& raw)
{
    // A text that names no size ends here and leaves the store alone. So does the size already in
    // use, which avoids a write and the refill that would follow it.
    const auto size = fromRawValue(std::type_identity<VelmoraWorktreeCardSize>{}, raw);
    if (!size)
        return;
    // A read-modify-write of the whole stored layout; an unreadable one starts from the default.
    if (cardLayout().cardSize == *size)
        return;
    setEncodedCardLayout(velmora_board_card_options::withCardSize(encodedCardLayout(), *size));
}

void VelmoraBoardPageModel::setPresentation(VelmoraBoardPresentation presentation)
{
    if (m_presentation == presentation)
        return;
    // Set before the signals because listeners read isWorkflow and the values that hang on it at
    // once. During these signals the cards are still the old ones; refreshAll then fills one
    // column set, empties the other, and starts or stops the clock-driven redraw.
    m_presentation = presentation;
    emit presentationChanged();
    emit optionsChanged();
    emit geometryChanged();
    refreshAll();
}

void VelmoraBoardPageModel::setPresentationRawValue(const QString& value)
{
    // A text that names no presentation is ignored, so the page keeps the one it has.
    if (const auto presentation = fromRawValue(std::type_identity<VelmoraBoardPresentation>{}, value))
        setPresentation(*presentation);
}

void VelmoraBoardPageModel::setSearchText(const QString& text)
{
    if (m_searchText == text)
        return;
    // Kept as typed, so the field shows what was entered; filter() makes a fresh query from it at
    // each refresh.
    m_searchText = text;
    emit searchTextChanged();
    refreshAll();
}

void VelmoraBoardPageModel::setProviderFilterRawValue(const QString& value)
{
    const auto filter = fromRawValue(std::type_identity<VelmoraBoardProviderFilter>{}, value);
    // An unknown text and the filter already chosen both leave the page as it is, without a signal
    // or a refill.
    if (!filter || *filter == m_providerFilter)
        return;
    m_providerFilter = *filter;
    emit providerFilterChanged();
    refreshAll();
}

void VelmoraBoardPageModel::setBoardWidth(double width)
{
    // qFuzzyCompare works relative to its operands and is of no use against 0, so both sides are
    // raised by one: 0 against 0 becomes 1 against 1. Tiny layout jitter then causes no new
    // geometry.
    if (qFuzzyCompare(m_boardWidth + 1, width + 1))
        return;
    m_boardWidth = width;
    emit geometryChanged();
}

QString VelmoraBoardPageModel::navigationTitle() const { return localizedText(u"Kanban"); }

QString VelmoraBoardPageModel::headerCountText() const { return filter().headerCountText(m_snapshot, m_presentation); }

QString VelmoraBoardPageModel::title() const
{
    return isWorkflow() ? localizedText(u"Every live agent, one honest workflow")
                        : localizedText(u"Git Tidewarden buckets for worktrees");
}

QString VelmoraBoardPageModel::explanation() const
{
    return isWorkflow() ? localizedText(u"Provider state chooses the lane. You own review and Done.")
                        : localizedText(u"Work moves left to right toward cleanup readiness. Primary checkouts are excluded.");
}

QString VelmoraBoardPageModel::searchPrompt() const
{
    return isWorkflow() ? localizedText(u"Search agent titles")
                        : localizedText(u"Search worktrees, repos, branches, locations");
}

QString VelmoraBoardPageModel::statusLine() const
{
    // A truncated snapshot takes precedence over the status message. The line's object name,
    // colour, symbol and weight branch on the same flag, so they match the text; a new case has to
    // be added to all five.
    if (m_snapshot.isTruncated)
        return localizedText(u"Kanban reached its 500-card transport ceiling. Narrow the active roster before treating this view as complete.");
    return m_statusMessage;
}

QString VelmoraBoardPageModel::statusLineObjectName() const
{
    return m_snapshot.isTruncated ? QStringLiteral("VelmoraBoardTruncated") : QStringLiteral("VelmoraBoardStatus");
}

QColor VelmoraBoardPageModel::statusLineColor() const
{
    return m_snapshot.isTruncated ? VelmoraBoardPalette::attention() : withOpacity(QColor(Qt::white), 0.6);
}

QVariantList VelmoraBoardPageModel::providerFilters() const
{
    QVariantList chips;
    for (VelmoraBoardProviderFilter filter : velmora_board_options::providerFilters()) {
        QVariantMap chip = option(rawValue(filter), velmora_board_options::title(filter), filter == m_providerFilter,
                                  QStringLiteral("VelmoraBoardProviderFilter-"));
        // `all` has no provider and keeps the undotted entries from option(); the other chips get
        // a dot in their provider's accent colour.
        if (const auto provider = velmora_board_options::provider(filter)) {
            chip.insert(QStringLiteral("showsDot"), true);
            chip.insert(QStringLiteral("dotColor"), boardAccentColor(*provider));
        }
        chips << chip;
    }
    return chips;
}

QList<QObject*> VelmoraBoardPageModel::lanes() const
{
    // Copied pointer by pointer because a list of derived pointers does not convert to a list of
    // QObject pointers. The page stays the owner of the lanes.
    QList<QObject*> list;
    for (VelmoraBoardLaneModel* lane : m_lanes)
        list << lane;
    return list;
}

QList<QObject*> VelmoraBoardPageModel::buckets() const
{
    QList<QObject*> list;
    for (VelmoraBoardBucketModel* bucket : m_buckets)
        list << bucket;
    return list;
}

VelmoraBoardLaneModel& VelmoraBoardPageModel::lane(VelmoraBoardLane lane) const
{
    // The enum's number is used as the position without a search or a bounds test. This holds as
    // long as allCases lists the lanes in the enum's own order, starting at 0, and leaves none
    // out.
    return *m_lanes[qsizetype(lane)];
}

VelmoraBoardBucketModel* VelmoraBoardPageModel::bucket(VelmoraBoardBucket bucket) const
{
    // Searched and not indexed, as the columns follow the inventory's order of sections. The
    // result is null for a bucket that has no column, so callers have to test it.
    for (VelmoraBoardBucketModel* model : m_buckets) {
        if (model->bucket() == bucket)
            return model;
    }
    return nullptr;
}

bool VelmoraBoardPageModel::showsBucketColumns() const
{
    if (isWorkflow() || !m_snapshot.worktreeInventory)
        return false;
    switch (m_snapshot.worktreeInventory->state) {
    case VelmoraWorktreeInventory::State::notConfigured: return false;
    case VelmoraWorktreeInventory::State::ready: return true;
    case VelmoraWorktreeInventory::State::scanning:
    // During a scan, or after one that failed, the columns stay as long as the inventory holds
    // worktrees, so a rescan does not blank a filled board.
    case VelmoraWorktreeInventory::State::failed: return !m_snapshot.worktreeInventory->worktrees.isEmpty();
    }
    // Reached only by a number outside the enum. The switch has no default, so the compiler can
    // point out a state added later.
    return false;
}

double VelmoraBoardPageModel::columnWidth() const
{
    return velmora_board_options::columnWidth(m_presentation, cardLayout().cardSize, m_boardWidth);
}

double VelmoraBoardPageModel::columnRowWidth() const
{
    const qsizetype columns = isWorkflow() ? m_lanes.size() : (showsBucketColumns() ? m_buckets.size() : 0);
    // Widths plus the gaps between them: five columns of 290 make 1450 + 4 * 14 = 1506, the board
    // width at which columnWidth first makes room for five. The test for zero columns keeps an
    // empty row from coming out as -14.
    return columns == 0 ? 0 : columns * columnWidth() + (columns - 1) * 14.0;
}

double VelmoraBoardPageModel::columnRowX() const
{
    const bool leading = isWorkflow()
                         || velmora_board_options::bucketAlignment(bucketAlignmentRawValue()) == VelmoraBucketAlignment::left;
    if (leading)
        return 0;
    // Centres the row in the board: a row of 800 in a board of 1000 starts at 100. A row wider
    // than the board starts at 0, since a negative start would push the first column out of reach.
    return std::max(0.0, (m_boardWidth - columnRowWidth()) / 2);
}

bool VelmoraBoardPageModel::cardsHaveFixedHeight() const
{
    return cardLayout().cardSize != VelmoraWorktreeCardSize::column;
}

// 0 stands for no fixed height and not for a flat card: cardHeightFor then takes the natural
// height, and bucketHeaderSpacer its smallest gap.
double VelmoraBoardPageModel::cardHeight() const { return cardsHaveFixedHeight() ? 170 : 0; }

bool VelmoraBoardPageModel::canScan() const
{
    return velmora_board_folders::canScan(bool(m_actions.refreshWorktreeInventory), m_directories,
                                          m_providerDirectories, m_snapshot.worktreeInventory);
}

QVariantList VelmoraBoardPageModel::presentationOptions() const
{
    QVariantList options;
    for (VelmoraBoardPresentation value : velmora_board_options::presentations())
        options << option(rawValue(value), velmora_board_options::title(value), value == m_presentation,
                          QStringLiteral("VelmoraBoardPresentation-"));
    return options;
}

QVariantList VelmoraBoardPageModel::alignmentOptions() const
{
    // The mark follows the tolerant read, so even an unknown stored text leaves one chip selected,
    // the one whose effect the page shows.
    const VelmoraBucketAlignment current = velmora_board_options::bucketAlignment(bucketAlignmentRawValue());
    QVariantList options;
    for (VelmoraBucketAlignment value : velmora_board_options::alignments())
        options << option(rawValue(value), velmora_board_options::title(value), value == current,
                          QStringLiteral("VelmoraBoardBucketAlignment-"));
    return options;
}

QVariantList VelmoraBoardPageModel::backgroundOptions() const
{
    const VelmoraKanbanBackground current = velmora_board_options::background(kanbanBackgroundRawValue());
    QVariantList options;
    for (VelmoraKanbanBackground value : velmora_board_options::backgrounds())
        options << option(rawValue(value), velmora_board_options::title(value), value == current,
                          QStringLiteral("VelmoraBoardBackground-"));
    return options;
}

QVariantList VelmoraBoardPageModel::cardSizeOptions() const
{
    const VelmoraWorktreeCardSize current = cardLayout().cardSize;
    QVariantList options;
    // Takes the short titles, where cardLayoutChoosers takes the full ones for the same sizes and
    // object names.
    for (VelmoraWorktreeCardSize value : velmora_worktree_card_size::allCases())
        options << option(rawValue(value), velmora_worktree_card_size::shortTitle(value), value == current,
                          QStringLiteral("VelmoraBoardCardSize-"));
    return options;
}

QVariantList VelmoraBoardPageModel::optionGroups() const
{
    const auto group = [](const char* key, const QString& title, const QVariantList& options) {
        return QVariantMap{{QStringLiteral("key"), QString::fromLatin1(key)},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("objectName"), QStringLiteral("VelmoraBoardOptions-") + QString::fromLatin1(key)},
                           {QStringLiteral("options"), options}};
    };
    return {group("presentation", localizedText(u"Kanban view"), presentationOptions()),
            group("cardSize", localizedText(u"Card size"), cardSizeOptions()),
            group("bucketAlignment", localizedText(u"Bucket alignment"), alignmentOptions()),
            group("background", localizedText(u"Background"), backgroundOptions())};
}

void VelmoraBoardPageModel::chooseOption(const QString& key, const QString& raw)
{
    // The presentation and card size setters reject an unknown text themselves, while the
    // alignment and background setters store what they get, so those two are tested here. A known
    // key with an unknown text passes through all the branches and changes nothing.
    if (key == u"presentation")
        setPresentationRawValue(raw);
    else if (key == u"cardSize")
        setCardSize(raw);
    else if (key == u"bucketAlignment" && fromRawValue(std::type_identity<VelmoraBucketAlignment>{}, raw))
        setBucketAlignmentRawValue(raw);
    else if (key == u"background" && fromRawValue(std::type_identity<VelmoraKanbanBackground>{}, raw))
        setKanbanBackgroundRawValue(raw);
}

QColor VelmoraBoardPageModel::backgroundColor() const { return VelmoraBoardPalette::base(); }
QColor VelmoraBoardPageModel::primaryTextColor() const { return QColor(Qt::white); }
QColor VelmoraBoardPageModel::secondaryTextColor() const { return VelmoraBoardPalette::secondaryText(); }
QColor VelmoraBoardPageModel::tertiaryTextColor() const { return withOpacity(QColor(Qt::white), 0.38); }
QColor VelmoraBoardPageModel::laneBackground() const { return withOpacity(VelmoraBoardPalette::laneSurface(), 0.78); }
QColor VelmoraBoardPageModel::cardBackground() const { return withOpacity(VelmoraBoardPalette::cardSurface(), 0.94); }
QColor VelmoraBoardPageModel::cardStroke() const { return withOpacity(QColor(Qt::white), 0.1); }
QColor VelmoraBoardPageModel::laneBackdrop() const
{
    // A lane surface given an opaque backdrop is painted onto it and needs no blending. Over
    // anything but the plain background no single colour lies beneath the lane, so it gets a
    // transparent one.
    return drawsPlainBackground() ? backgroundColor() : QColor(Qt::transparent);
}
QColor VelmoraBoardPageModel::cardBackdrop() const
{
    // As with the lanes, there is one known colour beneath a card only while the page's background
    // is plain.
    if (!drawsPlainBackground())
        return QColor(Qt::transparent);
    // Blended as a lane's inside is painted on the background, so that a card drawn onto this
    // colour meets the lane around it without a seam.
    static const QColor inside = paintedOn(backgroundColor(), laneBackground());
    // Worked out on the first call and kept for the rest of the run, so it relies on the palette's
    // colours staying the same.
    return inside;
}
QColor VelmoraBoardPageModel::badgeFill() const { return withOpacity(QColor(Qt::white), 0.08); }
QColor VelmoraBoardPageModel::badgeStroke() const { return withOpacity(QColor(Qt::white), 0.12); }
QColor VelmoraBoardPageModel::bucketHeaderBackground() const
{
    return withOpacity(VelmoraBoardPalette::cardSurface(), 0.82);
}
QColor VelmoraBoardPageModel::popoverBackground() const { return VelmoraBoardPalette::cardSurface(); }
QColor VelmoraBoardPageModel::unclassifiedBackground() const
{
    return withOpacity(VelmoraBoardPalette::laneSurface(), 0.65);
}
QColor VelmoraBoardPageModel::attentionColor() const { return VelmoraBoardPalette::attention(); }
QColor VelmoraBoardPageModel::controlTextColor(bool enabled) const
{
    return enabled ? primaryTextColor() : tertiaryTextColor();
}
QColor VelmoraBoardPageModel::dividerColor() const { return withOpacity(QColor(Qt::white), 0.08); }
QString VelmoraBoardPageModel::monospaceFamily() const { return QFontDatabase::systemFont(QFontDatabase::FixedFont).family(); }

QString VelmoraBoardPageModel::statusLineSymbol() const
{
    return m_snapshot.isTruncated ? QStringLiteral("exclamationmark.triangle.fill")
                                  : QStringLiteral("dot.radiowaves.left.and.right");
}

int VelmoraBoardPageModel::statusLineWeight() const { return m_snapshot.isTruncated ? 600 : 400; }

QString VelmoraBoardPageModel::noCardsText() const { return localizedText(u"No cards"); }
QString VelmoraBoardPageModel::reviewedText() const { return localizedText(u"Reviewed"); }
QString VelmoraBoardPageModel::doneText() const { return localizedText(u"Done"); }
QString VelmoraBoardPageModel::markDoneText() const { return localizedText(u"Mark Done"); }
QString VelmoraBoardPageModel::restoreText() const { return localizedText(u"Restore"); }
QString VelmoraBoardPageModel::totalSizeCaption() const { return localizedText(u"TOTAL SIZE"); }
QString VelmoraBoardPageModel::cardsCaption() const { return localizedText(u"CARDS"); }
QString VelmoraBoardPageModel::unclassifiedTitle() const { return localizedText(u"UNCLASSIFIED OR NEEDS INSPECTION"); }
QString VelmoraBoardPageModel::scanNowText() const { return localizedText(u"Scan now"); }

void VelmoraBoardPageModel::setPresentedBucketHelp(const QString& raw)
{
    if (m_presentedBucketHelp == raw)
        return;
    // This text is the one record of which help is open, and the loop sets each bucket's flag from
    // it. Opening one help therefore closes the one before, and a text that matches no bucket
    // closes them all.
    m_presentedBucketHelp = raw;
    for (VelmoraBoardBucketModel* bucket : m_buckets)
        bucket->setHelpPresented(bucket->rawValue() == raw);
    emit presentedBucketHelpChanged();
}

void VelmoraBoardPageModel::dismissBucketHelp(const QString& raw)
{
    // Closes the help only if it is still the one open. When a click on another bucket has opened
    // that one's help, the late dismissal of the first must not close it.
    if (m_presentedBucketHelp == raw)
        setPresentedBucketHelp(QString());
}

QColor VelmoraBoardPageModel::cardFieldTextColor(bool isPrimary) const
{
    return isPrimary ? primaryTextColor() : secondaryTextColor();
}

QColor VelmoraBoardPageModel::cardBadgeFill() const { return withOpacity(VelmoraBoardPalette::attention(), 0.14); }

double VelmoraBoardPageModel::cardFieldNaturalWidth(const QVariantMap& field, double labelWidth, double factsWidth) const
{
    // Padding counts on both sides: with 6 of padding, a symbol of 14 and a label of 50 the field
    // is 76 wide. A facts field uses the facts' width alone. Entries missing from the map read as
    // 0 or false.
    const double padding = 2 * field.value(QStringLiteral("horizontalPadding")).toDouble();
    if (field.value(QStringLiteral("isFacts")).toBool())
        return factsWidth + padding;
    return field.value(QStringLiteral("symbolWidth")).toDouble() + labelWidth + padding;
}

double VelmoraBoardPageModel::cardFieldHeight(const QVariantMap& field, double labelHeight, double symbolHeight,
                                              double factsHeight) const
{
    // Label and symbol stand side by side, so the taller one counts: a label of 14 and a symbol of
    // 16 with a vertical padding of 3 give 22.
    const double content = field.value(QStringLiteral("isFacts")).toBool() ? factsHeight : std::max(labelHeight, symbolHeight);
    return content + 2 * field.value(QStringLiteral("verticalPadding")).toDouble();
}

double VelmoraBoardPageModel::cardFieldWidth(bool fillsWidth, double regionWidth, double naturalWidth) const
{
    return fillsWidth ? regionWidth : naturalWidth;
}

double VelmoraBoardPageModel::cardFieldLabelWidth(const QVariantMap& field, double fieldWidth,
                                                  double naturalLabelWidth) const
{
    if (!field.value(QStringLiteral("wraps")).toBool())
        return naturalLabelWidth;
    // Takes off what cardFieldNaturalWidth adds around the label: a field of 100 with a padding of
    // 6 and a symbol of 14 leaves 74 to wrap in. The bound of 0 covers a field narrower than its
    // padding and symbol.
    return std::max(0.0, fieldWidth - 2 * field.value(QStringLiteral("horizontalPadding")).toDouble()
                             - field.value(QStringLiteral("symbolWidth")).toDouble());
}

double VelmoraBoardPageModel::cardTrailingRegionWidth(int trailingCount, bool keepsNaturalWidth, double naturalWidth,
                                                      double rowWidth) const
{
    if (trailingCount == 0)
        return 0;
    // A region that keeps its natural width is held to the row; any other gets two fifths, rounded
    // to whole units: a row of 151 gives 60.
    return keepsNaturalWidth ? std::min(naturalWidth, rowWidth) : std::round(rowWidth * 0.4);
}

double VelmoraBoardPageModel::cardLeadingRegionWidth(double rowWidth, double trailingWidth, int trailingCount) const
{
    // The gap of 8 is taken off only when something stands behind it: 151 - 60 - 8 leaves 83,
    // while without trailing fields the leading region has the whole row.
    return std::max(0.0, rowWidth - trailingWidth - (trailingCount > 0 ? 8 : 0));
}

double VelmoraBoardPageModel::cardRegionRowHeight(int fieldCount, double leadingHeight, double trailingHeight) const
{
    // The two regions share the row, so the taller sets its height; without fields the row takes
    // no height at all.
    return fieldCount > 0 ? std::max(leadingHeight, trailingHeight) : 0;
}

double VelmoraBoardPageModel::cardHeightFor(double natural, double cardHeight) const
{
    return cardHeight > 0 ? cardHeight : natural;
}

double VelmoraBoardPageModel::bucketHeaderSpacer(double cardHeight, double titleHeight, bool factsShown,
                                                 double factsHeight, double sizeRowHeight) const
{
    // Without a fixed card height there is nothing to fill up, so the smallest gap is used.
    if (cardHeight <= 0)
        return 12;
    // The spacer takes what the header's parts leave of the card height: 170 - 24, less a title of
    // 40, facts of 20 and a size row of 30, leaves 56. It does not go under 12, so tall texts make
    // the header higher than the cards and do not close the gap.
    const double left = cardHeight - 24 - titleHeight - (factsShown ? factsHeight : 0) - sizeRowHeight;
    return std::max(12.0, left);
}

// The fixed parts add up to 43, so a list of 100 gives 143. From a list of 320 on, the panel stays
// at 363 however many cards follow.
double VelmoraBoardPageModel::unclassifiedPanelHeight(double listContentHeight) const
{
    // 10 inset, the title line (about 16), 7 spacing, the list, 10 inset.
    return 10 + 16 + 7 + std::min(listContentHeight, 320.0) + 10;
}

double VelmoraBoardPageModel::unclassifiedCardWidth(double available, double cardHeight) const
{
    (void)cardHeight;
    // The widget sizes keep their width here too; column-sized cards fill the panel.
    if (!cardsHaveFixedHeight())
        return available;
    // Asks for the bucket width whatever presentation is shown, since the workflow's rule would
    // ignore the card size. For the two widget sizes `available` has no effect on the result.
    return velmora_board_options::columnWidth(VelmoraBoardPresentation::buckets, cardLayout().cardSize, available);
}

std::int64_t VelmoraBoardPageModel::nowEpochSeconds() const { return m_clock.nowEpochSeconds(); }

// Finds the earliest moment after `now` at which a card may read differently: the end of an
// observation's freshness, an hour after it was made, or the minute mark if neither comes sooner.
// It uses only its arguments, so it can be tried with any time.
std::int64_t VelmoraBoardPageModel::nextRedrawEpochSeconds(const QList<VelmoraBoardTask>& tasks, std::int64_t now,
                                                          std::int64_t minuteMark)
{
    // Deadlines can only bring the redraw forward: with now at 1000, the mark at 1060 and an
    // observation fresh until 1030, the result is 1030. The mark itself is returned untested, so
    // the caller has to pass one that lies ahead.
    std::int64_t next = minuteMark;
    for (const VelmoraBoardTask& task : tasks) {
        if (!task.task.observation)
            continue;
        const AgentTaskObservation& observation = *task.task.observation;
        // Adding an hour to a time within 3600 of the largest value would overflow, which is
        // undefined for signed numbers. Such a time is held at the maximum, which can never come
        // before the minute mark.
        const std::int64_t hourLater = observation.observedAtEpochSeconds
                                               > std::numeric_limits<std::int64_t>::max() - 3600
                                           ? std::numeric_limits<std::int64_t>::max()
                                           : observation.observedAtEpochSeconds + 3600;
        for (const std::int64_t deadline : {observation.freshUntilEpochSeconds, hourLater}) {
            // A deadline equal to `now` counts as passed. If it were taken, each redraw would book
            // the next one for the same second and the page would keep redrawing without a pause.
            if (deadline > now && deadline < next)
                next = deadline;
        }
    }
    return next;
}

const VelmoraBoardTask* VelmoraBoardPageModel::task(const QString& id) const
{
    // The result points into the snapshot and is good only until setSnapshot replaces it; null
    // means the task is no longer there.
    for (const VelmoraBoardTask& task : m_snapshot.tasks) {
        if (task.id() == id)
            return &task;
    }
    return nullptr;
}

QString VelmoraBoardPageModel::cardActionText(const QString& key) const
{
    if (key == u"reviewed")
        return reviewedText();
    if (key == u"done")
        return doneText();
    if (key == u"markDone")
        return markDoneText();
    if (key == u"restore")
        return restoreText();
    return {};
}

QString VelmoraBoardPageModel::cardActionObjectName(const QString& key, const QString& taskId) const
{
    return velmora_task_card_action::objectName(key, taskId);
}

void VelmoraBoardPageModel::performCardAction(const QString& key, const QString& taskId)
{
    // "done" and "markDone" differ in the text on their button and lead to the same call. Any
    // other key does nothing.
    if (key == u"reviewed")
        markReviewed(taskId);
    else if (key == u"done" || key == u"markDone")
        markDone(taskId);
    else if (key == u"restore")
        restore(taskId);
}

void VelmoraBoardPageModel::markReviewed(const QString& taskId)
{
    if (const VelmoraBoardTask* found = task(taskId); found && m_actions.acknowledgeCompletion) {
        // Copied before the call, because the callback may push a new snapshot into the page and
        // so destroy the task that `found` points to. An unknown id or an unset callback ends
        // without effect.
        const VelmoraBoardTask copy = *found;
        m_actions.acknowledgeCompletion(copy);
    }
}

void VelmoraBoardPageModel::markDone(const QString& taskId)
{
    if (const VelmoraBoardTask* found = task(taskId); found && m_actions.setDone) {
        // The copy serves as in markReviewed. The page does not move the card itself: it changes
        // lane when a later snapshot says so.
        const VelmoraBoardTask copy = *found;
        m_actions.setDone(copy, true);
    }
}

void VelmoraBoardPageModel::restore(const QString& taskId)
{
    if (const VelmoraBoardTask* found = task(taskId); found && m_actions.setDone) {
        const VelmoraBoardTask copy = *found;
        // Restoring is the same callback as marking done, with false for true.
        m_actions.setDone(copy, false);
    }
}

void VelmoraBoardPageModel::scanNow()
{
    // The call below has no test of its own: canScan is told whether the callback is set, and its
    // answer has to cover that as well as the state of the folders.
    if (canScan())
        m_actions.refreshWorktreeInventory();
}

void VelmoraBoardPageModel::showOverview()
{
    if (m_actions.showOverview)
        m_actions.showOverview();
}

void VelmoraBoardPageModel::addFolder()
{
    if (m_actions.addWorktreeDirectories)
        m_actions.addWorktreeDirectories();
}

void VelmoraBoardPageModel::removeFolder(const QString& id)
{
    if (!m_actions.removeWorktreeDirectory)
        return;
    // Only an id that is still listed is passed on, so a click on a row that is already out of
    // date does nothing.
    for (const VelmoraWorktreeDirectory& directory : m_directories) {
        if (directory.id == id) {
            m_actions.removeWorktreeDirectory(id);
            // Leaves the loop at once, since the callback may publish new folders and so replace
            // the list being walked.
            return;
        }
    }
}

void VelmoraBoardPageModel::redraw()
{
    // The clock's counterpart of refreshAll. It sends no geometryChanged, because the column
    // widths and positions do not depend on the time.
    refreshLanes();
    refreshBuckets();
    emit contentChanged();
    // Each redraw books the next one; without this call the cards' times would stand still after
    // the first.
    scheduleRedraw();
}

VelmoraBoardFilter VelmoraBoardPageModel::filter() const
{
    return VelmoraBoardFilter{VelmoraBoardQuery(m_searchText), m_providerFilter};
}

void VelmoraBoardPageModel::refreshLanes()
{
    // The clock is read once for the whole pass, so the sorting into lanes and the texts on the
    // cards go by the same second.
    const std::int64_t now = nowEpochSeconds();
    const QList<VelmoraBoardSection> sections =
        isWorkflow() ? filter().laneSections(m_snapshot, now) : QList<VelmoraBoardSection>();
    // Goes through the lanes and not through the sections, so a lane without a section is given an
    // empty list. That clears a lane whose last task has left it, and all lanes when the buckets
    // are shown.
    for (VelmoraBoardLaneModel* lane : m_lanes) {
        QList<VelmoraTaskCard> cards;
        for (const VelmoraBoardSection& section : sections) {
            if (section.lane != lane->lane())
                continue;
            cards.reserve(section.tasks.size());
            for (const VelmoraBoardTask& task : section.tasks)
                cards << VelmoraTaskCard::make(task, now, now);
        }
        lane->apply(cards);
    }
}

void VelmoraBoardPageModel::refreshBuckets()
{
    const VelmoraBoardFilter current = filter();
    const QList<VelmoraWorktreeBucketSection> sections =
        isWorkflow() ? QList<VelmoraWorktreeBucketSection>() : current.bucketSections(m_snapshot);
    const VelmoraWorktreeCardLayout layout = cardLayout();
    for (VelmoraBoardBucketModel* model : m_buckets) {
        // Starts as an empty section, so a bucket the filter returns nothing for is cleared and
        // does not keep its former cards. In the workflow there are no sections, and all buckets
        // are cleared this way.
        VelmoraWorktreeBucketSection shown{model->bucket(), {}};
        for (const VelmoraWorktreeBucketSection& section : sections) {
            if (section.bucket == model->bucket())
                shown = section;
        }
        model->apply(shown, layout);
    }
    QList<VelmoraWorktreeCardText> unclassified;
    if (!isWorkflow()) {
        // These worktrees belong to no section, so there are no common facts to compare with and
        // the card is made with none.
        for (const VelmoraWorktree& worktree : current.unclassifiedWorktrees(m_snapshot))
            unclassified << VelmoraWorktreeCardText::make(worktree, nullptr, layout);
    }
    m_unclassified.apply(unclassified);
    // Made from the whole inventory and not from the filtered sections, so a search does not alter
    // the scan's status.
    m_status = VelmoraInventoryStatus::make(m_snapshot.worktreeInventory, nowEpochSeconds());
}

void VelmoraBoardPageModel::refreshAll()
{
    // The models are filled before the signals, so that a listener reads cards and counts of the
    // same state. Booking comes last and replaces an earlier booking made for the previous tasks.
    refreshLanes();
    refreshBuckets();
    emit contentChanged();
    emit geometryChanged();
    scheduleRedraw();
}

// The old booking is cancelled before anything else, so at most one is pending however often the
// page is refreshed, and none is left over after a switch to the buckets.
void VelmoraBoardPageModel::scheduleRedraw()
{
    // Only the workflow presentation follows the clock; the buckets redraw on new inputs alone.
    m_redraw.cancel();
    if (!isWorkflow())
        return;
    const std::int64_t now = nowEpochSeconds();
    // The mark is kept between calls and renewed only once it has passed. If each call set it to
    // now + 60, steady typing in the search field would push the minute's redraw ahead of itself
    // for ever. With the mark at 1060, a refresh at 1030 still redraws at 1060.
    if (m_minuteMark <= now)
        m_minuteMark = now + 60;
    const std::int64_t next = nextRedrawEpochSeconds(m_snapshot.tasks, now, m_minuteMark);
    // Deadlines are whole seconds, but the wait is measured against the clock's milliseconds, so
    // the redraw does not come a part of a second late: a deadline of 1030 seen at 1000.4 seconds
    // gives 29600. A deadline that passes during this call gives 0 and not a negative delay.
    const qint64 delayMs = std::max<qint64>(0, next * 1000 - m_clock.nowEpochMilliseconds());
    // The handle is kept so that the next call, or the destructor, can cancel the job.
    m_redraw = m_scheduler.schedule(std::chrono::milliseconds(delayMs), this, [this] { redraw(); });
}

} // namespace velmora

#include "moc_velmora_board_page_model.cpp"
