#include "VelmoraRelay/activity_hooks/agent_activity_http_request.h"

#include <QByteArrayMatcher>
#include <QChar>
#include <QDebug>
#include <QStringDecoder>

#include <algorithm>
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

// The header fields of one request by their lower-case names. A request has a handful: a list
// looked through in order costs less than a hash table made and freed for every request.
class HeaderFields {
public:
    HeaderFields() { m_fields.reserve(8); }
    bool isEmpty() const { return m_fields.empty(); }
    // Whether a name comes twice; sorted first when there are many, so that a header section of
    // thousands of short fields costs no more than a hash table would.
    bool hasDuplicateName() const
    {
        std::vector<QStringView> names;
        names.reserve(m_fields.size());
        for (const auto& field : m_fields)
            names.emplace_back(field.first);
        if (names.size() > 16)
            std::sort(names.begin(), names.end());
        for (std::size_t i = 0; i < names.size(); ++i) {
            for (std::size_t j = i + 1; j < names.size(); ++j) {
                if (names[i] == names[j])
                    return true;
                if (names.size() > 16)
                    break;
            }
        }
        return false;
    }
    bool contains(QStringView name) const { return find(name) != nullptr; }
    const QString* find(QStringView name) const
    {
        for (const auto& [fieldName, value] : m_fields) {
            if (fieldName == name)
                return &value;
        }
        return nullptr;
    }
    void insert(QString name, QString value) { m_fields.emplace_back(std::move(name), std::move(value)); }

private:
    std::vector<std::pair<QString, QString>> m_fields;
};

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

    HeaderFields headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            return ParseResult::rejected(status::kBadRequest);
        QString name = line.first(colon).toString().toLower();
        headers.insert(std::move(name), trimmedHeaderValue(line.sliced(colon + 1)));
    }
    if (headers.isEmpty() || headers.hasDuplicateName())
        return ParseResult::rejected(status::kBadRequest);
    if (headers.contains(u"transfer-encoding") || headers.contains(u"origin"))
        return ParseResult::rejected(status::kBadRequest);

    const QString* length = headers.find(u"content-length");
    if (!length)
        return ParseResult::rejected(status::kBadRequest);
    const std::optional<qint64> n = contentLength(*length);
    if (!n || *n < 1 || *n > kMaxBodyBytes)
        return ParseResult::rejected(status::kBadRequest);

    const QString* authorization = headers.find(u"authorization");
    if (!authorization || !authorization->startsWith(QLatin1String("Bearer ")))
        return ParseResult::rejected(status::kUnauthorized);

    if (buffer.size() < b + *n)
        return ParseResult::incomplete();
    if (buffer.size() > b + *n)
        return ParseResult::rejected(status::kBadRequest);

    std::optional<QString> eventName;
    const QString* eventHeader = headers.find(u"x-velmora-event");
    if (route->integration == AgentActivityIntegration::antigravity && !route->isClaudeUsage
        && !route->isClaudeObserver) {
        if (!eventHeader
            || !agent_activity_integration::acceptsHookEventName(AgentActivityIntegration::antigravity, *eventHeader))
            return ParseResult::rejected(status::kBadRequest);
        eventName = *eventHeader;
    } else if (eventHeader) {
        return ParseResult::rejected(status::kBadRequest);
    }

    Request request;
    request.integration = route->integration;
    request.token = RedactedString(authorization->sliced(7));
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
