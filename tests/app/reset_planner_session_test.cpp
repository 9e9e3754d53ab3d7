// The reset planner in the real program on an X server of its own (Xvfb) with a private session
// bus: the user taps the overview's Pacing Guidance card, the planner dialog opens over the page
// (with no Codex usage it has no plan and says so), found through the program's item probe and
// saved as a screenshot; the close control closes it and the card takes taps again. Runs as the ctest
// entry "app_reset_planner_session" (VELMORA_PLANNER_SESSION set); elsewhere it is skipped. The
// web engine's sandbox cannot run as root, so the program runs with QTWEBENGINE_DISABLE_SANDBOX=1.

#include "VelmoraRelay/platform/defaults_store.h"

#include "support/item_probe_client.h"
#include "support/test_paths.h"
#include "support/virtual_display.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QProcess>
#include <QRectF>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace velmora;

namespace {

bool plannerWaitFor(const std::function<bool()>& condition, int seconds = 60)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > seconds * 1000)
            return false;
        QThread::msleep(100);
    }
    return true;
}

using velmora::testing::ProbedItem;

// The one shown item of a name; none when none or several show.
std::optional<QRectF> shown(const QString& path, const QString& objectName)
{
    std::optional<QRectF> found;
    for (const ProbedItem& item : velmora::testing::probeItems(path, objectName)) {
        if (!item.shows)
            continue;
        if (found)
            return std::nullopt;
        found = item.rect;
    }
    return found;
}

int run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

TEST(ResetPlannerSession, TheOverviewsGuidanceCardOpensThePlannerDialogAndItsCloseControlClosesIt)
{
    if (!qEnvironmentVariableIsSet("VELMORA_PLANNER_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_reset_planner_session";
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    const QString bus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (xdotool.isEmpty() || bus.isEmpty())
        GTEST_SKIP() << "xdotool or dbus-daemon is not installed (tools/setup.sh installs them)";
    const QString program = test::binaryDirectory() + QStringLiteral("/VelmoraRelay/app/velmora-relay");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    velmora::testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << display.problem.toStdString();

    QProcess sessionBus;
    sessionBus.start(bus, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QByteArray address;
    while (!address.contains('\n') && sessionBus.waitForReadyRead(30000))
        address += sessionBus.readAllStandardOutput();
    ASSERT_TRUE(address.contains('\n')) << "the session bus did not start";

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString home = root.filePath(QStringLiteral("home"));
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.config/velmora")));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        // English texts, the overview page, and no relay.
        DefaultsStore defaults(home + QStringLiteral("/.config/velmora/defaults.json"));
        ASSERT_TRUE(defaults.set(QStringLiteral("appLanguage"), QStringLiteral("en")));
        ASSERT_TRUE(defaults.set(QStringLiteral("macWindowTab"), QStringLiteral("overview")));
        ASSERT_TRUE(defaults.set(QStringLiteral("bridgeURL"), QStringLiteral("https://relay.invalid")));
        ASSERT_TRUE(defaults.flush());
    }
    const QString probePath = runtime + QStringLiteral("/item-probe");
    QProcessEnvironment environment;
    const QList<std::pair<QString, QString>> variables{
        {QStringLiteral("DISPLAY"), display.display},
        {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(address.trimmed())},
        {QStringLiteral("HOME"), home},
        {QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config")},
        {QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share")},
        {QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache")},
        {QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state")},
        {QStringLiteral("XDG_RUNTIME_DIR"), runtime},
        {QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin")},
        {QStringLiteral("LANG"), QStringLiteral("C.UTF-8")},
        {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
        {QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1")},
        {QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1")},
        // The web engine's sandbox refuses to run as root.
        {QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1")},
    };
    for (const auto& [name, value] : variables)
        environment.insert(name, value);
    QProcessEnvironment programEnvironment = environment;
    programEnvironment.insert(QStringLiteral("VELMORA_ITEM_PROBE"), probePath);

    QProcess app;
    app.setProcessEnvironment(programEnvironment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.setStandardOutputFile(root.filePath(QStringLiteral("velmora-relay.log")));
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted());
    const auto stopAll = qScopeGuard([&] {
        app.terminate();
        if (!app.waitForFinished(30000)) {
            app.kill();
            app.waitForFinished();
        }
        sessionBus.terminate();
        sessionBus.waitForFinished();
    });
    const auto click = [&](QPointF point) {
        return run(xdotool, {QStringLiteral("mousemove"), QString::number(qRound(point.x())), QString::number(qRound(point.y())),
                             QStringLiteral("click"), QStringLiteral("1")}, environment) == 0;
    };
    const auto screenshot = [&](const QString& name) {
        const QString path = test::binaryDirectory() + QStringLiteral("/tests/app/") + name + QStringLiteral(".png");
        QFile::remove(path);
        velmora::testing::runSelf(QStringLiteral("DesktopGrab.Screen"),
                                  {{QStringLiteral("DISPLAY"), display.display}, {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
                                   {QStringLiteral("VELMORA_GRAB_SCREEN_TO"), path}});
        return QImage(path);
    };

    // The window, moved to the top left of the screen and made large enough for the dialog.
    QString window;
    ASSERT_TRUE(plannerWaitFor([&] {
        QProcess search;
        search.setProcessEnvironment(environment);
        search.start(xdotool, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                               QString::number(app.processId())});
        search.waitForFinished(10000);
        window = QString::fromLatin1(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).value(0);
        return !window.isEmpty();
    })) << "no main window";
    ASSERT_EQ(run(xdotool, {QStringLiteral("windowmove"), window, QStringLiteral("0"), QStringLiteral("0")}, environment), 0);
    ASSERT_EQ(run(xdotool, {QStringLiteral("windowsize"), window, QStringLiteral("1280"), QStringLiteral("1000")}, environment), 0);

    // The Pacing Guidance card, in its place on the overview once the cards settle.
    const QString card = QStringLiteral("overview-card-reset-guidance");
    std::optional<QRectF> cardRect;
    ASSERT_TRUE(plannerWaitFor([&] {
        const std::optional<QRectF> before = shown(probePath, card);
        QThread::msleep(300);
        cardRect = shown(probePath, card);
        return cardRect && cardRect == before && QRectF(0, 0, 1280, 1000).contains(cardRect->center());
    })) << "the overview shows no Pacing Guidance card in the window: " << [&] {
        QString items;
        for (const ProbedItem& item : velmora::testing::probeItems(probePath, card))
            items += QStringLiteral("(%1,%2 %3x%4 %5) ").arg(item.rect.x()).arg(item.rect.y()).arg(item.rect.width())
                         .arg(item.rect.height()).arg(item.shows);
        return items.toStdString();
    }();
    EXPECT_FALSE(shown(probePath, QStringLiteral("ResetPlannerChart")));

    ASSERT_TRUE(click(cardRect->center()));
    std::optional<QRectF> dialog;
    ASSERT_TRUE(plannerWaitFor([&] { return (dialog = shown(probePath, QStringLiteral("ResetPlannerChart"))).has_value(); }, 30))
        << "a tap on the guidance card did not open the planner";
    // The dialog card inside the window's detail column, with 16 points of margin at least.
    EXPECT_GT(dialog->width(), 400);
    EXPECT_GT(dialog->height(), 300);
    EXPECT_TRUE(QRectF(0, 0, 1280, 1000).contains(*dialog));
    EXPECT_TRUE(shown(probePath, QStringLiteral("ResetPlannerDimmer")).has_value());
    // Without Codex usage the card has no plan: the dialog says the planner is unavailable (the
    // page itself is drawn in the planner's own window tests).
    EXPECT_TRUE(plannerWaitFor([&] { return shown(probePath, QStringLiteral("ResetPlannerUnavailable")).has_value(); }, 30))
        << "the dialog shows neither the planner page nor its unavailable placeholder";
    EXPECT_FALSE(screenshot(QStringLiteral("reset_planner_session_dialog")).isNull());

    // The close control closes the dialog; the card takes taps again.
    const std::optional<QRectF> close = shown(probePath, QStringLiteral("ResetPlannerClose"));
    ASSERT_TRUE(close.has_value());
    ASSERT_TRUE(click(close->center()));
    EXPECT_TRUE(plannerWaitFor([&] { return !shown(probePath, QStringLiteral("ResetPlannerChart")); }, 30))
        << "the close control did not close the planner";
    EXPECT_FALSE(shown(probePath, QStringLiteral("ResetPlannerDimmer")));
    screenshot(QStringLiteral("reset_planner_session_closed"));
    ASSERT_TRUE(click(cardRect->center()));
    EXPECT_TRUE(plannerWaitFor([&] { return shown(probePath, QStringLiteral("ResetPlannerChart")).has_value(); }, 30))
        << "the card did not open the planner a second time";
}
