// The Surfaces tab in the real program on an X server of its own (Xvfb) with a private session bus:
// the window opens on the tab, the user picks Beacon Times among the activity surfaces, and the
// detail panel shows the surface's Dynamic Island previews (compact, width-limited and minimal
// island, expanded island) and its lock-screen Live Activity card, found by object name through the
// program's item probe; a screenshot of the island sections is saved. A second run finds Beacon
// Times's in-app Wide card drawing its ring, in the panel and in the "All Widgets" gallery. Runs as
// the ctest entry "app_surfaces_session" (VELMORA_SURFACES_SESSION set); elsewhere it is skipped.

#include "program_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>

#include <csignal>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::ProgramSession;
using velmora::testing::waitForCondition;

TEST(SurfacesSession, PickingAnIslandSurfaceShowsItsIslandAndLiveActivityPreviews)
{
    if (!qEnvironmentVariableIsSet("VELMORA_SURFACES_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_surfaces_session";
    ProgramSession session(QStringLiteral("surfaces"));
    if (!session.problem.isEmpty())
        GTEST_SKIP() << session.problem.toStdString();
    const QRectF screen(0, 0, 1280, 1000);
    ASSERT_TRUE(session.placeWindow(1280, 1000)) << "no main window";

    // The page's chip for Beacon Times, settled in the window.
    const QString chip = QStringLiteral("surfaces-filter-beacon-times");
    std::optional<QRectF> chipRect;
    ASSERT_TRUE(waitForCondition([&] {
        const std::optional<QRectF> before = session.shown(chip);
        QThread::msleep(300);
        chipRect = session.shown(chip);
        return chipRect && chipRect == before && screen.contains(chipRect->center());
    })) << "the Surfaces tab shows no Beacon Times chip: " << session.describe(chip).toStdString();
    ASSERT_TRUE(session.click(chipRect->center()));
    ASSERT_TRUE(waitForCondition([&] {
        for (const auto& item : velmora::testing::probeItems(session.probePath, QStringLiteral("surfacesPanelTitle")))
            if (item.shows && item.text == QStringLiteral("Beacon Times"))
                return true;
        return false;
    }, 30)) << "the panel does not show Beacon Times: " << session.describe(QStringLiteral("surfacesPanelTitle")).toStdString();

    // Down the page until the Live Activity card is in the window, each turn decided on where the
    // last one left the page.
    const QString lockCard = QStringLiteral("lockScreenCard");
    for (int step = 0; step < 40; ++step) {
        const auto card = velmora::testing::probeRestingItem(session.probePath, lockCard);
        ASSERT_TRUE(card) << "the page does not hold still: " << session.describe(lockCard).toStdString();
        if (card->item && screen.contains(card->item->rect))
            break;
        ASSERT_TRUE(session.scroll(QPointF(640, 600), 3));
    }
    std::optional<QRectF> card;
    ASSERT_TRUE(waitForCondition([&] { return (card = session.shown(lockCard)) && screen.contains(*card); }, 30))
        << "no lock-screen card in the window: " << session.describe(lockCard).toStdString();
    // The island previews at their sizes, each shown once (the Live Activity section keeps its
    // Dynamic Island pieces hidden, and the other way round).
    const struct {
        const char* name;
        double width;
    } previews[] = {
        {"compactIslandPreview", 188},
        {"limitedCompactIslandPreview", 84},
        {"minimalIslandPreview", 44},
        {"expandedIslandPreview", 371},
        {"lockScreenPreview", 353},
    };
    for (const auto& preview : previews) {
        const QString name = QString::fromLatin1(preview.name);
        const std::optional<QRectF> rect = session.shown(name);
        ASSERT_TRUE(rect.has_value()) << preview.name << ": " << session.describe(name).toStdString();
        EXPECT_DOUBLE_EQ(rect->width(), preview.width) << preview.name;
        EXPECT_GT(rect->height(), 0) << preview.name;
    }
    // The headings, and the Live Activity card below the expanded island.
    EXPECT_TRUE(session.shown(QStringLiteral("surfacesDynamicIslandSection")).has_value());
    EXPECT_TRUE(session.shown(QStringLiteral("surfacesLiveActivitySection")).has_value());
    EXPECT_GT(session.shown(QStringLiteral("lockScreenPreview"))->top(),
              session.shown(QStringLiteral("expandedIslandPreview"))->bottom());
    EXPECT_FALSE(session.screenshot(QStringLiteral("surfaces_session_island")).isNull());
}

// Beacon Times's in-app Wide card in the real program, in the surface's detail panel and in the
// "All Widgets" gallery: it draws the beacon times view on its 456 × 300 canvas, the ring inside.
TEST(SurfacesSession, BeaconTimesWideCardDrawsItsRingInThePanelAndTheGallery)
{
    if (!qEnvironmentVariableIsSet("VELMORA_SURFACES_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_surfaces_session";
    ProgramSession session(QStringLiteral("surfaces"));
    if (!session.problem.isEmpty())
        GTEST_SKIP() << session.problem.toStdString();
    ASSERT_TRUE(session.placeWindow(1280, 1000)) << "no main window";
    // The page below the window's title band, where the list shows its rows and a click lands on
    // them (the band's buttons lie over the list's clipped top).
    const QRectF screen(0, 60, 1280, 940);
    const auto settled = [&](const QString& name) {
        return velmora::testing::probeSettledItem(session.probePath, name, std::chrono::seconds(60), screen);
    };
    // Turns the wheel over the page until the item is whole in the window (up while it lies above),
    // each turn decided on where the last one left the page.
    const auto scrollTo = [&](const QString& name, int down) {
        for (int step = 0; step < 200; ++step) {
            const auto resting = velmora::testing::probeRestingItem(session.probePath, name);
            if (!resting)
                return false;
            const std::optional<QRectF> rect = resting->item ? std::optional<QRectF>(resting->item->rect) : std::nullopt;
            if (rect && screen.contains(*rect))
                return true;
            if (!session.scroll(QPointF(640, 600), rect && rect->top() < screen.top() ? -1 : down))
                return false;
        }
        return false;
    };
    const QString wideName = QStringLiteral("OverviewCatalog.beacon-times.wide");
    const auto expectWideCardDraws = [&](const char* where) {
        SCOPED_TRACE(where);
        ASSERT_TRUE(scrollTo(wideName, 3)) << session.describe(wideName).toStdString();
        const std::optional<velmora::testing::ProbedItem> wide = settled(wideName);
        ASSERT_TRUE(wide.has_value()) << "Beacon Times's Wide card is not in the window: "
                                      << session.describe(wideName).toStdString();
        // Its canvas, the beacon times view filling it and the view's ring.
        const auto inside = [&](const QString& name) {
            QList<QRectF> rects;
            for (const auto& item : velmora::testing::probeItems(session.probePath, name))
                if (item.shows && wide->rect.contains(item.rect))
                    rects.append(item.rect);
            return rects;
        };
        const QList<QRectF> canvases = inside(QStringLiteral("widgetCanvas"));
        ASSERT_EQ(canvases.size(), 1) << session.describe(QStringLiteral("widgetCanvas")).toStdString();
        EXPECT_EQ(canvases.first().size(), QSizeF(456, 300));
        const QList<QRectF> views = inside(QStringLiteral("beaconTimesWidget"));
        ASSERT_EQ(views.size(), 1) << "the Wide card holds no beacon times view: "
                                   << session.describe(QStringLiteral("beaconTimesWidget")).toStdString();
        EXPECT_EQ(views.first(), canvases.first());
        const QList<QRectF> rings = inside(QStringLiteral("beaconTimesRing"));
        ASSERT_EQ(rings.size(), 1) << "the Wide card draws no ring: "
                                   << session.describe(QStringLiteral("beaconTimesRing")).toStdString();
        EXPECT_GT(rings.first().width(), 60);
        EXPECT_TRUE(canvases.first().contains(rings.first()));
    };

    // The detail panel of Beacon Times.
    const QString chip = QStringLiteral("surfaces-filter-beacon-times");
    std::optional<velmora::testing::ProbedItem> found = settled(chip);
    ASSERT_TRUE(found.has_value()) << "no Beacon Times chip in the window: " << session.describe(chip).toStdString();
    ASSERT_TRUE(session.click(found->rect.center()));
    ASSERT_TRUE(waitForCondition([&] {
        for (const auto& item : velmora::testing::probeItems(session.probePath, QStringLiteral("surfacesPanelTitle")))
            if (item.shows && item.text == QStringLiteral("Beacon Times"))
                return true;
        return false;
    }, 30)) << "the panel does not show Beacon Times";
    expectWideCardDraws("in the detail panel");
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(session.screenshot(QStringLiteral("surfaces_session_panel_beacon_times")).isNull());

    // Back up to the chips, then the gallery of every surface.
    const QString allWidgets = QStringLiteral("VelmoraAllWidgets");
    ASSERT_TRUE(scrollTo(allWidgets, -3)) << session.describe(allWidgets).toStdString();
    found = settled(allWidgets);
    ASSERT_TRUE(found.has_value()) << "no All Widgets chip in the window: " << session.describe(allWidgets).toStdString();
    ASSERT_TRUE(session.click(found->rect.center()));
    ASSERT_TRUE(waitForCondition([&] { return session.shown(QStringLiteral("VelmoraHomeWidgetCatalog")).has_value(); }, 30))
        << "the gallery does not show: " << session.describe(QStringLiteral("VelmoraHomeWidgetCatalog")).toStdString();
    expectWideCardDraws("in the gallery");
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(session.screenshot(QStringLiteral("surfaces_session_gallery_beacon_times")).isNull());
}

// "Add to Desktop" in the program started from the build tree, whose widget host is on no folder of
// the PATH: the program starts the host that lies beside it, which shows the surface.
TEST(SurfacesSession, AddToDesktopStartsTheWidgetHostBesideTheProgram)
{
    if (!qEnvironmentVariableIsSet("VELMORA_SURFACES_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_surfaces_session";
    ProgramSession session(QStringLiteral("surfaces"));
    if (!session.problem.isEmpty())
        GTEST_SKIP() << session.problem.toStdString();
    ASSERT_TRUE(session.runTool(QStringLiteral("which"), {QStringLiteral("velmora-widgets")}).output.isEmpty())
        << "the widget host is on the PATH of the program";
    ASSERT_TRUE(session.placeWindow(1280, 1000)) << "no main window";
    const QRectF screen(0, 60, 1280, 940);
    const auto settled = [&](const QString& name) {
        return velmora::testing::probeSettledItem(session.probePath, name, std::chrono::seconds(60), screen);
    };

    // The host answers on the session's bus under its name; the process that owns the name.
    const auto hostProcess = [&]() -> qint64 {
        const auto reply = session.runTool(
            QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.DBus"),
             QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
             QStringLiteral("string:org.velmora.WidgetHost")});
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("uint32 (\\d+)")).match(reply.output);
        return reply.status == 0 && m.hasMatch() ? m.captured(1).toLongLong() : 0;
    };
    ASSERT_EQ(hostProcess(), 0) << "a widget host runs before the program starts one";

    const QString chip = QStringLiteral("surfaces-filter-beacon-times");
    std::optional<velmora::testing::ProbedItem> found = settled(chip);
    ASSERT_TRUE(found.has_value()) << "no Beacon Times chip in the window: " << session.describe(chip).toStdString();
    ASSERT_TRUE(session.click(found->rect.center()));
    const QString add = QStringLiteral("surfacesAddToDesktop");
    for (int step = 0; step < 200; ++step) {
        const auto resting = velmora::testing::probeRestingItem(session.probePath, add);
        ASSERT_TRUE(resting) << "the page does not hold still: " << session.describe(add).toStdString();
        const std::optional<QRectF> rect = resting->item ? std::optional<QRectF>(resting->item->rect) : std::nullopt;
        if (rect && screen.contains(*rect))
            break;
        ASSERT_TRUE(session.scroll(QPointF(640, 600), rect && rect->top() < screen.top() ? -1 : 3));
    }
    found = settled(add);
    ASSERT_TRUE(found.has_value()) << "no Add to Desktop in the window: " << session.describe(add).toStdString();
    ASSERT_TRUE(session.click(found->rect.center()));

    qint64 host = 0;
    const bool started = waitForCondition([&] { return (host = hostProcess()) != 0; }, 60);
    // The host was started detached: it outlives the program unless it is ended here.
    const auto endHost = qScopeGuard([&] {
        if (host != 0 && ::kill(pid_t(host), SIGTERM) == 0)
            waitForCondition([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(host)); }, 30);
    });
    ASSERT_TRUE(started) << "no widget host was started: "
                         << session.describe(QStringLiteral("surfacesAddToDesktopFailure")).toStdString();
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(host)).canonicalFilePath(),
              QFileInfo(QStringLiteral(VELMORA_WIDGETS_HOST)).canonicalFilePath());
    // The host keeps the widget it was started for.
    const QString placements = session.homePath() + QStringLiteral("/.config/velmora/widget-host/widgets.json");
    EXPECT_TRUE(waitForCondition([&] {
        QFile file(placements);
        return file.open(QIODevice::ReadOnly)
               && QJsonDocument::fromJson(file.readAll()).object().value(u"widgets").toArray().size() == 1;
    }, 30)) << "the host did not place the widget";
}
