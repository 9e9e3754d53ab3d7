// Feeds arbitrary bytes to the hook request parser and checks the properties the listener relies
// on: no crash or undefined behaviour, the result does not depend on how the bytes were split into
// chunks, and an accepted request carries exactly the bytes after its header section.

#include "VelmoraRelay/activity_hooks/agent_activity_http_request.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <cstdio>

using velmora::AgentActivityHTTPRequest;

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

bool sameResult(const AgentActivityHTTPRequest::Result& a, const AgentActivityHTTPRequest::Result& b)
{
    if (a.kind() != b.kind())
        return false;
    if (a.isRejected())
        return a.status() == b.status();
    if (a.isComplete())
        return a.request() == b.request();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray buffer = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const AgentActivityHTTPRequest::Result result = AgentActivityHTTPRequest::parse(buffer);

    // Stateless: the same bytes give the same answer.
    if (!sameResult(result, AgentActivityHTTPRequest::parse(buffer)))
        fail("parse is not deterministic");

    if (result.isRejected()) {
        const QByteArray& status = result.status();
        if (status.isEmpty() || status.contains('\r') || status.contains('\n'))
            fail("rejection without a clean status text");
        if (!AgentActivityHTTPRequest::responseBytes(status).startsWith("HTTP/1.1 " + status + "\r\n"))
            fail("response does not start with the status line");
    }

    if (result.isComplete()) {
        const auto& request = result.request();
        if (request.body.isEmpty() || request.body.size() > AgentActivityHTTPRequest::kMaxBodyBytes)
            fail("body outside the Content-Length limits");
        if (!buffer.endsWith(request.body))
            fail("body is not the tail of the buffer");
        if (request.eventName && request.integration != velmora::AgentActivityIntegration::antigravity)
            fail("event name on a route other than antigravity");
        // A listener that received only a prefix must keep reading: every shorter split of an
        // acceptable request is incomplete (checked at the places where chunking could matter).
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        const qsizetype cuts[] = {0, 1, headerEnd, headerEnd + 1, headerEnd + 2, headerEnd + 3, headerEnd + 4,
                                  buffer.size() - 1};
        for (qsizetype cut : cuts) {
            if (cut < 0 || cut >= buffer.size())
                continue;
            if (!AgentActivityHTTPRequest::parse(buffer.first(cut)).isIncomplete())
                fail("a prefix of an acceptable request was not incomplete");
        }
    }
    return 0;
}
