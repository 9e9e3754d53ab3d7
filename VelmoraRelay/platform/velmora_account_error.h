#pragma once

#include <QString>

namespace velmora {

// A failure of an account operation, with its user-facing message.
struct VelmoraAccountError {
    enum class Kind { service };

    Kind kind = Kind::service;
    QString message;

    static VelmoraAccountError service(QString message) { return {Kind::service, std::move(message)}; }
    bool operator==(const VelmoraAccountError&) const = default;
};

} // namespace velmora
