#include "VelmoraRelay/activity_hooks/agent_activity_http_request.h"

#include <QByteArrayMatcher>
#include <QChar>
#include <QDebug>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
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

template <class Text>
std::optional<Route> routeForRequestLine(Text line)
{
    if (line == QLatin1StringView("POST /v1/claude/usage HTTP/1.1"))
        return Route{AgentActivityIntegration::claude, true, false};
    if (line == QLatin1StringView("POST /v1/claude/observer HTTP/1.1"))
        return Route{AgentActivityIntegration::claude, false, true};
    if (line == QLatin1StringView("POST /v1/claude/hooks HTTP/1.1"))
        return Route{AgentActivityIntegration::claude, false, false};
    // Every tool's request line, made once (ASCII, as the tools' identifiers are).
    static const std::vector<std::pair<QByteArray, AgentActivityIntegration>> agentLines = [] {
        std::vector<std::pair<QByteArray, AgentActivityIntegration>> lines;
        for (AgentActivityIntegration integration : agent_activity_integration::allCases())
            lines.emplace_back("POST /v1/agents/" + rawValue(integration).toLatin1() + "/hooks HTTP/1.1", integration);
        return lines;
    }();
    for (const auto& [expected, integration] : agentLines) {
        if (line == QLatin1StringView(expected))
            return Route{integration, false, false};
    }
    return std::nullopt;
}

// Tab and the space separators (general category Zs), the white space trimmed from header values.
bool isHeaderWhiteSpace(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

QStringView trimmedHeaderValue(QStringView text)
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
    return text.sliced(begin, end - begin);
}

// Among ASCII characters the only space separator is the space itself.
QLatin1StringView trimmedHeaderValue(QLatin1StringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.sliced(begin, end - begin);
}

// A Content-Length of ASCII digits only (leading zeros allowed) that fits a signed 64-bit integer.
template <class Text>
std::optional<qint64> contentLength(Text text)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = QChar(text[i]).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// How the names of header fields compare once their letter case is set aside. A decoded head's
// names are lower-cased by the Unicode rules and then compared exactly; an ASCII head's names stay
// views into the request, compared without regard to ASCII letter case, which is the same thing
// for them.
struct DecodedNames {
    using Text = QStringView;
    using Name = QString;
    static Name name(QStringView raw) { return raw.toString().toLower(); }
    static int compare(const QString& a, const QString& b) { return a.compare(b); }
    static bool equal(const QString& a, const QString& b) { return a == b; }
    static bool is(const QString& name, QLatin1StringView lowerCase) { return name == lowerCase; }
};

struct ASCIINames {
    using Text = QLatin1StringView;
    using Name = QLatin1StringView;
    static Name name(QLatin1StringView raw) { return raw; }
    static int compare(QLatin1StringView a, QLatin1StringView b) { return a.compare(b, Qt::CaseInsensitive); }
    static bool equal(QLatin1StringView a, QLatin1StringView b)
    {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (asciiLower(a.data()[i]) != asciiLower(b.data()[i]))
                return false;
        }
        return true;
    }
    static bool is(QLatin1StringView name, QLatin1StringView lowerCase) { return equal(name, lowerCase); }
    static char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
};

// The header fields of one request by their names. A request has a handful: a list looked through
// in order costs less than a hash table made and freed for every request. Values are views into
// the head they came from.
template <class Names>
class HeaderFields {
public:
    using Text = typename Names::Text;
    using Name = typename Names::Name;

    HeaderFields() { m_fields.reserve(8); }
    bool isEmpty() const { return m_fields.empty(); }
    // Whether a name comes twice; sorted first when there are many, so that a header section of
    // thousands of short fields costs no more than a hash table would.
    bool hasDuplicateName() const
    {
        std::vector<const Name*> names;
        names.reserve(m_fields.size());
        for (const auto& field : m_fields)
            names.push_back(&field.first);
        const bool sorted = names.size() > 16;
        if (sorted)
            std::sort(names.begin(), names.end(), [](const Name* a, const Name* b) { return Names::compare(*a, *b) < 0; });
        for (std::size_t i = 0; i < names.size(); ++i) {
            for (std::size_t j = i + 1; j < names.size(); ++j) {
                if (Names::equal(*names[i], *names[j]))
                    return true;
                if (sorted)
                    break;
            }
        }
        return false;
    }
    bool contains(QLatin1StringView name) const { return find(name) != nullptr; }
    const Text* find(QLatin1StringView lowerCaseName) const
    {
        for (const auto& [fieldName, value] : m_fields) {
            if (Names::is(fieldName, lowerCaseName))
                return &value;
        }
        return nullptr;
    }
    void insert(Name name, Text value) { m_fields.emplace_back(std::move(name), value); }

private:
    std::vector<std::pair<Name, Text>> m_fields;
};

// Where the next CR LF of a head starts, from `from` on; -1 when there is none.
qsizetype lineEndIn(QStringView text, qsizetype from)
{
    return text.indexOf(u"\r\n", from);
}

qsizetype lineEndIn(QLatin1StringView text, qsizetype from)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* at = begin + from; at < end;) {
        const auto* cr = static_cast<const char*>(std::memchr(at, '\r', std::size_t(end - at)));
        if (!cr || cr + 1 >= end)
            return -1;
        if (cr[1] == '\n')
            return cr - begin;
        at = cr + 1;
    }
    return -1;
}

// Where a header line's first colon is; -1 when it has none. (Qt looks for a character in Latin-1
// text through a UTF-16 copy of that text.)
qsizetype colonIn(QStringView line)
{
    return line.indexOf(u':');
}

qsizetype colonIn(QLatin1StringView line)
{
    const auto* colon = static_cast<const char*>(std::memchr(line.data(), ':', std::size_t(line.size())));
    return colon ? colon - line.data() : -1;
}

// Everything after the blank line was found: `head` is the header section before it, as text,
// and the body starts at `bodyStart` of `buffer`.
template <class Names>
ParseResult parseHead(typename Names::Text head, QByteArrayView buffer, qsizetype bodyStart)
{
    using Text = typename Names::Text;
    // The head's lines, split at every CR LF.
    qsizetype lineStart = 0;
    auto nextLine = [&](Text& line) {
        if (lineStart > head.size())
            return false;
        const qsizetype at = lineEndIn(head, lineStart);
        const qsizetype end = at < 0 ? head.size() : at;
        line = head.sliced(lineStart, end - lineStart);
        lineStart = at < 0 ? head.size() + 1 : at + 2;
        return true;
    };
    Text line;
    nextLine(line);
    const std::optional<Route> route = routeForRequestLine(line);
    if (!route)
        return ParseResult::rejected(status::kNotFound);

    HeaderFields<Names> headers;
    while (nextLine(line)) {
        const qsizetype colon = colonIn(line);
        if (colon < 0)
            return ParseResult::rejected(status::kBadRequest);
        headers.insert(Names::name(line.first(colon)), trimmedHeaderValue(line.sliced(colon + 1)));
    }
    if (headers.isEmpty() || headers.hasDuplicateName())
        return ParseResult::rejected(status::kBadRequest);
    if (headers.contains(QLatin1StringView("transfer-encoding")) || headers.contains(QLatin1StringView("origin")))
        return ParseResult::rejected(status::kBadRequest);

    const Text* length = headers.find(QLatin1StringView("content-length"));
    if (!length)
        return ParseResult::rejected(status::kBadRequest);
    const std::optional<qint64> n = contentLength(*length);
    if (!n || *n < 1 || *n > AgentActivityHTTPRequest::kMaxBodyBytes)
        return ParseResult::rejected(status::kBadRequest);

    const Text* authorization = headers.find(QLatin1StringView("authorization"));
    if (!authorization || !authorization->startsWith(QLatin1StringView("Bearer ")))
        return ParseResult::rejected(status::kUnauthorized);

    if (buffer.size() < bodyStart + *n)
        return ParseResult::incomplete();
    if (buffer.size() > bodyStart + *n)
        return ParseResult::rejected(status::kBadRequest);

    std::optional<QString> eventName;
    const Text* eventHeader = headers.find(QLatin1StringView("x-velmora-event"));
    if (route->integration == AgentActivityIntegration::antigravity && !route->isClaudeUsage
        && !route->isClaudeObserver) {
        if (!eventHeader)
            return ParseResult::rejected(status::kBadRequest);
        eventName = eventHeader->toString();
        if (!agent_activity_integration::acceptsHookEventName(AgentActivityIntegration::antigravity, *eventName))
            return ParseResult::rejected(status::kBadRequest);
    } else if (eventHeader) {
        return ParseResult::rejected(status::kBadRequest);
    }

    AgentActivityHTTPRequest::Request request;
    request.integration = route->integration;
    request.token = RedactedString(authorization->sliced(7).toString());
    request.body = buffer.sliced(bodyStart, *n).toByteArray();
    request.eventName = std::move(eventName);
    request.isClaudeUsage = route->isClaudeUsage;
    request.isClaudeObserver = route->isClaudeObserver;
    return ParseResult::complete(std::move(request));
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

    // A head of ASCII bytes alone (a hook's always is) reads the same as its UTF-8 text and is
    // parsed on its bytes; any other is decoded first.
    if (QtPrivate::isAscii(QLatin1StringView(buffer.first(h))))
        return parseHead<ASCIINames>(QLatin1StringView(buffer.first(h)), buffer, b);
    // Strict UTF-8; a leading byte-order mark is kept as a character so that it cannot slip past
    // the exact request-line comparison.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString header = decoder(buffer.first(h));
    if (decoder.hasError())
        return ParseResult::rejected(status::kBadRequest);
    return parseHead<DecodedNames>(QStringView(header), buffer, b);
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
