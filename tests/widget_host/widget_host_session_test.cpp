// The host program on a desktop of its own: an X server (Xvfb) with a window manager that honours
// the hints (openbox), a private session bus, and the desktop widget store written by the same
// writer the application publishes with. Runs as the ctest entry "widget_host_session"
// (VELMORA_WIDGET_HOST_SESSION set); elsewhere it is skipped. Screenshots of the screen go to the
// build's screenshots/widget_host folder.

#include "VelmoraRelay/widget_host/velmora_placed_widgets.h"
#include "VelmoraRelay/widget_host/velmora_widget_placement.h"

#include "VelmoraMacWidgets/velmora_mac_widget_extension_object.h"

#include "VelmoraRelay/platform/velmora_qa_configuration.h"
#include "VelmoraRelay/widget_store/velmora_desktop_widget_storage.h"
#include "VelmoraRelay/widgets/velmora_widget_center.h"

#include "published_task.h"
#include "support/item_probe_client.h"
#include "support/event_loop_wait.h"
#include "support/test_paths.h"
#include "support/x_desktop.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace velmora {
namespace {

using namespace std::chrono_literals;

using testing::OwnedChild;

QString tool(const char* name) { return testing::toolPath(name); }

// A panel along the top of the screen, as a desktop's top bar: a dock window that keeps its strip
// of the screen from other windows (_NET_WM_STRUT_PARTIAL), shown while this lives.
class TopPanel {
public:
    TopPanel(const QString& display, int width, int height)
    {
        int screenNumber = 0;
        m_connection = xcb_connect(display.toLocal8Bit().constData(), &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        xcb_screen_t* screen = screens.data;
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, uint16_t(width), uint16_t(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
        // Left, right, top, bottom, then the start and end of each strip.
        const std::array<uint32_t, 12> strut{0, 0, uint32_t(height), 0, 0, 0, 0, 0, 0, uint32_t(width - 1), 0, 0};
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32,
                            uint32_t(strut.size()), strut.data());
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4,
                            strut.data());
        xcb_map_window(m_connection, window);
        m_shown = xcb_flush(m_connection) > 0;
        m_window = QStringLiteral("0x%1").arg(window, 0, 16);
    }
    ~TopPanel()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    TopPanel(const TopPanel&) = delete;
    TopPanel& operator=(const TopPanel&) = delete;

    bool isShown() const { return m_shown; }
    // Its X id, as the X tools write it.
    QString window() const { return m_window; }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    xcb_connection_t* m_connection = nullptr;
    bool m_shown = false;
    QString m_window;
};

QString rectsText(const QList<QRect>& rects)
{
    QString text;
    for (const QRect& r : rects)
        text += QStringLiteral("(%1,%2 %3x%4) ").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    return text;
}

class WidgetHostSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("VELMORA_WIDGET_HOST_SESSION"))
            GTEST_SKIP() << "runs as the ctest entry widget_host_session";
        desktop.emplace(QSize(1024, 768));
        if (!desktop->problem.isEmpty())
            GTEST_SKIP() << desktop->problem.toStdString();
        home = desktop->home;
        environment = desktop->environment;
        // The host draws with Qt Quick's software renderer here.
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        store = VelmoraDesktopWidgetStorage::inContainer(home + QStringLiteral("/.local/share/velmora/group"), std::nullopt);
        ASSERT_TRUE(store.has_value());
    }

    QString run(const QString& program, const QStringList& arguments) { return desktop->run(program, arguments); }

    static bool waitFor(velmora::testing::FunctionRef<bool()> condition, std::chrono::milliseconds deadline = 30s)
    {
        return testing::runEventLoopUntil(condition, deadline);
    }

    // Publishes a state of one task, as the application does for this computer's display.
    void publish(const QString& title) { testing::publishTask(*store, authorization, title); }

    // The texts of the host's items of an object name, through its item probe.
    QStringList probedTexts(const QString& objectName)
    {
        QStringList texts;
        for (const testing::ProbedItem& item : testing::probeItems(probePath, objectName)) {
            if (!item.text.isEmpty())
                texts.append(item.text);
        }
        return texts;
    }

    // The host's windows that are mapped, by X id.
    QStringList hostWindows() { return desktop->visibleWindows(QStringLiteral("velmora-widgets")); }

    // A window's place on the screen as xwininfo reads it back; empty when it cannot.
    QRect windowGeometry(const QString& window)
    {
        const QString info = run(tool("xwininfo"), {QStringLiteral("-id"), window});
        const auto field = [&](const char* name) {
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name))).match(info);
            return m.hasMatch() ? m.captured(1).toInt() : -1;
        };
        if (field("Width") <= 0)
            return {};
        return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
    }

    // The window manager's work area (_NET_WORKAREA of the root window).
    QRect workArea()
    {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"))
                                              .match(run(tool("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}));
        return m.hasMatch() ? QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt())
                            : QRect();
    }

    std::optional<testing::XDesktop> desktop;
    QString home;
    QString probePath;
    QProcessEnvironment environment;
    std::optional<VelmoraDesktopWidgetStorage> store;
    QUuid authorization = QUuid::createUuid();
};

TEST_F(WidgetHostSession, ThreePlacedWidgetsShowBelowTheOtherWindowsAndFollowTheReloadCall)
{
    const QList<VelmoraPlacedWidget> placed{
        {QStringLiteral("tasks"), QStringLiteral("VelmoraHomeDashboard"), QStringLiteral("medium"), QPoint(20, 20)},
        {QStringLiteral("beacon"), QStringLiteral("VelmoraHomeBeacon"), QStringLiteral("small"), QPoint(20, 220)},
        {QStringLiteral("pace"), QStringLiteral("VelmoraUsagePaceLanes"), QStringLiteral("small"), QPoint(220, 220)},
    };
    ASSERT_TRUE(VelmoraPlacedWidgets::save(home + QStringLiteral("/.config/velmora/widget-host/widgets.json"), placed));
    publish(QStringLiteral("Fix the flaky login test"));

    // The click's program writes the URL it was given.
    const QString opened = desktop->path(QStringLiteral("opened.txt"));
    const QString opener = desktop->path(QStringLiteral("velmora-relay"));
    {
        QFile script(opener);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(opened) + "'\n");
    }
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    probePath = desktop->path(QStringLiteral("runtime/probe"));
    OwnedChild host;
    QProcessEnvironment hostEnvironment = environment;
    hostEnvironment.insert(QStringLiteral("VELMORA_ITEM_PROBE"), probePath);
    hostEnvironment.insert(QStringLiteral("VELMORA_RELAY_PROGRAM"), opener);
    host.process->setProcessEnvironment(hostEnvironment);
    host.process->setProcessChannelMode(QProcess::ForwardedChannels);
    host.process->start(QStringLiteral(VELMORA_WIDGETS_HOST), {});
    ASSERT_TRUE(host.process->waitForStarted());

    // Three windows, each frameless, below the others and off the task bar and the pager.
    ASSERT_TRUE(waitFor([&] { return hostWindows().size() == 3; })) << hostWindows().join(u' ').toStdString();
    for (const QString& window : hostWindows()) {
        SCOPED_TRACE(window.toStdString());
        QString states;
        ASSERT_TRUE(waitFor([&] {
            states = run(tool("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")});
            return states.contains(QStringLiteral("_NET_WM_STATE_BELOW"));
        })) << states.toStdString();
        EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"))) << states.toStdString();
        EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER"))) << states.toStdString();
        const QString motif = run(tool("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_MOTIF_WM_HINTS")});
        EXPECT_FALSE(motif.contains(QStringLiteral("not found"))) << "no decoration hints: " << motif.toStdString();
    }

    // The published task shows in the recent tasks widget.
    ASSERT_TRUE(waitFor([&] { return probedTexts(QStringLiteral("RecentTaskRow.Title")).contains(QStringLiteral("Fix the flaky login test")); }))
        << probedTexts(QStringLiteral("RecentTaskRow.Title")).join(u", ").toStdString();
    const QString screenshots = test::binaryDirectory() + QStringLiteral("/screenshots/widget_host");
    ASSERT_TRUE(QDir().mkpath(screenshots));
    EXPECT_TRUE(desktop->screen().save(screenshots + QStringLiteral("/host_session_first.png")));

    // A task change: the application writes the store and calls the host on the session bus; the
    // widget shows it.
    publish(QStringLiteral("Ship the release notes"));
    QDBusConnection connection = QDBusConnection::connectToBus(desktop->busAddress, QStringLiteral("widget-host-session"));
    ASSERT_TRUE(connection.isConnected());
    ASSERT_TRUE(VelmoraWidgetCenter::sendReload(connection));
    ASSERT_TRUE(waitFor([&] { return probedTexts(QStringLiteral("RecentTaskRow.Title")).contains(QStringLiteral("Ship the release notes")); },
                        10s));
    QThread::msleep(300);
    EXPECT_TRUE(desktop->screen().save(screenshots + QStringLiteral("/host_session_changed.png")));

    // A click on the recent tasks widget opens the application at the widget's URL.
    const QString tasksWindow =
        testing::searchWindows(desktop->environment, {QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Recent Tasks$")})
            .value(0);
    ASSERT_FALSE(tasksWindow.isEmpty());
    run(tool("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), tasksWindow, QStringLiteral("100"),
                          QStringLiteral("80"), QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(waitFor([&] {
        QFile file(opened);
        return file.open(QIODevice::ReadOnly) && file.readAll() == "velmora://status";
    }, 10s));

    // A second start with --add hands the widget to the running host and exits.
    QProcess add;
    add.setProcessEnvironment(environment);
    add.start(QStringLiteral(VELMORA_WIDGETS_HOST), {QStringLiteral("--add"), QStringLiteral("chat-recency"),
                                                     QStringLiteral("--size"), QStringLiteral("medium")});
    ASSERT_TRUE(add.waitForFinished(30'000));
    EXPECT_EQ(add.exitCode(), 0) << add.readAllStandardError().toStdString();
    EXPECT_TRUE(waitFor([&] { return hostWindows().size() == 4; }));
    auto saved = VelmoraPlacedWidgets::load(home + QStringLiteral("/.config/velmora/widget-host/widgets.json"));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), 4);
    EXPECT_EQ(saved->last().kind, QStringLiteral("VelmoraChatRecency"));
    EXPECT_EQ(saved->last().size, QStringLiteral("medium"));

    // The application's own call places one on the running host the same way.
    ASSERT_TRUE(VelmoraWidgetCenter::placeWidget(connection, QStringLiteral("runway"), QStringLiteral("small")));
    EXPECT_TRUE(waitFor([&] { return hostWindows().size() == 5; }));
    saved = VelmoraPlacedWidgets::load(home + QStringLiteral("/.config/velmora/widget-host/widgets.json"));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), 5);
    EXPECT_EQ(saved->last().kind, QStringLiteral("VelmoraUsageRunwayCurve"));

    // The host ends on TERM like any desktop program and leaves its file as it was.
    host.process->terminate();
    EXPECT_TRUE(host.process->waitForFinished(10'000));
    auto after = VelmoraPlacedWidgets::load(home + QStringLiteral("/.config/velmora/widget-host/widgets.json"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->size(), 5);
}

// New widgets of several sizes on a desktop with a panel along its top: each goes inside the work
// area, below the last by its own height and a gap, in a new column beside the widest of the last
// once the next would pass the work area's bottom, and no two overlap. The host prints no binding
// loop of its views while it makes them.
TEST_F(WidgetHostSession, NewWidgetsStackInsideTheWorkAreaAndWrapIntoColumnsWithoutOverlapping)
{
    TopPanel panel(desktop->environment.value(QStringLiteral("DISPLAY")), 1024, 60);
    ASSERT_TRUE(panel.isShown());
    ASSERT_TRUE(waitFor([&] { return workArea().top() == 60; }))
        << "the panel took no strip: " << rectsText({workArea()}).toStdString() << '\n'
        << desktop->describeWindow(panel.window()).toStdString();
    const QRect area = workArea();
    // A kind of widget offering each size, the active agents' first (its view is made as the
    // widget shows, with a spoken summary of its own).
    VelmoraMacWidgetExtensionObject extension;
    const auto kindWith = [&](const QString& size) {
        QString found;
        for (const VelmoraMacWidgetDescription& widget : extension.widgets()) {
            if (widget.sizes.contains(size) && (found.isEmpty() || widget.surface == u"active-agents"))
                found = widget.kind;
        }
        return found;
    };
    const QStringList sizes{QStringLiteral("large"), QStringLiteral("medium"), QStringLiteral("small"),
                            QStringLiteral("medium"), QStringLiteral("small"), QStringLiteral("small")};
    for (const QString& size : sizes)
        ASSERT_FALSE(kindWith(size).isEmpty()) << size.toStdString();

    // The first widget is in the host's file already, without a place of its own: the host places
    // it as it starts, and its view is made when the first timeline comes.
    const QString file = home + QStringLiteral("/.config/velmora/widget-host/widgets.json");
    ASSERT_TRUE(VelmoraPlacedWidgets::save(file, {{QStringLiteral("first"), kindWith(sizes[0]), sizes[0], std::nullopt}}));
    probePath = desktop->path(QStringLiteral("runtime/probe"));
    const QString errors = desktop->path(QStringLiteral("host-errors.log"));
    OwnedChild host;
    QProcessEnvironment hostEnvironment = environment;
    hostEnvironment.insert(QStringLiteral("VELMORA_ITEM_PROBE"), probePath);
    host.process->setProcessEnvironment(hostEnvironment);
    host.process->setStandardOutputFile(QProcess::nullDevice());
    host.process->setStandardErrorFile(errors);
    host.process->start(QStringLiteral(VELMORA_WIDGETS_HOST), {});
    ASSERT_TRUE(host.process->waitForStarted());
    QDBusConnection connection = QDBusConnection::connectToBus(desktop->busAddress, QStringLiteral("widget-host-placement"));
    ASSERT_TRUE(connection.isConnected());
    ASSERT_TRUE(waitFor([&] { return hostWindows().size() == 1; })) << hostWindows().join(u' ').toStdString();
    for (qsizetype i = 1; i < sizes.size(); ++i) {
        SCOPED_TRACE(sizes[i].toStdString());
        // The host takes its name on the bus once it runs; each widget is placed once the last shows.
        ASSERT_TRUE(waitFor([&] { return VelmoraWidgetCenter::placeWidget(connection, kindWith(sizes[i]), sizes[i]); }));
        ASSERT_TRUE(waitFor([&] { return hostWindows().size() == i + 1; })) << hostWindows().join(u' ').toStdString();
    }

    // Where the host put them, in the order they came, as its file keeps them.
    const auto saved = VelmoraPlacedWidgets::load(file);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), sizes.size());
    QList<QRect> placed;
    for (const VelmoraPlacedWidget& widget : *saved) {
        ASSERT_TRUE(widget.position.has_value()) << widget.id.toStdString() << " has no place in the file";
        const QSize size = widget.size == u"large" ? QSize(364, 382) : widget.size == u"medium" ? QSize(364, 170) : QSize(170, 170);
        placed.append(QRect(*widget.position, size));
    }
    // The windows stand where the file says, each inside the work area, none over another.
    QList<QRect> shown;
    ASSERT_TRUE(waitFor([&] {
        shown.clear();
        for (const QString& window : hostWindows())
            shown.append(windowGeometry(window));
        return std::all_of(placed.cbegin(), placed.cend(), [&](const QRect& rect) { return shown.contains(rect); });
    })) << "file " << rectsText(placed).toStdString() << "\nscreen " << rectsText(shown).toStdString();
    constexpr int gap = VelmoraWidgetPlacement::kMargin;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(area.contains(shown[i])) << rectsText({shown[i]}).toStdString() << " outside " << rectsText({area}).toStdString();
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i].adjusted(-gap, -gap, gap, gap).intersects(shown[j])) << rectsText({shown[i], shown[j]}).toStdString();
    }
    // The first column: large, medium; the small one would pass the bottom (84 + 382 + 24 + 170
    // + 24 + 170 > 744) and starts the second column, whose third widget starts the third, beside
    // the widest of the second.
    const int top = area.top() + gap;
    const int left = area.left() + gap;
    const QList<QPoint> expected{{left, top},
                                 {left, top + 382 + gap},
                                 {left + 364 + gap, top},
                                 {left + 364 + gap, top + 170 + gap},
                                 {left + 364 + gap, top + 2 * (170 + gap)},
                                 {left + 2 * (364 + gap), top}};
    QList<QPoint> positions;
    for (const QRect& rect : placed)
        positions.append(rect.topLeft());
    EXPECT_EQ(positions, expected) << rectsText(placed).toStdString();
    const QString screenshots = test::binaryDirectory() + QStringLiteral("/screenshots/widget_host");
    ASSERT_TRUE(QDir().mkpath(screenshots));
    EXPECT_TRUE(desktop->screen().save(screenshots + QStringLiteral("/host_session_placement.png")));

    // The views, made as their windows were, printed no binding loop.
    host.process->terminate();
    ASSERT_TRUE(host.process->waitForFinished(10'000));
    QFile log(errors);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString printed = QString::fromUtf8(log.readAll());
    EXPECT_FALSE(printed.contains(QStringLiteral("Binding loop detected"))) << printed.toStdString();
}

} // namespace
} // namespace velmora
