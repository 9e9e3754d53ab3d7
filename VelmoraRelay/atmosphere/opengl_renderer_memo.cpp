/*
 * Remembers in a small JSON file whether OpenGL drew in software, and uses that answer to
 * configure a window. The answer is stored beside a key built from the Qt version, platform,
 * environment and graphics devices, and it counts only while the current key is identical. Any
 * failure to read it ends as "no answer", which leaves the window's configuration as it was.
 */
#include "VelmoraRelay/atmosphere/opengl_renderer_memo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickGraphicsConfiguration>
#include <QSaveFile>
#include <QStandardPaths>

namespace velmora {

namespace {

constexpr char kKey[] = "key";
constexpr char kSoftware[] = "software";

// The environment Mesa, the GL vendor libraries and Qt read to choose the OpenGL renderer.
constexpr const char* kRendererVariables[] = {
    "DISPLAY",          "WAYLAND_DISPLAY",          "LIBGL_ALWAYS_SOFTWARE",           "GALLIUM_DRIVER",
    "MESA_LOADER_DRIVER_OVERRIDE", "LIBGL_DRIVERS_PATH", "__GLX_VENDOR_LIBRARY_NAME", "__EGL_VENDOR_LIBRARY_FILENAMES",
    "__EGL_VENDOR_LIBRARY_DIRS", "DRI_PRIME",     "LD_LIBRARY_PATH",                 "QT_XCB_GL_INTEGRATION",
    "QT_OPENGL",        "QT_QPA_PLATFORM"};

} // namespace

OpenGlRendererMemo::OpenGlRendererMemo(QString path)
    : m_path(std::move(path))
{
}

OpenGlRendererMemo OpenGlRendererMemo::standard()
{
    return OpenGlRendererMemo(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                              + QStringLiteral("/Velmora/OpenGLRenderer.json"));
}

// Needs the QGuiApplication to exist already, since the platform name comes from it. An unset
// variable and an empty one give the same "NAME=" line. Device entries are listed by name, so the
// same set of devices always yields the same text.
QString OpenGlRendererMemo::currentKey()
{
    QStringList parts{QStringLiteral("qt=") + QString::fromLatin1(qVersion()),
                      QStringLiteral("platform=") + QGuiApplication::platformName()};
    for (const char* name : kRendererVariables)
        parts << QString::fromLatin1(name) + u'=' + qEnvironmentVariable(name);
    // A graphics device added or taken away (a driver installed, a card changed).
    QStringList devices = QDir(QStringLiteral("/dev/dri")).entryList(QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const char* device : {"/dev/nvidiactl", "/dev/dxg"}) {
        if (QFileInfo::exists(QString::fromLatin1(device)))
            devices << QString::fromLatin1(device);
    }
    parts << QStringLiteral("devices=") + devices.join(u',');
    return parts.join(u'\n');
}

std::optional<bool> OpenGlRendererMemo::recall(const QString& key) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading is capped at 64 KiB. Damaged or cut-off JSON parses to an empty object, which then
    // fails the checks below instead of needing its own error path.
    const QJsonObject memo = QJsonDocument::fromJson(file.read(64 * 1024)).object();
    const QJsonValue software = memo.value(QLatin1String(kSoftware));
    // The type check keeps a missing or non-boolean value from being read as false, which would
    // pass for a real answer.
    if (memo.value(QLatin1String(kKey)).toString() != key || !software.isBool())
        return std::nullopt;
    return software.toBool();
}

bool OpenGlRendererMemo::remember(const QString& key, bool software) const
{
    // An empty optional equals neither true nor false, so a missing memo or one for another key
    // always goes on to the write.
    if (recall(key) == software)
        return true;
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QJsonObject memo{{QLatin1String(kKey), key}, {QLatin1String(kSoftware), software}};
    file.write(QJsonDocument(memo).toJson(QJsonDocument::Compact));
    // The old file is replaced only here; if a write failed, commit reports false and the previous
    // memo stays.
    return file.commit();
}

bool windowLeavesOutDepthBuffer(const QString& backend, QSGRendererInterface::GraphicsApi api,
                                std::optional<bool> rememberedSoftware)
{
    // The software scene graph asked for draws no OpenGL at all.
    const bool rhi = backend.isEmpty() || backend.compare(u"rhi", Qt::CaseInsensitive) == 0;
    // With no remembered answer the depth buffer stays: an empty backend, OpenGL and nullopt give
    // false.
    return rhi && api == QSGRendererInterface::OpenGL && rememberedSoftware.value_or(false);
}

void leaveOutDepthBufferWhereSoftwareRasterises(QQuickWindow& window)
{
    const QString backend = QQuickWindow::sceneGraphBackend();
    const QSGRendererInterface::GraphicsApi api = QQuickWindow::graphicsApi();
    // The memo is read only for a window that draws with OpenGL.
    if (!windowLeavesOutDepthBuffer(backend, api, true)
        || !windowLeavesOutDepthBuffer(backend, api, OpenGlRendererMemo::standard().recall(OpenGlRendererMemo::currentKey())))
        return;
    // The configuration is a copy, so it has to be set back on the window; its other settings are
    // carried over unchanged.
    QQuickGraphicsConfiguration configuration = window.graphicsConfiguration();
    configuration.setDepthBufferFor2D(false);
    window.setGraphicsConfiguration(configuration);
}

} // namespace velmora
