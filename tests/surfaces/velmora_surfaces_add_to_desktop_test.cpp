// The Surfaces page's "Add to Desktop" on a message bus of the test's own: the widget host gets the
// displayed surface at the small size, and without a host (none running, none to start) the page
// says so in words.

#include "VelmoraRelay/surfaces/velmora_surfaces_page.h"

#include "VelmoraRelay/widgets/velmora_widget_center.h"
#include "VelmoraRelay/widgets/velmora_widget_placement.h"

#include "support/event_loop_wait.h"
#include "support/language_scope.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The widget host's side of the call: it records every placement it is asked for.
class RecordingWidgetHost : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velmora.WidgetHost")

public:
    QList<QStringList> placed;

public slots:
    void AddWidget(const QString& surface, const QString& size) { placed.append({surface, size}); }
};

class SurfacesAddToDesktopTest : public test_support::LanguageTest {
protected:
    void SetUp() override
    {
        LanguageTest::SetUp();
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon.waitForStarted(10'000));
        ASSERT_TRUE(daemon.waitForReadyRead(10'000));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        // The page calls the session bus: this test's bus is the session bus of the process, and
        // no host program can be found to start.
        savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        savedPath = qgetenv("PATH");
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        ASSERT_TRUE(emptyPath.isValid());
        qputenv("PATH", emptyPath.path().toUtf8());
        // The placement the program installs at start.
        VelmoraWidgetPlacement::installSessionBus();
    }
    void TearDown() override
    {
        VelmoraWidgetPlacement::setPlace(nullptr);
        QDBusConnection::disconnectFromBus(QStringLiteral("velmora-test-widget-host"));
        qputenv("PATH", savedPath);
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress);
        daemon.terminate();
        daemon.waitForFinished(10'000);
        LanguageTest::TearDown();
    }

    QProcess daemon;
    QString address;
    QByteArray savedAddress;
    QByteArray savedPath;
    QTemporaryDir emptyPath;
};

} // namespace

TEST_F(SurfacesAddToDesktopTest, PlacesTheDisplayedSurfaceOrSaysWhyItCannot)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    VelmoraSurfacesPage page;
    page.browse(int(VelmoraSurfaceID::weeklyUsage));
    ASSERT_TRUE(page.showsAddToDesktop());
    EXPECT_EQ(page.addToDesktopLabel(), QStringLiteral("Add to Desktop"));
    EXPECT_FALSE(page.showsAddToDesktopFailure());

    // No host runs and none can be started: the page says so.
    page.addToDesktop();
    EXPECT_TRUE(page.showsAddToDesktopFailure());
    EXPECT_EQ(page.addToDesktopFailure(),
              QStringLiteral("The widget could not be placed: the desktop widget host is not running and could not be "
                             "started."));

    // A host on the bus gets the surface at the small size, and the failure goes away.
    QDBusConnection hostBus = QDBusConnection::connectToBus(address, QStringLiteral("velmora-test-widget-host"));
    ASSERT_TRUE(hostBus.isConnected());
    RecordingWidgetHost host;
    ASSERT_TRUE(hostBus.registerService(QString::fromLatin1(VelmoraWidgetCenter::kService)));
    ASSERT_TRUE(hostBus.registerObject(QString::fromLatin1(VelmoraWidgetCenter::kPath), &host,
                                       QDBusConnection::ExportAllSlots));
    // The page's own bus sees the host, so the call goes to this test's bus.
    ASSERT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QString::fromLatin1(VelmoraWidgetCenter::kService)));
    page.addToDesktop();
    EXPECT_FALSE(page.showsAddToDesktopFailure());
    EXPECT_TRUE(velmora::testing::runEventLoopUntil([&] { return !host.placed.isEmpty(); }));
    EXPECT_EQ(host.placed, (QList<QStringList>{{QStringLiteral("weekly-usage"), QStringLiteral("small")}}));

    // A failure is about the surface it was for: another surface starts without it.
    hostBus.unregisterService(QString::fromLatin1(VelmoraWidgetCenter::kService));
    page.browse(int(VelmoraSurfaceID::beaconTimes));
    page.addToDesktop();
    EXPECT_TRUE(page.showsAddToDesktopFailure());
    page.browse(int(VelmoraSurfaceID::activeAgents));
    EXPECT_FALSE(page.showsAddToDesktopFailure());

    // A surface the desktop widgets cannot show offers no such action, and asking does nothing.
    page.browse(int(VelmoraSurfaceID::resetSignal));
    EXPECT_FALSE(page.showsAddToDesktop());
    page.addToDesktop();
    EXPECT_FALSE(page.showsAddToDesktopFailure());
    EXPECT_EQ(host.placed.size(), 1);
}

TEST_F(SurfacesAddToDesktopTest, SaysItCannotPlaceWhenNoPlacementIsInstalled)
{
    // A process that installed no placement (the widget extension's) never reaches the bus.
    VelmoraWidgetPlacement::setPlace(nullptr);
    QDBusConnection hostBus = QDBusConnection::connectToBus(address, QStringLiteral("velmora-test-widget-host"));
    ASSERT_TRUE(hostBus.isConnected());
    RecordingWidgetHost host;
    ASSERT_TRUE(hostBus.registerService(QString::fromLatin1(VelmoraWidgetCenter::kService)));
    ASSERT_TRUE(hostBus.registerObject(QString::fromLatin1(VelmoraWidgetCenter::kPath), &host,
                                       QDBusConnection::ExportAllSlots));
    VelmoraSurfacesPage page;
    page.browse(int(VelmoraSurfaceID::weeklyUsage));
    page.addToDesktop();
    EXPECT_TRUE(page.showsAddToDesktopFailure());
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.placed.isEmpty());
}

#include "velmora_surfaces_add_to_desktop_test.moc"
