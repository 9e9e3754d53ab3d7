/*
 * Renders the work value surface and its settings sheet off screen and compares what they show
 * with the view maps behind them. The fixture gives each test a temporary store, a clock held at
 * kNow and a counter of widget reloads. Tests write a choice to the store, load QML, hand the view
 * model that store, the clock and a content state, then read items by object name. The layout test
 * skips QML and calls the view function directly. A grab comes before the items are read after a
 * change, and the reload handler must be put back when a test ends.
 */
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/widgets/velmora_widget_center.h"
#include "VelmoraRelay/work_value/velmora_work_value_settings.h"
#include "VelmoraRelay/work_value/velmora_work_value_view_model.h"

#include "support/language_scope.h"
#include "support/qml_offscreen.h"
#include "work_value/work_value_test_clock.h"

#include <QImage>
#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test_support::LanguageTest;
using velmora::testing::QmlOffscreen;

namespace {

// 2026-10-01 12:00 UTC.

struct Usage {
    // The defaults describe a quarter of the allowance used, current and not a sample. With the
    // codexPro200 rate of $4.80 for 1%, the 75% left makes 75 × 4.80 = $360, the figure several
    // tests expect.
    double used = 0.25;
    CodexUsageAvailability availability = CodexUsageAvailability::current;
    bool isSample = false;
};

// Builds a snapshot with one weekly window, recorded an hour before kNow and resetting a day after
// it. The used fraction goes into both the allowance windows and the detailed windows, so the two
// agree; 10080 minutes are 7 × 24 × 60, one week.
CodexUsageSnapshot viewsUsage(const Usage& spec)
{
    CodexUsageSnapshot s;
    s.generatedAtEpochSeconds = kNow - 3'600;
    s.availability = spec.availability;
    s.isSample = spec.isSample;
    s.allowanceWindows = {{CodexUsageHorizon::week, spec.used}};
    CodexUsageWindow w;
    w.horizon = CodexUsageHorizon::week;
    w.usedFraction = spec.used;
    w.resetAtEpochSeconds = kNow + 86'400;
    w.durationMinutes = 10080;
    s.windows = {w};
    return s;
}

// Puts the first snapshot in the general usage field and the second under the "claude" key. With
// no second argument the map by provider stays as it was default built, so a test that selects
// Claude then has no usage for it.
VelmoraContentState state(std::optional<CodexUsageSnapshot> codex, std::optional<CodexUsageSnapshot> claude = {})
{
    VelmoraContentStateDetails details;
    details.generatedAtEpochSeconds = kNow;
    details.usage = codex;
    if (claude)
        details.usageByProvider = QMap<QString, CodexUsageSnapshot>{{QStringLiteral("claude"), *claude}};
    return VelmoraContentState({}, {}, details);
}

// GoogleTest builds a new fixture for each test, so the reload count starts at zero and the store
// file lies in a directory of its own. Nothing chosen in one test reaches the next.
class WorkValueViewsTest : public LanguageTest {
protected:
    void SetUp() override
    {
        LanguageTest::SetUp();
        store = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("group.json")));
        // The handler is held outside the fixture and captures this, so the previous one is kept
        // here and TearDown puts it back before the fixture is destroyed. Otherwise a later reload
        // would call into a dead object.
        previousReload = VelmoraWidgetCenter::setReloadAllTimelines([this] { ++reloads; });
    }
    void TearDown() override
    {
        VelmoraWidgetCenter::setReloadAllTimelines(previousReload);
        LanguageTest::TearDown();
    }

    // Writes straight to the store, as opposed to the settings' own choosePlan. A failed assertion
    // returns from this helper only; the calling test runs on, already marked as failed.
    void choosePlan(const char* providerRaw, const char* plansJSON)
    {
        ASSERT_TRUE(store->set(velmora_work_value_keys::providerKey(), QString::fromLatin1(providerRaw)));
        ASSERT_TRUE(store->set(velmora_work_value_keys::plansKey(), QString::fromLatin1(plansJSON)));
    }

    // Loads the surface on the dark canvas at `size`, drawing `content`.
    VelmoraWorkValueViewModel* loadSurface(QmlOffscreen& view, QSize size, int family,
                                           const std::optional<VelmoraContentState>& content)
    {
        velmora_symbol_image::install(view.engine());
        const QByteArray qml = "import QtQuick\nimport Velmora.ViewKit\nimport Velmora.WorkValue\n"
                               "Rectangle { color: VelmoraPalette.canvas\n"
                               "WorkValueSurface { anchors.fill: parent; family: "
                               + QByteArray::number(family) + " } }";
        // Fatal assertions need a function that returns void, so failures are recorded with
        // ADD_FAILURE and reported by a null return. Callers must check the pointer before they
        // use it.
        if (!view.loadSource(qml, {}, size)) {
            ADD_FAILURE() << view.errors().join(u'\n').toStdString();
            return nullptr;
        }
        auto* surface = view.find(QStringLiteral("workValueSurface"));
        auto* model = surface ? qobject_cast<VelmoraWorkValueViewModel*>(surface->property("viewModel").value<QObject*>())
                              : nullptr;
        if (!model) {
            ADD_FAILURE() << "no view model";
            return nullptr;
        }
        // The QML creates the model itself, so the test's inputs can only go in after loading. The
        // fixed clock and UTC keep the results independent of the machine's time and zone.
        model->setStore(store);
        model->setClock(clock);
        model->setTimeZone(QTimeZone::utc());
        model->setContentState(content);
        view.grab();
        return model;
    }

    // isVisible is the effective visibility, so an item inside a hidden parent counts as hidden.
    // An item that isn't found also counts as hidden, which means a renamed object name still
    // satisfies a check that something is not shown.
    bool shows(QmlOffscreen& view, const char* name)
    {
        auto* item = view.find(QString::fromLatin1(name));
        return item && item->isVisible();
    }
    // A missing item gives an empty string, so comparing with a non-empty text fails in the normal
    // way and no null pointer is followed.
    QString text(QmlOffscreen& view, const char* name)
    {
        auto* item = view.find(QString::fromLatin1(name));
        return item ? item->property("text").toString() : QString();
    }

    // Members are destroyed in reverse order, so the fixture lets go of the store before the
    // directory that holds its file is removed. The views are locals of the tests and are gone
    // earlier still.
    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> store;
    // The clock counts in milliseconds while kNow is in seconds, hence the factor of 1000.
    ManualClock clock{kNow * 1000};
    int reloads = 0;
    std::function<void()> previousReload;
};

} // namespace

TEST_F(WorkValueViewsTest, TheSurfaceShowsEachStateItsInputsCallFor)
{
    // One flag can stand for several rows: bar also covers the allowance text, and planDetails
    // covers both the plan title and the benchmark line. The estimate flag picks which of two
    // items holds the main text, and the other one must be hidden.
    struct Case {
        const char* name;
        const char* plans;
        std::optional<Usage> usage;
        QSize size;
        int family;
        bool estimate;
        const char* main; // the estimate or the headline
        const char* badge;
        bool bar;
        bool rate;
        bool planDetails;
        bool updated;
    };
    // The rate of 1% ≈ $4.80 gives 75 × 4.80 = 360 for a quarter used, 50 × 4.80 = 240 for the
    // half-used sample, and 0 when all is used. A zero remainder is still an estimate, not a
    // headline. The sample needs no stored plan, and its badge reads EXAMPLE in place of USD. The
    // updated line is expected for the stale case alone.
    const Case cases[] = {
        {"no plan, no usage", "", std::nullopt, {170, 170}, 0, false, "Choose a plan", "USD", false, false, false, false},
        {"usage without a plan", "", Usage{}, {170, 170}, 0, false, "Choose a plan", "USD", true, false, false, false},
        {"plan without usage", R"({"codex":"codexPro200"})", std::nullopt, {364, 382}, 2, false, "Waiting for usage",
         "USD", false, true, true, false},
        {"estimate, compact", R"({"codex":"codexPro200"})", Usage{}, {170, 170}, 0, true, "≈ $360", "USD", true, true,
         false, false},
        {"estimate, roomy and stale", R"({"codex":"codexPro200"})", Usage{0.25, CodexUsageAvailability::stale},
         {364, 382}, 2, true, "≈ $360", "USD", true, true, true, true},
        {"sample usage", "", Usage{0.5, CodexUsageAvailability::current, true}, {364, 382}, 2, true, "≈ $240",
         "EXAMPLE", true, true, true, false},
        {"nothing left", R"({"codex":"codexPlus"})", Usage{1.0}, {364, 382}, 2, true, "≈ $0", "USD", true, true, true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        choosePlan("codex", c.plans);
        QmlOffscreen view;
        // The content state is present even without usage; only the snapshot inside it is absent.
        // "Waiting for usage" is therefore tested with a state that has arrived but carries no
        // usage.
        const std::optional<VelmoraContentState> content =
            state(c.usage ? std::optional(viewsUsage(*c.usage)) : std::nullopt);
        auto* model = loadSurface(view, c.size, c.family, content);
        ASSERT_TRUE(model);
        EXPECT_EQ(shows(view, "workValueEstimate"), c.estimate);
        EXPECT_EQ(shows(view, "workValueHeadline"), !c.estimate);
        EXPECT_EQ(text(view, c.estimate ? "workValueEstimate" : "workValueHeadline"), QString::fromUtf8(c.main));
        EXPECT_EQ(text(view, "workValueBadge"), QLatin1String(c.badge));
        EXPECT_EQ(shows(view, "workValueBar"), c.bar);
        EXPECT_EQ(shows(view, "workValueAllowance"), c.bar);
        EXPECT_EQ(shows(view, "workValueRate"), c.rate);
        EXPECT_EQ(shows(view, "workValuePlanTitle"), c.planDetails);
        EXPECT_EQ(shows(view, "workValueBenchmark"), c.planDetails);
        EXPECT_EQ(shows(view, "workValueUpdated"), c.updated);

        // Every shown row lies inside the surface, the bar's fill is its share of the track, and
        // the spoken text is the model's.
        auto* surface = view.find(QStringLiteral("workValueSurface"));
        for (const char* name : {"workValueHeader", "workValueEstimate", "workValueHeadline", "workValueBar",
                                 "workValueAllowance", "workValueRate", "workValuePlanTitle", "workValueBenchmark",
                                 "workValueUpdated"}) {
            auto* item = view.find(QString::fromLatin1(name));
            if (!item || !item->isVisible())
                continue;
            // Rows sit in nested items, so their rectangles are mapped to the surface before
            // comparison. Only the top and bottom are checked; the half pixel at the bottom allows
            // for rounding in the layout.
            const QRectF r = item->mapRectToItem(surface, QRectF(0, 0, item->width(), item->height()));
            EXPECT_GE(r.top(), 0) << name;
            EXPECT_LE(r.bottom(), surface->height() + 0.5) << name;
        }
        // The fill shows what is left, not what is used: with 0.25 used it spans 75% of the track,
        // and with 1.0 used its width is zero although the bar itself stays visible.
        if (c.bar) {
            const double track = view.find(QStringLiteral("workValueBarTrack"))->width();
            const double fill = view.find(QStringLiteral("workValueBarFill"))->width();
            const double remaining = c.usage ? 1 - c.usage->used : 0;
            EXPECT_NEAR(fill, track * remaining, 0.5);
        }
        EXPECT_EQ(model->accessibleName(), model->view().value(QStringLiteral("accessibilityLabel")).toString());
        // Spaces become underscores before the commas go, so "no plan, no usage" ends as
        // no_plan_no_usage. Case names must stay distinct, since they name the screenshots.
        const QString file = QStringLiteral("work_value_surface_") + QString::fromLatin1(c.name).replace(u' ', u'_').remove(u',');
        EXPECT_FALSE(view.saveScreenshot(file).isEmpty());
    }
}

// Calls the view function without a surface, so widths and heights are exactly those given, with
// no margins taken off. The widget size stays large throughout, which shows that the layout
// follows the offered area.
TEST_F(WorkValueViewsTest, TheLayoutFollowsTheOfferedSpace)
{
    struct Case {
        double width;
        double height;
        bool compact;
        double estimateSize;
        double spacing;
        double badgeSize;
    };
    // The pair 189.9 and 190 pins the compact limit: below a height of 190 the layout is compact,
    // at 190 it is not. With the height fixed at 200, the estimate is 58 at a width of 500 and 76
    // at 520, so the larger type depends on width.
    const Case cases[] = {{480, 180, true, 32, 3, 9}, {480, 189.9, true, 32, 3, 9}, {480, 190, false, 58, 10, 11},
                          {520, 200, false, 76, 10, 11}, {500, 200, false, 58, 10, 11}};
    for (const auto& c : cases) {
        VelmoraWorkValueViewInputs in;
        in.usage = viewsUsage({});
        in.plan = VelmoraWorkValuePlan::codexPro200;
        in.date = QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC);
        in.width = c.width;
        in.height = c.height;
        in.size = VelmoraHomeWidgetSize::large;
        const QVariantMap view = velmoraWorkValueView(in);
        EXPECT_EQ(view.value(QStringLiteral("compact")).toBool(), c.compact) << c.width << "x" << c.height;
        EXPECT_EQ(view.value(QStringLiteral("estimate")).toMap().value(QStringLiteral("size")).toDouble(), c.estimateSize)
            << c.width << "x" << c.height;
        EXPECT_EQ(view.value(QStringLiteral("spacing")).toDouble(), c.spacing);
        EXPECT_EQ(view.value(QStringLiteral("badge")).toMap().value(QStringLiteral("size")).toDouble(), c.badgeSize);
        EXPECT_EQ(view.value(QStringLiteral("showsPlanDetails")).toBool(), !c.compact);
        // The header size and the rate text don't vary with the area, so they are compared with
        // the same constants in every case.
        EXPECT_EQ(view.value(QStringLiteral("headerSize")).toDouble(), 13);
        EXPECT_EQ(view.value(QStringLiteral("rate")).toMap().value(QStringLiteral("text")).toString(), u"1% ≈ $4.80 USD");
    }
}

// A host that grows or shrinks in both directions at once (a card laid out again, a window
// resized) gives the surface its new width and height together: the view is worked out once, at
// the new size, not first at the new width with the old height. Each view equals the one the
// surface has when it is built at that size.
// A surface works its view out once it has its area, with every input the file binds (the
// family, the space inside the margins) in: not at the defaults while it is being built, nor at the
// empty area it has before its host lays it out, nor again when its window shows it in the same
// minute. The view it holds is the one of its inputs.
TEST_F(WorkValueViewsTest, ASurfaceWorksItsViewOutOnceItHasItsArea)
{
    // These are the outer sizes. The model should receive 32 less in both directions, so 170 × 170
    // becomes 138 × 138 and 364 × 382 becomes 332 × 350.
    const std::pair<int, QSize> cases[] = {{0, {170, 170}}, {1, {364, 170}}, {2, {364, 382}}, {3, {762, 382}}};
    // The host sized in its file, or sized after it was built (a layout placing it).
    for (const bool sizedInFile : {true, false}) {
        for (const auto& [family, size] : cases) {
            SCOPED_TRACE(std::to_string(family) + (sizedInFile ? " sized in its file" : " sized after"));
            // The moment held still, so that the view worked out again draws the same moment.
            const QByteArray qml = "import QtQuick\nimport Velmora.ViewKit\nimport Velmora.WorkValue\nItem { "
                                   "VelmoraEnvironment.drawnMoment: " + QByteArray::number(qint64(kNow)) + "\n"
                                   + (sizedInFile ? "width: " + QByteArray::number(size.width())
                                                        + "; height: " + QByteArray::number(size.height())
                                                  : QByteArray())
                                   + "\nWorkValueSurface { anchors.fill: parent; family: " + QByteArray::number(family)
                                   + " } }";
            // The second of two builds: the stand-in of the size is worked out already.
            for (int build = 0; build < 2; ++build) {
                // loadSurface isn't used here: its setters change the model's inputs after the
                // build, which could add to the count this test is about.
                QmlOffscreen view;
                velmora_symbol_image::install(view.engine());
                ASSERT_TRUE(view.loadSource(qml, {}, size)) << view.errors().join(u'\n').toStdString();
                auto* surface = view.find(QStringLiteral("workValueSurface"));
                ASSERT_TRUE(surface);
                auto* model = qobject_cast<VelmoraWorkValueViewModel*>(surface->property("viewModel").value<QObject*>());
                ASSERT_TRUE(model);
                if (build == 0) {
                    EXPECT_LE(model->computations(), 2);
                    continue;
                }
                EXPECT_EQ(model->computations(), 1);
                EXPECT_EQ(model->family(), family);
                EXPECT_EQ(model->size(), QSizeF(size.width() - 32, size.height() - 32));
                // The view held is the one of these inputs: reading it works nothing out.
                EXPECT_FALSE(model->view().isEmpty());
                EXPECT_EQ(model->computations(), 1);
                // This is a copy of the map, so it keeps the old content while the size changes
                // below.
                const QVariantMap held = model->view();
                // Going to another size and back makes the model's inputs differ and then match
                // again. If the view held after loading had been worked out from other inputs, the
                // result after the return would not equal it.
                model->setSize(QSizeF(1, 1));
                model->setSize(QSizeF(size.width() - 32, size.height() - 32));
                EXPECT_EQ(model->view(), held);
                EXPECT_EQ(text(view, "workValueHeadline"), held.value(QStringLiteral("headline")).toMap().value(QStringLiteral("text")).toString());
            }
        }
    }
}

TEST_F(WorkValueViewsTest, AHostResizedInBothDirectionsWorksTheViewOutOnce)
{
    struct Case {
        const char* name;
        int family;
        QSize from;
        QSize to;
    };
    // The model sees the area without margins, so the second case goes from a height of 350 to 200
    // - 32 = 168. That is below the compact limit of 190, so this resize also switches the layout.
    const Case cases[] = {
        {"small grows", 0, {170, 170}, {364, 382}},
        {"large shrinks to compact", 2, {364, 382}, {300, 200}},
        {"extra large grows", 3, {762, 382}, {800, 420}},
    };
    choosePlan("codex", R"({"codex":"codexPro200"})");
    const std::optional<VelmoraContentState> content = state(viewsUsage({}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QmlOffscreen view;
        auto* model = loadSurface(view, c.from, c.family, content);
        ASSERT_TRUE(model);
        int viewChanges = 0;
        // Connected only after loading, so the changes made while the inputs were set are not
        // counted.
        QObject::connect(model, &VelmoraWorkValueViewModel::changed, model, [&] { ++viewChanges; });

        // setSize passes width and height in one geometry change. Setting the two one after the
        // other would produce two changes and wouldn't test the joint update.
        view.root()->setSize(QSizeF(c.to));
        EXPECT_EQ(viewChanges, 1);
        // The space inside the widget margins.
        EXPECT_EQ(model->width(), c.to.width() - 32);
        EXPECT_EQ(model->height(), c.to.height() - 32);

        // The twin is built at the target size from the same store, clock and content. Comparing
        // the whole maps catches any value left over from the old size, not just the few that are
        // read elsewhere.
        QmlOffscreen built;
        auto* twin = loadSurface(built, c.to, c.family, content);
        ASSERT_TRUE(twin);
        EXPECT_EQ(model->width(), twin->width());
        EXPECT_EQ(model->height(), twin->height());
        EXPECT_EQ(model->view(), twin->view());
    }
}

TEST_F(WorkValueViewsTest, TheSurfaceRedrawsWhenTheStoredPlanChanges)
{
    choosePlan("codex", "");
    QmlOffscreen view;
    auto* model = loadSurface(view, {360, 240}, 1, state(viewsUsage({})));
    ASSERT_TRUE(model);
    EXPECT_EQ(text(view, "workValueHeadline"), u"Choose a plan");
    // The store is written directly and no setter of the model is called, so the new text proves
    // that the model follows the store. The result of $930 for 75% left means a rate of $12.40 for
    // 1%.
    ASSERT_TRUE(store->set(velmora_work_value_keys::plansKey(), QStringLiteral(R"({"codex":"codexPro500"})")));
    view.grab();
    EXPECT_EQ(text(view, "workValueEstimate"), u"≈ $930");
    // Another provider chosen in the settings: its own usage and plan.
    ASSERT_TRUE(store->set(velmora_work_value_keys::providerKey(), QStringLiteral("grok")));
    view.grab();
    EXPECT_EQ(text(view, "workValueHeadline"), u"Choose a plan");
}

TEST_F(WorkValueViewsTest, TheSettingsSheetEditsTheChoiceAndReloadsTheWidgetsOnce)
{
    QmlOffscreen view;
    const QByteArray qml = "import QtQuick\nimport Velmora.ViewKit\nimport Velmora.WorkValue\n"
                           "Rectangle { color: VelmoraPalette.canvas\n"
                           "WorkValueSettingsSheet { x: 20; y: 20; width: 420 } }";
    ASSERT_TRUE(view.loadSource(qml, {}, QSize(460, 640))) << view.errors().join(u'\n').toStdString();
    auto* sheetItem = view.find(QStringLiteral("WorkValue.Settings"));
    ASSERT_TRUE(sheetItem);
    auto* settings = qobject_cast<VelmoraWorkValueSettings*>(sheetItem->property("settings").value<QObject*>());
    ASSERT_TRUE(settings);
    // As with the surface, the sheet creates its settings object itself, and the test's store,
    // clock and state replace its inputs after loading. The reload count must still be zero after
    // that.
    settings->setStore(store);
    settings->setClock(clock);
    settings->setContentState(state(viewsUsage({}), std::nullopt));
    view.grab();

    // Fresh install: codex, no plan chosen, no card, the explanation at the bottom.
    auto sheet = settings->sheet();
    EXPECT_EQ(sheet.value(QStringLiteral("serviceIndex")).toInt(), 0);
    EXPECT_EQ(sheet.value(QStringLiteral("planIndex")).toInt(), 0);
    EXPECT_FALSE(shows(view, "WorkValue.Card"));
    EXPECT_TRUE(shows(view, "WorkValue.Footnote"));
    EXPECT_EQ(sheet.value(QStringLiteral("plans")).toList().first().toMap().value(QStringLiteral("title")).toString(),
              u"Choose your plan");
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("work_value_settings_fresh")).isEmpty());
    EXPECT_EQ(reloads, 0) << "nothing happens on first appearance";

    // Picking a plan is one write and one reload. The expected count grows by one for each real
    // change below and ends at eight, so a step added here shifts the later numbers.
    settings->choosePlan(QStringLiteral("codexPro200"));
    view.grab();
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(store->string(velmora_work_value_keys::plansKey()), R"({"codex":"codexPro200"})");
    EXPECT_TRUE(shows(view, "WorkValue.Card"));
    EXPECT_EQ(text(view, "WorkValue.SelectedEstimate"), u"≈ $360");
    EXPECT_EQ(text(view, "WorkValue.EstimateCaption"), u"USD API equivalent remaining");
    EXPECT_EQ(text(view, "WorkValue.FixedRate"), u"1% ≈ $4.80 USD");
    EXPECT_EQ(text(view, "WorkValue.Allowance"), u"75% of weekly allowance left");
    EXPECT_EQ(text(view, "WorkValue.BenchmarkCaption"), u"GPT-6.1 Sol · agentic benchmark · Oct 5, 2026");
    // No plan has a published source page yet: the sheet offers no link that would lead nowhere.
    EXPECT_FALSE(shows(view, "WorkValue.Source"));
    EXPECT_FALSE(shows(view, "WorkValue.LegacyNote"));
    auto* card = view.find(QStringLiteral("WorkValue.Card"));
    auto* estimate = view.find(QStringLiteral("WorkValue.SelectedEstimate"));
    // Mapped into the card's coordinates, the estimate's left and top offsets are the card's inner
    // padding of 14.
    const QRectF inCard = estimate->mapRectToItem(card, QRectF(0, 0, estimate->width(), estimate->height()));
    EXPECT_NEAR(inCard.left(), 14, 0.5);
    EXPECT_NEAR(inCard.top(), 14, 0.5);
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("work_value_settings_pro200")).isEmpty());

    settings->choosePlan(QStringLiteral("codexPro200Legacy"));
    view.grab();
    EXPECT_EQ(reloads, 2);
    EXPECT_TRUE(shows(view, "WorkValue.LegacyNote"));
    // The same 75% left gives twice the amount under this plan, so its rate is $9.60 for 1%.
    EXPECT_EQ(text(view, "WorkValue.SelectedEstimate"), u"≈ $720");

    // The same choice again writes nothing and reloads nothing.
    settings->choosePlan(QStringLiteral("codexPro200Legacy"));
    EXPECT_EQ(reloads, 2);

    // Grok: its own (empty) choice; codex keeps its plan.
    settings->chooseService(QStringLiteral("grok"));
    view.grab();
    EXPECT_EQ(reloads, 3);
    EXPECT_EQ(settings->sheet().value(QStringLiteral("planIndex")).toInt(), 0);
    EXPECT_EQ(settings->sheet().value(QStringLiteral("plans")).toList().size(), 4);
    EXPECT_FALSE(shows(view, "WorkValue.Card"));
    settings->chooseService(QStringLiteral("cursor"));
    EXPECT_EQ(settings->sheet().value(QStringLiteral("plans")).toList().size(), 1);
    settings->chooseService(QStringLiteral("codex"));
    // Row 0 is "Choose your plan", so index 4 is the legacy plan chosen earlier. It has survived
    // two changes of service, since plans are kept per provider.
    EXPECT_EQ(settings->sheet().value(QStringLiteral("planIndex")).toInt(), 4);
    EXPECT_EQ(reloads, 5);

    // Claude with a plan and no usage entry: the waiting texts and the rate, no percentage.
    settings->chooseService(QStringLiteral("claude"));
    settings->choosePlan(QStringLiteral("claudeMax5"));
    view.grab();
    // The claude entry comes first although it was added last: the stored text has its keys in
    // sorted order, and the comparison is exact.
    EXPECT_EQ(store->string(velmora_work_value_keys::plansKey()),
              R"({"claude":"claudeMax5","codex":"codexPro200Legacy"})");
    // The state holds codex usage only. That usage must not stand in for Claude's, so the sheet
    // shows the waiting text while the rate, which depends on the plan alone, still appears.
    EXPECT_EQ(text(view, "WorkValue.SelectedEstimate"), u"Waiting for usage");
    EXPECT_EQ(text(view, "WorkValue.EstimateCaption"), u"Connect Claude Code on this computer to see its weekly allowance.");
    EXPECT_EQ(text(view, "WorkValue.FixedRate"), u"1% ≈ $13.20 USD");
    EXPECT_FALSE(shows(view, "WorkValue.Allowance"));
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("work_value_settings_claude_waiting")).isEmpty());

    // "Choose your plan" removes the provider's entry.
    settings->choosePlan(QString());
    EXPECT_EQ(store->string(velmora_work_value_keys::plansKey()), R"({"codex":"codexPro200Legacy"})");
    // Five reloads so far, then one each for choosing Claude, choosing its plan and clearing it,
    // makes eight.
    EXPECT_EQ(reloads, 8);
}

TEST_F(WorkValueViewsTest, TheSurfaceIsRegisteredForItsIdentifierOnly)
{
    // Only the last part of the URL is compared, so the QML file's directory is not fixed by this
    // test. Another surface's identifier must give an empty URL, not this file.
    EXPECT_EQ(velmora_work_value_views::viewURL(VelmoraSurfaceID::workValue).fileName(), u"WorkValueSurface.qml");
    EXPECT_TRUE(velmora_work_value_views::viewURL(VelmoraSurfaceID::raceToReset).isEmpty());
}
