/*
 * Checks what the notch shelf shows and how it reacts, from the content helpers up to the rendered
 * QML. Two tests call plain functions for the state, the scale and the spoken label. The others
 * put a view model behind the QML shelf and compare item positions, texts, pixels and key presses
 * with what the model and the layout ask for. In the drawing tests the model gets its source,
 * complications and layout before the scene is loaded, and grab() comes before the item geometry
 * is read, because it also lays the rows out.
 */
#include "VelmoraRelay/notch_shelf/notch_shelf_view_model.h"

#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include "support/language_scope.h"
#include "support/qml_offscreen.h"

#include <QAccessible>
#include <QImage>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using Complication = NotchShelfComplication;

namespace {

constexpr std::int64_t kNow = 1'700'000'000;

CodexTaskSnapshot task(int n, CodexTaskPhase phase, std::int64_t updatedAt)
{
    CodexTaskSnapshot t;
    t.id = QStringLiteral("task-%1").arg(n);
    t.title = QStringLiteral("Task %1").arg(n);
    t.phase = phase;
    t.updatedAtEpochSeconds = updatedAt;
    return t;
}

CodexUsageSnapshot usage(double weekUsed, std::int64_t generatedAt)
{
    CodexUsageSnapshot s;
    s.generatedAtEpochSeconds = generatedAt;
    CodexUsageWindow week;
    week.horizon = CodexUsageHorizon::week;
    week.usedFraction = weekUsed;
    week.resetAtEpochSeconds = kNow + 3 * 86'400;
    s.windows.append(week);
    return s;
}

// A layout made by hand, with a left wing of 71 and a right wing of 58. The left wing ends at x =
// 960 and a notch widens the frame to the right from there: band(32, 40) starts at 889 and is 71 +
// 40 + 58 = 169 wide.
NotchShelfLayout band(double height, double notch = 0)
{
    return NotchShelfLayout{QRectF(960 - 71, 0, 71 + notch + 58, height), 71, notch, 58};
}

// The order of the members matters: they are destroyed from last to first, so the QML goes before
// the model it was given, and the model before the clock it was given. The clock is set in
// milliseconds, hence kNow * 1000.
struct ShelfScene {
    ManualClock clock{kNow * 1000};
    NotchShelfViewModel model;
    velmora::testing::QmlOffscreen qml;

    ShelfScene()
    {
        // The clock is a member of this struct, so the shared pointer gets a deleter that does
        // nothing; the default one would call delete on a member.
        model.setClock(std::shared_ptr<Clock>(&clock, [](Clock*) { }));
        velmora_symbol_image::install(qml.engine());
    }
    bool load(QSize size)
    {
        return qml.loadSource("import QtQuick\nimport Velmora.NotchShelf\nNotchShelf {}\n",
                              {{QStringLiteral("shelfModel"), QVariant::fromValue(&model)}}, size);
    }
};

} // namespace

TEST(NotchShelfContent, TheStateTakesTheLaterOfTheNewestTaskAndTheUsage)
{
    const auto tasks = QList<CodexTaskSnapshot>{task(1, CodexTaskPhase::thinking, kNow - 50),
                                                task(2, CodexTaskPhase::complete, kNow - 10)};
    EXPECT_EQ(notch_shelf::shelfContentState(tasks, usage(0.3, kNow - 100)).generatedAtEpochSeconds, kNow - 10);
    // This usage lies 5 seconds ahead of kNow and its time is still taken unchanged: the later of
    // the two wins and is not capped at the present.
    EXPECT_EQ(notch_shelf::shelfContentState(tasks, usage(0.3, kNow + 5)).generatedAtEpochSeconds, kNow + 5);
    // Without tasks the usage snapshot's own time.
    EXPECT_EQ(notch_shelf::shelfContentState({}, usage(0.3, kNow - 100)).generatedAtEpochSeconds, kNow - 100);

    struct Scale {
        double height;
        double scale;
    };
    // The scale is the height over 28, capped at 1: a band of 20 shrinks the wings to about 0.714,
    // while one of 32 leaves them at full size instead of enlarging them.
    for (const auto& s : QList<Scale>{{20, 20.0 / 28}, {28, 1}, {32, 1}})
        EXPECT_DOUBLE_EQ(notch_shelf::complicationScale(s.height), s.scale) << s.height;
}

TEST(NotchShelfContent, TheSpokenLabelNamesBothWingsAndTheConnection)
{
    const auto tasks = QList<CodexTaskSnapshot>{task(1, CodexTaskPhase::thinking, kNow - 50),
                                                task(2, CodexTaskPhase::thinking, kNow - 40),
                                                task(3, CodexTaskPhase::complete, kNow - 10)};
    // The completed task is not counted, so three tasks give 2 active agents. The second call
    // below reads the same state while disconnected and the count is left out. It also puts one
    // complication on both sides, which the label names twice.
    const auto state = notch_shelf::shelfContentState(tasks, usage(0.3, kNow));
    EXPECT_EQ(notch_shelf::accessibilityText(Complication::usageBudget, Complication::taskBeacons, true, state, kNow),
              QStringLiteral("Notch shelf, left Usage budget, right Task beacons, Velmora connected, 2 active agents"));
    EXPECT_EQ(notch_shelf::accessibilityText(Complication::taskBeacons, Complication::taskBeacons, false, state, kNow),
              QStringLiteral("Notch shelf, left Task beacons, right Task beacons, Velmora disconnected"));
}

TEST(NotchShelfView, DrawsBothWingsBesideTheNotchAndScalesThemToTheBand)
{
    struct Case {
        const char* name;
        NotchShelfLayout layout;
        Complication left;
        Complication right;
        double scale;
    };
    const QList<Case> cases{
        {"shelf-no-notch", band(30), Complication::usageBudget, Complication::taskBeacons, 1},
        {"shelf-low-band", band(20), Complication::usageBudget, Complication::taskBeacons, 20.0 / 28},
        {"shelf-beacons-both-sides", band(32, 40), Complication::taskBeacons, Complication::taskBeacons, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShelfScene scene;
        scene.model.setSource(NotchShelfViewModel::Source{
            {task(1, CodexTaskPhase::thinking, kNow - 50), task(2, CodexTaskPhase::requiresInput, kNow - 30)},
            usage(0.42, kNow - 5),
            true});
        scene.model.setComplications(c.left, c.right);
        scene.model.setLayout(c.layout);
        ASSERT_TRUE(scene.load(c.layout.frame.size().toSize())) << scene.qml.errors().join('\n').toStdString();
        QQuickItem* root = scene.qml.root();
        const QImage image = scene.qml.grab(); // lays the rows out too
        EXPECT_EQ(root->width(), c.layout.frame.width());
        EXPECT_EQ(root->height(), c.layout.frame.height());
        QQuickItem* gap = scene.qml.find(QStringLiteral("notchShelfGap"));
        ASSERT_NE(gap, nullptr);
        EXPECT_EQ(gap->width(), c.layout.notchWidth);
        QQuickItem* left = scene.qml.find(QStringLiteral("notchShelfLeftWing"));
        QQuickItem* right = scene.qml.find(QStringLiteral("notchShelfRightWing"));
        ASSERT_NE(left, nullptr);
        ASSERT_NE(right, nullptr);
        // The right wing's frame starts past the left wing and the notch (with no notch they meet).
        EXPECT_EQ(right->parentItem()->x(), c.layout.leftWingWidth + c.layout.notchWidth);
        EXPECT_EQ(left->parentItem()->width(), c.layout.leftWingWidth);
        EXPECT_DOUBLE_EQ(left->scale(), c.scale);
        EXPECT_DOUBLE_EQ(right->scale(), c.scale);
        // Leading padding on the left wing, trailing padding on the right one.
        EXPECT_EQ(left->x(), 16);
        // The padding is read from x and width, which an item's scale does not change, so 16 holds
        // in the low band too. The right edge is mapped from the wing's parent for the same
        // reason; mapping it from the wing itself would bring the scale in.
        EXPECT_EQ(right->parentItem()->mapToItem(root, QPointF(right->x() + right->width(), 0)).x(), root->width() - 16);
        for (QQuickItem* wing : {left, right}) {
            EXPECT_GT(wing->width(), 0);
            EXPECT_LE(wing->width(), 71);
        }
        // The left wing holds both a counter and a usage item whatever it shows, and the
        // complication decides which is visible. The lookup therefore succeeds in each case, and
        // visibility is the thing to compare.
        EXPECT_EQ(scene.qml.find(QStringLiteral("notchShelfLeftWingCounter"))->isVisible(),
                  c.left == Complication::taskBeacons);
        EXPECT_EQ(scene.qml.find(QStringLiteral("notchShelfLeftWingUsage"))->isVisible(),
                  c.left == Complication::usageBudget);
        if (c.left == Complication::usageBudget) {
            EXPECT_EQ(scene.qml.find(QStringLiteral("notchShelfLeftWingUsage"))->property("text").toString(),
                      scene.model.leftWing().value(QStringLiteral("usageText")).toString());
        }
        // The source holds two tasks, one thinking and one that requires input, and the counter
        // reads 1, so it is not simply the number of tasks.
        EXPECT_EQ(scene.qml.find(QStringLiteral("notchShelfRightWingCounter"))->property("text").toString(),
                  QStringLiteral("1"));

        // Black inside the outline (in the left wing's leading padding), not in the lower corners
        // beside the flares.
        const int midY = int(c.layout.frame.height() / 2);
        EXPECT_EQ(image.pixelColor(12, midY), QColor(Qt::black));
        EXPECT_NE(image.pixelColor(1, image.height() - 2), QColor(Qt::black));
        EXPECT_FALSE(scene.qml.saveScreenshot(QString::fromLatin1(c.name)).isEmpty());
    }
}

// The usage wing leads with the island's compact usage glyph of the daily budget surface, drawn
// from the same state as the share left beside it: the week's day bars while there is usage, the
// warning symbol while the usage is still on its way.
TEST(NotchShelfView, TheUsageWingLeadsWithTheCompactUsageGlyph)
{
    struct Case {
        const char* name;
        CodexUsageSnapshot usage;
        const char* glyph;
        bool showsSymbol;
    };
    const QList<Case> cases{
        {"shelf-usage-glyph-day-bars", usage(0.42, kNow - 5), "dayBars", false},
        {"shelf-usage-glyph-waiting", CodexUsageSnapshot::unavailable(QStringLiteral("Waiting for live usage."), kNow - 5),
         "warning", true},
    };
    // The warning symbol has no colour in the model's day bars to compare with, so its expected
    // colour is taken from the loaded preferences.
    const VelmoraWidgetColorPreferences colors = VelmoraWidgetColorPreferences::load();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShelfScene scene;
        scene.model.setSource(NotchShelfViewModel::Source{{task(1, CodexTaskPhase::thinking, kNow - 50)}, c.usage, true});
        scene.model.setComplications(Complication::usageBudget, Complication::usageBudget);
        // Both wings as wide as the layout makes a usage wing.
        const double width = notch_shelf::wingWidth(Complication::usageBudget, false, 1);
        const NotchShelfLayout layout{QRectF(640 - width, 0, 2 * width, 30), width, 0, width};
        scene.model.setLayout(layout);
        ASSERT_TRUE(scene.load(layout.frame.size().toSize())) << scene.qml.errors().join('\n').toStdString();
        const QImage image = scene.qml.grab();
        QQuickItem* root = scene.qml.root();
        for (const char* side : {"Left", "Right"}) {
            SCOPED_TRACE(side);
            const QString wingName = QStringLiteral("notchShelf%1Wing").arg(QLatin1String(side));
            const QVariantMap glyphPiece =
                (*side == 'L' ? scene.model.leftWing() : scene.model.rightWing()).value(QStringLiteral("glyph")).toMap();
            EXPECT_EQ(glyphPiece.value(QStringLiteral("glyph")).toString(), QLatin1String(c.glyph));
            EXPECT_EQ(glyphPiece.value(QStringLiteral("showsSymbol")).toBool(), c.showsSymbol);
            QQuickItem* glyph = scene.qml.find(wingName + QStringLiteral("Glyph"));
            QQuickItem* share = scene.qml.find(wingName + QStringLiteral("Usage"));
            ASSERT_NE(glyph, nullptr);
            ASSERT_NE(share, nullptr);
            EXPECT_TRUE(glyph->isVisible());
            EXPECT_EQ(glyph->width(), 24);
            EXPECT_EQ(glyph->height(), 24);
            // First in the wing, vertically centred in the band, 4 points before the share left.
            const QRectF glyphRect = glyph->mapRectToItem(root, QRectF(0, 0, glyph->width(), glyph->height()));
            const QRectF shareRect = share->mapRectToItem(root, QRectF(0, 0, share->width(), share->height()));
            EXPECT_DOUBLE_EQ(glyphRect.center().y(), layout.frame.height() / 2);
            // Both rectangles are in root coordinates. The band of 30 is above 28, so nothing is
            // scaled: in the left wing the glyph covers 16 to 40 and the share starts at 44.
            EXPECT_DOUBLE_EQ(shareRect.left(), glyphRect.right() + 4);
            // The fixed start applies to the left wing alone. The right wing is aligned to its
            // trailing edge, so where its glyph starts depends on how wide the share's text is.
            if (*side == 'L') {
                EXPECT_DOUBLE_EQ(glyphRect.left(), 16);
            }
            // The wing's whole content stays inside its frame.
            QQuickItem* wing = scene.qml.find(wingName);
            const QRectF wingRect = wing->mapRectToItem(root, QRectF(0, 0, wing->width(), wing->height()));
            EXPECT_GE(wingRect.left(), *side == 'L' ? 0 : layout.leftWingWidth + layout.notchWidth);
            EXPECT_LE(wingRect.right(), *side == 'L' ? layout.leftWingWidth : layout.frame.width());
            // The glyph is drawn inside its square: the first day bar in its pace colour, the
            // warning symbol in the usage colour.
            const QVariantList bars = glyphPiece.value(QStringLiteral("dayBars")).toList();
            const QColor usageColor = bars.isEmpty() ? colors.usageDisplayColor()
                                                     : bars.first().toMap().value(QStringLiteral("color")).value<QColor>();
            EXPECT_EQ(bars.size(), c.showsSymbol ? 0 : 7);
            bool drawn = false;
            // The square is grown to whole pixels and then cut to the image, so pixelColor() is
            // not asked for a point outside it. The scan stops at the first pixel whose channel
            // differences add up to less than 24, which leaves room for blended edges: 7 off in
            // each channel gives 21 and matches, 8 gives 24 and does not.
            const QRect square = glyphRect.toAlignedRect().intersected(image.rect());
            for (int y = square.top(); y <= square.bottom() && !drawn; ++y) {
                for (int x = square.left(); x <= square.right() && !drawn; ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    drawn = std::abs(pixel.red() - usageColor.red()) + std::abs(pixel.green() - usageColor.green())
                                + std::abs(pixel.blue() - usageColor.blue())
                            < 24;
                }
            }
            EXPECT_TRUE(drawn) << "no pixel of " << usageColor.name().toStdString() << " in the glyph's square";
        }
        EXPECT_FALSE(scene.qml.saveScreenshot(QString::fromLatin1(c.name)).isEmpty());
    }
}

// The shelf's named action "Open Aurora Canvas Window" is its accessible description and runs
// from the keyboard on the focused shelf (Return, Enter or Space), as a tap does; other keys, and
// the settings page's preview of the bar, open nothing.
TEST(NotchShelfView, OffersItsOpenAuroraCanvasWindowActionFromTheKeyboard)
{
    velmora::test_support::LanguageScope language;
    struct Case {
        const char* name;
        bool offersAction;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    };
    // Keypad Enter arrives with KeypadModifier, so the shelf has to accept that modifier while
    // refusing ControlModifier, which Qt uses for the Command key on macOS. Demanding no modifier
    // at all would break the keypad row. The last row repeats the plain Return of the first
    // without the offered action, so that setting alone explains the different result.
    const QList<Case> cases{
        {"return", true, Qt::Key_Return, Qt::NoModifier, true},
        {"keypad-enter", true, Qt::Key_Enter, Qt::KeypadModifier, true},
        {"space", true, Qt::Key_Space, Qt::NoModifier, true},
        {"letter", true, Qt::Key_A, Qt::NoModifier, false},
        {"command-return", true, Qt::Key_Return, Qt::ControlModifier, false},
        {"preview-return", false, Qt::Key_Return, Qt::NoModifier, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShelfScene scene;
        scene.model.setOffersAction(c.offersAction);
        scene.model.setLayout(band(30));
        ASSERT_TRUE(scene.load(band(30).frame.size().toSize())) << scene.qml.errors().join('\n').toStdString();
        QQuickItem* shelf = scene.qml.root();
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(shelf);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Description),
                  c.offersAction ? QStringLiteral("Open Aurora Canvas Window") : QString());
        EXPECT_EQ(shelf->activeFocusOnTab(), c.offersAction);

        // The signal is named as a string because the pointer is a plain QQuickItem, which has no
        // C++ member called tapped to point to.
        QSignalSpy tapped(shelf, SIGNAL(tapped()));
        // Focus is forced because the preview cannot be reached with Tab. Without it the preview
        // row would pass merely because the key went elsewhere, not because the shelf ignored it.
        shelf->forceActiveFocus();
        ASSERT_TRUE(shelf->hasActiveFocus());
        QTest::keyClick(scene.qml.window(), c.key, c.modifiers);
        EXPECT_EQ(tapped.count(), c.opens ? 1 : 0);
    }

    // In the application's language.
    ASSERT_TRUE(language.choose(QStringLiteral("ja")));
    // The language is chosen before this scene is created, and the text is read straight from the
    // model, so no QML has to be loaded.
    ShelfScene scene;
    EXPECT_EQ(scene.model.accessibilityAction(), QStringLiteral("オーロラキャンバスのウインドウを開く"));
}
