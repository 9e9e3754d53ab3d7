#include "support/fake_document_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velmora::testing {

namespace {

const char* statusName(int status)
{
    switch (status) {
    case 400: return "INVALID_ARGUMENT";
    case 401: return "UNAUTHENTICATED";
    case 403: return "PERMISSION_DENIED";
    case 404: return "NOT_FOUND";
    case 429: return "RESOURCE_EXHAUSTED";
    case 503: return "UNAVAILABLE";
    default: return "INTERNAL";
    }
}

} // namespace

QByteArray documentStoreErrorBody(int status)
{
    QJsonObject error{{QStringLiteral("code"), status},
                      {QStringLiteral("message"), QStringLiteral("The request failed.")},
                      {QStringLiteral("status"), QString::fromLatin1(statusName(status))}};
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), error}}).toJson(QJsonDocument::Compact);
}

FakeDocumentStore::FakeDocumentStore(QString projectID) : m_projectID(std::move(projectID))
{
    m_server.setHandler([this](const RecordedRequest& request) { return answer(request); });
}

QString FakeDocumentStore::documentsRoot() const
{
    return QStringLiteral("projects/") + m_projectID + QStringLiteral("/databases/(default)/documents");
}

QString FakeDocumentStore::nextUpdateTime()
{
    ++m_updates;
    return QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + m_updates * 1000, Qt::UTC)
               .toString(Qt::ISODateWithMs)
               .replace(QStringLiteral("Z"), QStringLiteral("000Z"));
}

void FakeDocumentStore::putDocument(const QString& path, QByteArray fields)
{
    m_documents[path] = Document{std::move(fields), nextUpdateTime()};
}

void FakeDocumentStore::touchDocument(const QString& path)
{
    const auto it = m_documents.find(path);
    if (it != m_documents.end())
        it->second.updateTime = nextUpdateTime();
}

void FakeDocumentStore::deleteDocument(const QString& path) { m_documents.erase(path); }

void FakeDocumentStore::failNext(int status, std::optional<QByteArray> retryAfter)
{
    m_scripted.append(Scripted{status, std::move(retryAfter), std::nullopt, false});
}

void FakeDocumentStore::holdNext() { m_scripted.append(Scripted{std::nullopt, std::nullopt, std::nullopt, true}); }

void FakeDocumentStore::answerNextWith(QByteArray body)
{
    m_scripted.append(Scripted{std::nullopt, std::nullopt, std::move(body), false});
}

QByteArray FakeDocumentStore::documentJson(const QString& path, const Document& document) const
{
    const QByteArray name = QJsonDocument(QJsonArray{documentsRoot() + u'/' + path}).toJson(QJsonDocument::Compact);
    const QByteArray quotedName = name.mid(1, name.size() - 2);
    const QByteArray time = '"' + document.updateTime.toUtf8() + '"';
    return "{\"name\":" + quotedName + ",\"fields\":" + document.fields + ",\"createTime\":" + time
        + ",\"updateTime\":" + time + "}";
}

ScriptedReply FakeDocumentStore::answer(const RecordedRequest& request)
{
    const QString target = QUrl::fromPercentEncoding(request.path);
    const QString prefix = QStringLiteral("/v1/") + documentsRoot();
    const bool isBatch = request.method == "POST" && target == prefix + QStringLiteral(":batchGet");
    const bool isGet = request.method == "GET" && target.startsWith(prefix + u'/');
    if (isBatch) {
        QStringList names;
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        for (const auto& name : body.value(QStringLiteral("documents")).toArray())
            names.append(name.toString());
        m_batchGets.append(names);
    }
    if (!isBatch && !isGet)
        return ScriptedReply::json(404, documentStoreErrorBody(404));
    if (m_token && request.header("authorization") != "Bearer " + *m_token)
        return ScriptedReply::json(401, documentStoreErrorBody(401));

    std::optional<Scripted> scripted;
    if (!m_scripted.isEmpty())
        scripted = m_scripted.takeFirst();
    ScriptedReply reply;
    if (scripted && scripted->status) {
        reply = ScriptedReply::json(*scripted->status, documentStoreErrorBody(*scripted->status));
        if (scripted->retryAfter)
            reply.withHeader("Retry-After", *scripted->retryAfter);
        return reply;
    }
    if (scripted && scripted->body)
        return ScriptedReply::json(200, *scripted->body);
    reply = isBatch ? batchGet(request) : getDocument(target.mid(prefix.size() + 1));
    if (scripted && scripted->held)
        reply.held = true;
    return reply;
}

ScriptedReply FakeDocumentStore::batchGet(const RecordedRequest& request)
{
    const QString rootPrefix = documentsRoot() + u'/';
    QByteArray out = "[";
    const QByteArray readTime = "\"2023-11-14T22:13:20.000000Z\"";
    for (const QString& name : m_batchGets.last()) {
        if (!name.startsWith(rootPrefix))
            return ScriptedReply::json(400, documentStoreErrorBody(400));
        if (out.size() > 1)
            out += ',';
        const QString path = name.mid(rootPrefix.size());
        const auto it = m_documents.find(path);
        if (it == m_documents.end()) {
            const QByteArray quoted = QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact);
            out += "{\"missing\":" + quoted.mid(1, quoted.size() - 2) + ",\"readTime\":" + readTime + "}";
        } else {
            out += "{\"found\":" + documentJson(path, it->second) + ",\"readTime\":" + readTime + "}";
        }
    }
    out += "]";
    return ScriptedReply::json(200, out);
}

ScriptedReply FakeDocumentStore::getDocument(const QString& path)
{
    const auto it = m_documents.find(path);
    if (it == m_documents.end())
        return ScriptedReply::json(404, documentStoreErrorBody(404));
    return ScriptedReply::json(200, documentJson(path, it->second));
}

} // namespace velmora::testing
