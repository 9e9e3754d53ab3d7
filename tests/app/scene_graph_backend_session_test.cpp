// The scene graph backend of the real program on an X server of its own, with a private session
// bus: the software backend the user asks for through the environment is the one the program
// draws with, so no OpenGL driver is loaded at all, not even once the theme picker has drawn the
// stills of the shader effects (their GPU library and its drivers stay in the helper process that
// draws them). Runs as the
// ctest entry "app_scene_graph_backend_session" (VELMORA_SCENE_GRAPH_BACKEND_SESSION set);
// elsewhere it is skipped.
#include "program_session.h"
#include "support/process_state.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include <algorithm>

using velmora::testing::ProgramSession;
using velmora::testing::probeItems;
using velmora::testing::waitForCondition;

namespace {

// The files of Mesa's OpenGL drivers (the driver, its gallium core and the LLVM it compiles
// shaders with) that the process has mapped.
QStringList openGlDriverFiles(qint64 pid)
{
    return velmora::testing::mappedFiles(pid_t(pid), [](const QString& path) {
        return path.contains(QStringLiteral("libLLVM")) || path.contains(QStringLiteral("libgallium"))
               || path.endsWith(QStringLiteral("_dri.so"));
    });
}

// The shader effects' GPU library that the process has mapped.
QStringList gpuLibraryFiles(qint64 pid)
{
    return velmora::testing::mappedFiles(pid_t(pid), [](const QString& path) { return path.contains(QStringLiteral("libwebgpu")); });
}

// The stills of the shader effects kept in the home.
QStringList keptStills(const QString& home)
{
    QStringList stills;
    QDirIterator it(home + QStringLiteral("/.local/share/velmora/ShaderLibrary"), {QStringLiteral("preview.png")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        stills << it.next();
    return stills;
}

// Whether the process runs (a crashed one its parent has not reaped yet is a zombie).
bool stillRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end > 0 && line.size() > end + 2 && line.at(end + 2) != 'Z' && line.at(end + 2) != 'X';
}

} // namespace

TEST(SceneGraphBackendSession, TheSoftwareBackendAskedForLoadsNoOpenGlDriver)
{
    if (!qEnvironmentVariableIsSet("VELMORA_SCENE_GRAPH_BACKEND_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_scene_graph_backend_session";
    // The default background.
    for (const char* style : {"customAurora"}) {
        ProgramSession::Options options;
        options.tab = QStringLiteral("overview");
        options.environment = {{QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software")}};
        options.prepare = [style](const QString&, velmora::DefaultsStore& defaults) {
            return bool(defaults.set(QStringLiteral("atmosphereStyle"), QString::fromLatin1(style)));
        };
        ProgramSession session(options);
        if (!session.problem.isEmpty())
            GTEST_SKIP() << session.problem.toStdString();
        ASSERT_TRUE(session.placeWindow(1280, 800)) << "no main window: " << session.programLog().toStdString();
        // The overview has drawn its page and its background.
        ASSERT_TRUE(waitForCondition([&] { return !probeItems(session.probePath, QStringLiteral("usageSurface")).isEmpty(); }))
            << "the overview does not show: " << session.programLog().toStdString();
        ASSERT_TRUE(waitForCondition([&] { return !session.screenshot(QStringLiteral("scene_graph_backend_session")).isNull(); }))
            << "the screen cannot be read";
        EXPECT_EQ(openGlDriverFiles(session.programID()).join(u' ').toStdString(), "") << session.programLog().toStdString();
    }
}

TEST(SceneGraphBackendSession, TheWeaveDrawsItsPageOnTheSoftwareBackendAskedFor)
{
    if (!qEnvironmentVariableIsSet("VELMORA_SCENE_GRAPH_BACKEND_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_scene_graph_backend_session";
    // The web engine, loaded with the first web page, needs a share context that the software
    // scene graph did not make at start: the engine starts (composing in software, without WebGL,
    // so the weave reports its fallback) and the program lives on.
    ProgramSession::Options options;
    options.tab = QStringLiteral("overview");
    options.environment = {{QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software")}};
    options.prepare = [](const QString&, velmora::DefaultsStore& defaults) {
        return bool(defaults.set(QStringLiteral("atmosphereStyle"), QStringLiteral("holographic-weave")));
    };
    ProgramSession session(options);
    if (!session.problem.isEmpty())
        GTEST_SKIP() << session.problem.toStdString();
    ASSERT_TRUE(session.placeWindow(1280, 800)) << "no main window: " << session.programLog().toStdString();
    ASSERT_TRUE(waitForCondition(
        [&] {
            const QString log = session.programLog();
            return log.contains(QStringLiteral("Holographic Weave frame ready"))
                || log.contains(QStringLiteral("Holographic Weave failed"));
        },
        180))
        << "the weave's page reported nothing: " << session.programLog().toStdString();
    EXPECT_TRUE(session.programLog().contains(QStringLiteral("engine.loaded"))) << session.programLog().toStdString();
    EXPECT_TRUE(stillRunning(session.programID())) << session.programLog().toStdString();
}

TEST(SceneGraphBackendSession, TheThemePickersStillsLoadNoGpuLibraryIntoTheProgram)
{
    if (!qEnvironmentVariableIsSet("VELMORA_SCENE_GRAPH_BACKEND_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_scene_graph_backend_session";
    // A new user's home: the onboarding opens on the theme picker, whose shader effects have no
    // stills yet.
    ProgramSession::Options options;
    options.freshInstall = true;
    options.environment = {{QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software")}};
    ProgramSession session(options);
    if (!session.problem.isEmpty())
        GTEST_SKIP() << session.problem.toStdString();
    ASSERT_TRUE(session.placeWindow(1280, 1000)) << "no main window: " << session.programLog().toStdString();
    // The picker's thumbnails show the stills drawn for them.
    ASSERT_TRUE(waitForCondition(
        [&] {
            for (const auto& item : probeItems(session.probePath, QStringLiteral("VelmoraThemeThumbnailImage")))
                if (item.shows)
                    return true;
            return false;
        },
        300))
        << "no still shows: " << session.programLog().toStdString();
    EXPECT_FALSE(keptStills(session.homePath()).isEmpty());
    EXPECT_EQ(gpuLibraryFiles(session.programID()).join(u' ').toStdString(), "") << session.programLog().toStdString();
    EXPECT_EQ(openGlDriverFiles(session.programID()).join(u' ').toStdString(), "") << session.programLog().toStdString();
}
