/*
 * Serves the planner's documents and resource files under its own scheme, and decides which
 * requests of a profile go through. Adding a document stores its bytes under a name and gives back
 * the URL at which the reply finds them; other names fall back to the resource folder. The guard
 * keeps a separate list, so a document has to be both added and allowed before a frame can show
 * it.
 */
#include "VelmoraRelay/reset_planner/velmora_reset_planner_pages.h"

#include "VelmoraRelay/reset_planner/velmora_reset_planner_document.h"
#include "VelmoraRelay/web_engine/velmora_web_engine.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace velmora {

namespace reset_planner_scheme {

void declareScheme()
{
    // A secure, local origin of its own: the page gets web storage, and no web page can link to it.
    web_engine::declareScheme(kName);
}

QUrl documentUrl(const QString& name)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(kName));
    url.setHost(QString::fromUtf16(kHost));
    // A URL with a host needs a path that starts with a slash; reply() takes it off again to get
    // the name.
    url.setPath(u'/' + name);
    return url;
}

bool isPlannerUrl(const QUrl& url)
{
    return url.scheme() == QLatin1String(kName) && url.host() == QString::fromUtf16(kHost);
}

} // namespace reset_planner_scheme

VelmoraResetPlannerPages::VelmoraResetPlannerPages(QObject* parent) : QObject(parent) {}

QUrl VelmoraResetPlannerPages::addDocument(const QString& name, const QString& document)
{
    m_documents.insert(name, document.toUtf8());
    return reset_planner_scheme::documentUrl(name);
}

VelmoraWebReply VelmoraResetPlannerPages::reply(const QUrl& url, const QByteArray& method) const
{
    using Failure = VelmoraWebReply::Failure;
    if (!reset_planner_scheme::isPlannerUrl(url) || method != "GET")
        return VelmoraWebReply::failed(Failure::Denied);
    const QString name = url.path().mid(1);
    // Added documents are looked up first, so one would win over a resource file of the same name.
    if (const auto document = m_documents.constFind(name); document != m_documents.cend())
        return {Failure::None, "text/html", *document};
    // The page's own scripts and styles; the unadapted page itself is never served.
    if (name.isEmpty() || name.contains(u'/') || name == QString::fromUtf16(reset_planner_document::kPageName))
        return VelmoraWebReply::failed(Failure::NotFound);
    QFile file(QString::fromUtf16(reset_planner_document::kResourceFolder) + name);
    if (!file.open(QIODevice::ReadOnly))
        return VelmoraWebReply::failed(Failure::NotFound);
    // The type comes from the file name's extension alone; the content is not examined for it.
    return {Failure::None,
            QMimeDatabase().mimeTypeForFile(QFileInfo(name), QMimeDatabase::MatchExtension).name().toUtf8(),
            file.readAll()};
}

VelmoraResetPlannerRequestGuard::VelmoraResetPlannerRequestGuard(QObject* parent)
    : QObject(parent)
{
}

void VelmoraResetPlannerRequestGuard::allowDocument(const QUrl& url)
{
    if (!m_documents.contains(url))
        m_documents << url;
}

bool VelmoraResetPlannerRequestGuard::blocks(const VelmoraWebRequest& request)
{
    const QUrl& url = request.url;
    bool blocked = !reset_planner_scheme::isPlannerUrl(url);
    // Scripts, styles and other requests that are not frames pass on scheme and host alone; a
    // frame must also match an allowed document, compared without its fragment.
    if (!blocked && request.isFrame) {
        QUrl document = url;
        document.setFragment(QString());
        blocked = !m_documents.contains(document);
    }
    m_requests << Request{url, blocked};
    return blocked;
}

QList<VelmoraResetPlannerRequestGuard::Request> VelmoraResetPlannerRequestGuard::requests() const
{
    return m_requests;
}

} // namespace velmora

#include "moc_velmora_reset_planner_pages.cpp"
