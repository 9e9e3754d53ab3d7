#include "VelmoraRelay/web_engine/velmora_web_engine.h"

#include "VelmoraRelay/platform/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <QQuickWindow>

// Qt's own setter of the global share context (exported by Qt GUI, not in its public headers).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace velmora {

namespace {

struct State {
    QMutex mutex;
    QList<QByteArray> schemes;
    bool tried = false;
    VelmoraWebEngine* engine = nullptr;
};

State& state()
{
    static State value;
    return value;
}

// Installed beside the program's library folder; in the build tree where the build put it.
QStringList candidates()
{
    QStringList paths;
    if (QCoreApplication::instance())
        paths << QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                                     .filePath(QStringLiteral("../lib/velmora/libvelmora_web_engine_backend.so")));
#ifdef VELMORA_WEB_ENGINE_BACKEND_BUILD_PATH
    paths << QStringLiteral(VELMORA_WEB_ENGINE_BACKEND_BUILD_PATH);
#endif
    return paths;
}

// The engine reads the global share context when it starts. On a software scene graph the
// application object made none (no window draws with OpenGL, so none had to share it), and the
// engine gets one of its own here, the first time a page is needed: the OpenGL driver is loaded
// then and not with every start.
void provideShareContext()
{
    if (!QCoreApplication::instance() || QOpenGLContext::globalShareContext())
        return;
    // Never deleted: the engine uses it for as long as the process runs. Like the application
    // object's own, it is shared even where no context can be made (a platform without OpenGL):
    // the engine then composes its pages in software.
    auto* context = new QOpenGLContext;
    if (!context->create())
        log(logCategory("velmora.web_engine"), LogLevel::Info, {{"event", "engine.share_context_unavailable"}});
    qt_gl_set_global_share_context(context);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

VelmoraWebEngine* load(const QList<QByteArray>& schemes)
{
    provideShareContext();
    QStringList failures;
    for (const QString& path : candidates()) {
        if (!QFileInfo::exists(path))
            continue;
        QLibrary library(path);
        auto entry = reinterpret_cast<VelmoraWebEngineEntry>(library.resolve(kVelmoraWebEngineEntry));
        if (entry) {
            if (VelmoraWebEngine* engine = entry(schemes)) {
                log(logCategory("velmora.web_engine"), {{"event", "engine.loaded"}, {"library", path}});
                return engine;
            }
            failures << path + QStringLiteral(": no engine");
        } else {
            failures << library.errorString();
        }
    }
    qCWarning(logCategory("velmora.web_engine")).noquote()
        << "The web engine could not be loaded:"
        << (failures.isEmpty() ? QStringLiteral("its library was not found") : failures.join(QStringLiteral("; ")));
    return nullptr;
}

// A scene graph adaptation other than the graphics hardware one ("rhi"), the software one among
// them, named through the environment: the user's choice, which no OpenGL context serves.
bool adaptationChosenByUser()
{
    const QString chosen = qEnvironmentVariable("QT_QUICK_BACKEND");
    return !chosen.isEmpty() && chosen != QStringLiteral("rhi");
}

} // namespace

namespace web_engine {

void declareScheme(const QByteArray& name)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    if (s.tried)
        qCWarning(logCategory("velmora.web_engine")).noquote()
            << "The scheme" << name << "was declared after the web engine was loaded";
    if (!s.schemes.contains(name))
        s.schemes << name;
}

VelmoraWebEngine* webEngine()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    if (!s.tried) {
        s.tried = true;
        s.engine = load(s.schemes);
    }
    return s.engine;
}

bool isLoaded()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return s.engine != nullptr;
}

void prepareApplication()
{
    if (QCoreApplication::instance() || adaptationChosenByUser())
        return;
    // The engine shares its textures with the windows through the global share context, which the
    // application object makes only when asked before it exists. On a software scene graph the user
    // asked for, the engine composes its pages in software and a share context would only load the
    // OpenGL driver for nothing.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const auto api = QQuickWindow::graphicsApi();
    if (api != QSGRendererInterface::OpenGL && api != QSGRendererInterface::Vulkan
        && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

} // namespace web_engine

} // namespace velmora
