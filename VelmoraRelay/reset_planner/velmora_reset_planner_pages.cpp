#include "VelmoraRelay/reset_planner/velmora_reset_planner_pages.h"

#include "VelmoraRelay/reset_planner/velmora_reset_planner_document.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace velmora {

namespace reset_planner_scheme {

void registerScheme()
{
    QWebEngineUrlScheme scheme(kName);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // A secure, local origin of its own: the page gets web storage, and no web page can link to it.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme
                    | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl documentUrl(const QString& name)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(kName));
    url.setHost(QString::fromUtf16(kHost));
    url.setPath(u'/' + name);
    return url;
}

bool isPlannerUrl(const QUrl& url)
{
    return url.scheme() == QLatin1String(kName) && url.host() == QString::fromUtf16(kHost);
}

} // namespace reset_planner_scheme

VelmoraResetPlannerPages::VelmoraResetPlannerPages(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

QUrl VelmoraResetPlannerPages::addDocument(const QString& name, const QString& document)
{
    m_documents.insert(name, document.toUtf8());
    return reset_planner_scheme::documentUrl(name);
}

void VelmoraResetPlannerPages::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    if (!reset_planner_scheme::isPlannerUrl(url) || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QString name = url.path().mid(1);
    QByteArray body;
    QByteArray type;
    if (const auto document = m_documents.constFind(name); document != m_documents.cend()) {
        body = *document;
        type = "text/html";
    } else {
        // The page's own scripts and styles; the unadapted page itself is never served.
        if (name.isEmpty() || name.contains(u'/') || name == QString::fromUtf16(reset_planner_document::kPageName)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        QFile file(QString::fromUtf16(reset_planner_document::kResourceFolder) + name);
        if (!file.open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        body = file.readAll();
        type = QMimeDatabase().mimeTypeForFile(QFileInfo(name), QMimeDatabase::MatchExtension).name().toUtf8();
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(body);
    job->reply(type, buffer);
}

VelmoraResetPlannerRequestGuard::VelmoraResetPlannerRequestGuard(QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent)
{
}

void VelmoraResetPlannerRequestGuard::allowDocument(const QUrl& url)
{
    if (!m_documents.contains(url))
        m_documents << url;
}

void VelmoraResetPlannerRequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    const QUrl url = info.requestUrl();
    bool blocked = !reset_planner_scheme::isPlannerUrl(url);
    const auto type = info.resourceType();
    if (!blocked
        && (type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
            || type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame)) {
        QUrl document = url;
        document.setFragment(QString());
        blocked = !m_documents.contains(document);
    }
    if (blocked)
        info.block(true);
    m_requests << Request{url, blocked};
}

QList<VelmoraResetPlannerRequestGuard::Request> VelmoraResetPlannerRequestGuard::requests() const
{
    return m_requests;
}

} // namespace velmora
