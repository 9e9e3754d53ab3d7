/*
 * Loads the Dynamic Island and lock screen previews offscreen and checks item geometry, model
 * values and rendered pixels. Except for the ring test, which opens a small scene of its own, the
 * fixture tests share one path: a content state goes to load(), which publishes it through the
 * relay, opens the QML host and hands the model a clock and preferences, after which the test
 * looks items up by objectName. The clock is a manual one, so ages and freshness windows do not
 * drift while a scene is drawn. The two plain tests call velmora_island functions directly and
 * need no scene.
 */
#include "VelmoraRelay/island/velmora_activity_timeline_driver.h"
#include "VelmoraRelay/island/velmora_beacon_ring_item.h"
#include "VelmoraRelay/island/velmora_compact_glyph_item.h"
#include "VelmoraRelay/island/velmora_island_preview_model.h"

#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"

#include "support/published_state_holder.h"

#include "support/language_scope.h"
#include "support/qml_offscreen.h"
#include "support/scene_node_counter.h"
#include "usage_views/usage_fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

using namespace velmora;
using velmora::testing::QmlOffscreen;
using Complication = VelmoraIslandPreferences::Complication;

namespace {

// The width of these titles matters: with short ones the paintedWidth checks in
// expectNothingOverflows() would pass without any text having to be cut off.
const QString kThaiTitle = QStringLiteral("ปรับปรุงการจัดการข้อผิดพลาดของตัวเชื่อมต่อฐานข้อมูลและเพิ่มการทดสอบการกู้คืนอัตโนมัติ");
const QString kArabicTitle = QStringLiteral("تحسين معالجة الأخطاء في موصل قاعدة البيانات وإضافة اختبارات الاسترداد التلقائي الطويلة");
const QString kLongTitle = QStringLiteral("Refactor the authentication middleware so that every session token is rotated on privilege change");

// The host's surfaceID is a position in allCases(), not the enum's own value. An id that is not in
// the list gives -1, which is also the host property's default.
int surfaceIndex(VelmoraSurfaceID id) { return int(velmora_surface_id::allCases().indexOf(id)); }

// `count` tasks updated and observed over the last hours, of every phase and several providers,
// with long titles in three scripts (one right to left).
VelmoraContentState stateWith(int count, std::int64_t now)
{
    // Five providers and five phases advance together, while the four titles run out of step with
    // them. Task 5 therefore has the first provider and phase again but the second title, and it
    // takes 20 tasks before a whole combination repeats.
    const AgentProvider providers[] = {AgentProvider::claude, AgentProvider::codex, AgentProvider::qoder,
                                       AgentProvider::codebuddy, AgentProvider::grok};
    const QString titles[] = {kLongTitle, kArabicTitle, kThaiTitle, QStringLiteral("Fix flaky test")};
    QList<CodexTaskSnapshot> tasks;
    for (int i = 0; i < count; ++i) {
        CodexTaskSnapshot t;
        t.id = QStringLiteral("task-%1").arg(i);
        t.title = titles[i % 4];
        t.phase = CodexTaskPhase(i % 5);
        t.provider = providers[i % 5];
        // Ages start at 45 seconds and grow by 700 per task: task 0 is under a minute old, task 2
        // is 1445 seconds old and task 29 is 20345 seconds, a little over five and a half hours.
        t.updatedAtEpochSeconds = now - 45 - i * 700;
        // The window spans `now`, so all tasks count as freshly observed however old their last
        // update is. It runs out 55 seconds later, which matters to a test that moves the clock.
        t.observation = AgentTaskObservation{now - 5, now + 55};
        tasks.append(t);
    }
    VelmoraContentStateDetails details;
    details.generatedAtEpochSeconds = now - 2;
    return VelmoraContentState(tasks, {}, details);
}

QByteArray hostSource()
{
    // The previews sit 16 points in and are 360 wide, so the scene needs 360 + 2 * 16 = 392 points
    // across, the width load() opens it with. The three properties on the root are filled by
    // load() and passed on by bindings.
    return R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Island

Rectangle {
    id: root
    property QtObject relay
    property int surfaceID: -1
    property string placement
    color: VelmoraPalette.canvas
    IslandSurfacePreviews {
        objectName: "previews"
        x: 16; y: 16
        width: 360
        relayModel: root.relay
        surfaceID: root.surfaceID
        placement: root.placement
    }
}
)";
}

// The box of an item in the coordinates of another.
QRectF boxIn(const QQuickItem* item, const QQuickItem* frame)
{
    // The whole box is mapped, not just the origin, so a scale or other transform between the two
    // items is included in the result.
    return item->mapRectToItem(frame, QRectF(0, 0, item->width(), item->height()));
}

// Holds one offscreen scene with the clock and relay that feed it. GoogleTest builds a new fixture
// for each TEST_F, so nothing carries over between tests; within one test load() may run many
// times, and items have to be looked up again after each run.
class IslandPreviewViews : public velmora::test_support::LanguageTest {
protected:
    void SetUp() override
    {
        LanguageTest::SetUp();
        // Has to come before any load(), since the QML is created by this engine and its symbol
        // images are requested from it.
        velmora_symbol_image::install(view.engine());
        // Starts at the real time and then stays there. Tests take `now` from this clock, not from
        // the system, so the states they build and the model agree on the time to the second.
        clock.setNowEpochMilliseconds(SystemClock::shared().nowEpochMilliseconds());
    }

    // Shows `drawn` on the given surface. Leaving out `preferences` passes nullopt to the model,
    // so preferences from an earlier call do not linger; an empty `placement` shows both the
    // island and the lock screen, while "lockScreen" hides the island parts. A failed assertion
    // here ends load() but not the calling test.
    void load(VelmoraSurfaceID surface, const VelmoraContentState& drawn,
              const std::optional<VelmoraIslandPreferences>& preferences = std::nullopt, const QString& placement = {})
    {
        // Published before the QML is opened, so the model already finds the state when the scene
        // binds the relay to it.
        relay.published.setDisplayedState(drawn);
        ASSERT_TRUE(view.loadSource(hostSource(),
                                    {{"surfaceID", surfaceIndex(surface)},
                                     {"placement", placement},
                                     {"relay", QVariant::fromValue(static_cast<QObject*>(&relay))}},
                                    QSize(392, 760)))
            << view.errors().join(u'\n').toStdString();
        // The model is created by the QML itself, so its clock and preferences can only be set
        // once loading has succeeded.
        model()->setClock(&clock);
        model()->setPreferences(preferences);
        // Bindings and layout react to the new clock and preferences through the event loop. The
        // second pass gives work queued during the first a turn as well, before sizes are read.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    VelmoraIslandPreviewModel* model() const
    {
        // Looked up on each call instead of being kept, because another load() brings another
        // scene. Gives null when the previews item is absent or its viewModel is of another type.
        QQuickItem* previews = view.find(QStringLiteral("previews"));
        return previews ? qobject_cast<VelmoraIslandPreviewModel*>(previews->property("viewModel").value<QObject*>())
                        : nullptr;
    }
    QQuickItem* find(const QString& name) const { return view.find(name); }
    // Collects all items with this name, where find() returns a single one. Names do repeat:
    // constrainedPiece0 occurs in both the limited and the minimal preview, so `below` narrows the
    // search to one of them. A null `below` searches from the scene's root.
    QList<QQuickItem*> findAll(const QString& name, QQuickItem* below = nullptr) const
    {
        QList<QQuickItem*> found;
        // Walks the tree breadth first, level by level, starting with the top item itself, so that
        // one can match too. Visibility is not looked at; callers that care test it themselves.
        for (QList<QQuickItem*> pending{below ? below : view.root()}; !pending.isEmpty();) {
            QQuickItem* item = pending.takeFirst();
            if (item->objectName() == name)
                found << item;
            pending.append(item->childItems());
        }
        return found;
    }

    // Every drawn piece, row and cell stays inside the preview that holds it.
    void expectNothingOverflows(const char* where)
    {
        // Names the surface and task count in each failure below, since this helper runs for many
        // combinations and its line numbers alone would not tell them apart.
        SCOPED_TRACE(where);
        struct Holder {
            const char* preview;
            QStringList pieces;
        };
        const Holder holders[] = {
            {"compactIslandPreview", {QStringLiteral("compactLeftPiece"), QStringLiteral("compactRightPiece")}},
            {"limitedCompactIslandPreview", {QStringLiteral("constrainedPiece0"), QStringLiteral("constrainedPiece1")}},
            {"minimalIslandPreview", {QStringLiteral("constrainedPiece0"), QStringLiteral("constrainedPiece1")}},
        };
        for (const Holder& holder : holders) {
            QQuickItem* preview = find(QLatin1String(holder.preview));
            ASSERT_NE(preview, nullptr) << holder.preview;
            // With a placement of "lockScreen" the island previews exist but are hidden, and their
            // geometry is then of no interest.
            if (!preview->isVisible())
                continue;
            const QRectF bounds(0, 0, preview->width(), preview->height());
            for (const QString& name : holder.pieces)
                for (QQuickItem* piece : findAll(name, preview)) {
                    // A side without content keeps its piece at width 0, as the right side of the
                    // beacon surface does.
                    if (piece->width() == 0)
                        continue;
                    // Measured in the preview's own coordinates, so nested offsets are already
                    // added up. The hundredth of a point allowed on each side absorbs rounding
                    // from fractional positions such as 4.5.
                    const QRectF box = boxIn(piece, preview);
                    EXPECT_TRUE(bounds.adjusted(-0.01, -0.01, 0.01, 0.01).contains(box))
                        << holder.preview << " " << name.toStdString() << " at " << box.x() << "," << box.y() << " "
                        << box.width() << "x" << box.height();
                    // A piece exposes the element it drew as `item`. Only text has a paintedWidth,
                    // so that property tells text from drawings; text wider than its item would
                    // run past it even though the item's box fits.
                    auto* text = piece->property("item").value<QQuickItem*>();
                    if (text && text->property("paintedWidth").isValid()) {
                        EXPECT_LE(text->property("paintedWidth").toDouble(), text->width() + 0.5) << name.toStdString();
                    }
                }
        }
        QQuickItem* card = find(QStringLiteral("lockScreenCard"));
        ASSERT_NE(card, nullptr);
        for (const char* name : {"islandTaskTitle", "islandTaskAge", "islandProviderBadge", "islandActivitySummary",
                                 "islandExpandedHeader"}) {
            for (QQuickItem* item : findAll(QLatin1String(name), card)) {
                if (!item->isVisible())
                    continue;
                // The card keeps 16 points free at the left and right; 15.9 leaves a tenth for
                // rounding. On a card 360 wide, content must therefore lie between 15.9 and 344.1.
                const QRectF box = boxIn(item, card);
                EXPECT_GE(box.left(), 15.9) << name;
                EXPECT_LE(box.right(), card->width() - 15.9) << name << " ends at " << box.right();
                if (item->property("paintedWidth").isValid()) {
                    EXPECT_LE(item->property("paintedWidth").toDouble(), item->width() + 0.5) << name;
                }
            }
        }
        // Cell names run from 0 to 5 and exist only on surfaces with the time grid. Elsewhere
        // findAll() returns nothing and the loop checks nothing.
        for (int i = 0; i < 6; ++i)
            for (QQuickItem* cell : findAll(QStringLiteral("beaconTimeCell%1").arg(i))) {
                EXPECT_EQ(cell->width(), 54);
                EXPECT_LE(cell->property("paintedWidth").toDouble(), 54.5);
            }
    }

    QmlOffscreen view;
    ManualClock clock;
    velmora::testing::PublishedStateHolder relay;
};

} // namespace

TEST(IslandViewTable, NamesTheSurfacesTheIslandCanShow)
{
    for (VelmoraSurfaceID id : velmora_surface_id::allCases()) {
        SCOPED_TRACE(rawValue(id).toStdString());
        // A surface needs a catalog entry and at least one of the two places to be shown; support
        // without an entry is not enough.
        const bool shown = velmora_surface_id::hasCatalogEntry(id) &&
                           (velmora_surface_id::supportsDynamicIsland(id) ||
                            velmora_surface_id::supportsLockScreenLiveActivity(id));
        const QUrl url = velmora_island::viewURL(id);
        EXPECT_EQ(!url.isEmpty(), shown);
        if (shown) {
            EXPECT_EQ(url, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Island/IslandSurfacePreviews.qml")));
        }
    }
    // Fixed results for one surface of each kind. The loop alone compares two computed answers and
    // would also pass if no surface were shown at all.
    EXPECT_FALSE(velmora_island::viewURL(VelmoraSurfaceID::beacon).isEmpty());
    EXPECT_TRUE(velmora_island::viewURL(VelmoraSurfaceID::resetCredits).isEmpty());
}

TEST_F(IslandPreviewViews, EveryPreviewKindWithZeroOneThreeAndThirtyTasks)
{
    const VelmoraSurfaceID surfaces[] = {VelmoraSurfaceID::beaconTimes, VelmoraSurfaceID::activeAgents,
                                         VelmoraSurfaceID::beacon, VelmoraSurfaceID::dailyBudget};
    for (VelmoraSurfaceID surface : surfaces) {
        // Zero covers the empty state, one and three leave places unfilled, and thirty exceeds
        // what the previews have room for. With four surfaces this makes 16 scenes.
        for (int count : {0, 1, 3, 30}) {
            const std::string where = rawValue(surface).toStdString() + " " + std::to_string(count);
            SCOPED_TRACE(where);
            load(surface, stateWith(count, clock.nowEpochSeconds()));
            VelmoraIslandPreviewModel* m = model();
            ASSERT_NE(m, nullptr);
            EXPECT_TRUE(m->hasView());
            EXPECT_TRUE(m->showsDynamicIsland());
            EXPECT_TRUE(m->showsLockScreen());

            QQuickItem* compact = find(QStringLiteral("compactIslandPreview"));
            ASSERT_NE(compact, nullptr);
            // The island's frames are fixed: the same numbers must hold for 0 and for 30 tasks, so
            // content has to adapt to the frame and not the other way round.
            EXPECT_EQ(compact->width(), 188);
            EXPECT_EQ(compact->height(), 37);
            EXPECT_EQ(find(QStringLiteral("limitedCompactIslandPreview"))->width(), 84);
            EXPECT_EQ(find(QStringLiteral("minimalIslandPreview"))->width(), 44);
            QQuickItem* expanded = find(QStringLiteral("expandedIslandPreview"));
            ASSERT_NE(expanded, nullptr);
            EXPECT_EQ(expanded->width(), 360);
            QQuickItem* lock = find(QStringLiteral("lockScreenPreview"));
            ASSERT_NE(lock, nullptr);
            // Only a minimum, because the lock screen preview takes its height from its card,
            // which differs between surfaces.
            EXPECT_GE(lock->height(), 148);
            expectNothingOverflows(where.c_str());

            // The name contains surface and count, so that no screenshot of this test replaces
            // another.
            const QString name = QStringLiteral("island-%1-%2-tasks").arg(rawValue(surface)).arg(count);
            EXPECT_FALSE(view.saveScreenshot(name).isEmpty());
        }
    }
}

TEST_F(IslandPreviewViews, FramesFollowTheVariant)
{
    const std::int64_t now = clock.nowEpochSeconds();
    load(VelmoraSurfaceID::beacon, stateWith(3, now));
    EXPECT_EQ(find(QStringLiteral("expandedIslandPreview"))->height(), 142);
    // The beacon variant: the ring on the left at inset 3.5, nothing on the right.
    QQuickItem* left = find(QStringLiteral("compactLeftPiece"));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->x(), 3.5);
    EXPECT_EQ(left->width(), 28);
    // Centred in the 37-point capsule: a 28-point ring leaves 9 points, 4.5 above and 4.5 below.
    EXPECT_EQ(left->y(), (37 - 28) / 2.0);
    EXPECT_EQ(find(QStringLiteral("compactRightPiece"))->width(), 0);

    load(VelmoraSurfaceID::beaconTimes, stateWith(3, now));
    QQuickItem* times = find(QStringLiteral("islandBeaconTimesLayout"));
    ASSERT_NE(times, nullptr);
    EXPECT_EQ(times->height(), 76);
    QQuickItem* grid = find(QStringLiteral("islandBeaconTimeGrid"));
    ASSERT_NE(grid, nullptr);
    // Six cells of 54 points share this width, so at most two fit side by side: 2 * 54 leaves 6 of
    // the 114 points between them.
    EXPECT_EQ(grid->width(), 114);
    // The first three cells tell ages, the other three a dash.
    EXPECT_EQ(find(QStringLiteral("beaconTimeCell0"))->property("text").toString(), QStringLiteral("now"));
    // Three tasks fill cells 0 to 2, so cell 5 has none to tell about. Cell 0 reads "now" because
    // the newest task is 45 seconds old, less than a minute.
    EXPECT_EQ(find(QStringLiteral("beaconTimeCell5"))->property("text").toString(), QStringLiteral("\u2014"));

    load(VelmoraSurfaceID::activeAgents, stateWith(3, now));
    EXPECT_EQ(find(QStringLiteral("expandedIslandPreview"))->height(), 156);
    EXPECT_EQ(find(QStringLiteral("islandChatTimesLayout"))->height(), 108);

    // The island switched off: an empty capsule, hidden from accessibility, and a bare disc.
    VelmoraIslandPreferences off;
    off.dynamicIslandEnabled = false;
    load(VelmoraSurfaceID::beacon, stateWith(3, now), off);
    EXPECT_TRUE(model()->compact().value(QStringLiteral("accessibilityHidden")).toBool());
    EXPECT_FALSE(model()->compact().value(QStringLiteral("showsSides")).toBool());
    // The name is searched below the minimal preview only, as the limited one uses the same name
    // for its first piece.
    EXPECT_TRUE(findAll(QStringLiteral("constrainedPiece0"), find(QStringLiteral("minimalIslandPreview"))).isEmpty());

    // Chosen concrete elements: the minimal island offers both, the pair fits its 36 points.
    VelmoraIslandPreferences pair;
    pair.left = Complication::taskBeacons;
    pair.right = Complication::agentCount;
    load(VelmoraSurfaceID::beacon, stateWith(3, now), pair);
    EXPECT_EQ(model()->minimal().value(QStringLiteral("accessibleName")).toString(),
              QStringLiteral("Minimal Dynamic Island preview, Task beacons, Agent count"));
    // The limited preview is 84 points wide and has to hold both chosen elements; exactly one
    // second piece shows that the right one was neither dropped nor drawn twice.
    QQuickItem* limited = find(QStringLiteral("limitedCompactIslandPreview"));
    EXPECT_EQ(findAll(QStringLiteral("constrainedPiece1"), limited).size(), 1);

    // The lock screen only.
    load(VelmoraSurfaceID::beacon, stateWith(1, now), std::nullopt, QStringLiteral("lockScreen"));
    EXPECT_FALSE(find(QStringLiteral("islandCompactRow"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("expandedIslandPreview"))->isVisible());
    EXPECT_TRUE(find(QStringLiteral("lockScreenPreview"))->isVisible());
    EXPECT_EQ(find(QStringLiteral("lockScreenPreview"))->height(), 126 + 32);
}

TEST_F(IslandPreviewViews, TheTimelineRedrawsAtItsEntriesAndStopsWhenHidden)
{
    const std::int64_t now = clock.nowEpochSeconds();
    VelmoraContentState working = stateWith(1, now);
    // Sets phase and window explicitly, so the expected colours below do not hinge on what
    // stateWith() gives its first task.
    working.rosterTasks[0].phase = CodexTaskPhase::thinking;
    working.rosterTasks[0].observation = AgentTaskObservation{now - 10, now + 50};
    VelmoraIslandPreferences counter;
    counter.left = Complication::agentCount;
    load(VelmoraSurfaceID::beacon, working, counter);
    VelmoraIslandPreviewModel* m = model();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->timeline().isRunning());
    // Reads compact() anew on each call. A map kept from before the advance would still hold the
    // old colour.
    const auto leftColour = [&] {
        return m->compact().value(QStringLiteral("left")).toMap().value(QStringLiteral("color")).value<QColor>();
    };
    EXPECT_EQ(leftColour(), VelmoraSystemColor::blue());
    // The next minute: the observation is no longer fresh, the counter turns grey.
    clock.advance(std::chrono::seconds(60));
    // Called by hand, because moving the manual clock does not make a real minute pass for the
    // timeline. The model then evaluates the state at now + 60, which is past the window's end at
    // now + 50.
    m->timeline().advance();
    EXPECT_EQ(leftColour(), srgbColor(0.388, 0.416, 0.459));

    // Hiding the window, not the item, is what has to stop the work: both the timeline and the
    // pulses must rest while nobody can see them.
    view.window()->hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m->timeline().isRunning());
    EXPECT_FALSE(m->pulses());
}

TEST_F(IslandPreviewViews, RingsPulseOncePerNewStateAndKeepOneNode)
{
    // Comes before loadSource() because the source below imports VelmoraTesting and creates a
    // SceneNodeCounter.
    velmora::testing::registerSceneNodeCounter();
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.Island
import VelmoraTesting
Item {
    VelmoraBeaconRingItem { objectName: "ring"; width: 44; height: 44; pulses: true; pulseScale: 1.08 }
    SceneNodeCounter { objectName: "counter" }
}
)",
                                {}, QSize(60, 60)))
        << view.errors().join(u'\n').toStdString();
    auto* ring = qobject_cast<VelmoraBeaconRingItem*>(find(QStringLiteral("ring")));
    auto* counter = dynamic_cast<velmora::testing::SceneNodeCounter*>(find(QStringLiteral("counter")));
    ASSERT_NE(ring, nullptr);
    ASSERT_NE(counter, nullptr);

    // Gives six dots whatever `count` is; the first `count` are blue with a glow, the others faint
    // and without one. Their centres lie at y = 8, 13 and so on to 33, so with a diameter of 6 the
    // last one ends at 36, inside the 44-point ring.
    const auto dots = [](int count) {
        QVariantList list;
        for (int i = 0; i < 6; ++i)
            list.append(QVariantMap{{QStringLiteral("x"), 22.0}, {QStringLiteral("y"), 8.0 + i * 5},
                                    {QStringLiteral("diameter"), 6.0},
                                    {QStringLiteral("color"), i < count ? QColor(Qt::blue) : QColor(255, 255, 255, 40)},
                                    {QStringLiteral("glowColor"), i < count ? QColor(0, 0, 255, 190) : QColor(Qt::transparent)},
                                    {QStringLiteral("glowRadius"), 2.28}});
        return list;
    };
    ring->setDots(dots(0));
    view.grab();
    // Scene nodes are made while a frame is rendered, so each count follows a grab(). The count
    // with no dot lit is the reference: lighting all six, or pulsing, must reuse the nodes and add
    // none.
    const int nodes = counter->count();
    ring->setDots(dots(6));
    view.grab();
    EXPECT_EQ(counter->count(), nodes);

    // The first key is the state it starts with; each new one pulses once.
    ring->setPulseKey(100);
    EXPECT_FALSE(ring->isPulsing());
    ring->setPulseKey(101);
    EXPECT_TRUE(ring->isPulsing());
    view.grab();
    EXPECT_EQ(counter->count(), nodes);
    // Hidden: the pulse stops at rest.
    ring->setVisible(false);
    EXPECT_FALSE(ring->isPulsing());
    EXPECT_EQ(ring->pulsePhase(), 0);
    // A new key that arrives while the ring is hidden starts nothing.
    ring->setPulseKey(102);
    EXPECT_FALSE(ring->isPulsing());
    // Animations off: no pulse.
    ring->setVisible(true);
    ring->setPulses(false);
    ring->setPulseKey(103);
    EXPECT_FALSE(ring->isPulsing());
}

TEST_F(IslandPreviewViews, TheTaskSummaryListsUpToFourTasksWithinItsCard)
{
    for (int count : {0, 1, 3, 30}) {
        SCOPED_TRACE(count);
        load(VelmoraSurfaceID::beacon, stateWith(count, clock.nowEpochSeconds()));
        // load() has already run the event loop for the surface's own variant, so this change
        // needs its own two passes before the card is measured.
        model()->setVariant(VelmoraVariant::resetSignalWidget);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QQuickItem* card = find(QStringLiteral("lockScreenCard"));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->property("color").value<QColor>(), srgbColor(0.025, 0.055, 0.085));
        QQuickItem* summary = find(QStringLiteral("islandTaskSummary"));
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ(boxIn(summary, card).topLeft(), QPointF(16, 16));
        EXPECT_EQ(find(QStringLiteral("islandWaitingText"))->isVisible(), count == 0);
        EXPECT_EQ(find(QStringLiteral("islandTaskList"))->isVisible(), count > 0);
        int rows = 0;
        // Looks for six rows although four are the limit, so a fifth or sixth would be counted and
        // fail the test. For 30 tasks the result must be 4, for 3 tasks 3.
        for (int i = 0; i < 6; ++i)
            rows += int(findAll(QStringLiteral("islandTaskRow%1").arg(i), card).size());
        EXPECT_EQ(rows, std::min(count, 4));
        for (QQuickItem* badge : findAll(QStringLiteral("islandProviderBadge"), card)) {
            EXPECT_EQ(badge->width(), 13);
            EXPECT_EQ(badge->height(), 13);
        }
        // The compact island of the reset widgets: the ring on the left, the counter on the right.
        EXPECT_EQ(model()->compact().value(QStringLiteral("left")).toMap().value(QStringLiteral("kind")).toString(),
                  QStringLiteral("beaconRing"));
        EXPECT_EQ(model()->compact().value(QStringLiteral("right")).toMap().value(QStringLiteral("kind")).toString(),
                  QStringLiteral("counter"));
        // The expanded island draws nothing but its camera housing.
        EXPECT_GE(find(QStringLiteral("expandedIslandPreview"))->height(), 132);
        expectNothingOverflows("task summary");
        EXPECT_FALSE(view.saveScreenshot(QStringLiteral("island-task-summary-%1-tasks").arg(count)).isEmpty());
    }
}

namespace {

// How many pixels of `rect` (window coordinates) differ clearly from the colour at its corner.
int drawnPixels(const QImage& image, const QRectF& rect)
{
    // Rounds outwards to whole pixels and cuts off what lies outside the image; a rect wholly
    // outside leaves nothing to scan and gives 0. Window coordinates serve as pixel positions
    // here, which holds at a device pixel ratio of 1.
    const QRect r = rect.toAlignedRect().intersected(image.rect());
    // The corner pixel stands for the background, so the drawing must not reach into that corner.
    const QColor background = image.pixelColor(r.topLeft());
    int drawn = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Adds up the differences of the three channels. A grey that is 20 lighter in each
            // gives 60 and is not counted, one that is 21 lighter gives 63 and is; faint
            // antialiased edges thus drop out.
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) > 60)
                ++drawn;
        }
    return drawn;
}

} // namespace

// The runway stroke, the orbit rings and the month glyph of the compact island are drawn inside
// the leading piece, with what they show taken from the usage.
TEST_F(IslandPreviewViews, CompactUsageGlyphsDrawTheRunwayRingsAndMonth)
{
    using namespace velmora::usage_fixtures;
    // The fixtures are built around kNow in seconds, so the clock is moved there before load().
    // With the time from SetUp() the month, today's square and the elapsed part of each window
    // would all come out differently.
    clock.setNowEpochMilliseconds(kNow * 1000);
    CodexUsageSnapshot usage = codexSnapshot();
    CodexUsageLimitWindow weekly;
    weekly.horizon = CodexUsageHorizon::week;
    weekly.usedFraction = 0.4;
    CodexUsageLimitWindow session;
    session.horizon = CodexUsageHorizon::fiveHour;
    session.usedFraction = 0.7;
    // Replaces the windows of the snapshot with exactly two, which is the number of rings the
    // orbitBudget case expects.
    usage.allowanceWindows = {weekly, session};
    for (int offset = -9; offset <= 0; ++offset) {
        CodexUsageDay day;
        day.dayOffset = offset;
        // Rises from 1000 tokens nine days ago to 10000 today, so every one of these days has some
        // usage and no two are alike.
        day.tokenCount = 1000 * (10 + offset);
        usage.billingDays.append(day);
    }
    // What each surface's drawing must contain. The dailyBudget row expects none of the three and
    // guards against one glyph leaking into another's surface.
    const struct {
        VelmoraSurfaceID surface;
        bool runway;
        int rings;
        bool squares;
    } cases[] = {
        {VelmoraSurfaceID::runway, true, 0, false},
        {VelmoraSurfaceID::orbitBudget, false, 2, false},
        {VelmoraSurfaceID::billingHeatmap, false, 0, true},
        {VelmoraSurfaceID::dailyBudget, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.surface).toStdString());
        load(c.surface, velmora::usage_fixtures::state(usage));
        QQuickItem* compact = find(QStringLiteral("compactIslandPreview"));
        ASSERT_NE(compact, nullptr);
        // value(0) gives null for an empty list, which the assertion after it reports; first()
        // must not be called on an empty list, so the drawings further down are counted before
        // they are used.
        QQuickItem* left = findAll(QStringLiteral("compactLeftPiece"), compact).value(0);
        ASSERT_NE(left, nullptr);
        const QList<QQuickItem*> drawings = findAll(QStringLiteral("compactUsageDrawing"), left);
        ASSERT_EQ(drawings.size(), 1);
        auto* item = qobject_cast<VelmoraCompactGlyphItem*>(drawings.first());
        ASSERT_NE(item, nullptr);
        const VelmoraCompactGlyphDrawing& d = item->drawing();
        EXPECT_EQ(d.runway.has_value(), c.runway);
        EXPECT_EQ(d.rings.size(), c.rings);
        EXPECT_EQ(!d.squares.isEmpty(), c.squares);
        if (c.runway) {
            // The five-hour window: 62 % used, half the time gone, so the knee is at the middle
            // and the projection (124 %) ends at the top edge.
            EXPECT_DOUBLE_EQ(d.runway->knee.x(), 12);
            // The y axis points down, so 62 % used leaves 38 % of the 24 points above the knee:
            // 9.12. The 0.7 set for the session window above would give 7.2, so this figure comes
            // from the data of codexSnapshot(). At double the time the use reaches 124 %, which is
            // held at y = 0.
            EXPECT_NEAR(d.runway->knee.y(), 24 * 0.38, 1e-9);
            EXPECT_DOUBLE_EQ(d.runway->end.y(), 0);
            EXPECT_EQ(d.strokeWidth, 2);
        }
        if (c.squares) {
            // One square per day of November 2023, the 14th outlined as today.
            EXPECT_EQ(d.squares.size(), 30);
            EXPECT_EQ(std::count_if(d.squares.cbegin(), d.squares.cend(),
                                    [](const CodexBillingMonthGlyphSquare& s) { return s.isToday; }),
                      1);
            // The margin of 1e-9 only covers floating-point error from dividing the 24-point side
            // into cells.
            for (const CodexBillingMonthGlyphSquare& s : d.squares)
                EXPECT_TRUE(QRectF(0, 0, 24, 24).adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(s.rect));
        }
        const QImage image = view.grab();
        // grab() yields the whole window, so the item's box is converted to scene coordinates
        // before its pixels are counted.
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const int drawn = drawnPixels(image, box);
        if (d.isEmpty()) {
            // The day bars are drawn by the piece itself; the painted item adds nothing.
            EXPECT_TRUE(c.surface == VelmoraSurfaceID::dailyBudget);
        } else {
            EXPECT_GT(drawn, 20) << "glyph box " << box.x() << "," << box.y();
        }
        EXPECT_FALSE(view.saveScreenshot(QStringLiteral("island-glyph-%1").arg(rawValue(c.surface))).isEmpty());
    }
}

// The lock-screen card's shadow is a blurred copy of the card under it, 10 points lower, made once
// for a size.
TEST_F(IslandPreviewViews, TheLockScreenCardCastsABlurredShadow)
{
    load(VelmoraSurfaceID::beaconTimes, stateWith(3, clock.nowEpochSeconds()));
    QQuickItem* card = find(QStringLiteral("lockScreenCard"));
    auto* shadow = qobject_cast<VelmoraCardShadowItem*>(find(QStringLiteral("lockScreenShadow")));
    ASSERT_NE(card, nullptr);
    ASSERT_NE(shadow, nullptr);
    const QRectF cardBox = boxIn(card, card->parentItem());
    const QRectF shadowBox = boxIn(shadow, card->parentItem());
    // The blur reaches 18 points beyond the card on every side and the whole shadow moves down by
    // 10: it starts 8 points above the card's top and ends 28 below its bottom. Both boxes are in
    // the coordinates of the card's parent, so they can be compared directly.
    EXPECT_EQ(shadowBox, cardBox.adjusted(-18, 10 - 18, 18, 10 + 18));
    EXPECT_EQ(shadow->blurRadius(), 18);
    EXPECT_EQ(shadow->cornerRadius(), 28);
    EXPECT_NEAR(shadow->color().alphaF(), 0.38, 0.01);
    (void)view.grab();
    // Read after the first grab, since the image is needed only once the item is rendered. Another
    // frame at an unchanged size must leave the count as it is, or the blur would be computed
    // again for each frame.
    const int made = shadow->imageCount();
    EXPECT_GE(made, 1);
    (void)view.grab();
    EXPECT_EQ(shadow->imageCount(), made);
    // Under the card's lower edge the canvas is darkened by the shadow.
    const QImage image = view.grab();
    // The shadow ends 28 points below the card, so 6 points down lies within it and 40 points down
    // on plain canvas.
    const QPointF below = card->mapToScene(QPointF(card->width() / 2, card->height() + 6));
    const QPointF far = card->mapToScene(QPointF(card->width() / 2, card->height() + 40));
    EXPECT_LT(image.pixelColor(below.toPoint()).lightness(), image.pixelColor(far.toPoint()).lightness());
}

TEST(CardShadowImage, IsTheCardBlurredOutToItsMargin)
{
    // Alpha 97 is the 0.38 opacity of the lock screen shadow in 8 bits (0.38 * 255 = 96.9). The
    // image adds the blur radius on each side, 200 + 2 * 18 = 236 by 100 + 2 * 18 = 136, so the
    // card's top left corner lies at (18, 18) and its centre at (118, 68).
    const QImage image = velmora_island::cardShadowImage(QSize(200, 100), 28, 18, QColor(0, 0, 0, 97));
    ASSERT_EQ(image.size(), QSize(236, 136));
    const auto alpha = [&](int x, int y) { return qAlpha(image.pixel(x, y)); };
    // Full strength well inside the card, about half at its edge, nearly nothing at the margin.
    EXPECT_NEAR(alpha(118, 68), 97, 2);
    // A blur across a straight edge mixes equal parts of card and empty space, hence half of 97.
    // The tolerance of 12 leaves room for how the blur is approximated.
    EXPECT_NEAR(alpha(18, 68), 97 / 2, 12);
    EXPECT_LE(alpha(0, 68), 4);
    EXPECT_LE(alpha(0, 0), 1);
    // The corners are rounder than the sides: at the card's corner point less than at its edge.
    EXPECT_LT(alpha(18, 18), alpha(18, 68));
    // Falling off steadily outwards along the middle row.
    for (int x = 1; x < 60; ++x)
        EXPECT_LE(alpha(x - 1, 68), alpha(x, 68)) << x;
    // An empty card yields a null image, so callers have to expect one before the item has a size.
    EXPECT_TRUE(velmora_island::cardShadowImage(QSize(0, 0), 0, 0, Qt::black).isNull());
}
