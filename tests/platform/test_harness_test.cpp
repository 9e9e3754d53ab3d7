// The shared test helpers, each proven on real work: the event-loop wait on a serial queue
// handing a result back to the main thread, and the offscreen QML loader on a small component.
#include "VelmoraRelay/platform/main_thread.h"
#include "VelmoraRelay/platform/serial_queue.h"

#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QQuickItem>
#include <QThread>

#include <atomic>

using namespace velmora;

TEST(TestHarness, EventLoopWaitSeesWorkHandedBackToTheMainThread)
{
    SerialQueue queue(QStringLiteral(".harness"));
    std::atomic<bool> ranOnWorker{false};
    bool delivered = false;
    QThread* deliveredOn = nullptr;
    queue.async([&] {
        ranOnWorker = !isMainThread();
        runOnMainThread([&] {
            delivered = true;
            deliveredOn = QThread::currentThread();
        });
    });
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return delivered; }));
    EXPECT_TRUE(ranOnWorker);
    EXPECT_EQ(deliveredOn, QThread::currentThread());
    // A condition that never holds gives up at the deadline.
    EXPECT_FALSE(velmora::testing::runEventLoopUntil([] { return false; }, std::chrono::milliseconds(20)));
}

TEST(TestHarness, QmlOffscreenFindsItemsByNameAndSavesAScreenshot)
{
    velmora::testing::QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(R"(
        import QtQuick
        Rectangle {
            color: "#204060"
            property string caption: "none"
            Rectangle { objectName: "badge"; x: 10; y: 10; width: 40; height: 20; color: "#ff8000" }
            Text { objectName: "caption"; text: parent.caption; anchors.centerIn: parent }
        }
    )", {{QStringLiteral("caption"), QStringLiteral("Hello")}}, QSize(120, 80)))
        << view.errors().join(QLatin1Char('\n')).toStdString();

    QQuickItem* badge = view.find(QStringLiteral("badge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->width(), 40);
    QQuickItem* caption = view.find(QStringLiteral("caption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->property("text").toString(), QStringLiteral("Hello"));
    EXPECT_EQ(view.find(QStringLiteral("missing")), nullptr);

    const QImage image = view.grab();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(QColor(image.pixel(20, 15)), QColor(QStringLiteral("#ff8000")));
    EXPECT_EQ(QColor(image.pixel(100, 70)), QColor(QStringLiteral("#204060")));

    velmora::testing::TempHome home;
    qputenv("VELMORA_SCREENSHOT_DIR", home.filePath(QStringLiteral("shots")).toLocal8Bit());
    const QString path = view.saveScreenshot(QStringLiteral("harness"));
    qunsetenv("VELMORA_SCREENSHOT_DIR");
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(QFileInfo(path).size() > 0);

    velmora::testing::QmlOffscreen broken;
    EXPECT_FALSE(broken.loadSource("import QtQuick\nRectangle { nonsense: 1 }"));
    EXPECT_FALSE(broken.errors().isEmpty());
}
