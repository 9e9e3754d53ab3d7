// The clock a view model draws by: the drawn moment of the item tree its model sits in, else the
// model's own clock, and word of every change of the moment in effect.

#include "VelmoraRelay/view_kit/velmora_drawing_clock.h"
#include "VelmoraRelay/view_kit/velmora_environment.h"

#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>

using namespace velmora;
using velmora::testing::QmlOffscreen;

namespace {

constexpr qint64 kPreview = 1'600'000'000;

constexpr char kClockTree[] = R"(
import QtQuick
import Velmora.ViewKit

Item {
    width: 200; height: 100
    Item {
        objectName: "preview"
        VelmoraEnvironment.drawnMoment: 1600000000.75
        Item { objectName: "tile" }
    }
    Item { objectName: "live" }
}
)";

class DrawingClockTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(view.loadSource(kClockTree)) << view.errors().join('\n').toStdString(); }
    QQuickItem* item(const char* name) const { return view.find(QLatin1String(name)); }

    QmlOffscreen view;
};

// Queued work runs, and the work it queues in turn.
void settle()
{
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
}

// A view model as QML makes it: a plain object, a child of its item.
struct Model {
    explicit Model(QObject* item = nullptr) : object(item), clock(&object, [this] { ++moves; })
    {
        clock.setBase(&base);
    }
    ManualClock base{ManualClock::kDefaultEpochMilliseconds};
    QObject object;
    VelmoraDrawingClock clock;
    int moves = 0;
};

} // namespace

TEST_F(DrawingClockTest, InsideAPreviewTheClockStandsStillAtTheDrawnMoment)
{
    Model model(item("tile"));
    // The fraction of the host's moment is dropped.
    EXPECT_EQ(model.clock.nowEpochSeconds(), kPreview);
    EXPECT_EQ(model.clock.nowEpochMilliseconds(), kPreview * 1000);
    EXPECT_TRUE(model.clock.isStill());
    model.base.advance(std::chrono::minutes(5));
    EXPECT_EQ(model.clock.nowEpochSeconds(), kPreview);
    // Elapsed time is still the model's own clock's.
    EXPECT_EQ(model.clock.monotonic(), model.base.monotonic());

    Model live(item("live"));
    EXPECT_FALSE(live.clock.isStill());
    EXPECT_EQ(live.clock.nowEpochMilliseconds(), ManualClock::kDefaultEpochMilliseconds);
    live.base.advance(std::chrono::seconds(90));
    EXPECT_EQ(live.clock.nowEpochMilliseconds(), ManualClock::kDefaultEpochMilliseconds + 90'000);
}

TEST_F(DrawingClockTest, EveryChangeOfTheMomentInEffectIsAnnouncedOnce)
{
    Model model(item("tile"));
    ASSERT_EQ(model.clock.nowEpochSeconds(), kPreview);
    settle();
    EXPECT_EQ(model.moves, 0) << "a model that found its moment at its first reading draws once";

    // The host's timeline moves on a minute.
    VelmoraEnvironment::of(item("preview"))->setDrawnMoment(double(kPreview + 60));
    EXPECT_EQ(model.moves, 1);
    EXPECT_EQ(model.clock.nowEpochSeconds(), kPreview + 60);
    // The same moment again changes nothing.
    VelmoraEnvironment::of(item("preview"))->setDrawnMoment(double(kPreview + 60));
    EXPECT_EQ(model.moves, 1);

    // Moved out of the preview: back to its own clock.
    item("tile")->setParentItem(item("live"));
    EXPECT_EQ(model.moves, 2);
    EXPECT_FALSE(model.clock.isStill());
    EXPECT_EQ(model.clock.nowEpochMilliseconds(), ManualClock::kDefaultEpochMilliseconds);

    // And back in; then the host stops previewing (undefined): its own clock again.
    item("tile")->setParentItem(item("preview"));
    EXPECT_EQ(model.moves, 3);
    EXPECT_EQ(model.clock.nowEpochSeconds(), kPreview + 60);
    VelmoraEnvironment::of(item("preview"))->setDrawnMoment(QVariant());
    EXPECT_EQ(model.moves, 4);
    EXPECT_FALSE(model.clock.isStill());
}

TEST_F(DrawingClockTest, AModelThatDrewBeforeItHadItsItemDrawsAgainAtTheTreesMoment)
{
    // QML gives a model its parent only after making it; its first drawing reads its own clock.
    Model model;
    EXPECT_EQ(model.clock.nowEpochMilliseconds(), ManualClock::kDefaultEpochMilliseconds);
    model.object.setParent(item("tile"));
    settle();
    EXPECT_EQ(model.moves, 1);
    EXPECT_EQ(model.clock.nowEpochSeconds(), kPreview);

    // One outside any preview that drew early has nothing to draw again.
    Model live;
    EXPECT_FALSE(live.clock.isStill());
    live.object.setParent(item("live"));
    settle();
    EXPECT_EQ(live.moves, 0);
}
