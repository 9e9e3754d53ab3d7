/*
 * Checks that a saved colour choice reaches whoever has to redraw: settings objects on the same
 * store, QML bindings, and the widget host through a reload request. Within a process the shared
 * store carries the news from one settings object to the others; a write from another process is
 * noticed when the store is reloaded. Reload requests are counted through a replaced callback,
 * except in the last test, which sends them over a private message bus. The callback and the app
 * group store are process-wide, so each replacement has to be undone.
 */
#include "VelmoraRelay/widgets/velmora_widget_color_settings.h"

#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/widgets/velmora_widget_center.h"

#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QTemporaryDir>

using namespace velmora;
using Preferences = VelmoraWidgetColorPreferences;
using Scheme = VelmoraWidgetColorScheme;

namespace {

// Counts the reload requests for the life of the object.
class CountedReload {
public:
    CountedReload()
    {
        // The setter hands back the callback it replaces, which is kept for the destructor. The
        // new one captures this, so the object must stay where it is while installed.
        m_before = VelmoraWidgetCenter::setReloadAllTimelines([this] { ++count; });
    }
    // Puts the earlier callback back before count disappears. Nested counters would have to end in
    // reverse order, or an older one would be reinstalled after its death.
    ~CountedReload() { VelmoraWidgetCenter::setReloadAllTimelines(std::move(m_before)); }
    int count = 0;

private:
    std::function<void()> m_before;
};

Preferences midnight() { return Preferences::preset(Scheme::midnight); }

// How often an object announced a change.
struct Heard {
    explicit Heard(VelmoraWidgetColorSettings* settings)
    {
        // The connection ends with the settings object and not with this one, so no change may be
        // announced once the Heard is gone. It also captures this, so a copy would not count.
        QObject::connect(settings, &VelmoraWidgetColorSettings::preferencesChanged, settings, [this] { ++times; });
    }
    int count() const { return times; }
    int times = 0;
};

} // namespace

TEST(WidgetColorSettings, EveryViewHearsAWriteAndTheHostReloads)
{
    QTemporaryDir dir;
    auto store = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("group.json")));
    CountedReload reload;
    // Two open views over the same suite.
    VelmoraWidgetColorSettings page(store);
    // The two objects know nothing of each other; the store is all they share.
    VelmoraWidgetColorSettings widget(store);
    Heard pageHeard(&page);
    Heard widgetHeard(&widget);
    EXPECT_TRUE(widget.isOriginal());
    EXPECT_EQ(widget.usageColor(), VelmoraSystemColor::cyan());

    ASSERT_TRUE(page.save(midnight()).has_value());
    EXPECT_EQ(pageHeard.count(), 1);
    EXPECT_EQ(widgetHeard.count(), 1);
    // One save asks for one reload, however many views heard of it.
    EXPECT_EQ(reload.count, 1);
    EXPECT_FALSE(widget.isOriginal());
    EXPECT_EQ(widget.scheme(), QStringLiteral("midnight"));
    // The view shows the lifted colour, while the store, checked below, keeps the unlifted 566F9C.
    EXPECT_EQ(widget.usageColor(), Preferences::color(0x768AAF));
    EXPECT_EQ(widget.resetLineColor(), Preferences::color(0xFF3B30));
    EXPECT_EQ(store->string(Preferences::storageKey()), midnight().storedValue());

    // Other keys of the suite are not announced as colour changes.
    ASSERT_TRUE(store->set(QStringLiteral("weeklyBudgetBarStyle.v1"), QStringLiteral("matte")).has_value());
    EXPECT_EQ(widgetHeard.count(), 1);

    // A record that would read back as the defaults is refused: nothing written, nothing reloaded.
    const Preferences alike{Scheme::custom, 0x000000, 0x010101, 0xFFFFFF, 0xFF3B30};
    EXPECT_FALSE(page.save(alike).has_value());
    EXPECT_EQ(reload.count, 1);
    EXPECT_EQ(store->string(Preferences::storageKey()), midnight().storedValue());
}

TEST(WidgetColorSettings, AnotherProcessWriteIsAnnouncedOnReload)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("group.json"));
    auto mine = std::make_shared<DefaultsStore>(path);
    VelmoraWidgetColorSettings view(mine);
    Heard heard(&view);
    {
        // Another writer of the same suite file (the settings of another process).
        DefaultsStore other(path);
        ASSERT_TRUE(other.set(Preferences::storageKey(), Preferences::preset(Scheme::forest).storedValue()).has_value());
        // Brings the change into the file, where the reload below has to find it.
        ASSERT_TRUE(other.flush().has_value());
    }
    // A changed file alone announces nothing; the view learns of it through reload().
    EXPECT_EQ(heard.count(), 0);
    ASSERT_TRUE(mine->reload().has_value());
    // Gives notifications that were queued a chance to arrive before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(heard.count(), 1);
    EXPECT_EQ(view.scheme(), QStringLiteral("forest"));
}

TEST(WidgetColorSettings, QmlBindingsFollowAWrite)
{
    QTemporaryDir dir;
    auto suite = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("group.json")));
    // Has to precede the QML view, whose VelmoraWidgetColors takes no store and so depends on the
    // process-wide one.
    DefaultsStore::overrideAppGroup(suite);
    CountedReload reload;
    {
        // The inner block destroys the view and the page before the override is dropped below.
        velmora::testing::QmlOffscreen view;
        ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.Widgets

Rectangle {
    objectName: "usage"
    color: VelmoraWidgetColors.usageColor
    property bool original: VelmoraWidgetColors.isOriginal
    property string title: VelmoraWidgetColors.schemeTitle
}
)",
                                    {}, QSize(40, 40)))
            << view.errors().join(u'\n').toStdString();
        QQuickItem* usage = view.find(QStringLiteral("usage"));
        ASSERT_TRUE(usage);
        EXPECT_EQ(usage->property("color").value<QColor>(), VelmoraSystemColor::cyan());
        EXPECT_TRUE(usage->property("original").toBool());
        // Another view of the same suite writes: the open view's bindings follow.
        VelmoraWidgetColorSettings page(suite);
        ASSERT_TRUE(page.save(Preferences::preset(Scheme::sunset)).has_value());
        // No event loop runs between the save and this line, so the bindings must update within
        // the save itself.
        EXPECT_EQ(usage->property("color").value<QColor>(), Preferences::color(0xFFAC70));
        EXPECT_FALSE(usage->property("original").toBool());
        EXPECT_EQ(reload.count, 1);
    }
    DefaultsStore::overrideAppGroup(nullptr);
}

// The widget host's side of the reload on a message bus of the test's own.
class FakeWidgetHost : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velmora.WidgetHost")

public:
    int reloads = 0;

public slots:
    // The slot's name is the method name on the bus, and the class info above supplies the
    // interface name. Both must match what sendReload() calls, or the message finds no receiver.
    void ReloadAllTimelines() { ++reloads; }
};

TEST(WidgetCenter, AsksTheHostOnTheBusWithoutStartingIt)
{
    QProcess daemon;
    // Without forking, the daemon stays this QProcess's child and terminate() reaches it. It
    // prints the bus address to standard output, descriptor 1, which readLine() picks up below.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted(10'000));
    ASSERT_TRUE(daemon.waitForReadyRead(10'000));
    // trimmed() removes the line break, which is not part of the address.
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    {
        QDBusConnection app = QDBusConnection::connectToBus(address, QStringLiteral("velmora-widget-center-app"));
        ASSERT_TRUE(app.isConnected());
        // No host runs: the call goes out, nothing starts and nothing waits.
        EXPECT_TRUE(VelmoraWidgetCenter::sendReload(app));

        // A second named connection makes the host a separate participant on the bus, although it
        // lives in the same process.
        QDBusConnection host = QDBusConnection::connectToBus(address, QStringLiteral("velmora-widget-center-host"));
        FakeWidgetHost fake;
        ASSERT_TRUE(host.registerService(QString::fromLatin1(VelmoraWidgetCenter::kService)));
        ASSERT_TRUE(host.registerObject(QString::fromLatin1(VelmoraWidgetCenter::kPath), &fake,
                                        QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(VelmoraWidgetCenter::sendReload(app));
        // sendReload() returns before the host has handled the call, so the event loop has to run
        // until the slot fires.
        EXPECT_TRUE(velmora::testing::runEventLoopUntil([&] { return fake.reloads == 1; }));
        EXPECT_TRUE(VelmoraWidgetCenter::sendReload(app));
        EXPECT_TRUE(velmora::testing::runEventLoopUntil([&] { return fake.reloads == 2; }));
    }
    // Comes after the block because a bus connection stays open while QDBusConnection objects
    // still refer to it.
    QDBusConnection::disconnectFromBus(QStringLiteral("velmora-widget-center-app"));
    QDBusConnection::disconnectFromBus(QStringLiteral("velmora-widget-center-host"));
    // A connection that is not usable reports it.
    EXPECT_FALSE(VelmoraWidgetCenter::sendReload(QDBusConnection(QStringLiteral("velmora-not-connected"))));
    daemon.terminate();
    // Lets the daemon exit before the QProcess is destroyed, which would otherwise kill it.
    daemon.waitForFinished(10'000);
}

#include "velmora_widget_color_settings_test.moc"
