#pragma once

#include "VelmoraRelay/activity_hooks/agent_activity_integration.h"
#include "VelmoraRelay/platform/redacted_string.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <iosfwd>
#include <optional>

class QDebug;

namespace velmora {

// The small HTTP/1.1 subset the hook listeners accept: one POST per connection on a fixed set of
// request lines, a mandatory Content-Length and bearer authorization, no chunked bodies, no browser
// requests, no pipelining.
//
// The listener keeps every byte of a connection in one buffer and hands the whole buffer to parse()
// after each chunk; the parser keeps no state, so a request may arrive split at any byte. It never
// compares the token with a configured one and never looks into the body.
struct AgentActivityHTTPRequest {
    // Limits, in bytes.
    static constexpr qsizetype kMaxBodyBytes = 1'048'576;
    static constexpr qsizetype kMaxHeaderBytes = 8'192;
    static constexpr qsizetype kMaxBufferBytes = kMaxBodyBytes + kMaxHeaderBytes;

    // One complete, acceptable request. Holds the bearer token: its debug form is redacted.
    struct Request {
        AgentActivityIntegration integration = AgentActivityIntegration::claude;
        // The authorization value without its leading "Bearer ".
        RedactedString token;
        // Exactly Content-Length bytes.
        QByteArray body;
        // The "X-Velmora-Event" header; present only for antigravity.
        std::optional<QString> eventName;
        bool isClaudeUsage = false;
        bool isClaudeObserver = false;

        friend bool operator==(const Request&, const Request&) = default;
    };

    class Result {
    public:
        enum class Kind { rejected, complete, incomplete };

        static Result rejected(QByteArray status);
        static Result complete(Request request);
        static Result incomplete();

        Kind kind() const { return m_kind; }
        bool isRejected() const { return m_kind == Kind::rejected; }
        bool isComplete() const { return m_kind == Kind::complete; }
        bool isIncomplete() const { return m_kind == Kind::incomplete; }
        // The status text that follows "HTTP/1.1 " ("404 Not Found"); empty unless rejected.
        const QByteArray& status() const { return m_status; }
        // The request; only when complete.
        const Request& request() const { return *m_request; }

    private:
        Kind m_kind = Kind::incomplete;
        QByteArray m_status;
        std::optional<Request> m_request;
    };

    static Result parse(QByteArrayView buffer);

    // The bytes of one response: status line, the fixed headers (Content-Type application/json,
    // Cache-Control no-store, Content-Length, Connection close), a blank line and the body.
    static QByteArray responseBytes(QByteArrayView status, const std::optional<QByteArray>& body = std::nullopt);
};

// Status texts the listeners send.
namespace agent_activity_status {
inline constexpr char kNoContent[] = "204 No Content";
inline constexpr char kOK[] = "200 OK";
inline constexpr char kBadRequest[] = "400 Bad Request";
inline constexpr char kUnauthorized[] = "401 Unauthorized";
inline constexpr char kForbidden[] = "403 Forbidden";
inline constexpr char kNotFound[] = "404 Not Found";
inline constexpr char kPayloadTooLarge[] = "413 Payload Too Large";
inline constexpr char kHeaderFieldsTooLarge[] = "431 Request Header Fields Too Large";
inline constexpr char kInternalServerError[] = "500 Internal Server Error";
} // namespace agent_activity_status

QDebug operator<<(QDebug debug, const AgentActivityHTTPRequest::Request& value);
std::ostream& operator<<(std::ostream& stream, const AgentActivityHTTPRequest::Request& value);

} // namespace velmora
