// The usage surface drawn offscreen in every placement for a Codex snapshot, a Claude snapshot and
// no usage at all: its items found by object name, their geometry checked, screenshots saved.

#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/usage_views/codex_usage_drawing_items.h"
#include "VelmoraRelay/usage_views/codex_usage_surface_view_model.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include "support/qml_offscreen.h"
#include "usage_fixtures.h"
#include "usage_stores.h"
#include "usage_view_scene.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include "VelmoraRelay/view_kit/velmora_text_line.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace usage_fixtures;
using testing::QmlOffscreen;

// The order gives the hosts their places from left to right in the scene and is the order in which
// the loops visit them. The width given in load counts on exactly three entries.
const VelmoraSurfaceID kSurfaces[] = {VelmoraSurfaceID::paceCompare, VelmoraSurfaceID::runway,
                                      VelmoraSurfaceID::resetProjection};

// GoogleTest builds a new fixture for each test, so stores, clock and window start afresh and a
// language or colour written by one test belongs to that test's stores. Within a test, load can be
// called repeatedly; each call puts a new scene in the same view, so item and model pointers have
// to be fetched again after it.
class UsageSurfaceView : public ::testing::Test {
protected:
    // Runs before the test body, so the engine has the symbol images in place by the time the
    // first scene is loaded.
    void SetUp() override { velmora_symbol_image::install(view.engine()); }

    // The name has to match the objectName that usageScene writes, "host_" followed by the
    // surface's number.
    QQuickItem* host(VelmoraSurfaceID id) const { return view.find(QStringLiteral("host_%1").arg(int(id))); }
    // The host's "surface" property leads to the surface item and that item's "viewModel" property
    // to the model, both read by name through the meta-object system. A scene must be loaded
    // first. The cast gives null for an object of another class, which load checks for.
    CodexUsageSurfaceViewModel* modelOf(VelmoraSurfaceID id) const
    {
        QQuickItem* surface = host(id)->property("surface").value<QQuickItem*>();
        return qobject_cast<CodexUsageSurfaceViewModel*>(surface->property("viewModel").value<QObject*>());
    }
    // The first item below the host, in the visual tree (delegates and loaded views included).
    static QQuickItem* below(QQuickItem* item, const QString& name)
    {
        // Depth first: a child is compared before its own descendants, and those before the next
        // sibling. It follows childItems() and not QObject children, because an item made by a
        // delegate need not be a QObject child of the item that shows it. The starting item itself
        // is not compared, and null means that nothing below it has the name, which several tests
        // use as proof of absence.
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = below(child, name))
                return found;
        }
        return nullptr;
    }
    // Names such as usageHeader occur once in every surface, so a search has to start at one host
    // to find that surface's item.
    QQuickItem* inHost(VelmoraSurfaceID id, const QString& name) const { return below(host(id), name); }

    // Loads the placement with the state on every surface and lets the view models and the QML
    // agree on the sizes (each new size asks for one more recomputation).
    void load(const Placement& placement, const std::optional<VelmoraContentState>& content)
    {
        // The three hosts stand side by side: 48 is the left margin of 12, two gaps of 12 and 12
        // more on the right. The function returns void because the ASSERT macros need that.
        ASSERT_TRUE(view.loadSource(usageScene(placement, QList<VelmoraSurfaceID>(std::begin(kSurfaces), std::end(kSurfaces))), {}, QSize(3 * 762 + 48, 430)))
            << view.errors().join(u'\n').toStdString();
        for (const VelmoraSurfaceID id : kSurfaces) {
            CodexUsageSurfaceViewModel* model = modelOf(id);
            ASSERT_NE(model, nullptr);
            // The clock goes in before the content, so that the content is judged at the fixture's
            // fixed time and ages such as "2h ago" come out the same on every run.
            model->setClock(&clock);
            model->setContentState(content);
        }
        settle();
    }
    // Needed after every change whose effect is read from QML items. It renders and handles events
    // until a whole pass adds no refresh to any of the three models. If they still refresh after
    // 20 passes it returns without a failure, and the checks that follow see the state reached by
    // then.
    void settle()
    {
        for (int pass = 0; pass < 20; ++pass) {
            int before = 0;
            // The counts are summed over the surfaces, so one surface that is still recomputing
            // keeps the loop going for all three.
            for (const VelmoraSurfaceID id : kSurfaces)
                before += modelOf(id)->refreshCount();
            // A frame polishes the layouts (their sizes feed the view models back), whatever the
            // window's own frame timer has got to.
            view.grab();
            // Comes after the grab so that events posted while the frame was laid out are handled
            // before the refreshes are counted again.
            QCoreApplication::processEvents();
            int after = 0;
            for (const VelmoraSurfaceID id : kSurfaces)
                after += modelOf(id)->refreshCount();
            // Passes 0 and 1 never end the loop, so at least three frames are drawn. A quiet first
            // pass proves little, since its layout may be what asks for the next refresh.
            if (after == before && pass > 1)
                return;
        }
    }

    // The item's rectangle in the host's coordinates.
    QRectF rectIn(VelmoraSurfaceID id, QQuickItem* item) const
    {
        // Items sit under different parents, so their own x and y cannot be compared. Mapping them
        // to the host gives one coordinate system for the overlap and containment checks.
        return item->mapRectToItem(host(id), QRectF(0, 0, item->width(), item->height()));
    }
    void expectInside(VelmoraSurfaceID id, const QString& name, const char* context) const
    {
        // A missing item fails here and ends this helper, with the name and context in the
        // message.
        QQuickItem* item = inHost(id, name);
        ASSERT_NE(item, nullptr) << name.toStdString() << " " << context;
        const QRectF bounds(0, 0, host(id)->width(), host(id)->height());
        const QRectF rect = rectIn(id, item);
        // Half a point of slack allows for rounding: in a host 364 wide, x from -0.5 to 364.5
        // passes. QRectF::contains is false for a rectangle without width or height, so a
        // collapsed item fails as well. Visibility is not looked at, so tests that care about it
        // check isVisible() themselves.
        EXPECT_TRUE(bounds.adjusted(-0.5, -0.5, 0.5, 0.5).contains(rect))
            << name.toStdString() << " " << context << " at " << rect.x() << "," << rect.y() << " " << rect.width()
            << "x" << rect.height() << " in " << bounds.width() << "x" << bounds.height();
    }

    // Declared before the view and therefore destroyed after it: members go in reverse order, so
    // the stores and the clock outlive the scene whose models hold a pointer to the clock.
    UsageStores stores;
    // The clock counts in milliseconds while kNow is in seconds, hence the factor.
    ManualClock clock{kNow * 1000};
    QmlOffscreen view;
};

// Walks the six placements with one snapshot and checks which parts each has room for. Families 0
// to 3 are the home widgets. The lock screen and the island share family -1, so conditions that
// must tell those two apart compare the placement's name.
TEST_F(UsageSurfaceView, CodexSnapshotInEveryPlacement)
{
    for (const Placement& placement : kPlacements) {
        load(placement, state(codexSnapshot(), AgentProvider::codex));
        const std::string context = placement.name;
        view.saveScreenshot(QStringLiteral("usage_surface_codex_%1").arg(QLatin1String(placement.name)));

        // Pace lanes: one lane per window, stacked without overlap inside the lanes area.
        QQuickItem* five = inHost(VelmoraSurfaceID::paceCompare, QStringLiteral("paceLane_fiveHour"));
        QQuickItem* week = inHost(VelmoraSurfaceID::paceCompare, QStringLiteral("paceLane_week"));
        // Ends the test when a lane is missing, because both pointers are dereferenced below.
        ASSERT_TRUE(five && week) << context;
        const QRectF fiveRect = rectIn(VelmoraSurfaceID::paceCompare, five);
        const QRectF weekRect = rectIn(VelmoraSurfaceID::paceCompare, week);
        EXPECT_GT(fiveRect.height(), 0) << context;
        // The slack of 0.01 absorbs floating-point error where one lane ends exactly at the start
        // of the next.
        EXPECT_LE(fiveRect.bottom(), weekRect.top() + 0.01) << context;
        expectInside(VelmoraSurfaceID::paceCompare, QStringLiteral("paceLane_week"), placement.name);
        auto* bar = inHost(VelmoraSurfaceID::paceCompare, QStringLiteral("paceLaneBar_fiveHour"));
        ASSERT_NE(bar, nullptr);
        // The bar spans the whole lane, so it does not share its line with the label or the value.
        EXPECT_NEAR(bar->width(), five->width(), 0.01) << context;
        expectInside(VelmoraSurfaceID::paceCompare, QStringLiteral("paceLaneBar_week"), placement.name);
        QQuickItem* summary = inHost(VelmoraSurfaceID::paceCompare, QStringLiteral("paceLanesSummaryRow"));
        // Family -1 fails the first comparison, so the lock screen has to be named. The summary is
        // thus expected everywhere but in the small widget and the island.
        const bool large = placement.family >= 1 || QLatin1String(placement.name) == QLatin1String("lockScreen");
        EXPECT_EQ(summary->isVisible(), large) << context;
        if (large)
            EXPECT_EQ(inHost(VelmoraSurfaceID::paceCompare, QStringLiteral("paceLanesSummary"))->property("text").toString(),
                      QStringLiteral("2 OVER PACE"));

        // Runway: the chart has at least its minimum height, and the caption lands below it.
        QQuickItem* chartArea = inHost(VelmoraSurfaceID::runway, QStringLiteral("runwayChartArea"));
        ASSERT_NE(chartArea, nullptr);
        // The condition before the question mark is the whole "or": 36 points suffice for the
        // small widget and the island, 40 are required in the other four placements.
        EXPECT_GE(chartArea->height(), placement.family == 0 || QLatin1String(placement.name) == "dynamicIsland" ? 36 : 40)
            << context;
        expectInside(VelmoraSurfaceID::runway, QStringLiteral("runwayChartArea"), placement.name);
        expectInside(VelmoraSurfaceID::runway, QStringLiteral("runwayLanding"), placement.name);
        EXPECT_EQ(inHost(VelmoraSurfaceID::runway, QStringLiteral("runwayLanding"))->property("text").toString(),
                  QStringLiteral("runs out early"));
        // Families 2 and 3 are the large and extra-large widgets; in the other placements the row
        // exists but is hidden.
        EXPECT_EQ(inHost(VelmoraSurfaceID::runway, QStringLiteral("runwayProjectionRow"))->isVisible(),
                  placement.family == 2 || placement.family == 3)
            << context;

        // Reset projection: the week window's 120 % headline.
        QQuickItem* headline = inHost(VelmoraSurfaceID::resetProjection, QStringLiteral("resetProjectionHeadline"));
        ASSERT_NE(headline, nullptr);
        EXPECT_EQ(headline->property("text").toString(), QStringLiteral("120%"));
        expectInside(VelmoraSurfaceID::resetProjection, QStringLiteral("resetProjectionHeadline"), placement.name);
        // True for family -1 too, so the detail is hidden in the small home widget alone.
        EXPECT_EQ(inHost(VelmoraSurfaceID::resetProjection, QStringLiteral("resetProjectionDetail"))->isVisible(),
                  placement.family != 0)
            << context;

        // The header's remaining label: the runway shows it in the larger placements.
        QQuickItem* remaining = inHost(VelmoraSurfaceID::runway, QStringLiteral("usageHeaderRemaining"));
        // The text is checked in every placement, even where the label is hidden, because a hidden
        // item keeps its properties. 38% left is what remains of 62% used.
        EXPECT_EQ(remaining->property("text").toString(), QStringLiteral("38% left"));
        EXPECT_EQ(remaining->isVisible(), placement.family != 0 && QLatin1String(placement.name) != "dynamicIsland")
            << context;
        // Null and not merely invisible: with usage at hand the unavailable view is not in the
        // item tree at all.
        EXPECT_EQ(inHost(VelmoraSurfaceID::runway, QStringLiteral("usageUnavailableView")), nullptr);
    }
}

// Three windows in place of two, which makes the lanes area tighter, with a mix of over and under
// pace so that the surfaces show different outcomes from one snapshot.
TEST_F(UsageSurfaceView, ClaudeSnapshotInEveryPlacement)
{
    for (const Placement& placement : kPlacements) {
        load(placement, state(claudeSnapshot(), AgentProvider::claude));
        const std::string context = placement.name;
        view.saveScreenshot(QStringLiteral("usage_surface_claude_%1").arg(QLatin1String(placement.name)));

        // Starts above the host's top edge so that the first lane, which has none before it,
        // passes the comparison.
        double lastBottom = -1;
        // The array is the expected order from top to bottom: "today" comes after "week", although
        // it is the shorter window. Each lane must begin at or below the end of the one before.
        for (const char* id : {"fiveHour", "week", "today"}) {
            QQuickItem* lane = inHost(VelmoraSurfaceID::paceCompare, QStringLiteral("paceLane_%1").arg(QLatin1String(id)));
            ASSERT_NE(lane, nullptr) << id << " " << context;
            const QRectF rect = rectIn(VelmoraSurfaceID::paceCompare, lane);
            EXPECT_GE(rect.top(), lastBottom - 0.01) << id << " " << context;
            lastBottom = rect.bottom();
            expectInside(VelmoraSurfaceID::paceCompare, QStringLiteral("paceLane_%1").arg(QLatin1String(id)), placement.name);
        }
        // The week lane is 12 points over pace: the over-pace colour, not red.
        const QString weekValue = placement.family == 0 || QLatin1String(placement.name) == "dynamicIsland"
                                      ? QStringLiteral("OVER 12%")
                                      : QStringLiteral("12% OVER PACE");
        QQuickItem* value = inHost(VelmoraSurfaceID::paceCompare, QStringLiteral("paceLaneValue_week"));
        EXPECT_EQ(value->property("text").toString(), weekValue) << context;
        // Compared with the default preferences, as this test stores no colour choice.
        EXPECT_EQ(value->property("color").value<QColor>(), VelmoraWidgetColorPreferences::defaults().overPaceDisplayColor());

        // The runway follows the five-hour window, under pace.
        EXPECT_EQ(inHost(VelmoraSurfaceID::runway, QStringLiteral("runwayLanding"))->property("text").toString(),
                  QStringLiteral("lands at 40%"));
        // The projection follows the week window: 124 %.
        EXPECT_EQ(inHost(VelmoraSurfaceID::resetProjection, QStringLiteral("resetProjectionHeadline"))->property("text").toString(),
                  QStringLiteral("124%"));
        // Larger widgets list further windows below the headline. Nothing is asserted about this
        // row in the smaller placements.
        if (placement.family >= 2)
            EXPECT_NE(inHost(VelmoraSurfaceID::resetProjection, QStringLiteral("resetProjectionRow_today")), nullptr) << context;
    }
}

// A state without a snapshot still has to give a complete card: the header stays and the status
// and message take the place of the drawing, on all three surfaces and in all six placements.
TEST_F(UsageSurfaceView, UnavailableInEveryPlacement)
{
    for (const Placement& placement : kPlacements) {
        load(placement, state(std::nullopt));
        const std::string context = placement.name;
        view.saveScreenshot(QStringLiteral("usage_surface_unavailable_%1").arg(QLatin1String(placement.name)));
        for (const VelmoraSurfaceID id : kSurfaces) {
            QQuickItem* unavailable = inHost(id, QStringLiteral("usageUnavailableView"));
            ASSERT_NE(unavailable, nullptr) << context;
            EXPECT_EQ(inHost(id, QStringLiteral("usageUnavailableStatus"))->property("text").toString(),
                      QStringLiteral("UNAVAILABLE"));
            EXPECT_EQ(inHost(id, QStringLiteral("usageUnavailableMessage"))->property("text").toString(),
                      QStringLiteral("Awaiting this PC"));
            expectInside(id, QStringLiteral("usageUnavailableStatus"), placement.name);
            expectInside(id, QStringLiteral("usageUnavailableMessage"), placement.name);
            // The unavailable view takes the space under the header, and nothing of a kind's view is left.
            QQuickItem* header = inHost(id, QStringLiteral("usageHeader"));
            EXPECT_TRUE(header->isVisible()) << context;
            EXPECT_GE(rectIn(id, unavailable).top(), rectIn(id, header).bottom() - 0.01) << context;
            // The views for a kind of surface must be gone from the tree, whereas the last-known
            // note stays in it and is hidden.
            EXPECT_EQ(inHost(id, QStringLiteral("paceLanesView")), nullptr);
            EXPECT_EQ(inHost(id, QStringLiteral("runwayChart")), nullptr);
            EXPECT_FALSE(inHost(id, QStringLiteral("Usage.LastKnown"))->isVisible());
            // Just the ending is compared, because the summary's beginning depends on the surface.
            EXPECT_TRUE(modelOf(id)->accessibilitySummary().endsWith(QStringLiteral(", usage unavailable")));
        }
    }
}

// Old usage is still worth showing, so the surfaces keep their drawing and add a note on its age
// instead of switching to the unavailable view.
TEST_F(UsageSurfaceView, StaleUsageKeepsDrawingWithTheLastKnownNote)
{
    CodexUsageSnapshot stale = codexSnapshot();
    // One window's reset is a minute in the past while the other window is left as the fixture
    // made it.
    stale.windows[1].resetAtEpochSeconds = kNow - 60;
    // The note's age is counted from this time: 2 * 3600 = 7200 seconds before the clock's now
    // reads "2h ago".
    stale.generatedAtEpochSeconds = kNow - 2 * 3600;
    load(kPlacements[2], state(stale));
    view.saveScreenshot(QStringLiteral("usage_surface_stale_homeLarge"));
    for (const VelmoraSurfaceID id : kSurfaces) {
        QQuickItem* note = inHost(id, QStringLiteral("Usage.LastKnown"));
        ASSERT_TRUE(note->isVisible());
        EXPECT_EQ(note->property("text").toString(), QStringLiteral("Last known · 2h ago"));
        expectInside(id, QStringLiteral("Usage.LastKnown"), "stale");
        EXPECT_EQ(inHost(id, QStringLiteral("usageUnavailableView")), nullptr);
    }
}

TEST_F(UsageSurfaceView, ASampleShowsItsMarkerBesideTheTitle)
{
    CodexUsageSnapshot sample = codexSnapshot();
    sample.isSample = true;
    load(kPlacements[1], state(sample));
    view.saveScreenshot(QStringLiteral("usage_surface_sample_homeMedium"));
    for (const VelmoraSurfaceID id : kSurfaces) {
        QQuickItem* detail = inHost(id, QStringLiteral("usageHeaderDetail"));
        ASSERT_TRUE(detail->isVisible());
        EXPECT_EQ(detail->property("text").toString(), QStringLiteral("PREVIEW"));
        QQuickItem* title = inHost(id, QStringLiteral("usageHeaderTitle"));
        // Asks for a gap of 8 points between title and marker, less 0.01 for floating-point error.
        EXPECT_GE(rectIn(id, detail).left(), rectIn(id, title).right() + 7.99);
        expectInside(id, QStringLiteral("usageHeaderDetail"), "sample");
    }
    // Live usage has no detail.
    modelOf(VelmoraSurfaceID::runway)->setContentState(state(codexSnapshot()));
    // The model was changed directly, without load, so the items need their frames and events
    // before they are read.
    settle();
    EXPECT_FALSE(inHost(VelmoraSurfaceID::runway, QStringLiteral("usageHeaderDetail"))->isVisible());
}

// Guards two savings: an unchanged state costs no painting, and a changed one reuses the existing
// items. Both rest on pointers and a paint count taken before the changes, so the scene must not
// be loaded again in between.
TEST_F(UsageSurfaceView, ANewStateRedrawsTheBarsWithoutMakingNewLanes)
{
    load(kPlacements[1], state(codexSnapshot()));
    auto* bar = qobject_cast<CodexPaceLaneBarItem*>(inHost(VelmoraSurfaceID::paceCompare, QStringLiteral("paceLaneBar_week")));
    ASSERT_NE(bar, nullptr);
    // Brings any outstanding painting to an end, so that it is not counted against the states set
    // below.
    view.grab();
    const int painted = bar->paintCount();
    QQuickItem* lane = inHost(VelmoraSurfaceID::paceCompare, QStringLiteral("paceLane_week"));

    // The same state again: the bar is not painted again.
    modelOf(VelmoraSurfaceID::paceCompare)->setContentState(state(codexSnapshot()));
    settle();
    view.grab();
    // settle has drawn at least three frames by now, and the grab one more, yet the count stands
    // still: frames alone do not repaint the bar.
    EXPECT_EQ(bar->paintCount(), painted);

    // More usage in the week: the same lane and bar take the new share and paint once more.
    CodexUsageSnapshot more = codexSnapshot();
    // Index 1 is the week window, the one whose lane and bar are held above.
    more.windows[1].usedFraction = 0.9;
    modelOf(VelmoraSurfaceID::paceCompare)->setContentState(state(more));
    settle();
    view.grab();
    // Compares addresses: a lane that was destroyed and made again would show the same text and
    // still fail here.
    EXPECT_EQ(inHost(VelmoraSurfaceID::paceCompare, QStringLiteral("paceLane_week")), lane);
    EXPECT_DOUBLE_EQ(bar->usedFraction(), 0.9);
    // Exactly one more, although several frames were drawn, so the new share is painted once and
    // not once per frame.
    EXPECT_EQ(bar->paintCount(), painted + 1);
}

// No state is set and no scene loaded after the colour is stored, so the new colour can reach the
// item just by the surface following the preference store.
TEST_F(UsageSurfaceView, AChangeOfTheWidgetColoursRecolorsTheSurface)
{
    load(kPlacements[1], state(codexSnapshot()));
    QQuickItem* value = inHost(VelmoraSurfaceID::paceCompare, QStringLiteral("paceLaneValue_week"));
    EXPECT_EQ(value->property("color").value<QColor>(), VelmoraSystemColor::orange());
    const VelmoraWidgetColorPreferences sunset = VelmoraWidgetColorPreferences::preset(VelmoraWidgetColorScheme::sunset);
    // has_value() says that the write succeeded. Without that check a failed write would look like
    // a surface that ignores the change.
    ASSERT_TRUE(stores.suite->set(VelmoraWidgetColorPreferences::storageKey(), sunset.storedValue()).has_value());
    settle();
    EXPECT_EQ(value->property("color").value<QColor>(), sunset.overPaceDisplayColor());
    // The model's colour identity is the stored text itself, so a different stored choice gives a
    // different identity.
    EXPECT_EQ(modelOf(VelmoraSurfaceID::paceCompare)->colorIdentity(), sunset.storedValue());
}

// Hides and shows the window to see the timeline stop and start again, then recomputes by hand
// instead of waiting for a real minute to pass.
TEST_F(UsageSurfaceView, TheMinuteTimelineRunsOnlyWhileTheWindowIsShown)
{
    load(kPlacements[1], state(codexSnapshot()));
    CodexUsageSurfaceViewModel* model = modelOf(VelmoraSurfaceID::runway);
    EXPECT_TRUE(model->timelineRunning());
    view.window()->hide();
    settle();
    EXPECT_FALSE(model->timelineRunning());
    view.window()->show();
    settle();
    EXPECT_TRUE(model->timelineRunning());
    // A tick recomputes at the clock's new time: the week's elapsed share moves on.
    const double before = model->runway().value(QStringLiteral("elapsedFraction")).toDouble();
    // The manual clock moves when told to, so the later share comes from this hour alone.
    // refresh() then does the recomputation that a tick would ask for.
    clock.advance(std::chrono::hours(1));
    model->refresh();
    EXPECT_GT(model->runway().value(QStringLiteral("elapsedFraction")).toDouble(), before);
}

TEST_F(UsageSurfaceView, ThaiAndJapaneseTextsStayInsideTheSmallAndMediumWidgets)
{
    for (const char* language : {"th", "ja"}) {
        // Written before load, so that the scene is built with texts in this language. The longer
        // or taller scripts are then measured at their real size.
        ASSERT_TRUE(stores.standard->set(QStringLiteral("appLanguage"), QString::fromLatin1(language)).has_value());
        for (const Placement& placement : {kPlacements[0], kPlacements[1]}) {
            load(placement, state(claudeSnapshot()));
            const QString context = QStringLiteral("%1 %2").arg(QLatin1String(language), QLatin1String(placement.name));
            view.saveScreenshot(QStringLiteral("usage_surface_claude_%1_%2").arg(QLatin1String(language), QLatin1String(placement.name)));
            for (const char* name : {"paceLaneValue_week", "paceLaneLabel_today", "paceLaneBar_today"})
                expectInside(VelmoraSurfaceID::paceCompare, QString::fromLatin1(name), context.toUtf8().constData());
            // toUtf8() makes a temporary that lives until the end of the whole statement, so the
            // pointer stays valid during the call.
            expectInside(VelmoraSurfaceID::runway, QStringLiteral("runwayLanding"), context.toUtf8().constData());
            expectInside(VelmoraSurfaceID::resetProjection, QStringLiteral("resetProjectionCaption"), context.toUtf8().constData());
            // The texts are the language's own.
            EXPECT_NE(inHost(VelmoraSurfaceID::runway, QStringLiteral("runwayLanding"))->property("text").toString(),
                      QStringLiteral("lands at 40%"))
                << context.toStdString();
        }
    }
}

// The lock screen and the island have no fixed height: the scene binds it to implicitHeight, so
// the height seen here is the one the surface asks for.
TEST_F(UsageSurfaceView, IslandPaceLanesAreAsTallAsTheirWindowsNeed)
{
    // Index 5 is the island: 112 + 7 + 7 = 126.
    load(kPlacements[5], state(claudeSnapshot()));
    // Three windows: 112 points and 7 above and below.
    EXPECT_DOUBLE_EQ(host(VelmoraSurfaceID::paceCompare)->height(), 126);
    // Index 4 is the lock screen, which gives the same three windows a taller card.
    load(kPlacements[4], state(claudeSnapshot()));
    EXPECT_DOUBLE_EQ(host(VelmoraSurfaceID::paceCompare)->height(), 180);
}

// The lanes of a small card (112 points wide) in every language: each lane's label is one line
// beside its value, whole at 11 points where it fits and otherwise a little smaller (never below
// 0.8 of its size); the Vietnamese "now" lane's label was cut at its end. English labels keep 11.
TEST_F(UsageSurfaceView, TheLaneLabelsOfASmallCardFitBesideTheirValuesInEveryLanguage)
{
    const CodexUsageSnapshot usage = snapshot({window(CodexUsageHorizon::focus, 0.3, 0.4, 60),
                                               window(CodexUsageHorizon::fiveHour, 0.33, 0.5, 300),
                                               window(CodexUsageHorizon::today, 0.42, 0.5, 1440),
                                               window(CodexUsageHorizon::week, 0.41, 0.5, 10080)});
    for (const char* language : {"en", "zh-Hans", "ja", "ko", "th", "vi"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(stores.standard->set(QStringLiteral("appLanguage"), QString::fromLatin1(language)).has_value());
        // A bare model without a scene, so the width and height that the QML layout would report
        // are set by hand below.
        CodexUsageSurfaceViewModel model;
        model.setClock(&clock);
        model.setSurfaceID(int(VelmoraSurfaceID::paceCompare));
        model.setFamily(0);
        model.setLanesWidth(112);
        model.setLanesHeight(96);
        model.setContentState(state(usage));
        // Recomputes at once, so the lanes can be read without running the event loop.
        model.refresh();
        ASSERT_EQ(model.laneCount(), 4);
        for (const QVariant& entry : model.lanes()) {
            const QVariantMap lane = entry.toMap();
            const QString label = lane.value(QStringLiteral("label")).toString();
            const double size = lane.value(QStringLiteral("labelPixelSize")).toDouble();
            // The room worked out next holds for a label that shares its line with the value, so
            // an inline lane would make it meaningless.
            ASSERT_FALSE(lane.value(QStringLiteral("isInline")).toBool());
            // What the value leaves over of the card's 112 points after a gap of 4. A value 60
            // points wide, for instance, leaves 48 for the label.
            const double room =
                112 - 4 - measureTextLine(lane.value(QStringLiteral("valueText")).toString(), viewFont(11, QFont::Bold)).width;
            // 0.8 of 11 is 8.8, so 9 is the smallest whole size that keeps to the limit.
            EXPECT_GE(size, 9) << label.toStdString();
            EXPECT_LE(size, 11) << label.toStdString();
            EXPECT_LE(measureTextLine(label, viewFont(size, QFont::DemiBold)).width, room) << label.toStdString();
            if (qstrcmp(language, "en") == 0) {
                EXPECT_EQ(size, 11) << label.toStdString();
            }
        }
    }
}

} // namespace
} // namespace velmora
