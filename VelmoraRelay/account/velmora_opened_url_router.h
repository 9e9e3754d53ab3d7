#pragma once

// Where the URLs the application is opened with (its custom URL scheme, forwarded to the running
// instance over the single-instance socket) go: to the sign-in that waits for them. A URL is taken
// only by a pending sign-in whose check accepts it; every other URL is dropped without effect.
// Main thread.

#include <QUrl>

#include <functional>
#include <map>

namespace velmora {

class VelmoraOpenedURLRouter {
public:
    // Takes the URL and returns true when it was the callback of a pending sign-in.
    using Handler = std::function<bool(const QUrl& url)>;

    // The application's router, fed by the single-instance socket.
    static VelmoraOpenedURLRouter& shared();

    // Registers a pending sign-in's handler until removeHandler(). Returns its id (never 0).
    int addHandler(Handler handler);
    void removeHandler(int id);
    bool hasHandlers() const { return !m_handlers.empty(); }

    // Offers the URL to the pending sign-ins in the order they registered; true when one took it.
    bool deliver(const QUrl& url);

private:
    std::map<int, Handler> m_handlers;
    int m_next = 1;
};

} // namespace velmora
