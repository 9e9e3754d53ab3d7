#pragma once

// The view model of the clean-up tab's sidebar: the worktree groups of the inventory with their
// search, rows and size bars, the header's buttons and the inventory status block at its foot. The
// selection belongs to the main window: the sidebar shows the one it is given and asks for another
// through `selectionRequested`; every other button is a signal its owner connects.

#include "VelmoraRelay/cleanup_views/velmora_tidewarden_page_texts.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_repository.h"

#include <QAbstractListModel>
#include <QCache>
#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

// What a group's row reads besides its group and its caption: whether it is selected.
struct VelmoraTidewardenRepositoryRowState {
    // The group's place in the list the rows are made from.
    qsizetype place = 0;
    bool isSelected = false;
    friend bool operator==(const VelmoraTidewardenRepositoryRowState&, const VelmoraTidewardenRepositoryRowState&) = default;
};

// The sidebar's group rows, one a group, each field of a row under its own role. A row is made
// from its group only when a delegate reads it, and the few rows made last are kept. A new list
// with the same groups in the same order changes only the rows whose group or state changed, so
// the list keeps its delegates; any other list replaces them all.
class VelmoraTidewardenRepositoryRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the repository sidebar model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // A row's fields as a map from the role names to the values; "id" names the group. The caption
    // tells the group from its namesakes.
    using RowMaker = QVariantMap (*)(const VelmoraTidewardenRepository&, const VelmoraTidewardenRepositoryRowState&,
                                     const std::optional<QString>& caption);

    explicit VelmoraTidewardenRepositoryRowsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_rows.size()); }
    // One row per state, of the group of `repositories` at its place, captioned by `captions` (of
    // that list); the list is held, not copied, and a caption worked out only for a row made.
    void setRows(QList<VelmoraTidewardenRepository> repositories, VelmoraTidewardenNamesakeCaptions captions,
                 QList<VelmoraTidewardenRepositoryRowState> rows, RowMaker make);

signals:
    void countChanged();

private:
    const VelmoraTidewardenRepository& repository(qsizetype row) const { return m_repositories.at(m_rows.at(row).place); }
    const QVariantMap& madeRow(qsizetype row) const;

    QList<VelmoraTidewardenRepository> m_repositories;
    VelmoraTidewardenNamesakeCaptions m_captions;
    QList<VelmoraTidewardenRepositoryRowState> m_rows;
    RowMaker m_make = nullptr;
    mutable QCache<qsizetype, QVariantMap> m_made;
};

class VelmoraTidewardenRepositorySidebarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the clean-up destination")

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    Q_PROPERTY(bool isSearchPresented READ isSearchPresented NOTIFY changed)
    Q_PROPERTY(QColor searchToggleColor READ searchToggleColor NOTIFY changed)
    Q_PROPERTY(QString searchToggleHelp READ searchToggleHelp NOTIFY changed)
    Q_PROPERTY(bool scanEnabled READ scanEnabled NOTIFY changed)
    Q_PROPERTY(QString scanHelp READ scanHelp NOTIFY changed)
    Q_PROPERTY(QString scanAccessibleValue READ scanAccessibleValue NOTIFY changed)
    // One map per matching group: id, objectName, name, countAndSize, sizeHelp, caption,
    // captionHelp, showsCaption, isSelected, fill, stroke, accessibleLabel.
    Q_PROPERTY(VelmoraTidewardenRepositoryRowsModel* rowModel READ rowModel CONSTANT)
    Q_PROPERTY(QString listText READ listText NOTIFY changed)
    Q_PROPERTY(bool showsListText READ showsListText NOTIFY changed)
    Q_PROPERTY(QColor barTrackColor READ barTrackColor CONSTANT)
    Q_PROPERTY(QColor barFillColor READ barFillColor CONSTANT)
    // The inventory status block.
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
    Q_PROPERTY(QString statusSymbol READ statusSymbol NOTIFY changed)
    Q_PROPERTY(bool statusHasIcon READ statusHasIcon NOTIFY changed)
    Q_PROPERTY(QColor statusSymbolColor READ statusSymbolColor NOTIFY changed)
    Q_PROPERTY(QString statusHelp READ statusHelp NOTIFY changed)
    Q_PROPERTY(bool isStatusExpanded READ isStatusExpanded NOTIFY changed)
    Q_PROPERTY(QString statusChevron READ statusChevron NOTIFY changed)
    Q_PROPERTY(QString statusAccessibleValue READ statusAccessibleValue NOTIFY changed)
    Q_PROPERTY(QString statusAccessibleHint READ statusAccessibleHint NOTIFY changed)
    Q_PROPERTY(QStringList countLines READ countLines NOTIFY changed)
    Q_PROPERTY(bool showsCountLines READ showsCountLines NOTIFY changed)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY changed)
    Q_PROPERTY(QString outsideRootsSentence READ outsideRootsSentence NOTIFY changed)
    Q_PROPERTY(bool showsOutsideRoots READ showsOutsideRoots NOTIFY changed)
    Q_PROPERTY(QStringList outsideRootsSteps READ outsideRootsSteps CONSTANT)
    Q_PROPERTY(QString accessSentence READ accessSentence NOTIFY changed)
    Q_PROPERTY(bool showsAccessSentence READ showsAccessSentence NOTIFY changed)
    // One map per folder to grant: path, shownPath, help, accessibleLabel.
    Q_PROPERTY(QVariantList folders READ folders NOTIFY changed)
    Q_PROPERTY(bool showsTruncatedNote READ showsTruncatedNote NOTIFY changed)
    Q_PROPERTY(QColor accentColor READ accentColor CONSTANT)
    Q_PROPERTY(QColor folderFill READ folderFill CONSTANT)
    Q_PROPERTY(QColor primaryColor READ primaryColor CONSTANT)
    Q_PROPERTY(QColor secondaryColor READ secondaryColor CONSTANT)
    Q_PROPERTY(QColor dividerColor READ dividerColor CONSTANT)
    // The chevron to the storage overview, shown only while a storage page is there to open.
    Q_PROPERTY(bool showsStorageOverview READ showsStorageOverview NOTIFY changed)
    Q_PROPERTY(QString backText READ backText CONSTANT)
    Q_PROPERTY(QString backHint READ backHint CONSTANT)
    Q_PROPERTY(QString hideSidebarHelp READ hideSidebarHelp CONSTANT)
    Q_PROPERTY(QString storageOverviewHelp READ storageOverviewHelp CONSTANT)
    Q_PROPERTY(QString groupsTitle READ groupsTitle CONSTANT)
    Q_PROPERTY(QString addRepositoryHelp READ addRepositoryHelp CONSTANT)
    Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder CONSTANT)
    Q_PROPERTY(QString outsideRootsHeading READ outsideRootsHeading CONSTANT)
    Q_PROPERTY(QString foldersHeading READ foldersHeading CONSTANT)
    Q_PROPERTY(QString addText READ addText CONSTANT)
    Q_PROPERTY(QString truncatedNote READ truncatedNote CONSTANT)

public:
    struct Inputs {
        std::optional<VelmoraWorktreeInventory> inventory;
        std::optional<TidewardenScanProgress> scanProgress;
        VelmoraWorktreeToolName toolName = VelmoraWorktreeToolName::viduza;
        std::optional<QString> selection;
        QString home;
        bool hasStorageOverview = false;
        // The inventory's groups that hold worktrees, as `VelmoraTidewardenRepository::
        // repositoriesWithWorktrees` makes them from `inventory`, when the caller has them already
        // (the clean-up page's); worked out here without them.
        std::optional<QList<VelmoraTidewardenRepository>> repositories;
    };

    explicit VelmoraTidewardenRepositorySidebarModel(QObject* parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    // A group row's heading, placed without layouts on the whole pixels a row layout would give it:
    // at least 20 tall and as tall as its texts, the count and size text its width rounded up, the name
    // the whole width left beside it 8 apart, each text centred on a whole pixel.
    Q_INVOKABLE double rowHeadingHeight(double nameHeight, double countHeight) const;
    Q_INVOKABLE double rowCountWidth(double textWidth) const;
    Q_INVOKABLE double rowNameWidth(double headingWidth, double countWidth) const;
    Q_INVOKABLE double centredOnWholePixels(double headingHeight, double height) const;
    // Below the heading, 6 apart as a column stacks them: the caption when the row shows one, then
    // the 3-point size bar; the row is 8 taller than its parts at each end.
    Q_INVOKABLE double rowCaptionTop(double headingHeight) const;
    Q_INVOKABLE double rowBarTop(double headingHeight, double captionHeight, bool showsCaption) const;
    Q_INVOKABLE double rowHeight(double headingHeight, double captionHeight, bool showsCaption) const;

    const QList<VelmoraTidewardenRepository>& repositories() const { return m_repositories; }

    QString title() const { return displayName(m_inputs.toolName); }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    bool isSearchPresented() const { return m_isSearchPresented; }
    QColor searchToggleColor() const;
    QString searchToggleHelp() const { return searchToggleHelp(m_isSearchPresented); }
    static QString searchToggleHelp(bool presented);
    bool scanEnabled() const { return !velmora_tidewarden_page_texts::scanIsRunning(m_inputs.inventory); }
    QString scanHelp() const;
    QString scanAccessibleValue() const;
    // Every row the list shows, made now.
    QVariantList rows() const;
    // The rows the list shows, kept up to date with `rows()`.
    VelmoraTidewardenRepositoryRowsModel* rowModel() const { return m_rowModel; }
    // The groups the search keeps, in list order.
    QList<VelmoraTidewardenRepository> matchingRepositories() const;
    QString listText() const;
    bool showsListText() const { return !listText().isEmpty(); }
    QColor barTrackColor() const;
    QColor barFillColor() const;
    QString statusTitle() const { return m_status.title; }
    QString statusSymbol() const { return m_status.symbol; }
    bool statusHasIcon() const { return !m_status.symbol.isEmpty(); }
    QColor statusSymbolColor() const { return m_status.symbolColor; }
    QString statusHelp() const { return m_status.help; }
    bool isStatusExpanded() const { return m_isStatusExpanded; }
    QString statusChevron() const;
    QString statusAccessibleValue() const;
    QString statusAccessibleHint() const;
    QStringList countLines() const { return m_status.countLines; }
    bool showsCountLines() const { return m_status.counters.has_value(); }
    QString statusMessage() const { return m_status.message; }
    QString outsideRootsSentence() const { return m_status.outsideRootsSentence; }
    bool showsOutsideRoots() const { return !m_status.outsideRootsSentence.isEmpty(); }
    QStringList outsideRootsSteps() const;
    QString accessSentence() const { return m_status.accessSentence; }
    bool showsAccessSentence() const { return !m_status.accessSentence.isEmpty(); }
    QVariantList folders() const;
    bool showsTruncatedNote() const { return m_status.showsTruncatedNote; }
    QColor accentColor() const { return velmora_tidewarden_page_texts::accentBlue(); }
    QColor folderFill() const;
    QColor primaryColor() const { return QColor(Qt::white); }
    QColor secondaryColor() const;
    QColor dividerColor() const;
    bool showsStorageOverview() const { return m_inputs.hasStorageOverview; }
    QString backText() const;
    QString backHint() const;
    QString hideSidebarHelp() const;
    QString storageOverviewHelp() const;
    QString groupsTitle() const;
    QString addRepositoryHelp() const;
    QString searchPlaceholder() const { return searchToggleHelp(false); }
    QString outsideRootsHeading() const;
    QString foldersHeading() const;
    QString addText() const;
    QString truncatedNote() const;
    // "1.", "2.", ... for the steps.
    Q_INVOKABLE QString stepNumber(int index) const { return QString::number(index + 1) + u'.'; }

    // Where the size bar of a group's row `width` wide draws its fill: {visible, x, width}.
    Q_INVOKABLE QVariantMap barFill(const QString& repositoryID, double width) const;
    // A header button dims while it cannot be pressed.
    Q_INVOKABLE double buttonOpacity(bool enabled) const { return enabled ? 1.0 : 0.4; }
    Q_INVOKABLE void toggleSearch();
    Q_INVOKABLE void toggleStatus();
    // A row: selects the group, or clears the selection when it is the selected one.
    Q_INVOKABLE void clickRow(const QString& repositoryID);
    Q_INVOKABLE void requestHideSidebar() { emit hideSidebarRequested(); }
    Q_INVOKABLE void requestOverview() { emit overviewRequested(); }
    Q_INVOKABLE void requestStorageOverview() { emit storageOverviewRequested(); }
    Q_INVOKABLE void requestAddRepository() { emit addRepositoryRequested(); }
    Q_INVOKABLE void requestAuthorizeDirectory(const QString& path) { emit authorizeDirectoryRequested(path); }
    // Nothing while a scan runs.
    Q_INVOKABLE void requestScan();

signals:
    void changed();
    // An empty id clears the selection.
    void selectionRequested(const QString& repositoryID);
    void hideSidebarRequested();
    void overviewRequested();
    void storageOverviewRequested();
    void addRepositoryRequested();
    void authorizeDirectoryRequested(const QString& path);
    void scanRequested();

private:
    void updateRows();
    QList<VelmoraTidewardenRepositoryRowState> rowStates() const;
    static QVariantMap makeRow(const VelmoraTidewardenRepository& repository, const VelmoraTidewardenRepositoryRowState& state,
                               const std::optional<QString>& caption);

    VelmoraTidewardenRepositoryRowsModel* m_rowModel;
    Inputs m_inputs;
    QList<VelmoraTidewardenRepository> m_repositories;
    // Worked out only for the rows made.
    VelmoraTidewardenNamesakeCaptions m_captions;
    QHash<QString, velmora_tidewarden_repository_size_bar::Segment> m_segments;
    velmora_tidewarden_page_texts::InventoryStatus m_status;
    QString m_searchText;
    bool m_isSearchPresented = false;
    bool m_isStatusExpanded = true;
};

} // namespace velmora
