#pragma once

// The overview page's view model: from the saved layout, the page's size and the coordinator's
// published tasks and usage it computes the grid plan, the card arrangement (the fixed six-slot
// grid while the layout is the catalog default, else the packed tiling), the hero band and the
// masthead's place. QML (the Velmora.Overview module) only lays these out.
//
// The cards are a list model whose rows are identified by surface: a change of one card's frame
// or widget size changes that row only, and a change of the published tasks or usage changes no
// card row (each surface view reads the coordinator itself), so the grid's delegates are never
// rebuilt for new content.

#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/overview/velmora_overview_edit_controls.h"
#include "VelmoraRelay/overview/velmora_overview_edit_state.h"
#include "VelmoraRelay/overview/velmora_overview_grid_plan.h"
#include "VelmoraRelay/overview/velmora_overview_hero_band.h"
#include "VelmoraRelay/overview/velmora_overview_resize_handle.h"
#include "VelmoraRelay/overview/velmora_overview_surface_layout.h"
#include "VelmoraRelay/overview/velmora_overview_surface_views.h"
#include "VelmoraRelay/overview/velmora_overview_widget_settings.h"

#include <QAbstractListModel>
#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace velmora {

class Clock;

class VelmoraPublishedState;
class VelmoraSurfaceViews;

// One card of the page.
struct VelmoraOverviewCard {
    VelmoraSurfaceID surfaceID = VelmoraSurfaceID::weeklyUsage;
    // "overview-card-" and the surface's raw identifier.
    QString objectName;
    QUrl viewUrl;
    QRectF frame;
    // 22 for the surfaces whose catalog default span is wide (the primary cards), else 18.
    double cornerRadius = 18;
    bool isPrimary = false;
    // The VelmoraHomeWidgetSize the surface is drawn at; none when no fit rule holds for the card's
    // size (the card then stays empty).
    std::optional<int> family;
    // The surface's display name.
    QString accessibleLabel;
    // The customisation controls on the card.
    VelmoraOverviewCardControls controls;
    bool operator==(const VelmoraOverviewCard&) const = default;
};

// The cards and the grid they sit in, for one size of the page.
struct VelmoraOverviewArrangement {
    VelmoraOverviewGridPlan plan;
    // The layout as drawn: the saved one with the surfaces that have no view hidden, spans fitted.
    VelmoraOverviewSurfaceLayout displayedLayout;
    bool usesFixedGrid = false;
    QList<VelmoraOverviewCard> cards;
    double height = 0;
    bool operator==(const VelmoraOverviewArrangement&) const = default;
};

namespace velmora_overview_page {

struct ArrangementInputs {
    VelmoraOverviewSurfaceLayout layout;
    double pageWidth = 0;
    VelmoraOverviewGridDeviceClass deviceClass = VelmoraOverviewGridDeviceClass::pad;
    bool prefersAccessibilityLayout = false;
    bool customizing = false;
};

VelmoraOverviewArrangement arrange(const ArrangementInputs& inputs, const VelmoraOverviewSurfaceViewTable& views);

// The masthead's distance below the top of the page: 18 points up to a page height of 800, then
// 0.15 of every further point, up to 72 points from 1160 up.
double heroTopPadding(double pageHeight);
// 30 points, 18 on the compact tier.
double heroHorizontalPadding(VelmoraOverviewGridTier tier);

// The source state pinned to one drawing time: its own presentation time when it has one,
// otherwise now raised to its minimum presentation time; the minimum is removed.
VelmoraContentState presentedState(const VelmoraContentState& source, std::int64_t nowEpochSeconds);
// Thinking tasks whose status is known at the presented state's drawing time.
int activeAgentCount(const VelmoraContentState& presented, std::int64_t nowEpochSeconds);
// The backdrop's pace signal: the week window of the presented usage at its display moment.
double paceHeadroomFraction(const VelmoraContentState& presented, std::int64_t nowEpochSeconds, bool circadian);

} // namespace velmora_overview_page

// The rows of the page's cards. Roles: surfaceID, rawID, objectName, viewUrl, cardX, cardY,
// cardWidth, cardHeight, cornerRadius, isPrimary, family (-1 for none), hasWidget, accessibleLabel,
// and the card's controls: editable, removeObjectName, removeLabel, moveEarlierName,
// moveLaterName, showsResizeHandle, resizeObjectName, resizeLabel, resizeToolTip, resizeValue,
// isResizing, isDragged, cardScale, shadowOpacity, cardZ, opensSettings, settingsObjectName,
// isRemoved, addObjectName, addLabel.
class VelmoraOverviewCardModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("VelmoraRelay/published_state/velmora_published_state.h")
    QML_UNCREATABLE("The overview page makes its card list.")

public:
    enum Role {
        surfaceIDRole = Qt::UserRole + 1,
        rawIDRole,
        objectNameRole,
        viewUrlRole,
        cardXRole,
        cardYRole,
        cardWidthRole,
        cardHeightRole,
        cornerRadiusRole,
        isPrimaryRole,
        familyRole,
        accessibleLabelRole,
        hasWidgetRole,
        editableRole,
        removeObjectNameRole,
        removeLabelRole,
        moveEarlierNameRole,
        moveLaterNameRole,
        showsResizeHandleRole,
        resizeObjectNameRole,
        resizeLabelRole,
        resizeToolTipRole,
        resizeValueRole,
        isResizingRole,
        isDraggedRole,
        cardScaleRole,
        shadowOpacityRole,
        cardZRole,
        opensSettingsRole,
        settingsObjectNameRole,
        isRemovedRole,
        addObjectNameRole,
        addLabelRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<VelmoraOverviewCard>& cards() const { return m_cards; }
    // Rows are kept by surface: a card that goes is removed, a new one inserted, the others moved
    // to their new place, and only the rows whose card differs report a change.
    void setCards(const QList<VelmoraOverviewCard>& cards);

private:
    QList<VelmoraOverviewCard> m_cards;
};

class VelmoraOverviewPage : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // Inputs.
    // The window's page state: its displayed state (the shown computer's tasks and the selected
    // provider's usage) is the page's source.
    Q_PROPERTY(VelmoraPublishedState* publishedState READ publishedState WRITE setPublishedState NOTIFY publishedStateChanged)
    // The host's table of surface views (VelmoraWidgetEnvironment.surfaceViews): the cards' views.
    Q_MOC_INCLUDE("VelmoraRelay/widgets/velmora_surface_views.h")
    Q_PROPERTY(VelmoraSurfaceViews* surfaceViews READ surfaceViewsObject WRITE setSurfaceViewsObject NOTIFY
                   surfaceViewsChanged)
    // "overviewSurfaceLayout" as stored; unreadable or empty gives the default layout.
    Q_PROPERTY(QString layoutRawValue READ layoutRawValue WRITE setLayoutRawValue NOTIFY layoutRawValueChanged)
    Q_PROPERTY(QString selectedProviderRawValue READ selectedProviderRawValue WRITE setSelectedProviderRawValue NOTIFY
                   selectedProviderRawValueChanged)
    Q_PROPERTY(double pageWidth READ pageWidth WRITE setPageWidth NOTIFY geometryChanged)
    Q_PROPERTY(double pageHeight READ pageHeight WRITE setPageHeight NOTIFY geometryChanged)
    // The atmosphere host's window activity: the window is shown and not minimised. Only then do
    // cards animate and the minute clock run. Undefined (no host tells) counts as shown.
    Q_PROPERTY(QVariant windowActivity READ windowActivity WRITE setWindowActivity NOTIFY windowActiveChanged)
    Q_PROPERTY(bool windowActive READ windowActive NOTIFY windowActiveChanged)

    // Geometry.
    Q_PROPERTY(double contentWidth READ contentWidth NOTIFY geometryChanged)
    Q_PROPERTY(double contentX READ contentX NOTIFY geometryChanged)
    Q_PROPERTY(bool heroVisible READ heroVisible NOTIFY geometryChanged)
    Q_PROPERTY(double heroTopPadding READ heroTopPadding NOTIFY geometryChanged)
    Q_PROPERTY(double heroHorizontalPadding READ heroHorizontalPadding NOTIFY geometryChanged)
    Q_PROPERTY(double heroContentWidth READ heroContentWidth NOTIFY geometryChanged)
    Q_PROPERTY(double mainColumnTopPadding READ mainColumnTopPadding NOTIFY geometryChanged)
    Q_PROPERTY(bool usesFixedGrid READ usesFixedGrid NOTIFY geometryChanged)
    Q_PROPERTY(double gridHeight READ gridHeight NOTIFY geometryChanged)
    Q_PROPERTY(bool stacksPairVertically READ stacksPairVertically NOTIFY geometryChanged)
    Q_PROPERTY(double pairSpacing READ pairSpacing NOTIFY geometryChanged)
    Q_PROPERTY(double pairColumnWidth READ pairColumnWidth NOTIFY geometryChanged)
    Q_PROPERTY(QObject* cards READ cardsObject CONSTANT)

    // Hero band.
    Q_PROPERTY(QString mastheadTitle READ mastheadTitle CONSTANT)
    // "weekly", "fiveHour", "pair" or "summary".
    Q_PROPERTY(QString heroVariant READ heroVariant NOTIFY heroChanged)
    // One map per metric column: objectName, heading, numberText, percentText, numberPointSize,
    // percentPointSize, accessibleLabel, label, labelPointSize, usedText, resetText, detailLine.
    Q_PROPERTY(QVariantList heroMetrics READ heroMetrics NOTIFY heroChanged)
    // The metrics of the single variant and of the pair; empty while the band shows another one.
    Q_PROPERTY(QVariantList heroSingleMetrics READ heroSingleMetrics NOTIFY heroChanged)
    Q_PROPERTY(QVariantList heroPairMetrics READ heroPairMetrics NOTIFY heroChanged)
    Q_PROPERTY(bool heroShowsSingle READ heroShowsSingle NOTIFY heroChanged)
    Q_PROPERTY(bool heroShowsPair READ heroShowsPair NOTIFY heroChanged)
    Q_PROPERTY(bool heroShowsSummary READ heroShowsSummary NOTIFY heroChanged)
    // Two columns side by side, or one above the other on the accessibility layout.
    Q_PROPERTY(int pairColumns READ pairColumns NOTIFY geometryChanged)
    Q_PROPERTY(QString heroStatusText READ heroStatusText NOTIFY heroChanged)
    Q_PROPERTY(QColor heroStatusColor READ heroStatusColor NOTIFY heroChanged)
    Q_PROPERTY(QColor heroDetailColor READ heroDetailColor NOTIFY heroChanged)
    Q_PROPERTY(bool heroStatusKeepsOneLine READ heroStatusKeepsOneLine NOTIFY heroChanged)
    // One line while the data is stale or failed, else as many as the text needs.
    Q_PROPERTY(int heroStatusMaximumLines READ heroStatusMaximumLines NOTIFY heroChanged)
    Q_PROPERTY(QString heroStatusHint READ heroStatusHint NOTIFY heroChanged)
    Q_PROPERTY(bool heroSummaryShowsQuota READ heroSummaryShowsQuota NOTIFY heroChanged)
    Q_PROPERTY(QString heroSummaryHeading READ heroSummaryHeading NOTIFY heroChanged)
    Q_PROPERTY(QString heroSummaryValue READ heroSummaryValue NOTIFY heroChanged)
    Q_PROPERTY(QString heroSummaryValueObjectName READ heroSummaryValueObjectName NOTIFY heroChanged)
    Q_PROPERTY(double heroSummaryValuePointSize READ heroSummaryValuePointSize NOTIFY heroChanged)
    Q_PROPERTY(QString heroSummaryUsageText READ heroSummaryUsageText NOTIFY heroChanged)
    Q_PROPERTY(QString heroSummaryMessage READ heroSummaryMessage NOTIFY heroChanged)
    Q_PROPERTY(bool heroSummaryShowsMessage READ heroSummaryShowsMessage NOTIFY heroChanged)
    Q_PROPERTY(QColor textColor READ textColor CONSTANT)
    Q_PROPERTY(QColor headingColor READ headingColor CONSTANT)
    Q_PROPERTY(QColor secondaryColor READ secondaryColor CONSTANT)

    // Background: the canvas colour under the whole page.
    Q_PROPERTY(QColor canvasColor READ canvasColor CONSTANT)
    // Signals for the backdrop's atmosphere: the thinking tasks.
    Q_PROPERTY(int activeAgentCount READ activeAgentCount NOTIFY contentChanged)
    // The week window's expected elapsed share minus its used share (0 without a week window),
    // following the time of day while `circadianPace` is on.
    Q_PROPERTY(double paceHeadroomFraction READ paceHeadroomFraction NOTIFY contentChanged)
    Q_PROPERTY(bool circadianPace READ circadianPace WRITE setCircadianPace NOTIFY circadianPaceChanged)
    // How often the page redraws its times while the window is active, in milliseconds.
    Q_PROPERTY(bool animationsEnabled READ windowActive NOTIFY windowActiveChanged)
    // Whether the cards glide to their new frames: only when the displayed layout itself changed
    // (an edit, a drag, a resize preview, or spans refitted at a new width), never when only the
    // page's width moved the cards, and only while the window is active.
    Q_PROPERTY(bool animatesLayoutChange READ animatesLayoutChange NOTIFY layoutAnimationChanged)
    // The accessibility identifier of the card arrangement: "VelmoraCustomizableOverviewGrid" for
    // the packed tiling, "VelmoraOverviewCardGrid" for the fixed grid.
    Q_PROPERTY(QString cardsIdentifier READ cardsIdentifier NOTIFY geometryChanged)

    // Customisation. The host's edit mode: a bool when the host owns it, undefined when the page
    // keeps its own; the host may also ask for the controls without editing, hide the page's
    // "Customize" button, or take "Customize" itself (openCustomizationRequested).
    Q_PROPERTY(QVariant editMode READ editMode WRITE setEditMode NOTIFY customizationChanged)
    Q_PROPERTY(bool externallyShowsResizeHandles READ externallyShowsResizeHandles WRITE
                   setExternallyShowsResizeHandles NOTIFY customizationChanged)
    Q_PROPERTY(bool showsCustomizationButton READ showsCustomizationButton WRITE setShowsCustomizationButton NOTIFY
                   customizationChanged)
    Q_PROPERTY(bool opensCustomization READ opensCustomization WRITE setOpensCustomization NOTIFY customizationChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY customizationChanged)
    Q_PROPERTY(bool customizing READ customizing NOTIFY customizationChanged)
    Q_PROPERTY(bool headerShowsDone READ headerShowsDone NOTIFY customizationChanged)
    Q_PROPERTY(bool headerShowsCustomize READ headerShowsCustomize NOTIFY customizationChanged)
    Q_PROPERTY(QString customizeText READ customizeText CONSTANT)
    Q_PROPERTY(QString customizeAccessibleName READ customizeAccessibleName CONSTANT)
    Q_PROPERTY(QString customizeHint READ customizeHint CONSTANT)
    Q_PROPERTY(QString doneText READ doneText CONSTANT)
    Q_PROPERTY(QString removeHint READ removeHint CONSTANT)
    Q_PROPERTY(QString resizeHint READ resizeHint CONSTANT)
    Q_PROPERTY(QString settingsActionName READ settingsActionName CONSTANT)
    Q_PROPERTY(QString settingsHint READ settingsHint CONSTANT)
    // The hero section while customising: its outline and its controls.
    Q_PROPERTY(bool showsHeroEditControls READ showsHeroEditControls NOTIFY customizationChanged)
    Q_PROPERTY(QColor heroOutlineColor READ heroOutlineColor CONSTANT)
    Q_PROPERTY(QString removeHeroLabel READ removeHeroLabel CONSTANT)
    // The hero section's named action while customising ("Turn Hero off"), offered as Delete or
    // Backspace on the focused section; empty while the section has no action.
    Q_PROPERTY(QString heroAccessibilityAction READ heroAccessibilityAction NOTIFY customizationChanged)
    Q_PROPERTY(bool heroAllowanceOptionsPresented READ heroAllowanceOptionsPresented NOTIFY customizationChanged)
    // The options panel comes and goes with a fade and a scale from 0.96.
    Q_PROPERTY(double heroAllowanceOptionsOpacity READ heroAllowanceOptionsOpacity NOTIFY customizationChanged)
    Q_PROPERTY(double heroAllowanceOptionsScale READ heroAllowanceOptionsScale NOTIFY customizationChanged)
    Q_PROPERTY(QString heroAllowanceButtonLabel READ heroAllowanceButtonLabel NOTIFY customizationChanged)
    Q_PROPERTY(QString heroAllowanceButtonValue READ heroAllowanceButtonValue NOTIFY customizationChanged)
    Q_PROPERTY(QString heroAllowanceButtonHint READ heroAllowanceButtonHint NOTIFY customizationChanged)
    // One map per option: rawValue, objectName, title, detail, showsDetail, enabled, opacity,
    // checkOpacity, textColor, highlightColor, bold, accessibleValue.
    Q_PROPERTY(QVariantList heroAllowanceRows READ heroAllowanceRows NOTIFY customizationChanged)
    // The add-widgets section: while customising, when the hero band or a card is hidden.
    Q_PROPERTY(bool showsAddWidgetsSection READ showsAddWidgetsSection NOTIFY customizationChanged)
    Q_PROPERTY(bool showsHeroPreview READ showsHeroPreview NOTIFY customizationChanged)
    Q_PROPERTY(QString addHeroLabel READ addHeroLabel CONSTANT)
    Q_PROPERTY(QObject* removedCards READ removedCardsObject CONSTANT)
    Q_PROPERTY(bool hasRemovedCards READ hasRemovedCards NOTIFY customizationChanged)
    Q_PROPERTY(double removedGridHeight READ removedGridHeight NOTIFY customizationChanged)
    // A card is being dragged to a new place.
    Q_PROPERTY(bool isDragging READ isDragging NOTIFY customizationChanged)
    // The widget settings overlay (open while its surfaceID is set).
    Q_PROPERTY(VelmoraOverviewWidgetSettings* widgetSettings READ widgetSettingsObject CONSTANT)
    Q_PROPERTY(bool widgetSettingsOpen READ widgetSettingsOpen NOTIFY customizationChanged)

public:
    explicit VelmoraOverviewPage(QObject* parent = nullptr);
    ~VelmoraOverviewPage() override;

    // For tests and benchmarks: the clock, the table of surface views and the source state (used
    // while no published state is set).
    void setClock(const Clock& clock);
    void setSurfaceViews(VelmoraOverviewSurfaceViewTable views);
    void setSourceState(const VelmoraContentState& state);
    // The host's table of surface views (the application's, which links the surface libraries the
    // overview itself does not depend on); without one the page draws the overview's own views.
    VelmoraSurfaceViews* surfaceViewsObject() const;
    void setSurfaceViewsObject(VelmoraSurfaceViews* views);
    const VelmoraContentState& sourceState() const { return m_sourceState; }
    const VelmoraOverviewArrangement& arrangement() const { return m_arrangement; }
    const VelmoraOverviewHeroBand& heroBand() const { return m_heroBand; }
    VelmoraOverviewCardModel& cardModel() { return m_cards; }

    VelmoraPublishedState* publishedState() const;
    void setPublishedState(VelmoraPublishedState* state);
    QString layoutRawValue() const { return m_layoutRawValue; }
    void setLayoutRawValue(const QString& value);
    QString selectedProviderRawValue() const { return m_selectedProviderRawValue; }
    void setSelectedProviderRawValue(const QString& value);
    double pageWidth() const { return m_pageWidth; }
    void setPageWidth(double width);
    double pageHeight() const { return m_pageHeight; }
    void setPageHeight(double height);
    bool windowActive() const { return m_windowActive; }
    bool animatesLayoutChange() const { return m_windowActive && m_layoutChangeAnimates; }
    QString cardsIdentifier() const;
    void setWindowActive(bool active);
    QVariant windowActivity() const { return m_windowActive; }
    void setWindowActivity(const QVariant& activity);

    double contentWidth() const { return m_arrangement.plan.contentWidth; }
    double contentX() const;
    bool heroVisible() const { return m_layout.isHeroVisible; }
    double heroTopPadding() const;
    double heroHorizontalPadding() const;
    double mainColumnTopPadding() const { return heroVisible() ? 20 : 16; }
    double heroContentWidth() const { return std::max(0.0, m_pageWidth - 2 * heroHorizontalPadding()); }
    bool usesFixedGrid() const { return m_arrangement.usesFixedGrid; }
    double gridHeight() const { return m_arrangement.height; }
    bool stacksPairVertically() const { return m_arrangement.plan.prefersAccessibilityLayout; }
    bool spacious() const { return m_arrangement.plan.tier != VelmoraOverviewGridTier::compact; }
    double pairSpacing() const { return spacious() ? 16 : 10; }
    double pairColumnWidth() const { return spacious() ? 170 : 145; }
    QObject* cardsObject() { return &m_cards; }

    QString mastheadTitle() const { return QStringLiteral("Velmora"); }
    QString heroVariant() const;
    QVariantList heroMetrics() const;
    QVariantList heroSingleMetrics() const { return heroShowsSingle() ? heroMetrics() : QVariantList(); }
    QVariantList heroPairMetrics() const { return heroShowsPair() ? heroMetrics() : QVariantList(); }
    bool heroShowsSingle() const
    {
        return m_heroBand.variant == VelmoraOverviewHeroBandVariant::weekly
               || m_heroBand.variant == VelmoraOverviewHeroBandVariant::fiveHour;
    }
    bool heroShowsPair() const { return m_heroBand.variant == VelmoraOverviewHeroBandVariant::pair; }
    bool heroShowsSummary() const { return m_heroBand.variant == VelmoraOverviewHeroBandVariant::summary; }
    int pairColumns() const { return stacksPairVertically() ? 1 : 2; }
    // Where the big number and its percent sign go (VelmoraCenteredHeroMetricLayout): width,
    // height, numberX, numberY, percentX, percentY.
    Q_INVOKABLE QVariantMap heroMetricLayout(double numberWidth, double numberHeight, double numberBaseline,
                                             double percentWidth, double percentHeight, double percentBaseline) const;
    QString heroStatusText() const { return m_heroBand.statusText; }
    QColor heroStatusColor() const { return m_heroBand.statusColor; }
    QColor heroDetailColor() const { return m_heroBand.detailColor; }
    bool heroStatusKeepsOneLine() const { return m_heroBand.statusKeepsOneLine; }
    QString heroStatusHint() const { return m_heroBand.statusHint; }
    int heroStatusMaximumLines() const { return m_heroBand.statusKeepsOneLine ? 1 : 100; }
    bool heroSummaryShowsQuota() const { return m_heroBand.summaryShowsQuota; }
    QString heroSummaryHeading() const { return m_heroBand.summaryHeading; }
    QString heroSummaryValue() const { return m_heroBand.summaryValue; }
    QString heroSummaryValueObjectName() const { return m_heroBand.summaryValueObjectName; }
    double heroSummaryValuePointSize() const;
    QString heroSummaryUsageText() const { return m_heroBand.summaryUsageText; }
    QString heroSummaryMessage() const { return m_heroBand.summaryMessage; }
    bool heroSummaryShowsMessage() const { return !m_heroBand.summaryMessage.isEmpty(); }
    QColor textColor() const;
    QColor headingColor() const;
    QColor secondaryColor() const;
    QColor canvasColor() const;
    int activeAgentCount() const { return m_activeAgentCount; }
    double paceHeadroomFraction() const { return m_paceHeadroomFraction; }
    bool circadianPace() const { return m_circadianPace; }
    void setCircadianPace(bool enabled);

    // A new minute (the page's timeline): the times and relative ages are drawn again.
    Q_INVOKABLE void refresh();

    QVariant editMode() const;
    void setEditMode(const QVariant& mode);
    bool externallyShowsResizeHandles() const { return m_host.externallyShowsResizeHandles; }
    void setExternallyShowsResizeHandles(bool shows);
    bool showsCustomizationButton() const { return m_host.showsCustomizationButton; }
    void setShowsCustomizationButton(bool shows);
    bool opensCustomization() const { return m_host.opensCustomization; }
    void setOpensCustomization(bool opens);
    bool editing() const { return m_edit.editing(m_host); }
    bool customizing() const { return m_edit.customizing(m_host); }
    bool headerShowsDone() const { return m_edit.headerControl(m_host) == VelmoraOverviewHeaderControl::done; }
    bool headerShowsCustomize() const { return m_edit.headerControl(m_host) == VelmoraOverviewHeaderControl::customize; }
    QString customizeText() const;
    QString customizeAccessibleName() const;
    QString customizeHint() const;
    QString doneText() const;
    QString removeHint() const;
    QString resizeHint() const;
    QString settingsActionName() const;
    QString settingsHint() const;
    bool showsHeroEditControls() const { return customizing() && heroVisible(); }
    QColor heroOutlineColor() const;
    QString removeHeroLabel() const;
    bool heroAllowanceOptionsPresented() const { return m_edit.isHeroAllowanceOptionsPresented; }
    double heroAllowanceOptionsOpacity() const { return heroAllowanceOptionsPresented() ? 1 : 0; }
    double heroAllowanceOptionsScale() const { return heroAllowanceOptionsPresented() ? 1 : 0.96; }
    QString heroAllowanceButtonLabel() const;
    QString heroAllowanceButtonValue() const;
    QString heroAllowanceButtonHint() const;
    QVariantList heroAllowanceRows() const;
    bool showsAddWidgetsSection() const;
    bool showsHeroPreview() const { return showsAddWidgetsSection() && !heroVisible(); }
    QString addHeroLabel() const;
    QObject* removedCardsObject() { return &m_removedCards; }
    VelmoraOverviewCardModel& removedCardModel() { return m_removedCards; }
    bool hasRemovedCards() const { return m_removedCards.rowCount() > 0; }
    double removedGridHeight() const { return m_removedGridHeight; }
    bool isDragging() const { return m_edit.reorderSession.draggedSurfaceID.has_value(); }
    VelmoraOverviewWidgetSettings* widgetSettingsObject() { return &m_widgetSettings; }
    VelmoraOverviewWidgetSettings& widgetSettings() { return m_widgetSettings; }
    bool widgetSettingsOpen() const { return m_edit.widgetSettingsSurface.has_value(); }
    const VelmoraOverviewEditState& editState() const { return m_edit; }

    // "Customize" with the content width, and the inline "Done".
    Q_INVOKABLE void beginCustomization();
    Q_INVOKABLE void endCustomization();
    // Escape: ends a drag or resize in progress (the layout before it is shown again), else
    // closes the widget settings, else the allowance options, else leaves edit mode. False when
    // there was nothing to end.
    Q_INVOKABLE bool escape();
    // The pointer left the window or the window lost focus: a drag or resize in progress ends
    // without a change.
    Q_INVOKABLE void cancelGestures();

    // Card actions (the surface as VelmoraSurfaceID).
    Q_INVOKABLE void setSurfaceVisible(int surface, bool visible);
    Q_INVOKABLE void moveSurfaceOnePlace(int surface, bool earlier);
    Q_INVOKABLE void openWidgetSettings(int surface);
    Q_INVOKABLE void closeWidgetSettings();
    // A card's drag in the card container's coordinates: where it started and where it is.
    Q_INVOKABLE void dragChanged(int surface, double startX, double startY, double x, double y);
    Q_INVOKABLE void dragEnded(int surface);
    // A card's resize grip: its drag from where it was pressed to where the pointer is (scene
    // coordinates), a click (one size larger) and the adjust actions (one size larger or smaller).
    Q_INVOKABLE void resizeDragChanged(int surface, double startX, double startY, double x, double y);
    Q_INVOKABLE void resizeDragEnded(int surface, double startX, double startY, double x, double y);
    Q_INVOKABLE void resizeClicked(int surface);
    Q_INVOKABLE void resizeAdjusted(int surface, bool increment);

    // The keyboard on a focused card while customising: Left and Right move it one place, Plus
    // and Minus (or Shift with Right and Left) grow and shrink it, Delete removes it. False for
    // any other key.
    Q_INVOKABLE bool cardKeyPressed(int surface, int key, int modifiers);

    // Hero controls.
    Q_INVOKABLE void setHeroVisible(bool visible);
    QString heroAccessibilityAction() const;
    // A key on the focused hero section: Delete or Backspace run "Turn Hero off" while customising.
    Q_INVOKABLE bool heroKeyPressed(int key, int modifiers);
    Q_INVOKABLE void removeHero();
    Q_INVOKABLE void toggleHeroAllowanceOptions();
    Q_INVOKABLE void setHeroAllowance(const QString& rawValue);

signals:
    void surfaceViewsChanged();
    void layoutAnimationChanged();
    void circadianPaceChanged();
    // The page's save callback: the encoded layout to store; the host hands it back as
    // layoutRawValue.
    void saveOverviewLayout(const QString& layoutRawValue);
    // The host's edit-mode binding is to be set.
    void editModeChangeRequested(bool active);
    // "Customize" on a page whose host opens customisation itself.
    void openCustomizationRequested(double contentWidth);
    void customizationChanged();
    void publishedStateChanged();
    void layoutRawValueChanged();
    void selectedProviderRawValueChanged();
    void geometryChanged();
    void windowActiveChanged();
    void heroChanged();
    void contentChanged();

private:
    void readPublishedState();
    // The host's edit mode or the inline flag changed: reacts when customising did.
    void followCustomization();
    void save(const std::optional<VelmoraOverviewSurfaceLayout>& layout);
    // The layout the cards are drawn from before fitting: the drag preview or the saved layout,
    // with the resize preview.
    VelmoraOverviewSurfaceLayout workingLayout() const;
    // The working layout without the resize preview, fitted: the spans the card controls show
    // (the grip's span stays the unpreviewed one for the whole drag).
    VelmoraOverviewSurfaceLayout fittedWorkingLayout() const;
    QList<VelmoraOverviewSurfaceLayout::Entry> shownEntries() const;
    std::optional<VelmoraOverviewSpan> controlSpan(VelmoraSurfaceID surface) const;
    VelmoraOverviewResizeHandle resizeHandleFor(VelmoraSurfaceID surface) const;
    void rearrange();
    void recomputeContent();
    std::int64_t nowEpochSeconds() const;

    const Clock* m_clock;
    VelmoraOverviewSurfaceViewTable m_views;
    QPointer<VelmoraSurfaceViews> m_surfaceViews;
    QPointer<VelmoraPublishedState> m_publishedState;
    QMetaObject::Connection m_stateConnection;
    QString m_layoutRawValue;
    VelmoraOverviewSurfaceLayout m_layout;
    QString m_selectedProviderRawValue = QStringLiteral("codex");
    double m_pageWidth = 0;
    double m_pageHeight = 0;
    bool m_windowActive = true;
    VelmoraContentState m_sourceState;
    VelmoraOverviewArrangement m_arrangement;
    // The last rearrangement changed the displayed layout (and the page had a width before).
    bool m_layoutChangeAnimates = false;
    VelmoraOverviewHeroBand m_heroBand;
    int m_activeAgentCount = 0;
    double m_paceHeadroomFraction = 0;
    bool m_circadianPace = false;
    VelmoraOverviewCardModel m_cards;

    VelmoraOverviewCustomizationHost m_host;
    VelmoraOverviewEditState m_edit;
    bool m_wasCustomizing = false;
    // The grip being dragged, and a drag or resize that Escape ended (ignored until released).
    std::optional<VelmoraOverviewResizeHandle> m_resizeHandle;
    std::optional<VelmoraSurfaceID> m_resizeSurface;
    std::optional<VelmoraSurfaceID> m_cancelledGesture;
    // The working layout fitted without the resize preview, as of the last arrangement.
    VelmoraOverviewSurfaceLayout m_fittedWorkingLayout;
    VelmoraOverviewCardModel m_removedCards;
    double m_removedGridHeight = 0;
    VelmoraOverviewHeroAllowanceResolution m_resolution;
    VelmoraOverviewWidgetSettings m_widgetSettings;
};

} // namespace velmora
