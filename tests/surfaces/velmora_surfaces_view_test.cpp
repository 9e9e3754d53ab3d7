// The Surfaces page drawn offscreen: the header, the chips and their actions, the detail panel,
// the gallery made only where it is seen, and the content column's geometry.

#include "VelmoraRelay/surfaces/velmora_surfaces_page.h"

#include "VelmoraRelay/island/velmora_island_preview_model.h"

#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/widgets/velmora_glance_widget_model.h"
#include "VelmoraRelay/widgets/velmora_home_widget_views.h"
#include "VelmoraRelay/widgets/velmora_surface_views.h"
#include "support/event_loop_wait.h"
#include "support/language_scope.h"
#include "support/published_state_holder.h"
#include "support/qml_offscreen.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>

using namespace velmora;
using velmora::testing::QmlOffscreen;

namespace {

constexpr char kPage[] = R"(
import QtQuick
import Velmora.Surfaces
import Velmora.Widgets

VelmoraSurfacesView {
    property VelmoraSurfaceViews surfaceViews
    VelmoraWidgetEnvironment.surfaceViews: surfaceViews
    selectedVariantRawValue: "dashboard"
}
)";

// The in-app cards as the overview draws them, for the surfaces whose views the widgets library has.
QUrl overviewCardView(VelmoraSurfaceID surface)
{
    const QUrl own = velmora_home_widget_views::overviewViewURL(surface);
    return own.isEmpty() ? velmora_glance_widgets::viewURL(surface) : own;
}

// The texts of the visible items of a name below `from` (itself included), in tree order.
QStringList visibleTexts(QQuickItem* from, const QString& name)
{
    QStringList texts;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible())
            return;
        if (item->objectName() == name)
            texts.append(item->property("text").toString());
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(from);
    return texts;
}

class SurfacesViewTest : public test_support::LanguageTest {
protected:
    // The host's table of surface views the page is loaded with from now on.
    void useViews(VelmoraSurfaceViews::Tables tables) { views = std::make_unique<VelmoraSurfaceViews>(std::move(tables)); }
    // The table of the views the Surfaces page previews: the in-app cards, the reset samples, the
    // credit schedule and the island previews.
    void usePreviewViews(VelmoraSurfaceViewTable inApp, VelmoraSurfaceViewTable resetSample = {}, QUrl creditSchedule = {},
                         VelmoraSurfaceViewTable island = {})
    {
        VelmoraSurfaceViews::Tables tables;
        tables.inApp = std::move(inApp);
        tables.resetSample = std::move(resetSample);
        tables.creditSchedule = std::move(creditSchedule);
        tables.island = std::move(island);
        useViews(std::move(tables));
    }
    QVariant viewsProperty() const { return QVariant::fromValue(views.get()); }
    void load(QSize size = QSize(1000, 900))
    {
        velmora_symbol_image::install(view.engine());
        ASSERT_TRUE(view.loadSource(kPage, {{QStringLiteral("surfaceViews"), viewsProperty()}}, size))
            << view.errors().join('\n').toStdString();
        view.grab();
    }
    VelmoraSurfacesPage* page() const { return qvariant_cast<VelmoraSurfacesPage*>(view.root()->property("page")); }
    QQuickItem* list() const { return view.find(QStringLiteral("VelmoraSurfacesList")); }
    QRectF sceneRect(const QString& name) const
    {
        QQuickItem* item = view.find(name);
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    }
    // Scrolls the page until the item lies inside the window.
    void reveal(const QString& name)
    {
        QQuickItem* flick = list();
        const double windowHeight = view.root()->height();
        for (int step = 0; step < 40; ++step) {
            const QRectF rect = sceneRect(name);
            if (rect.isNull() || (rect.top() >= 0 && rect.bottom() <= windowHeight))
                return;
            const double shift = rect.bottom() > windowHeight ? rect.bottom() - windowHeight + 40 : rect.top() - 40;
            flick->setProperty("contentY", flick->property("contentY").toDouble() + shift);
            view.grab();
        }
    }
    void clickItem(const QString& name)
    {
        const QRectF rect = sceneRect(name);
        ASSERT_FALSE(rect.isNull()) << name.toStdString();
        view.click(rect.center());
        view.grab();
    }
    // Items of the gallery's sections that are made at the moment.
    int madeSections() const
    {
        int count = 0;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName().startsWith(QStringLiteral("surfaces-row-HomeWidgetCatalog."))) {
                ++count;
            }
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(view.root());
        return count;
    }

    std::unique_ptr<VelmoraSurfaceViews> views;
    QmlOffscreen view;
};

} // namespace

TEST_F(SurfacesViewTest, AFreshPageShowsTheSelectedVariantsSurfaceInACentredColumn)
{
    load(QSize(1200, 900));
    ASSERT_NE(page(), nullptr);
    const QString shown = page()->panelRawID();
    // The header, the chip of the displayed surface highlighted, its panel.
    EXPECT_NE(view.find(QStringLiteral("VelmoraSurfacesPageHeader")), nullptr);
    QQuickItem* chip = view.find(QStringLiteral("surfaces-filter-") + shown);
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->property("selected").toBool());
    EXPECT_NE(view.find(QStringLiteral("surfaces-detail-panel")), nullptr);
    EXPECT_NE(view.find(QStringLiteral("SelectedSurfaceGallery.") + shown), nullptr);
    EXPECT_NE(view.find(QStringLiteral("VelmoraSurfaceDestinationSummary")), nullptr);
    // 900 wide, centred in a page of 1200.
    const QRectF column = sceneRect(QStringLiteral("VelmoraSurfacesContentColumn"));
    EXPECT_EQ(column.width(), 900);
    EXPECT_EQ(column.x(), 150);
    EXPECT_EQ(sceneRect(QStringLiteral("surfaces-detail-panel")).x(), 150);
    // The page's canvas fills the window.
    const QImage image = view.grab();
    EXPECT_EQ(image.pixelColor(5, image.height() - 5).rgb(), page()->canvasColor().rgb());
    view.saveScreenshot(QStringLiteral("surfaces-page-activity"));
}

TEST_F(SurfacesViewTest, ChoosingChipsBrowsesSurfacesAndAllWidgetsShowsTheGallery)
{
    load();
    QSignalSpy select(page(), &VelmoraSurfacesPage::selectVariantRequested);
    clickItem(QStringLiteral("surfaces-filter-orbit-budget"));
    EXPECT_EQ(page()->panelRawID(), QStringLiteral("orbit-budget"));
    EXPECT_EQ(select.size(), 1);
    EXPECT_TRUE(view.find(QStringLiteral("surfaces-filter-orbit-budget"))->property("selected").toBool());
    EXPECT_NE(view.find(QStringLiteral("SelectedSurfaceGallery.orbit-budget")), nullptr);
    view.saveScreenshot(QStringLiteral("surfaces-page-capacity"));

    clickItem(QStringLiteral("surfaces-filter-reset-credits"));
    EXPECT_EQ(page()->panelRawID(), QStringLiteral("reset-credits"));
    view.saveScreenshot(QStringLiteral("surfaces-page-reset"));

    clickItem(QStringLiteral("VelmoraAllWidgets"));
    EXPECT_TRUE(page()->showsAllWidgets());
    EXPECT_TRUE(view.find(QStringLiteral("VelmoraAllWidgets"))->property("selected").toBool());
    EXPECT_FALSE(view.find(QStringLiteral("surfaces-filter-reset-credits"))->property("selected").toBool());
    EXPECT_EQ(view.find(QStringLiteral("surfaces-detail-panel")), nullptr);
    EXPECT_NE(view.find(QStringLiteral("VelmoraHomeWidgetCatalog")), nullptr);
    view.saveScreenshot(QStringLiteral("surfaces-page-all-widgets"));

    clickItem(QStringLiteral("surfaces-filter-beacon"));
    EXPECT_FALSE(page()->showsAllWidgets());
    EXPECT_NE(view.find(QStringLiteral("surfaces-detail-panel")), nullptr);
    // While a variant is applied the chips of surfaces with a variant ignore clicks and dim.
    page()->setIsApplyingVariant(true);
    view.grab();
    EXPECT_LT(view.find(QStringLiteral("surfaces-filter-runway"))->opacity(), 1);
    clickItem(QStringLiteral("surfaces-filter-runway"));
    EXPECT_EQ(page()->panelRawID(), QStringLiteral("beacon"));
    clickItem(QStringLiteral("VelmoraAllWidgets"));
    EXPECT_TRUE(page()->showsAllWidgets());
}

TEST_F(SurfacesViewTest, TheGalleryMakesOnlyTheSectionsInOrNearView)
{
    load(QSize(1000, 800));
    page()->showAllWidgets();
    view.grab();
    const int first = madeSections();
    // Eighteen sections of well over 800 points each: a screen and its cache hold a few.
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 4);
    EXPECT_NE(view.find(QStringLiteral("HomeWidgetCatalog.weekly-usage")), nullptr);
    EXPECT_EQ(view.find(QStringLiteral("HomeWidgetCatalog.work-value")), nullptr);

    // Scrolled to the end: the last section is made, the first ones are gone.
    QQuickItem* flick = list();
    // Scrolled down a screen at a time to the last section: never more than a few are made.
    int most = first;
    for (int step = 0; step < 80 && !view.find(QStringLiteral("HomeWidgetCatalog.work-value")); ++step) {
        flick->setProperty("contentY", flick->property("contentY").toDouble() + 700);
        view.grab();
        most = std::max(most, madeSections());
    }
    EXPECT_LE(most, 4);
    EXPECT_NE(view.find(QStringLiteral("HomeWidgetCatalog.work-value")), nullptr);
    EXPECT_EQ(view.find(QStringLiteral("HomeWidgetCatalog.weekly-usage")), nullptr);
}

TEST_F(SurfacesViewTest, ASectionsTilesTakeTwoColumnsFrom574PointsAndCarryTheirIdentifiers)
{
    load(QSize(1000, 900));
    page()->showAllWidgets();
    view.grab();
    const QString id = QStringLiteral("weekly-usage");
    for (const QString& name :
         {QStringLiteral("HomeWidgetCatalog.") + id, QStringLiteral("HomeWidgetSizeGallery.") + id,
          QStringLiteral("SelectedSurfaceGallery.") + id, QStringLiteral("HomeWidgetCatalog.") + id + ".extraLarge",
          QStringLiteral("HomeWidgetCatalog.") + id + ".large", QStringLiteral("HomeWidgetCatalog.") + id + ".medium",
          QStringLiteral("OverviewCatalog.") + id + ".wide", QStringLiteral("SmallSurfacePair.") + id,
          QStringLiteral("OverviewCatalogPreview.") + id})
        EXPECT_NE(view.find(name), nullptr) << name.toStdString();

    QQuickItem* gallery = view.find(QStringLiteral("SelectedSurfaceGallery.") + id);
    // 900 less 2 × 16 of section padding.
    EXPECT_EQ(gallery->width(), 868);
    EXPECT_EQ(gallery->property("mode").toString(), QStringLiteral("twoColumns"));
    const QRectF xl = sceneRect(QStringLiteral("HomeWidgetCatalog.") + id + ".extraLarge");
    const QRectF large = sceneRect(QStringLiteral("HomeWidgetCatalog.") + id + ".large");
    const QRectF medium = sceneRect(QStringLiteral("HomeWidgetCatalog.") + id + ".medium");
    const QRectF pair = sceneRect(QStringLiteral("SmallSurfacePair.") + id);
    EXPECT_EQ(xl.width(), 868);
    EXPECT_EQ(large.width(), 427);
    EXPECT_EQ(large.x(), xl.x());
    EXPECT_EQ(medium.x(), xl.x() + 441);
    EXPECT_EQ(pair.top(), medium.bottom() + 14);
    EXPECT_EQ(large.top(), medium.top());
    // The widget canvases keep their sizes: the extra-large one scrolls in its tile.
    QQuickItem* canvas = nullptr;
    for (QQuickItem* child : view.find(QStringLiteral("HomeWidgetCatalog.") + id + ".extraLarge")->findChildren<QQuickItem*>()) {
        if (child->objectName() == QStringLiteral("widgetCanvas"))
            canvas = child;
    }
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(QSizeF(canvas->width(), canvas->height()), QSizeF(762, 382));
    EXPECT_EQ(canvas->property("radius").toDouble(), 28);

    // In a window narrow enough for a column below 574 the tiles stack.
    view.root()->setWidth(560);
    view.grab();
    QQuickItem* narrow = view.find(QStringLiteral("SelectedSurfaceGallery.") + id);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(narrow->property("mode").toString(), QStringLiteral("singleColumn"));
}

TEST_F(SurfacesViewTest, TheWorkValuePanelExplainsTheEstimateAndListsItsDestinations)
{
    load(QSize(1000, 1400));
    clickItem(QStringLiteral("surfaces-filter-work-value"));
    QQuickItem* explainer = view.find(QStringLiteral("surfacesWorkValueExplainer"));
    ASSERT_NE(explainer, nullptr);
    EXPECT_TRUE(explainer->isVisible());
    EXPECT_TRUE(view.find(QStringLiteral("workValueExplainer.0"))->property("selectByMouse").toBool());
    // Nine destination rows; the unsupported ones with their reason.
    QQuickItem* summary = view.find(QStringLiteral("VelmoraSurfaceDestinationSummary"));
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(page()->destinationsLabel(), QStringLiteral("Declared destinations for ") + page()->panelTitle());
    QQuickItem* vision = view.find(QStringLiteral("surfaces-destination-visionOS"));
    ASSERT_NE(vision, nullptr);
    for (QQuickItem* child : vision->childItems()) {
        if (child->objectName() == QStringLiteral("destinationReason")) {
            EXPECT_TRUE(child->isVisible());
            EXPECT_EQ(child->property("text").toString(), QStringLiteral("Not available on Apple Vision Pro."));
        }
    }
    QQuickItem* preview = view.find(QStringLiteral("surfaces-destination-preview"));
    for (QQuickItem* child : preview->childItems()) {
        if (child->objectName() == QStringLiteral("destinationReason"))
            EXPECT_FALSE(child->isVisible());
    }
    // The island sections stay away until their previews exist.
    EXPECT_FALSE(page()->showsDynamicIsland());
    EXPECT_FALSE(page()->showsLiveActivity());
    view.saveScreenshot(QStringLiteral("surfaces-detail-work-value"));
    // The end of the panel: the destination rows and the footnotes.
    QQuickItem* flick = list();
    for (int step = 0; step < 20 && !flick->property("atYEnd").toBool(); ++step) {
        flick->setProperty("contentY", flick->property("contentY").toDouble() + 600);
        view.grab();
    }
    const QRectF rows = sceneRect(QStringLiteral("VelmoraSurfaceDestinationSummary"));
    EXPECT_TRUE(QRectF(0, 0, 1000, 1400).contains(rows));
    EXPECT_NE(view.find(QStringLiteral("surfaces-footnote-watch")), nullptr);
    view.saveScreenshot(QStringLiteral("surfaces-detail-work-value-destinations"));
}

namespace {

constexpr char kPageWithSource[] = R"(
import QtQuick
import Velmora.Surfaces
import Velmora.Widgets

VelmoraSurfacesView {
    property VelmoraSurfaceViews surfaceViews
    VelmoraWidgetEnvironment.surfaceViews: surfaceViews
    selectedVariantRawValue: "dashboard"
}
)";

// Six tasks of a computer in different phases, as its coordinator would publish them.
VelmoraContentState sixTasks(std::int64_t now)
{
    const CodexTaskPhase phases[] = {CodexTaskPhase::thinking, CodexTaskPhase::complete, CodexTaskPhase::requiresInput,
                                     CodexTaskPhase::thinking, CodexTaskPhase::error, CodexTaskPhase::idle};
    const char* titles[] = {"Fix the flaky login test", "Tidy the release notes", "Choose a cache policy",
                            "Port the settings page", "Rebuild the index", "Review the pull request"};
    QList<CodexTaskSnapshot> tasks;
    for (int i = 0; i < 6; ++i) {
        CodexTaskSnapshot task;
        task.id = QStringLiteral("task-%1").arg(i);
        task.title = QString::fromLatin1(titles[i]);
        task.phase = phases[i];
        task.startedAtEpochSeconds = now - 600 - 60 * i;
        task.updatedAtEpochSeconds = now - 30 * i;
        tasks.append(task);
    }
    return VelmoraContentState(tasks, {});
}

} // namespace

TEST_F(SurfacesViewTest, ThePanelsPreviewsDrawTheComputersTasks)
{
    velmora::testing::PublishedStateHolder computer;
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    computer.published.setDisplayedState(sixTasks(now));
    // The in-app cards as the overview draws them, for the surfaces whose views this library has.
    usePreviewViews(overviewCardView);
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kPageWithSource, {{QStringLiteral("relayModel"), QVariant::fromValue<QObject*>(&computer)}, {QStringLiteral("surfaceViews"), viewsProperty()}},
                                QSize(1000, 1500)))
        << view.errors().join('\n').toStdString();
    view.grab();
    // The dashboard's surface, Recent Tasks: its widget previews list the tasks.
    bool shown = false;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == QStringLiteral("RecentTaskRow.Title")
            && item->property("text").toString() == QStringLiteral("Fix the flaky login test"))
            shown = true;
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(view.root());
    EXPECT_TRUE(shown) << "no preview lists the tasks";
    view.saveScreenshot(QStringLiteral("surfaces-detail-recent-tasks"));
    clickItem(QStringLiteral("surfaces-filter-beacon"));
    // The Wide tile draws the beacon's in-app card.
    QQuickItem* wide = view.find(QStringLiteral("OverviewCatalog.beacon.wide"));
    ASSERT_NE(wide, nullptr);
    QQuickItem* card = nullptr;
    for (QQuickItem* child : wide->findChildren<QQuickItem*>()) {
        if (child->objectName() == QStringLiteral("inAppCardView"))
            card = child;
    }
    ASSERT_NE(card, nullptr);
    EXPECT_NE(card->property("item").value<QQuickItem*>(), nullptr) << "the Wide tile stays empty";
    view.saveScreenshot(QStringLiteral("surfaces-detail-beacon"));
    clickItem(QStringLiteral("surfaces-filter-chat-recency"));
    view.saveScreenshot(QStringLiteral("surfaces-detail-chat-recency"));
}

TEST_F(SurfacesViewTest, TheResetGuidanceTilesOpenThePlannerAsAWholeOnlyWithCodexSelected)
{
    // The guidance surface's own view stands in as a view that counts the planner openings asked
    // of it, as the reset views' surface opens the planner of the host above it.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString viewFile = folder.filePath(QStringLiteral("GuidanceView.qml"));
    {
        QFile file(viewFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\n"
                   "Item { property QtObject relayModel; property int surfaceID; property int family;\n"
                   "       property int opened: 0; function openResetPlanner() { opened += 1 } }\n");
    }
    VelmoraSurfaceViews::Tables tables;
    tables.widget = [&](VelmoraSurfaceID surface) {
        return surface == VelmoraSurfaceID::resetGuidance ? QUrl::fromLocalFile(viewFile) : QUrl();
    };
    useViews(std::move(tables));
    // Tall enough for the panel's tiles without scrolling.
    load(QSize(1000, 2400));
    clickItem(QStringLiteral("surfaces-filter-reset-guidance"));
    ASSERT_EQ(page()->panelRawID(), QStringLiteral("reset-guidance"));
    const auto drawnView = [&](const QString& tileName) -> QObject* {
        QQuickItem* tile = view.find(tileName);
        if (!tile)
            return nullptr;
        // The stand-in, inside the canonical summary that holds the surface's own view.
        for (QQuickItem* child : tile->findChildren<QQuickItem*>()) {
            if (child->property("opened").isValid())
                return child;
        }
        return nullptr;
    };
    const QString medium = QStringLiteral("HomeWidgetCatalog.reset-guidance.medium");
    QObject* drawn = drawnView(medium);
    ASSERT_NE(drawn, nullptr);
    // A tap on the tile's title, outside what the surface draws, opens the planner once.
    const QRectF tile = sceneRect(medium);
    view.click(tile.topLeft() + QPointF(tile.width() - 20, 14));
    view.grab();
    QCoreApplication::processEvents();
    EXPECT_EQ(drawn->property("opened").toInt(), 1);
    // With another provider the tile leaves taps alone.
    view.root()->setProperty("selectedProviderRawValue", QStringLiteral("claude"));
    view.grab();
    view.click(tile.topLeft() + QPointF(tile.width() - 20, 14));
    view.grab();
    QCoreApplication::processEvents();
    EXPECT_EQ(drawn->property("opened").toInt(), 1);
    QQuickItem* action = nullptr;
    for (QQuickItem* child : view.find(medium)->childItems()) {
        if (child->objectName() == QStringLiteral("resetPlannerAction"))
            action = child;
    }
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->isVisible());
    view.root()->setProperty("selectedProviderRawValue", QStringLiteral("codex"));
    view.grab();
    EXPECT_TRUE(action->isVisible());

    // The tiles of any other surface have no such action.
    clickItem(QStringLiteral("surfaces-filter-weekly-usage"));
    QQuickItem* other = view.find(QStringLiteral("HomeWidgetCatalog.weekly-usage.medium"));
    ASSERT_NE(other, nullptr);
    for (QQuickItem* child : other->childItems()) {
        if (child->objectName() == QStringLiteral("resetPlannerAction"))
            EXPECT_FALSE(child->isVisible());
    }
}

TEST_F(SurfacesViewTest, OnlyTheCreditExpirySurfaceOffersItsFullScheduleCollapsedAtFirst)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString scheduleFile = folder.filePath(QStringLiteral("Schedule.qml"));
    {
        QFile file(scheduleFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\n"
                   "Item { objectName: \"fullSchedule\"; property QtObject relayModel; property int surfaceID;\n"
                   "       property int family; property bool showsAll; property bool isPreview: true }\n");
    }
    usePreviewViews({}, {}, QUrl::fromLocalFile(scheduleFile));
    load(QSize(1000, 1400));
    const auto disclosure = [&] { return view.find(QStringLiteral("CreditExpiryFullSchedule")); };
    // Another surface's panel has no such section.
    EXPECT_TRUE(disclosure() == nullptr || !disclosure()->isVisible());

    clickItem(QStringLiteral("surfaces-filter-reset-credit-expiry"));
    ASSERT_NE(disclosure(), nullptr);
    EXPECT_TRUE(disclosure()->isVisible());
    QQuickItem* scroll = view.find(QStringLiteral("CreditExpiryFullSchedule.List"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->isVisible());
    EXPECT_EQ(view.find(QStringLiteral("fullSchedule")), nullptr);
    // Below the tiles, after the large tile.
    EXPECT_GE(sceneRect(QStringLiteral("CreditExpiryFullSchedule")).top(),
              sceneRect(QStringLiteral("HomeWidgetCatalog.reset-credit-expiry.large")).bottom());

    reveal(QStringLiteral("CreditExpiryFullSchedule.Toggle"));
    clickItem(QStringLiteral("CreditExpiryFullSchedule.Toggle"));
    EXPECT_TRUE(scroll->isVisible());
    EXPECT_EQ(scroll->height(), 320);
    QQuickItem* schedule = view.find(QStringLiteral("fullSchedule"));
    ASSERT_NE(schedule, nullptr);
    // The complete list, not the preview, at the large size, 8 below the toggle.
    EXPECT_TRUE(schedule->property("showsAll").toBool());
    EXPECT_FALSE(schedule->property("isPreview").toBool());
    EXPECT_EQ(schedule->property("family").toInt(), int(VelmoraHomeWidgetSize::large));
    EXPECT_EQ(schedule->property("surfaceID").toInt(), int(VelmoraSurfaceID::resetCreditExpiry));
    EXPECT_EQ(sceneRect(QStringLiteral("fullSchedule")).top(), sceneRect(QStringLiteral("CreditExpiryFullSchedule.List")).top() + 8);
    reveal(QStringLiteral("CreditExpiryFullSchedule.List"));
    view.saveScreenshot(QStringLiteral("surfaces-detail-credit-expiry-schedule"));
    reveal(QStringLiteral("CreditExpiryFullSchedule.Toggle"));
    clickItem(QStringLiteral("CreditExpiryFullSchedule.Toggle"));
    EXPECT_FALSE(scroll->isVisible());

    // Without the schedule's view the section stays away.
    view.root()->setProperty("surfaceViews", QVariant::fromValue<VelmoraSurfaceViews*>(nullptr));
    list()->setProperty("contentY", 0);
    view.grab();
    clickItem(QStringLiteral("surfaces-filter-reset-signal"));
    clickItem(QStringLiteral("surfaces-filter-reset-credit-expiry"));
    EXPECT_TRUE(disclosure() == nullptr || !disclosure()->isVisible());
}

// With the island's previews installed, a surface the phone's island can show gets its Dynamic
// Island and Live Activity sections, each made only while shown and following the displayed surface.
TEST_F(SurfacesViewTest, TheIslandSectionsShowTheIslandPreviewsOfTheDisplayedSurface)
{
    usePreviewViews({}, {}, {}, velmora_island::viewURL);
    load(QSize(1000, 2400));
    const auto loaded = [&](const char* loader) -> QQuickItem* {
        QQuickItem* holder = view.find(QLatin1String(loader));
        return holder ? holder->property("item").value<QQuickItem*>() : nullptr;
    };
    const auto below = [&](QQuickItem* top, const QString& name) -> QQuickItem* {
        for (QQuickItem* child : top->findChildren<QQuickItem*>())
            if (child->objectName() == name)
                return child;
        return nullptr;
    };
    // The previews' models redraw on the next turn of the event loop.
    const auto settle = [&] {
        QCoreApplication::processEvents();
        view.grab();
    };
    clickItem(QStringLiteral("surfaces-filter-beacon-times"));
    settle();
    ASSERT_EQ(page()->panelRawID(), QStringLiteral("beacon-times"));
    EXPECT_TRUE(page()->showsDynamicIsland());
    EXPECT_TRUE(page()->showsLiveActivity());
    QQuickItem* island = loaded("surfacesDynamicIslandPreview");
    QQuickItem* lock = loaded("surfacesLiveActivityPreview");
    ASSERT_NE(island, nullptr);
    ASSERT_NE(lock, nullptr);
    for (QQuickItem* previews : {island, lock}) {
        EXPECT_EQ(previews->objectName(), QStringLiteral("islandSurfacePreviews"));
        EXPECT_EQ(previews->property("surfaceID").toInt(), page()->panelSurfaceID());
    }
    EXPECT_EQ(island->property("placement").toString(), QStringLiteral("dynamicIsland"));
    EXPECT_EQ(lock->property("placement").toString(), QStringLiteral("lockScreen"));
    EXPECT_TRUE(below(island, QStringLiteral("compactIslandPreview"))->isVisible());
    EXPECT_TRUE(below(island, QStringLiteral("expandedIslandPreview"))->isVisible());
    EXPECT_FALSE(below(island, QStringLiteral("lockScreenPreview"))->isVisible());
    EXPECT_TRUE(below(lock, QStringLiteral("lockScreenPreview"))->isVisible());
    EXPECT_FALSE(below(lock, QStringLiteral("compactIslandPreview"))->isVisible());
    // Each island presentation under its name, the name on the presentation's leading edge.
    for (const auto& [title, preview, text] :
         {std::tuple{"islandCompactTitle", "compactIslandPreview", "Compact"},
          std::tuple{"islandMinimalTitle", "minimalIslandPreview", "Minimal"},
          std::tuple{"islandExpandedTitle", "expandedIslandPreview", "Expanded"}}) {
        QQuickItem* heading = below(island, QLatin1String(title));
        QQuickItem* shown = below(island, QLatin1String(preview));
        ASSERT_NE(heading, nullptr) << title;
        EXPECT_TRUE(heading->isVisible()) << title;
        EXPECT_EQ(heading->property("text").toString(), QLatin1String(text));
        const QRectF headingRect = heading->mapRectToScene(QRectF(0, 0, heading->width(), heading->height()));
        const QRectF shownRect = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
        EXPECT_NEAR(headingRect.left(), shownRect.left(), 0.5) << title;
        EXPECT_NEAR(shownRect.top() - headingRect.bottom(), 6, 0.5) << title;
    }
    EXPECT_FALSE(below(lock, QStringLiteral("islandExpandedTitle"))->isVisible()) << "the lock screen has no island names";
    EXPECT_FALSE(view.saveScreenshot("surfaces_detail_island_titles").isEmpty());
    // The expanded island at most 371 wide, the lock-screen card at most 353; both sections after
    // the widget gallery, the Live Activity under the Dynamic Island, the destinations last.
    EXPECT_EQ(island->width(), 371);
    EXPECT_EQ(lock->width(), 353);
    EXPECT_GE(lock->height(), 148);
    const QRectF gallery = sceneRect(QStringLiteral("surfacesWidgetSection"));
    const QRectF dynamicIsland = sceneRect(QStringLiteral("surfacesDynamicIslandSection"));
    const QRectF liveActivity = sceneRect(QStringLiteral("surfacesLiveActivitySection"));
    EXPECT_GE(dynamicIsland.top(), gallery.bottom());
    EXPECT_GE(liveActivity.top(), dynamicIsland.bottom());
    EXPECT_GE(sceneRect(QStringLiteral("VelmoraSurfaceDestinationSummary")).top(), liveActivity.bottom());
    EXPECT_GE(dynamicIsland.height(), island->height());
    reveal(QStringLiteral("surfacesLiveActivitySection"));
    view.saveScreenshot(QStringLiteral("surfaces-detail-beacon-times-island"));

    // Another surface: the same previews now draw it.
    clickItem(QStringLiteral("surfaces-filter-weekly-usage"));
    settle();
    EXPECT_EQ(loaded("surfacesDynamicIslandPreview")->property("surfaceID").toInt(),
              int(VelmoraSurfaceID::weeklyUsage));
    // Work Value is no island surface: neither section, and nothing made for them.
    clickItem(QStringLiteral("surfaces-filter-work-value"));
    ASSERT_EQ(page()->panelRawID(), QStringLiteral("work-value"));
    EXPECT_FALSE(page()->showsDynamicIsland());
    EXPECT_FALSE(page()->showsLiveActivity());
    EXPECT_FALSE(view.find(QStringLiteral("surfacesDynamicIslandSection"))->isVisible());
    EXPECT_EQ(loaded("surfacesDynamicIslandPreview"), nullptr);
    EXPECT_EQ(loaded("surfacesLiveActivityPreview"), nullptr);
}

namespace {

// A computer with one task at work for ten minutes and one finished six and a half minutes before
// `now`, its last change two and a half minutes before it.
VelmoraContentState twoTasks(std::int64_t now)
{
    CodexTaskSnapshot working;
    working.id = QStringLiteral("working");
    working.title = QStringLiteral("Port the settings page");
    working.phase = CodexTaskPhase::thinking;
    working.startedAtEpochSeconds = now - 600;
    working.updatedAtEpochSeconds = now - 150;
    CodexTaskSnapshot finished;
    finished.id = QStringLiteral("finished");
    finished.title = QStringLiteral("Tidy the release notes");
    finished.phase = CodexTaskPhase::complete;
    finished.startedAtEpochSeconds = now - 1200;
    finished.updatedAtEpochSeconds = now - 400;
    return VelmoraContentState({working, finished}, {});
}

} // namespace

// Every preview on the page, widget tiles and in-app cards alike, draws for the minute of the
// page's timeline, not for the clock's present, and follows it when it steps on.
TEST_F(SurfacesViewTest, EveryPreviewDrawsForThePagesPreviewMinute)
{
    // The page's clock lies years before the real one: a preview that read the real clock would
    // say so.
    ManualClock clock;
    ManualScheduler scheduler(clock);
    const std::int64_t t = clock.nowEpochSeconds();
    velmora::testing::PublishedStateHolder computer;
    computer.published.setDisplayedState(twoTasks(t));
    usePreviewViews(overviewCardView);
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kPageWithSource, {{QStringLiteral("relayModel"), QVariant::fromValue<QObject*>(&computer)}, {QStringLiteral("surfaceViews"), viewsProperty()}},
                                QSize(1000, 2400)))
        << view.errors().join('\n').toStdString();
    page()->setClock(clock, scheduler);
    const auto settle = [&] {
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
            view.grab();
        }
    };
    // The texts of every visible item of that name on the page, each once, in order.
    const auto texts = [&](const QString& name) {
        const QStringList shown = visibleTexts(view.root(), name);
        QSet<QString> found(shown.cbegin(), shown.cend());
        QStringList list(found.cbegin(), found.cend());
        list.sort();
        return list.join(QStringLiteral(" | ")).toStdString();
    };
    const auto rowTimes = [&] { return texts(QStringLiteral("RecentTaskRow.Time")); };
    settle();
    // Recent Tasks, the dashboard's surface: the working task's timer and the finished task's age,
    // in its widget tiles and in its in-app cards.
    ASSERT_EQ(page()->panelRawID(), QStringLiteral("active-agents"));
    EXPECT_EQ(rowTimes(), "10:00 | 6 min");
    view.saveScreenshot(QStringLiteral("surfaces-detail-recent-tasks-preview-minute"));

    // Chat Recency: the last change two minutes before the preview's moment.
    clickItem(QStringLiteral("surfaces-filter-chat-recency"));
    settle();
    EXPECT_EQ(texts(QStringLiteral("summaryFooter")), "Updated 2m ago");

    // A minute on, the timeline steps and every preview with it.
    clock.advance(std::chrono::seconds(60));
    settle();
    EXPECT_EQ(page()->previewEpochSeconds(), t + 60);
    EXPECT_EQ(texts(QStringLiteral("summaryFooter")), "Updated 3m ago");
    clickItem(QStringLiteral("surfaces-filter-active-agents"));
    settle();
    EXPECT_EQ(rowTimes(), "11:00 | 7 min");
    // Between the page's ticks nothing moves, whatever the clock does.
    clock.advance(std::chrono::seconds(30));
    settle();
    EXPECT_EQ(rowTimes(), "11:00 | 7 min");
}

// The Beacon Times surface's in-app Wide card: its ring beside the rows of the computer's tasks,
// inside the 456 × 300 canvas.
TEST_F(SurfacesViewTest, TheBeaconTimesWideCardDrawsItsRingAndTaskRows)
{
    velmora::testing::PublishedStateHolder computer;
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    computer.published.setDisplayedState(sixTasks(now));
    usePreviewViews(overviewCardView);
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kPageWithSource, {{QStringLiteral("relayModel"), QVariant::fromValue<QObject*>(&computer)}, {QStringLiteral("surfaceViews"), viewsProperty()}},
                                QSize(1000, 1500)))
        << view.errors().join('\n').toStdString();
    view.grab();
    clickItem(QStringLiteral("surfaces-filter-beacon-times"));
    QCoreApplication::processEvents();
    view.grab();
    QQuickItem* wide = view.find(QStringLiteral("OverviewCatalog.beacon-times.wide"));
    ASSERT_NE(wide, nullptr);
    const auto below = [&](QQuickItem* top, const QString& name) -> QQuickItem* {
        const std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* item) -> QQuickItem* {
            if (item->objectName() == name && item->isVisible())
                return item;
            for (QQuickItem* child : item->childItems())
                if (QQuickItem* found = walk(child))
                    return found;
            return nullptr;
        };
        return walk(top);
    };
    QQuickItem* canvas = below(wide, QStringLiteral("widgetCanvas"));
    ASSERT_NE(canvas, nullptr);
    const QRectF canvasRect = canvas->mapRectToScene(QRectF(0, 0, canvas->width(), canvas->height()));
    EXPECT_EQ(canvasRect.size(), QSizeF(456, 300));
    QQuickItem* ring = below(wide, QStringLiteral("beaconTimesRing"));
    ASSERT_NE(ring, nullptr) << "the Wide card draws no ring";
    const QRectF ringRect = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
    EXPECT_GT(ringRect.width(), 60);
    EXPECT_TRUE(canvasRect.contains(ringRect));
    // The six tasks' rows beside it, inside the canvas.
    int rows = 0;
    const std::function<void(QQuickItem*)> count = [&](QQuickItem* item) {
        if (!item->isVisible())
            return;
        if (item->objectName() == QStringLiteral("HomeTaskRow.Title")) {
            ++rows;
            const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            EXPECT_TRUE(canvasRect.contains(rect)) << item->property("text").toString().toStdString();
            EXPECT_GT(rect.width(), 0);
        }
        for (QQuickItem* child : item->childItems())
            count(child);
    };
    count(wide);
    EXPECT_EQ(rows, 6);
    reveal(QStringLiteral("OverviewCatalog.beacon-times.wide"));
    view.saveScreenshot(QStringLiteral("surfaces-detail-beacon-times"));
}

// The in-app cards follow the page's relay model: cards made before the window has a computer to
// show, or while it showed another one, draw the computer shown now.
TEST_F(SurfacesViewTest, TheInAppCardsFollowTheRelayModelTheyAreGivenLater)
{
    velmora::testing::PublishedStateHolder computer;
    velmora::testing::PublishedStateHolder other;
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    computer.published.setDisplayedState(sixTasks(now));
    other.published.setDisplayedState(VelmoraContentState());
    usePreviewViews(overviewCardView);
    velmora_symbol_image::install(view.engine());
    const struct {
        const char* name;
        QObject* first;
    } cases[] = {
        {"made before the relay model exists", nullptr},
        {"made while another computer was shown", &other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(view.loadSource(kPageWithSource, {{QStringLiteral("relayModel"), QVariant::fromValue(c.first)}, {QStringLiteral("surfaceViews"), viewsProperty()}},
                                    QSize(1000, 1500)))
            << view.errors().join('\n').toStdString();
        view.grab();
        clickItem(QStringLiteral("surfaces-filter-beacon-times"));
        QCoreApplication::processEvents();
        view.grab();
        // The visible task rows of the Wide card, and the age texts of the small in-app card's
        // time grid.
        const auto shown = [&](const QString& cardName, const QString& itemName) {
            QQuickItem* card = view.find(cardName);
            return card ? visibleTexts(card, itemName) : QStringList();
        };
        const QString wide = QStringLiteral("OverviewCatalog.beacon-times.wide");
        const QString small = QStringLiteral("OverviewCatalogPreview.beacon-times");
        ASSERT_NE(view.find(wide), nullptr);
        ASSERT_NE(view.find(small), nullptr);
        EXPECT_TRUE(shown(wide, QStringLiteral("HomeTaskRow.Title")).isEmpty());
        EXPECT_EQ(shown(small, QStringLiteral("timeGridCell0")), QStringList{QStringLiteral("—")});

        // The window now shows the computer.
        view.root()->setProperty("relayModel", QVariant::fromValue<QObject*>(&computer));
        ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] {
            view.grab();
            return shown(wide, QStringLiteral("HomeTaskRow.Title")).size() == 6;
        })) << shown(wide, QStringLiteral("HomeTaskRow.Title")).join(u',').toStdString();
        EXPECT_TRUE(shown(wide, QStringLiteral("HomeTaskRow.Title")).contains(QStringLiteral("Fix the flaky login test")));
        const QStringList ages = shown(small, QStringLiteral("timeGridCell0"));
        ASSERT_EQ(ages.size(), 1);
        EXPECT_NE(ages.first(), QStringLiteral("—"));
    }
}
