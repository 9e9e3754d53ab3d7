#pragma once

// The Surfaces page of the main window: the catalog's surfaces as chips grouped by category, the
// detail panel of the browsed surface (or of the selected variant's surface while none is
// browsed), and the "All Widgets" gallery of every widget surface at every size. The view model
// computes every text, colour, visibility rule and row; QML (Velmora.Surfaces) lays them out.
//
// The page's rows are a list model: the gallery's heading and one row per listed surface while the
// gallery is shown, else one row for the detail panel. The page's list view creates a row's
// delegate only while the row is in or near view, so the gallery's previews cost nothing while
// scrolled away.

#include "VelmoraRelay/model/velmora_surface_id.h"
#include "VelmoraRelay/model/velmora_variant.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog_records.h"
#include "VelmoraRelay/widgets/velmora_home_widget_views.h"

#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

// One surface chip.
struct VelmoraSurfaceChip {
    VelmoraSurfaceID surfaceID = VelmoraSurfaceID::weeklyUsage;
    QString displayName;
    // "surfaces-filter-" and the surface's raw identifier.
    QString objectName;
    QString symbolName;
    bool selected = false;
    bool enabled = true;
    bool operator==(const VelmoraSurfaceChip&) const = default;
};

// What the detail panel shows for a surface, in its order.
struct VelmoraSurfacePanelSections {
    enum class Preview {
        // The widget gallery of the surface ("WIDGETKIT").
        widgetGallery,
        // The overview tile of a surface without a home widget ("OVERVIEW").
        overviewTile,
        // The reset sample card and the "Open Reset Utilities" button ("OVERVIEW").
        resetSample,
    };
    bool showsProgress = false;
    bool showsWorkValueExplainer = false;
    Preview preview = Preview::widgetGallery;
    bool showsDynamicIsland = false;
    bool showsLiveActivity = false;
    bool operator==(const VelmoraSurfacePanelSections&) const = default;
};

// One row of the destination summary.
struct VelmoraSurfaceDestinationRow {
    VelmoraSurfaceDestination destination = VelmoraSurfaceDestination::preview;
    bool supported = false;
    QString title;
    // Empty for a supported declaration and for one without a reason.
    QString reason;
    QString symbolName;
    bool operator==(const VelmoraSurfaceDestinationRow&) const = default;
};

// A widget canvas: the widget size's frame and corner radius.
struct VelmoraWidgetCanvas {
    double width = 0;
    double height = 0;
    double cornerRadius = 0;
    bool operator==(const VelmoraWidgetCanvas&) const = default;
};

namespace velmora_surfaces_page {

// The chip icon of a surface identifier (all twenty, the two legacy identifiers included).
QString filterSymbolName(VelmoraSurfaceID id);

// The browsed surface when the catalog has it, else the surface that replaced the selected variant.
VelmoraSurfaceDescriptor displayedDescriptor(const QList<VelmoraSurfaceDescriptor>& catalog,
                                             std::optional<VelmoraSurfaceID> browsed, VelmoraVariant selected);

// The chips of one category, in catalog order. A chip is selected when the gallery is hidden and
// it is the displayed surface; disabled while a variant is applied and it has a legacy variant.
QList<VelmoraSurfaceChip> chips(const QList<VelmoraSurfaceDescriptor>& catalog, VelmoraSurfaceCategory category,
                                VelmoraSurfaceID displayed, bool showsAllWidgets, bool isApplyingVariant);

// The panel's sections for a descriptor. The island and Live Activity sections also need their
// preview views to exist (`islandPreviewsBuilt`: the application installed an island view for the
// surface).
VelmoraSurfacePanelSections panelSections(const VelmoraSurfaceDescriptor& descriptor, VelmoraVariant selected,
                                          bool isApplyingVariant, bool islandPreviewsBuilt);

// One row per declaration, in the descriptor's order.
QList<VelmoraSurfaceDestinationRow> destinationRows(const VelmoraSurfaceDescriptor& descriptor);
// "Declared destinations for %@" in the chosen language.
QString destinationsLabel(const VelmoraSurfaceDescriptor& descriptor);

// 170 × 170 r 24, 364 × 170, 364 × 382, 762 × 382 (r 28).
VelmoraWidgetCanvas widgetCanvas(VelmoraHomeWidgetSize size);

// The widget size the surface's in-app card draws at for a span of that size; none when no fit
// rule of the span holds.
std::optional<VelmoraHomeWidgetSize> inAppFamily(const VelmoraSurfaceDescriptor& descriptor, VelmoraOverviewSpan span,
                                                 double width, double height);

// The page's content column for a page width: inside 20 of padding, at most 900 wide, centred.
QRectF contentColumn(double pageWidth);

// The adaptive chip grid: columns of at least 170 with 10 between them, sharing the width.
struct ChipGrid {
    int columns = 1;
    double itemWidth = 0;
    bool operator==(const ChipGrid&) const = default;
};
ChipGrid chipGrid(double width);


} // namespace velmora_surfaces_page

// The chips of one category section. Rows are kept by surface; a change of the selection or of
// the applying flag changes only the rows that differ.
class VelmoraSurfaceViews;

class VelmoraSurfaceChipModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Surfaces page makes its chip lists.")

public:
    enum Role {
        surfaceIDRole = Qt::UserRole + 1,
        rawIDRole,
        displayNameRole,
        objectNameRole,
        iconSourceRole,
        selectedRole,
        enabledRole,
        backgroundColorRole,
        outlineColorRole,
        opacityRole,
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<VelmoraSurfaceChip>& chips() const { return m_chips; }
    void setChips(const QList<VelmoraSurfaceChip>& chips);

private:
    QList<VelmoraSurfaceChip> m_chips;
};

// The rows of the page. Roles: kind ("header", "panel", "catalogHeading", "section", "footnotes"),
// surfaceID, rawID, displayName, rowObjectName, gapAbove (the space between the row and the one
// before it: 22 in the page's column, 14 between the gallery's heading and its sections) and view
// (the QML file that draws the row).
class VelmoraSurfacesPageRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Surfaces page makes its rows.")

public:
    struct Row {
        QString kind;
        VelmoraSurfaceID surfaceID = VelmoraSurfaceID::weeklyUsage;
        QString displayName;
        QString objectName;
        double gapAbove = 0;
        bool operator==(const Row&) const = default;
    };
    enum Role {
        kindRole = Qt::UserRole + 1,
        surfaceIDRole,
        rawIDRole,
        displayNameRole,
        objectNameRole,
        viewRole,
        gapAboveRole,
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Row>& rows() const { return m_rows; }
    // Rows the new list shares with the old one at its start and end keep their delegates; the
    // rows between are removed and the new ones inserted.
    void setRows(const QList<Row>& rows);

private:
    QList<Row> m_rows;
};

class VelmoraSurfacesPage : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // Inputs from the main window.
    // The host's table of surface views (VelmoraWidgetEnvironment.surfaceViews): the in-app cards,
    // the reset catalog previews, the credit schedule and the island previews of the libraries
    // above. Without it the in-app tiles stay empty and the credit expiry and island sections away.
    Q_MOC_INCLUDE("VelmoraRelay/widgets/velmora_surface_views.h")
    Q_PROPERTY(VelmoraSurfaceViews* surfaceViews READ surfaceViews WRITE setSurfaceViews NOTIFY surfaceViewsChanged)
    Q_PROPERTY(QString selectedVariantRawValue READ selectedVariantRawValue WRITE setSelectedVariantRawValue NOTIFY
                   selectedVariantRawValueChanged)
    Q_PROPERTY(bool isApplyingVariant READ isApplyingVariant WRITE setIsApplyingVariant NOTIFY isApplyingVariantChanged)
    // The provider the previews show (an AgentProvider raw value); Codex unless the window says.
    Q_PROPERTY(QString selectedProviderRawValue READ selectedProviderRawValue WRITE setSelectedProviderRawValue NOTIFY
                   selectedProviderRawValueChanged)
    // Whether the page is on screen (its window shown and this tab current). Undefined counts as
    // shown. The preview timeline runs only while it is.
    Q_PROPERTY(QVariant pageVisible READ pageVisibleVariant WRITE setPageVisible NOTIFY pageVisibleChanged)

    // The page's own state.
    Q_PROPERTY(bool showsAllWidgets READ showsAllWidgets NOTIFY selectionChanged)
    Q_PROPERTY(QString browsedRawID READ browsedRawID NOTIFY selectionChanged)

    // Chips.
    // Three maps {heading, objectName, chips (VelmoraSurfaceChipModel)}: activity, capacity, reset.
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)
    Q_PROPERTY(bool allWidgetsSelected READ showsAllWidgets NOTIFY selectionChanged)
    Q_PROPERTY(QColor allWidgetsBackground READ allWidgetsBackground NOTIFY selectionChanged)
    Q_PROPERTY(QColor allWidgetsOutline READ allWidgetsOutline NOTIFY selectionChanged)
    Q_PROPERTY(QUrl allWidgetsIcon READ allWidgetsIcon NOTIFY selectionChanged)

    // Rows below the chips.
    Q_PROPERTY(VelmoraSurfacesPageRows* rows READ rows CONSTANT)

    // The detail panel of the displayed surface.
    Q_PROPERTY(int panelSurfaceID READ panelSurfaceID NOTIFY panelChanged)
    Q_PROPERTY(QString panelRawID READ panelRawID NOTIFY panelChanged)
    Q_PROPERTY(QString panelTitle READ panelTitle NOTIFY panelChanged)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY panelChanged)
    Q_PROPERTY(QString progressLabel READ progressLabel NOTIFY panelChanged)
    Q_PROPERTY(bool showsWorkValueExplainer READ showsWorkValueExplainer NOTIFY panelChanged)
    Q_PROPERTY(bool showsWidgetGallery READ showsWidgetGallery NOTIFY panelChanged)
    Q_PROPERTY(bool showsOverviewSection READ showsOverviewSection NOTIFY panelChanged)
    Q_PROPERTY(bool showsOverviewTile READ showsOverviewTile NOTIFY panelChanged)
    Q_PROPERTY(bool showsResetSample READ showsResetSample NOTIFY panelChanged)
    Q_PROPERTY(bool showsDynamicIsland READ showsDynamicIsland NOTIFY panelChanged)
    Q_PROPERTY(bool showsLiveActivity READ showsLiveActivity NOTIFY panelChanged)
    Q_PROPERTY(QUrl overviewPreviewURL READ overviewPreviewURL NOTIFY panelChanged)
    // The island previews of the displayed surface, and the widest the expanded island (371) and
    // the lock-screen card (353) are drawn.
    Q_PROPERTY(QUrl islandPreviewURL READ islandPreviewURL NOTIFY panelChanged)
    // "Add to Desktop": offered for a surface declared for the desktop widgets; the words of its
    // last failure (empty after a success and when another surface is displayed).
    Q_PROPERTY(bool showsAddToDesktop READ showsAddToDesktop NOTIFY panelChanged)
    Q_PROPERTY(QString addToDesktopLabel READ addToDesktopLabel CONSTANT)
    Q_PROPERTY(QString addToDesktopFailure READ addToDesktopFailure NOTIFY addToDesktopFailureChanged)
    Q_PROPERTY(bool showsAddToDesktopFailure READ showsAddToDesktopFailure NOTIFY addToDesktopFailureChanged)
    Q_PROPERTY(double dynamicIslandMaximumWidth READ dynamicIslandMaximumWidth CONSTANT)
    Q_PROPERTY(double liveActivityMaximumWidth READ liveActivityMaximumWidth CONSTANT)
    Q_PROPERTY(int overviewPreviewFamily READ overviewPreviewFamily NOTIFY panelChanged)
    Q_PROPERTY(double overviewPreviewHeight READ overviewPreviewHeight NOTIFY panelChanged)
    // Maps {objectName, title, reason, showsReason, iconSource}.
    Q_PROPERTY(QVariantList destinationRows READ destinationRows NOTIFY panelChanged)
    Q_PROPERTY(QString destinationsLabel READ destinationsLabel NOTIFY panelChanged)

    // The minute timeline of the previews: the moment they are drawn for, in whole epoch seconds.
    // It starts when the page is made and steps by 60 s while the page is shown.
    Q_PROPERTY(double previewEpochSeconds READ previewEpochSecondsValue NOTIFY previewEpochSecondsChanged)
    Q_PROPERTY(bool timelineRunning READ timelineRunning NOTIFY pageVisibleChanged)

    // Texts, in the language chosen when the page was made.
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString catalogHeading READ catalogHeading CONSTANT)
    Q_PROPERTY(QString allWidgetsLabel READ allWidgetsLabel CONSTANT)
    Q_PROPERTY(QString notchFootnote READ notchFootnote CONSTANT)
    Q_PROPERTY(QString watchFootnote READ watchFootnote CONSTANT)
    // Maps {objectName, text, icon}: the notch footnote, then the watch footnote.
    Q_PROPERTY(QVariantList footnotes READ footnotes CONSTANT)
    Q_PROPERTY(QString panelSubtitle READ panelSubtitle CONSTANT)
    // Maps {objectName, text, pixelSize, bold, color}: the headline, two lines, the secondary caveat.
    Q_PROPERTY(QVariantList workValueExplainer READ workValueExplainer CONSTANT)
    Q_PROPERTY(QString widgetKitHeading READ widgetKitHeading CONSTANT)
    Q_PROPERTY(QString overviewHeading READ overviewHeading CONSTANT)
    Q_PROPERTY(QString dynamicIslandHeading READ dynamicIslandHeading CONSTANT)
    Q_PROPERTY(QString liveActivityHeading READ liveActivityHeading CONSTANT)
    Q_PROPERTY(QString openResetUtilitiesLabel READ openResetUtilitiesLabel CONSTANT)
    Q_PROPERTY(QString destinationsHeading READ destinationsHeading CONSTANT)
    Q_PROPERTY(QString galleryHeading READ galleryHeading CONSTANT)
    Q_PROPERTY(QString gallerySubtitle READ gallerySubtitle CONSTANT)
    Q_PROPERTY(QString countsLine READ countsLine CONSTANT)
    Q_PROPERTY(QString wideLabel READ wideLabel CONSTANT)
    Q_PROPERTY(QString smallLabel READ smallLabel CONSTANT)
    Q_PROPERTY(QString creditExpiriesLabel READ creditExpiriesLabel CONSTANT)
    Q_PROPERTY(QString openResetPlannerLabel READ openResetPlannerLabel CONSTANT)
    // "View all credit expiries": the full schedule's view, its scroll height (at most 320 with
    // 8 above the list) and the disclosure's chevrons.
    Q_PROPERTY(QUrl creditScheduleURL READ creditScheduleURL NOTIFY surfaceViewsChanged)
    Q_PROPERTY(double creditScheduleMaximumHeight READ creditScheduleMaximumHeight CONSTANT)
    Q_PROPERTY(double creditScheduleInset READ creditScheduleInset CONSTANT)
    Q_PROPERTY(QUrl disclosureCollapsedIcon READ disclosureCollapsedIcon CONSTANT)
    Q_PROPERTY(QUrl disclosureExpandedIcon READ disclosureExpandedIcon CONSTANT)

    // Colours.
    Q_PROPERTY(QColor canvasColor READ canvasColor CONSTANT)
    Q_PROPERTY(QColor accentColor READ accentColor CONSTANT)
    Q_PROPERTY(QColor textColor READ textColor CONSTANT)
    Q_PROPERTY(QColor secondaryColor READ secondaryColor CONSTANT)
    Q_PROPERTY(QColor sectionColor READ sectionColor CONSTANT)
    Q_PROPERTY(QColor sectionOutline READ sectionOutline CONSTANT)
    Q_PROPERTY(QColor panelFill READ panelFill CONSTANT)
    Q_PROPERTY(QColor panelOutline READ panelOutline CONSTANT)
    Q_PROPERTY(QColor tileFill READ tileFill CONSTANT)
    Q_PROPERTY(QColor widgetBackground READ widgetBackground CONSTANT)
    Q_PROPERTY(QColor clearColor READ clearColor CONSTANT)
    Q_PROPERTY(QColor canvasOutline READ canvasOutline CONSTANT)
    Q_PROPERTY(QColor canvasShadow READ canvasShadow CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    explicit VelmoraSurfacesPage(QObject* parent = nullptr);
    ~VelmoraSurfacesPage() override;

    QString selectedVariantRawValue() const { return m_selectedVariantRawValue; }
    void setSelectedVariantRawValue(const QString& raw);
    bool isApplyingVariant() const { return m_isApplyingVariant; }
    void setIsApplyingVariant(bool applying);
    QString selectedProviderRawValue() const { return m_selectedProviderRawValue; }
    void setSelectedProviderRawValue(const QString& raw);
    QVariant pageVisibleVariant() const;
    void setPageVisible(const QVariant& visible);

    bool showsAllWidgets() const { return m_showsAllWidgets; }
    QString browsedRawID() const;
    QVariantList sections() const { return m_sections; }
    QColor allWidgetsBackground() const;
    QColor allWidgetsOutline() const;
    QUrl allWidgetsIcon() const;
    VelmoraSurfacesPageRows* rows() const { return m_rows; }

    const VelmoraSurfaceDescriptor& displayed() const { return m_displayed; }
    int panelSurfaceID() const { return int(m_displayed.id); }
    QString panelRawID() const;
    QString panelTitle() const { return m_displayed.displayName; }
    bool showsProgress() const { return m_sectionsShown.showsProgress; }
    QString progressLabel() const;
    bool showsWorkValueExplainer() const { return m_sectionsShown.showsWorkValueExplainer; }
    bool showsWidgetGallery() const;
    bool showsOverviewSection() const { return !showsWidgetGallery(); }
    bool showsOverviewTile() const;
    bool showsResetSample() const;
    bool showsDynamicIsland() const { return m_sectionsShown.showsDynamicIsland; }
    bool showsLiveActivity() const { return m_sectionsShown.showsLiveActivity; }
    QUrl overviewPreviewURL() const;
    QUrl islandPreviewURL() const;
    bool showsAddToDesktop() const;
    QString addToDesktopLabel() const;
    QString addToDesktopFailure() const { return m_addToDesktopFailure; }
    bool showsAddToDesktopFailure() const { return !m_addToDesktopFailure.isEmpty(); }
    double dynamicIslandMaximumWidth() const { return 371; }
    double liveActivityMaximumWidth() const { return 353; }
    int overviewPreviewFamily() const;
    double overviewPreviewHeight() const;
    QVariantList destinationRows() const;
    QString destinationsLabel() const;

    qint64 previewEpochSeconds() const { return m_previewEpochSeconds; }
    double previewEpochSecondsValue() const { return double(m_previewEpochSeconds); }
    bool timelineRunning() const;

    QString title() const;
    QString catalogHeading() const;
    QString allWidgetsLabel() const;
    QString notchFootnote() const;
    QString watchFootnote() const;
    QVariantList footnotes() const;
    QString panelSubtitle() const;
    QVariantList workValueExplainer() const;
    QString widgetKitHeading() const;
    QString overviewHeading() const;
    QString dynamicIslandHeading() const;
    QString liveActivityHeading() const;
    QString openResetUtilitiesLabel() const;
    QString destinationsHeading() const;
    QString galleryHeading() const;
    QString gallerySubtitle() const;
    QString countsLine() const;
    QString wideLabel() const;
    QString smallLabel() const;
    QString creditExpiriesLabel() const;
    QString openResetPlannerLabel() const;
    QUrl creditScheduleURL() const;
    double creditScheduleMaximumHeight() const { return 320; }
    double creditScheduleInset() const { return 8; }
    QUrl disclosureCollapsedIcon() const;
    QUrl disclosureExpandedIcon() const;

    QColor canvasColor() const;
    QColor accentColor() const;
    QColor textColor() const;
    QColor secondaryColor() const;
    QColor sectionColor() const;
    QColor sectionOutline() const;
    QColor panelFill() const;
    QColor panelOutline() const;
    QColor tileFill() const;
    QColor widgetBackground() const;
    QColor clearColor() const;
    QColor canvasOutline() const;
    QColor canvasShadow() const;
    QString fontFamily() const;

    // Chip actions.
    Q_INVOKABLE void browse(int surfaceID);
    Q_INVOKABLE void showAllWidgets();
    // The detail panel's "Open Reset Utilities" button.
    Q_INVOKABLE void openResetUtilities();
    // Places the displayed surface on the desktop as a small widget through the widget host.
    Q_INVOKABLE void addToDesktop();

    // The tiles: the widget canvas of a size ("small" ... "extraLarge"), the size's title, and the
    // in-app card of a surface at a span ("wide" 456 × 300, "small" 144 × 144).
    Q_INVOKABLE double canvasWidth(const QString& size) const;
    Q_INVOKABLE double canvasHeight(const QString& size) const;
    Q_INVOKABLE double canvasRadius(const QString& size) const;
    // A tile's or section's object name: the role, a full stop, the surface's raw identifier and,
    // when given, a full stop and the suffix ("HomeWidgetCatalog.weekly-usage.small").
    Q_INVOKABLE QString itemName(const QString& role, const QString& rawID, const QString& suffix) const;
    Q_INVOKABLE int sizeFamily(const QString& size) const;
    Q_INVOKABLE QString sizeTitle(const QString& size) const;
    Q_INVOKABLE QUrl inAppViewURL(int surfaceID) const;
    Q_INVOKABLE int inAppFamily(int surfaceID, const QString& span) const;
    Q_INVOKABLE bool hasInAppCard(int surfaceID, const QString& span) const;
    // Only the reset credit expiry surface has the full schedule below its tiles (when its view
    // is installed).
    Q_INVOKABLE bool showsCreditSchedule(int surfaceID) const;
    // The family the full schedule is drawn at (large).
    Q_INVOKABLE int creditScheduleFamily() const;
    // Whether a size tile of the surface opens the reset planner as a whole: the reset guidance
    // surface with Codex as the provider (`provider`, passed so that bindings follow it).
    Q_INVOKABLE bool opensResetPlanner(int surfaceID, const QString& provider) const;
    // The content column: at most 900 wide inside 20 of padding, centred in the page.
    Q_INVOKABLE double columnWidth(double pageWidth) const;
    Q_INVOKABLE double columnX(double pageWidth) const;
    // The chip grid: as many columns of at least 170 as fit with 10 between them, filling the width.
    Q_INVOKABLE int chipColumns(double width) const;
    Q_INVOKABLE double chipWidth(double width) const;

    // ---- C++ seams (tests) ----
    // Both restart the timeline at the clock's present moment.
    void setClock(const Clock& clock, Scheduler& scheduler);

    VelmoraSurfaceViews* surfaceViews() const;
    void setSurfaceViews(VelmoraSurfaceViews* views);

signals:
    void surfaceViewsChanged();
    void selectedVariantRawValueChanged();
    void isApplyingVariantChanged();
    void selectedProviderRawValueChanged();
    void pageVisibleChanged();
    void selectionChanged();
    void panelChanged();
    void previewEpochSecondsChanged();
    // The page asks the application to make a variant the selected one (its raw value).
    void selectVariantRequested(const QString& variantRawValue);
    void openResetUtilitiesRequested();
    void addToDesktopFailureChanged();

private:
    VelmoraVariant selectedVariant() const;
    void refresh();
    void restartTimeline();
    void scheduleTick();

    QPointer<VelmoraSurfaceViews> m_views;
    QString m_selectedVariantRawValue;
    bool m_isApplyingVariant = false;
    QString m_selectedProviderRawValue = QStringLiteral("codex");
    std::optional<bool> m_pageVisible;
    std::optional<VelmoraSurfaceID> m_browsed;
    bool m_showsAllWidgets = false;

    QList<VelmoraSurfaceDescriptor> m_catalog;
    QList<VelmoraSurfaceChipModel*> m_chipModels;
    QVariantList m_sections;
    VelmoraSurfacesPageRows* m_rows;
    VelmoraSurfaceDescriptor m_displayed;
    VelmoraSurfacePanelSections m_sectionsShown;
    QString m_addToDesktopFailure;

    const Clock* m_clock;
    Scheduler* m_scheduler;
    qint64 m_timelineStart = 0;
    qint64 m_previewEpochSeconds = 0;
    ScheduledWork m_tick;
};

} // namespace velmora
