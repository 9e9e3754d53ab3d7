/*
 * Drives the account panel from the session's state, the panel mode and a few local flags. The
 * getters compute their results afresh on each call, and one shared signal, changed(), tells
 * bindings to read them again, so code that alters the state must end by emitting it. The mode
 * lives in the mode owner when there is one and in the model otherwise; mode() and setMode() hide
 * the difference. Submitting and deleting run as tracked coroutines that hold weak pointers and
 * check them again after waiting.
 */
#include "VelmoraRelay/account_views/velmora_relay_account_view_model.h"

#include "VelmoraRelay/account/velmora_account_session.h"
#include "VelmoraRelay/account/velmora_account_sign_in_host.h"
#include "VelmoraRelay/account_views/velmora_pending_relay_operations.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include <QMetaProperty>

namespace velmora {

namespace velmora_relay_account_mode {

// The last enumerator leaves the switch and shares the final return, so every path returns a
// value. With no default label, a compiler can still warn about an enumerator that is not handled.
QString rawValue(VelmoraRelayAccountMode mode)
{
    switch (mode) {
    case VelmoraRelayAccountMode::signIn:
        return QStringLiteral("Sign in");
    case VelmoraRelayAccountMode::createAccount:
        return QStringLiteral("Create account");
    case VelmoraRelayAccountMode::resetPassword:
        break;
    }
    return QStringLiteral("Reset password");
}

// Inverts rawValue() by trying each mode, so the titles are spelled in one place only. A new mode
// must be added to this list too, or its title will not be recognised. The match is exact,
// including case.
std::optional<VelmoraRelayAccountMode> fromRawValue(const QString& raw)
{
    for (auto mode : {VelmoraRelayAccountMode::signIn, VelmoraRelayAccountMode::createAccount,
                      VelmoraRelayAccountMode::resetPassword})
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

// These names are what setMode() writes to the mode owner. If one is changed, a value the owner
// still holds under the old name reads back as no mode.
QString caseName(VelmoraRelayAccountMode mode)
{
    switch (mode) {
    case VelmoraRelayAccountMode::signIn:
        return QStringLiteral("signIn");
    case VelmoraRelayAccountMode::createAccount:
        return QStringLiteral("createAccount");
    case VelmoraRelayAccountMode::resetPassword:
        break;
    }
    return QStringLiteral("resetPassword");
}

// Empty text matches no case name, which is how "no mode" survives the trip through the owner's
// text property.
std::optional<VelmoraRelayAccountMode> fromCaseName(const QString& name)
{
    for (auto mode : {VelmoraRelayAccountMode::signIn, VelmoraRelayAccountMode::createAccount,
                      VelmoraRelayAccountMode::resetPassword})
        if (caseName(mode) == name)
            return mode;
    return std::nullopt;
}

} // namespace velmora_relay_account_mode

namespace {

// Looked up by name at run time in setModeOwner(), mode() and setMode(), so the owner's property
// must be spelled exactly like this.
const char* const kModeProperty = "accountMode";

// The session's host of the browser sign-in flows; it lives as long as the session, so a flow
// outlives the panel that started it.
class SignInHostHolder : public QObject {
public:
    // Being a child of the session ties the holder's lifetime to it and lets of() find it again.
    explicit SignInHostHolder(VelmoraAccountSession& session) : QObject(&session), host(session)
    {
        setObjectName(QStringLiteral("VelmoraAccountSignInHost"));
    }
    VelmoraAccountSignInHost host;

    // Creates the host on first use and returns the same one afterwards, so the Apple and Google
    // flows of one session share it. The lookup goes by object name among direct children, so the
    // name here must equal the one set in the constructor.
    static VelmoraAccountSignInHost& of(VelmoraAccountSession& session)
    {
        auto* holder = session.findChild<SignInHostHolder*>(QStringLiteral("VelmoraAccountSignInHost"),
                                                             Qt::FindDirectChildrenOnly);
        if (!holder)
            holder = new SignInHostHolder(session);
        return holder->host;
    }
};

QColor secondaryColor() { return srgbColor(1, 1, 1, 0.6); }

} // namespace

VelmoraRelayAccountViewModel::VelmoraRelayAccountViewModel(QObject* parent)
    : QObject(parent), m_defaults(DefaultsStore::standard())
{
    // The default actions read m_session when the button is pressed, not now, so they follow later
    // calls of setSession() and do nothing without a session.
    m_appleSignIn = [this] {
        if (m_session)
            VelmoraMacDirectAppleSignIn::start(SignInHostHolder::of(*m_session));
    };
    m_googleSignIn = [this] {
        if (m_session)
            presentGoogleSignIn(SignInHostHolder::of(*m_session));
    };
}

VelmoraRelayAccountViewModel::~VelmoraRelayAccountViewModel() = default;

void VelmoraRelayAccountViewModel::setSession(VelmoraAccountSession* session)
{
    if (m_session == session)
        return;
    // Drops every connection from the old session to this model; otherwise its signals would go on
    // refreshing the panel and clearing the form.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (session) {
        // The identity present when the panel is first shown is not a change.
        connect(session, &VelmoraAccountSession::identityChanged, this, &VelmoraRelayAccountViewModel::onIdentityChanged);
        // Signals are connected straight to changed(), because the getters read busy state and
        // messages from the session and nothing is cached here.
        for (auto signal : {&VelmoraAccountSession::isBusyChanged, &VelmoraAccountSession::statusMessageChanged,
                            &VelmoraAccountSession::errorMessageChanged})
            connect(session, signal, this, &VelmoraRelayAccountViewModel::changed);
    }
    emit changed();
}

QObject* VelmoraRelayAccountViewModel::sessionObject() const { return m_session; }

// An object of another type casts to null and therefore detaches the current session.
void VelmoraRelayAccountViewModel::setSessionObject(QObject* session)
{
    setSession(qobject_cast<VelmoraAccountSession*>(session));
}

void VelmoraRelayAccountViewModel::setModeOwner(QObject* owner)
{
    if (m_modeOwner == owner)
        return;
    // Only the notify connection made below is cut. On the first call the handle is still empty
    // and this does nothing.
    disconnect(m_ownerConnection);
    m_modeOwner = owner;
    if (owner) {
        const QMetaObject* meta = owner->metaObject();
        // The index is -1 when the owner's class does not declare the property. The mode can still
        // be read and written then, but changes made by others do not refresh the panel.
        const int index = meta->indexOfProperty(kModeProperty);
        if (index >= 0 && meta->property(index).hasNotifySignal()) {
            const QMetaMethod notify = meta->property(index).notifySignal();
            // The owner's type is known only at run time, so the connection goes through meta
            // methods. The signature text must match the signal's declaration, or the lookup gives
            // -1.
            const int slot = metaObject()->indexOfSignal("changed()");
            m_ownerConnection = connect(owner, notify, this, metaObject()->method(slot));
        }
    }
    emit changed();
}

// Function objects cannot be compared, so changed() is emitted on every call; the button's
// visibility depends on whether the action is empty.
void VelmoraRelayAccountViewModel::setAppleSignIn(Action action)
{
    m_appleSignIn = std::move(action);
    emit changed();
}

void VelmoraRelayAccountViewModel::setGoogleSignIn(Action action)
{
    m_googleSignIn = std::move(action);
    emit changed();
}

// Writing the same text again emits nothing, so a text field bound both ways does not keep
// triggering itself. The password and confirmation setters follow the same rule.
void VelmoraRelayAccountViewModel::setEmail(const QString& text)
{
    if (m_email == text)
        return;
    m_email = text;
    emit changed();
}

void VelmoraRelayAccountViewModel::setPassword(const QString& text)
{
    if (m_password == text)
        return;
    m_password = text;
    emit changed();
}

void VelmoraRelayAccountViewModel::setConfirmation(const QString& text)
{
    if (m_confirmation == text)
        return;
    m_confirmation = text;
    emit changed();
}

// With an owner, its property is the single source and m_ownMode is neither read nor updated. If
// the owner is destroyed, the weak pointer becomes null and the model falls back to m_ownMode,
// which may hold an earlier choice. A name that is not recognised counts as no mode.
std::optional<VelmoraRelayAccountMode> VelmoraRelayAccountViewModel::mode() const
{
    if (m_modeOwner)
        return velmora_relay_account_mode::fromCaseName(m_modeOwner->property(kModeProperty).toString());
    return m_ownMode;
}

QString VelmoraRelayAccountViewModel::modeCaseName() const
{
    const auto current = mode();
    return current ? velmora_relay_account_mode::caseName(*current) : QString();
}

// Does not emit changed() itself, so callers do that after updating the rest of their state. An
// owner with a notify signal may already trigger a refresh inside this call, before the caller has
// finished, which makes the caller's final signal necessary.
void VelmoraRelayAccountViewModel::setMode(std::optional<VelmoraRelayAccountMode> mode)
{
    if (m_modeOwner)
        m_modeOwner->setProperty(kModeProperty, mode ? velmora_relay_account_mode::caseName(*mode) : QString());
    else
        m_ownMode = mode;
}

// False without a session, so code that runs after a true result may use m_session without another
// null check.
bool VelmoraRelayAccountViewModel::isSignedIn() const { return m_session && m_session->isSignedIn(); }

bool VelmoraRelayAccountViewModel::isBusy() const { return m_session && m_session->isBusy(); }

// Being signed in wins over any mode. Creating an account or resetting a password shows the form
// whatever the flag says, while sign-in and no mode need m_isEmailFormOpen. For example, mode
// signIn with the flag false gives "choices", and with the flag true "emailForm".
QString VelmoraRelayAccountViewModel::displayState() const
{
    if (isSignedIn())
        return QStringLiteral("signedIn");
    const auto current = mode();
    if (current == VelmoraRelayAccountMode::createAccount || current == VelmoraRelayAccountMode::resetPassword
        || m_isEmailFormOpen)
        return QStringLiteral("emailForm");
    return QStringLiteral("choices");
}

QString VelmoraRelayAccountViewModel::headerTitle() const
{
    if (isSignedIn())
        return m_session->email();
    // An empty optional equals none of the modes, so having no mode falls through to the general
    // title.
    const auto current = mode();
    if (current == VelmoraRelayAccountMode::resetPassword)
        return localizedText(u"Reset your password");
    if (current == VelmoraRelayAccountMode::createAccount)
        return localizedText(u"Create your account");
    if (current == VelmoraRelayAccountMode::signIn && m_isEmailFormOpen)
        return localizedText(u"Sign in with Email");
    return localizedText(u"Sign in to Velmora");
}

// Tests the same conditions in the same order as headerTitle(), so the two lines always describe
// the same state; change them together.
QString VelmoraRelayAccountViewModel::headerSubtitle() const
{
    if (isSignedIn())
        return localizedText(u"Signed in");
    const auto current = mode();
    if (current == VelmoraRelayAccountMode::resetPassword)
        return localizedText(u"We'll send a reset link to your email.");
    if (current == VelmoraRelayAccountMode::createAccount)
        return localizedText(u"Get started with Velmora.");
    if (current == VelmoraRelayAccountMode::signIn && m_isEmailFormOpen)
        return localizedText(u"Enter your email and password.");
    return localizedText(u"Keep your account in sync across devices.");
}

QString VelmoraRelayAccountViewModel::primaryActionTitle() const
{
    if (isBusy())
        return localizedText(u"Please wait…");
    const auto current = mode();
    if (current == VelmoraRelayAccountMode::createAccount)
        return localizedText(u"Create account");
    if (current == VelmoraRelayAccountMode::resetPassword)
        return localizedText(u"Send password reset");
    return localizedText(u"Sign in");
}

// Checks only that the needed fields are filled. Whether the two passwords agree is checked in
// runSubmission(), where the user gets a message instead of a dead button.
bool VelmoraRelayAccountViewModel::isPrimaryActionDisabled() const
{
    if (isBusy() || m_email.isEmpty())
        return true;
    const auto current = mode();
    // Without a mode runSubmission() would return without doing anything, so the button stays
    // disabled.
    if (!current)
        return true;
    switch (*current) {
    case VelmoraRelayAccountMode::resetPassword:
        return false;
    case VelmoraRelayAccountMode::signIn:
        return m_password.isEmpty();
    case VelmoraRelayAccountMode::createAccount:
        break;
    }
    return m_password.isEmpty() || m_confirmation.isEmpty();
}

// The label names the place goBack() leads to from the same mode, so both must branch alike.
QString VelmoraRelayAccountViewModel::backButtonLabel() const
{
    const auto current = mode();
    if (current == VelmoraRelayAccountMode::createAccount || current == VelmoraRelayAccountMode::resetPassword)
        return localizedText(u"Back to Email sign in");
    return localizedText(u"Back to sign in options");
}

QString VelmoraRelayAccountViewModel::feedbackMessage() const
{
    if (!m_session)
        return {};
    // An error hides a status message that is present at the same time; feedbackIsError() uses the
    // same test, so text and colour agree.
    return m_session->errorMessage().isEmpty() ? m_session->statusMessage() : m_session->errorMessage();
}

bool VelmoraRelayAccountViewModel::feedbackIsError() const { return m_session && !m_session->errorMessage().isEmpty(); }

bool VelmoraRelayAccountViewModel::showsFeedback() const
{
    // While signed in, messages stay hidden until an account deletion has been requested. While
    // signed out, any non-empty message is shown.
    return (!isSignedIn() || m_showsAccountFeedback) && !feedbackMessage().isEmpty();
}

QColor VelmoraRelayAccountViewModel::feedbackColor() const
{
    return feedbackIsError() ? VelmoraSystemColor::red() : secondaryColor();
}

QString VelmoraRelayAccountViewModel::feedbackAccessibleName() const
{
    return localizedFormat(feedbackIsError() ? u"Account error: %@" : u"Account status: %@", {feedbackMessage()});
}

// Holds only wording that is the same in every state. Titles that depend on the mode or on busy
// state have their own getters, because this property has no change signal.
QVariantMap VelmoraRelayAccountViewModel::texts() const
{
    return {
        {QStringLiteral("continueWithApple"), localizedText(u"Continue with Apple")},
        {QStringLiteral("continueWithGoogle"), localizedText(u"Continue with Google")},
        {QStringLiteral("continueWithEmail"), localizedText(u"Continue with Email")},
        {QStringLiteral("email"), localizedText(u"Email")},
        {QStringLiteral("password"), localizedText(u"Password")},
        {QStringLiteral("confirmPassword"), localizedText(u"Confirm password")},
        {QStringLiteral("passwordHint"), localizedText(u"Use 10–64 characters.")},
        {QStringLiteral("createAccount"), localizedText(u"Create account")},
        {QStringLiteral("forgotPassword"), localizedText(u"Forgot password?")},
        {QStringLiteral("accountOptions"), localizedText(u"Account options")},
        {QStringLiteral("signOut"), localizedText(u"Sign out")},
        {QStringLiteral("deleteAccount"), localizedText(u"Delete account…")},
        {QStringLiteral("deletionTitle"), localizedText(u"Delete your Velmora account?")},
        {QStringLiteral("deletionMessage"),
         localizedText(
             u"This permanently deletes your Velmora account, removes its data, and signs out every device. This cannot be undone.")},
        {QStringLiteral("deletionAction"), localizedText(u"Delete account")},
        {QStringLiteral("cancel"), localizedText(u"Cancel")},
    };
}

QVariantMap VelmoraRelayAccountViewModel::styles() const
{
    const QColor secondary = secondaryColor();
    return {
        {QStringLiteral("text"), VelmoraSystemColor::white()},
        {QStringLiteral("secondaryText"), secondary},
        {QStringLiteral("accent"), VelmoraPalette::accent()},
        {QStringLiteral("destructive"), VelmoraSystemColor::red()},
        {QStringLiteral("choiceFill"), VelmoraSystemColor::white()},
        {QStringLiteral("choiceText"), QColor(Qt::black)},
        {QStringLiteral("fieldFill"), srgbColor(1, 1, 1, 0.08)},
        {QStringLiteral("fieldBorder"), srgbColor(1, 1, 1, 0.25)},
        {QStringLiteral("primaryFill"), VelmoraPalette::accent()},
        {QStringLiteral("primaryDisabledFill"), srgbColor(1, 1, 1, 0.15)},
        {QStringLiteral("dialogFill"), srgbColor(0.12, 0.12, 0.13)},
        {QStringLiteral("dialogBorder"), srgbColor(1, 1, 1, 0.18)},
        {QStringLiteral("scrim"), srgbColor(0, 0, 0, 0.45)},
        {QStringLiteral("accountSymbol"), velmora_symbol_image::url(u"person.crop.circle.fill", secondary)},
        {QStringLiteral("optionsSymbol"), velmora_symbol_image::url(u"ellipsis", VelmoraSystemColor::white())},
        {QStringLiteral("envelopeSymbol"), velmora_symbol_image::url(u"envelope", QColor(Qt::black))},
        {QStringLiteral("backSymbol"), velmora_symbol_image::url(u"chevron.left", secondary)},
        {QStringLiteral("brandSymbol"), velmora_symbol_image::url(u"person.crop.circle", VelmoraSystemColor::white())},
    };
}

void VelmoraRelayAccountViewModel::clearPasswords()
{
    m_password.clear();
    m_confirmation.clear();
}

// An unknown name is ignored: the mode, the fields and the passwords stay as they are.
void VelmoraRelayAccountViewModel::selectMode(const QString& caseName)
{
    if (const auto chosen = velmora_relay_account_mode::fromCaseName(caseName))
        selectMode(*chosen);
}

void VelmoraRelayAccountViewModel::selectMode(VelmoraRelayAccountMode chosen)
{
    setMode(chosen);
    // Choosing signIn closes the form and so returns to the list of choices; the other two modes
    // open it. Use openEmailSignIn() to get signIn with the form open.
    m_isEmailFormOpen = chosen != VelmoraRelayAccountMode::signIn;
    clearPasswords();
    emit changed();
}

// Unlike selectMode(), this leaves the form open in signIn mode and keeps any passwords already
// typed.
void VelmoraRelayAccountViewModel::openEmailSignIn()
{
    setMode(VelmoraRelayAccountMode::signIn);
    m_isEmailFormOpen = true;
    emit changed();
}

// Goes back one step at a time: from createAccount the first call shows the e-mail sign-in form,
// and a second one shows the choices. Passwords are cleared at both steps, while the e-mail
// address is kept.
void VelmoraRelayAccountViewModel::goBack()
{
    const auto current = mode();
    if (current == VelmoraRelayAccountMode::createAccount || current == VelmoraRelayAccountMode::resetPassword) {
        setMode(VelmoraRelayAccountMode::signIn);
        m_isEmailFormOpen = true;
        clearPasswords();
        emit changed();
        return;
    }
    selectMode(VelmoraRelayAccountMode::signIn);
}

void VelmoraRelayAccountViewModel::submit()
{
    // Refuses a second submission while the session is busy, because this can be called from QML
    // without regard to the button's disabled state.
    if (!m_session || m_session->isBusy())
        return;
    track(runSubmission(this));
}

// Static, with a weak pointer instead of `this`, because the panel may be destroyed while the
// session's operation is awaited.
QCoro::Task<void> VelmoraRelayAccountViewModel::runSubmission(QPointer<VelmoraRelayAccountViewModel> self)
{
    if (!self || !self->m_session)
        co_return;
    // Kept separately because the model can be given another session during the wait; the result
    // must be read from the session that ran the operation.
    QPointer<VelmoraAccountSession> session = self->m_session;
    const auto current = self->mode();
    if (!current)
        co_return;
    switch (*current) {
    case VelmoraRelayAccountMode::resetPassword:
        // Nothing in the form changes after a reset request. Its outcome can reach the panel only
        // through the session's own signals.
        co_await session->sendPasswordReset(self->m_email);
        co_return;
    case VelmoraRelayAccountMode::createAccount:
        // A mismatch is caught before anything is sent, and the typed passwords stay in place for
        // correction.
        if (self->m_password != self->m_confirmation) {
            session->showErrorMessage(localizedText(u"The passwords do not match."));
            co_return;
        }
        co_await session->signUp(self->m_email, self->m_password);
        break;
    case VelmoraRelayAccountMode::signIn:
        co_await session->signIn(self->m_email, self->m_password);
        break;
    }
    // Either object may have gone away during the wait, so both are tested again before use.
    if (!self)
        co_return;
    // Passwords are cleared after a failed attempt too. The mode is reset only on success, so
    // after a failure the form stays open with the e-mail address filled in.
    self->clearPasswords();
    if (session && session->isSignedIn())
        self->setMode(std::nullopt);
    emit self->changed();
}

void VelmoraRelayAccountViewModel::continueWithApple()
{
    // The action can be empty, and calling an empty function object would throw, so it is tested
    // here even though the button is hidden then.
    if (m_appleSignIn && !isBusy())
        m_appleSignIn();
}

void VelmoraRelayAccountViewModel::continueWithGoogle()
{
    if (m_googleSignIn && !isBusy())
        m_googleSignIn();
}

// The mode and the feedback flag are reset at once, without waiting for the sign-out to finish.
void VelmoraRelayAccountViewModel::signOutFromMenu()
{
    if (m_session)
        track(m_session->signOut());
    setMode(std::nullopt);
    m_showsAccountFeedback = false;
    emit changed();
}

void VelmoraRelayAccountViewModel::requestAccountDeletion()
{
    // Records which account the user is asked about. The session may change while the dialog is
    // open, and runDeletion() compares against this record.
    m_deletionContext = m_session ? m_session->currentContext() : std::nullopt;
    m_showsAccountFeedback = true;
    m_confirmsAccountDeletion = true;
    emit changed();
}

void VelmoraRelayAccountViewModel::dismissAccountDeletion()
{
    m_confirmsAccountDeletion = false;
    emit changed();
}

void VelmoraRelayAccountViewModel::confirmAccountDeletion()
{
    m_confirmsAccountDeletion = false;
    emit changed();
    // The context is passed by value, so a later request that replaces m_deletionContext does not
    // affect this run.
    track(runDeletion(this, m_deletionContext));
}

QCoro::Task<void> VelmoraRelayAccountViewModel::runDeletion(QPointer<VelmoraRelayAccountViewModel> self,
                                                            std::optional<VelmoraAccountOperationContext> context)
{
    // Stops when the signed-in account is no longer the one the dialog was opened for, so
    // confirming cannot delete a different account.
    if (!self || !self->m_session || !context || !self->m_session->isCurrent(*context))
        co_return;
    QPointer<VelmoraAccountSession> session = self->m_session;
    // Own copies of the session pointer and the store mean that nothing after the wait touches the
    // model, which may be gone by then.
    const std::shared_ptr<DefaultsStore> defaults = self->m_defaults;
    const bool deleted = co_await session->deleteAccount();
    if (!deleted || !session)
        co_return;
    // Runs only after the deletion succeeded, so a failed one keeps the account's pending entries.
    // The account ID comes from the captured context and does not depend on who is signed in now.
    if (!defaults || !velmora_pending_relay_operations::removeAccount(*defaults, context->accountID)) {
        // If someone has signed in again during the wait, the message is withheld, since it
        // concerns the deleted account and not the current one.
        if (!session->isSignedIn())
            session->showErrorMessage(localizedText(u"Your account was deleted, but this computer couldn’t finish local cleanup."));
    }
}

// Also covers sign-ins that did not go through runSubmission(), such as the browser flows. On
// sign-out the form's state is left alone and only the bindings are refreshed.
void VelmoraRelayAccountViewModel::onIdentityChanged()
{
    if (m_session && m_session->isSignedIn()) {
        setMode(std::nullopt);
        m_isEmailFormOpen = false;
        clearPasswords();
    }
    emit changed();
}

} // namespace velmora

#include "moc_velmora_relay_account_view_model.cpp"
