// The renderer probe's last answer, kept for the windows of the next start, and the window's choice
// of a depth buffer made from it.
#include "VelmoraRelay/atmosphere/opengl_renderer_memo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

using namespace velmora;

namespace {

constexpr char kKey[] = "platform=xcb\nDISPLAY=:0";
constexpr char kOtherKey[] = "platform=xcb\nDISPLAY=:0\ndevices=card0,renderD128";

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

TEST(OpenGlRendererMemo, KeepsTheAnswerForItsKeyAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder is made on the first answer.
    const OpenGlRendererMemo memo(dir.filePath(QStringLiteral("cache/Velmora/OpenGLRenderer.json")));
    EXPECT_EQ(memo.recall(QString::fromLatin1(kKey)), std::nullopt);

    ASSERT_TRUE(memo.remember(QString::fromLatin1(kKey), true));
    EXPECT_EQ(memo.recall(QString::fromLatin1(kKey)), true);
    // Another display or driver: nothing is known, so the probe asks again; its answer replaces the old one.
    EXPECT_EQ(memo.recall(QString::fromLatin1(kOtherKey)), std::nullopt);
    ASSERT_TRUE(memo.remember(QString::fromLatin1(kOtherKey), false));
    EXPECT_EQ(memo.recall(QString::fromLatin1(kOtherKey)), false);
    EXPECT_EQ(memo.recall(QString::fromLatin1(kKey)), std::nullopt);
    // A second object on the same file (the next start) reads what the first kept.
    EXPECT_EQ(OpenGlRendererMemo(memo.path()).recall(QString::fromLatin1(kOtherKey)), false);
    // Nothing but the memo is left in its folder (it is replaced whole, not written in place).
    EXPECT_EQ(QFileInfo(memo.path()).dir().entryList(QDir::Files), QStringList{QStringLiteral("OpenGLRenderer.json")});
}

TEST(OpenGlRendererMemo, AnUnreadableMemoIsNoAnswer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("OpenGLRenderer.json"));
    const OpenGlRendererMemo memo(path);
    const QByteArray key = QByteArray(kKey).replace('\n', "\\n");
    const QByteArray files[] = {
        "",
        "not json",
        "[true]",
        "{\"key\":\"" + key + "\"}",
        "{\"key\":\"" + key + "\",\"software\":\"yes\"}",
        "{\"key\":\"" + key + "\",\"software\":1}",
        "{\"software\":true}",
        "{\"key\":\"" + key + "\",\"software\":tru",
    };
    for (const QByteArray& bytes : files) {
        writeFile(path, bytes);
        EXPECT_EQ(memo.recall(QString::fromLatin1(kKey)), std::nullopt) << bytes.constData();
    }
    // Against a memo that was whole, the same text reads as the answer; a broken one is replaced.
    writeFile(path, "{\"key\":\"" + key + "\",\"software\":true}");
    EXPECT_EQ(memo.recall(QString::fromLatin1(kKey)), true);
    writeFile(path, "garbage");
    ASSERT_TRUE(memo.remember(QString::fromLatin1(kKey), false));
    EXPECT_EQ(memo.recall(QString::fromLatin1(kKey)), false);
    // A memo that cannot be written says so.
    writeFile(dir.filePath(QStringLiteral("file")), "x");
    EXPECT_FALSE(OpenGlRendererMemo(dir.filePath(QStringLiteral("file/OpenGLRenderer.json"))).remember(QString::fromLatin1(kKey), true));
}

TEST(OpenGlRendererMemo, TheKeyNamesWhatChoosesTheRenderer)
{
    const QString before = OpenGlRendererMemo::currentKey();
    EXPECT_EQ(OpenGlRendererMemo::currentKey(), before);
    for (const char* name : {"DISPLAY", "LIBGL_ALWAYS_SOFTWARE", "GALLIUM_DRIVER", "__GLX_VENDOR_LIBRARY_NAME"}) {
        const QByteArray saved = qgetenv(name);
        const bool wasSet = qEnvironmentVariableIsSet(name);
        qputenv(name, saved + "-changed");
        EXPECT_NE(OpenGlRendererMemo::currentKey(), before) << name;
        if (wasSet)
            qputenv(name, saved);
        else
            qunsetenv(name);
        EXPECT_EQ(OpenGlRendererMemo::currentKey(), before) << name;
    }
}

TEST(OpenGlRendererMemo, OnlyARememberedSoftwareRasteriserTakesTheDepthBufferAway)
{
    using Api = QSGRendererInterface::GraphicsApi;
    struct Case {
        const char* backend;
        Api api;
        std::optional<bool> remembered;
        bool leavesOut;
    };
    const Case cases[] = {
        {"", Api::OpenGL, true, true},
        {"rhi", Api::OpenGL, true, true},
        {"RHI", Api::OpenGL, true, true},
        // No answer yet, or a graphics processor: as the scene graph has it.
        {"", Api::OpenGL, std::nullopt, false},
        {"", Api::OpenGL, false, false},
        // Other graphics interfaces and the software scene graph draw no OpenGL.
        {"", Api::Vulkan, true, false},
        {"software", Api::OpenGL, true, false},
        {"software", Api::Software, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windowLeavesOutDepthBuffer(QString::fromLatin1(c.backend), c.api, c.remembered), c.leavesOut)
            << c.backend << " " << int(c.api) << " " << (c.remembered ? int(*c.remembered) : -1);
    }
}
