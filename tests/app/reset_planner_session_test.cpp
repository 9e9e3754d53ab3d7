// The reset planner in the real program on an X server of its own (Xvfb) with a private session
// bus, with Codex on: the real Codex CLI's app-server, signed in to a ChatGPT account faked on
// loopback whose usage is refused at first and then answered (a week 40 % used and two reset
// credits; the usage comes back one request before the credits). The user taps the overview's
// Pacing Guidance card: without usage the dimmed dialog says the planner is unavailable; once the
// card plans with the usage and the credits the same tap draws the planner page in the dialog,
// read through the web engine's DevTools endpoint (its two credits with their expiries, the
// metrics moved under the timeline, the chart) and saved as a screenshot whose card differs from
// the placeholder's. While the planner shows, the overview's hero and cards are not drawn and the
// margin around the card is darker than without the dialog; the close control closes it and the
// page shows again. Runs as the ctest entry "app_reset_planner_session" (VELMORA_PLANNER_SESSION
// set); elsewhere it is skipped. The web engine's sandbox cannot run as root, so the program runs
// with QTWEBENGINE_DISABLE_SANDBOX=1.

#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include "support/codex_peer.h"
#include "support/event_loop_wait.h"
#include "support/item_probe_client.h"
#include "support/unused_loopback_port.h"
#include "support/test_paths.h"
#include "support/virtual_display.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>
#include <QScopeGuard>
#include <QProcess>
#include <QRectF>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>

using namespace velmora;

namespace {

// Waits with the event loop running: the test's own ChatGPT backend answers meanwhile.
bool plannerWaitFor(velmora::testing::FunctionRef<bool()> condition, int seconds = 60)
{
    return velmora::testing::runEventLoopUntil(condition, std::chrono::seconds(seconds));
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

// The value of `expression` in the planner page `document` ("chart.html" in the dialog card beside
// the window's sidebar, "sidebar.html" in the sidebar) that the web engine's DevTools endpoint on
// `port` lists; none while there is no such page or no answer.
std::optional<QJsonValue> evaluateInPlannerPage(int port, const QString& document, const QString& expression)
{
    QNetworkAccessManager network;
    QNetworkReply* list = network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port))));
    velmora::testing::runEventLoopUntil([&] { return list->isFinished(); }, std::chrono::seconds(20));
    QString debuggerUrl;
    for (const QJsonValue& target : QJsonDocument::fromJson(list->readAll()).array()) {
        const QString url = target[u"url"].toString();
        if (url.startsWith(u"velmora-planner:") && url.endsWith(u'/' + document))
            debuggerUrl = target[u"webSocketDebuggerUrl"].toString();
    }
    list->deleteLater();
    if (debuggerUrl.isEmpty())
        return std::nullopt;
    QWebSocket socket;
    std::optional<QJsonValue> value;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [&](const QString& text) {
        const QJsonObject answer = QJsonDocument::fromJson(text.toUtf8()).object();
        if (answer[u"id"].toInt() == 1)
            value = answer[u"result"][u"result"][u"value"];
    });
    QObject::connect(&socket, &QWebSocket::connected, &socket, [&] {
        const QJsonObject call{{u"id"_qs, 1}, {u"method"_qs, u"Runtime.evaluate"_qs},
                               {u"params"_qs, QJsonObject{{u"expression"_qs, expression}, {u"returnByValue"_qs, true}}}};
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact)));
    });
    socket.open(QUrl(debuggerUrl));
    velmora::testing::runEventLoopUntil([&] { return value.has_value(); }, std::chrono::seconds(20));
    return value;
}

// The pixels of `area` in the bright cyan of the timeline's trial line (the backdrop's aurora is far
// darker, the placeholder white and grey).
int trialLinePixels(const QImage& image, const QRect& area)
{
    int found = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 200 && c.green() > 150 && c.red() < 140)
                ++found;
        }
    }
    return found;
}

// The mean brightness (0–255) of `area`.
double meanBrightness(const QImage& image, const QRect& area)
{
    double sum = 0;
    qint64 all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            sum += (c.red() + c.green() + c.blue()) / 3.0;
            ++all;
        }
    }
    return all ? sum / double(all) : 0;
}

} // namespace

TEST(ResetPlannerSession, TheOverviewsGuidanceCardOpensThePlannerPageOverTheHiddenPageAndItsCloseControlClosesIt)
{
    if (!qEnvironmentVariableIsSet("VELMORA_PLANNER_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_reset_planner_session";
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    const QString bus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (xdotool.isEmpty() || bus.isEmpty())
        GTEST_SKIP() << "xdotool or dbus-daemon is not installed (tools/setup.sh installs them)";
    if (!velmora::testing::ensureCodexInstalled())
        GTEST_SKIP() << "the Codex CLI (npm package @openai/codex) could not be installed";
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

    // The account: its usage refused until the placeholder has been seen.
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    velmora::testing::FakeChatGptBackend backend;
    backend.resetsAt = now + 3600;
    backend.resetCreditExpiries = {now + 2 * 86'400, now + 5 * 86'400};
    backend.resetCreditsGrantedAt = now - 86'400;
    backend.answersUsage = false;

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString home = root.filePath(QStringLiteral("home"));
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    const QString codexHome = home + QStringLiteral("/.codex");
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.config/velmora")));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(velmora::testing::writeSignedInCodexHome(codexHome, backend, now));
    {
        // English texts, the overview page, no relay, and Codex switched on over the signed-in home.
        const Expected<QByteArray> bookmark = createBookmark(codexHome);
        ASSERT_TRUE(bookmark);
        DefaultsStore defaults(home + QStringLiteral("/.config/velmora/defaults.json"));
        ASSERT_TRUE(defaults.set(QStringLiteral("appLanguage"), QStringLiteral("en")));
        ASSERT_TRUE(defaults.set(QStringLiteral("macWindowTab"), QStringLiteral("overview")));
        ASSERT_TRUE(defaults.set(QStringLiteral("bridgeURL"), QStringLiteral("https://relay.invalid")));
        ASSERT_TRUE(defaults.set(QStringLiteral("appServerPort"), velmora::testing::unusedLoopbackPort()));
        ASSERT_TRUE(defaults.set(QStringLiteral("codexExecutablePath"), velmora::testing::codexPeerBinary()));
        ASSERT_TRUE(defaults.set(QStringLiteral("codexProviderEnabled"), true));
        ASSERT_TRUE(defaults.set(QStringLiteral("codexHomeSecurityScopedBookmark"), *bookmark));
        ASSERT_TRUE(defaults.flush());
    }
    const QString probePath = runtime + QStringLiteral("/item-probe");
    const int devToolsPort = velmora::testing::unusedLoopbackPort();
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
    // The web engine's own DevTools endpoint, through which the test reads the planner page.
    programEnvironment.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"), QStringLiteral("127.0.0.1:%1").arg(devToolsPort));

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
        // Grabbed under a name of this run's own (two runs side by side never read each other's
        // picture), then put in place.
        const QString grabbed = path + QStringLiteral(".%1.png").arg(QCoreApplication::applicationPid());
        QFile::remove(grabbed);
        velmora::testing::runSelf(QStringLiteral("DesktopGrab.Screen"),
                                  {{QStringLiteral("DISPLAY"), display.display}, {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
                                   {QStringLiteral("VELMORA_GRAB_SCREEN_TO"), grabbed}});
        const QImage image = QImage(grabbed).convertToFormat(QImage::Format_RGB32);
        std::rename(QFile::encodeName(grabbed).constData(), QFile::encodeName(path).constData());
        return image;
    };
    const auto shows = [&](const QString& name) { return shown(probePath, name).has_value(); };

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
    const std::optional<ProbedItem> settled = velmora::testing::probeSettledItem(probePath, card, std::chrono::seconds(60));
    ASSERT_TRUE(settled && QRectF(0, 0, 1280, 1000).contains(settled->rect.center())) << "the overview shows no Pacing Guidance card in the window: " << [&] {
        QString items;
        for (const ProbedItem& item : velmora::testing::probeItems(probePath, card))
            items += QStringLiteral("(%1,%2 %3x%4 %5) ").arg(item.rect.x()).arg(item.rect.y()).arg(item.rect.width())
                         .arg(item.rect.height()).arg(item.shows);
        return items.toStdString();
    }();
    const QRectF cardRect = settled->rect;
    EXPECT_FALSE(shows(QStringLiteral("ResetPlannerChart")));
    EXPECT_TRUE(shows(QStringLiteral("VelmoraOverviewHeroSection")));
    const QImage closedBefore = screenshot(QStringLiteral("reset_planner_session_overview"));
    ASSERT_FALSE(closedBefore.isNull());

    // Opens the dialog from the card; its card's rectangle.
    const auto openPlanner = [&]() -> std::optional<QRectF> {
        if (!click(cardRect.center()))
            return std::nullopt;
        std::optional<QRectF> dialog;
        plannerWaitFor([&] { return (dialog = shown(probePath, QStringLiteral("ResetPlannerChart"))).has_value(); }, 30);
        return dialog;
    };
    // While the dialog shows, the overview behind it is drawn at opacity 0 and the dimmer covers it.
    const auto expectPageBehindHidden = [&] {
        EXPECT_TRUE(shows(QStringLiteral("ResetPlannerDimmer")));
        EXPECT_FALSE(shows(QStringLiteral("VelmoraOverviewHeroSection")));
        EXPECT_FALSE(shows(QStringLiteral("VelmoraOutlinedMasthead")));
        EXPECT_FALSE(shows(card));
        EXPECT_TRUE(velmora::testing::probeItems(probePath, QStringLiteral("VelmoraOverviewHeroSection")).size() == 1)
            << "the hero section is not on the page at all";
    };
    const auto closePlanner = [&] {
        const std::optional<QRectF> close = shown(probePath, QStringLiteral("ResetPlannerClose"));
        ASSERT_TRUE(close.has_value());
        ASSERT_TRUE(click(close->center()));
        EXPECT_TRUE(plannerWaitFor([&] { return !shows(QStringLiteral("ResetPlannerChart")); }, 30))
            << "the close control did not close the planner";
        EXPECT_FALSE(shows(QStringLiteral("ResetPlannerDimmer")));
        EXPECT_TRUE(plannerWaitFor([&] { return shows(QStringLiteral("VelmoraOverviewHeroSection")) && shows(card); }, 30))
            << "the overview did not show again after the planner closed";
    };

    // Without usage the card has no plan: the dialog says the planner is unavailable.
    std::optional<QRectF> dialog = openPlanner();
    ASSERT_TRUE(dialog) << "a tap on the guidance card did not open the planner";
    // The dialog card inside the window's detail column, with 16 points of margin at least.
    EXPECT_GT(dialog->width(), 400);
    EXPECT_GT(dialog->height(), 300);
    EXPECT_TRUE(QRectF(0, 0, 1280, 1000).contains(*dialog));
    EXPECT_TRUE(plannerWaitFor([&] { return shows(QStringLiteral("ResetPlannerUnavailable")); }, 30))
        << "the dialog shows neither the planner page nor its unavailable placeholder";
    expectPageBehindHidden();
    const QRect cardArea = dialog->toAlignedRect().adjusted(8, 8, -8, -8);
    // The margin between the detail column's edge and the card: dimmed (black at 38 %) over the backdrop.
    const QRect margin(dialog->right() + 3, int(dialog->top()) + 40, 10, int(dialog->height()) - 80);
    const double undimmed = meanBrightness(closedBefore, margin);
    // The screen shows the dialog a frame or more after its items are in the scene: the picture is
    // taken until the dimming is on it (or for a while, and then checked below).
    QImage placeholder;
    plannerWaitFor(
        [&] {
            placeholder = screenshot(QStringLiteral("reset_planner_session_placeholder"));
            return !placeholder.isNull() && (undimmed <= 20 || meanBrightness(placeholder, margin) < undimmed * 0.8);
        },
        30);
    ASSERT_FALSE(placeholder.isNull());
    const double dimmed = meanBrightness(placeholder, margin);
    if (undimmed > 20)
        EXPECT_LT(dimmed, undimmed * 0.8) << "the dialog does not dim what is behind it: " << dimmed << " against " << undimmed;
    closePlanner();

    // The service comes back with the usage while the credits are still refused: the card plans
    // with the usage alone. Then the credits come back too, which a later refresh brings. A tap
    // hands the planner the plan the card shows at that moment, so the tap waits for the card to
    // plan with both credits, not only for the usage.
    backend.answersCredits = false;
    backend.answersUsage = true;
    QString cardName;
    const auto cardPlans = [&](QStringView credits) {
        cardName = velmora::testing::probeItems(probePath, QStringLiteral("ResetGuidanceWidget")).value(0).accessibleName;
        return cardName.startsWith(u"Reset Guidance, ") && cardName.endsWith(credits);
    };
    ASSERT_TRUE(plannerWaitFor([&] { return cardPlans(u", 0 planned reset credits"); }, 240))
        << "the card did not plan with the usage while the credits were refused: " << cardName.toStdString()
        << "; the backend saw " << backend.requests.join(u", ").toStdString();
    backend.answersCredits = true;
    ASSERT_TRUE(plannerWaitFor([&] { return cardPlans(u", 2 planned reset credits"); }, 240))
        << "the guidance card never showed the account's usage with its two credits: " << cardName.toStdString()
        << "; the backend saw " << backend.requests.join(u", ").toStdString();

    // With usage the same tap draws the planner page in the dialog.
    dialog = openPlanner();
    ASSERT_TRUE(dialog) << "a tap on the guidance card did not open the planner with usage";
    EXPECT_TRUE(plannerWaitFor([&] { return !shows(QStringLiteral("ResetPlannerUnavailable")); }, 30))
        << "the dialog says the planner is unavailable although the card has a plan (" << cardName.toStdString() << ")";
    EXPECT_TRUE(shows(QStringLiteral("ResetPlannerSidebar")));
    expectPageBehindHidden();

    // The pages themselves. The window shows the planner's editor in its sidebar column, so the card
    // keeps the timeline alone: the chart with the metrics moved to its end and its plots in a
    // scrolling box. Both carry the plan (60 % left, two credits, whose expiry lines are written).
    const QString pageState = QStringLiteral(
        "JSON.stringify({"
        "expiries: document.querySelectorAll('#credits .native-reset-expiry').length,"
        "expiryText: (document.querySelector('.native-reset-expiry') || {}).textContent || '',"
        "shownCredits: [...document.querySelectorAll('#credits .credit')].filter(e => e.getClientRects().length > 0).length,"
        "metricsMoved: !!document.querySelector('.timeline-workspace > #scenario-metrics.native-planner-metrics:last-child'),"
        "metrics: document.querySelectorAll('#scenario-metrics .metric').length,"
        "chart: !!document.querySelector('.native-chart-scroll > #chart-container')"
        "  && document.querySelector('#chart-container').getBoundingClientRect().height > 0,"
        "editorShown: !!document.querySelector('.editor') && document.querySelector('.editor').getClientRects().length > 0,"
        "credits: JSON.parse(document.getElementById('planner-initial-state').textContent).scenario.credits.length,"
        "remaining: JSON.parse(document.getElementById('planner-initial-state').textContent).scenario.remaining,"
        "nativeSidebar: JSON.parse(document.getElementById('planner-initial-state').textContent).nativeSidebar,"
        "width: window.innerWidth})");
    const auto readPage = [&](const QString& document) {
        QJsonObject page;
        const bool ready = plannerWaitFor(
            [&] {
                const std::optional<QJsonValue> value = evaluateInPlannerPage(devToolsPort, document, pageState);
                page = value ? QJsonDocument::fromJson(value->toString().toUtf8()).object() : QJsonObject();
                return page[u"expiries"].toInt() == 2;
            },
            120);
        EXPECT_TRUE(ready) << document.toStdString() << " did not show its two credits: "
                           << QJsonDocument(page).toJson(QJsonDocument::Compact).toStdString();
        EXPECT_EQ(page[u"credits"].toInt(), 2) << document.toStdString();
        EXPECT_DOUBLE_EQ(page[u"remaining"].toDouble(), 60) << document.toStdString();
        EXPECT_TRUE(page[u"nativeSidebar"].toBool()) << document.toStdString();
        EXPECT_TRUE(page[u"expiryText"].toString().startsWith(u"Expires ")) << page[u"expiryText"].toString().toStdString();
        return page;
    };
    const QJsonObject chart = readPage(QStringLiteral("chart.html"));
    EXPECT_TRUE(chart[u"metricsMoved"].toBool());
    EXPECT_GT(chart[u"metrics"].toInt(), 0);
    EXPECT_TRUE(chart[u"chart"].toBool());
    EXPECT_FALSE(chart[u"editorShown"].toBool());
    EXPECT_NEAR(chart[u"width"].toDouble(), dialog->width(), 2) << "the page does not fill the dialog card";
    const QJsonObject sidebar = readPage(QStringLiteral("sidebar.html"));
    EXPECT_TRUE(sidebar[u"editorShown"].toBool());
    EXPECT_EQ(sidebar[u"shownCredits"].toInt(), 2);

    // The card is drawn with the timeline, not with the placeholder's symbol and title. The web
    // view shows what its page laid out a few frames later: the screen is taken until it does.
    const int placeholderCyan = trialLinePixels(placeholder, cardArea);
    QImage drawn;
    int pageCyan = 0;
    plannerWaitFor(
        [&] {
            drawn = screenshot(QStringLiteral("reset_planner_session_page"));
            pageCyan = drawn.isNull() ? 0 : trialLinePixels(drawn, cardArea);
            return pageCyan > 4 * placeholderCyan + 1000;
        },
        60);
    ASSERT_FALSE(drawn.isNull());
    EXPECT_GT(pageCyan, 4 * placeholderCyan + 1000) << "the dialog card shows no timeline: " << pageCyan << " cyan pixels against "
                                                   << placeholderCyan << " with the placeholder";
    if (undimmed > 20)
        EXPECT_LT(meanBrightness(drawn, margin), undimmed * 0.8) << "the dialog with the page does not dim what is behind it";

    // The close control closes the dialog; the card takes taps again.
    closePlanner();
    screenshot(QStringLiteral("reset_planner_session_closed"));
    EXPECT_TRUE(openPlanner()) << "the card did not open the planner a second time";
}
