#pragma once

// The application's delegate: it forwards four application events to whatever handler start-up
// installed and routes the URLs the application is opened with. It holds no policy of its own.
// On this platform the events come from the application object (launch, activation, quit) and
// from the single-instance socket (a second start is a reopen request, and brings its URLs).
// Main thread.

#include <QList>
#include <QUrl>

#include <functional>

namespace velmora {

class VelmoraOpenedURLRouter;

// Whether a URL the application was opened with may reach the sign-in that waits for it: the
// Apple sign-in callback scheme, no authority, the path "/complete", and a sign-in pending in
// `router`. Every other URL (the widgets' "velmora://status" among them) is dropped.
bool isAcceptableOpenedURL(const QUrl& url, const VelmoraOpenedURLRouter& router);

class VelmoraRelayApplicationDelegate {
public:
    using Handler = std::function<void()>;

    // `router` null: the application's own.
    explicit VelmoraRelayApplicationDelegate(VelmoraOpenedURLRouter* router = nullptr);

    // Replacing a handler releases the previous one.
    Handler didFinishLaunchingHandler;
    Handler reopenHandler;
    Handler didBecomeActiveHandler;
    Handler terminationHandler;

    void applicationDidFinishLaunching();
    void applicationDidBecomeActive();
    void applicationWillTerminate();
    // Calls the reopen handler and answers false when one is set; answers true (the default
    // behaviour) when none is.
    bool applicationShouldHandleReopen();
    // Ignored while a QA configuration is active; otherwise each acceptable URL, in order, goes to
    // the pending sign-ins. The answers are not used.
    void openURLs(const QList<QUrl>& urls);

private:
    VelmoraOpenedURLRouter* m_router;
};

} // namespace velmora
