/*
 * Checks the reset planner dialog from its bare session up to the real page in the web engine. A
 * plan travels as an optional guidance or a QVariant to the outermost host, whose session keeps
 * the presented flag, the plan, an identifier and a web profile; the card on screen follows that
 * session. The session and geometry tests need no window, while the others load QML offscreen and
 * drive it with clicks, keys and direct calls. Session state is checked straight after a call, but
 * dialog items appear later, so tests run the event loop until they exist before touching them.
 */
#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/codex_usage_sample.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/reset/codex_race_to_reset.h"
#include "VelmoraRelay/reset_views/velmora_reset_surface_model.h"
#include "VelmoraRelay/reset/codex_reset_guidance.h"
#include "VelmoraRelay/reset_planner/velmora_reset_planner_host.h"
#include "VelmoraRelay/reset_planner/velmora_reset_planner_pages.h"
#include "VelmoraRelay/reset_planner/velmora_reset_planner_session.h"

#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"

#include <QKeyEvent>
#include <QQuickWindow>
#include <QQuickItem>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace velmora {
namespace {

// The web engine refuses to start its sandbox as root (the tests run as root here); it reads this
// before the application object exists.
const bool kSandboxOffForRoot = [] {
    // The last argument, 0, tells setenv not to overwrite, so a value already in the environment
    // wins.
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    // The value itself carries nothing; returning one lets the lambda run as the initialiser of a
    // namespace-scope constant, ahead of the test bodies.
    return true;
}();

using testing::QmlOffscreen;
using testing::runEventLoopUntil;

// The plan shared by these tests, with fixed times so that two calls compare equal. The third
// argument is the current time in seconds, the fourth lies 172800 s (two days) after it, and the
// single credit expires 300000 s after it, about three and a half days. The result of make is
// dereferenced unchecked, so any changed numbers must still be ones it accepts.
CodexResetGuidance hostPlan()
{
    return *CodexResetGuidance::make(40, 28, 1800000000, 1800172800, {1800300000});
}

// Walks one session through present, dismiss and present again. The presented flag and the plan
// are separate state: after dismissal the plan stays while the flag drops, and the second
// presentation sets the flag with no plan at all.
TEST(ResetPlannerSession, EachPresentationHasANewIdentifierAndProfile)
{
    VelmoraResetPlannerSession session;
    EXPECT_FALSE(session.isPresented());
    EXPECT_FALSE(session.hasPlan());
    // Anchored at both ends and limited to upper-case hex, so a lower-case or brace-wrapped UUID
    // fails the match.
    static const QRegularExpression form(u"^native-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_qs);
    // The identifier is already well formed before anything has been presented.
    EXPECT_TRUE(form.match(session.identifier()).hasMatch()) << session.identifier().toStdString();

    session.present(hostPlan());
    const QString first = session.identifier();
    QObject* firstProfile = session.profile();
    ASSERT_NE(firstProfile, nullptr);
    EXPECT_TRUE(session.isPresented());
    EXPECT_TRUE(session.hasPlan());
    // Off the record means the web engine keeps this profile's cookies and cache in memory instead
    // of on disk.
    EXPECT_TRUE(firstProfile->property("offTheRecord").toBool());
    EXPECT_TRUE(firstProfile->property("storageName").toString().isEmpty());

    session.dismiss();
    EXPECT_FALSE(session.isPresented());
    // Dismissal keeps the plan and identifier until the next presentation.
    EXPECT_EQ(session.identifier(), first);
    EXPECT_TRUE(session.hasPlan());

    // An invalid QVariant must also clear the plan left by the first presentation; if it were
    // ignored, hasPlan would still be true here.
    session.present(QVariant());
    EXPECT_TRUE(session.isPresented());
    EXPECT_FALSE(session.hasPlan());
    EXPECT_NE(session.identifier(), first);
    EXPECT_TRUE(form.match(session.identifier()).hasMatch());
    EXPECT_NE(session.profile(), firstProfile);
    EXPECT_TRUE(session.profile()->property("offTheRecord").toBool());
}

// QML hands plans over as untyped variants. Both a bare guidance and an optional holding one are
// accepted; a variant of another type, such as the integer 42, or an empty one gives no plan
// instead of an error.
TEST(ResetPlannerSession, TakesAPlanFromQmlOnlyAsAGuidance)
{
    EXPECT_EQ(VelmoraResetPlannerOpener::planFromVariant(QVariant::fromValue(hostPlan())), hostPlan());
    EXPECT_EQ(VelmoraResetPlannerOpener::planFromVariant(QVariant::fromValue(std::optional(hostPlan()))), hostPlan());
    EXPECT_FALSE(VelmoraResetPlannerOpener::planFromVariant(QVariant(42)));
    EXPECT_FALSE(VelmoraResetPlannerOpener::planFromVariant(QVariant()));
}

TEST(ResetPlannerHost, CardKeepsSixteenPointsOfMarginUpToElevenHundredByEightHundred)
{
    // Each side is the area less 32 (16 on both edges), held between 0 and the 1100 by 800 cap. So
    // 800 x 600 gives 768 x 568, 20 x 31 would go negative and gives 0 x 0, and 1132 x 832 reaches
    // the cap exactly.
    const struct {
        QSizeF area;
        QSizeF card;
    } cases[] = {
        {{800, 600}, {768, 568}},
        {{20, 31}, {0, 0}},
        {{32, 32}, {0, 0}},
        {{5000, 3000}, {1100, 800}},
        {{1132, 832}, {1100, 800}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reset_planner_host::cardSize(c.area), c.card) << c.area.width() << "x" << c.area.height();
}

// A host over a tap target, with a nested host inside; the target opens the planner.
const QByteArray kNestedHosts = R"(
import QtQuick
import Velmora.ResetPlanner
import Velmora.ResetViews
ResetPlannerDialogHost {
    id: root
    objectName: "outer"
    anchors.fill: parent
    property int taps: 0
    ResetPlannerDialogHost {
        objectName: "inner"
        anchors.fill: parent
        Rectangle {
            objectName: "target"
            anchors.fill: parent
            color: "#203040"
            TapHandler { onTapped: root.taps += 1 }
            function open(plan) { VelmoraResetPlanner.open(plan) }
        }
    }
}
)";

// Nested hosts must act as one: a call made inside the inner host reaches the outer one, which
// alone becomes presented. Clicks before, during and after the dialog show when the content
// underneath is reachable.
TEST(ResetPlannerHost, OnlyTheOutermostHostPresentsAndCoversItsContent)
{
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kNestedHosts, {}, QSize(640, 480))) << view.errors().join(u'\n').toStdString();
    auto* outer = qobject_cast<VelmoraResetPlannerHost*>(view.find(u"outer"_qs));
    auto* inner = qobject_cast<VelmoraResetPlannerHost*>(view.find(u"inner"_qs));
    ASSERT_TRUE(outer && inner);
    EXPECT_TRUE(outer->isActive());
    EXPECT_FALSE(inner->isActive());

    // Baseline: with nothing presented, a click passes through both hosts to the target.
    view.click({100, 100});
    EXPECT_EQ(view.root()->property("taps").toInt(), 1);

    // A nil plan still opens the dialog, with the unavailable placeholder.
    QMetaObject::invokeMethod(view.find(u"target"_qs), "open", Q_ARG(QVariant, QVariant()));
    EXPECT_TRUE(outer->session()->isPresented());
    EXPECT_FALSE(inner->session()->isPresented());
    ASSERT_TRUE(runEventLoopUntil([&] { return view.find(u"ResetPlannerChart"_qs) != nullptr; }));
    // A count of one rules out the inner host building a second card of its own.
    EXPECT_EQ(view.root()->findChildren<QQuickItem*>(u"ResetPlannerChart"_qs).size(), 1);
    QQuickItem* card = view.find(u"ResetPlannerChart"_qs);
    // 640 - 32 = 608 and 480 - 32 = 448, which leaves the card's corner at (16, 16).
    EXPECT_EQ(card->size(), QSizeF(608, 448));
    EXPECT_EQ(card->mapToScene({0, 0}), QPointF(16, 16));
    ASSERT_TRUE(runEventLoopUntil([&] { return view.find(u"ResetPlannerUnavailable"_qs)->childItems().size() == 1; }));
    // With no plan the web view's loader stays empty, so no web page is created for the
    // placeholder.
    EXPECT_EQ(view.find(u"ResetPlannerWebView"_qs)->childItems().size(), 0);
    view.saveScreenshot(u"reset_planner_unavailable"_qs);

    // The content below takes no clicks while the planner shows; a tap on the dimmer dismisses.
    view.click({8, 8});
    // The point (8, 8) lies inside the 16-point margin, so the click lands beside the card. The
    // count staying at 1 shows that the dismissing click is not also passed down to the target.
    EXPECT_EQ(view.root()->property("taps").toInt(), 1);
    EXPECT_FALSE(outer->session()->isPresented());
    view.click({100, 100});
    EXPECT_EQ(view.root()->property("taps").toInt(), 2);
}

// Content behind the planner: an item inside the inner host, one put under it only later, and one
// outside every host.
const QByteArray kBackgroundContent = R"(
import QtQuick
import Velmora.ResetPlanner
import Velmora.ResetViews
Item {
    anchors.fill: parent
    ResetPlannerDialogHost {
        objectName: "outer"
        anchors.fill: parent
        ResetPlannerDialogHost {
            id: inner
            objectName: "inner"
            anchors.fill: parent
            Rectangle {
                objectName: "behind"
                anchors.fill: parent
                color: "#203040"
                opacity: VelmoraResetPlanner.backgroundContentOpacity
            }
        }
    }
    Item {
        id: elsewhere
        Rectangle {
            objectName: "moved"
            width: 10
            height: 10
            opacity: VelmoraResetPlanner.backgroundContentOpacity
        }
    }
    function moveIn() { elsewhere.parent = inner }
}
)";

// Follows the attached background opacity through present, reparent, dismiss and present again.
// The values are read right after each call with no event loop in between, so the bindings have to
// update synchronously.
TEST(ResetPlannerHost, ContentBehindThePlannerIsTransparentWhileTheOutermostHostPresents)
{
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kBackgroundContent, {}, QSize(640, 480))) << view.errors().join(u'\n').toStdString();
    auto* outer = qobject_cast<VelmoraResetPlannerHost*>(view.find(u"outer"_qs));
    QQuickItem* behind = view.find(u"behind"_qs);
    QQuickItem* moved = view.find(u"moved"_qs);
    ASSERT_TRUE(outer && behind && moved);
    EXPECT_EQ(behind->opacity(), 1);
    EXPECT_EQ(moved->opacity(), 1);

    outer->openResetPlanner(std::nullopt);
    EXPECT_EQ(behind->opacity(), 0);
    // Outside every host nothing is presented over the item, until it is moved under one.
    EXPECT_EQ(moved->opacity(), 1);
    // The move changes the parent of the item's own parent, not of the item itself. The opacity
    // can drop to 0 only if the host lookup notices changes further up the visual tree, and picks
    // up a host that is already presenting.
    QMetaObject::invokeMethod(view.root(), "moveIn");
    EXPECT_EQ(moved->opacity(), 0);

    outer->session()->dismiss();
    EXPECT_EQ(behind->opacity(), 1);
    EXPECT_EQ(moved->opacity(), 1);
    // The second presentation shows that the moved item keeps following its new host, rather than
    // having read the state once on arrival.
    outer->openResetPlanner(hostPlan());
    EXPECT_EQ(behind->opacity(), 0);
    EXPECT_EQ(moved->opacity(), 0);
}

TEST(ResetPlannerHost, CloseControlAndEscapeDismiss)
{
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource("import QtQuick\nimport Velmora.ResetPlanner\n"
                                "ResetPlannerDialogHost { anchors.fill: parent; Item { anchors.fill: parent } }",
                                {}, QSize(640, 480)))
        << view.errors().join(u'\n').toStdString();
    auto* host = qobject_cast<VelmoraResetPlannerHost*>(view.root());
    host->session()->present(QVariant());
    ASSERT_TRUE(runEventLoopUntil([&] { return view.find(u"ResetPlannerClose"_qs) != nullptr; }));
    QQuickItem* close = view.find(u"ResetPlannerClose"_qs);
    // The close control takes focus as the dialog opens.
    EXPECT_TRUE(close->hasActiveFocus());
    // 44 by 44, 30 points from the card's top and 44 from its trailing edge.
    EXPECT_EQ(close->size(), QSizeF(44, 44));
    // The card spans x from 16 to 624, so the control's left edge is 624 - 44 - 44 = 536 and its
    // top is 16 + 30 = 46.
    EXPECT_EQ(close->mapToScene({0, 0}), QPointF(16 + 608 - 44 - 44, 16 + 30));
    // (22, 22) is the middle of the 44 by 44 control, mapped to scene coordinates for the click.
    view.click(close->mapToScene({22, 22}));
    EXPECT_FALSE(host->session()->isPresented());

    host->session()->present(QVariant());
    ASSERT_TRUE(runEventLoopUntil([&] { return view.find(u"ResetPlannerClose"_qs) != nullptr; }));
    // The key goes to the window, which passes it to the item with focus. sendEvent delivers it
    // before returning and takes no ownership, so an event on the stack is fine and the result can
    // be checked at once.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(view.window(), &press);
    EXPECT_FALSE(host->session()->isPresented());
}

// The pacing guidance surface opens the planner of the host above it with its guidance; without
// usable usage it opens the planner without a plan; without a host a tap does nothing.
TEST(ResetPlannerHost, GuidanceSurfaceOpensThePlannerWithItsPlan)
{
    const std::int64_t now = 1800000000;
    // The clock is built from milliseconds, while the sample inputs and the guidance take seconds,
    // hence the factor of 1000. Being static, it outlives the view whose models are given it.
    static ManualClock clock(now * 1000);
    const QByteArray qml = "import QtQuick\nimport Velmora.ResetPlanner\nimport Velmora.ResetViews\n"
                           "Item { anchors.fill: parent\n"
                           "ResetPlannerDialogHost { objectName: \"host\"; width: 400; height: 300\n"
                           "  ResetGuidanceSurface { objectName: \"hosted\"; anchors.fill: parent; family: 1 } }\n"
                           "ResetGuidanceSurface { objectName: \"alone\"; x: 420; width: 165; height: 165; family: 0 } }";
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(qml, {}, QSize(600, 320))) << view.errors().join(u'\n').toStdString();
    auto* host = qobject_cast<VelmoraResetPlannerHost*>(view.find(u"host"_qs));
    ASSERT_TRUE(host);
    const ResetSurfaceInputs inputs{codex_usage_snapshot::sample(now), CodexRaceToReset::previewCredits(double(now)),
                                    std::nullopt, AgentProvider::codex};
    // Both surfaces get identical, usable inputs, so the one difference between them is whether a
    // host sits above.
    for (const char* name : {"hosted", "alone"}) {
        auto* model = view.find(QLatin1String(name))->findChild<VelmoraResetGuidanceModel*>();
        ASSERT_TRUE(model);
        model->setClock(clock);
        model->setInputs(inputs);
    }
    // Built from the same inputs and the same instant as the models, so the whole plan can be
    // compared for equality.
    const auto expected = CodexResetGuidance::make(inputs.usage, inputs.credits, AgentProvider::codex, double(now));
    ASSERT_TRUE(expected);

    view.click({200, 150});
    ASSERT_TRUE(host->session()->isPresented());
    EXPECT_EQ(host->session()->plan(), expected);
    host->session()->dismiss();

    // The session still holds the earlier plan after dismissal, so this also shows that opening
    // without usage replaces it with none.
    view.find(u"hosted"_qs)->findChild<VelmoraResetGuidanceModel*>()->setInputs({});
    view.click({200, 150});
    EXPECT_TRUE(host->session()->isPresented());
    EXPECT_FALSE(host->session()->hasPlan());
    host->session()->dismiss();

    // (500, 80) falls on the lone surface, which covers x 420 to 585 and y 0 to 165. The host was
    // dismissed just before, so a tap that wrongly reached it would show up as presented.
    view.click({500, 80});
    EXPECT_FALSE(host->session()->isPresented());
}

// The real page in the web engine: it loads from the planner scheme alone and asks for nothing
// outside it; the plan's credit shows its expiry.
TEST(ResetPlannerPage, LoadsFromThePlannerSchemeAndRequestsNothingElse)
{
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource("import QtQuick\nimport Velmora.ResetPlanner\n"
                                "ResetPlannerDialogHost { anchors.fill: parent; Item { anchors.fill: parent } }",
                                {}, QSize(900, 700)))
        << view.errors().join(u'\n').toStdString();
    auto* host = qobject_cast<VelmoraResetPlannerHost*>(view.root());
    host->session()->present(QVariant::fromValue(hostPlan()));
    ASSERT_TRUE(runEventLoopUntil([&] { return view.find(u"ResetPlannerWebView"_qs) != nullptr; }));
    // This item is a loader; the web view appears later as its first child, and is then driven
    // through property names and invokeMethod.
    QQuickItem* loader = view.find(u"ResetPlannerWebView"_qs);
    ASSERT_TRUE(runEventLoopUntil([&] { return !loader->childItems().isEmpty(); }));
    QObject* web = loader->childItems().first();
    // Start-up of the web engine is slow on a loaded machine.
    ASSERT_TRUE(runEventLoopUntil([&] { return web->property("loadProgress").toInt() == 100
                                               && !web->property("loading").toBool(); },
                                  std::chrono::seconds(120)));
    // The script runs asynchronously, so its answer comes back through the page title: each poll
    // copies the expiry text there and reads the title as it stands, often the result of an
    // earlier round. The fallback to an empty object keeps the script from throwing while the
    // element does not exist yet.
    QString expiry;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            QMetaObject::invokeMethod(web, "runJavaScript", Q_ARG(QString, u"document.title = (document.querySelector('.native-reset-expiry') || {}).textContent || ''"_qs));
            expiry = web->property("title").toString();
            return expiry.startsWith(u"Expires "_qs);
        },
        std::chrono::seconds(60)))
        << expiry.toStdString();

    const auto requests = host->session()->requestGuard()->requests();
    // An empty log would let the loop below pass without checking anything.
    ASSERT_FALSE(requests.isEmpty());
    QStringList seen;
    for (const auto& request : requests) {
        seen << request.url.toString();
        EXPECT_TRUE(reset_planner_scheme::isPlannerUrl(request.url)) << request.url.toString().toStdString();
        EXPECT_FALSE(request.blocked) << request.url.toString().toStdString();
    }
    // Seeing both the document and its script in the log shows that the guard records subresources
    // as well as the page itself.
    EXPECT_TRUE(seen.contains(u"velmora-planner://reset-planner/dialog.html"_qs)) << seen.join(u' ').toStdString();
    EXPECT_TRUE(seen.contains(u"velmora-planner://reset-planner/planning.js"_qs)) << seen.join(u' ').toStdString();

    // A navigation away from the document is refused.
    auto* pageModel = view.root()->findChild<VelmoraResetPlannerPageModel*>();
    ASSERT_TRUE(pageModel);
    QMetaObject::invokeMethod(web, "runJavaScript", Q_ARG(QString, u"location.href = 'https://example.com/'"_qs));
    ASSERT_TRUE(runEventLoopUntil([&] { return pageModel->refusedNavigations() > 0; }, std::chrono::seconds(30)));
    // The refusal must also leave the planner document in place, not just raise the counter.
    EXPECT_EQ(web->property("url").toUrl(), QUrl(u"velmora-planner://reset-planner/dialog.html"_qs));
}

} // namespace
} // namespace velmora
