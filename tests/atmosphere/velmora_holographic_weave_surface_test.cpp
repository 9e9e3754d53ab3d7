// The weave surface's decisions without a web engine view: a stand-in view records the scripts the
// surface runs in the page. The surface's own server is real and serves the program's page.
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_surface.h"

#include "VelmoraRelay/web_engine/velmora_web_engine.h"
#include "support/event_loop_wait.h"
#include "support/log_capture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace velmora {
namespace {

// The web engine refuses to start its sandbox as root (the tests run as root here); it reads this
// before the application object exists.
const bool kSandboxOffForRoot = [] {
    // The initializer of this namespace-scope constant runs during static initialization, before
    // main builds the application object. The final 0 tells setenv not to overwrite, so a value
    // already set in the environment wins.
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    return true;
}();

using testing::LogCapture;
using testing::runEventLoopUntil;

// Stands in for the web view: keeps what the surface evaluates and where the page is.
class RecordingView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUrl url MEMBER url)
public:
    // Exposed through the MEMBER property, so it can be read by name without knowing this type. No
    // page loads here, so Surface fills it in by hand.
    QUrl url;
    QStringList scripts;
    int stops = 0;
    // Q_INVOKABLE lets this be called by name through the meta-object. The script is only kept,
    // never run, so the tests compare exact text and order.
    Q_INVOKABLE void runJavaScript(const QString& script) { scripts << script; }
    Q_INVOKABLE void stop() { ++stops; }
};

const QString kVisible = u"window.postMessage({type:'holographic-weave-visibility',visible:true},window.location.origin)"_qs;
const QString kHidden = u"window.postMessage({type:'holographic-weave-visibility',visible:false},window.location.origin)"_qs;
// The ?. makes the call do nothing while the page has no velmoraHolographicHost. The tests compare
// the whole string, so even a changed space in the surface's script shows up as a failure.
const QString kContentOn = u"window.velmoraHolographicHost?.setContent(true)"_qs;
const QString kContentOff = u"window.velmoraHolographicHost?.setContent(false)"_qs;

struct Surface {
    std::unique_ptr<VelmoraHolographicWeaveSurface> surface = std::make_unique<VelmoraHolographicWeaveSurface>();
    RecordingView view;

    // Made as QML makes it: properties first, then complete; waits for the page's address.
    explicit Surface(bool frozen = false, bool showsContent = false, bool waitForServer = true)
    {
        surface->classBegin();
        surface->setFrozen(frozen);
        surface->setShowsContent(showsContent);
        // Fixes the surface as active without a window on screen. Passing false later is what
        // makes it send the hidden message.
        surface->setActivityOverride(true);
        surface->setView(&view);
        surface->componentComplete();
        if (waitForServer) {
            // The address stays empty until the event loop has delivered the server's start. A
            // constructor cannot use ASSERT_TRUE, which returns from the function, so a timeout is
            // recorded here and the test goes on with an empty address.
            EXPECT_TRUE(runEventLoopUntil([&] { return !surface->pageUrl().isEmpty(); }));
            view.url = surface->pageUrl();
        }
    }

    // Plays the view's report of a finished load, taking the status value from the web engine
    // interface instead of repeating a number here.
    void load() { surface->handleLoading(web_engine::webEngine()->loadSucceededStatus()); }

    // Builds the report a page would send. The default headline is the one the accepted case uses,
    // and the 7 and the status text reappear in the expected log lines as "frame: 7" and after the
    // colon.
    QVariantMap status(bool ready, bool content, const QString& headline = u"Made for the work ahead"_qs) const
    {
        return {{u"ready"_qs, ready}, {u"content"_qs, content}, {u"headline"_qs, headline},
                {u"frames"_qs, 7}, {u"status"_qs, u"Weave drawn with WebGL"_qs}};
    }
};

TEST(HolographicWeaveSurface, LoadsItsPageFromItsOwnServerWithTheQueryOfItsKind)
{
    for (const bool frozen : {false, true}) {
        SCOPED_TRACE(frozen);
        Surface s(frozen);
        const QUrl page = s.surface->pageUrl();
        EXPECT_EQ(page.scheme(), u"http");
        EXPECT_EQ(page.host(), u"127.0.0.1");
        EXPECT_EQ(page.path(), u"/");
        EXPECT_EQ(page.query(), frozen ? u"embed=1&still=1"_qs : u"embed=1"_qs);
        EXPECT_TRUE(s.surface->coverShown());
        QNetworkAccessManager network;
        // Declared after the manager, so the reply is deleted first. The manager owns its replies
        // and would otherwise delete this one before the unique_ptr did.
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(page)));
        ASSERT_TRUE(runEventLoopUntil([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->error(), QNetworkReply::NoError);
        EXPECT_TRUE(reply->readAll().contains("id=\"source-text\""));
    }
}

TEST(HolographicWeaveSurface, TellsOnlyALoadedPageItsVisibilityAndContentChoice)
{
    Surface s;
    // Before the page has loaded nothing is sent; the choice waits for the load.
    s.surface->setShowsContent(true);
    s.surface->setActivityOverride(false);
    EXPECT_TRUE(s.view.scripts.isEmpty());
    s.load();
    // Content began off and activity on, and both changed before the load. The load sends just the
    // current values, one script each, visibility first.
    EXPECT_EQ(s.view.scripts, (QStringList{kHidden, kContentOn}));
    s.view.scripts.clear();
    // Afterwards every change of the choice is one call, and the visibility follows the override.
    s.surface->setShowsContent(false);
    s.surface->setShowsContent(true);
    s.surface->setActivityOverride(true);
    EXPECT_EQ(s.view.scripts, (QStringList{kContentOff, kContentOn, kVisible}));
}

TEST(HolographicWeaveSurface, LiftsTheCoverOnlyForAReportOfTheRequestedPage)
{
    // Three outcomes are covered: a matching report lifts the cover and is logged, a failed one
    // keeps the cover and is logged, and a mismatch or foreign origin is dropped silently. The
    // failed case says content is on although off was asked, and is still logged.
    const struct {
        const char* name;
        bool ready;
        bool content;
        QString headline;
        bool sameFrame;
        bool lifts;
        const char* log; // nullptr: no line
    } cases[] = {
        {"the page drew what was asked", true, false, u"Made for the work ahead"_qs, true, true,
         "Holographic Weave frame ready (content: off; headline: Made for the work ahead; frame: 7): Weave drawn with WebGL"},
        {"another content choice", true, true, u"Made for the work ahead"_qs, true, false, nullptr},
        {"another headline", true, false, u"Made for the work behind"_qs, true, false, nullptr},
        {"the page fell back", false, true, u"Made for the work ahead"_qs, true, false,
         "Holographic Weave failed (content: on; headline: Made for the work ahead; frame: 7): Weave drawn with WebGL"},
        {"from another origin", true, false, u"Made for the work ahead"_qs, false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh surface for each case, since a cover lifted by one would spoil the next.
        Surface s;
        s.load();
        LogCapture logs;
        QUrl frame = s.surface->pageUrl();
        // Changing the port alone is enough to make another origin. 65535 is the highest port, so
        // it wraps to 1 instead of becoming an invalid 65536.
        if (!c.sameFrame)
            frame.setPort(frame.port() == 65535 ? 1 : frame.port() + 1);
        s.surface->receiveStatus(s.status(c.ready, c.content, c.headline), frame);
        EXPECT_EQ(s.surface->coverShown(), !c.lifts);
        const bool logged = logs.text().contains(u"Holographic Weave"_qs);
        EXPECT_EQ(logged, c.log != nullptr) << logs.text().toStdString();
        if (c.log)
            EXPECT_TRUE(logs.contains(QString::fromUtf8(c.log))) << logs.text().toStdString();
    }
    // A report without "ready" counts as failed.
    Surface s;
    s.load();
    LogCapture logs;
    // The missing headline and frame count come out as empty text in the log line, and the missing
    // content choice as off.
    s.surface->receiveStatus({{u"status"_qs, u"no renderer"_qs}}, s.surface->pageUrl());
    EXPECT_TRUE(s.surface->coverShown());
    EXPECT_TRUE(logs.contains(u"Holographic Weave failed (content: off; headline: ; frame: ): no renderer"_qs)) << logs.text().toStdString();
}

TEST(HolographicWeaveSurface, AllowsNavigationOnlyWithinTheServersOrigin)
{
    // Without waiting for the server there is no origin to compare with, so even a loopback
    // address is refused.
    Surface unstarted(false, false, false);
    EXPECT_FALSE(unstarted.surface->allowsNavigation(QUrl(u"http://127.0.0.1/"_qs)));
    Surface s;
    // The cases are built from the running server's port. Scheme, host and port must all agree:
    // localhost is refused although it normally names the same machine, while path and query are
    // free.
    const QUrl origin = s.surface->origin();
    const int port = origin.port();
    const struct {
        QString url;
        bool allowed;
    } cases[] = {
        {origin.toString(), true},
        {u"http://127.0.0.1:%1/?embed=1&still=1"_qs.arg(port), true},
        {u"http://127.0.0.1:%1/main.js"_qs.arg(port), true},
        {u"http://127.0.0.1:%1/"_qs.arg(port == 65535 ? 1 : port + 1), false},
        {u"http://localhost:%1/"_qs.arg(port), false},
        {u"https://127.0.0.1:%1/"_qs.arg(port), false},
        {u"http://127.0.0.1/"_qs, false},
        {u"https://example.com/"_qs, false},
        {u"file:///etc/passwd"_qs, false},
        {u"about:blank"_qs, false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.surface->allowsNavigation(QUrl(c.url)), c.allowed) << c.url.toStdString();
}

TEST(HolographicWeaveSurface, APageThatDoesNotMatchItsManifestIsNeverServed)
{
    QTemporaryDir empty;
    LogCapture logs;
    auto surface = std::make_unique<VelmoraHolographicWeaveSurface>();
    surface->setResourceFolder(empty.path());
    surface->classBegin();
    surface->componentComplete();
    // There is no event to wait for when nothing should happen, so the loop runs for a fixed time
    // in which a start could have shown itself.
    testing::runEventLoopFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(surface->pageUrl().isEmpty());
    EXPECT_TRUE(surface->coverShown());
    EXPECT_TRUE(logs.contains(u"Holographic Weave resources:"_qs)) << logs.text().toStdString();
}

TEST(HolographicWeaveSurface, DismantlingTellsThePageFirstAndStopsTheServer)
{
    Surface s;
    s.load();
    s.view.scripts.clear();
    // Copied before dismantling, because the port is still needed afterwards to try a connection.
    const QUrl origin = s.surface->origin();
    s.surface->dismantle();
    EXPECT_EQ(s.view.scripts, QStringList{kHidden});
    EXPECT_EQ(s.view.stops, 1);
    QTcpSocket late;
    late.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(origin.port()));
    // False comes at once on a refused connection, or after two seconds without an answer.
    EXPECT_FALSE(late.waitForConnected(2000));
    // Nothing reaches the page afterwards, and a late report changes nothing.
    s.surface->setShowsContent(true);
    s.surface->receiveStatus(s.status(true, false), origin);
    EXPECT_EQ(s.view.scripts, QStringList{kHidden});
    EXPECT_TRUE(s.surface->coverShown());
}

TEST(HolographicWeaveSurface, AStartResultAfterDismantlingChangesNothing)
{
    Surface s(false, false, false);
    s.surface->dismantle();
    // The start was requested in the constructor but its result not awaited. Running the loop now
    // gives that result time to arrive at the dismantled surface, where it must not fill in an
    // address.
    testing::runEventLoopFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(s.surface->pageUrl().isEmpty());
    EXPECT_FALSE(s.surface->origin().isValid());
}

} // namespace
} // namespace velmora

#include "velmora_holographic_weave_surface_test.moc"
