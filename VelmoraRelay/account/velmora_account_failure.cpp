/*
 * Turns each kind of account failure into the text shown to the user. A failure passes its stored
 * alternative to the matching description function, which picks a fixed localized text or, for a
 * service error, hands on the message it carries. The expired sign-in is a service error with a
 * set text and is recognised by comparison.
 */
#include "VelmoraRelay/account/velmora_account_failure.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/relay/velmora_relay_lifecycle_error_description.h"

namespace velmora {

QString errorDescription(const VelmoraAccountError& error)
{
    using Kind = VelmoraAccountError::Kind;
    switch (error.kind) {
    case Kind::service: return error.message;
    case Kind::notConfigured: return localizedText(u"Account sign-in is not configured in this build.");
    case Kind::invalidCredentials: return localizedText(u"The email or password is incorrect.");
    case Kind::emailAlreadyInUse: return localizedText(u"An account already exists for that email address.");
    case Kind::weakPassword: return localizedText(u"Use a password between 10 and 64 characters.");
    case Kind::invalidResponse: return localizedText(u"Something went wrong. Please try again.");
    case Kind::operationSuperseded:
        return localizedText(
            u"The account changed while this operation was running. Sign in to the affected account to retry.");
    }
    // Reached only by a value outside the listed kinds.
    return localizedText(u"Something went wrong. Please try again.");
}

VelmoraAccountError signInExpiredError()
{
    // The text is not looked up: isSignInExpired() compares with a newly built error, and a fixed
    // text keeps the two alike whatever language is chosen.
    return VelmoraAccountError::service(QStringLiteral("Your sign-in expired. Sign in again."));
}

bool VelmoraAccountFailure::isSignInExpired() const
{
    const VelmoraAccountError* error = accountError();
    // A transport or storage failure gives a null pointer here, so the answer is false.
    return error && *error == signInExpiredError();
}

QString VelmoraAccountTransportError::localizedDescription() const
{
    switch (kind) {
    case Kind::cancelled: return localizedText(u"The request was cancelled.");
    case Kind::timedOut: return localizedText(u"The request timed out.");
    case Kind::cannotConnect:
    case Kind::connectionLost:
        return localizedText(u"The account service couldn’t be reached. Check your connection and try again.");
    case Kind::secureConnectionFailed:
    case Kind::insecureURL:
        return localizedText(u"A secure connection to the account service couldn’t be made.");
    // Leaves the switch for the general text below.
    case Kind::other: break;
    }
    return localizedText(u"Something went wrong. Please try again.");
}

QString VelmoraAccountFailure::localizedDescription() const
{
    // Transport errors describe themselves; the other two types go through an errorDescription()
    // overload. A type added to the variant needs such an overload or a branch of its own, or this
    // does not compile.
    return std::visit(
        [](const auto& error) -> QString {
            using T = std::decay_t<decltype(error)>;
            if constexpr (std::is_same_v<T, VelmoraAccountTransportError>)
                return error.localizedDescription();
            else
                return errorDescription(error);
        },
        value);
}

} // namespace velmora
