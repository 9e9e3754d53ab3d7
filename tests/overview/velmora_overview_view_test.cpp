// The overview page's QML (Velmora.Overview) on the offscreen platform: the masthead, the hero
// band in its variants, the cards at their frames with their surface views, the cards kept across
// content and layout changes, and no animation while the window is hidden. Screenshots go to the
// build's screenshots folder.

#include "VelmoraRelay/overview/velmora_overview_page.h"

#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"

#include "support/event_loop_wait.h"
#include "support/language_scope.h"
#include "support/qml_offscreen.h"
#include "support/test_paths.h"
#include "support/virtual_display.h"
#include "overview/overview_test_clock.h"
#include "overview/overview_test_fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

using namespace velmora;
using velmora::testing::QmlOffscreen;

namespace {

using velmora::testing::overviewTestSurface;
using velmora::testing::overviewTask;


VelmoraContentState stateWith(std::optional<CodexUsageSnapshot> usage, QList<CodexTaskSnapshot> tasks = {})
{
    VelmoraContentState::Details details;
    details.usage = std::move(usage);
    return VelmoraContentState(tasks, {}, details);
}

CodexUsageSnapshot bothWindows()
{
    CodexUsageSnapshot usage;
    usage.generatedAtEpochSeconds = kNow - 120;
    usage.allowanceWindows = {{CodexUsageHorizon::week, 0.42}, {CodexUsageHorizon::fiveHour, 0.125}};
    for (const auto horizon : {CodexUsageHorizon::week, CodexUsageHorizon::fiveHour}) {
        CodexUsageWindow window;
        window.horizon = horizon;
        window.resetAtEpochSeconds = kNow + 3 * 86400;
        usage.windows.append(window);
    }
    return usage;
}

class OverviewView : public ::testing::Test {
protected:
    void load(QSize size, const QString& layout = VelmoraOverviewSurfaceLayout::catalogDefaultLayout().encodedString())
    {
        velmora_symbol_image::install(view.engine());
        ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.Overview
VelmoraOverviewView {}
)",
                                    {{QStringLiteral("layoutRawValue"), layout}}, size))
            << view.errors().join(u'\n').toStdString();
        model = view.root()->property("model").value<VelmoraOverviewPage*>();
        ASSERT_NE(model, nullptr);
        model->setClock(clock);
    }
    QQuickItem* item(const QString& name) const { return view.find(name); }
    QRectF sceneRect(QQuickItem* target) const
    {
        return target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        view.grab();
    }

    test_support::LanguageScope language;
    ManualClock clock{kNow * 1000};
    QmlOffscreen view;
    VelmoraOverviewPage* model = nullptr;
};

} // namespace

TEST_F(OverviewView, TheDefaultCardsSitInTheFixedGridWithTheirSurfaceViews)
{
    load(QSize(1280, 800));
    model->setSurfaceViews(overviewTestSurface);
    model->setSourceState(stateWith(bothWindows()));
    settle();
    ASSERT_TRUE(model->usesFixedGrid());
    QQuickItem* grid = item(QStringLiteral("velmora-overview-grid"));
    ASSERT_NE(grid, nullptr);
    EXPECT_DOUBLE_EQ(grid->width(), model->contentWidth());
    EXPECT_DOUBLE_EQ(grid->height(), model->arrangement().plan.gridHeight());
    EXPECT_DOUBLE_EQ(sceneRect(grid).center().x(), 640) << "the grid is centred";
    for (const VelmoraOverviewCard& card : model->arrangement().cards) {
        QQuickItem* cell = item(card.objectName);
        ASSERT_NE(cell, nullptr) << card.objectName.toStdString();
        EXPECT_EQ(QRectF(cell->x(), cell->y(), cell->width(), cell->height()), card.frame) << card.objectName.toStdString();
        QQuickItem* surface = nullptr;
        for (QQuickItem* child : cell->findChildren<QQuickItem*>())
            if (child->objectName() == u"TestSurfaceView")
                surface = child;
        ASSERT_NE(surface, nullptr) << card.objectName.toStdString();
        EXPECT_EQ(surface->property("surfaceID").toInt(), static_cast<int>(card.surfaceID));
        EXPECT_EQ(surface->property("family").toInt(), card.family.value_or(-1));
        EXPECT_EQ(surface->width(), card.frame.width());
    }
    // The masthead above the hero band, centred, at the top padding of an 800-point page.
    QQuickItem* masthead = item(QStringLiteral("VelmoraOutlinedMasthead"));
    ASSERT_NE(masthead, nullptr);
    EXPECT_DOUBLE_EQ(sceneRect(masthead).top(), 18);
    EXPECT_NEAR(sceneRect(masthead).center().x(), 640, 0.5);
    QQuickItem* band = item(QStringLiteral("VelmoraOverviewHeroBand"));
    ASSERT_NE(band, nullptr);
    EXPECT_GE(sceneRect(band).top(), sceneRect(masthead).bottom() + 72);
    EXPECT_LT(sceneRect(band).bottom(), sceneRect(grid).top());
    EXPECT_NE(item(QStringLiteral("overview-weekly-usage-metric")), nullptr);
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("overview_default_grid_1280x800")).isEmpty());
}

TEST_F(OverviewView, NewContentAndANewWidthKeepEveryCard)
{
    load(QSize(1280, 800));
    model->setSurfaceViews(overviewTestSurface);
    model->setSourceState(stateWith(bothWindows(), {overviewTask(QStringLiteral("a"), CodexTaskPhase::thinking)}));
    settle();
    QHash<QString, QPointer<QQuickItem>> before;
    QHash<QString, QPointer<QQuickItem>> surfacesBefore;
    for (const VelmoraOverviewCard& card : model->arrangement().cards) {
        before.insert(card.objectName, item(card.objectName));
        for (QQuickItem* child : item(card.objectName)->findChildren<QQuickItem*>())
            if (child->objectName() == u"TestSurfaceView")
                surfacesBefore.insert(card.objectName, child);
    }
    ASSERT_EQ(before.size(), 6);
    ASSERT_EQ(surfacesBefore.size(), 6);

    // One task changes: no card or surface view is built again.
    model->setSourceState(stateWith(bothWindows(), {overviewTask(QStringLiteral("a"), CodexTaskPhase::complete)}));
    settle();
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        EXPECT_EQ(item(it.key()), it.value().data()) << it.key().toStdString();
        ASSERT_FALSE(surfacesBefore.value(it.key()).isNull()) << it.key().toStdString();
    }

    // A narrower window moves the cards; the same items move.
    view.window()->resize(1000, 800);
    view.root()->setSize(QSizeF(1000, 800));
    settle();
    ASSERT_EQ(model->arrangement().cards.size(), 6);
    for (const VelmoraOverviewCard& card : model->arrangement().cards) {
        EXPECT_EQ(item(card.objectName), before.value(card.objectName).data()) << card.objectName.toStdString();
        EXPECT_FALSE(surfacesBefore.value(card.objectName).isNull()) << card.objectName.toStdString();
    }
}

TEST_F(OverviewView, WithNoSurfaceViewsThePageShowsTheHeroAndNoPlaceholders)
{
    load(QSize(1280, 800));
    settle();
    EXPECT_EQ(model->cardModel().rowCount(), 0);
    QQuickItem* grid = item(QStringLiteral("velmora-overview-grid"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->height(), 0);
    // No usage yet: the sample stands in, marked as representative.
    EXPECT_EQ(model->heroStatusText(), u"representative data");
    EXPECT_NE(item(QStringLiteral("VelmoraOutlinedMasthead")), nullptr);
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("overview_no_surfaces_1280x800")).isEmpty());
}

TEST_F(OverviewView, TheHeroBandInEachVariant)
{
    struct Row {
        const char* name;
        const char* language;
        VelmoraOverviewHeroAllowance allowance;
        std::optional<CodexUsageSnapshot> usage;
        CodexUsageAvailability availability;
        const char* shownPart;
        QSize size;
    };
    CodexUsageSnapshot credits;
    credits.generatedAtEpochSeconds = kNow - 60;
    AgentUsageQuotaWindow quota;
    quota.label = QStringLiteral("Monthly credits");
    quota.unit = AgentUsageQuotaUnit::credits;
    quota.usedAmount = 12.5;
    quota.totalAmount = 100;
    quota.usedFraction = 0.125;
    credits.quotaWindows = {quota};
    CodexUsageSnapshot failed = bothWindows();
    failed.availability = CodexUsageAvailability::error;
    failed.message = QStringLiteral("The usage service answered 503 and will be asked again in a minute");
    const Row rows[] = {
        {"weekly", "en", VelmoraOverviewHeroAllowance::weekly, bothWindows(), CodexUsageAvailability::current,
         "VelmoraOverviewHeroSingle", {1280, 800}},
        {"pair", "en", VelmoraOverviewHeroAllowance::both, bothWindows(), CodexUsageAvailability::current,
         "VelmoraOverviewHeroPair", {1920, 1080}},
        {"pair_japanese", "ja", VelmoraOverviewHeroAllowance::both, bothWindows(), CodexUsageAvailability::current,
         "VelmoraOverviewHeroPair", {1280, 800}},
        {"summary_credits", "en", VelmoraOverviewHeroAllowance::weekly, credits, CodexUsageAvailability::current,
         "VelmoraOverviewHeroSummary", {1280, 800}},
        {"error_thai", "th", VelmoraOverviewHeroAllowance::weekly, failed, CodexUsageAvailability::error,
         "VelmoraOverviewHeroSingle", {1280, 800}},
    };
    for (const Row& row : rows) {
        language.choose(QString::fromLatin1(row.language));
        QmlOffscreen fresh;
        velmora_symbol_image::install(fresh.engine());
        ASSERT_TRUE(fresh.loadSource(R"(
import QtQuick
import Velmora.Overview
VelmoraOverviewView {}
)",
                                     {{QStringLiteral("layoutRawValue"),
                                       VelmoraOverviewSurfaceLayout::catalogDefaultLayout().withHeroAllowance(row.allowance).encodedString()}},
                                     row.size))
            << fresh.errors().join(u'\n').toStdString();
        auto* page = fresh.root()->property("model").value<VelmoraOverviewPage*>();
        ASSERT_NE(page, nullptr);
        page->setClock(clock);
        page->setSurfaceViews(overviewTestSurface);
        page->setSourceState(stateWith(row.usage));
        fresh.grab();
        QQuickItem* shown = fresh.find(QString::fromLatin1(row.shownPart));
        ASSERT_NE(shown, nullptr) << row.name;
        EXPECT_TRUE(shown->isVisible()) << row.name;
        EXPECT_GT(shown->height(), 0) << row.name;
        const QRectF band = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
        EXPECT_GE(band.left(), 0) << row.name;
        EXPECT_LE(band.right(), row.size.width()) << row.name;
        if (QString::fromLatin1(row.name) == u"summary_credits")
            EXPECT_NE(fresh.find(QStringLiteral("OverviewHero-CreditsRemaining")), nullptr);
        EXPECT_FALSE(fresh.saveScreenshot(QStringLiteral("overview_hero_%1_%2x%3")
                                              .arg(QString::fromLatin1(row.name))
                                              .arg(row.size.width())
                                              .arg(row.size.height()))
                         .isEmpty())
            << row.name;
    }
}

TEST_F(OverviewView, AHiddenWindowNeitherAnimatesNorTicks)
{
    load(QSize(1280, 800));
    model->setSurfaceViews(overviewTestSurface);
    settle();
    QObject* minuteClock = view.root()->findChild<QObject*>(QStringLiteral("VelmoraOverviewMinuteClock"));
    ASSERT_NE(minuteClock, nullptr);
    EXPECT_TRUE(minuteClock->property("running").toBool());
    // A card that sits elsewhere on a narrower page.
    QString moved;
    {
        velmora_overview_page::ArrangementInputs wide;
        wide.layout = VelmoraOverviewSurfaceLayout::catalogDefaultLayout();
        wide.pageWidth = 1280;
        velmora_overview_page::ArrangementInputs narrow = wide;
        narrow.pageWidth = 760;
        const auto before = velmora_overview_page::arrange(wide, overviewTestSurface).cards;
        const auto after = velmora_overview_page::arrange(narrow, overviewTestSurface).cards;
        for (const VelmoraOverviewCard& card : before)
            for (const VelmoraOverviewCard& other : after)
                if (moved.isEmpty() && card.surfaceID == other.surfaceID && card.frame.topLeft() != other.frame.topLeft())
                    moved = card.objectName;
    }
    ASSERT_FALSE(moved.isEmpty());
    QQuickItem* card = item(moved);
    ASSERT_NE(card, nullptr);

    // Hidden: a narrower page puts the card at its new place at once, with no frame in between.
    view.root()->setProperty("windowActivity", false);
    EXPECT_FALSE(minuteClock->property("running").toBool());
    view.root()->setSize(QSizeF(760, 800));
    QCoreApplication::processEvents();
    const VelmoraOverviewCard* target = nullptr;
    for (const VelmoraOverviewCard& c : model->arrangement().cards)
        if (c.objectName == moved)
            target = &c;
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(card->x(), target->frame.x());
    EXPECT_EQ(card->y(), target->frame.y());
    const QPointF hiddenPlace = card->position();

    // Shown again: a new width alone still puts the card at its place at once (only a change of
    // the displayed layout glides).
    view.root()->setProperty("windowActivity", true);
    EXPECT_TRUE(minuteClock->property("running").toBool());
    view.root()->setSize(QSizeF(1280, 800));
    QPointF wanted;
    for (const VelmoraOverviewCard& c : model->arrangement().cards)
        if (c.objectName == moved)
            wanted = c.frame.topLeft();
    ASSERT_NE(wanted, hiddenPlace);
    EXPECT_EQ(card->position(), wanted);
}

// A shader style behind the overview draws the user's settings for its effect: the stored shader
// library profile reaches the atmosphere, and a change of it follows.
TEST_F(OverviewView, TheBackdropHandsTheShaderProfileToTheAtmosphere)
{
    load(QSize(1280, 800));
    const QString profile = QStringLiteral(R"({"effects":{"lava-lamp-1":{"animationEnabled":false}}})");
    view.root()->setProperty("shaderLibraryProfileText", profile);
    settle();
    QQuickItem* atmosphere = item(QStringLiteral("VelmoraOverviewBackground.Atmosphere"));
    ASSERT_NE(atmosphere, nullptr);
    EXPECT_EQ(atmosphere->property("shaderProfileText").toString(), profile);
    view.root()->setProperty("shaderLibraryProfileText", QStringLiteral("{}"));
    EXPECT_EQ(atmosphere->property("shaderProfileText").toString(), QStringLiteral("{}"));
}

TEST_F(OverviewView, TheBackdropDrawsTheAtmosphereUnderTheVeilOrTheCanvasAlone)
{
    load(QSize(1280, 800));
    model->setSourceState(stateWith(bothWindows(), {overviewTask(QStringLiteral("a"), CodexTaskPhase::thinking)}));
    settle();
    QQuickItem* backdrop = item(QStringLiteral("VelmoraOverviewBackground"));
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->size(), QSizeF(1280, 800));
    QQuickItem* atmosphere = item(QStringLiteral("VelmoraOverviewBackground.Atmosphere"));
    ASSERT_NE(atmosphere, nullptr);
    EXPECT_TRUE(atmosphere->isVisible());
    EXPECT_EQ(atmosphere->size(), QSizeF(1280, 800));
    // The live signals reach the aurora: one agent thinks.
    EXPECT_EQ(atmosphere->property("activeAgentCount").toInt(), 1);
    EXPECT_TRUE(item(QStringLiteral("VelmoraOverviewBackground.Veil"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("VelmoraOverviewBackground.Wallpaper"))->isVisible());
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("overview_backdrop_atmosphere")).isEmpty());

    // The atmosphere switched off: the canvas alone, no veil, no aurora left behind.
    view.root()->setProperty("atmosphereEnabled", false);
    settle();
    EXPECT_EQ(item(QStringLiteral("VelmoraOverviewBackground.Atmosphere")), nullptr);
    EXPECT_FALSE(item(QStringLiteral("VelmoraOverviewBackground.Veil"))->isVisible());
    EXPECT_TRUE(item(QStringLiteral("VelmoraOverviewBackground.Canvas"))->isVisible());

    // A host that draws the backdrop itself gets none from the page.
    view.root()->setProperty("atmosphereEnabled", true);
    view.root()->setProperty("showsBackground", false);
    settle();
    EXPECT_EQ(item(QStringLiteral("VelmoraOverviewBackground.Atmosphere")), nullptr);
    EXPECT_FALSE(backdrop->isVisible());
}

namespace {

QUrl paddedTestSurface(VelmoraSurfaceID)
{
    return QUrl::fromLocalFile(test::sourceDirectory() + QStringLiteral("/tests/overview/qml/TestPaddedSurfaceView.qml"));
}

// The shown items under `item` drawn into an offscreen layer of their own, and the texts' places.
void collect(QQuickItem* item, int& layers, QList<QRectF>& texts)
{
    if (!item->isVisible())
        return;
    if (const QObject* layer = item->property("layer").value<QObject*>(); layer && layer->property("enabled").toBool())
        ++layers;
    if (item->inherits("QQuickText"))
        texts << item->mapRectToScene(item->boundingRect());
    for (QQuickItem* child : item->childItems())
        collect(child, layers, texts);
}

// The cards' surface holders and frames under `item` that clip their children.
int cardClips(QQuickItem* item)
{
    int clips = item->clip() && (item->objectName() == u"VelmoraOverviewSurface" || item->objectName() == u"velmoraFixedCardFrame");
    for (QQuickItem* child : item->childItems())
        clips += cardClips(child);
    return clips;
}

// The alpha batches of the last frame the renderer logged, when it logs them (QSG_RENDERER_DEBUG=render),
// and the most nodes one of them merged.
int g_alphaBatches = -1;
int g_mostMerged = -1;

void keepBatchCount(QtMsgType, const QMessageLogContext&, const QString& message)
{
    static const QRegularExpression alpha(QStringLiteral("-> Alpha: \\d+ nodes in (\\d+) batches"));
    static const QRegularExpression batch(QStringLiteral("\\[ alpha\\].*Nodes:\\s+(\\d+)"));
    if (const auto match = alpha.match(message); match.hasMatch()) {
        g_alphaBatches = match.captured(1).toInt();
        g_mostMerged = 0;
    } else if (const auto merged = batch.match(message); merged.hasMatch()) {
        g_mostMerged = std::max(g_mostMerged, merged.captured(1).toInt());
    }
}

void showReach(QQuickItem* item, bool shown)
{
    if (item->objectName() == u"TestSurfaceReach")
        item->setVisible(shown);
    for (QQuickItem* child : item->childItems())
        showReach(child, shown);
}

} // namespace

// Cards whose surfaces keep their content inside the widget margins draw it without offscreen
// layers; a surface that reaches its card's corners brings its card's layer back. The page looks the
// same both ways: outside the texts the same pixels, the texts with the window's antialiasing.
// Run on the software scene graph here and on OpenGL by the next test.
TEST_F(OverviewView, CardsKeepingInsideTheirMarginsDrawWithoutLayersAndLookTheSame)
{
    load(QSize(1280, 800));
    model->setSurfaceViews(paddedTestSurface);
    model->setSourceState(stateWith(bothWindows()));
    const QList<VelmoraOverviewCard> cards = model->arrangement().cards;
    ASSERT_GE(cards.size(), 6);
    const auto settled = [&] {
        for (const VelmoraOverviewCard& card : cards) {
            QQuickItem* cell = item(card.objectName);
            if (!cell || QRectF(cell->position(), cell->size()) != card.frame)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] {
        view.grab();
        return settled();
    }, std::chrono::seconds(60)));

    const QtMessageHandler previous = qInstallMessageHandler(keepBatchCount);
    g_alphaBatches = -1;
    const QImage without = view.grab();
    qInstallMessageHandler(previous);
    int layers = 0;
    QList<QRectF> texts;
    collect(view.root(), layers, texts);
    EXPECT_EQ(layers, 0);
    // Surfaces that fit their cards add no clips: a clip node keeps its card's nodes in a batch
    // group of their own, apart from the other cards'.
    EXPECT_EQ(cardClips(view.root()), 0);
    const int withWidget = int(std::count_if(cards.cbegin(), cards.cend(), [](const auto& c) { return c.family.has_value(); }));
    ASSERT_GT(withWidget, 0);

    showReach(view.root(), true);
    const QImage with = view.grab();
    int reaching = 0;
    QList<QRectF> unused;
    collect(view.root(), reaching, unused);
    EXPECT_EQ(reaching, withWidget) << "one layer for each card whose surface reaches its corners";
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("overview_padded_surfaces_1280x800")).isEmpty());

    QImage maskedWithout = without;
    QImage maskedWith = with;
    for (QImage* image : {&maskedWithout, &maskedWith}) {
        QPainter painter(image);
        for (const QRectF& text : std::as_const(texts))
            painter.fillRect(text.adjusted(-1, -1, 1, 1), Qt::black);
    }
    int worst = 0;
    int differing = 0;
    int textDiffering = 0;
    int textWorst = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            const auto channels = [](QRgb p, QRgb q) {
                return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            };
            const int outside = channels(maskedWithout.pixel(x, y), maskedWith.pixel(x, y));
            worst = std::max(worst, outside);
            differing += outside > 0;
            const int all = channels(without.pixel(x, y), with.pixel(x, y));
            if (outside == 0 && all > 0) {
                ++textDiffering;
                textWorst = std::max(textWorst, all);
            }
        }
    }
    std::printf("velmora-overview-batches: %d alpha batches, at most %d nodes in one, %d cards with a widget\n",
                g_alphaBatches, g_mostMerged, withWidget);
    std::printf("velmora-overview-layer-difference: %d layers without, %d with; outside the texts %d of %d pixels "
                "differ, at most %d levels; in the texts %d pixels, at most %d levels\n",
                layers, reaching, differing, with.width() * with.height(), worst, textDiffering, textWorst);
    std::fflush(stdout);
    // Outside the texts the rounding of an 8-bit layer, a level at most. The texts draw with the
    // window's subpixel antialiasing, as every text outside the cards does; a layer, which keeps one
    // coverage a pixel, had squeezed it: their edges differ by up to some tens of levels on OpenGL.
    EXPECT_LE(worst, 1);
    EXPECT_LE(textWorst, 64);

    showReach(view.root(), false);
    view.grab();
    layers = 0;
    collect(view.root(), layers, unused);
    EXPECT_EQ(layers, 0);
}

TEST(OverviewViewOnOpenGl, CardsKeepingInsideTheirMarginsDrawWithoutLayersAndLookTheSame)
{
    velmora::testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << "The OpenGL scene graph is not tested: " << display.problem.toStdString();
    QMap<QString, QString> environment = display.openGlEnvironment();
    environment.insert(QStringLiteral("QSG_RENDERER_DEBUG"), QStringLiteral("render"));
    const auto run = velmora::testing::runSelf(
        QStringLiteral("OverviewView.CardsKeepingInsideTheirMarginsDrawWithoutLayersAndLookTheSame"), environment);
    int mostMerged = -1;
    int cards = 0;
    static const QRegularExpression counted(
        QStringLiteral("^velmora-overview-batches: -?\\d+ alpha batches, at most (-?\\d+) nodes in one, (\\d+) cards"));
    for (const QString& line : run.output.split(u'\n')) {
        if (line.startsWith(u"velmora-overview-layer-difference") || line.startsWith(u"velmora-overview-batches"))
            std::printf("OpenGL: %s\n", qPrintable(line));
        if (const auto match = counted.match(line); match.hasMatch()) {
            mostMerged = match.captured(1).toInt();
            cards = match.captured(2).toInt();
        }
    }
    velmora::testing::printChildVerdicts(run);
    EXPECT_EQ(run.exitCode, 0) << run.output.right(20000).toStdString();
    // The glass of every card with a widget is drawn in one batch (with its hairline, which these
    // surfaces keep clear of), not in a batch or two of each card's own.
    ASSERT_GT(cards, 1);
    EXPECT_GE(mostMerged, cards);
}
