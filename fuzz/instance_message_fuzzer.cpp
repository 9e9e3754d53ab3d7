// Feeds arbitrary bytes to the single-instance message reader and the URLs it brings to the opened
// URL router, and checks: no crash or undefined behaviour; a message is never both complete and
// malformed and never holds more arguments than the limit; its arguments encode to a message that
// reads back the same; a URL is offered to a pending sign-in only in the callback's form.

#include "VelmoraRelay/account/velmora_mac_direct_apple_sign_in.h"
#include "VelmoraRelay/account/velmora_opened_url_router.h"
#include "VelmoraRelay/app/startup/velmora_instance_message.h"
#include "VelmoraRelay/app/startup/velmora_relay_application_delegate.h"
#include "fuzz_support.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > instance_message::kMessageLimit + 1)
        return 0;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    bool malformed = false;
    const std::optional<QStringList> arguments = instance_message::parse(bytes, malformed);
    if (!arguments)
        return 0;
    fuzz::check(!malformed, "a complete message marked malformed");
    fuzz::check(arguments->size() <= instance_message::kArgumentLimit, "more arguments than the limit");
    if (const auto encoded = instance_message::encode(*arguments)) {
        bool again = false;
        fuzz::check(instance_message::parse(*encoded, again) == *arguments && !again, "arguments that do not read back");
    }

    static VelmoraOpenedURLRouter router;
    static const int handler = router.addHandler([](const QUrl&) { return false; });
    (void)handler;
    VelmoraOpenedURLRouter idle;
    for (const QString& argument : *arguments) {
        const QUrl url(argument);
        fuzz::check(!isAcceptableOpenedURL(url, idle), "a URL taken without a pending sign-in");
        if (!isAcceptableOpenedURL(url, router))
            continue;
        fuzz::check(url.scheme() == VelmoraAppleSignInConfiguration::callbackScheme() && url.path() == u"/complete"
                        && url.authority().isEmpty(),
                    "a URL taken that is not the sign-in callback");
        fuzz::check(!router.deliver(url), "a URL taken by a handler that refuses it");
    }
    return 0;
}
