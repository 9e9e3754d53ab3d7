// The planner in a real window on an X server of its own, drawn with OpenGL by the web engine:
// the dialog card beside the window's sidebar editor, and the dialog alone, saved as screenshots;
// then twenty presentations in a row, with the memory of this process and its web engine children
// read before and after.
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/reset/codex_reset_guidance.h"
#include "VelmoraRelay/reset_planner/velmora_reset_planner_host.h"
#include "VelmoraRelay/reset_planner/velmora_reset_planner_session.h"

#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"
#include "support/test_paths.h"
#include "support/virtual_display.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QQuickItem>
#include <QImage>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace velmora {
namespace {

using testing::QmlOffscreen;
using testing::runEventLoopUntil;

CodexResetGuidance onScreenPlan()
{
    const double now = double(QDateTime::currentSecsSinceEpoch());
    return *CodexResetGuidance::make(38, 28, now, now + 2 * 86400, {now + 9 * 86400, now + 16 * 86400});
}

// Resident memory in kB of `pid` and of every process below it.
qint64 treeResidentKilobytes(pid_t pid)
{
    qint64 total = 0;
    QFile status(u"/proc/%1/status"_qs.arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                total += line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    for (const QString& entry : QDir(u"/proc"_qs).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t child = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(u"/proc/%1/stat"_qs.arg(child));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The parent id is the second field after the command's closing parenthesis.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == pid)
            total += treeResidentKilobytes(child);
    }
    return total;
}

// Waits until every web view below `root` has loaded its page and its script has written the
// credits' expiry lines.
bool pagesReady(QQuickItem* root, int views)
{
    return runEventLoopUntil(
        [&] {
            int ready = 0;
            for (QQuickItem* loader : root->findChildren<QQuickItem*>(u"ResetPlannerWebView"_qs)) {
                if (loader->childItems().isEmpty())
                    continue;
                QObject* web = loader->childItems().first();
                if (web->property("loading").toBool() || web->property("loadProgress").toInt() != 100)
                    continue;
                QMetaObject::invokeMethod(web, "runJavaScript",
                                          Q_ARG(QString, u"document.title = document.querySelectorAll('.native-reset-expiry').length"_qs));
                if (web->property("title").toString() == u"2"_qs)
                    ++ready;
            }
            return ready == views;
        },
        std::chrono::seconds(180));
}

// The X server's picture of the screen once the timeline shows on it (the trial line's cyan): the
// web engine's frames reach the window on their own schedule, after the page has drawn them.
bool saveScreenWithTimeline(QQuickWindow* window, const QString& name)
{
    const QString dir = velmora::test::binaryDirectory() + u"/screenshots"_qs;
    QDir().mkpath(dir);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    QImage image;
    const bool drawn = runEventLoopUntil(
        [&] {
            window->requestUpdate();
            image = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
            // More than the legend's swatch: the line itself.
            int cyan = 0;
            for (int y = 0; y < image.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    if (qAbs(qRed(line[x]) - 0x35) < 12 && qAbs(qGreen(line[x]) - 0xc8) < 12
                        && qAbs(qBlue(line[x]) - 0xf4) < 12)
                        ++cyan;
                }
            }
            return cyan > 400;
        },
        std::chrono::seconds(90));
    return image.save(dir + u'/' + name + u".png"_qs, "PNG") && drawn;
}

const QByteArray kWindow = R"(
import QtQuick
import Velmora.ResetPlanner
Rectangle {
    id: root
    anchors.fill: parent
    color: "#0c0f16"
    property VelmoraResetPlannerSession session: VelmoraResetPlannerSession { usesWindowSidebar: root.withSidebar }
    property bool withSidebar: true
    Loader {
        width: 300
        height: parent.height
        active: root.withSidebar && root.session.isPresented
        sourceComponent: VelmoraResetPlannerSidebar { session: root.session }
    }
    ResetPlannerDialogHost {
        x: root.withSidebar ? 300 : 0
        width: parent.width - x
        height: parent.height
        session: root.session
        Rectangle { anchors.fill: parent; color: "#1b2233" }
    }
}
)";

TEST(ResetPlannerOnScreen, DrawsThePageInTheDialogAndTheSidebarAndStaysFlatOverTwentyPresentations)
{
    testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << display.problem.toStdString();
    auto environment = display.openGlEnvironment();
    environment.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_qs, u"1"_qs);
    const auto run = testing::runSelf(u"ResetPlannerOnScreenChild.*"_qs, environment);
    for (const QString& line : run.output.split(u'\n')) {
        if (line.startsWith(u"planner memory"_qs))
            std::printf("%s\n", qPrintable(line));
    }
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

TEST(ResetPlannerOnScreenChild, DISABLED_Draws)
{
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    // A window the size of a laptop's main window, with the sidebar column beside the detail column.
    ASSERT_TRUE(view.loadSource(kWindow, {}, QSize(1280, 800))) << view.errors().join(u'\n').toStdString();
    auto* session = view.root()->property("session").value<VelmoraResetPlannerSession*>();
    ASSERT_TRUE(session);

    session->present(onScreenPlan());
    ASSERT_TRUE(pagesReady(view.root(), 2));
    ASSERT_TRUE(saveScreenWithTimeline(view.window(), u"reset_planner_window_with_sidebar"_qs));
    session->dismiss();

    view.root()->setProperty("withSidebar", false);
    session->setUsesWindowSidebar(false);
    session->present(onScreenPlan());
    ASSERT_TRUE(pagesReady(view.root(), 1));
    ASSERT_TRUE(saveScreenWithTimeline(view.window(), u"reset_planner_window_dialog"_qs));
    session->dismiss();
    ASSERT_TRUE(runEventLoopUntil([&] { return view.root()->findChildren<QQuickItem*>(u"ResetPlannerWebView"_qs).isEmpty(); }));

    const qint64 before = treeResidentKilobytes(getpid());
    for (int i = 0; i < 20; ++i) {
        session->present(onScreenPlan());
        ASSERT_TRUE(pagesReady(view.root(), 1)) << "presentation " << i;
        session->dismiss();
        ASSERT_TRUE(runEventLoopUntil([&] { return view.root()->findChildren<QQuickItem*>(u"ResetPlannerWebView"_qs).isEmpty(); }));
    }
    // Let the engine let go of the last presentation's renderer.
    testing::runEventLoopFor(std::chrono::seconds(3));
    const qint64 after = treeResidentKilobytes(getpid());
    std::printf("planner memory before %lld kB, after 20 presentations %lld kB\n", before, after);
    // A profile or renderer kept per presentation would add tens of megabytes each.
    EXPECT_LT(after - before, 150 * 1024);
}

} // namespace
} // namespace velmora
