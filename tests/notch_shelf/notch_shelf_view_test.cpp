#include "VelmoraRelay/notch_shelf/notch_shelf_view_model.h"

#include "VelmoraRelay/platform/clock.h"

#include "support/qml_offscreen.h"

#include <QImage>
#include <QQuickItem>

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

NotchShelfLayout band(double height, double notch = 0)
{
    return NotchShelfLayout{QRectF(960 - 71, 0, 71 + notch + 58, height), 71, notch, 58};
}

struct ShelfScene {
    ManualClock clock{kNow * 1000};
    NotchShelfViewModel model;
    velmora::testing::QmlOffscreen qml;

    ShelfScene()
    {
        model.setClock(std::shared_ptr<Clock>(&clock, [](Clock*) { }));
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
    EXPECT_EQ(notch_shelf::shelfContentState(tasks, usage(0.3, kNow + 5)).generatedAtEpochSeconds, kNow + 5);
    // Without tasks the usage snapshot's own time.
    EXPECT_EQ(notch_shelf::shelfContentState({}, usage(0.3, kNow - 100)).generatedAtEpochSeconds, kNow - 100);

    struct Scale {
        double height;
        double scale;
    };
    for (const auto& s : QList<Scale>{{20, 20.0 / 28}, {28, 1}, {32, 1}})
        EXPECT_DOUBLE_EQ(notch_shelf::complicationScale(s.height), s.scale) << s.height;
}

TEST(NotchShelfContent, TheSpokenLabelNamesBothWingsAndTheConnection)
{
    const auto tasks = QList<CodexTaskSnapshot>{task(1, CodexTaskPhase::thinking, kNow - 50),
                                                task(2, CodexTaskPhase::thinking, kNow - 40),
                                                task(3, CodexTaskPhase::complete, kNow - 10)};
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
        EXPECT_EQ(right->parentItem()->mapToItem(root, QPointF(right->x() + right->width(), 0)).x(), root->width() - 16);
        for (QQuickItem* wing : {left, right}) {
            EXPECT_GT(wing->width(), 0);
            EXPECT_LE(wing->width(), 71);
        }
        EXPECT_EQ(scene.qml.find(QStringLiteral("notchShelfLeftWingCounter"))->isVisible(),
                  c.left == Complication::taskBeacons);
        EXPECT_EQ(scene.qml.find(QStringLiteral("notchShelfLeftWingUsage"))->isVisible(),
                  c.left == Complication::usageBudget);
        if (c.left == Complication::usageBudget) {
            EXPECT_EQ(scene.qml.find(QStringLiteral("notchShelfLeftWingUsage"))->property("text").toString(),
                      scene.model.leftWing().value(QStringLiteral("usageText")).toString());
        }
        EXPECT_EQ(scene.qml.find(QStringLiteral("notchShelfRightWingCounter"))->property("text").toString(),
                  QStringLiteral("1"));

        // Black inside the outline, not in the lower corners beside the flares.
        const int midY = int(c.layout.frame.height() / 2);
        EXPECT_EQ(image.pixelColor(int(c.layout.leftWingWidth - 2), midY), QColor(Qt::black));
        EXPECT_NE(image.pixelColor(1, image.height() - 2), QColor(Qt::black));
        EXPECT_FALSE(scene.qml.saveScreenshot(QString::fromLatin1(c.name)).isEmpty());
    }
}
