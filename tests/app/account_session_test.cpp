// The account of the real program on an X server of its own (Xvfb) with a private session bus and
// an unlocked keyring of its own: the user signs in from the account menu with an e-mail and a
// password, the identity service being its real emulator; the bridge is a loopback HTTPS server
// named in cloud.json whose test CA is the only certificate in the system's trust folder. The
// account already has a second computer publishing to a relay of its own; the devices view lists
// it beside this computer, and the user revokes it there after the view's confirmation.
//
// Runs as the ctest entry "app_account_session" (VELMORA_ACCOUNT_SESSION set), in user, mount and
// network namespaces: only loopback is reachable, and VELMORA_ACCOUNT_SESSION_CERTS names the
// empty folder bound over the system's trust folder for this run. Elsewhere it is skipped.

#include "program_session.h"

#include "account/fake_device_bridge.h"

#include "support/identity_emulator.h"
#include "support/loopback_https_server.h"

#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/relay/velmora_cloud_identity.h"
#include "support/unused_loopback_port.h"

#include <QDir>
#include <QMetaObject>
#include <QSslCertificate>
#include <QThread>

#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <memory>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::account_test::FakeBridge;
using velmora::testing::IdentityEmulator;
using velmora::testing::LoopbackHttpsServer;
using velmora::testing::ProbedItem;
using velmora::testing::ProgramSession;
using velmora::testing::RecordedRequest;
using velmora::testing::waitForCondition;

namespace {

// The loopback bridge on a thread of its own, so that it answers the program while the test
// waits for the screen (the server works in its thread's event loop).
class BridgeThread {
public:
    BridgeThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        onThread([this] {
            m_server = std::make_unique<LoopbackHttpsServer>();
            m_server->setHandler([this](const RecordedRequest& request) { return m_bridge.answer(request); });
        });
    }
    ~BridgeThread()
    {
        onThread([this] { m_server.reset(); });
        m_thread.quit();
        m_thread.wait();
    }
    BridgeThread(const BridgeThread&) = delete;
    BridgeThread& operator=(const BridgeThread&) = delete;

    // Runs `work` with the bridge and its server on the bridge's thread and waits for it.
    template <class F>
    void with(F&& work)
    {
        onThread([&] { work(m_bridge, *m_server); });
    }

private:
    template <class F>
    void onThread(F&& work)
    {
        QMetaObject::invokeMethod(&m_context, std::forward<F>(work), Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    QObject m_context;
    std::unique_ptr<LoopbackHttpsServer> m_server;
    FakeBridge m_bridge;
};

// A loopback port with nothing listening on it.
QString closedLoopbackAddress()
{
    return QStringLiteral("127.0.0.1:") + QString::number(velmora::testing::unusedLoopbackPort());
}

// The shown items of a name (a trailing "*" matches a prefix).
QList<ProbedItem> shownItems(const ProgramSession& session, const QString& name)
{
    QList<ProbedItem> shown;
    for (const ProbedItem& item : velmora::testing::probeItems(session.probePath, name))
        if (item.shows)
            shown.append(item);
    return shown;
}

QStringList shownTexts(const ProgramSession& session, const QString& name)
{
    QStringList texts;
    for (const ProbedItem& item : shownItems(session, name))
        texts.append(item.text);
    return texts;
}

// The shown item of a name whose centre lies inside `area`, once it has stayed put between two looks.
std::optional<QRectF> settledInside(const ProgramSession& session, const QString& name, const QRectF& area)
{
    std::optional<QRectF> rect;
    const auto inside = [&]() -> std::optional<QRectF> {
        std::optional<QRectF> found;
        for (const ProbedItem& item : shownItems(session, name)) {
            if (!area.contains(item.rect.center()))
                continue;
            if (found)
                return std::nullopt;
            found = item.rect;
        }
        return found;
    };
    waitForCondition([&] {
        const std::optional<QRectF> before = inside();
        QThread::msleep(300);
        rect = inside();
        return rect && rect == before;
    }, 60);
    return rect;
}

// Writes the bridge's test CA into the trust folder under the name TLS clients look a CA up by
// there: its subject's hash.
bool trustTestAuthority(const QString& folder, QString* why)
{
    const QList<QSslCertificate> authorities = LoopbackHttpsServer::caCertificates();
    if (authorities.size() != 1) {
        *why = QStringLiteral("the test CA could not be made");
        return false;
    }
    const QByteArray der = authorities.front().toDer();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    X509* certificate = d2i_X509(nullptr, &bytes, long(der.size()));
    if (!certificate) {
        *why = QStringLiteral("the test CA could not be read back");
        return false;
    }
    const unsigned long hash = X509_subject_name_hash(certificate);
    X509_free(certificate);
    QFile pem(folder + QStringLiteral("/%1.0").arg(qulonglong(hash), 8, 16, QLatin1Char('0')));
    if (!pem.open(QIODevice::WriteOnly) || pem.write(authorities.front().toPem()) < 0) {
        *why = QStringLiteral("the test CA could not be written to ") + folder;
        return false;
    }
    return true;
}

} // namespace

TEST(AccountSession, SignsInFromTheAccountMenuShowsTwoComputersAndRevokesTheSecond)
{
    if (!qEnvironmentVariableIsSet("VELMORA_ACCOUNT_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_account_session";
    // The trust folder must be the empty one bound for this run: the test never writes into the
    // machine's own.
    const QString trust = qEnvironmentVariable("VELMORA_ACCOUNT_SESSION_CERTS");
    ASSERT_FALSE(trust.isEmpty()) << "VELMORA_ACCOUNT_SESSION_CERTS names no trust folder";
    ASSERT_TRUE(QDir(trust).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden))
        << trust.toStdString() << " is not an empty folder bound for this run";
    QString whyNot;
    IdentityEmulator* emulator = IdentityEmulator::shared(&whyNot);
    if (!emulator)
        GTEST_SKIP() << whyNot.toStdString();
    ASSERT_TRUE(emulator->clearAccounts());

    // The account exists before the program starts, made as any client of the service makes one.
    const QString email = QStringLiteral("lin@example.com");
    const QString password = QStringLiteral("a long password");
    const auto created = emulator->requestAsClient(
        "POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=emulator-key"),
        QStringLiteral(R"({"email":"%1","password":"%2","returnSecureToken":true})").arg(email, password).toUtf8());
    ASSERT_EQ(created.first, 200) << created.second.toStdString();
    const auto createdBody = json::parse(created.second);
    ASSERT_TRUE(createdBody && createdBody->is_object());
    const QString userID = QString::fromStdString(std::string(createdBody->at("localId").as_string()));

    ASSERT_TRUE(trustTestAuthority(trust, &whyNot)) << whyNot.toStdString();
    BridgeThread bridge;
    QString bridgeURL;
    // The account's other computer publishes to a relay of its own, as the bridge lists them.
    const QString secondID = account_test::hexOf(0xbeef);
    bridge.with([&](FakeBridge& fake, LoopbackHttpsServer& server) {
        bridgeURL = server.isListening() ? server.baseUrl().toString() : QString();
        fake.account = userID;
        fake.endpoint = bridgeURL;
        const QString tenant = account_test::hexOf(0x7777);
        VelmoraAccountDevice device = fake.row(secondID, tenant);
        device.displayName = QStringLiteral("Workshop 2");
        fake.devices.append(device);
        VelmoraOwnedRelay relay;
        relay.relayTenantId = tenant;
        relay.status = QStringLiteral("active");
        relay.publisherPlatform = QStringLiteral("mac");
        relay.publisherDeviceId = secondID;
        relay.displayName = QStringLiteral("Workshop 2");
        relay.available = true;
        fake.relays.append(relay);
    });
    ASSERT_FALSE(bridgeURL.isEmpty()) << "the loopback bridge does not listen";

    ProgramSession::Options options;
    options.tab = QStringLiteral("overview");
    options.keyring = true;
    options.environment = {
        {QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"), emulator->baseUrl().authority()},
        // The document store is asked nothing that matters here; nothing listens where it points.
        {QStringLiteral("FIRESTORE_EMULATOR_HOST"), closedLoopbackAddress()},
    };
    options.prepare = [&](const QString& home, DefaultsStore& defaults) {
        (void)defaults.set(QStringLiteral("bridgeURL"), bridgeURL);
        QFile cloud(home + QStringLiteral("/.config/velmora/cloud.json"));
        return cloud.open(QIODevice::WriteOnly)
               && cloud.write(QStringLiteral(R"({"apiKey":"emulator-key","projectID":"%1","bridgeURL":"%2"})")
                                  .arg(IdentityEmulator::projectID(), bridgeURL)
                                  .toUtf8())
                      > 0;
    };
    ProgramSession session(options);
    // A missing tool skips; a session that cannot start with every tool at hand is a fault.
    if (session.problem.contains(QStringLiteral("not installed")))
        GTEST_SKIP() << session.problem.toStdString();
    ASSERT_TRUE(session.problem.isEmpty()) << session.problem.toStdString();
    const QRectF screen(0, 0, 1280, 900);
    ASSERT_TRUE(session.placeWindow(1280, 900)) << "no main window";
    const auto settled = [&](const QString& name) -> std::optional<QRectF> {
        const auto item = velmora::testing::probeSettledItem(session.probePath, name, 60s, screen);
        return item ? std::optional(item->rect) : std::nullopt;
    };
    const auto describe = [&](const QString& name) {
        return session.describe(name).toStdString() + "\n" + session.programLog().right(4000).toStdString();
    };

    // Signed out, the account menu rises from the footer with "Sign in" as its last row.
    std::optional<QRectF> footer = settled(QStringLiteral("VelmoraSidebarAccountMenu"));
    ASSERT_TRUE(footer) << describe(QStringLiteral("VelmoraSidebarAccountMenu"));
    EXPECT_EQ(shownTexts(session, QStringLiteral("VelmoraAccountFooter.Title")), QStringList{QStringLiteral("Sign in")});
    ASSERT_TRUE(session.click(footer->center()));
    std::optional<QRectF> signIn = settled(QStringLiteral("VelmoraAccountMenu.SignIn"));
    ASSERT_TRUE(signIn) << describe(QStringLiteral("VelmoraAccountMenu.SignIn"));
    EXPECT_LT(signIn->bottom(), footer->top()) << "the menu rises above the footer";
    EXPECT_FALSE(session.screenshot(QStringLiteral("account_session_menu_signed_out")).isNull());
    ASSERT_TRUE(session.click(signIn->center()));

    // The account page: the e-mail form, filled in as the user types.
    std::optional<QRectF> withEmail = settled(QStringLiteral("VelmoraSignInWithEmail"));
    ASSERT_TRUE(withEmail) << describe(QStringLiteral("VelmoraSignInWithEmail"));
    ASSERT_TRUE(session.click(withEmail->center()));
    std::optional<QRectF> emailField = settled(QStringLiteral("VelmoraRelayAccountView.EmailField"));
    ASSERT_TRUE(emailField) << describe(QStringLiteral("VelmoraRelayAccountView.EmailField"));
    ASSERT_TRUE(session.click(emailField->center()));
    ASSERT_TRUE(session.type(email));
    ASSERT_TRUE(waitForCondition([&] {
        return shownTexts(session, QStringLiteral("VelmoraRelayAccountView.EmailField")) == QStringList{email};
    }, 30)) << describe(QStringLiteral("VelmoraRelayAccountView.EmailField"));
    std::optional<QRectF> passwordField = settled(QStringLiteral("VelmoraRelayAccountView.PasswordField"));
    ASSERT_TRUE(passwordField) << describe(QStringLiteral("VelmoraRelayAccountView.PasswordField"));
    ASSERT_TRUE(session.click(passwordField->center()));
    ASSERT_TRUE(session.type(password));
    ASSERT_TRUE(waitForCondition([&] {
        return shownTexts(session, QStringLiteral("VelmoraRelayAccountView.PasswordField")) == QStringList{password};
    }, 30)) << "the password was not typed in full";
    std::optional<QRectF> primary;
    ASSERT_TRUE(waitForCondition([&] {
        primary = settled(QStringLiteral("VelmoraRelayAccountView.PrimaryAction"));
        const auto items = shownItems(session, QStringLiteral("VelmoraRelayAccountView.PrimaryAction"));
        return primary && items.size() == 1 && items.front().enabled;
    }, 30)) << "the sign-in button is not enabled: " << describe(QStringLiteral("VelmoraRelayAccountView.PrimaryAction"));
    EXPECT_FALSE(session.screenshot(QStringLiteral("account_session_email_form")).isNull());
    ASSERT_TRUE(session.click(primary->center()));

    // Signed in: the panel shows the account, and this computer registered with the bridge.
    ASSERT_TRUE(waitForCondition([&] {
        return shownTexts(session, QStringLiteral("VelmoraRelayAccountView.Email")) == QStringList{email};
    }, 90)) << "not signed in: " << describe(QStringLiteral("VelmoraRelayAccountView.Feedback"))
            << " feedback " << shownTexts(session, QStringLiteral("VelmoraRelayAccountView.Feedback")).join(u'|').toStdString();
    // The registration follows the sign-in.
    QString mineID;
    QList<RecordedRequest> requests;
    qsizetype registrations = 0;
    const bool registered = waitForCondition([&] {
        bridge.with([&](FakeBridge& fake, LoopbackHttpsServer& server) {
            for (const VelmoraAccountDevice& device : std::as_const(fake.devices))
                if (device.deviceId != secondID)
                    mineID = device.deviceId;
            requests = server.requests();
            registrations = fake.registrations.size();
        });
        return !mineID.isEmpty();
    }, 60);
    ASSERT_TRUE(registered) << "this computer did not register: " << session.programLog().right(4000).toStdString();
    EXPECT_EQ(registrations, 1);
    ASSERT_FALSE(requests.isEmpty());
    velmora::account_test::expectBridgeRequestsCarryTheUsersToken(requests, userID);
    EXPECT_FALSE(session.screenshot(QStringLiteral("account_session_signed_in")).isNull());

    // Back on the overview, the account menu names the account's computers and opens the devices.
    std::optional<QRectF> back = settled(QStringLiteral("VelmoraBackFromSettings"));
    ASSERT_TRUE(back) << describe(QStringLiteral("VelmoraBackFromSettings"));
    ASSERT_TRUE(session.click(back->center()));
    ASSERT_TRUE(waitForCondition([&] {
        return shownTexts(session, QStringLiteral("VelmoraAccountFooter.Title")) == QStringList{email};
    }, 30)) << describe(QStringLiteral("VelmoraAccountFooter.Title"));
    footer = settled(QStringLiteral("VelmoraSidebarAccountMenu"));
    ASSERT_TRUE(footer) << describe(QStringLiteral("VelmoraSidebarAccountMenu"));
    ASSERT_TRUE(session.click(footer->center()));
    std::optional<QRectF> devices = settled(QStringLiteral("VelmoraAccountMenu.ComputerMenuDevices"));
    ASSERT_TRUE(devices) << describe(QStringLiteral("VelmoraAccountMenu.ComputerMenuDevices"));
    EXPECT_TRUE(settled(QStringLiteral("VelmoraAccountMenu.ThisComputer")))
        << describe(QStringLiteral("VelmoraAccountMenu.ThisComputer"));
    EXPECT_TRUE(settled(QStringLiteral("VelmoraAccountMenu.Computer.") + account_test::hexOf(0x7777)))
        << describe(QStringLiteral("VelmoraAccountMenu.Computer.*"));
    EXPECT_TRUE(shownTexts(session, QStringLiteral("VelmoraAccountMenu.Title")).contains(QStringLiteral("Workshop 2")))
        << shownTexts(session, QStringLiteral("VelmoraAccountMenu.Title")).join(u'|').toStdString();
    EXPECT_TRUE(shownItems(session, QStringLiteral("VelmoraAccountMenu.SignIn")).isEmpty());
    EXPECT_EQ(shownItems(session, QStringLiteral("VelmoraAccountMenu.SignOut")).size(), 1);
    EXPECT_FALSE(session.screenshot(QStringLiteral("account_session_menu_signed_in")).isNull());
    ASSERT_TRUE(session.click(devices->center()));

    // The devices view: the other computer, then this one, marked as this device.
    const QString secondTileName = QStringLiteral("DeviceWidget.") + secondID;
    const QString mineTileName = QStringLiteral("DeviceWidget.") + mineID;
    std::optional<QRectF> secondTile = settled(secondTileName);
    ASSERT_TRUE(secondTile) << describe(secondTileName);
    std::optional<QRectF> mineTile = settled(mineTileName);
    ASSERT_TRUE(mineTile) << describe(mineTileName);
    // The devices page shows them as tiles in one row, by name.
    EXPECT_DOUBLE_EQ(secondTile->top(), mineTile->top());
    EXPECT_LT(secondTile->right(), mineTile->left()) << "the computers are listed by name, this one after Workshop 2";
    const QStringList names = shownTexts(session, QStringLiteral("VelmoraRelaySettingsView.TileName"));
    ASSERT_EQ(names.size(), 2) << names.join(u'|').toStdString();
    EXPECT_EQ(names.front(), QStringLiteral("Workshop 2"));
    EXPECT_EQ(shownTexts(session, QStringLiteral("VelmoraRelaySettingsView.TileThisDevice")),
              QStringList{QStringLiteral("This device")});
    const std::optional<QRectF> thisDevice = settled(QStringLiteral("VelmoraRelaySettingsView.TileThisDevice"));
    ASSERT_TRUE(thisDevice);
    EXPECT_TRUE(mineTile->contains(thisDevice->center())) << "the mark is on this computer's tile";
    EXPECT_FALSE(session.screenshot(QStringLiteral("account_session_devices")).isNull());

    // The second computer's options, then Revoke, which asks first.
    std::optional<QRectF> options2 = settledInside(session, QStringLiteral("VelmoraRelaySettingsView.Options"), *secondTile);
    ASSERT_TRUE(options2) << describe(QStringLiteral("VelmoraRelaySettingsView.Options"));
    ASSERT_TRUE(session.click(options2->center()));
    std::optional<QRectF> revoke = settled(QStringLiteral("VelmoraRelaySettingsView.Revoke"));
    ASSERT_TRUE(revoke) << describe(QStringLiteral("VelmoraRelaySettingsView.Revoke"));
    ASSERT_TRUE(session.click(revoke->center()));
    std::optional<QRectF> confirm = settled(QStringLiteral("VelmoraRelaySettingsView.ConfirmRevoke"));
    ASSERT_TRUE(confirm) << describe(QStringLiteral("VelmoraRelaySettingsView.ConfirmRevoke"));
    EXPECT_EQ(shownTexts(session, QStringLiteral("VelmoraAccountPanelDialog.Title")),
              QStringList{QStringLiteral("Revoke Workshop 2?")});
    EXPECT_EQ(shownTexts(session, QStringLiteral("VelmoraAccountPanelDialog.Message")),
              QStringList{QStringLiteral("This device will lose access.")});
    bool revokedEarly = false;
    bridge.with([&](FakeBridge& fake, LoopbackHttpsServer&) {
        revokedEarly = std::none_of(fake.devices.begin(), fake.devices.end(),
                                    [&](const VelmoraAccountDevice& device) { return device.deviceId == secondID; });
    });
    EXPECT_FALSE(revokedEarly) << "nothing is revoked before the user confirms";
    EXPECT_FALSE(session.screenshot(QStringLiteral("account_session_revoke_confirmation")).isNull());
    ASSERT_TRUE(session.click(confirm->center()));

    // Revoked at the bridge; the view shows only this computer.
    ASSERT_TRUE(waitForCondition([&] {
        return shownItems(session, secondTileName).isEmpty()
               && shownTexts(session, QStringLiteral("VelmoraRelaySettingsView.TileName")).size() == 1;
    }, 60)) << describe(secondTileName);
    EXPECT_TRUE(settled(mineTileName)) << describe(mineTileName);
    EXPECT_TRUE(shownItems(session, QStringLiteral("VelmoraRelaySettingsView.ConfirmRevoke")).isEmpty());
    bridge.with([&](FakeBridge& fake, LoopbackHttpsServer& server) {
        EXPECT_EQ(fake.devices.size(), 1);
        EXPECT_TRUE(std::any_of(server.requests().begin(), server.requests().end(), [&](const RecordedRequest& request) {
            return request.method == "DELETE" && request.path == "/v1/account/devices/" + secondID.toUtf8();
        })) << "the second computer was revoked at the bridge";
    });
    EXPECT_FALSE(session.screenshot(QStringLiteral("account_session_revoked")).isNull());
}
