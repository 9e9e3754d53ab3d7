#pragma once

#include <QString>

namespace velmora {

// A failure of an account operation. `service` carries a message shown as it stands; the other
// kinds are fixed failures whose texts belong to the account client (errorDescription in
// VelmoraRelay/account). Two errors are equal when they are of the same kind; two `service`
// errors only when their messages are equal as well.
struct VelmoraAccountError {
    enum class Kind {
        service,
        notConfigured,
        invalidCredentials,
        emailAlreadyInUse,
        weakPassword,
        invalidResponse,
        operationSuperseded,
    };

    Kind kind = Kind::service;
    QString message;

    static VelmoraAccountError service(QString message) { return {Kind::service, std::move(message)}; }
    static VelmoraAccountError invalidResponse() { return {Kind::invalidResponse, {}}; }
    static VelmoraAccountError notConfigured() { return {Kind::notConfigured, {}}; }
    static VelmoraAccountError of(Kind kind) { return {kind, {}}; }
    bool operator==(const VelmoraAccountError& other) const
    {
        return kind == other.kind && (kind != Kind::service || message == other.message);
    }
};

} // namespace velmora
