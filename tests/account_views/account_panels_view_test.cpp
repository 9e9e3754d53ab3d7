// The account panel and the computer connections panel over a real account session (the loopback
// bridge fake, the real Secret Service): every state found by object name, the panels' own rules
// (the form's fields and modes, the passwords check, the feedback line, the revoke and rename
// dialogs), and screenshots of each state.
#include "account_views_fixture.h"

#include "VelmoraRelay/account_views/velmora_relay_account_view_model.h"
#include "VelmoraRelay/account_views/velmora_relay_settings_view_model.h"

#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

#include "model/english_language_scope.h"
#include "support/qml_offscreen.h"
#include "support/backdrop_contrast_check.h"

#include <QQuickItem>
#include <QTemporaryDir>

using namespace velmora;
using namespace velmora::account_views_test;
using velmora::test_support::EnglishLanguageScope;
using velmora::testing::QmlOffscreen;

namespace {

const QByteArray kAccountPanel = R"(
import QtQuick
import Velmora.Account
Rectangle {
    property alias panel: account
    color: "black"
    VelmoraRelayAccountView { id: account }
})";

const QByteArray kDevicePanel = R"(
import QtQuick
import Velmora.Account
Rectangle {
    property alias panel: devices
    color: "black"
    VelmoraRelaySettingsView { id: devices; x: 16; y: 16; width: parent.width - 32; height: parent.height - 32 }
})";

// Layouts place their items when the window is next drawn: every look at geometry draws it first.
bool shows(QmlOffscreen& view, const char* name)
{
    view.grab();
    QQuickItem* item = view.find(QString::fromLatin1(name));
    return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

QString textOf(QmlOffscreen& view, const char* name)
{
    QQuickItem* item = view.find(QString::fromLatin1(name));
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
}

void clickOn(QmlOffscreen& view, const char* name)
{
    QQuickItem* item = view.find(QString::fromLatin1(name));
    ASSERT_TRUE(item) << name;
    ASSERT_TRUE(item->isVisible() && item->isEnabled()) << name;
    view.grab();
    view.click(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
}

// In the settings page the panels lie over the window's atmosphere: the account panel in a
// translucent card, the computer connections panel straight on it.
using velmora::testing::Placement;

QStringList unreadableOverBackdrops(QmlOffscreen& view, Placement placement, const QStringList& names)
{
    view.grab();
    return velmora::testing::unreadableOverBackdrops(view.root()->property("panel").value<QQuickItem*>(), placement,
                                                     names);
}

template <class Model>
Model* panelModel(QmlOffscreen& view)
{
    auto* panel = view.root()->property("panel").value<QQuickItem*>();
    return panel ? panel->property("model").value<Model*>() : nullptr;
}

} // namespace

class AccountPanelViewTest : public AccountPanelsTest {
protected:
    EnglishLanguageScope english;
};

// Signed out the panel moves between its forms as the user asks; each form's header, fields and
// links show; the primary button follows its rules; a create with differing passwords sends
// nothing; a refused sign-in keeps the form; a sign-in clears the passwords and closes the form.
TEST_F(AccountPanelViewTest, MovesBetweenItsFormsAndSignsInWithEmailAndPassword)
{
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kAccountPanel, {}, QSize(400, 520))) << view.errors().join(u'\n').toStdString();
    auto* model = panelModel<VelmoraRelayAccountViewModel>(view);
    ASSERT_TRUE(model);
    model->setSession(session.get());

    EXPECT_EQ(model->displayState(), QStringLiteral("choices"));
    EXPECT_TRUE(shows(view, "VelmoraSignInWithEmail"));
    EXPECT_TRUE(shows(view, "VelmoraContinueWithGoogle"));
    EXPECT_FALSE(shows(view, "VelmoraRelayAccountView.EmailForm"));
    EXPECT_EQ(textOf(view, "VelmoraRelayAccountView.Title"), QStringLiteral("Sign in to Velmora"));
    view.saveScreenshot(QStringLiteral("account_panel_choices"));

    // "Continue with Email" keeps what was typed; the links clear both passwords but keep the e-mail.
    model->setPassword(QStringLiteral("typed before"));
    clickOn(view, "VelmoraSignInWithEmail");
    EXPECT_EQ(model->modeCaseName(), QStringLiteral("signIn"));
    EXPECT_TRUE(shows(view, "VelmoraRelayAccountView.EmailForm"));
    EXPECT_EQ(model->password(), QStringLiteral("typed before"));
    EXPECT_EQ(textOf(view, "VelmoraRelayAccountView.Title"), QStringLiteral("Sign in with Email"));

    struct Form {
        const char* link; // clicked from the sign-in form, then back
        const char* mode;
        const char* title;
        const char* primary;
        bool password;
        bool confirmation;
        const char* back;
    };
    const Form forms[] = {
        {"VelmoraRelayAccountView.CreateAccountLink", "createAccount", "Create your account", "Create account", true, true,
         "Back to Email sign in"},
        {"VelmoraRelayAccountView.ForgotPasswordLink", "resetPassword", "Reset your password", "Send password reset", false,
         false, "Back to Email sign in"},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.mode);
        model->setEmail(QStringLiteral("kept@example.com"));
        model->setPassword(QStringLiteral("p"));
        clickOn(view, form.link);
        EXPECT_EQ(model->modeCaseName(), QString::fromLatin1(form.mode));
        EXPECT_EQ(model->password(), QString());
        EXPECT_EQ(model->email(), QStringLiteral("kept@example.com"));
        EXPECT_EQ(textOf(view, "VelmoraRelayAccountView.Title"), QString::fromLatin1(form.title));
        EXPECT_EQ(model->primaryActionTitle(), QString::fromLatin1(form.primary));
        EXPECT_EQ(shows(view, "VelmoraRelayAccountView.PasswordField"), form.password);
        EXPECT_EQ(shows(view, "VelmoraRelayAccountView.ConfirmationField"), form.confirmation);
        EXPECT_EQ(shows(view, "VelmoraRelayAccountView.PasswordHint"), form.confirmation);
        EXPECT_FALSE(shows(view, "VelmoraRelayAccountView.CreateAccountLink"));
        EXPECT_EQ(view.find(QStringLiteral("VelmoraRelayAccountView.Back"))->property("Accessible.name"), QVariant());
        EXPECT_EQ(model->backButtonLabel(), QString::fromLatin1(form.back));
        view.saveScreenshot(QStringLiteral("account_panel_%1").arg(QLatin1String(form.mode)));
        clickOn(view, "VelmoraRelayAccountView.Back");
        EXPECT_EQ(model->modeCaseName(), QStringLiteral("signIn"));
        EXPECT_TRUE(model->isEmailFormOpen());
    }

    // The primary button's rules (nothing trims the e-mail).
    struct Rule {
        const char* mode;
        const char* email;
        const char* password;
        const char* confirmation;
        bool disabled;
    };
    const Rule rules[] = {
        {"signIn", "", "p", "", true},         {"signIn", "   ", "p", "", false},  {"signIn", "a@b", "", "", true},
        {"resetPassword", "a@b", "", "", false}, {"createAccount", "a@b", "p", "", true},
        {"createAccount", "a@b", "p", "q", false},
    };
    for (const Rule& rule : rules) {
        SCOPED_TRACE(std::string(rule.mode) + " '" + rule.email + "'");
        model->selectMode(QString::fromLatin1(rule.mode));
        model->setEmail(QString::fromLatin1(rule.email));
        model->setPassword(QString::fromLatin1(rule.password));
        model->setConfirmation(QString::fromLatin1(rule.confirmation));
        EXPECT_EQ(model->isPrimaryActionDisabled(), rule.disabled);
        EXPECT_EQ(view.find(QStringLiteral("VelmoraRelayAccountView.PrimaryAction"))->isEnabled(), !rule.disabled);
    }

    // Differing passwords (a trailing space counts) send nothing and keep both fields.
    const int before = int(server.requests().size());
    model->selectMode(VelmoraRelayAccountMode::createAccount);
    model->setEmail(QStringLiteral("new@example.com"));
    model->setPassword(QStringLiteral("a long password"));
    model->setConfirmation(QStringLiteral("a long password "));
    clickOn(view, "VelmoraRelayAccountView.PrimaryAction");
    await(model->settled());
    EXPECT_EQ(session->errorMessage(), QStringLiteral("The passwords do not match."));
    EXPECT_EQ(int(server.requests().size()), before);
    EXPECT_EQ(model->password(), QStringLiteral("a long password"));
    EXPECT_EQ(model->confirmation(), QStringLiteral("a long password "));
    EXPECT_TRUE(shows(view, "VelmoraRelayAccountView.Feedback"));
    EXPECT_EQ(model->feedbackColor(), VelmoraSystemColor::red());
    EXPECT_EQ(model->feedbackAccessibleName(), QStringLiteral("Account error: The passwords do not match."));
    view.saveScreenshot(QStringLiteral("account_panel_passwords_differ"));

    // A refused sign-in clears the passwords and keeps the form with the session's error.
    refusesSignIn = true;
    model->selectMode(VelmoraRelayAccountMode::signIn);
    model->openEmailSignIn();
    model->setEmail(QStringLiteral("user-1@example.com"));
    model->setPassword(QStringLiteral("wrong password"));
    clickOn(view, "VelmoraRelayAccountView.PrimaryAction");
    await(model->settled());
    EXPECT_FALSE(session->isSignedIn());
    EXPECT_EQ(model->modeCaseName(), QStringLiteral("signIn"));
    EXPECT_EQ(model->password(), QString());
    EXPECT_FALSE(session->errorMessage().isEmpty());
    EXPECT_TRUE(shows(view, "VelmoraRelayAccountView.Feedback"));
    EXPECT_EQ(model->feedbackColor(), VelmoraSystemColor::red());
    {
        const QStringList faults =
            unreadableOverBackdrops(view, Placement::inCard, {QStringLiteral("VelmoraRelayAccountView.Feedback")});
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
    view.saveScreenshot(QStringLiteral("account_panel_sign_in_refused"));

    // A sign-in closes the form; the e-mail stays in its field.
    refusesSignIn = false;
    model->setPassword(QStringLiteral("a password 1"));
    clickOn(view, "VelmoraRelayAccountView.PrimaryAction");
    await(model->settled());
    ASSERT_TRUE(session->isSignedIn()) << session->errorMessage().toStdString();
    EXPECT_EQ(model->modeCaseName(), QString());
    EXPECT_FALSE(model->isEmailFormOpen());
    EXPECT_EQ(model->password(), QString());
    EXPECT_EQ(model->email(), QStringLiteral("user-1@example.com"));
    EXPECT_TRUE(shows(view, "VelmoraRelayAccountView.AccountRow"));
    EXPECT_FALSE(shows(view, "VelmoraRelayAccountView.Header"));
    EXPECT_EQ(textOf(view, "VelmoraRelayAccountView.Email"), QStringLiteral("user-1@example.com"));
    EXPECT_EQ(textOf(view, "VelmoraRelayAccountView.SignedIn"), QStringLiteral("Signed in"));
    // Signed in, the status line waits for "Delete account…".
    EXPECT_FALSE(session->statusMessage().isEmpty());
    EXPECT_FALSE(shows(view, "VelmoraRelayAccountView.Feedback"));
    view.saveScreenshot(QStringLiteral("account_panel_signed_in"));
}

// "Delete account…" captures the account, shows the feedback line and asks; dismissing keeps the
// captured account; confirming deletes it, cleans this account's pending operations up and
// leaves the others; "Sign out" hides the line again.
TEST_F(AccountPanelViewTest, AsksBeforeDeletingTheAccountAndCleansItsPendingOperationsUp)
{
    QTemporaryDir dir;
    auto defaults = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
    ASSERT_TRUE(defaults->set(QStringLiteral("velmora.pendingRelayOperations.v1"),
                              QStringLiteral(R"([{"accountID":"user-1","requestID":"1"},{"accountID":"other","requestID":"2"}])")));
    ASSERT_TRUE(signIn()) << session->errorMessage().toStdString();
    server.setHandler([this](const velmora::testing::RecordedRequest& request) {
        if (request.path.startsWith("/identity/v1/accounts:delete"))
            return velmora::testing::ScriptedReply::json(200, "{}");
        if (request.path == "/v1/account/data" && request.method == "DELETE") {
            boost::json::array tenants;
            for (const auto& relay : std::as_const(bridge.relays))
                tenants.push_back(boost::json::string(relay.relayTenantId.toStdString()));
            return velmora::testing::ScriptedReply::json(
                200, account_test::encoded(boost::json::object{{"dataDeleted", true}, {"retiredTenantIDs", tenants}}));
        }
        return bridge.answer(request);
    });

    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kAccountPanel, {}, QSize(400, 420))) << view.errors().join(u'\n').toStdString();
    auto* model = panelModel<VelmoraRelayAccountViewModel>(view);
    model->setDefaults(defaults);
    model->setSession(session.get());

    clickOn(view, "VelmoraRelayAccountView.Options");
    EXPECT_TRUE(shows(view, "VelmoraRelayAccountView.SignOut"));
    view.saveScreenshot(QStringLiteral("account_panel_options"));
    clickOn(view, "VelmoraRelayAccountView.DeleteAccount");
    EXPECT_TRUE(shows(view, "VelmoraRelayAccountView.DeletionDialog"));
    EXPECT_TRUE(model->showsAccountFeedback());
    // The session's status (not an error) is drawn in the secondary colour, as readable.
    session->showErrorMessage(QString());
    EXPECT_TRUE(shows(view, "VelmoraRelayAccountView.Feedback"));
    EXPECT_NE(model->feedbackColor(), VelmoraSystemColor::red());
    {
        const QStringList faults =
            unreadableOverBackdrops(view, Placement::inCard, {QStringLiteral("VelmoraRelayAccountView.Feedback")});
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
    EXPECT_EQ(textOf(view, "VelmoraAccountPanelDialog.Title"), QStringLiteral("Delete your Velmora account?"));
    ASSERT_TRUE(model->deletionContext().has_value());
    EXPECT_EQ(model->deletionContext()->accountID, QStringLiteral("user-1"));
    view.saveScreenshot(QStringLiteral("account_panel_delete_confirmation"));

    clickOn(view, "VelmoraRelayAccountView.CancelDeletion");
    EXPECT_FALSE(shows(view, "VelmoraRelayAccountView.DeletionDialog"));
    EXPECT_TRUE(model->deletionContext().has_value()) << "dismissing keeps the captured account";
    EXPECT_TRUE(session->isSignedIn());

    model->requestAccountDeletion();
    clickOn(view, "VelmoraRelayAccountView.ConfirmDeletion");
    await(model->settled());
    EXPECT_FALSE(session->isSignedIn()) << session->errorMessage().toStdString();
    EXPECT_EQ(defaults->string(QStringLiteral("velmora.pendingRelayOperations.v1")),
              QStringLiteral(R"([{"accountID":"other","requestID":"2"}])"));
    EXPECT_TRUE(shows(view, "VelmoraContinueWithGoogle"));
    view.saveScreenshot(QStringLiteral("account_panel_deleted"));
}

class DevicePanelViewTest : public AccountPanelsTest {
protected:
    EnglishLanguageScope english;
};

// Signed out only the sign-in line shows; signed in the panel lists this computer (marked) and a
// second computer of the account, as rows and as tiles; revoking the second asks first, cancel
// keeps it, confirming revokes it and the list drops it; a rename sends the trimmed name and a
// blank one sends nothing.
TEST_F(DevicePanelViewTest, ListsThisAndASecondComputerAndRevokesTheSecondAfterConfirmation)
{
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kDevicePanel, {}, QSize(440, 420))) << view.errors().join(u'\n').toStdString();
    auto* model = panelModel<VelmoraRelaySettingsViewModel>(view);
    ASSERT_TRUE(model);
    model->setSession(session.get());
    await(model->settled());

    EXPECT_EQ(model->statusState(), QStringLiteral("signedOut"));
    EXPECT_EQ(textOf(view, "VelmoraRelaySettingsView.StatusText"),
              QStringLiteral("Sign in under Account to make this computer available."));
    EXPECT_FALSE(shows(view, "VelmoraRelaySettingsView.TitleRow"));
    EXPECT_FALSE(shows(view, "VelmoraRelaySettingsView.Refresh"));
    view.saveScreenshot(QStringLiteral("device_panel_signed_out"));

    const QString second = addSecondComputer(QStringLiteral("Workshop 2"));
    ASSERT_TRUE(signIn()) << session->errorMessage().toStdString();
    await(model->settled());
    ASSERT_TRUE(model->localDeviceID().has_value());
    const QString mine = *model->localDeviceID();

    // This computer is available and nothing failed: no status header.
    EXPECT_FALSE(shows(view, "VelmoraRelaySettingsView.Status"));
    EXPECT_TRUE(shows(view, "VelmoraRelaySettingsView.TitleRow"));
    EXPECT_TRUE(shows(view, "VelmoraRelaySettingsView.Divider"));
    const QVariantList rows = model->computers();
    ASSERT_EQ(rows.size(), 2);
    QStringList names;
    for (const QVariant& row : rows)
        names.append(row.toMap().value(QStringLiteral("name")).toString());
    EXPECT_EQ(names, (QStringList{QStringLiteral("Workshop 2"), QStringLiteral("Studio")}));
    EXPECT_FALSE(rows.at(0).toMap().value(QStringLiteral("isThisComputer")).toBool());
    EXPECT_TRUE(rows.at(1).toMap().value(QStringLiteral("isThisComputer")).toBool());
    QQuickItem* mineRow = view.find(QStringLiteral("DeviceWidget.") + mine);
    ASSERT_TRUE(mineRow);
    QQuickItem* secondRow = view.find(QStringLiteral("DeviceWidget.") + second);
    ASSERT_TRUE(secondRow);
    view.grab();
    EXPECT_GT(mineRow->mapToScene(QPointF()).y(), secondRow->mapToScene(QPointF()).y() + 12);
    view.saveScreenshot(QStringLiteral("device_panel_list"));

    model->setShowsDeviceGrid(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shows(view, "VelmoraRelaySettingsView.Divider"));
    EXPECT_TRUE(shows(view, "VelmoraRelaySettingsView.Grid"));
    QQuickItem* tile = nullptr;
    for (QQuickItem* item : view.find(QStringLiteral("VelmoraRelaySettingsView.Grid"))->childItems())
        if (item->objectName() == QStringLiteral("DeviceWidget.") + second)
            tile = item;
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->width(), 144);
    EXPECT_EQ(tile->height(), 144);
    view.saveScreenshot(QStringLiteral("device_panel_grid"));
    model->setShowsDeviceGrid(false);
    QCoreApplication::processEvents();

    // Revoke asks first; cancel keeps the computer.
    model->beginRevoke(second);
    EXPECT_TRUE(shows(view, "VelmoraRelaySettingsView.RevokeDialog"));
    EXPECT_EQ(model->revokeTitle(), QStringLiteral("Revoke Workshop 2?"));
    view.saveScreenshot(QStringLiteral("device_panel_revoke_confirmation"));
    clickOn(view, "VelmoraRelaySettingsView.CancelRevoke");
    EXPECT_FALSE(model->deviceToRevoke().has_value());
    EXPECT_EQ(model->computers().size(), 2);

    // Rename: a padded name is sent trimmed; a blank one closes the dialog and sends nothing.
    model->beginRename(second);
    EXPECT_TRUE(shows(view, "VelmoraRelaySettingsView.RenameDialog"));
    EXPECT_EQ(model->renamedDeviceName(), QStringLiteral("Workshop 2"));
    view.saveScreenshot(QStringLiteral("device_panel_rename"));
    model->setRenamedDeviceName(QStringLiteral("  Workshop 10 \n"));
    clickOn(view, "VelmoraRelaySettingsView.SaveRename");
    await(model->settled());
    EXPECT_EQ(model->computers().at(0).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Workshop 10"));
    const int before = int(server.requests().size());
    model->beginRename(second);
    model->setRenamedDeviceName(QStringLiteral("   "));
    model->saveRename();
    await(model->settled());
    EXPECT_FALSE(model->showsRenameDialog());
    EXPECT_EQ(int(server.requests().size()), before);

    // Confirming revokes the second computer; this one stays signed in.
    model->beginRevoke(second);
    clickOn(view, "VelmoraRelaySettingsView.ConfirmRevoke");
    await(model->settled());
    EXPECT_FALSE(model->showsRevokeConfirmation());
    EXPECT_TRUE(session->isSignedIn());
    ASSERT_EQ(model->computers().size(), 1);
    EXPECT_EQ(model->computers().at(0).toMap().value(QStringLiteral("deviceId")).toString(), mine);
    EXPECT_FALSE(view.find(QStringLiteral("DeviceWidget.") + second));
    view.saveScreenshot(QStringLiteral("device_panel_after_revoke"));
}

// Signed in but this computer not available: "needs attention" with Retry (which refreshes like
// the refresh button); while busy, "Setting up…" with no Retry; an error shows in red below.
TEST_F(DevicePanelViewTest, ShowsWhyThisComputerIsNotAvailableAndRetries)
{
    // The bridge refuses to make a relay: signed in, this computer is not available.
    bool refusesRegistration = true;
    server.setHandler([&](const velmora::testing::RecordedRequest& request) {
        if (refusesRegistration && request.method == "POST" && request.path.startsWith("/v1/account/"))
            return velmora::testing::ScriptedReply::json(503, "{}");
        return bridge.answer(request);
    });
    signIn();
    ASSERT_TRUE(session->isSignedIn()) << session->errorMessage().toStdString();
    ASSERT_FALSE(session->hasVerifiedSelectedRelay());
    session->showErrorMessage(QString());

    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kDevicePanel, {}, QSize(440, 260))) << view.errors().join(u'\n').toStdString();
    auto* model = panelModel<VelmoraRelaySettingsViewModel>(view);
    model->setSession(session.get());
    await(model->settled());

    EXPECT_EQ(model->statusState(), QStringLiteral("needsAttention"));
    EXPECT_TRUE(shows(view, "VelmoraRelaySettingsView.Retry"));
    EXPECT_EQ(model->statusColor(), VelmoraSystemColor::orange());
    EXPECT_EQ(textOf(view, "VelmoraRelaySettingsView.StatusText"), QStringLiteral("This computer needs attention"));
    const QStringList statusTexts = {QStringLiteral("VelmoraRelaySettingsView.StatusText"),
                                     QStringLiteral("VelmoraRelaySettingsView.Error"),
                                     QStringLiteral("VelmoraRelaySettingsView.Retry")};
    {
        const QStringList faults = unreadableOverBackdrops(view, Placement::onAtmosphere, statusTexts);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
    view.saveScreenshot(QStringLiteral("device_panel_needs_attention"));

    // Retry refreshes like the refresh button; while it runs the panel is setting up, with no Retry.
    refusesRegistration = false;
    const auto refreshes = [this] {
        int n = 0;
        for (const auto& r : server.requests())
            n += r.method == "GET" && r.path == "/v1/account/relays";
        return n;
    };
    const int before = refreshes();
    clickOn(view, "VelmoraRelaySettingsView.Retry");
    EXPECT_EQ(model->statusState(), QStringLiteral("settingUp"));
    EXPECT_TRUE(shows(view, "VelmoraRelaySettingsView.Status"));
    EXPECT_FALSE(shows(view, "VelmoraRelaySettingsView.Retry"));
    EXPECT_FALSE(view.find(QStringLiteral("VelmoraRelaySettingsView.Refresh"))->isEnabled());
    view.saveScreenshot(QStringLiteral("device_panel_setting_up"));
    await(model->settled());
    EXPECT_GT(refreshes(), before);
    EXPECT_EQ(model->statusState(), QStringLiteral("available")) << session->errorMessage().toStdString();
    EXPECT_FALSE(shows(view, "VelmoraRelaySettingsView.Status"));

    // An error with this computer available: the green line with the error below it.
    session->showErrorMessage(QStringLiteral("The bridge is unreachable."));
    EXPECT_TRUE(shows(view, "VelmoraRelaySettingsView.Status"));
    EXPECT_EQ(model->statusColor(), VelmoraSystemColor::green());
    EXPECT_EQ(textOf(view, "VelmoraRelaySettingsView.Error"), QStringLiteral("The bridge is unreachable."));
    EXPECT_FALSE(shows(view, "VelmoraRelaySettingsView.Retry"));
    {
        const QStringList faults = unreadableOverBackdrops(view, Placement::onAtmosphere, statusTexts);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
    view.saveScreenshot(QStringLiteral("device_panel_available_with_error"));
}
