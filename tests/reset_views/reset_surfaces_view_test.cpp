#include "VelmoraRelay/model/codex_rate_limit_results.h"
#include "VelmoraRelay/model/codex_usage_sample.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/minute_timeline.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/published_state/velmora_published_state.h"
#include "VelmoraRelay/reset/codex_race_to_reset.h"
#include "VelmoraRelay/reset_views/velmora_reset_card_models.h"
#include "VelmoraRelay/reset_views/reset_drawing.h"
#include "VelmoraRelay/reset_views/velmora_reset_surface_model.h"
#include "VelmoraRelay/view_kit/velmora_minute_timer.h"

#include "model/english_language_scope.h"
#include "reset/reset_test_support.h"
#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickPaintedItem>

#include <functional>
#include <memory>

using namespace velmora;
using namespace velmora::reset_test;
using velmora::test_support::EnglishLanguageScope;
using velmora::testing::QmlOffscreen;

namespace {

enum class State { empty, typical, extreme, expired };

const char* stateName(State state)
{
    switch (state) {
    case State::empty:
        return "empty";
    case State::typical:
        return "typical";
    case State::extreme:
        return "extreme";
    case State::expired:
        return "expired";
    }
    return "";
}

// The inputs of each state at kNow: nothing known; the sample usage with a few credits; a hundred
// credits, the earliest expiring within a minute; every listed credit expired.
std::optional<ResetSurfaceInputs> inputs(State state)
{
    const auto usage = codex_usage_snapshot::sample(kNow);
    switch (state) {
    case State::empty:
        return std::nullopt;
    case State::typical:
        return ResetSurfaceInputs{usage,
                                  currentCredits(3, {credit(kNow + 30 * kHour), credit(kNow + 2 * kDay + 5 * kHour),
                                                     credit(kNow + 9 * kDay)}),
                                  std::nullopt, AgentProvider::codex};
    case State::extreme: {
        QList<CodexResetCredit> rows{credit(kNow + 40)};
        for (int i = 1; i < 100; ++i)
            rows.append(credit(kNow + i * 7 * kHour));
        return ResetSurfaceInputs{usage, currentCredits(100, rows), std::nullopt, AgentProvider::codex};
    }
    case State::expired:
        return ResetSurfaceInputs{usage, currentCredits(2, {credit(kNow - kHour), credit(kNow - kDay)}), std::nullopt,
                                  AgentProvider::codex};
    }
    return std::nullopt;
}

struct Surface {
    const char* file;
    // The root item's object name.
    const char* name;
};

// Loads a surface on the window's dark canvas, 16 points in, and gives its view model the state.
template <class Model>
Model* load(QmlOffscreen& view, const Surface& surface, QSize size, int family, State state, const Clock& clock)
{
    const QByteArray qml = QByteArray("import QtQuick\nimport Velmora.ViewKit\nimport Velmora.ResetViews\n"
                                      "Rectangle { color: VelmoraPalette.canvas\n")
                           + surface.file + " { anchors.fill: parent; anchors.margins: 16; "
                           + "family: " + QByteArray::number(family) + " } }";
    velmora_symbol_image::install(view.engine());
    if (!view.loadSource(qml, {}, size)) {
        ADD_FAILURE() << view.errors().join(u'\n').toStdString();
        return nullptr;
    }
    auto* root = view.find(QString::fromLatin1(surface.name));
    if (!root) {
        ADD_FAILURE() << "no surface " << surface.name;
        return nullptr;
    }
    auto* model = root->findChild<Model*>();
    if (!model) {
        ADD_FAILURE() << "no view model";
        return nullptr;
    }
    model->setClock(clock);
    model->setTimeZone(QTimeZone::utc());
    if (const auto given = inputs(state))
        model->setInputs(*given);
    else
        model->setInputs({});
    return model;
}

QString shot(QmlOffscreen& view, const char* surface, const char* size, State state)
{
    return view.saveScreenshot(QStringLiteral("reset_views_%1_%2_%3").arg(QLatin1String(surface), QLatin1String(size),
                                                                          QLatin1String(stateName(state))));
}

ManualClock& clockAtNow()
{
    static ManualClock clock(kNow * 1000);
    return clock;
}

bool visible(QmlOffscreen& view, const char* name)
{
    auto* item = view.find(QString::fromLatin1(name));
    return item && item->isVisible();
}

TEST(ResetSurfacesViewTest, RaceToResetInEveryState)
{
    EnglishLanguageScope english;
    struct Case {
        State state;
        bool plan;
        QString headlineOrCountdown;
        QString status;
    };
    const Case cases[] = {
        {State::empty, false, QStringLiteral("Waiting for credits"), {}},
        {State::typical, true, QStringLiteral("1d 6h"), QStringLiteral("Aim for 45% / day")},
        {State::extreme, true, QStringLiteral("1m"), QStringLiteral("Redemption buffer")},
        {State::expired, false, QStringLiteral("Refresh credits"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(stateName(c.state));
        QmlOffscreen view;
        auto* model = load<VelmoraRaceToResetModel>(view, {"VelmoraRaceToResetView", "RaceToResetSurface"}, QSize(396, 414), 2, c.state,
                                                     clockAtNow());
        ASSERT_TRUE(model);
        // Layouts settle when a frame is drawn: take the screenshot before reading geometry.
        EXPECT_FALSE(shot(view, "race", "large", c.state).isEmpty());
        const auto card = model->card();
        EXPECT_EQ(card.value("hasPlan").toBool(), c.plan);
        EXPECT_EQ(visible(view, "raceToResetPlan"), c.plan);
        EXPECT_EQ(visible(view, "raceToResetNoPlan"), !c.plan);
        if (c.plan) {
            EXPECT_EQ(view.find("raceToResetCountdown")->property("text").toString(), c.headlineOrCountdown);
            EXPECT_EQ(card.value("statusLine").toString().toStdString(), c.status.toStdString());
            // The track fills the card's width; "Now" stays clear of the start label.
            auto* track = view.find("raceToResetTrack");
            EXPECT_DOUBLE_EQ(track->width(), 364);
            EXPECT_GE(view.find("raceToResetNowLabel")->x(), 88);
            EXPECT_TRUE(visible(view, "raceToResetBottomRow"));
            EXPECT_TRUE(visible(view, "raceToResetGuidance"));
            EXPECT_NE(qobject_cast<QQuickPaintedItem*>(view.find("raceToResetTrackDrawing")), nullptr);
        } else {
            EXPECT_EQ(view.find("raceToResetHeadline")->property("text").toString(), c.headlineOrCountdown);
            EXPECT_TRUE(visible(view, "raceToResetDetail"));
            // The checkered flag at 30 points, drawn by the symbol provider (1: Image.Ready).
            auto* flag = view.find("raceToResetFlag");
            ASSERT_NE(flag, nullptr);
            EXPECT_TRUE(flag->isVisible());
            EXPECT_DOUBLE_EQ(flag->width(), 30);
            EXPECT_DOUBLE_EQ(flag->height(), 30);
            EXPECT_EQ(flag->property("status").toInt(), 1);
        }
    }
    // A compact, wide card (a medium widget) keeps everything on one screen in every state.
    for (const auto state : {State::empty, State::typical, State::extreme, State::expired}) {
        SCOPED_TRACE(stateName(state));
        QmlOffscreen view;
        ASSERT_TRUE(load<VelmoraRaceToResetModel>(view, {"VelmoraRaceToResetView", "RaceToResetSurface"}, QSize(396, 202), 1,
                                                  state, clockAtNow()));
        EXPECT_FALSE(shot(view, "race", "medium", state).isEmpty());
        auto* root = view.find("RaceToResetSurface");
        for (const char* name : {"raceToResetHeadline", "raceToResetCountdown", "raceToResetTrack"}) {
            auto* item = view.find(QString::fromLatin1(name));
            if (!item || !item->isVisible())
                continue;
            const QRectF rect = item->mapRectToItem(root, QRectF(0, 0, item->width(), item->height()));
            EXPECT_LE(rect.bottom(), root->height() + 0.5) << name;
        }
    }
    // A compact, narrow card leaves the detail out without a plan, and the guidance with one.
    for (const auto state : {State::empty, State::typical, State::extreme, State::expired}) {
        QmlOffscreen view;
        ASSERT_TRUE(load<VelmoraRaceToResetModel>(view, {"VelmoraRaceToResetView", "RaceToResetSurface"}, QSize(202, 202), 0, state,
                                                  clockAtNow()));
        EXPECT_FALSE(shot(view, "race", "small", state).isEmpty());
        EXPECT_FALSE(visible(view, "raceToResetDetail") || visible(view, "raceToResetGuidance"));
        EXPECT_FALSE(visible(view, "raceToResetBottomRow"));
        // The track sits below the countdown's caption, never over it.
        if (state == State::typical) {
            auto* caption = view.find("raceToResetCountdownCaption");
            auto* track = view.find("raceToResetTrack");
            EXPECT_GE(track->mapToScene({0, -7}).y(), caption->mapToScene({0, caption->height()}).y());
        }
    }
}

TEST(ResetSurfacesViewTest, PacingGuidanceInEveryState)
{
    EnglishLanguageScope english;
    struct Case {
        State state;
        bool guidance;
    };
    // Credits that cannot be planned (a hundred, or all expired) leave guidance without redemptions.
    const Case cases[] = {{State::empty, false}, {State::typical, true}, {State::extreme, true}, {State::expired, true}};
    for (const auto& size : {std::pair{"large", 2}, std::pair{"medium", 1}, std::pair{"small", 0}}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << size.first << " " << stateName(c.state));
            QmlOffscreen view;
            const QSize pixels = size.second == 2 ? QSize(396, 414) : size.second == 1 ? QSize(396, 202) : QSize(202, 202);
            auto* model = load<VelmoraResetGuidanceModel>(view, {"ResetGuidanceSurface", "ResetGuidanceWidget"}, pixels,
                                                          size.second, c.state, clockAtNow());
            ASSERT_TRUE(model);
            EXPECT_EQ(model->card().value("hasGuidance").toBool(), c.guidance);
            auto* canvas = view.find("resetGuidanceCanvas");
            EXPECT_EQ(canvas->width(), pixels.width() - 32 - 28);
            EXPECT_FALSE(shot(view, "guidance", size.first, c.state).isEmpty());
        }
    }
}

TEST(ResetSurfacesViewTest, PacingGuidanceWithoutGuidanceSaysWhatCodexNeeds)
{
    EnglishLanguageScope english;
    // What the Codex client publishes while its app-server answers without a signed-in account.
    const CodexUsageSnapshot signedOut = CodexUsageSnapshot::failed(codex_usage_snapshot::signInRequiredText(), kNow - 5);
    struct Case {
        const char* name;
        std::optional<CodexUsageSnapshot> usage;
        AgentProvider provider;
        const char* line;
        const char* spoken;
    };
    const Case cases[] = {
        {"signed out", signedOut, AgentProvider::codex, "Codex \u00B7 Sign in", "Pacing Guidance, Codex \u00B7 Sign in"},
        {"no usage", std::nullopt, AgentProvider::codex, "Connect Codex", "Pacing Guidance, connect Codex"},
        {"another failure", CodexUsageSnapshot::failed(QStringLiteral("Codex stopped responding. Try again."), kNow - 5),
         AgentProvider::codex, "Connect Codex", "Pacing Guidance, connect Codex"},
        {"another provider", signedOut, AgentProvider::claude, "Codex only", "Pacing Guidance, connect Codex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmlOffscreen view;
        auto* model = load<VelmoraResetGuidanceModel>(view, {"ResetGuidanceSurface", "ResetGuidanceWidget"},
                                                      QSize(396, 414), 2, State::empty, clockAtNow());
        ASSERT_TRUE(model);
        model->setInputs(ResetSurfaceInputs{c.usage, std::nullopt, std::nullopt, c.provider});
        const QVariantMap card = model->card();
        EXPECT_FALSE(card.value("hasGuidance").toBool());
        const QList<ResetText> texts = card.value("drawing").value<ResetDrawing>().all<ResetText>();
        ASSERT_EQ(texts.size(), 1);
        EXPECT_EQ(texts.first().text, QString::fromUtf8(c.line));
        EXPECT_EQ(card.value("accessibilityLabel").toString(), QString::fromUtf8(c.spoken));
    }
}

// On a page the surface is for the provider the page's displayed state shows (the one its usage
// comes from), whatever Codex usage the published state keeps: another provider's page says the
// guidance is for Codex only, Codex's asks for Codex, and the line follows a change of provider.
TEST(ResetSurfacesViewTest, PacingGuidanceOnAPageIsForTheProviderItsStateShows)
{
    EnglishLanguageScope english;
    ManualClock clock(kNow * 1000);
    VelmoraPublishedState published;
    published.setEnabledProviders({AgentProvider::codex, AgentProvider::claude});
    published.setUsageByProvider(
        {{AgentProvider::codex, CodexUsageSnapshot::unavailable(QStringLiteral("Waiting for Codex account usage."), kNow)}});
    const auto shows = [&](AgentProvider provider) {
        VelmoraContentState::Details details;
        details.usage = CodexUsageSnapshot::unavailable(provider, QStringLiteral("Nothing reported"), kNow);
        details.generatedAtEpochSeconds = kNow;
        published.setDisplayedState(VelmoraContentState({}, {}, details));
    };
    shows(AgentProvider::claude);
    VelmoraResetGuidanceModel model;
    model.setClock(clock);
    model.setWidth(396);
    model.setHeight(414);
    model.setPublishedState(&published);
    const auto line = [&] {
        const QList<ResetText> texts = model.card().value("drawing").value<ResetDrawing>().all<ResetText>();
        return texts.size() == 1 ? texts.first().text : QStringLiteral("%1 lines").arg(texts.size());
    };
    EXPECT_EQ(line().toStdString(), "Codex only");
    shows(AgentProvider::codex);
    EXPECT_EQ(line().toStdString(), "Connect Codex");
    shows(AgentProvider::claude);
    EXPECT_EQ(line().toStdString(), "Codex only");
}

TEST(ResetSurfacesViewTest, CreditScheduleInEveryState)
{
    EnglishLanguageScope english;
    struct Case {
        State state;
        int family;
        QSize size;
        QString arrangement;
        bool hero;
        int rows;
        bool more;
    };
    const Case cases[] = {
        {State::empty, 2, QSize(396, 414), QStringLiteral("regular"), false, 0, false},
        {State::typical, 2, QSize(396, 414), QStringLiteral("regular"), true, 2, false},
        {State::extreme, 2, QSize(396, 414), QStringLiteral("regular"), true, 4, true},
        {State::expired, 2, QSize(396, 414), QStringLiteral("regular"), false, 0, false},
        {State::typical, 1, QSize(396, 202), QStringLiteral("wide"), true, 2, false},
        {State::extreme, 0, QSize(202, 202), QStringLiteral("compact"), false, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << stateName(c.state) << " " << c.family);
        QmlOffscreen view;
        auto* model = load<VelmoraResetCreditScheduleModel>(view, {"ResetCreditScheduleSurface", "ResetCreditScheduleSurface"}, c.size,
                                                            c.family, c.state, clockAtNow());
        ASSERT_TRUE(model);
        const char* family = c.family == 2 ? "large" : c.family == 1 ? "medium" : "small";
        EXPECT_FALSE(shot(view, "schedule", family, c.state).isEmpty());
        const auto card = model->card();
        EXPECT_EQ(card.value("arrangement").toString(), c.arrangement);
        EXPECT_EQ(visible(view, "resetCreditHero"), c.hero);
        EXPECT_EQ(card.value("rows").toList().size(), c.rows);
        EXPECT_EQ(visible(view, "resetCreditMore"), c.more);
        // The header's calendar symbol is drawn.
        auto* symbol = view.find("widgetHeaderSymbol");
        ASSERT_NE(symbol, nullptr);
        EXPECT_TRUE(symbol->isVisible());
        EXPECT_GT(symbol->width(), 0);
        EXPECT_EQ(symbol->property("status").toInt(), 1);
        // Rows never reach below the body.
        auto* body = view.find("resetCreditBody");
        auto* rows = view.find("resetCreditRows");
        if (c.rows > 0) {
            EXPECT_LE(rows->y() + rows->height(), body->height() + 0.5);
        }
    }
}

} // namespace

TEST(ResetSurfacesViewTest, TheWidgetFormsPadTheSurfacesThatDrawEdgeToEdge)
{
    EnglishLanguageScope english;
    const struct {
        VelmoraSurfaceID surface;
        const char* host;
        const char* inner;
    } cases[] = {
        {VelmoraSurfaceID::raceToReset, "RaceToResetWidget", "RaceToResetSurface"},
        {VelmoraSurfaceID::resetCreditExpiry, "ResetCreditScheduleWidget", "ResetCreditScheduleSurface"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const QUrl url = resetWidgetViewURL(c.surface);
        ASSERT_TRUE(url.toString().endsWith(QString::fromLatin1(c.host) + QStringLiteral(".qml")));
        QmlOffscreen view;
        velmora_symbol_image::install(view.engine());
        const QByteArray qml = QByteArray("import QtQuick\nimport Velmora.ResetViews\nItem { ") + c.host + " { anchors.fill: parent } }";
        ASSERT_TRUE(view.loadSource(qml, {}, QSize(170, 170))) << view.errors().join(u'\n').toStdString();
        QQuickItem* inner = view.find(QString::fromLatin1(c.inner));
        ASSERT_NE(inner, nullptr);
        const QRectF frame = inner->mapRectToScene(QRectF(0, 0, inner->width(), inner->height()));
        // Inside the widget margins on every side, with room left to draw.
        EXPECT_GT(frame.left(), 0);
        EXPECT_GT(frame.top(), 0);
        EXPECT_LT(frame.right(), 170);
        EXPECT_LT(frame.bottom(), 170);
        EXPECT_GT(frame.width(), 100);
    }
    // The cards that pad themselves, and the guidance, are shown as they are.
    for (VelmoraSurfaceID surface : {VelmoraSurfaceID::resetSignal, VelmoraSurfaceID::resetCredits, VelmoraSurfaceID::resetGuidance})
        EXPECT_EQ(resetWidgetViewURL(surface), resetSurfaceViewURL(surface));
    EXPECT_TRUE(resetWidgetViewURL(VelmoraSurfaceID::paceCompare).isEmpty());
}

// The minute tick lays the chart out again; when the picture is the one on screen, nothing is
// painted (each repaint is a pass of the rasteriser over the whole chart); new inputs still paint.
TEST(ResetSurfacesViewTest, ATickThatLaysOutTheSameChartPaintsNothing)
{
    EnglishLanguageScope english;
    struct Case {
        Surface surface;
        const char* canvas;
    };
    const Case cases[] = {{{"ResetGuidanceSurface", "ResetGuidanceWidget"}, "resetGuidanceCanvas"},
                          {{"VelmoraRaceToResetView", "RaceToResetSurface"}, "raceToResetTrackDrawing"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surface.file);
        QmlOffscreen view;
        ManualClock clock(kNow * 1000);
        auto* model = load<VelmoraResetSurfaceModel>(view, c.surface, QSize(396, 414), 2, State::typical, clock);
        ASSERT_TRUE(model);
        auto* canvas = qobject_cast<VelmoraResetDrawingItem*>(view.find(QString::fromLatin1(c.canvas)));
        ASSERT_NE(canvas, nullptr);
        view.grab();
        const int painted = canvas->paintCount();
        ASSERT_GT(painted, 0);
        int cardChanges = 0;
        QObject::connect(model, &VelmoraResetSurfaceModel::cardChanged, model, [&] { ++cardChanges; });

        model->tick();
        view.grab();
        EXPECT_EQ(cardChanges, 0) << "the same time laid out again is a new card";
        EXPECT_EQ(canvas->paintCount(), painted);

        // Other credits: a new chart, painted once.
        model->setInputs(*inputs(State::extreme));
        view.grab();
        EXPECT_EQ(cardChanges, 1);
        EXPECT_EQ(canvas->paintCount(), painted + 1);
    }
}

// Built from QML, a view model is given its inputs one binding at a time; its card is computed
// from all of them at the end and handed out once, and an input set afterwards still recomputes it
// at once. Each card equals the one of a model given the same inputs from C++.
TEST(ResetSurfacesViewTest, AModelBuiltFromQmlHandsOutTheCardOfAllItsInputsOnce)
{
    EnglishLanguageScope english;
    struct Case {
        const char* type;
        std::function<std::unique_ptr<VelmoraResetSurfaceModel>()> twin;
    };
    const Case cases[] = {
        {"VelmoraRaceToResetModel", [] { return std::make_unique<VelmoraRaceToResetModel>(); }},
        {"VelmoraResetGuidanceModel", [] { return std::make_unique<VelmoraResetGuidanceModel>(); }},
        {"VelmoraResetCreditScheduleModel", [] { return std::make_unique<VelmoraResetCreditScheduleModel>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        QmlOffscreen view;
        velmora_symbol_image::install(view.engine());
        ManualClock clock(kNow * 1000);
        QQmlComponent component(&view.engine());
        component.setData(QByteArray("import QtQuick\nimport Velmora.ResetViews\n"
                                     "Item { id: root; property real w: 396; property real h: 202; property int fam: 1\n"
                                     "property int cardChanges: 0\n")
                              + c.type
                              + " { objectName: \"model\"; sample: true; family: root.fam; width: root.w; "
                                "height: root.h; onCardChanged: root.cardChanges++ } }",
                          QUrl(QStringLiteral("qrc:/reset_model_test.qml")));
        std::unique_ptr<QObject> root(component.beginCreate(view.engine().rootContext()));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        auto* model = root->findChild<VelmoraResetSurfaceModel*>(QStringLiteral("model"));
        ASSERT_NE(model, nullptr);
        model->setClock(clock);
        model->setTimeZone(QTimeZone::utc());
        component.completeCreate();

        const auto twinCard = [&](qreal width, qreal height, int family) {
            auto twin = c.twin();
            twin->setClock(clock);
            twin->setTimeZone(QTimeZone::utc());
            twin->setSample(true);
            twin->setFamily(family);
            twin->setWidth(width);
            twin->setHeight(height);
            return twin->card();
        };
        EXPECT_LE(root->property("cardChanges").toInt(), 1);
        EXPECT_EQ(model->card(), twinCard(396, 202, 1));

        root->setProperty("cardChanges", 0);
        root->setProperty("w", 202);
        EXPECT_EQ(root->property("cardChanges").toInt(), 1);
        EXPECT_EQ(model->card(), twinCard(202, 202, 1));
        EXPECT_NE(model->card(), twinCard(396, 202, 1));
    }
}

// A surface is laid out once it has its area, with every input the file binds (the family, the
// size) in: not at the defaults while it is being built, nor at the empty area it has before its
// host lays it out. Read while it is built, it holds a stand-in card of its kind, laid out once
// for all the surfaces of the kind. The card it shows is the one of its inputs.
TEST(ResetSurfacesViewTest, ASurfaceIsLaidOutOnceItHasItsArea)
{
    EnglishLanguageScope english;
    const Surface surfaces[] = {{"VelmoraRaceToResetView", "RaceToResetSurface"},
                                {"ResetGuidanceSurface", "ResetGuidanceWidget"},
                                {"ResetCreditScheduleSurface", "ResetCreditScheduleSurface"},
                                {"ResetSignalCard", "ResetSignalCard"},
                                {"ResetCreditsCard", "ResetCreditsCard"}};
    // The host sized in its file, or sized after it was built (a layout placing it).
    for (const bool sizedInFile : {true, false}) {
        for (const Surface& surface : surfaces) {
            for (const int family : {0, 2}) {
                SCOPED_TRACE(std::string(surface.file) + " family " + std::to_string(family)
                             + (sizedInFile ? " sized in its file" : " sized after"));
                // The moment held still, so that laying the card out again draws the same moment.
                const QByteArray qml = QByteArray("import QtQuick\nimport Velmora.ViewKit\nimport Velmora.ResetViews\n"
                                                  "Item { VelmoraEnvironment.drawnMoment: ")
                                       + QByteArray::number(qint64(kNow)) + "\n"
                                       + (sizedInFile ? "width: 396; height: 414\n" : "") + surface.file
                                       + " { anchors.fill: parent; anchors.margins: 16; family: "
                                       + QByteArray::number(family) + " } }";
                // The second of two builds: the stand-in of the kind is laid out already.
                for (int build = 0; build < 2; ++build) {
                    QmlOffscreen view;
                    velmora_symbol_image::install(view.engine());
                    ASSERT_TRUE(view.loadSource(qml, {}, QSize(396, 414))) << view.errors().join(u'\n').toStdString();
                    auto* root = view.find(QString::fromLatin1(surface.name));
                    ASSERT_TRUE(root);
                    auto* model = root->findChild<VelmoraResetSurfaceModel*>();
                    ASSERT_TRUE(model);
                    if (build == 0) {
                        EXPECT_LE(model->computations(), 2);
                        continue;
                    }
                    EXPECT_EQ(model->computations(), 1);
                    EXPECT_EQ(model->family(), family);
                    EXPECT_EQ(model->size(), QSizeF(364, 382));
                    // What the view shows is the card of these inputs: laying it out again changes
                    // nothing.
                    EXPECT_FALSE(model->card().isEmpty());
                    EXPECT_EQ(model->computations(), 1);
                    QVariantMap again = model->card();
                    model->setSize(QSizeF(1, 1));
                    model->setSize(QSizeF(364, 382));
                    EXPECT_EQ(model->card(), again);
                }
            }
        }
    }
}

// A host that grows or shrinks in both directions at once (a card laid out again, a window
// resized) gives its surface the new width and height together: the card is laid out once, at the
// new size, not first at the new width with the old height. Each card equals the one the surface
// has when it is built at that size.
TEST(ResetSurfacesViewTest, AHostResizedInBothDirectionsLaysTheCardOutOnce)
{
    EnglishLanguageScope english;
    const Surface surfaces[] = {{"VelmoraRaceToResetView", "RaceToResetSurface"},
                                {"ResetGuidanceSurface", "ResetGuidanceWidget"},
                                {"ResetCreditScheduleSurface", "ResetCreditScheduleSurface"},
                                {"ResetSignalCard", "ResetSignalCard"},
                                {"ResetCreditsCard", "ResetCreditsCard"}};
    const QSize from(396, 414);
    const QSize to(300, 232);
    for (const Surface& surface : surfaces) {
        SCOPED_TRACE(surface.file);
        QmlOffscreen view;
        ManualClock clock(kNow * 1000);
        auto* model = load<VelmoraResetSurfaceModel>(view, surface, from, 2, State::typical, clock);
        ASSERT_TRUE(model);
        view.grab();
        int cardChanges = 0;
        QObject::connect(model, &VelmoraResetSurfaceModel::cardChanged, model, [&] { ++cardChanges; });

        view.root()->setSize(QSizeF(to));
        EXPECT_EQ(cardChanges, 1);
        EXPECT_EQ(model->width(), to.width() - 32);
        EXPECT_EQ(model->height(), to.height() - 32);

        QmlOffscreen built;
        auto* twin = load<VelmoraResetSurfaceModel>(built, surface, to, 2, State::typical, clock);
        ASSERT_TRUE(twin);
        EXPECT_EQ(model->card(), twin->card());
    }
}

// Minute timelines on a manual clock in place of the shared ones, for as long as it lives.
struct TestMinuteTimelines {
    ManualClock clock{kNow * 1000};
    ManualScheduler scheduler{clock};
    MinuteTimelines timelines{clock, scheduler};
    MinuteTimelines* previous = MinuteTimelines::replaceShared(&timelines);
    ~TestMinuteTimelines() { MinuteTimelines::replaceShared(previous); }
};

// The five surfaces in one window are one show: their minute timelines tick together on one wait
// 60 s after it, none waits while the window is hidden, and showing it again starts a new minute.
TEST(ResetSurfacesViewTest, TheSurfacesOfOneShowTickTogetherOnOneWaitAndNothingWaitsWhileHidden)
{
    EnglishLanguageScope english;
    TestMinuteTimelines minutes;
    ManualClock& clock = minutes.clock;
    ManualScheduler& scheduler = minutes.scheduler;
    MinuteTimelines& timelines = minutes.timelines;
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.ResetViews
Grid {
    columns: 3
    ResetSignalCard { width: 170; height: 170 }
    ResetCreditsCard { width: 170; height: 170 }
    ResetGuidanceSurface { width: 170; height: 170 }
    ResetCreditScheduleSurface { width: 170; height: 170 }
    VelmoraRaceToResetView { width: 170; height: 170 }
}
)",
                                {}, QSize(510, 340)))
        << view.errors().join(u'\n').toStdString();
    const QList<VelmoraMinuteTimer*> timers = view.root()->findChildren<VelmoraMinuteTimer*>();
    ASSERT_EQ(timers.size(), 5);
    std::vector<int> ticks(timers.size(), 0);
    for (qsizetype i = 0; i < timers.size(); ++i)
        QObject::connect(timers[i], &VelmoraMinuteTimer::triggered, [&ticks, i] { ++ticks[i]; });
    EXPECT_EQ(timelines.runningFollowers(), 5);
    EXPECT_EQ(timelines.armedWaits(), 1);
    EXPECT_EQ(scheduler.pendingCount(), 1);

    clock.advance(std::chrono::milliseconds(59'999));
    EXPECT_EQ(ticks, std::vector<int>(5, 0));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(ticks, std::vector<int>(5, 1));

    view.window()->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(timelines.runningFollowers(), 0);
    EXPECT_EQ(scheduler.pendingCount(), 0);
    clock.advance(std::chrono::hours(1));
    EXPECT_EQ(ticks, std::vector<int>(5, 1));

    // Shown again: one wait, a minute after this show.
    view.window()->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(timelines.runningFollowers(), 5);
    EXPECT_EQ(timelines.armedWaits(), 1);
    clock.advance(std::chrono::milliseconds(59'999));
    EXPECT_EQ(ticks, std::vector<int>(5, 1));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(ticks, std::vector<int>(5, 2));
}

// At each minute the schedule's card is made again, and its list of rows with it. In the sample
// (the catalog's preview, and the card of a relay with no credits reported) the credits expire a
// fixed time after now, so every row's time moves with the minute: each row keeps its item and
// shows its new time.
TEST(ResetSurfacesViewTest, TheScheduleRowsKeepTheirItemsThroughTheMinuteTicks)
{
    EnglishLanguageScope english;
    TestMinuteTimelines minutes;
    ManualClock& clock = minutes.clock;
    QmlOffscreen view;
    auto* model = load<VelmoraResetCreditScheduleModel>(view, {"ResetCreditScheduleSurface", "ResetCreditScheduleSurface"},
                                                        QSize(396, 414), 2, State::empty, clock);
    ASSERT_TRUE(model);
    model->setSample(true);
    const auto textsOf = [](QQuickItem* row) {
        QStringList texts;
        for (QQuickItem* child : row->childItems())
            if (child->property("text").isValid())
                texts.append(child->property("text").toString());
        return texts;
    };
    QQuickItem* first = view.find("resetCreditRow0");
    QQuickItem* second = view.find("resetCreditRow1");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    QStringList before = textsOf(first) + textsOf(second);
    int cards = 0;
    QObject::connect(model, &VelmoraResetCreditScheduleModel::cardChanged, [&cards] { ++cards; });

    for (int minute = 1; minute <= 2; ++minute) {
        SCOPED_TRACE(minute);
        clock.advance(std::chrono::seconds(60));
        EXPECT_EQ(cards, minute);
        EXPECT_EQ(view.find("resetCreditRow0"), first);
        EXPECT_EQ(view.find("resetCreditRow1"), second);
        const QStringList after = textsOf(first) + textsOf(second);
        EXPECT_EQ(after.size(), before.size());
        EXPECT_NE(after, before);
        const QVariantList rows = model->card().value("rows").toList();
        ASSERT_GE(rows.size(), 2);
        EXPECT_EQ(textsOf(second).value(1), rows.at(1).toMap().value("time").toString());
        before = after;
    }
}
