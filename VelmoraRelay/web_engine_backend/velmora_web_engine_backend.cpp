// The web engine behind VelmoraWebEngine (web_engine/velmora_web_engine.h): the one library of the
// program that links Qt WebEngine, opened by the loader the first time a web page is needed.

#include "VelmoraRelay/web_engine/velmora_web_engine.h"

#include <QBuffer>
#include <QPointer>
#include <QVariant>
#include <QQuickWebEngineProfile>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace velmora {

namespace {

class Interceptor : public QWebEngineUrlRequestInterceptor {
public:
    Interceptor(VelmoraWebEngine::RequestGuard guard, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), m_guard(std::move(guard))
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const auto type = info.resourceType();
        const VelmoraWebRequest request{info.requestUrl(), type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
                                                               || type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame};
        // Without a guard nothing goes out.
        if (!m_guard || m_guard(request))
            info.block(true);
    }

private:
    VelmoraWebEngine::RequestGuard m_guard;
};

class SchemeJobHandler : public QWebEngineUrlSchemeHandler {
public:
    SchemeJobHandler(VelmoraWebEngine::SchemeHandler handler, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), m_handler(std::move(handler))
    {
    }

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const VelmoraWebReply reply = m_handler(job->requestUrl(), job->requestMethod());
        switch (reply.failure) {
        case VelmoraWebReply::Failure::NotFound:
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        case VelmoraWebReply::Failure::Denied:
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        case VelmoraWebReply::Failure::None:
            break;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(reply.body);
        job->reply(reply.contentType, buffer);
    }

private:
    VelmoraWebEngine::SchemeHandler m_handler;
};

class Engine final : public VelmoraWebEngine {
public:
    QObject* makeProfile(QObject* parent, RequestGuard guard) override
    {
        // No storage name: off the record, everything the pages store stays in memory with it.
        auto* profile = new QQuickWebEngineProfile(parent);
        profile->setOffTheRecord(true);
        profile->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
        profile->setUrlRequestInterceptor(new Interceptor(std::move(guard), profile));
        return profile;
    }

    void installSchemeHandler(QObject* profile, const QByteArray& scheme, SchemeHandler handler) override
    {
        if (auto* webProfile = qobject_cast<QQuickWebEngineProfile*>(profile))
            webProfile->installUrlSchemeHandler(scheme, new SchemeJobHandler(std::move(handler), webProfile));
    }

    bool insertUserScript(QObject* profile, const VelmoraWebUserScript& source) override
    {
        QWebEngineScript script;
        script.setName(source.name);
        script.setSourceCode(source.source);
        script.setInjectionPoint(source.atDocumentCreation ? QWebEngineScript::DocumentCreation
                                                           : QWebEngineScript::DocumentReady);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        // The profile's script collection is a QML type of the engine's; scripts go in through its
        // invokable insert().
        QObject* collection = profile ? profile->property("userScripts").value<QObject*>() : nullptr;
        return collection && QMetaObject::invokeMethod(collection, "insert", Q_ARG(QWebEngineScript, script));
    }

    int loadSucceededStatus() const override { return QWebEngineLoadingInfo::LoadSucceededStatus; }
};

} // namespace

} // namespace velmora

extern "C" Q_DECL_EXPORT velmora::VelmoraWebEngine* velmora_web_engine_backend(const QList<QByteArray>& schemes)
{
    static velmora::Engine* engine = [&] {
        for (const QByteArray& name : schemes) {
            QWebEngineUrlScheme scheme(name);
            scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
            // A secure, local origin of its own: its pages get web storage, and no web page can
            // link to it.
            scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme
                            | QWebEngineUrlScheme::LocalAccessAllowed);
            QWebEngineUrlScheme::registerScheme(scheme);
        }
        return new velmora::Engine;
    }();
    return engine;
}
