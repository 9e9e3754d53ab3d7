/*
 * Exercises the pieces the program uses while starting and when the desktop hands it events or
 * URLs. An opened URL first has to pass a check of its form and of whether a sign-in waits, then
 * goes to the router's handlers; one that is refused or that no handler takes ends as a log line.
 * Each test makes the router before the delegate that points to it, so the router is destroyed
 * last. The tests that write defaults do so in a temporary folder, away from the user's own
 * settings.
 */
#include "VelmoraRelay/app/startup/velmora_relay_app.h"
#include "VelmoraRelay/app/startup/velmora_relay_application_delegate.h"
#include "VelmoraRelay/app/startup/velmora_test_host.h"

#include "VelmoraRelay/account/velmora_opened_url_router.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include "support/language_scope.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// One slash after the scheme: the URL has a path, /complete, and no host. The fragment is kept
// when the URL is passed on.
const QString kCallback = QStringLiteral("app.velmora.relay.apple-signin:/complete?state=abc&key=def#sealed");

} // namespace

TEST(ApplicationDelegate, ReopenCallsItsHandlerOnceAndAnswersFalse)
{
    VelmoraOpenedURLRouter router;
    VelmoraRelayApplicationDelegate delegate(&router);
    EXPECT_TRUE(delegate.applicationShouldHandleReopen()) << "no handler: the default behaviour";
    int reopened = 0;
    delegate.reopenHandler = [&] { ++reopened; };
    // False means the handler has dealt with the reopen, in contrast to the true above, which
    // leaves it to the default.
    EXPECT_FALSE(delegate.applicationShouldHandleReopen());
    EXPECT_EQ(reopened, 1);
}

TEST(ApplicationDelegate, EventsReachTheHandlerInstalledNow)
{
    VelmoraOpenedURLRouter router;
    VelmoraRelayApplicationDelegate delegate(&router);
    // Nothing installed: nothing happens.
    delegate.applicationDidFinishLaunching();
    delegate.applicationDidBecomeActive();
    delegate.applicationWillTerminate();

    QStringList calls;
    delegate.didFinishLaunchingHandler = [&] { calls << QStringLiteral("launch"); };
    delegate.didBecomeActiveHandler = [&] { calls << QStringLiteral("active"); };
    // Replaced by the next assignment before any event arrives. An event has one handler, not a
    // list, so this text must not turn up in the calls.
    delegate.terminationHandler = [&] { calls << QStringLiteral("first termination"); };
    // A handler that replaces itself while it runs finishes as it started.
    delegate.terminationHandler = [&] {
        // This assignment replaces the stored closure while its body is still running, and the
        // next line still uses a capture. The delegate has to keep the running closure alive until
        // it returns.
        delegate.terminationHandler = [&] { calls << QStringLiteral("replaced"); };
        calls << QStringLiteral("termination");
    };
    delegate.applicationDidFinishLaunching();
    delegate.applicationDidBecomeActive();
    delegate.applicationWillTerminate();
    // The first termination records "termination" and swaps the handler; this second one must look
    // the handler up again and so records "replaced".
    delegate.applicationWillTerminate();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("launch"), QStringLiteral("active"), QStringLiteral("termination"),
                                  QStringLiteral("replaced")}));
}

TEST(ApplicationDelegate, OnlyTheSignInCallbackReachesAPendingSignIn)
{
    VelmoraOpenedURLRouter router;
    EXPECT_FALSE(isAcceptableOpenedURL(QUrl(kCallback), router)) << "no sign-in waits";
    // The check needs a handler to be present, not its consent: this one answers false, and the
    // first two rows below are accepted all the same.
    router.addHandler([](const QUrl&) { return false; });
    struct Case {
        const char* url;
        bool accepted;
    };
    // Scheme, host and path all have to fit, while the query may report a key or an error. With
    // two slashes "complete" becomes the host and the path is empty; with three the path is right
    // but an empty host part is present, which is refused too. QUrl lowers the case of a scheme,
    // so the row in capitals fails for its longer scheme, not for its letters.
    const Case cases[] = {
        {"app.velmora.relay.apple-signin:/complete?state=abc&key=def#sealed", true},
        {"app.velmora.relay.apple-signin:/complete?state=abc&error=cancelled", true},
        {"app.velmora.relay.apple-signin://complete?state=abc", false},
        {"app.velmora.relay.apple-signin:///complete?state=abc", false},
        {"app.velmora.relay.apple-signin://evil.example/complete?state=abc", false},
        {"app.velmora.relay.apple-signin:/other?state=abc", false},
        {"app.velmora.relay.apple-signin:/complete/extra?state=abc", false},
        {"APP.velmora.relay.apple-signin.evil:/complete?state=abc", false},
        {"velmora://status", false},
        {"velmora:/complete?state=abc", false},
        {"https://appleid.apple.com/complete?state=abc", false},
        {"file:///complete", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isAcceptableOpenedURL(QUrl(QString::fromLatin1(c.url)), router), c.accepted) << c.url;
}

TEST(ApplicationDelegate, OpenedURLsGoInOrderAndOthersAreDropped)
{
    VelmoraOpenedURLRouter router;
    VelmoraRelayApplicationDelegate delegate(&router);
    QList<QUrl> seen;
    // Answering false leaves the URL untaken but keeps the handler in place, so it is asked again
    // for the second callback.
    router.addHandler([&](const QUrl& url) {
        seen.append(url);
        return false;
    });
    const QUrl second(QStringLiteral("app.velmora.relay.apple-signin:/complete?state=second&error=cancelled"));
    delegate.openURLs({QUrl(kCallback), QUrl(QStringLiteral("velmora://status")),
                       QUrl(QStringLiteral("https://example.com/complete")), second});
    EXPECT_EQ(seen, (QList<QUrl>{QUrl(kCallback), second}));
}

namespace {

// A Qt message handler is a plain function and can't capture, so the test's list is reached
// through this pointer; null means nothing is recorded.
QList<QPair<QtMsgType, QString>>* g_messages = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Other categories are left out, so an unrelated Qt message can't upset the count of two.
    if (g_messages && QByteArrayView(context.category) == "velmora.app")
        g_messages->append({type, message});
}

} // namespace

TEST(ApplicationDelegate, AnOpenedURLThatNothingTakesIsLoggedWithoutItsQuery)
{
    VelmoraOpenedURLRouter router;
    VelmoraRelayApplicationDelegate delegate(&router);
    router.addHandler([](const QUrl& url) { return url.query().contains(u"state=mine"); });
    QList<QPair<QtMsgType, QString>> messages;
    // Set before the handler goes in and cleared after it is taken out, so the handler doesn't
    // meet a pointer to a list that is gone.
    g_messages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    delegate.openURLs({QUrl(QStringLiteral("velmora://status?token=s3cret#frag")),
                       QUrl(QStringLiteral("app.velmora.relay.apple-signin:/complete?state=other&key=k3y#sealed")),
                       QUrl(QStringLiteral("app.velmora.relay.apple-signin:/complete?state=mine"))});
    // Restored ahead of the checks: a failing ASSERT leaves the test at once and would otherwise
    // keep the handler installed for later tests.
    qInstallMessageHandler(previous);
    g_messages = nullptr;

    ASSERT_EQ(messages.size(), 2) << "the URL the sign-in took is not logged";
    EXPECT_EQ(messages[0].first, QtInfoMsg);
    // The two URLs fail at different stages, this one by its form and the next because the handler
    // wants state=mine. Both are logged the same way, cut before the query, so neither token nor
    // key reaches the log.
    EXPECT_EQ(messages[0].second, QStringLiteral("event=openedURLDropped url=velmora://status"));
    EXPECT_EQ(messages[1].first, QtInfoMsg);
    EXPECT_EQ(messages[1].second, QStringLiteral("event=openedURLDropped url=app.velmora.relay.apple-signin:/complete"));
}

TEST(ApplicationDelegate, ProgramArgumentsThatAreURLs)
{
    // A colon alone doesn't make a URL: "--option=a:b" and "c:drive" both have one and are passed
    // over. The two that remain keep their order.
    const QStringList arguments = {QStringLiteral("-DuzavPreview"), kCallback, QStringLiteral("/home/user/file"),
                                   QStringLiteral("velmora://status"), QStringLiteral("plain"),
                                   QStringLiteral("--option=a:b"), QStringLiteral("c:drive")};
    EXPECT_EQ(VelmoraRelayApp::openedURLs(arguments),
              (QList<QUrl>{QUrl(kCallback), QUrl(QStringLiteral("velmora://status"))}));
}

TEST(ApplicationStartUp, LaunchTabRepairTouchesOnlyTheSettingsPage)
{
    QTemporaryDir dir;
    DefaultsStore defaults(dir.filePath(QStringLiteral("defaults.json")));
    const QString key = QStringLiteral("macWindowTab");
    repairLaunchWindowTab(defaults);
    EXPECT_FALSE(defaults.contains(key)) << "an absent key stays absent";
    struct Case {
        const char* stored;
        const char* after;
    };
    // The match is exact and case-sensitive: only "settings" becomes "overview", while "Settings"
    // stays as stored.
    const Case cases[] = {{"settings", "overview"}, {"Settings", "Settings"}, {"SETTINGS", "SETTINGS"},
                          {"overview", "overview"}, {"board", "board"},       {"", ""}};
    for (const Case& c : cases) {
        // Asserted because after a failed write the check below would read the value left by the
        // row before.
        ASSERT_TRUE(defaults.set(key, QString::fromLatin1(c.stored)).has_value());
        repairLaunchWindowTab(defaults);
        EXPECT_EQ(defaults.string(key), QString::fromLatin1(c.after)) << c.stored;
    }
    ASSERT_TRUE(defaults.set(key, true).has_value());
    repairLaunchWindowTab(defaults);
    EXPECT_EQ(defaults.boolean(key), true) << "a value of another kind stays";
}

TEST(ApplicationStartUp, SettingsDestinationWritesTheSectionBeforeThePage)
{
    QTemporaryDir dir;
    DefaultsStore defaults(dir.filePath(QStringLiteral("defaults.json")));
    ASSERT_TRUE(defaults.set(QStringLiteral("macWindowTab"), QStringLiteral("overview")).has_value());
    QStringList order;
    // Connected after the tab's first write, so that write isn't in the list. Reading the store
    // inside the slot also shows that a value is already in place when its change is announced.
    QObject::connect(&defaults, &DefaultsStore::changed, [&](const QString& key) {
        order << key + QStringLiteral("=") + defaults.string(key).value_or(QString());
    });
    // With the section written first, whoever reacts to the tab turning to settings already finds
    // agents there, not the section chosen earlier.
    writeSettingsDestination(defaults, VelmoraMacSettingsSection::agents);
    EXPECT_EQ(order, (QStringList{QStringLiteral("macSettingsSection=agents"), QStringLiteral("macWindowTab=settings")}));
}

TEST(ApplicationStartUp, VersionTextKeepsItsShapeWhenPartsAreMissing)
{
    // The space and the parentheses are fixed; a missing part just leaves its place blank.
    EXPECT_EQ(applicationVersionText(QString(), QString()), QStringLiteral(" ()"));
    EXPECT_EQ(applicationVersionText(QStringLiteral("1.4"), QString()), QStringLiteral("1.4 ()"));
    EXPECT_EQ(applicationVersionText(QStringLiteral("1.4"), QStringLiteral("212")), QStringLiteral("1.4 (212)"));
}

TEST(ApplicationStartUp, TheDeviceNameIsTheHostNameOrTheLocalizedDesktopName)
{
    velmora::test_support::LanguageScope language;
    struct Case {
        const char* language;
        QString host;
        QString name;
    };
    // A host name is used as it is in whatever language, accents included; the translated word
    // appears only when the host name is empty.
    const std::vector<Case> cases{
        {"en", QStringLiteral("build-box"), QStringLiteral("build-box")},
        {"en", QString(), QStringLiteral("Desktop")},
        {"ja", QString(), QStringLiteral("デスクトップ")},
        {"zh-Hans", QString(), QStringLiteral("桌面")},
        {"vi", QStringLiteral("máy-của-tôi"), QStringLiteral("máy-của-tôi")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(language.choose(QString::fromLatin1(c.language)));
        EXPECT_EQ(deviceDisplayName(c.host), c.name);
    }
}

TEST(ApplicationStartUp, DeferredActionRunsWhatWasSetLater)
{
    VelmoraDeferredAction deferred;
    // Running before an action is set has to be harmless, and it isn't made up for later: the
    // count ends at 1.
    deferred.run();
    int runs = 0;
    deferred.action = [&] { ++runs; };
    deferred.run();
    EXPECT_EQ(runs, 1);
}

TEST(ApplicationStartUp, TestHostIsAskedAfreshAtEveryCall)
{
    // The test ends by removing the variable, so it must not have been set beforehand; otherwise
    // the first expectation would fail and the process would lose its value.
    ASSERT_FALSE(qEnvironmentVariableIsSet("XCTestConfigurationFilePath"));
    EXPECT_FALSE(isRunningUnderTests());
    qputenv("XCTestConfigurationFilePath", QByteArray());
    EXPECT_TRUE(isRunningUnderTests()) << "any value, the empty one too";
    qunsetenv("XCTestConfigurationFilePath");
    EXPECT_FALSE(isRunningUnderTests());
}

TEST(ApplicationStartUp, CodexHomeIsTheRealHomesCodexFolder)
{
    const QUrl home = codexHomeDirectoryURL();
    ASSERT_TRUE(home.isLocalFile());
    // Only the ending is compared, as the home folder differs between machines, and a folder's URL
    // may carry a closing slash or not.
    EXPECT_TRUE(home.toLocalFile().endsWith(QStringLiteral("/.codex")) || home.toLocalFile().endsWith(QStringLiteral("/.codex/")))
        << home.toString().toStdString();
}
