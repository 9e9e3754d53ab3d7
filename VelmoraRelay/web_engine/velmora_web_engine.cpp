#include "VelmoraRelay/web_engine/velmora_web_engine.h"

#include "VelmoraRelay/platform/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <QPlatformSurfaceEvent>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QThread>

#include <memory>
#include <utility>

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

// Whether prepareApplication left the share context to a ShareContextAside. Main thread only, as
// everything below.
bool shareContextLeftAside = false;

void installShareContext(QOpenGLContext* context, bool made)
{
    if (!made)
        log(logCategory("velmora.web_engine"), LogLevel::Info, {{"event", "engine.share_context_unavailable"}});
    qt_gl_set_global_share_context(context);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// The share context a ShareContextAside makes, until it is handed over. The context object is made
// here on the main thread, so that it belongs to it; only its native context is made on the thread.
class PendingShareContext final : public QObject {
public:
    PendingShareContext()
        : m_context(new QOpenGLContext) // never deleted: shared for as long as the process runs
    {
        m_context->setFormat(QSurfaceFormat::defaultFormat());
        QThread* mainThread = QThread::currentThread();
        m_thread.reset(QThread::create([this, mainThread] {
            m_made = m_context->create();
            // The context's share group is made with it, on this thread; it belongs to the main
            // thread like the context.
            if (m_context->shareGroup())
                m_context->shareGroup()->moveToThread(mainThread);
        }));
        m_thread->setObjectName(QStringLiteral("velmora-share-context"));
        m_thread->start();
        QCoreApplication::instance()->installEventFilter(this);
    }

    ~PendingShareContext() override { handOver(); }

    // Waits for the thread and sets the context as the global share context, once.
    void handOver()
    {
        if (m_handedOver)
            return;
        m_handedOver = true;
        if (QCoreApplication* application = QCoreApplication::instance())
            application->removeEventFilter(this);
        m_thread->wait();
        installShareContext(m_context, m_made);
    }

    static PendingShareContext*& current()
    {
        static PendingShareContext* pending = nullptr;
        return pending;
    }

protected:
    // A window's scene graph makes its context, shared with the global share context when there is
    // one, once the window is exposed, which follows its native surface: the context is handed
    // over at the first surface of any window.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PlatformSurface && watched->isWindowType()
            && static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated)
            handOver();
        return false;
    }

private:
    QOpenGLContext* m_context;
    std::unique_ptr<QThread> m_thread;
    bool m_made = false;
    bool m_handedOver = false;
};

// The engine reads the global share context when it starts. On a software scene graph the
// application object made none (no window draws with OpenGL, so none had to share it), and the
// engine gets one of its own here, the first time a page is needed: the OpenGL driver is loaded
// then and not with every start.
void provideShareContext()
{
    if (PendingShareContext* pending = PendingShareContext::current())
        pending->handOver();
    if (!QCoreApplication::instance() || QOpenGLContext::globalShareContext())
        return;
    // Never deleted: the engine uses it for as long as the process runs. Like the application
    // object's own, it is shared even where no context can be made (a platform without OpenGL):
    // the engine then composes its pages in software.
    auto* context = new QOpenGLContext;
    const bool made = context->create();
    installShareContext(context, made);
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

void prepareApplication(ShareContextMaker maker)
{
    if (QCoreApplication::instance() || adaptationChosenByUser())
        return;
    // The engine shares its textures with the windows through the global share context, which the
    // application object makes only when asked before it exists. On a software scene graph the user
    // asked for, the engine composes its pages in software and a share context would only load the
    // OpenGL driver for nothing.
    if (maker == ShareContextMaker::aside)
        shareContextLeftAside = true;
    else
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const auto api = QQuickWindow::graphicsApi();
    if (api != QSGRendererInterface::OpenGL && api != QSGRendererInterface::Vulkan
        && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

ShareContextAside::ShareContextAside()
{
    if (!shareContextLeftAside || !QCoreApplication::instance() || QOpenGLContext::globalShareContext()
        || PendingShareContext::current())
        return;
    PendingShareContext::current() = new PendingShareContext;
    m_started = true;
}

ShareContextAside::~ShareContextAside()
{
    if (m_started)
        delete std::exchange(PendingShareContext::current(), nullptr);
}

void ShareContextAside::wait()
{
    if (PendingShareContext* pending = PendingShareContext::current())
        pending->handOver();
}

} // namespace web_engine

} // namespace velmora
