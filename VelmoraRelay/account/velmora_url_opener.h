#pragma once

// Shows a web page in the user's browser. The sign-in flows take one so that tests can play the
// browser themselves.

class QUrl;

namespace velmora {

class VelmoraURLOpener {
public:
    virtual ~VelmoraURLOpener() = default;

    // Hands the URL to the browser; false when none could be started. Main thread.
    virtual bool open(const QUrl& url) = 0;

    // The desktop's own opener (the default browser through the desktop's URL handler).
    static VelmoraURLOpener& system();
};

} // namespace velmora
