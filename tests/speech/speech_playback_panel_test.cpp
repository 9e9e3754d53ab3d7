/*
 * Checks the speech playback panel in two layers: first the plain text functions and the model,
 * then the whole panel loaded offscreen from QML. The model tests drive a manual clock, so elapsed
 * time moves only when a test advances it. The panel tests load one shared host component, set
 * properties on the panel, and read back geometry, the texts of the panel's model object and the
 * click counters kept by the host. Clicks go in as scene coordinates, so an item must be mapped to
 * the scene before it is clicked or compared.
 */
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/speech/velmora_speech_playback_panel_model.h"

#include "model/english_language_scope.h"
#include "support/language_scope.h"
#include "support/qml_offscreen.h"

#include <QLocale>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::QmlOffscreen;
using velmora::test_support::LanguageScope;
using velmora::test_support::EnglishLanguageScope;

TEST(SpeechPlaybackPanel, SpeedAndElapsedTexts)
{
    // The expected labels use a decimal point, so the default locale is fixed before the first
    // label is made.
    QLocale::setDefault(QLocale(QLocale::English));
    // The label is the stored rate as a multiple of 0.45, rounded to one decimal with a trailing
    // zero dropped: 0.54 / 0.45 gives 1.2×, while 0.46 / 0.45 is about 1.02 and reads 1×.
    const struct {
        double rate;
        const char* label;
    } rates[] = {{0.36, "0.8×"}, {0.45, "1×"}, {0.54, "1.2×"}, {0.63, "1.4×"}, {0.46, "1×"}, {0.9, "2×"}};
    for (const auto& r : rates)
        EXPECT_EQ(speechRateLabel(r.rate), QString::fromUtf8(r.label)) << r.rate;

    // Fractions of a second are cut, not rounded (59.9 shows 0:59), minutes run on past an hour
    // (4500 shows 75:00), and a negative time counts as zero.
    const struct {
        double seconds;
        const char* shown;
        const char* spoken;
    } times[] = {{0, "0:00", "0 seconds"},      {59.9, "0:59", "59 seconds"},
                 {60, "1:00", "1 minutes, 0 seconds"}, {65.3, "1:05", "1 minutes, 5 seconds"},
                 {4500, "75:00", "75 minutes, 0 seconds"}, {-3, "0:00", "0 seconds"}};
    for (const auto& t : times) {
        EXPECT_EQ(speechElapsedText(t.seconds), QString::fromLatin1(t.shown)) << t.seconds;
        EXPECT_EQ(speechElapsedSpokenText(t.seconds), QString::fromLatin1(t.spoken)) << t.seconds;
    }

    // The host's speed cycle: 0.8x, 1x, 1.2x, 1.4x and round again.
    const struct {
        // A stored rate need not be one of the four steps. The rows fit one rule, the lowest step
        // above the stored rate, or 0.36 when there is none: 0.46 leads to 0.54, 0.1 to 0.36, and
        // 2.0 wraps to 0.36.
        double stored;
        double next;
    } cycle[] = {{0.36, 0.45}, {0.45, 0.54}, {0.54, 0.63}, {0.63, 0.36}, {0.46, 0.54}, {0.1, 0.36}, {2.0, 0.36}};
    for (const auto& c : cycle)
        EXPECT_NEAR(nextSpeechRate(c.stored), c.next, 1e-9) << c.stored;
}

TEST(SpeechPlaybackPanel, TheElapsedLabelCountsFromTheRunStartAndStandsStillWhilePaused)
{
    ManualClock clock;
    VelmoraSpeechPlaybackPanelModel model;
    model.setClock(clock);
    model.setElapsedBeforeCurrentRun(10);
    // From here the shown time is the accumulated 10 seconds plus the time since this moment, so
    // 60 seconds later it is 70, or 1:10.
    model.setResumedAt(clock.now());
    EXPECT_EQ(model.elapsedText(), u"0:10"_qs);
    clock.advance(std::chrono::seconds(60));
    EXPECT_EQ(model.elapsedText(), u"1:10"_qs);
    EXPECT_EQ(model.elapsedAccessibleName(), u"Elapsed 1 minutes, 10 seconds"_qs);
    // Paused: the accumulated time only.
    model.setResumedAt({});
    // 70 is what the ended run leaves behind, 10 + 60. The clock moves on below, but without a run
    // start nothing is added.
    model.setElapsedBeforeCurrentRun(70);
    clock.advance(std::chrono::seconds(60));
    EXPECT_EQ(model.elapsedText(), u"1:10"_qs);
    // A run start in the future counts as none.
    model.setResumedAt(clock.now().addSecs(30));
    // Adding the negative run time would give 70 - 30 = 40 seconds, or 0:40.
    EXPECT_EQ(model.elapsedText(), u"1:10"_qs);
}

namespace {

// The host offers 660, more than the panel's limit of 620, so the limit decides the width. Each
// signal raises its own counter on the root item, where the tests read it by name.
const QByteArray kPanel = R"(
import QtQuick
import Velmora.Speech
Item {
    width: 700; height: 120
    property alias panel: p
    property int toggles: 0
    property int stops: 0
    property int cycles: 0
    property int backs: 0
    property int forwards: 0
    VelmoraSpeechPlaybackPanel {
        id: p
        objectName: "VelmoraSpeechPlaybackPanel"
        x: 20; y: 40
        availableWidth: 660
        title: "Fix the flaky login test"
        onTogglePause: parent.toggles++
        onStop: parent.stops++
        onCycleRate: parent.cycles++
        onSeekBackward: parent.backs++
        onSeekForward: parent.forwards++
    }
}
)";

// Puts items with different parents into one coordinate system, so their edges can be compared and
// their centres clicked.
QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

} // namespace

TEST(SpeechPlaybackPanel, ControlsInOrderAtMost620WideAndEveryButtonActs)
{
    EnglishLanguageScope english;
    // The symbol and label name what a press would do, not the current state: a running response
    // shows pause. The field rate is the stored value and rate_ the label expected for it.
    struct State {
        const char* name;
        bool paused;
        double rate;
        const char* symbolPart;
        const char* playLabel;
        const char* rate_;
    };
    const State states[] = {{"running", false, 0.45, "pause", "Pause spoken response", "1×"},
                            {"paused", true, 0.63, "play", "Resume spoken response", "1.4×"},
                            {"slow", false, 0.36, "pause", "Pause spoken response", "0.8×"}};
    for (const auto& s : states) {
        SCOPED_TRACE(s.name);
        // A fresh view for each state starts the host's counters at zero, which the check for
        // exactly one click relies on.
        QmlOffscreen view;
        velmora_symbol_image::install(view.engine());
        ASSERT_TRUE(view.loadSource(kPanel, {}, QSize(700, 120))) << view.errors().join(u'\n').toStdString();
        QQuickItem* panel = view.find(u"VelmoraSpeechPlaybackPanel"_qs);
        ASSERT_TRUE(panel);
        panel->setProperty("isPaused", s.paused);
        panel->setProperty("rate", s.rate);
        // No run start is set, so even the running state adds nothing to these 75 seconds and the
        // text stays 1:15.
        panel->setProperty("elapsedBeforeCurrentRun", 75.0);
        EXPECT_DOUBLE_EQ(panel->width(), 620);
        EXPECT_DOUBLE_EQ(panel->height(), 60);
        const QStringList order{u"speechPanelPlayPause"_qs, u"speechPanelElapsed"_qs, u"speechPanelSpacer"_qs,
                                u"speechPanelRate"_qs,      u"speechPanelBack"_qs,    u"speechPanelForward"_qs,
                                u"speechPanelClose"_qs};
        // Starts at the panel's inner left edge, 8 in from its border, and then moves to the right
        // edge of each item in turn. An item that overlaps its predecessor or is out of order
        // fails; half a pixel is allowed for rounding.
        double right = sceneRect(panel).left() + 8;
        for (const QString& name : order) {
            QQuickItem* item = view.find(name);
            ASSERT_TRUE(item) << name.toStdString();
            const QRectF r = sceneRect(item);
            EXPECT_GE(r.left(), right - 0.5) << name.toStdString();
            right = r.right();
        }
        EXPECT_LE(right, sceneRect(panel).right() - 8 + 0.5);
        EXPECT_GE(view.find(u"speechPanelElapsed"_qs)->width(), 44);
        EXPECT_GE(view.find(u"speechPanelRate"_qs)->width(), 34);
        EXPECT_EQ(view.find(u"speechPanelElapsed"_qs)->property("text").toString(), u"1:15"_qs);
        // The model is reached through property names only, so a renamed property compiles and
        // shows up here as an empty string.
        QObject* model = panel->property("model").value<QObject*>();
        ASSERT_TRUE(model);
        EXPECT_EQ(model->property("playPauseAccessibleName").toString(), QString::fromLatin1(s.playLabel));
        EXPECT_EQ(model->property("rateText").toString(), QString::fromUtf8(s.rate_));
        EXPECT_EQ(model->property("accessibleName").toString(), u"Spoken response controls for Fix the flaky login test"_qs);
        EXPECT_EQ(model->property("rateAccessibleName").toString(), u"Playback speed "_qs + QString::fromUtf8(s.rate_));
        EXPECT_EQ(model->property("playPauseSymbol").toUrl().toString().contains(QLatin1String(s.symbolPart)), true)
            << model->property("playPauseSymbol").toUrl().toString().toStdString();
        EXPECT_FALSE(view.saveScreenshot(u"speech_playback_panel_"_qs + QLatin1String(s.name)).isEmpty());

        // Every control acts.
        const struct {
            const char* item;
            const char* counter;
        } buttons[] = {{"speechPanelPlayPause", "toggles"}, {"speechPanelRate", "cycles"}, {"speechPanelBack", "backs"},
                       {"speechPanelForward", "forwards"},  {"speechPanelClose", "stops"}};
        for (const auto& b : buttons) {
            QQuickItem* item = view.find(QString::fromLatin1(b.item));
            view.click(sceneRect(item).center());
            EXPECT_EQ(view.root()->property(b.counter).toInt(), 1) << b.item;
        }
    }
}

TEST(SpeechPlaybackPanel, ANarrowHostGivesANarrowerPanelAndJapaneseTexts)
{
    LanguageScope japanese(u"ja"_qs);
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kPanel, {}, QSize(700, 120)));
    QQuickItem* panel = view.find(u"VelmoraSpeechPlaybackPanel"_qs);
    // Set after loading, so the width has to follow a change of the host. 360 is below the limit
    // of 620 and is used as it is.
    panel->setProperty("availableWidth", 360.0);
    EXPECT_DOUBLE_EQ(panel->width(), 360);
    QObject* model = panel->property("model").value<QObject*>();
    // The sentence around the title must be translated, while the title itself appears unchanged
    // inside it.
    EXPECT_NE(model->property("accessibleName").toString(), u"Spoken response controls for Fix the flaky login test"_qs);
    EXPECT_TRUE(model->property("accessibleName").toString().contains(u"Fix the flaky login test"_qs));
    const QRectF close = sceneRect(view.find(u"speechPanelClose"_qs));
    // The close button is the last item of the row, so its right edge shows whether the whole row
    // still fits within the padding.
    EXPECT_LE(close.right(), sceneRect(panel).right() - 8 + 0.5);
    EXPECT_FALSE(view.saveScreenshot(u"speech_playback_panel_narrow_ja"_qs).isEmpty());
}
