#include "VelmoraRelay/activity_hooks/agent_activity_http_request.h"

#include <QByteArrayMatcher>
#include <QChar>
#include <QDebug>
#include <QHash>
#include <QStringDecoder>

#include <limits>
#include <utility>
#include <vector>
#include <ostream>

namespace velmora {

namespace {

using ParseResult = AgentActivityHTTPRequest::Result;
namespace status = agent_activity_status;

struct Route {
    AgentActivityIntegration integration;
    bool isClaudeUsage;
    bool isClaudeObserver;
};

std::optional<Route> routeForRequestLine(QStringView line)
{
    if (line == u"POST /v1/claude/usage HTTP/1.1")
        return Route{AgentActivityIntegration::claude, true, false};
    if (line == u"POST /v1/claude/observer HTTP/1.1")
        return Route{AgentActivityIntegration::claude, false, true};
    if (line == u"POST /v1/claude/hooks HTTP/1.1")
        return Route{AgentActivityIntegration::claude, false, false};
    // Every tool's request line, made once.
    static const std::vector<std::pair<QString, AgentActivityIntegration>> agentLines = [] {
        std::vector<std::pair<QString, AgentActivityIntegration>> lines;
        for (AgentActivityIntegration integration : agent_activity_integration::allCases())
            lines.emplace_back(QStringLiteral("POST /v1/agents/") + rawValue(integration)
                                   + QStringLiteral("/hooks HTTP/1.1"),
                               integration);
        return lines;
    }();
    for (const auto& [expected, integration] : agentLines) {
        if (line == expected)
            return Route{integration, false, false};
    }
    return std::nullopt;
}

// Tab and the space separators (general category Zs), the white space trimmed from header values.
bool isHeaderWhiteSpace(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

QString trimmedHeaderValue(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Walk code points so that a Zs character outside the BMP would be seen whole (there is none
    // today, but the rule is about characters, not code units).
    while (begin < end) {
        const char32_t c = text[begin].isHighSurrogate() && begin + 1 < end && text[begin + 1].isLowSurrogate()
            ? QChar::surrogateToUcs4(text[begin], text[begin + 1])
            : char32_t(text[begin].unicode());
        if (!isHeaderWhiteSpace(c))
            break;
        begin += c > 0xFFFF ? 2 : 1;
    }
    while (end > begin) {
        const bool pair = end - 2 >= begin && text[end - 1].isLowSurrogate() && text[end - 2].isHighSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[end - 2], text[end - 1]) : char32_t(text[end - 1].unicode());
        if (!isHeaderWhiteSpace(c))
            break;
        end -= pair ? 2 : 1;
    }
    return text.sliced(begin, end - begin).toString();
}

// A Content-Length of ASCII digits only (leading zeros allowed) that fits a signed 64-bit integer.
std::optional<qint64> contentLength(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

ParseResult ParseResult::rejected(QByteArray statusText)
{
    ParseResult r;
    r.m_kind = Kind::rejected;
    r.m_status = std::move(statusText);
    return r;
}

ParseResult ParseResult::complete(Request request)
{
    ParseResult r;
    r.m_kind = Kind::complete;
    r.m_request = std::move(request);
    return r;
}

ParseResult ParseResult::incomplete()
{
    return ParseResult();
}

ParseResult AgentActivityHTTPRequest::parse(QByteArrayView buffer)
{
    if (buffer.size() > kMaxBufferBytes)
        return ParseResult::rejected(status::kPayloadTooLarge);

    static const QByteArrayMatcher headerEnd(QByteArrayView("\r\n\r\n"));
    const qsizetype h = headerEnd.indexIn(buffer);
    if (h < 0) {
        // Up to three bytes of the blank line may still be missing behind a header section of the
        // full 8,192 bytes; refusing earlier would make the answer depend on how the request was
        // split into chunks. Past that, no header section that ends later could be accepted.
        if (buffer.size() > kMaxHeaderBytes + 3)
            return ParseResult::rejected(status::kHeaderFieldsTooLarge);
        return ParseResult::incomplete();
    }
    const qsizetype b = h + 4;
    if (h > kMaxHeaderBytes)
        return ParseResult::rejected(status::kBadRequest);

    // Strict UTF-8; a leading byte-order mark is kept as a character so that it cannot slip past
    // the exact request-line comparison.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString header = decoder(buffer.first(h));
    if (decoder.hasError())
        return ParseResult::rejected(status::kBadRequest);

    const QList<QStringView> lines = QStringView(header).split(u"\r\n");
    const std::optional<Route> route = routeForRequestLine(lines.first());
    if (!route)
        return ParseResult::rejected(status::kNotFound);

    QHash<QString, QString> headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            return ParseResult::rejected(status::kBadRequest);
        const QString name = line.first(colon).toString().toLower();
        if (headers.contains(name))
            return ParseResult::rejected(status::kBadRequest);
        headers.insert(name, trimmedHeaderValue(line.sliced(colon + 1)));
    }
    if (headers.isEmpty())
        return ParseResult::rejected(status::kBadRequest);
    if (headers.contains(QStringLiteral("transfer-encoding")) || headers.contains(QStringLiteral("origin")))
        return ParseResult::rejected(status::kBadRequest);

    const auto lengthIt = headers.constFind(QStringLiteral("content-length"));
    if (lengthIt == headers.cend())
        return ParseResult::rejected(status::kBadRequest);
    const std::optional<qint64> n = contentLength(*lengthIt);
    if (!n || *n < 1 || *n > kMaxBodyBytes)
        return ParseResult::rejected(status::kBadRequest);

    const auto authIt = headers.constFind(QStringLiteral("authorization"));
    if (authIt == headers.cend() || !authIt->startsWith(QLatin1String("Bearer ")))
        return ParseResult::rejected(status::kUnauthorized);

    if (buffer.size() < b + *n)
        return ParseResult::incomplete();
    if (buffer.size() > b + *n)
        return ParseResult::rejected(status::kBadRequest);

    std::optional<QString> eventName;
    const auto eventIt = headers.constFind(QStringLiteral("x-velmora-event"));
    if (route->integration == AgentActivityIntegration::antigravity && !route->isClaudeUsage
        && !route->isClaudeObserver) {
        if (eventIt == headers.cend()
            || !agent_activity_integration::acceptsHookEventName(AgentActivityIntegration::antigravity, *eventIt))
            return ParseResult::rejected(status::kBadRequest);
        eventName = *eventIt;
    } else if (eventIt != headers.cend()) {
        return ParseResult::rejected(status::kBadRequest);
    }

    Request request;
    request.integration = route->integration;
    request.token = RedactedString(authIt->sliced(7));
    request.body = buffer.sliced(b, *n).toByteArray();
    request.eventName = std::move(eventName);
    request.isClaudeUsage = route->isClaudeUsage;
    request.isClaudeObserver = route->isClaudeObserver;
    return ParseResult::complete(std::move(request));
}

QByteArray AgentActivityHTTPRequest::responseBytes(QByteArrayView statusText, const std::optional<QByteArray>& body)
{
    const qsizetype length = body ? body->size() : 0;
    QByteArray out;
    out.reserve(160 + length);
    out.append("HTTP/1.1 ");
    out.append(statusText);
    out.append("\r\nContent-Type: application/json\r\nCache-Control: no-store\r\nContent-Length: ");
    out.append(QByteArray::number(length));
    out.append("\r\nConnection: close\r\n\r\n");
    if (body)
        out.append(*body);
    return out;
}

QDebug operator<<(QDebug debug, const AgentActivityHTTPRequest::Request&)
{
    return detail::writeRedacted(debug, u"AgentActivityHTTPRequest.Request");
}

std::ostream& operator<<(std::ostream& stream, const AgentActivityHTTPRequest::Request&)
{
    return detail::writeRedacted(stream, u"AgentActivityHTTPRequest.Request");
}

} // namespace velmora
