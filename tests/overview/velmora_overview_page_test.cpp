/*
 * Checks the overview page from its free functions up to the live model. The first tests hand
 * page::arrange a set of inputs and a table that maps a surface to its view's URL, and read back
 * cards, frames and height. The next feeds such cards to VelmoraOverviewCardModel and counts the
 * row signals that come out. The rest drive VelmoraOverviewPage through its setters, with a
 * ManualClock where a text or a pace depends on the time. Tests that count signals connect their
 * counters after the first state is set, so the setup doesn't show in the numbers.
 */
#include "VelmoraRelay/overview/velmora_overview_page.h"

#include "VelmoraRelay/atmosphere/atmosphere_pace_headroom.h"
#include "VelmoraRelay/overview/velmora_packed_overview_plan.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"

#include "overview/overview_test_fixtures.h"
#include "support/language_scope.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>


using namespace velmora;
namespace page = velmora_overview_page;

namespace {

using velmora::testing::overviewTask;

// Counts a signal's emissions; `rows` keeps the first row of each dataChanged.
struct Emissions {
    int count = 0;
    // Stays empty in the counter used for resets, since modelReset carries no row; for dataChanged
    // it grows in step with count.
    QList<int> rows;
};

// The lambdas hold both counters by reference, so the counters must stay in scope for as long as
// the model can still emit. The value returned is the same `changed` that was passed in.
Emissions& watchChanges(QAbstractItemModel& model, Emissions& changed, Emissions& reset)
{
    // dataChanged also carries the last index and the roles; Qt lets a slot take fewer arguments,
    // so the lambda reads just the first index.
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &model, [&changed](const QModelIndex& from) {
        ++changed.count;
        changed.rows << from.row();
    });
    QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [&reset] { ++reset.count; });
    return changed;
}

// Gives a non-empty URL for whichever surface is asked, so no card drops out for want of a view:
// runway becomes qrc:/test/runway.qml.
QUrl pageAnyView(VelmoraSurfaceID surface) { return QUrl(QStringLiteral("qrc:/test/") + rawValue(surface) + QStringLiteral(".qml")); }

// The returned table keeps its own copy of the list, so it can outlive the call. For a surface not
// in the list it answers with an empty QUrl, which arrange takes as having no view.
VelmoraOverviewSurfaceViewTable only(QList<VelmoraSurfaceID> surfaces)
{
    return [surfaces](VelmoraSurfaceID surface) { return surfaces.contains(surface) ? pageAnyView(surface) : QUrl(); };
}

// Fields other than the layout and the width keep the defaults of ArrangementInputs; a test that
// needs another value, such as customizing, sets it on the result.
page::ArrangementInputs at(double width, VelmoraOverviewSurfaceLayout layout = VelmoraOverviewSurfaceLayout::catalogDefaultLayout())
{
    page::ArrangementInputs inputs;
    inputs.layout = std::move(layout);
    inputs.pageWidth = width;
    return inputs;
}

} // namespace

TEST(OverviewPageArrangement, TheCatalogDefaultIsDrawnInTheFixedGridWithThePlansFrames)
{
    // The fixed grid needs several things at once: the catalog default layout, views for the
    // surfaces it shows, and customizing off. The tests below take these away one at a time and
    // get the packed tiling.
    const VelmoraOverviewArrangement arrangement = page::arrange(at(1036), pageAnyView);
    ASSERT_TRUE(arrangement.usesFixedGrid);
    ASSERT_EQ(arrangement.cards.size(), 6);
    for (const VelmoraOverviewCard& card : arrangement.cards) {
        // The frame is compared with the plan's own answer and not with written numbers, so a
        // change to the grid's measures needs no change here, while a card placed apart from the
        // plan still fails.
        EXPECT_EQ(card.frame, arrangement.plan.frame(card.surfaceID).value()) << card.objectName.toStdString();
        EXPECT_EQ(card.objectName, QStringLiteral("overview-card-") + rawValue(card.surfaceID));
        EXPECT_EQ(card.viewUrl, pageAnyView(card.surfaceID));
        EXPECT_FALSE(card.accessibleLabel.isEmpty());
        const bool primary = card.surfaceID == VelmoraSurfaceID::dailyBudget || card.surfaceID == VelmoraSurfaceID::activeAgents;
        EXPECT_EQ(card.isPrimary, primary) << card.objectName.toStdString();
        EXPECT_EQ(card.cornerRadius, primary ? 22 : 18) << card.objectName.toStdString();
        EXPECT_TRUE(card.family.has_value()) << card.objectName.toStdString();
    }
    EXPECT_EQ(arrangement.height, arrangement.plan.gridHeight());
}

TEST(OverviewPageArrangement, SurfacesWithoutAViewAreLeftOutAndTheRestIsPacked)
{
    struct Row {
        const char* what;
        VelmoraOverviewSurfaceViewTable views;
        VelmoraOverviewSurfaceLayout layout;
        QList<VelmoraSurfaceID> shown;
    };
    // The third row shows that a view alone isn't enough: workValue has one, but the catalog
    // default hides that surface, so just runway is left. A card needs both a visible entry and a
    // non-empty URL.
    const Row rows[] = {
        {"no views at all", only({}), VelmoraOverviewSurfaceLayout::catalogDefaultLayout(), {}},
        {"one default surface with a view", only({VelmoraSurfaceID::runway}), VelmoraOverviewSurfaceLayout::catalogDefaultLayout(),
         {VelmoraSurfaceID::runway}},
        {"a view of a surface the layout hides", only({VelmoraSurfaceID::workValue, VelmoraSurfaceID::runway}),
         VelmoraOverviewSurfaceLayout::catalogDefaultLayout(), {VelmoraSurfaceID::runway}},
    };
    for (const Row& row : rows) {
        const VelmoraOverviewArrangement arrangement = page::arrange(at(1036, row.layout), row.views);
        // Width and layout are those that gave the fixed grid above; missing views alone switch to
        // the packed tiling, and that holds for zero cards too.
        EXPECT_FALSE(arrangement.usesFixedGrid) << row.what;
        QList<VelmoraSurfaceID> shown;
        for (const VelmoraOverviewCard& card : arrangement.cards)
            shown << card.surfaceID;
        EXPECT_EQ(shown, row.shown) << row.what;
        if (row.shown.isEmpty())
            EXPECT_EQ(arrangement.height, 0) << row.what;
    }
    // The packed card sits where the packed tiling puts it.
    const VelmoraOverviewArrangement one = page::arrange(at(1036), only({VelmoraSurfaceID::runway}));
    ASSERT_EQ(one.cards.size(), 1);
    EXPECT_EQ(one.cards[0].frame.topLeft(), QPointF(0, 0));
    EXPECT_EQ(one.cards[0].frame.width(), 144);
    // family is an optional that holds the widget size as an int, so an empty one would fail this
    // comparison as well.
    EXPECT_EQ(one.cards[0].family, static_cast<int>(VelmoraHomeWidgetSize::small));
}

TEST(OverviewPageArrangement, AFreshInstallationsLayoutIsPacked)
{
    const VelmoraOverviewArrangement arrangement = page::arrange(at(1036, VelmoraOverviewSurfaceLayout::defaultLayout()), pageAnyView);
    EXPECT_FALSE(arrangement.usesFixedGrid);
    // Comparing with the number of visible entries shows that packing drops none of them as long
    // as the surfaces have views.
    EXPECT_EQ(arrangement.cards.size(), VelmoraOverviewSurfaceLayout::defaultLayout().visibleEntries().size());
    page::ArrangementInputs customizing = at(1036);
    // Width, layout and views match the fixed-grid case, so this flag is the sole reason for the
    // packed result.
    customizing.customizing = true;
    EXPECT_FALSE(page::arrange(customizing, pageAnyView).usesFixedGrid);
}

TEST(OverviewPageArrangement, TheMastheadGoesLowerOnTallerPages)
{
    // The rows fit 18 + 0.15 × (height − 800), held between 18 and 72: 1000 gives 18 + 30 = 48 and
    // 1160 gives 18 + 54 = 72, while 500 stays at the lower end and 1600 at the upper.
    const std::pair<double, double> rows[] = {{500, 18}, {800, 18}, {1000, 48}, {1160, 72}, {1600, 72}};
    for (const auto& [height, padding] : rows)
        EXPECT_DOUBLE_EQ(page::heroTopPadding(height), padding) << height;
    EXPECT_EQ(page::heroHorizontalPadding(VelmoraOverviewGridTier::compact), 18);
    EXPECT_EQ(page::heroHorizontalPadding(VelmoraOverviewGridTier::regular), 30);
}

TEST(OverviewPageArrangement, ThePresentedStateIsPinnedToOneDrawingTime)
{
    VelmoraContentState fixed;
    fixed.presentationEpochSeconds = 100;
    fixed.minimumPresentationEpochSeconds = 500;
    VelmoraContentState floored;
    floored.minimumPresentationEpochSeconds = 500;
    // A state's own presentation time wins even when it lies below the floor: 100 stays 100 with a
    // floor of 500. Without one the drawing time 300 is used, raised to the floor if there is one:
    // max(300, 500) = 500.
    const std::tuple<const char*, VelmoraContentState, std::int64_t> rows[] = {
        {"own time kept", fixed, 100}, {"raised to the floor", floored, 500}, {"now", VelmoraContentState(), 300}};
    for (const auto& [what, state, expected] : rows) {
        const VelmoraContentState presented = page::presentedState(state, 300);
        EXPECT_EQ(presented.presentationEpochSeconds, expected) << what;
        // The floor is already worked into the pinned time, so the result carries none and a
        // reader has a single time to go by.
        EXPECT_FALSE(presented.minimumPresentationEpochSeconds.has_value()) << what;
    }
}

TEST(OverviewCardModel, AMovedCardChangesItsRowOnlyAndRowsKeepTheirSurface)
{
    VelmoraOverviewCardModel model;
    QList<VelmoraOverviewCard> cards = page::arrange(at(1036), pageAnyView).cards;
    model.setCards(cards);
    Emissions changed;
    Emissions reset;
    watchChanges(model, changed, reset);

    // moveLeft shifts the rectangle and keeps its size, so the card differs in x alone. Surfaces
    // and order are unchanged, which lets setCards answer with a single dataChanged, for row 2.
    cards[2].frame.moveLeft(cards[2].frame.left() + 10);
    model.setCards(cards);
    ASSERT_EQ(changed.count, 1);
    EXPECT_EQ(changed.rows.value(0), 2);
    EXPECT_EQ(reset.count, 0);
    EXPECT_EQ(model.data(model.index(2), VelmoraOverviewCardModel::cardXRole).toDouble(), cards[2].frame.left());

    model.setCards(cards);
    EXPECT_EQ(changed.count, 1) << "the same cards change nothing";

    // A new order moves the rows (their delegates, and a drag holding one, live on); a card that
    // goes is one row removed, one that comes one row inserted. The list is never replaced.
    int moved = 0;
    int removed = 0;
    int inserted = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model, [&moved] { ++moved; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model, [&removed] { ++removed; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [&inserted] { ++inserted; });
    // With a b c d e f as the starting order, move(0, 3) gives b c d a e f, takeFirst takes out b
    // and leaves five, and insert(2, b) gives c d b a e f. The model is told after each step, so
    // one removal and one insertion are expected.
    cards.move(0, 3);
    model.setCards(cards);
    // How many row moves a new order is split into is left open; at least one must be reported.
    EXPECT_GE(moved, 1);
    const VelmoraOverviewCard first = cards.takeFirst();
    model.setCards(cards);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(model.rowCount(), 5);
    cards.insert(2, first);
    model.setCards(cards);
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(reset.count, 0);
    // Right signals could still go with wrong contents, so the rows are also compared whole with
    // the list last passed in.
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_EQ(model.cards().at(row), cards.at(row)) << row;
}

TEST(OverviewPageModel, ATaskChangeTouchesNoCardAndUpdatesTheCountOfWorkingAgents)
{
    test_support::LanguageScope english;
    // ManualClock is set in milliseconds while the usage times are in seconds, hence the
    // thousandfold figure here and the now * 1000 further down.
    ManualClock clock(1'700'000'000'000);
    VelmoraOverviewPage model;
    model.setClock(clock);
    model.setSurfaceViews(pageAnyView);
    model.setLayoutRawValue(VelmoraOverviewSurfaceLayout::catalogDefaultLayout().encodedString());
    model.setPageWidth(1036);
    model.setPageHeight(800);
    ASSERT_EQ(model.cardModel().rowCount(), 6);
    model.setSourceState(VelmoraContentState({overviewTask(QStringLiteral("a"), CodexTaskPhase::thinking),
                                              overviewTask(QStringLiteral("b"), CodexTaskPhase::complete)},
                                             {}));
    // A thinking task counts as working and a complete one doesn't, so this state gives 1; once b
    // is thinking too, the count is 2.
    EXPECT_EQ(model.activeAgentCount(), 1);

    Emissions changed;
    Emissions reset;
    watchChanges(model.cardModel(), changed, reset);
    int geometry = 0;
    QObject::connect(&model, &VelmoraOverviewPage::geometryChanged, &model, [&geometry] { ++geometry; });
    model.setSourceState(VelmoraContentState({overviewTask(QStringLiteral("a"), CodexTaskPhase::thinking),
                                              overviewTask(QStringLiteral("b"), CodexTaskPhase::thinking)},
                                             {}));
    EXPECT_EQ(model.activeAgentCount(), 2);
    // The count belongs to the page and not to a card, so the rows stay as they are and delegates
    // have nothing to update when a task changes its phase.
    EXPECT_EQ(changed.count, 0);
    EXPECT_EQ(reset.count, 0);
    EXPECT_EQ(geometry, 0);

    // Without usage the sample stands in, shown as waiting for data.
    EXPECT_EQ(model.heroStatusText(), u"representative data");
}

TEST(OverviewPageModel, AnUnreadableStoredLayoutGivesTheDefaultAndAHiddenHeroIsDropped)
{
    VelmoraOverviewPage model;
    model.setSurfaceViews(pageAnyView);
    model.setPageWidth(1036);
    // Text that can't be parsed doesn't leave the page empty: it falls back to defaultLayout, with
    // the hero shown and its longer list of cards, not the six of catalogDefaultLayout.
    model.setLayoutRawValue(QStringLiteral("{not json"));
    EXPECT_TRUE(model.heroVisible());
    EXPECT_EQ(model.cardModel().rowCount(), VelmoraOverviewSurfaceLayout::defaultLayout().visibleEntries().size());
    // The hidden hero travels inside the encoded string, so writing and reading the flag are
    // covered as well.
    model.setLayoutRawValue(VelmoraOverviewSurfaceLayout::catalogDefaultLayout().withHeroVisible(false).encodedString());
    EXPECT_FALSE(model.heroVisible());
    EXPECT_EQ(model.mainColumnTopPadding(), 16);
}

TEST(OverviewPageModel, AHiddenWindowStopsTheClockAndComesBackWithFreshTimes)
{
    test_support::LanguageScope english;
    ManualClock clock(1'700'000'000'000);
    VelmoraOverviewPage model;
    model.setClock(clock);
    CodexUsageSnapshot usage;
    // The same instant as the clock's 1'700'000'000'000 ms, so the reading is zero seconds old.
    usage.generatedAtEpochSeconds = 1'700'000'000;
    usage.allowanceWindows = {{CodexUsageHorizon::week, 0.5}};
    VelmoraContentState::Details details;
    details.usage = usage;
    model.setSourceState(VelmoraContentState({}, {}, details));
    EXPECT_EQ(model.heroStatusText(), u"Updated just now");

    model.setWindowActivity(false);
    EXPECT_FALSE(model.windowActive());
    // Read by name through Qt's property system, so the property's name is part of what is
    // checked.
    EXPECT_FALSE(model.property("animationsEnabled").toBool());
    // Time passes while the window is inactive. Becoming active again has to work the status out
    // anew from the clock, without a new source state: the reading is then 300 seconds old, or 5m.
    clock.advance(std::chrono::minutes(5));
    // An empty QVariant is different from one that holds false: it counts as active.
    model.setWindowActivity(QVariant());
    EXPECT_TRUE(model.windowActive()) << "no host: shown";
    EXPECT_EQ(model.heroStatusText(), u"Updated 5m ago");
}

namespace {

// A current reading with one week window: `used` of the allowance, resetting at `reset` after a
// seven-day window.
VelmoraContentState withWeekUsage(double used, std::int64_t reset, std::int64_t now)
{
    CodexUsageWindow week;
    week.horizon = CodexUsageHorizon::week;
    week.usedFraction = used;
    week.resetAtEpochSeconds = reset;
    // 7 × 24 × 60 = 10080 minutes. Together with the reset time this fixes the window's start,
    // reset − 604'800 seconds, and from that the share of the week that has passed.
    week.durationMinutes = 10080;
    CodexUsageSnapshot usage = CodexUsageSnapshot::unavailable(QStringLiteral("reading"), now);
    usage.availability = CodexUsageAvailability::current;
    usage.windows = {week};
    VelmoraContentStateDetails details;
    details.generatedAtEpochSeconds = now;
    details.usage = usage;
    return VelmoraContentState({overviewTask(QStringLiteral("a"), CodexTaskPhase::thinking)}, {}, details);
}

} // namespace

TEST(OverviewPageModel, TheHerosResetDayIsWrittenInTheChosenLanguage)
{
    const std::int64_t now = 1'700'000'000;
    const std::int64_t reset = now + 3 * 86'400;
    // The weekday is worked out in the machine's own time zone, because one instant can fall on
    // different days in different zones; a written name would hold in just some of them.
    const QDate day = QDateTime::fromSecsSinceEpoch(reset, QTimeZone::systemTimeZone()).date();
    const QString english = QLocale(QLocale::English).dayName(day.dayOfWeek(), QLocale::ShortFormat);
    test_support::LanguageScope language;
    for (const char* code : {"en", "zh-Hans", "ja", "ko", "th", "vi"}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(language.choose(QString::fromLatin1(code)));
        ManualClock clock(now * 1000);
        // A new page for each language, so its texts are made after the choice and none is left
        // over from the language before.
        VelmoraOverviewPage model;
        model.setClock(clock);
        model.setSourceState(withWeekUsage(0.3, reset, now));
        ASSERT_FALSE(model.heroMetrics().isEmpty());
        const QString text = model.heroMetrics().first().toMap().value(QStringLiteral("resetText")).toString();
        // The language's own short weekday, as its locale writes it; English only in English.
        const QLocale locale(QString::fromLatin1(code) == u"zh-Hans" ? QStringLiteral("zh_CN") : QString::fromLatin1(code));
        const QString weekday = locale.dayName(day.dayOfWeek(), QLocale::ShortFormat);
        EXPECT_TRUE(text.contains(weekday)) << text.toStdString() << " lacks " << weekday.toStdString();
        // Works both ways: for en the English name must be there, for the others it must be
        // missing, which catches a text that fell back to English.
        EXPECT_EQ(text.contains(english), QString::fromLatin1(code) == u"en") << text.toStdString();
    }
}

TEST(OverviewPageModel, TheBackdropsPaceSignalIsTheWeekHeadroomAndFollowsTheCircadianSwitch)
{
    test_support::LanguageScope english;
    const std::int64_t now = 1'700'000'000;
    ManualClock clock(now * 1000);
    VelmoraOverviewPage model;
    model.setClock(clock);
    model.setSurfaceViews(pageAnyView);
    model.setPageWidth(1036);
    model.setPageHeight(800);
    model.setSourceState(VelmoraContentState({overviewTask(QStringLiteral("a"), CodexTaskPhase::thinking)}, {}));
    EXPECT_EQ(model.paceHeadroomFraction(), 0); // no usage, no week window

    int changes = 0;
    QObject::connect(&model, &VelmoraOverviewPage::contentChanged, &model, [&changes] { ++changes; });
    // Half of the week has passed and 30 % is used: 20 % under pace.
    model.setSourceState(withWeekUsage(0.3, now + 7 * 43'200, now));
    // The reset lies 7 × 43'200 = 302'400 seconds ahead, half of 604'800, so the share passed is
    // 0.5 and the headroom 0.5 − 0.3 = 0.2. Binary fractions don't give this exactly, hence NEAR.
    EXPECT_NEAR(model.paceHeadroomFraction(), 0.2, 1e-9);
    EXPECT_EQ(changes, 1);

    // The daylight-aware pace weighs the hours by the time of day, as the shared rule does.
    model.setCircadianPace(true);
    // Copied out by value: the state that owns the window is a temporary and is gone after this
    // line, so a reference would dangle.
    CodexUsageWindow week = withWeekUsage(0.3, now + 7 * 43'200, now).usage->windows.first();
    // The result shifts with the machine's time zone, so the expected value comes from the shared
    // function and not from a written number.
    EXPECT_DOUBLE_EQ(model.paceHeadroomFraction(),
                     atmospherePaceHeadroomFraction(week, now, true, QTimeZone::systemTimeZone()));
    // Turning the switch is itself a content change: one more signal with no new source state.
    EXPECT_EQ(changes, 2);

    // Used ahead of its pace: negative.
    model.setCircadianPace(false);
    model.setSourceState(withWeekUsage(0.9, now + 7 * 43'200, now));
    // Back on the even pace the same half week applies: 0.5 − 0.9 = −0.4. The value isn't cut off
    // at zero.
    EXPECT_NEAR(model.paceHeadroomFraction(), -0.4, 1e-9);
}
