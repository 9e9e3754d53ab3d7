#pragma once

// The small HTTP/1.1 server that hands the holographic weave's page files to the background's own
// web view. It listens on 127.0.0.1 only, on a port the system picks, answers GET and HEAD for
// the page's files from memory, insists on the Host header "127.0.0.1:<its port>", answers every
// request once and closes the connection, and bounds what a client can make it hold: 8192 bytes of
// request, 64 open connections, 5 seconds per connection, 1 second until the request head is in. A
// connection whose other end belongs to another user is closed as soon as it is accepted, before
// it counts. Every request it does not serve gets "404 Not Found" with an empty body. One server per background view; all of its work runs on its
// own serial queue (".holographic-resources").

#include "VelmoraRelay/atmosphere/velmora_holographic_weave_resources.h"
#include "VelmoraRelay/platform/expected.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace velmora {

class Scheduler;
class SerialQueue;

class VelmoraHolographicWeaveServer {
public:
    struct Limits {
        qsizetype maxRequestBytes = 8192;
        int maxConnections = 64;
        // A connection's whole life, whatever it is doing then.
        std::chrono::milliseconds connectionLifetime{5000};
        // From accepting a connection until its request head is in; the web view writes its
        // request as soon as it is connected.
        std::chrono::milliseconds headDeadline{1000};
    };

    // The page's base URL ("http://127.0.0.1:<port>/"), or why the listener could not start.
    using StartResult = Expected<QUrl, QString>;

    // Lifetimes go through `scheduler`. Does no I/O.
    explicit VelmoraHolographicWeaveServer(VelmoraHolographicWeaveResources resources, Scheduler& scheduler, Limits limits);
    explicit VelmoraHolographicWeaveServer(VelmoraHolographicWeaveResources resources);
    // Stops, lets the shutdown run and joins the queue.
    ~VelmoraHolographicWeaveServer();
    VelmoraHolographicWeaveServer(const VelmoraHolographicWeaveServer&) = delete;
    VelmoraHolographicWeaveServer& operator=(const VelmoraHolographicWeaveServer&) = delete;

    // Returns at once; the listener starts on the queue. `completion` runs on the main thread, at
    // most once in the server's life (a stopped server is not started again).
    void start(std::function<void(const StartResult&)> completion);
    // Returns at once; on the queue the listener and every connection are closed.
    void stop();

    SerialQueue& queue() const { return *m_queue; }

private:
    class Engine;
    std::unique_ptr<SerialQueue> m_queue;
    std::shared_ptr<Engine> m_engine;
};

namespace holographic_weave_http {

// The whole response to one request head (the bytes before the blank line), for a server on
// `port`: the file with "200 OK" when the head is a GET or HEAD of a page file with the exact Host
// value, else "404 Not Found"; HEAD and 404 carry no body.
QByteArray respond(QByteArrayView head, quint16 port, const VelmoraHolographicWeaveResources& resources);

} // namespace holographic_weave_http

} // namespace velmora
