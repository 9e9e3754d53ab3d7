// The holographic weave behind the overview of the real program on an X server of its own, with a
// private session bus: the stored style is the weave, the overview's background loads the page
// from its loopback server in the web engine, the page reports its first frame and the dark cover
// lifts; the screen is saved. Runs as the ctest entry "app_holographic_weave_session"
// (VELMORA_HOLOGRAPHIC_WEAVE_SESSION set); elsewhere it is skipped.
#include "program_session.h"

#include <gtest/gtest.h>

#include <algorithm>

using velmora::testing::ProgramSession;
using velmora::testing::probeItems;
using velmora::testing::waitForCondition;

namespace {

// How much the picture varies inside `area`: the spread of its pixels' brightness.
int brightnessSpread(const QImage& image, const QRect& area)
{
    int low = 255;
    int high = 0;
    for (int y = area.top(); y < area.bottom(); y += 5) {
        for (int x = area.left(); x < area.right(); x += 5) {
            const int grey = qGray(image.pixel(x, y));
            low = qMin(low, grey);
            high = qMax(high, grey);
        }
    }
    return high - low;
}

} // namespace

TEST(HolographicWeaveSession, TheOverviewShowsTheWeaveOnceItsPageHasDrawn)
{
    if (!qEnvironmentVariableIsSet("VELMORA_HOLOGRAPHIC_WEAVE_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_holographic_weave_session";
    ProgramSession::Options options;
    options.tab = QStringLiteral("overview");
    options.prepare = [](const QString&, velmora::DefaultsStore& defaults) {
        return bool(defaults.set(QStringLiteral("atmosphereStyle"), QStringLiteral("holographic-weave")));
    };
    ProgramSession session(options);
    if (!session.problem.isEmpty())
        GTEST_SKIP() << session.problem.toStdString();
    ASSERT_TRUE(session.placeWindow(1280, 800)) << "no main window";

    const QString view = QStringLiteral("VelmoraHolographicWeaveView");
    const QString cover = QStringLiteral("VelmoraHolographicWeaveCover");
    ASSERT_TRUE(waitForCondition([&] { return session.shown(view).has_value(); }, 90))
        << "the weave's view does not show: " << session.describe(view).toStdString() << session.programLog().toStdString();
    // The cover is there from the start and goes once the page reported its frame.
    ASSERT_TRUE(waitForCondition(
        [&] {
            const auto items = probeItems(session.probePath, cover);
            return !items.isEmpty() && std::none_of(items.begin(), items.end(), [](const auto& i) { return i.shows; });
        },
        180))
        << "the cover stayed: " << session.describe(cover).toStdString() << session.programLog().toStdString();
    EXPECT_TRUE(session.programLog().contains(QStringLiteral("Holographic Weave frame ready (content: off; headline: Made for the work ahead;")))
        << session.programLog().toStdString();

    const QRectF weave = *session.shown(view);
    QImage screen;
    // The web engine's frames reach the window on their own schedule.
    ASSERT_TRUE(waitForCondition(
        [&] {
            screen = session.screenshot(QStringLiteral("holographic_weave_session_overview"));
            return !screen.isNull() && brightnessSpread(screen, weave.toRect().intersected(screen.rect())) > 40;
        },
        90))
        << "the weave does not show on the screen";
}
