#pragma once

// A loopback stand-in for the cloud document store's REST interface, on the loopback HTTPS kit:
// POST ".../documents:batchGet" and GET of one document under
// "/v1/projects/<project>/databases/(default)/documents/", in the store's own answer shapes
// (typed field values, "found"/"missing" entries, update times, {"error": {...}} bodies). The test
// changes documents between reads, scripts failing, throttled or held answers, and reads back
// what was asked. Lives on the test's thread like the server under it.

#include "support/loopback_https_server.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <optional>

namespace velmora::testing {

class FakeDocumentStore {
public:
    explicit FakeDocumentStore(QString projectID = QStringLiteral("velmora-test"));

    LoopbackHttpsServer& server() { return m_server; }
    // The store's REST endpoint (the server's base URL).
    QUrl endpoint() const { return m_server.baseUrl(); }
    const QString& projectID() const { return m_projectID; }
    // "projects/<project>/databases/(default)/documents".
    QString documentsRoot() const;

    // Only requests with "Authorization: Bearer <token>" are served; others get 401.
    void setAcceptedToken(QByteArray token) { m_token = std::move(token); }

    // Stores the document at `path` (below the documents root) with `fields`, the store's typed
    // field map as JSON text ({"a": {"stringValue": "x"}}), and a new update time.
    void putDocument(const QString& path, QByteArray fields);
    // A new update time, the fields unchanged.
    void touchDocument(const QString& path);
    void deleteDocument(const QString& path);

    // The next answer is this status with the store's error body ("Retry-After" when given).
    void failNext(int status, std::optional<QByteArray> retryAfter = std::nullopt);
    // The next answer is kept back until server().releaseHeld().
    void holdNext();
    // The next answer's body, as it stands (a malformed answer).
    void answerNextWith(QByteArray body);

    int batchGetCount() const { return int(m_batchGets.size()); }
    // The document names each batch read asked for, in order.
    const QList<QStringList>& batchGetDocuments() const { return m_batchGets; }

private:
    struct Document {
        QByteArray fields;
        QString updateTime;
    };
    struct Scripted {
        std::optional<int> status;
        std::optional<QByteArray> retryAfter;
        std::optional<QByteArray> body;
        bool held = false;
    };

    ScriptedReply answer(const RecordedRequest& request);
    ScriptedReply batchGet(const RecordedRequest& request);
    ScriptedReply getDocument(const QString& path);
    QString nextUpdateTime();
    QByteArray documentJson(const QString& path, const Document& document) const;

    QString m_projectID;
    LoopbackHttpsServer m_server;
    std::optional<QByteArray> m_token;
    std::map<QString, Document> m_documents;
    QList<Scripted> m_scripted;
    QList<QStringList> m_batchGets;
    qint64 m_updates = 0;
};

// The store's error body: {"error": {"code": status, "message": ..., "status": ...}}.
QByteArray documentStoreErrorBody(int status);

} // namespace velmora::testing
