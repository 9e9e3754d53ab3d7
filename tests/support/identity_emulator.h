#pragma once

// The identity service's emulator (npm package firebase-tools) for the tests of this binary: started
// once, on free loopback ports, in a temporary home with its own firebase.json, and stopped when the
// binary exits. Accounts are cleared between tests with clearAccounts().

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace velmora::testing {

class IdentityEmulator {
public:
    // The running emulator; nothing (with the reason in `whyNot`) when it cannot be installed or run.
    static IdentityEmulator* shared(QString* whyNot);

    // "http://127.0.0.1:<port>".
    QUrl baseUrl() const;
    // The identity service's REST endpoint and the token service's, as the client takes them.
    QUrl identityEndpoint() const;
    QUrl tokenEndpoint() const;
    static QString projectID() { return QStringLiteral("demo-test"); }

    // One request to the emulator as its owner (the administrative powers); the status and the
    // body (status 0 when nothing answered).
    std::pair<int, QByteArray> request(const QByteArray& method, const QString& pathAndQuery,
                                       const QByteArray& body = {}, const QByteArray& contentType = "application/json") const;
    // The same as an ordinary client of the service, with no credential of its own.
    std::pair<int, QByteArray> requestAsClient(const QByteArray& method, const QString& pathAndQuery,
                                               const QByteArray& body = {},
                                               const QByteArray& contentType = "application/json") const;
    bool clearAccounts() const;
    // One administrative change of an account: POST "/identitytoolkit.googleapis.com/v1/<operation>"
    // with {"localId": userID} plus `members` (JSON members, without braces). True on status 200.
    bool administer(const char* operation, const QString& userID, const QByteArray& members = {}) const;

    quint16 port = 0;

private:
    std::pair<int, QByteArray> send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body,
                                    const QByteArray& contentType, bool asOwner) const;
};

// The folder the emulator is installed in.
QString identityPeerDirectory();

} // namespace velmora::testing
