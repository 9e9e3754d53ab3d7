// The Surfaces tab in the real program on an X server of its own (Xvfb) with a private session bus:
// the window opens on the tab, the user picks Beacon Times among the activity surfaces, and the
// detail panel shows the surface's Dynamic Island previews (compact, width-limited and minimal
// island, expanded island) and its lock-screen Live Activity card, found by object name through the
// program's item probe; a screenshot of the island sections is saved. Runs as the ctest entry
// "app_surfaces_session" (VELMORA_SURFACES_SESSION set); elsewhere it is skipped.

#include "program_session.h"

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

    // Down the page until the Live Activity card is in the window.
    const QString lockCard = QStringLiteral("lockScreenCard");
    for (int step = 0; step < 40; ++step) {
        const std::optional<QRectF> card = session.shown(lockCard);
        if (card && screen.contains(*card))
            break;
        ASSERT_TRUE(session.scroll(QPointF(640, 600), 3));
        QThread::msleep(200);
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
