/*
 * Feeds byte strings to the parser for hook requests and checks which of three answers comes back:
 * complete with a request, rejected with a status, or incomplete while more bytes may follow. Two
 * builders join request line, fields and body, and tables of cases vary one detail at a time. The
 * parser is handed the whole buffer on every call, so a reader can append bytes and ask again;
 * several tests rely on this by passing growing prefixes of one message. The later tests fix the
 * size limits to the byte, then the response text and the redacted debug form.
 */
#include "VelmoraRelay/activity_hooks/agent_activity_http_request.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

#include <sstream>

namespace velmora {
namespace {

using Kind = AgentActivityHTTPRequest::Result::Kind;

const QByteArray kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Adds no field of its own, so a case can leave out Content-Length or state a false one. With an
// empty header list the blank line follows the request line directly.
QByteArray httpRequest(const QByteArray& requestLine, const QList<QByteArray>& headers, const QByteArray& body)
{
    QByteArray out = requestLine + "\r\n";
    for (const QByteArray& h : headers)
        out += h + "\r\n";
    return out + "\r\n" + body;
}

// Builds a request that is acceptable by itself, with Content-Length computed from the body. Extra
// fields come after the four standard ones, so passing one of those names again makes a duplicate,
// not a replacement.
QByteArray hookRequest(const QByteArray& path, const QByteArray& body = "{}", QList<QByteArray> extra = {})
{
    QList<QByteArray> headers{"Host: 127.0.0.1:4512", "Authorization: Bearer " + kToken,
                              "Content-Type: application/json", "Content-Length: " + QByteArray::number(body.size())};
    headers += extra;
    return httpRequest("POST " + path + " HTTP/1.1", headers, body);
}

TEST(AgentActivityHTTPRequestTest, EveryRouteNamesItsIntegrationAndFlags)
{
    struct Case {
        QByteArray path;
        AgentActivityIntegration integration;
        bool usage;
        bool observer;
    };
    // Claude is reachable by two hook paths, and only its usage and observer paths set a flag; no
    // row sets both. Antigravity is tested apart because it needs an event name.
    const QList<Case> cases = {
        {"/v1/claude/usage", AgentActivityIntegration::claude, true, false},
        {"/v1/claude/observer", AgentActivityIntegration::claude, false, true},
        {"/v1/claude/hooks", AgentActivityIntegration::claude, false, false},
        {"/v1/agents/claude/hooks", AgentActivityIntegration::claude, false, false},
        {"/v1/agents/cursor/hooks", AgentActivityIntegration::cursor, false, false},
        {"/v1/agents/opencode/hooks", AgentActivityIntegration::opencode, false, false},
        {"/v1/agents/kimi/hooks", AgentActivityIntegration::kimi, false, false},
        {"/v1/agents/qwen/hooks", AgentActivityIntegration::qwen, false, false},
        {"/v1/agents/minimax/hooks", AgentActivityIntegration::minimax, false, false},
        {"/v1/agents/trae/hooks", AgentActivityIntegration::trae, false, false},
        {"/v1/agents/codebuddy/hooks", AgentActivityIntegration::codebuddy, false, false},
        {"/v1/agents/qoder/hooks", AgentActivityIntegration::qoder, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto result = AgentActivityHTTPRequest::parse(hookRequest(c.path, "{\"a\":1}"));
        ASSERT_EQ(result.kind(), Kind::complete);
        EXPECT_EQ(result.request().integration, c.integration);
        EXPECT_EQ(result.request().isClaudeUsage, c.usage);
        EXPECT_EQ(result.request().isClaudeObserver, c.observer);
        EXPECT_EQ(result.request().token.reveal(), QString::fromLatin1(kToken));
        EXPECT_EQ(result.request().body, QByteArray("{\"a\":1}"));
        EXPECT_FALSE(result.request().eventName.has_value());
    }

    // Two blanks before the value and a tab after it are trimmed, leaving "PreToolUse".
    const auto antigravity = AgentActivityHTTPRequest::parse(
        hookRequest("/v1/agents/antigravity/hooks", "{}", {"X-Velmora-Event:  PreToolUse\t"}));
    ASSERT_EQ(antigravity.kind(), Kind::complete);
    EXPECT_EQ(antigravity.request().eventName, QStringLiteral("PreToolUse"));

    // Many fields, all names distinct, some values alike.
    QList<QByteArray> many = {"Authorization: Bearer " + kToken, "Content-Length: 2"};
    // With the two fields above this makes 32 names. The value "same" recurs on purpose: only a
    // repeated name may count as a duplicate.
    for (int i = 0; i < 30; ++i)
        many.append("X-Pad-" + QByteArray::number(i) + ": same");
    EXPECT_EQ(AgentActivityHTTPRequest::parse(httpRequest("POST /v1/agents/kimi/hooks HTTP/1.1", many, "{}")).kind(),
              Kind::complete);

    // Whole requests are compared, so the two Claude hook paths must give equal results, with no
    // difference left to show which path was used.
    EXPECT_EQ(AgentActivityHTTPRequest::parse(hookRequest("/v1/agents/claude/hooks")).request(),
              AgentActivityHTTPRequest::parse(hookRequest("/v1/claude/hooks")).request());
}

TEST(AgentActivityHTTPRequestTest, RefusesFaultyRequestsWithTheirStatus)
{
    const QByteArray line = "POST /v1/agents/kimi/hooks HTTP/1.1";
    const QByteArray auth = "Authorization: Bearer " + kToken;
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray status; // empty: incomplete
    };
    // Fields enough that duplicates are looked for among sorted names.
    QList<QByteArray> many = {auth, "Content-Length: 2"};
    for (int i = 0; i < 30; ++i)
        many.append("X-Pad-" + QByteArray::number(i) + ": " + QByteArray::number(i));
    // The statuses show what is checked first. A fault in the request line gives 404, a faulty
    // field 400, and a missing or unusable bearer token 401. The 401 rows with an empty body still
    // declare two bytes, so the token is judged before the parser waits for the body. Likewise
    // 1048577, one byte over 1 MiB, is refused from the field alone. The number with twenty digits
    // does not fit in 64 bits and must be refused, not wrapped to a small length.
    const QList<Case> cases = {
        {"duplicate among many fields", httpRequest(line, many + QList<QByteArray>{"x-pad-3: again"}, "{}"),
         "400 Bad Request"},
        {"GET method", httpRequest("GET /v1/claude/hooks HTTP/1.1", {auth, "Content-Length: 2"}, "{}"), "404 Not Found"},
        {"trailing slash", hookRequest("/v1/claude/hooks/"), "404 Not Found"},
        {"HTTP/1.0", httpRequest("POST /v1/claude/hooks HTTP/1.0", {auth, "Content-Length: 2"}, "{}"), "404 Not Found"},
        {"query", hookRequest("/v1/claude/hooks?x=1"), "404 Not Found"},
        {"unknown tool", hookRequest("/v1/agents/grok/hooks"), "404 Not Found"},
        {"letter case", hookRequest("/v1/agents/Kimi/hooks"), "404 Not Found"},
        {"double space", httpRequest("POST  /v1/claude/hooks HTTP/1.1", {auth, "Content-Length: 2"}, "{}"), "404 Not Found"},
        {"byte-order mark", "\xEF\xBB\xBF" + hookRequest("/v1/claude/hooks"), "404 Not Found"},
        {"invalid UTF-8", httpRequest(line, {auth, "X-Note: \xC3\x28", "Content-Length: 2"}, "{}"), "400 Bad Request"},
        {"overlong UTF-8", httpRequest(line, {auth, "X-Note: \xC0\xAF", "Content-Length: 2"}, "{}"), "400 Bad Request"},
        {"no header lines", httpRequest(line, {}, "{}"), "400 Bad Request"},
        {"line without colon", httpRequest(line, {auth, "Content-Length: 2", "junk"}, "{}"), "400 Bad Request"},
        {"duplicate header", httpRequest(line, {auth, "authorization: Bearer " + kToken, "Content-Length: 2"}, "{}"),
         "400 Bad Request"},
        {"transfer-encoding", httpRequest(line, {auth, "TRANSFER-ENCODING: identity", "Content-Length: 2"}, "{}"),
         "400 Bad Request"},
        {"origin", httpRequest(line, {auth, "Origin: http://example.invalid", "Content-Length: 2"}, "{}"),
         "400 Bad Request"},
        {"content length missing", httpRequest(line, {auth}, "{}"), "400 Bad Request"},
        {"content length empty", httpRequest(line, {auth, "Content-Length:   "}, "{}"), "400 Bad Request"},
        {"content length zero", httpRequest(line, {auth, "Content-Length: 0"}, ""), "400 Bad Request"},
        {"content length plus", httpRequest(line, {auth, "Content-Length: +2"}, "{}"), "400 Bad Request"},
        {"content length inner space", httpRequest(line, {auth, "Content-Length: 1 2"}, "{}"), "400 Bad Request"},
        {"content length arabic digit", httpRequest(line, {auth, "Content-Length: \xD9\xA2"}, "{}"), "400 Bad Request"},
        {"content length overflow", httpRequest(line, {auth, "Content-Length: 99999999999999999999"}, "{}"),
         "400 Bad Request"},
        {"content length over limit", httpRequest(line, {auth, "Content-Length: 1048577"}, "{}"), "400 Bad Request"},
        {"space before colon", httpRequest(line, {auth, "Content-Length : 2"}, "{}"), "400 Bad Request"},
        {"no authorization", httpRequest(line, {"Content-Length: 2"}, "{}"), "401 Unauthorized"},
        {"basic scheme", httpRequest(line, {"Authorization: Basic abc", "Content-Length: 2"}, ""), "401 Unauthorized"},
        {"lower-case scheme", httpRequest(line, {"Authorization: bearer abc", "Content-Length: 2"}, ""),
         "401 Unauthorized"},
        {"scheme alone", httpRequest(line, {"Authorization: Bearer ", "Content-Length: 2"}, ""), "401 Unauthorized"},
        {"body still missing", httpRequest(line, {auth, "Content-Length: 5"}, "{}"), ""},
        {"bytes after the body", httpRequest(line, {auth, "Content-Length: 2"}, "{}{}"), "400 Bad Request"},
        {"two requests", hookRequest("/v1/agents/kimi/hooks") + hookRequest("/v1/agents/kimi/hooks"), "400 Bad Request"},
        {"antigravity without event", hookRequest("/v1/agents/antigravity/hooks"), "400 Bad Request"},
        {"antigravity unknown event", hookRequest("/v1/agents/antigravity/hooks", "{}", {"X-Velmora-Event: stop"}),
         "400 Bad Request"},
        {"cursor with event", hookRequest("/v1/agents/cursor/hooks", "{}", {"X-Velmora-Event: stop"}), "400 Bad Request"},
        {"claude with event", hookRequest("/v1/claude/hooks", "{}", {"x-velmora-event: Stop"}), "400 Bad Request"},
        {"bare line feeds", QByteArray("POST /v1/claude/hooks HTTP/1.1\nContent-Length: 2\n\n{}"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = AgentActivityHTTPRequest::parse(c.bytes);
        // An empty status stands for incomplete in this table, but for complete in the table of
        // the ASCII test further down; rows cannot be moved between them unchanged.
        if (c.status.isEmpty()) {
            EXPECT_EQ(result.kind(), Kind::incomplete);
        } else {
            // The kind is asserted before the status is read, as a status belongs to a rejected
            // result. A mismatch ends the whole test here, so later rows do not run.
            ASSERT_EQ(result.kind(), Kind::rejected);
            EXPECT_EQ(result.status(), c.status);
        }
    }
}

// "0005" is read as 5, the length of "hello", and the further colons in "a:b:c" are no fault in a
// value. The token shows the order of steps: the field value is trimmed first, then "Bearer " with
// its single blank is cut off, which leaves the second blank in front of "spaced-token".
TEST(AgentActivityHTTPRequestTest, LeadingZerosAndTrimmedValuesAreAccepted)
{
    const auto result = AgentActivityHTTPRequest::parse(httpRequest(
        "POST /v1/agents/trae/hooks HTTP/1.1",
        {"Authorization:\t Bearer  spaced-token \xE2\x80\x83", "Content-Length: 0005", "X-Extra: a:b:c"}, "hello"));
    ASSERT_EQ(result.kind(), Kind::complete);
    EXPECT_EQ(result.request().body, QByteArray("hello"));
    // Spaces straight after the scheme stay part of the token; trailing white space (an em space
    // here) is trimmed.
    EXPECT_EQ(result.request().token.reveal(), QStringLiteral(" spaced-token"));
}

// A head of plain ASCII is read without being decoded; the same head with one more field of
// non-ASCII text is decoded first. Both must come to the same answer for every rule about names,
// white space and values.
TEST(AgentActivityHTTPRequestTest, AsciiHeadsReadAsTheirDecodedText)
{
    const QByteArray line = "POST /v1/agents/kimi/hooks HTTP/1.1";
    const QByteArray auth = "Authorization: Bearer " + kToken;
    QList<QByteArray> many = {auth, "Content-Length: 2"};
    for (int i = 0; i < 30; ++i)
        many.append("X-Pad-" + QByteArray::number(i) + ": v");
    struct Case {
        const char* name;
        QByteArray requestLine;
        QList<QByteArray> headers;
        QByteArray body;
        QByteArray status; // empty: complete
        // Rows that leave out the last member expect the common token. A row that sends another
        // token must name it, because the token is compared for every complete result.
        QString token = QString::fromLatin1(kToken);
    };
    // Only blanks and tabs are trimmed in these rows: a vertical tab or carriage return stays in
    // the value, so "2\v" is no number and gives 400. An empty field name is accepted, while
    // Transfer-Encoding and Origin are refused by name in any letter case. For the token, "\t
    // Bearer  two words \t " is trimmed to "Bearer  two words", and cutting the scheme leaves "
    // two words".
    const QList<Case> cases = {
        {"names in any letter case", line, {"AUTHORIZATION: Bearer " + kToken, "content-LENGTH: 2"}, "{}", ""},
        {"spaces and tabs around values", line, {"Authorization: \t Bearer  two words \t ", "Content-Length:\t2 "}, "{}",
         "", QStringLiteral(" two words")},
        {"other control characters stay", line, {auth, "Content-Length: 2\v"}, "{}", "400 Bad Request"},
        {"carriage return inside a value", line, {auth, "Content-Length: 2\r"}, "{}", "400 Bad Request"},
        {"duplicate in another letter case", line, {auth, "Content-Length: 2", "CONTENT-length: 2"}, "{}",
         "400 Bad Request"},
        {"duplicate among many in another letter case", line, many + QList<QByteArray>{"x-PAD-7: w"}, "{}",
         "400 Bad Request"},
        {"many distinct names", line, many, "{}", ""},
        {"origin in upper case", line, {auth, "ORIGIN: x", "Content-Length: 2"}, "{}", "400 Bad Request"},
        {"transfer-encoding in mixed case", line, {auth, "Transfer-Encoding: chunked", "Content-Length: 2"}, "{}",
         "400 Bad Request"},
        {"space before the colon", line, {auth, "Content-Length : 2"}, "{}", "400 Bad Request"},
        {"empty name", line, {auth, ": x", "Content-Length: 2"}, "{}", ""},
        {"scheme in another letter case", line, {"Authorization: BEARER " + kToken, "Content-Length: 2"}, "{}",
         "401 Unauthorized"},
        {"value of white space only", line, {auth, "Content-Length: \t "}, "{}", "400 Bad Request"},
        {"event name for antigravity", "POST /v1/agents/antigravity/hooks HTTP/1.1",
         {auth, "Content-Length: 2", "x-VELMORA-event: \tPreToolUse "}, "{}", ""},
        {"event name for another tool", line, {auth, "Content-Length: 2", "X-VELMORA-EVENT: Stop"}, "{}",
         "400 Bad Request"},
        {"request line in another letter case", "post /v1/agents/kimi/hooks HTTP/1.1", {auth, "Content-Length: 2"}, "{}",
         "404 Not Found"},
        {"body short", line, {auth, "Content-Length: 3"}, "{}", "incomplete"},
    };
    for (const Case& c : cases) {
        // Each row runs twice with the same expectations, so a rule changed for one way of reading
        // the head but not for the other shows up as a failure in one pass.
        for (const bool decoded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (decoded ? ", with non-ASCII text" : ", ASCII"));
            QList<QByteArray> headers = c.headers;
            // The name X-Note occurs in no row, so the added field cannot cause a duplicate. Its
            // last character is an em space, which takes three bytes in UTF-8 and is recognisable
            // as white space only once decoded.
            if (decoded)
                headers.append("X-Note: caf\xC3\xA9 \xE2\x80\x83");
            const auto result = AgentActivityHTTPRequest::parse(httpRequest(c.requestLine, headers, c.body));
            // Since an empty status means complete here, waiting for more bytes needs a word of
            // its own. "body short" declares three bytes and sends two.
            if (c.status == "incomplete") {
                EXPECT_EQ(result.kind(), Kind::incomplete);
            } else if (c.status.isEmpty()) {
                ASSERT_EQ(result.kind(), Kind::complete);
                EXPECT_EQ(result.request().token.reveal(), c.token);
                EXPECT_EQ(result.request().body, c.body);
            } else {
                ASSERT_EQ(result.kind(), Kind::rejected);
                EXPECT_EQ(result.status(), c.status);
            }
        }
    }
    // The table checks token and body but not the event name, so the trimmed event value is
    // compared here for an ASCII head.
    const auto withEvent = AgentActivityHTTPRequest::parse(httpRequest(
        "POST /v1/agents/antigravity/hooks HTTP/1.1", {auth, "Content-Length: 2", "X-Velmora-Event:  PreToolUse\t"}, "{}"));
    ASSERT_EQ(withEvent.kind(), Kind::complete);
    EXPECT_EQ(withEvent.request().eventName, QStringLiteral("PreToolUse"));
}

// The prefixes run from the empty buffer to one byte short of the whole. None of them may be
// rejected, not even half a method name, because a reader would drop a connection whose bytes were
// merely slow to arrive.
TEST(AgentActivityHTTPRequestTest, ByteByByteArrivalIsIncompleteUntilTheLastBodyByte)
{
    const QByteArray bytes = hookRequest("/v1/agents/qwen/hooks", "{\"session_id\":\"s\"}");
    for (qsizetype n = 0; n < bytes.size(); ++n)
        ASSERT_EQ(AgentActivityHTTPRequest::parse(bytes.first(n)).kind(), Kind::incomplete) << n;
    EXPECT_EQ(AgentActivityHTTPRequest::parse(bytes).kind(), Kind::complete);
}

// A header section padded with one filler header to exactly `size` bytes.
QByteArray headerSectionOf(qsizetype size, qsizetype bodyLength)
{
    // The size leaves out the closing "\r\n\r\n", which callers append themselves; without it the
    // section stays open. It must be at least the length of the fixed part, or the result will not
    // have the requested size. Content-Length is only declared here, and no body is added.
    const QByteArray fixed = "POST /v1/agents/kimi/hooks HTTP/1.1\r\nAuthorization: Bearer " + kToken
        + "\r\nContent-Length: " + QByteArray::number(bodyLength) + "\r\nX-Pad: ";
    return fixed + QByteArray(size - fixed.size(), 'p');
}

TEST(AgentActivityHTTPRequestTest, HeaderSectionLimit)
{
    // 8192 bytes of header section, four for the blank line and two of body make 8198 bytes, the
    // largest header section that passes.
    const QByteArray full = headerSectionOf(8192, 2) + "\r\n\r\n{}";
    EXPECT_EQ(AgentActivityHTTPRequest::parse(full).kind(), Kind::complete);
    // However that request is split, a listener keeps reading until it is whole.
    for (qsizetype cut = 8180; cut < full.size(); ++cut)
        EXPECT_EQ(AgentActivityHTTPRequest::parse(full.first(cut)).kind(), Kind::incomplete) << cut;

    // One byte more gives 400 and not 431, because here the end of the section is found and its
    // length can be judged.
    const QByteArray tooLong = headerSectionOf(8193, 2) + "\r\n\r\n{}";
    EXPECT_EQ(AgentActivityHTTPRequest::parse(tooLong).status(), QByteArray("400 Bad Request"));

    // Without a blank line the answer comes as soon as no acceptable header section can follow.
    const QByteArray endless = headerSectionOf(8300, 2);
    // The limit is 8192 plus the four bytes of a terminator. A buffer of 8195 bytes could still be
    // one byte short of the end of an acceptable section; at 8196 without a terminator, any
    // section that follows must be longer than 8192.
    EXPECT_EQ(AgentActivityHTTPRequest::parse(endless.first(8195)).kind(), Kind::incomplete);
    EXPECT_EQ(AgentActivityHTTPRequest::parse(endless.first(8196)).status(),
              QByteArray("431 Request Header Fields Too Large"));
    // Lines ended by a bare line feed never end the header section.
    const QByteArray bareFeeds = QByteArray("POST /v1/claude/hooks HTTP/1.1\n").repeated(300);
    EXPECT_EQ(AgentActivityHTTPRequest::parse(bareFeeds).status(), QByteArray("431 Request Header Fields Too Large"));
}

TEST(AgentActivityHTTPRequestTest, BufferLimit)
{
    const QByteArray head = headerSectionOf(8192, AgentActivityHTTPRequest::kMaxBodyBytes) + "\r\n\r\n";
    // Fills the buffer to exactly its limit. The result is still incomplete, so the longest header
    // section and the largest body do not fit together: each is allowed, but not both in one
    // request.
    QByteArray buffer = head + QByteArray(AgentActivityHTTPRequest::kMaxBufferBytes - head.size(), 'x');
    EXPECT_EQ(AgentActivityHTTPRequest::parse(buffer).kind(), Kind::incomplete);
    // One byte past the limit gives 413 although the declared body has not fully arrived, so a
    // reader is told to stop and does not keep collecting.
    buffer.append('x');
    EXPECT_EQ(AgentActivityHTTPRequest::parse(buffer).status(), QByteArray("413 Payload Too Large"));

    // The largest body behind a short header section is accepted.
    const QByteArray body(AgentActivityHTTPRequest::kMaxBodyBytes, 'b');
    const auto largest = AgentActivityHTTPRequest::parse(hookRequest("/v1/agents/qoder/hooks", body));
    ASSERT_EQ(largest.kind(), Kind::complete);
    EXPECT_EQ(largest.request().body.size(), body.size());
}

TEST(AgentActivityHTTPRequestTest, ResponseBytes)
{
    // Without a body the length is still written as 0, and the text ends with the blank line.
    EXPECT_EQ(AgentActivityHTTPRequest::responseBytes("204 No Content"),
              QByteArray("HTTP/1.1 204 No Content\r\nContent-Type: application/json\r\nCache-Control: no-store\r\n"
                         "Content-Length: 0\r\nConnection: close\r\n\r\n"));
    // The length counts the bytes of the body, seven for {"a":1}, and nothing follows them.
    EXPECT_EQ(AgentActivityHTTPRequest::responseBytes("200 OK", QByteArray("{\"a\":1}")),
              QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nCache-Control: no-store\r\n"
                         "Content-Length: 7\r\nConnection: close\r\n\r\n{\"a\":1}"));
}

// GoogleTest prints values through their stream operator when a comparison fails, as with the
// requests compared in the route test. The fixed text keeps the token out of such output.
TEST(AgentActivityHTTPRequestTest, DebugFormHidesTheToken)
{
    const auto result = AgentActivityHTTPRequest::parse(hookRequest("/v1/agents/kimi/hooks"));
    std::ostringstream stream;
    stream << result.request();
    EXPECT_EQ(stream.str(), "AgentActivityHTTPRequest.Request(<redacted>)");
}

} // namespace
} // namespace velmora
