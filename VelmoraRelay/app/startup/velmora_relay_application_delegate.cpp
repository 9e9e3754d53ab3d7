/*
 * Runs the handlers that start-up stored in the delegate's fields and filters opened URLs before
 * the sign-in router sees them. Events whose handler is empty do nothing, except a reopen, whose
 * answer tells the caller whether to fall back to the default behaviour. URLs pass
 * isAcceptableOpenedURL() first and deliver() second, and one that fails either step is logged and
 * dropped.
 */
#include "VelmoraRelay/app/startup/velmora_relay_application_delegate.h"

#include "VelmoraRelay/account/velmora_mac_direct_apple_sign_in.h"
#include "VelmoraRelay/account/velmora_opened_url_router.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

namespace velmora {

bool isAcceptableOpenedURL(const QUrl& url, const VelmoraOpenedURLRouter& router)
{
    if (!url.isValid() || url.scheme() != VelmoraAppleSignInConfiguration::callbackScheme())
        return false;
    // "<scheme>:/complete?..." only: no authority, not even an empty one written as "//".
    if (url.toString(QUrl::FullyEncoded).startsWith(url.scheme() + QStringLiteral("://")) || !url.authority().isEmpty()
        || url.port() != -1 || url.path() != u"/complete")
        return false;
    return router.hasHandlers();
}

VelmoraRelayApplicationDelegate::VelmoraRelayApplicationDelegate(VelmoraOpenedURLRouter* router)
    : m_router(router ? router : &VelmoraOpenedURLRouter::shared())
{
}

void VelmoraRelayApplicationDelegate::applicationDidFinishLaunching()
{
    // Calls a copy, so a handler that replaces or clears its own field while running does not
    // destroy the callable being executed. The other events do the same.
    if (const Handler handler = didFinishLaunchingHandler)
        handler();
}

void VelmoraRelayApplicationDelegate::applicationDidBecomeActive()
{
    if (const Handler handler = didBecomeActiveHandler)
        handler();
}

void VelmoraRelayApplicationDelegate::applicationWillTerminate()
{
    if (const Handler handler = terminationHandler)
        handler();
}

bool VelmoraRelayApplicationDelegate::applicationShouldHandleReopen()
{
    const Handler handler = reopenHandler;
    if (!handler)
        return true;
    handler();
    return false;
}

void VelmoraRelayApplicationDelegate::openURLs(const QList<QUrl>& urls)
{
    if (VelmoraQAConfiguration::isActive())
        return;
    for (const QUrl& url : urls) {
        // The order matters: deliver() runs only for an accepted URL. A URL that was accepted but
        // not delivered also falls through to the log, and the loop goes on with the next one.
        if (isAcceptableOpenedURL(url, *m_router) && m_router->deliver(url))
            continue;
        // The query and the fragment can carry a sign-in's state or sealed key: only where the URL
        // pointed is written.
        log(logCategory("velmora.app"), LogLevel::Info,
            {{"event", "openedURLDropped"},
             {"url", url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString()}});
    }
}

} // namespace velmora
