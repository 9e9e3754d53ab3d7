#pragma once

// Qt WebEngine, loaded the first time a web page is needed. The engine's libraries are large (their
// symbol and relocation tables alone are resident once loaded) and a started engine cannot be shut
// down, so nothing of the program links them: the pages ask `webEngine()`, which opens the backend
// library (web_engine_backend) on first use. Everything crossing over is plain Qt types; the web
// views themselves are made by QML files that import QtWebEngine and are loaded on demand.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class QObject;

namespace velmora {

// A request a web profile is about to make.
struct VelmoraWebRequest {
    QUrl url;
    // A main-frame or sub-frame document (a navigation), not a resource of a page.
    bool isFrame = false;
};

// The answer of a scheme handler: a body with its content type, or a failure.
struct VelmoraWebReply {
    enum class Failure { None, NotFound, Denied };
    Failure failure = Failure::None;
    QByteArray contentType;
    QByteArray body;

    static VelmoraWebReply failed(Failure failure) { return {failure, {}, {}}; }
};

// A script the profile injects into the main frame's main world of every page it loads.
struct VelmoraWebUserScript {
    QString name;
    QString source;
    // At document creation, else once the document is ready.
    bool atDocumentCreation = false;
};

class VelmoraWebEngine {
public:
    // Answers whether the request is blocked; called on the main thread.
    using RequestGuard = std::function<bool(const VelmoraWebRequest&)>;
    using SchemeHandler = std::function<VelmoraWebReply(const QUrl& url, const QByteArray& method)>;

    virtual ~VelmoraWebEngine() = default;

    // An off-the-record profile (a QQuickWebEngineProfile) with an in-memory cache, owned by
    // `parent`; every request of its pages passes `guard` first.
    virtual QObject* makeProfile(QObject* parent, RequestGuard guard) = 0;
    // Serves the URLs of `scheme` (one of the declared schemes) from `handler` in `profile`.
    virtual void installSchemeHandler(QObject* profile, const QByteArray& scheme, SchemeHandler handler) = 0;
    virtual bool insertUserScript(QObject* profile, const VelmoraWebUserScript& script) = 0;
    // The load status (QWebEngineLoadingInfo::LoadStatus) of a load that succeeded.
    virtual int loadSucceededStatus() const = 0;
};

namespace web_engine {

// Declares a secure, local custom scheme with host syntax; the engine learns every declared scheme
// when it is loaded, so a scheme is declared while the program starts (a static initialiser).
void declareScheme(const QByteArray& name);

// The web engine, loaded on the first call; none when its library cannot be loaded (logged once).
VelmoraWebEngine* webEngine();
// Whether the backend library is loaded (it is never unloaded).
bool isLoaded();

// Who makes the global share context the engine and the windows share on an OpenGL scene graph.
enum class ShareContextMaker {
    // The application object, while it is made (on the main thread).
    application,
    // A `ShareContextAside` the program makes once the application object exists.
    aside,
};

// What a late-loaded engine needs of the application object to draw its pages on the GPU, set
// before the object is made: shared OpenGL contexts and an OpenGL-capable scene graph. A program
// calls it before it makes its application object. A scene graph the user chose is kept: with a
// QT_QUICK_BACKEND other than "rhi" (the software one) nothing is set, no OpenGL context is made
// for the engine and the engine composes its pages in software; a QSG_RHI_BACKEND is not overridden.
void prepareApplication(ShareContextMaker maker = ShareContextMaker::application);

// Makes the global share context that prepareApplication(ShareContextMaker::aside) left to it on a
// thread of its own, while the main thread goes on starting: on the main thread, loading the
// OpenGL driver and making the context were about a quarter of its start. The context is handed over
// (set as the global share context, with Qt::AA_ShareOpenGLContexts) before anything can share it:
// when the first window of the process gets its native surface, before the engine loads, or at
// `wait()`, whichever comes first; each waits for the thread. Without such a preparation (the
// software scene graph, another maker, a share context already there) it does nothing. Make it on
// the main thread once the application object exists; the destructor waits for the thread, so it
// is destroyed before the application object.
class ShareContextAside final {
public:
    ShareContextAside();
    ~ShareContextAside();

    ShareContextAside(const ShareContextAside&) = delete;
    ShareContextAside& operator=(const ShareContextAside&) = delete;

    // Waits for the context and hands it over.
    void wait();

private:
    // This one started the thread (a second one made meanwhile does nothing).
    bool m_started = false;
};

} // namespace web_engine

// The backend's entry point, resolved by name: it registers `schemes` and returns the engine.
using VelmoraWebEngineEntry = VelmoraWebEngine* (*)(const QList<QByteArray>& schemes);
inline constexpr char kVelmoraWebEngineEntry[] = "velmora_web_engine_backend";

} // namespace velmora
