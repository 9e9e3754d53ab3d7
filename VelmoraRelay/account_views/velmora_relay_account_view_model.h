#pragma once

// The account panel: sign in (Apple, Google, or e-mail and password), create an account, ask for a
// password-reset mail, sign out and delete the account. Every operation is the account session's;
// this model collects the input, applies the panel's own rules, starts the session's operations and
// shows the session's status and error. It computes every text, colour and visibility the panel's
// QML binds. Main thread only.

#include "VelmoraRelay/account/velmora_account_session.h"
#include "VelmoraRelay/relay/velmora_account_device.h"

#include <QColor>
#include <QVariantMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "VelmoraRelay/account_views/velmora_panel_tasks.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace velmora {

class DefaultsStore;


// Which form the panel shows; raw values are the English titles.
enum class VelmoraRelayAccountMode { signIn, createAccount, resetPassword };

namespace velmora_relay_account_mode {
QString rawValue(VelmoraRelayAccountMode mode);
std::optional<VelmoraRelayAccountMode> fromRawValue(const QString& raw);
// The names the main window keeps the mode under ("signIn", "createAccount", "resetPassword").
QString caseName(VelmoraRelayAccountMode mode);
std::optional<VelmoraRelayAccountMode> fromCaseName(const QString& name);
} // namespace velmora_relay_account_mode

class VelmoraRelayAccountViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // Inputs.
    Q_PROPERTY(QObject* session READ sessionObject WRITE setSessionObject NOTIFY changed)
    // The object that keeps the mode across rebuilds of the panel: its "accountMode" property is
    // read and written (a case name, empty for none). Without one the model keeps the mode itself.
    Q_PROPERTY(QObject* modeOwner READ modeOwner WRITE setModeOwner NOTIFY changed)

    // The form's fields, written by the text fields.
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString confirmation READ confirmation WRITE setConfirmation NOTIFY changed)

    // Derived.
    // "signedIn", "emailForm" or "choices".
    Q_PROPERTY(QString displayState READ displayState NOTIFY changed)
    Q_PROPERTY(QString mode READ modeCaseName NOTIFY changed)
    Q_PROPERTY(bool isEmailFormOpen READ isEmailFormOpen NOTIFY changed)
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY changed)
    Q_PROPERTY(bool showsHeader READ showsHeader NOTIFY changed)
    Q_PROPERTY(bool showsAccountRow READ isSignedIn NOTIFY changed)
    Q_PROPERTY(bool showsChoices READ showsChoices NOTIFY changed)
    Q_PROPERTY(bool showsEmailForm READ showsEmailForm NOTIFY changed)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY changed)
    Q_PROPERTY(QString headerSubtitle READ headerSubtitle NOTIFY changed)
    Q_PROPERTY(bool controlsEnabled READ controlsEnabled NOTIFY changed)
    Q_PROPERTY(bool showsAppleButton READ showsAppleButton NOTIFY changed)
    Q_PROPERTY(bool showsGoogleButton READ showsGoogleButton NOTIFY changed)
    Q_PROPERTY(bool showsPasswordField READ showsPasswordField NOTIFY changed)
    Q_PROPERTY(bool showsConfirmationField READ showsConfirmationField NOTIFY changed)
    Q_PROPERTY(bool showsModeLinks READ showsModeLinks NOTIFY changed)
    Q_PROPERTY(QString primaryActionTitle READ primaryActionTitle NOTIFY changed)
    Q_PROPERTY(bool isPrimaryActionDisabled READ isPrimaryActionDisabled NOTIFY changed)
    Q_PROPERTY(QString backButtonLabel READ backButtonLabel NOTIFY changed)
    Q_PROPERTY(bool showsFeedback READ showsFeedback NOTIFY changed)
    Q_PROPERTY(QString feedbackMessage READ feedbackMessage NOTIFY changed)
    Q_PROPERTY(QColor feedbackColor READ feedbackColor NOTIFY changed)
    Q_PROPERTY(QString feedbackAccessibleName READ feedbackAccessibleName NOTIFY changed)
    Q_PROPERTY(bool confirmsAccountDeletion READ confirmsAccountDeletion NOTIFY changed)
    Q_PROPERTY(bool showsAccountFeedback READ showsAccountFeedback NOTIFY changed)
    // Texts and colours that do not change with the state.
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(QVariantMap styles READ styles CONSTANT)

public:
    using Action = std::function<void()>;

    explicit VelmoraRelayAccountViewModel(QObject* parent = nullptr);
    ~VelmoraRelayAccountViewModel() override;

    VelmoraAccountSession* session() const { return m_session; }
    void setSession(VelmoraAccountSession* session);
    QObject* sessionObject() const;
    void setSessionObject(QObject* session);
    QObject* modeOwner() const { return m_modeOwner; }
    void setModeOwner(QObject* owner);
    // Where the pending relay operations are stored (default: the user's standard defaults).
    void setDefaults(std::shared_ptr<DefaultsStore> defaults) { m_defaults = std::move(defaults); }
    // The Apple and Google buttons (default: the session's browser flows). A button without an
    // action is not shown.
    void setAppleSignIn(Action action);
    void setGoogleSignIn(Action action);

    QString email() const { return m_email; }
    void setEmail(const QString& text);
    QString password() const { return m_password; }
    void setPassword(const QString& text);
    QString confirmation() const { return m_confirmation; }
    void setConfirmation(const QString& text);

    std::optional<VelmoraRelayAccountMode> mode() const;
    QString modeCaseName() const;
    bool isEmailFormOpen() const { return m_isEmailFormOpen; }
    bool isSignedIn() const;
    bool isBusy() const;
    QString displayState() const;
    bool showsHeader() const { return !isSignedIn(); }
    bool showsChoices() const { return displayState() == u"choices"; }
    bool showsEmailForm() const { return displayState() == u"emailForm"; }
    QString headerTitle() const;
    QString headerSubtitle() const;
    bool controlsEnabled() const { return !isBusy(); }
    bool showsAppleButton() const { return bool(m_appleSignIn); }
    bool showsGoogleButton() const { return bool(m_googleSignIn); }
    bool showsPasswordField() const { return mode() != VelmoraRelayAccountMode::resetPassword; }
    bool showsConfirmationField() const { return mode() == VelmoraRelayAccountMode::createAccount; }
    bool showsModeLinks() const { return !mode() || mode() == VelmoraRelayAccountMode::signIn; }
    QString primaryActionTitle() const;
    bool isPrimaryActionDisabled() const;
    QString backButtonLabel() const;
    bool showsFeedback() const;
    QString feedbackMessage() const;
    bool feedbackIsError() const;
    QColor feedbackColor() const;
    QString feedbackAccessibleName() const;
    bool confirmsAccountDeletion() const { return m_confirmsAccountDeletion; }
    bool showsAccountFeedback() const { return m_showsAccountFeedback; }
    const std::optional<VelmoraAccountOperationContext>& deletionContext() const { return m_deletionContext; }
    QVariantMap texts() const;
    QVariantMap styles() const;

    // A control's opacity: full while it takes input, faded while it does not.
    Q_INVOKABLE double controlOpacity(bool enabled) const { return enabled ? 1.0 : 0.45; }

    // The panel's operations.
    Q_INVOKABLE void selectMode(const QString& caseName);
    void selectMode(VelmoraRelayAccountMode mode);
    Q_INVOKABLE void openEmailSignIn();
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void continueWithApple();
    Q_INVOKABLE void continueWithGoogle();
    Q_INVOKABLE void signOutFromMenu();
    Q_INVOKABLE void requestAccountDeletion();
    // The confirmation dialog was dismissed without deleting: the captured context stays.
    Q_INVOKABLE void dismissAccountDeletion();
    Q_INVOKABLE void confirmAccountDeletion();

    // Resolves when every operation the panel started has finished (for tests).
    QCoro::Task<void> settled() { return m_tasks.settled(); }

signals:
    void changed();

private:
    void setMode(std::optional<VelmoraRelayAccountMode> mode);
    void clearPasswords();
    void onIdentityChanged();
    void track(QCoro::Task<void> task) { m_tasks.track(std::move(task)); }
    static QCoro::Task<void> runSubmission(QPointer<VelmoraRelayAccountViewModel> self);
    static QCoro::Task<void> runDeletion(QPointer<VelmoraRelayAccountViewModel> self,
                                         std::optional<VelmoraAccountOperationContext> context);

    QPointer<VelmoraAccountSession> m_session;
    QPointer<QObject> m_modeOwner;
    std::optional<VelmoraRelayAccountMode> m_ownMode;
    std::shared_ptr<DefaultsStore> m_defaults;
    Action m_appleSignIn;
    Action m_googleSignIn;
    QString m_email;
    QString m_password;
    QString m_confirmation;
    bool m_isEmailFormOpen = false;
    bool m_confirmsAccountDeletion = false;
    bool m_showsAccountFeedback = false;
    std::optional<VelmoraAccountOperationContext> m_deletionContext;
    VelmoraPanelTasks m_tasks;
    QMetaObject::Connection m_ownerConnection;
};

} // namespace velmora
