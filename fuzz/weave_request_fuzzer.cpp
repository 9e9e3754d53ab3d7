// Feeds arbitrary bytes as the head of a request to the holographic weave's loopback server (the
// first two bytes choose the server's port) and checks: no crash or undefined behaviour; every
// answer is "200 OK" or the one fixed "404 Not Found"; a 200 answers a GET or HEAD whose Host names
// the server's own port, gives a length that is one of the page's files, and carries that file's
// bytes for a GET and nothing for a HEAD; and a server on another port answers the same head with
// the 404.

#include "VelmoraRelay/atmosphere/velmora_holographic_weave_server.h"
#include "fuzz_support.h"

using namespace velmora;

namespace {

const VelmoraHolographicWeaveResources& page()
{
    static const VelmoraHolographicWeaveResources resources = [] {
        auto loaded = VelmoraHolographicWeaveResources::fromResources();
        if (!loaded)
            fuzz::fail("the page's files do not load");
        return std::move(*loaded);
    }();
    return resources;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const quint16 port = quint16(data[0] | (data[1] << 8));
    const QByteArray head = fuzz::bytesOf(data + 2, size - 2);
    const QByteArray answer = holographic_weave_http::respond(head, port, page());
    static const QByteArray notFound = holographic_weave_http::respond("", 1, page());
    fuzz::check(notFound.startsWith("HTTP/1.1 404 Not Found\r\n") && notFound.endsWith("\r\n\r\n"), "a malformed 404");
    if (answer == notFound)
        return 0;
    fuzz::check(answer.startsWith("HTTP/1.1 200 OK\r\n"), "an answer that is neither 200 nor the 404");
    const bool isGet = head.startsWith("GET ");
    fuzz::check(isGet || head.startsWith("HEAD "), "a 200 for a method other than GET and HEAD");
    fuzz::check(head.toLower().contains("host:") && head.contains("127.0.0.1:" + QByteArray::number(port)),
                "a 200 without the server's own Host");
    const qsizetype end = answer.indexOf("\r\n\r\n");
    fuzz::check(end > 0, "a 200 without the end of its head");
    const QByteArray body = answer.mid(end + 4);
    bool known = false;
    for (const auto& file : page().resources()) {
        if (!answer.contains("\r\nContent-Length: " + QByteArray::number(file.data.size()) + "\r\n"))
            continue;
        if (isGet ? body == file.data : body.isEmpty())
            known = true;
    }
    fuzz::check(known, "a 200 that carries none of the page's files as it should");
    fuzz::check(holographic_weave_http::respond(head, quint16(port + 1), page()) == notFound,
                "a server on another port serves the head too");
    return 0;
}
