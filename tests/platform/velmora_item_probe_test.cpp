// The item probe a test of the running program asks about what shows: started only when asked, it
// answers each object name with the items of that name, where they are and whether they show.

#include "VelmoraRelay/platform/velmora_item_probe.h"

#include "VelmoraRelay/platform/json.h"

#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <boost/json.hpp>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

boost::json::array itemsOf(const QByteArray& answer)
{
    const auto parsed = json::parse(answer);
    EXPECT_TRUE(parsed && parsed->is_object()) << answer.toStdString();
    if (!parsed || !parsed->is_object())
        return {};
    return parsed->as_object().at("items").as_array();
}

} // namespace

TEST(ItemProbe, StaysOffUnlessTheEnvironmentNamesASocket)
{
    qunsetenv("VELMORA_ITEM_PROBE");
    QObject parent;
    EXPECT_EQ(VelmoraItemProbe::startIfAsked(&parent), nullptr);
}

TEST(ItemProbe, AnswersEachObjectNameWithItsItemsTheirPlaceAndWhetherTheyShow)
{
    velmora::testing::QmlOffscreen qml;
    ASSERT_TRUE(qml.loadSource(R"(
import QtQuick
Item {
    width: 300; height: 200
    Text { objectName: "title"; x: 10; y: 20; width: 100; height: 30; text: "Fix the flaky login test" }
    Item {
        x: 50; y: 60; width: 100; height: 100
        Rectangle { objectName: "swatch"; x: 5; y: 5; width: 10; height: 10 }
    }
    Rectangle { objectName: "swatch"; visible: false; width: 10; height: 10 }
    Item { opacity: 0; Rectangle { objectName: "faded"; width: 10; height: 10 } }
}
)", {}, QSize(300, 200))) << qml.errors().join(u'\n').toStdString();
    QQuickWindow* window = qml.window();

    const boost::json::array titles = itemsOf(VelmoraItemProbe::answer(QStringLiteral("title")));
    ASSERT_EQ(titles.size(), 1u);
    const boost::json::object& title = titles.front().as_object();
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(title.at("x").to_number<double>(), origin.x() + 10);
    EXPECT_EQ(title.at("y").to_number<double>(), origin.y() + 20);
    EXPECT_EQ(title.at("width").to_number<double>(), 100);
    EXPECT_TRUE(title.at("shows").as_bool());
    EXPECT_EQ(title.at("text").as_string(), "Fix the flaky login test");

    // Two of one name: the nested one placed through its parent, the hidden one said not to show.
    const boost::json::array swatches = itemsOf(VelmoraItemProbe::answer(QStringLiteral("swatch")));
    ASSERT_EQ(swatches.size(), 2u);
    int showing = 0;
    for (const boost::json::value& swatch : swatches) {
        if (swatch.as_object().at("shows").as_bool()) {
            ++showing;
            EXPECT_EQ(swatch.as_object().at("x").to_number<double>(), origin.x() + 55);
        }
    }
    EXPECT_EQ(showing, 1);
    const boost::json::array faded = itemsOf(VelmoraItemProbe::answer(QStringLiteral("faded")));
    ASSERT_EQ(faded.size(), 1u);
    EXPECT_FALSE(faded.front().as_object().at("shows").as_bool());
    EXPECT_TRUE(itemsOf(VelmoraItemProbe::answer(QStringLiteral("nothing"))).empty());
    EXPECT_TRUE(itemsOf(VelmoraItemProbe::answer(QString())).empty());
}

// A drag handler has no rectangle of its own: it is answered with its item's, whether it is enabled
// and whether it drags now.
TEST(ItemProbe, AnswersAPointerHandlerWithItsItemAndWhetherItIsActive)
{
    velmora::testing::QmlOffscreen qml;
    ASSERT_TRUE(qml.loadSource(R"(
import QtQuick
Item {
    width: 300; height: 200
    Rectangle {
        x: 40; y: 30; width: 120; height: 80
        DragHandler { objectName: "cardDrag"; target: null }
    }
    Rectangle {
        x: 200; y: 30; width: 60; height: 60
        DragHandler { objectName: "cardDrag"; target: null; enabled: false }
        TapHandler { objectName: "cardTap" }
    }
}
)", {}, QSize(300, 200))) << qml.errors().join(u'\n').toStdString();
    const QPoint origin = qml.window()->mapToGlobal(QPoint(0, 0));
    const boost::json::array drags = itemsOf(VelmoraItemProbe::answer(QStringLiteral("cardDrag")));
    ASSERT_EQ(drags.size(), 2u);
    const boost::json::object& enabled = drags[0].as_object();
    EXPECT_EQ(enabled.at("x").to_number<double>(), origin.x() + 40);
    EXPECT_EQ(enabled.at("y").to_number<double>(), origin.y() + 30);
    EXPECT_EQ(enabled.at("width").to_number<double>(), 120);
    EXPECT_TRUE(enabled.at("shows").as_bool());
    EXPECT_FALSE(enabled.at("active").as_bool());
    EXPECT_FALSE(drags[1].as_object().at("shows").as_bool()) << "a disabled handler does not show";
    const boost::json::array taps = itemsOf(VelmoraItemProbe::answer(QStringLiteral("cardTap")));
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps.front().as_object().at("x").to_number<double>(), origin.x() + 200);
}

// Names made of a prefix and an identifier the test cannot know (a worktree's keyed id) are asked
// for by their prefix; each item then says its whole name and what a screen reader calls it.
TEST(ItemProbe, ANameEndingInAStarAsksForEveryItemWithThatPrefix)
{
    velmora::testing::QmlOffscreen qml;
    ASSERT_TRUE(qml.loadSource(R"(
import QtQuick
Item {
    width: 300; height: 200
    Rectangle { objectName: "card-3f9a"; width: 10; height: 10; Accessible.name: "relay-feature" }
    Rectangle { objectName: "card-77c1"; x: 20; width: 10; height: 10; enabled: false }
    Rectangle { objectName: "cards"; x: 40; width: 10; height: 10 }
}
)", {}, QSize(300, 200))) << qml.errors().join(u'\n').toStdString();
    const boost::json::array cards = itemsOf(VelmoraItemProbe::answer(QStringLiteral("card-*")));
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].as_object().at("objectName").as_string(), "card-3f9a");
    EXPECT_EQ(cards[0].as_object().at("accessibleName").as_string(), "relay-feature");
    EXPECT_TRUE(cards[0].as_object().at("enabled").as_bool());
    EXPECT_EQ(cards[1].as_object().at("objectName").as_string(), "card-77c1");
    EXPECT_FALSE(cards[1].as_object().contains("accessibleName"));
    EXPECT_FALSE(cards[1].as_object().at("enabled").as_bool());
    EXPECT_EQ(itemsOf(VelmoraItemProbe::answer(QStringLiteral("*"))).size(), 3u) << "every named item";
}

TEST(ItemProbe, ListensWhereTheEnvironmentSaysAndAnswersALinePerName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("probe"));
    qputenv("VELMORA_ITEM_PROBE", path.toUtf8());
    QObject parent;
    VelmoraItemProbe* probe = VelmoraItemProbe::startIfAsked(&parent);
    qunsetenv("VELMORA_ITEM_PROBE");
    ASSERT_NE(probe, nullptr);
    // Only this user may connect.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());

    QLocalSocket socket;
    socket.connectToServer(path);
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write("nothing\nnothing either\n");
    QByteArray answers;
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] {
        answers += socket.readAll();
        return answers.count('\n') >= 2;
    })) << answers.toStdString();
    EXPECT_EQ(answers, QByteArray("{\"items\":[]}\n{\"items\":[]}\n"));
}
