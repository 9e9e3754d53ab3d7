// The main window's reader of replies: the speed cycle stored and handed to the playback, the
// panel's place, and the task rows below the window reaching the reader through the widget
// environment.

#include "VelmoraRelay/app/window/velmora_speech_reader.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/speech/mac_speech_playback_manager.h"

#include "coordinator/coordinator_fixture.h"
#include "main_window_test_support.h"
#include "support/qml_offscreen.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Stands in for the speech engine: the calls answer at once and nothing is ever spoken. It drops
// the delegate it is given, so no progress or finish can come back from it. Only the available
// flag varies, and the test flips it while the reader is alive.
struct SilentSynthesizer final : VelmoraSpeechSynthesizer {
    bool available = true;
    void setDelegate(Delegate) override { }
    void speak(VelmoraSpeechUtterance) override { }
    bool pauseSpeaking(Boundary) override { return true; }
    bool continueSpeaking() override { return true; }
    void stopSpeaking() override { }
    bool isSpeaking() const override { return false; }
    bool isPaused() const override { return false; }
    bool isAvailable() const override { return available; }
};

} // namespace

TEST(SpeechReader, TheSpeedCycleIsStoredAndThePanelSitsAboveTheBottomEdge)
{
    velmora::testing::CoordinatorHarness h;
    RelayViewModel& coordinator = h.make();
    test_support::MainWindowStores stores;
    const VelmoraMainWindowPages& pages = test_support::allPages();
    VelmoraMacMainWindowView view(&coordinator, nullptr, nullptr, stores.standard, stores.suite, &pages);
    ManualClock clock;
    auto synth = std::make_shared<SilentSynthesizer>();
    // The reader gets plain pointers to the coordinator and the view, and is declared after both
    // so that it is destroyed first.
    VelmoraSpeechReader reader(&coordinator, &view, clock, synth);

    // Four presses make one full round: the first gives 0.54, the third wraps to the slowest,
    // 0.36, and the fourth lands on 0.45.
    const double expected[] = {0.54, 0.63, 0.36, 0.45};
    for (const double rate : expected) {
        reader.cycleRate();
        // A key that was never written reads as -1, so a rate that is not stored fails here
        // instead of passing by chance.
        EXPECT_NEAR(stores.standard->doubleValue(u"speechRate"_qs).value_or(-1), rate, 1e-9);
    }
    EXPECT_TRUE(reader.readAloudAvailable());
    // The synthesizer is shared with the reader, so the changed flag must show in the next answer;
    // a value remembered from the first call would fail.
    synth->available = false;
    EXPECT_FALSE(reader.readAloudAvailable());

    // An unknown task reads nothing and leaves nothing loading.
    reader.readTaskAloud(u"no-such-task"_qs);
    EXPECT_TRUE(reader.loadingTaskID().isEmpty());
    EXPECT_FALSE(reader.showsPanel());

    // 40 points are kept free: 900 leaves 860, while 30 would leave -10 and is held at 0.
    EXPECT_DOUBLE_EQ(reader.panelAvailableWidth(900), 860);
    EXPECT_DOUBLE_EQ(reader.panelAvailableWidth(30), 0);
    // Shown, a panel 60 high in a height of 700 starts at 700 - 60 - 20 = 620. Otherwise it starts
    // at 700, just past the bottom edge.
    EXPECT_DOUBLE_EQ(reader.panelY(true, 700, 60), 620);
    EXPECT_DOUBLE_EQ(reader.panelY(false, 700, 60), 700);
    view.beginOverviewEditMode();
    // The edit bar lifts the panel by a further 64, from 620 to 556. That is compared only when
    // the view reports the bar.
    if (view.showsOverviewEditBar())
        EXPECT_DOUBLE_EQ(reader.panelY(true, 700, 60), 556);
}

namespace {

// A reader the test drives by hand.
struct ManualReader final : VelmoraTaskReader {
    // The two IDs are returned as they stand. Setting one tells nobody, so the test must emit
    // readerStateChanged itself.
    QString loading;
    QString speaking;
    QStringList reads;
    int stops = 0;
    QString loadingTaskID() const override { return loading; }
    QString speakingTaskID() const override { return speaking; }
    bool readAloudAvailable() const override { return true; }
    void readTaskAloud(const QString& taskID) override { reads << taskID; }
    void stopReading() override { ++stops; }
};

} // namespace

TEST(SpeechReader, TaskRowsBelowTheReaderSeeItsStateAndCallIt)
{
    // Declared before the view, so that it outlives the QML scene holding a pointer to it.
    ManualReader reader;
    velmora::testing::QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    // The reader is attached to the outer item alone; the surface sits two levels below and is
    // handed nothing directly, so whatever it knows came through the environment.
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.Widgets
Item {
    width: 400; height: 400
    property QtObject reader
    VelmoraWidgetEnvironment.speechReader: reader
    Item {
        anchors.fill: parent
        TaskListWidgetSurface { objectName: "surface"; anchors.fill: parent; family: 2 }
    }
}
)",
                                {{u"reader"_qs, QVariant::fromValue<QObject*>(&reader)}}, QSize(400, 400)))
        << view.errors().join(u'\n').toStdString();
    QQuickItem* surface = view.find(u"surface"_qs);
    ASSERT_TRUE(surface);
    EXPECT_TRUE(surface->property("readAloudAvailable").toBool());
    reader.speaking = u"t7"_qs;
    emit reader.readerStateChanged();
    EXPECT_EQ(surface->property("speechSpeakingTaskID").toString(), u"t7"_qs);
    // Called by name, as the surface's QML would be; the lists and counters in the reader show
    // that the call arrived once and with its argument.
    QMetaObject::invokeMethod(surface, "readTaskAloud", Q_ARG(QString, u"t9"_qs));
    QMetaObject::invokeMethod(surface, "stopReading");
    EXPECT_EQ(reader.reads, QStringList{u"t9"_qs});
    EXPECT_EQ(reader.stops, 1);
}
