// The frozen holographic weave of the theme picker, drawn by the preview helper process: its
// picture matches the weave page drawn frozen in this process (OpenGL and the software scene graph,
// on an X server of their own), the helper ends once the last preview goes, and a helper that is
// missing, ends at once, never answers or is killed leaves the preview on the dark cover without
// hanging. The helper inherits no descriptor but its socket.
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_preview.h"
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_preview_process.h"
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_surface.h"

#include "support/event_loop_wait.h"
#include "support/log_capture.h"
#include "preview_helper_support.h"
#include "support/qml_offscreen.h"
#include "support/virtual_display.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <csignal>

namespace velmora {
namespace {

using testing::LogCapture;
using testing::QmlOffscreen;
using testing::runEventLoopUntil;
using namespace preview_helper_support;

constexpr int kWidth = 240;
constexpr int kHeight = 96;

// The weave page frozen in this process on the left, the picker's frozen weave on the right.
const QByteArray kSideBySide = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Atmosphere
Rectangle {
    anchors.fill: parent
    color: "#000000"
    property alias previewShown: still.visible
    VelmoraEnvironment.atmosphereActivityOverride: true
    VelmoraHolographicWeavePage {
        objectName: "page"
        x: 0; width: 240; height: 96
        frozen: true
    }
    VelmoraHolographicWeaveBackground {
        id: still
        objectName: "still"
        x: 240; width: 240; height: 96
        frozen: true
    }
}
)";

int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

TEST(HolographicWeavePreview, MatchesTheFrozenPageDrawnInProcess)
{
    testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << display.problem.toStdString();
    struct Case {
        const char* name;
        bool software;
        // The helper keeps the page's drawing from its view this long after the page reported it,
        // longer than a drawing that keeps changing may take to settle.
        const char* holdDrawingMs;
    };
    const Case cases[] = {
        {"OpenGL", false, nullptr},
        {"software scene graph", true, nullptr},
        {"OpenGL, the drawing late", false, "4500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool software = c.software;
        auto environment = display.openGlEnvironment();
        if (c.holdDrawingMs)
            environment.insert(u"VELMORA_WEAVE_PREVIEW_HOLD_DRAWING_MS"_qs, QString::fromLatin1(c.holdDrawingMs));
        environment.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_qs, u"1"_qs);
        if (software)
            environment.insert(u"QT_QUICK_BACKEND"_qs, u"software"_qs);
        else
            environment.insert(u"VELMORA_EXPECT_DRAWN"_qs, u"1"_qs);
        // Mesa's software OpenGL is on Chromium's GPU blocklist, which would leave the page without WebGL.
        environment.insert(u"QTWEBENGINE_CHROMIUM_FLAGS"_qs, u"--ignore-gpu-blocklist"_qs);
        environment.insert(u"VELMORA_SCREENSHOT_NAME"_qs, software         ? u"weave_preview_software"_qs
                                                          : c.holdDrawingMs ? u"weave_preview_opengl_late"_qs
                                                                            : u"weave_preview_opengl"_qs);
        const auto run = testing::runSelf(u"HolographicWeavePreviewChild.*"_qs, environment);
        testing::printChildVerdicts(run);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    }
}

TEST(HolographicWeavePreviewChild, DISABLED_MatchesAndEndsItsHelper)
{
    LogCapture logs;
    auto view = std::make_unique<QmlOffscreen>();
    ASSERT_TRUE(view->loadSource(kSideBySide, {}, QSize(2 * kWidth, kHeight))) << view->errors().join(u'\n').toStdString();
    auto* page = view->find(u"page"_qs);
    ASSERT_TRUE(page);
    auto* surface = page->property("surface").value<VelmoraHolographicWeaveSurface*>();
    ASSERT_TRUE(surface);
    auto* preview = qobject_cast<VelmoraHolographicWeavePreview*>(view->find(u"VelmoraHolographicWeavePreview"_qs));
    ASSERT_TRUE(preview);
    // The frozen background has no page of this process.
    EXPECT_FALSE(view->find(u"still"_qs)->property("surface").value<QObject*>());

    ASSERT_TRUE(runEventLoopUntil([&] { return preview->frameShown() || preview->failed(); }, std::chrono::seconds(90)))
        << logs.text().toStdString();
    ASSERT_TRUE(runEventLoopUntil([&] { return !surface->coverShown() || surface->pageFailed(); }, std::chrono::seconds(90)))
        << logs.text().toStdString();
    // Where the page cannot draw here (no WebGL), it cannot in the helper either: both show the cover.
    EXPECT_EQ(preview->failed(), surface->pageFailed()) << logs.text().toStdString();
    if (qEnvironmentVariableIsSet("VELMORA_EXPECT_DRAWN"))
        ASSERT_FALSE(preview->failed()) << logs.text().toStdString();
    const qint64 helper = VelmoraHolographicWeavePreviewProcess::shared()->processId();
    EXPECT_TRUE(alive(helper));
    if (preview->frameShown()) {
        const QImage still = preview->frame();
        EXPECT_EQ(still.size(), QSize(kWidth, kHeight) * view->window()->effectiveDevicePixelRatio());
        // A drawn page, not a plain fill.
        EXPECT_GT(distinctColours(still), 8);
    }

    // The page of this process reaches the window on its own schedule: its half is read once two
    // readings in a row agree (and, when it draws, show more than a plain fill).
    QImage left;
    QImage right;
    const int leastColours = surface->pageFailed() ? 0 : 8;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            const QImage screen = view->grab();
            const QImage next = screen.copy(0, 0, kWidth, kHeight).convertToFormat(QImage::Format_RGB32);
            right = screen.copy(kWidth, 0, kWidth, kHeight).convertToFormat(QImage::Format_RGB32);
            const bool settled = next == left && distinctColours(next) > leastColours;
            left = next;
            return settled;
        },
        std::chrono::seconds(60)));
    view->saveScreenshot(qEnvironmentVariable("VELMORA_SCREENSHOT_NAME"));
    EXPECT_LE(largestDifference(left, right), 6);

    // The last preview goes and the helper with it.
    view.reset();
    EXPECT_TRUE(runEventLoopUntil([&] { return !alive(helper); }, std::chrono::seconds(60)));
}

// A preview of its own helper, in a window.
struct LonePreview {
    QmlOffscreen view;
    VelmoraHolographicWeavePreviewProcess process;
    VelmoraHolographicWeavePreview* preview = nullptr;

    explicit LonePreview(const QString& helperPath, int timeoutMs = 60000)
    {
        process.setHelperPath(helperPath);
        process.setTimeoutMs(timeoutMs);
        if (!view.loadSource("import QtQuick\nItem { anchors.fill: parent }", {}, QSize(kWidth, kHeight)))
            return;
        preview = new VelmoraHolographicWeavePreview;
        preview->setProcess(&process);
        preview->setSize(QSizeF(kWidth, kHeight));
        preview->setParentItem(view.root());
    }
    ~LonePreview() { delete preview; }
};

TEST(HolographicWeavePreview, AFailingHelperLeavesTheCover)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString silent = writeScript(dir, "exec sleep 600");
    struct Case {
        const char* name;
        QString helper;
        int timeoutMs;
        bool kill;
        const char* logged;
    };
    const Case cases[] = {
        {"missing", dir.filePath(u"absent/velmora-weave-preview"_qs), 60000, false, "the helper is missing"},
        {"ends at once", u"/bin/true"_qs, 60000, false, "Holographic Weave preview: the helper"},
        {"never answers", silent, 1500, false, "did not answer in time"},
        {"killed", silent, 600000, true, "Holographic Weave preview: the helper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        LonePreview lone(c.helper, c.timeoutMs);
        ASSERT_TRUE(lone.preview);
        if (c.kill) {
            qint64 pid = 0;
            // Once the script has become the program it runs, only what it inherited is open.
            ASSERT_TRUE(runEventLoopUntil([&] {
                pid = lone.process.processId();
                return pid && QFileInfo(u"/proc/%1/exe"_qs.arg(pid)).symLinkTarget().endsWith(u"sleep"_qs);
            }));
            // The program's own start (its loader reading the library cache, the C library its
            // locale) opens files for a moment after it has become the program: an inherited
            // descriptor stays, those go.
            const QStringList inherited{u"0"_qs, u"1"_qs, u"2"_qs, u"3"_qs};
            QStringList open;
            runEventLoopUntil([&] {
                open = QDir(u"/proc/%1/fd"_qs.arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
                std::sort(open.begin(), open.end());
                return open == inherited;
            });
            EXPECT_EQ(open, inherited);
            std::error_code error;
            const auto socket = std::filesystem::read_symlink(u"/proc/%1/fd/3"_qs.arg(pid).toStdString(), error);
            EXPECT_EQ(socket.string().rfind("socket:", 0), 0u) << socket.string();
            ::kill(pid_t(pid), SIGKILL);
        }
        ASSERT_TRUE(runEventLoopUntil([&] { return lone.preview->failed(); }, std::chrono::seconds(60)))
            << logs.text().toStdString();
        EXPECT_FALSE(lone.preview->frameShown());
        EXPECT_TRUE(logs.contains(QString::fromLatin1(c.logged))) << logs.text().toStdString();
        // The cover shows where the picture would be.
        const QImage shown = lone.view.grab();
        EXPECT_EQ(QColor(shown.pixel(kWidth / 2, kHeight / 2)), VelmoraHolographicWeavePreview::coverColor());
        EXPECT_EQ(lone.process.processId(), 0);
    }
}

// A stand-in helper that holds its answer to the first request until the second has arrived, then
// answers both in order: the first with red, the second with blue, each at the size asked.
const QByteArray kLateHelper = R"(exec python3 - <<'HELPER'
import os, struct
sock = os.fdopen(3, 'r+b', buffering=0)
def read(n):
    data = b''
    while len(data) < n:
        chunk = sock.read(n - len(data))
        if not chunk:
            raise SystemExit(0)
        data += chunk
    return data
def request():
    length, = struct.unpack('>I', read(4))
    tag, preview, generation, width, height, ratio, content = struct.unpack('>IIIiid?', read(length))
    return preview, generation, width, height
def answer(preview, generation, width, height, bgra):
    pixels = bgra * (width * height)
    body = struct.pack('>IIIii', 0x56575250, preview, generation, width, height) + struct.pack('>I', len(pixels)) + pixels
    sock.write(struct.pack('>I', len(body)) + body)
first = request()
second = request()
answer(*first, bytes((0, 0, 255, 255)))
answer(*second, bytes((255, 0, 0, 255)))
while sock.read(1):
    pass
HELPER)";

TEST(HolographicWeavePreview, ShowsOnlyTheAnswerToItsLatestRequest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LogCapture logs;
    LonePreview lone(writeScript(dir, kLateHelper));
    ASSERT_TRUE(lone.preview);
    QList<QRgb> shown;
    QObject::connect(lone.preview, &VelmoraHolographicWeavePreview::frameChanged, [&] {
        if (lone.preview->frameShown())
            shown << lone.preview->frame().pixel(0, 0);
    });
    // The first request is out once the helper runs; a new size supersedes it.
    ASSERT_TRUE(runEventLoopUntil([&] { return lone.process.processId() != 0; }));
    lone.preview->setSize(QSizeF(kWidth / 2, kHeight / 2));
    ASSERT_TRUE(runEventLoopUntil([&] { return lone.preview->frameShown() || lone.preview->failed(); }, std::chrono::seconds(60)))
        << logs.text().toStdString();
    ASSERT_TRUE(lone.preview->frameShown()) << logs.text().toStdString();
    EXPECT_EQ(lone.preview->frame().size(), QSize(kWidth / 2, kHeight / 2) * lone.view.window()->effectiveDevicePixelRatio());
    EXPECT_EQ(shown, QList<QRgb>{qRgb(0, 0, 255)});
    EXPECT_EQ(QColor(lone.view.grab().pixel(kWidth / 4, kHeight / 4)), QColor(0, 0, 255));
}

} // namespace
} // namespace velmora
