// The weekly budget and the daily token heat map drawn offscreen in their usage surfaces: every
// bar finish, every placement, and the heat map for an empty, a sparse and a full year; items found
// by object name, their geometry checked, screenshots saved. The local calendar is Berlin's.

#include "VelmoraRelay/view_kit/velmora_weekly_budget_bar_style.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/usage_views/codex_daily_budget_bar_item.h"
#include "VelmoraRelay/usage_views/codex_usage_surface_view_model.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

#include "support/qml_offscreen.h"
#include "usage_fixtures.h"
#include "usage_stores.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <ctime>

namespace velmora {
namespace {

using namespace usage_fixtures;
using testing::QmlOffscreen;

// The process's local zone set to Europe/Berlin for the test's lifetime.
struct BerlinTime {
    // The old value is read before TZ is overwritten, because the destructor needs it. qgetenv
    // returns an empty array for an unset variable and for an empty one alike, so in both cases
    // the destructor unsets TZ.
    BerlinTime() : previous(qgetenv("TZ"))
    {
        qputenv("TZ", "Europe/Berlin");
        // Changing the environment does not by itself move the C library's zone; tzset makes it
        // read TZ again.
        tzset();
    }
    ~BerlinTime()
    {
        if (previous.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", previous);
        // The zone is reread on the way out too, so tests that run later in this process get the
        // earlier local time back.
        tzset();
    }
    QByteArray previous;
};

// The offset written in the text fixes the instant, so the result does not depend on the zone the
// process runs in. That matters because the constants below are computed at program start, before
// a fixture has put its BerlinTime in place.
std::int64_t weeklyAt(const char* isoWithOffset) { return QDateTime::fromString(QString::fromLatin1(isoWithOffset), Qt::ISODate).toSecsSinceEpoch(); }

// Thursday 11 June 2026, 15:00 in Berlin; the week began on Tuesday at 09:00.
const std::int64_t kDrawTime = weeklyAt("2026-06-11T15:00:00+02:00");
// Seven days from here end on Tuesday 16 June at 09:00. At the draw time 2 days and 6 hours have
// passed, which is 54 of 168 hours.
const std::int64_t kWeekStart = weeklyAt("2026-06-09T09:00:00+02:00");

// Builds a full content state around one weekly window. Only the used share varies, so two states
// made here differ in nothing else. About 0.32 of the week has elapsed, so 0.55 is well ahead of
// an even pace and 0.3 is slightly behind it.
VelmoraContentState weekState(double used)
{
    CodexUsageWindow week;
    week.horizon = CodexUsageHorizon::week;
    week.usedFraction = used;
    week.durationMinutes = 10080;
    // 10080 minutes are seven days, and the factor 60 turns them into the seconds the epoch fields
    // hold.
    week.resetAtEpochSeconds = kWeekStart + 10080 * 60;
    week.observedElapsedFraction = double(kDrawTime - kWeekStart) / (10080 * 60);
    CodexUsageSnapshot s = snapshot({week});
    // The usage reading is two minutes older than the state that carries it.
    s.generatedAtEpochSeconds = kDrawTime - 120;
    VelmoraContentState state;
    state.generatedAtEpochSeconds = kDrawTime;
    state.usage = s;
    CodexUsageResetMarkers markers;
    // The three marker times all fall after the draw time and before the window's reset, each on a
    // different day, so each marker has a column of its own to sit in.
    markers.expectedResetEpochSeconds = weeklyAt("2026-06-13T18:00:00+02:00");
    markers.bankedResetEpochSeconds = weeklyAt("2026-06-14T06:00:00+02:00");
    // The reset signal is still fresh at the draw time, with an hour to spare.
    markers.signalFreshUntilEpochSeconds = kDrawTime + 3600;
    markers.creditExpiryEpochSeconds = {weeklyAt("2026-06-12T12:00:00+02:00")};
    state.usageResetMarkers = markers;
    return state;
}

// Billing days: none used at all, a few scattered days, or every day of a year with a busy peak.
enum class Year { empty, sparse, full };
// Returns a state with billing days and no usage window. Year::empty still lists all 365 days,
// each with zero tokens, which is a different input from a list with no days in it; the last test
// covers that one.
VelmoraContentState heatmapState(Year year)
{
    CodexUsageSnapshot s = snapshot({});
    s.generatedAtEpochSeconds = kDrawTime;
    // Offsets count back from today: 0 is the draw day and -364 the oldest, 365 days in all.
    for (int offset = 0; offset > -365; --offset) {
        CodexUsageDay day;
        day.dayOffset = offset;
        switch (year) {
        case Year::empty:
            day.tokenCount = 0;
            break;
        case Year::sparse:
            // The continue belongs to the for loop, not the switch, so a skipped day is missing
            // from the list rather than present with zero tokens.
            if (offset % 4 != 0)
                continue;
            // The minus applies before the remainder, so the counts cycle through three levels:
            // offset 0 gives 50,000, offset -4 gives 4 % 3 + 1 = 2 and so 100,000, and offset -8
            // gives 150,000.
            day.tokenCount = 50'000 * (-offset % 3 + 1);
            break;
        case Year::full:
            // In C++ the remainder of a negative number is negative or zero, so 900,000 is added
            // and the remainder taken again. Offset -1 gives -37,000, then 863,000, then 963,000
            // tokens; offset 0 gives 100,000. Counts stay from 100,000 to below 1,000,000.
            day.tokenCount = 100'000 + (offset * 37'000 % 900'000 + 900'000) % 900'000;
            break;
        }
        s.billingDays.append(day);
    }
    VelmoraContentState state;
    state.generatedAtEpochSeconds = kDrawTime;
    state.usage = s;
    return state;
}

// One surface to draw in a test scene. The same list builds the QML source and later finds the
// view models again.
struct Host {
    // Goes into the QML source unquoted as an id and quoted as the object name, so it must be a
    // valid QML id and unique within one list.
    QString name;
    VelmoraSurfaceID surface;
    int family; // -1 for the lock screen and the island
    // Picks the QML type when there is no family, and is then set on the inner surface by load. An
    // empty value leaves the surface's own placement alone.
    QString placement;
    QString barStyle;
};

// Writes the QML for a grid of hosts, each inside a rounded panel that takes its height from the
// host.
QByteArray sceneFor(const QList<Host>& hosts, int columns)
{
    QString items;
    for (const Host& h : hosts) {
        // The fixed width serves the surfaces without a family. Their zero height is not used,
        // since the source then binds height to the item's own implicitHeight.
        QSizeF size(364, 0);
        if (h.family >= 0)
            size = velmora_home_widget_size::defaultSize(velmora_home_widget_size::allCases()[h.family]);
        const QString type = h.family >= 0 ? QStringLiteral("UsageHomeWidgetSurface")
                             : h.placement == QLatin1String("lockScreen") ? QStringLiteral("UsageLockScreenSurface")
                                                                          : QStringLiteral("UsageDynamicIslandSurface");
        // The arg calls fill the lowest numbered markers left, so their order is part of the
        // template: width, then name and type together as %2 and %3, then height, surface and
        // family. Without a family, %6 becomes a blank line.
        items += QStringLiteral(R"(
        Rectangle {
            color: VelmoraPalette.panel
            radius: 18
            width: %1
            height: %2.height
            %3 {
                id: %2
                objectName: "%2"
                width: %1
                height: %4
                surfaceID: %5
                %6
            }
        })")
                     .arg(size.width())
                     .arg(h.name, type)
                     .arg(h.family >= 0 ? QString::number(size.height()) : QStringLiteral("implicitHeight"))
                     .arg(int(h.surface))
                     .arg(h.family >= 0 ? QStringLiteral("family: %1").arg(h.family) : QString());
    }
    // The items go in last, so no further arg call scans the QML that was inserted.
    return QStringLiteral(R"(
import QtQuick
import Velmora.ViewKit
import Velmora.UsageViews

Rectangle {
    color: VelmoraPalette.canvas
    Grid {
        x: 12; y: 12
        columns: %1
        spacing: 12
%2
    }
}
)")
        .arg(columns)
        .arg(items)
        .toUtf8();
}

// Each test gets a fresh fixture. It calls load to build the scene and push a state into every
// host, then looks items up host by host, because the hosts repeat the same object names.
class WeeklyBudgetView : public ::testing::Test {
protected:
    // The symbol images are installed on the engine before a test loads its first scene.
    void SetUp() override { velmora_symbol_image::install(view.engine()); }

    QQuickItem* host(const QString& name) const { return view.find(name); }
    // Goes from the host to its inner surface and from there to the view model. The host must be
    // loaded already, since the surface is used without a null check; a view model of another type
    // comes back as null.
    CodexUsageSurfaceViewModel* modelOf(const QString& name) const
    {
        QQuickItem* surface = host(name)->property("surface").value<QQuickItem*>();
        return qobject_cast<CodexUsageSurfaceViewModel*>(surface->property("viewModel").value<QObject*>());
    }
    // Searches the visual tree depth first and tests each child before that child's own
    // descendants. The starting item itself is not compared, and null means that no such item
    // exists.
    static QQuickItem* below(QQuickItem* item, const QString& name)
    {
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = below(child, name))
                return found;
        }
        return nullptr;
    }
    QQuickItem* inHost(const QString& hostName, const QString& name) const { return below(host(hostName), name); }

    // Replaces the scene and the host list, so one test can call it several times. It returns void
    // because the ASSERT macros leave the function they stand in.
    void load(const QList<Host>& list, int columns, const VelmoraContentState& state, QSize size)
    {
        hosts = list;
        ASSERT_TRUE(view.loadSource(sceneFor(hosts, columns), {}, size)) << view.errors().join(u'\n').toStdString();
        for (const Host& h : hosts) {
            CodexUsageSurfaceViewModel* model = modelOf(h.name);
            ASSERT_NE(model, nullptr);
            // The placement belongs to the inner surface, not to the host around it.
            if (!h.placement.isEmpty())
                host(h.name)->property("surface").value<QQuickItem*>()->setProperty("placement", h.placement);
            // Clock, finish and content are all set before the first settle, so the frames that
            // the tests inspect are drawn with the fixed time.
            model->setClock(&clock);
            model->setPreviewBarStyle(h.barStyle);
            model->setContentState(state);
        }
        settle();
    }
    // Draws frames and runs events until a whole pass leaves the summed refresh counts of all
    // hosts unchanged. A draw can itself cause another refresh, so one quiet frame at the start
    // proves little.
    void settle()
    {
        for (int pass = 0; pass < 20; ++pass) {
            int before = 0;
            for (const Host& h : hosts)
                before += modelOf(h.name)->refreshCount();
            view.grab();
            QCoreApplication::processEvents();
            int after = 0;
            for (const Host& h : hosts)
                after += modelOf(h.name)->refreshCount();
            // Passes 0 and 1 cannot end the loop, so at least three frames are drawn. After 20
            // passes it gives up without failing the test.
            if (after == before && pass > 1)
                return;
        }
    }
    // Maps the item's own rectangle into the host's coordinates, so the offsets of all parents in
    // between are included and the host's top left corner is 0,0.
    QRectF rectIn(const QString& hostName, QQuickItem* item) const
    {
        return item->mapRectToItem(host(hostName), QRectF(0, 0, item->width(), item->height()));
    }
    // A null item fails here with the context text, so callers can pass a lookup result straight
    // in.
    void expectInside(const QString& hostName, QQuickItem* item, const std::string& context) const
    {
        ASSERT_NE(item, nullptr) << context;
        const QRectF bounds(0, 0, host(hostName)->width(), host(hostName)->height());
        const QRectF rect = rectIn(hostName, item);
        // Half a unit of slack on each side absorbs rounding in the layout: a host 364 wide
        // accepts edges from -0.5 to 364.5.
        EXPECT_TRUE(bounds.adjusted(-0.5, -0.5, 0.5, 0.5).contains(rect))
            << item->objectName().toStdString() << " " << context << " at " << rect.x() << "," << rect.y() << " "
            << rect.width() << "x" << rect.height() << " in " << bounds.width() << "x" << bounds.height();
    }

    // Members are built in this order and destroyed in reverse. The zone is therefore set before
    // the stores and the view exist and restored after they are gone, and the clock outlives the
    // view whose models point to it.
    BerlinTime berlin;
    UsageStores stores;
    // The clock is given milliseconds, hence the factor on the epoch seconds.
    ManualClock clock{kDrawTime * 1000};
    QmlOffscreen view;
    QList<Host> hosts;
};

TEST_F(WeeklyBudgetView, EveryFinishInTheLargeWidget)
{
    QList<Host> list;
    // The raw value serves twice: it makes the host name unique, and it is the finish that each
    // bar must report below.
    for (const VelmoraWeeklyBudgetBarStyle style : velmora_weekly_budget_bar_style::allCases())
        list.append({QStringLiteral("budget_") + rawValue(style), VelmoraSurfaceID::dailyBudget, 2, QString(), rawValue(style)});
    // Three columns with 376 by 396 allowed for each widget, plus 24, make a window of 1152 by
    // 1212.
    load(list, 3, weekState(0.55), QSize(3 * 376 + 24, 3 * 396 + 24));
    view.saveScreenshot(QStringLiteral("weekly_budget_finishes_homeLarge"));
    for (const Host& h : hosts) {
        const std::string context = h.barStyle.toStdString();
        ASSERT_NE(inHost(h.name, QStringLiteral("dailyBudgetView")), nullptr) << context;
        // A week from Tuesday 09:00 touches eight days; Thursday is today.
        for (int i = 0; i < 8; ++i) {
            // Index 0 is Tuesday 9 June, index 2 is Thursday and index 7 is Tuesday 16 June, the
            // day on which the week ends at 09:00.
            auto* bar = qobject_cast<CodexDailyBudgetBarItem*>(inHost(h.name, QStringLiteral("dailyBudgetBar_%1").arg(i)));
            ASSERT_NE(bar, nullptr) << context << " " << i;
            // Shows that the finish set on the view model has reached the painted item.
            EXPECT_EQ(bar->effectiveStyle(), h.barStyle) << context;
            EXPECT_GT(bar->height(), 40) << context;
            expectInside(h.name, bar, context);
        }
        EXPECT_EQ(inHost(h.name, QStringLiteral("dailyBudgetBar_8")), nullptr);
        QQuickItem* today = inHost(h.name, QStringLiteral("dailyBudgetLabel_2"));
        // An undefined property reads as an invalid variant, whose text is empty, so this holds
        // for a missing name as well as for an empty one.
        EXPECT_EQ(today->property("accessibleName").toString().isEmpty(), true);
        // The bars are laid out from a week that starts at 09:00 Berlin time.
        auto* first = qobject_cast<CodexDailyBudgetBarItem*>(inHost(h.name, QStringLiteral("dailyBudgetBar_0")));
        // Nine of 24 hours is 0.375. With the process in UTC the same instant would be 07:00 and
        // the fraction about 0.29, so this also checks that the Berlin zone is in force.
        EXPECT_NEAR(first->input().value(QStringLiteral("segment")).toMap().value(QStringLiteral("validStartBottomFraction")).toDouble(),
                    9.0 / 24, 1e-9);
        // Markers: the credit on Friday, the expected reset on Saturday, the banked one on Sunday.
        EXPECT_NE(inHost(h.name, QStringLiteral("WeeklyBudget.CreditExpiryMarker")), nullptr) << context;
        EXPECT_NE(inHost(h.name, QStringLiteral("WeeklyBudget.ExpectedResetMarker")), nullptr) << context;
        EXPECT_NE(inHost(h.name, QStringLiteral("WeeklyBudget.BankedResetMarker")), nullptr) << context;
        expectInside(h.name, inHost(h.name, QStringLiteral("dailyBudgetBankedLegend")), context);
        expectInside(h.name, inHost(h.name, QStringLiteral("dailyBudgetLine2Reset")), context);
        EXPECT_TRUE(inHost(h.name, QStringLiteral("dailyBudgetLine2")) ->isVisible()) << context;
    }
}

TEST_F(WeeklyBudgetView, EveryPlacement)
{
    const QList<Host> list{
        {QStringLiteral("small"), VelmoraSurfaceID::dailyBudget, 0, QString(), QString()},
        {QStringLiteral("medium"), VelmoraSurfaceID::dailyBudget, 1, QString(), QString()},
        {QStringLiteral("large"), VelmoraSurfaceID::dailyBudget, 2, QString(), QString()},
        {QStringLiteral("extraLarge"), VelmoraSurfaceID::dailyBudget, 3, QString(), QString()},
        {QStringLiteral("lock"), VelmoraSurfaceID::dailyBudget, -1, QStringLiteral("lockScreen"), QString()},
        {QStringLiteral("island"), VelmoraSurfaceID::dailyBudget, -1, QStringLiteral("dynamicIsland"), QString()},
    };
    load(list, 2, weekState(0.62), QSize(2 * 776 + 36, 1100));
    view.saveScreenshot(QStringLiteral("weekly_budget_placements"));
    struct Expect {
        const char* host;
        const char* footer;
        const char* usedObject;
        const char* usedText;
    };
    // Home widgets state the share used, while the lock screen and the island state what remains:
    // 0.62 used leaves 38%. A null text means that only presence, visibility and position are
    // checked.
    const Expect expects[] = {
        {"small", "dailyBudgetFooter", "dailyBudgetSmallLine", nullptr},
        {"medium", "dailyBudgetMediumFooter", "dailyBudgetUsed", "62% USED"},
        {"large", "dailyBudgetFooter", "dailyBudgetUsedLine", "62% USED"},
        {"extraLarge", "dailyBudgetFooter", "dailyBudgetUsedLine", "62% USED"},
        {"lock", "dailyBudgetLockFooter", "dailyBudgetHeaderLeft", "38% left"},
        {"island", "dailyBudgetFooter", "dailyBudgetUsedLine", "38% LEFT"},
    };
    for (const Expect& e : expects) {
        const QString name = QString::fromLatin1(e.host);
        ASSERT_NE(inHost(name, QStringLiteral("dailyBudgetView")), nullptr) << e.host;
        QQuickItem* footer = inHost(name, QString::fromLatin1(e.footer));
        ASSERT_NE(footer, nullptr) << e.host;
        EXPECT_TRUE(footer->isVisible()) << e.host;
        expectInside(name, footer, e.host);
        QQuickItem* used = inHost(name, QString::fromLatin1(e.usedObject));
        ASSERT_NE(used, nullptr) << e.host;
        EXPECT_TRUE(used->isVisible()) << e.host;
        if (e.usedText)
            EXPECT_EQ(used->property("text").toString(), QString::fromLatin1(e.usedText)) << e.host;
        expectInside(name, used, e.host);
        // Eight columns side by side, inside the host, the first left of the last.
        QQuickItem* first = inHost(name, QStringLiteral("dailyBudgetColumn_0"));
        QQuickItem* last = inHost(name, QStringLiteral("dailyBudgetColumn_7"));
        ASSERT_TRUE(first && last) << e.host;
        expectInside(name, first, e.host);
        expectInside(name, last, e.host);
        // Columns are compared by their outer edges: the first must end before the last begins.
        EXPECT_LT(rectIn(name, first).right(), rectIn(name, last).left()) << e.host;
        // The header item exists in all six placements but is visible on the lock screen alone.
        EXPECT_EQ(inHost(name, QStringLiteral("dailyBudgetHeader"))->isVisible(), name == QLatin1String("lock")) << e.host;
        // The banked legend shows everywhere but in the small widget.
        EXPECT_EQ(inHost(name, QStringLiteral("dailyBudgetBankedLegend"))->isVisible(), name != QLatin1String("small"))
            << e.host;
    }
    // The small widget's columns take their share of its width.
    const double width = inHost(QStringLiteral("small"), QStringLiteral("dailyBudgetView"))->width();
    // 21 units come off the width before the rest is shared by eight columns; a view 149 wide
    // would give columns of 16.
    EXPECT_NEAR(inHost(QStringLiteral("small"), QStringLiteral("dailyBudgetColumn_0"))->width(), (width - 21) / 8, 0.01);
}

TEST_F(WeeklyBudgetView, ANewStateRepaintsOnlyTheBarsThatChange)
{
    load({{QStringLiteral("medium"), VelmoraSurfaceID::dailyBudget, 1, QString(), QString()}}, 1, weekState(0.3),
         QSize(400, 200));
    // Counting from Tuesday, index 6 is Monday 15 June. 0.3 of 168 hours ends on Thursday, while
    // 0.9 is 151.2 hours and ends on that Monday at 16:12.
    auto* bar = qobject_cast<CodexDailyBudgetBarItem*>(inHost(QStringLiteral("medium"), QStringLiteral("dailyBudgetBar_6")));
    ASSERT_NE(bar, nullptr);
    // One more frame before the count is read, so a paint still pending is not mistaken for an
    // effect of the next state.
    view.grab();
    const int painted = bar->paintCount();
    // This state is a new object with equal content, so an unchanged paint count means that the
    // bar reacts to values and not to the mere arrival of a state.
    modelOf(QStringLiteral("medium"))->setContentState(weekState(0.3));
    settle();
    view.grab();
    EXPECT_EQ(bar->paintCount(), painted);
    // Far more usage reaches into Sunday: its bar takes the new fill and paints once more.
    modelOf(QStringLiteral("medium"))->setContentState(weekState(0.9));
    settle();
    view.grab();
    // The bar must be the same item as before. A recreated one would carry its own paint count,
    // and the comparison below would mean nothing.
    EXPECT_EQ(inHost(QStringLiteral("medium"), QStringLiteral("dailyBudgetBar_6")), bar);
    // Exactly one more paint, although settle and the grab have drawn several frames in between.
    EXPECT_EQ(bar->paintCount(), painted + 1);
}

TEST_F(WeeklyBudgetView, TheHeatMapOfAnEmptyASparseAndAFullYear)
{
    // The three years share one fixture; each load replaces the scene and the hosts of the round
    // before.
    for (const auto& [year, name] : {std::pair{Year::empty, "empty"}, std::pair{Year::sparse, "sparse"},
                                     std::pair{Year::full, "full"}}) {
        const QList<Host> list{
            {QStringLiteral("small"), VelmoraSurfaceID::billingHeatmap, 0, QString(), QString()},
            {QStringLiteral("medium"), VelmoraSurfaceID::billingHeatmap, 1, QString(), QString()},
            {QStringLiteral("large"), VelmoraSurfaceID::billingHeatmap, 2, QString(), QString()},
        };
        load(list, 3, heatmapState(year), QSize(3 * 376 + 24 + 400, 420));
        view.saveScreenshot(QStringLiteral("billing_heatmap_%1_year").arg(QLatin1String(name)));
        for (const Host& h : hosts) {
            const std::string context = std::string(name) + " " + h.name.toStdString();
            ASSERT_NE(inHost(h.name, QStringLiteral("billingHeatmapView")), nullptr) << context;
            EXPECT_EQ(inHost(h.name, QStringLiteral("heatmapTitle"))->property("text").toString(), QStringLiteral("June 2026"));
            // June 2026 starts on a Monday: 1 blank, 30 days, 4 blanks.
            QQuickItem* blank = inHost(h.name, QStringLiteral("heatmapCell_0"));
            // With a single blank in front, the cell index equals the day of the month: 1 is 1
            // June, 11 is today and 30 is the last day.
            QQuickItem* first = inHost(h.name, QStringLiteral("heatmapCell_1"));
            QQuickItem* today = inHost(h.name, QStringLiteral("heatmapCell_11"));
            QQuickItem* last = inHost(h.name, QStringLiteral("heatmapCell_30"));
            ASSERT_TRUE(blank && first && today && last) << context;
            EXPECT_FALSE(blank->isVisible()) << context;
            EXPECT_TRUE(first->isVisible()) << context;
            // 1 + 30 + 4 makes 35 cells with indices 0 to 34, so index 35 must not exist.
            EXPECT_EQ(inHost(h.name, QStringLiteral("heatmapCell_35")), nullptr) << context;
            expectInside(h.name, first, context);
            expectInside(h.name, last, context);
            EXPECT_GT(first->width(), 8) << context;
            EXPECT_GT(first->height(), 4) << context;
            EXPECT_EQ(today->property("accessibleName").isValid(), false);
            // Ordinary cells own an outline item too, but keep it hidden; the check on the first
            // day depends on that.
            QQuickItem* outline = below(today, QStringLiteral("heatmapTodayOutline"));
            ASSERT_NE(outline, nullptr);
            EXPECT_TRUE(outline->isVisible()) << context;
            EXPECT_FALSE(below(first, QStringLiteral("heatmapTodayOutline"))->isVisible()) << context;
            // The legend: none in the small widget, otherwise in the title row or under the grid.
            const bool inHeader = inHost(h.name, QStringLiteral("heatmapHeaderLegend"))->isVisible();
            const bool inRow = inHost(h.name, QStringLiteral("heatmapLegendRow"))->isVisible();
            // Together with the next check this asks for exactly one legend in the medium and
            // large widgets and none in the small one.
            EXPECT_EQ(inHeader || inRow, h.family != 0) << context;
            EXPECT_FALSE(inHeader && inRow) << context;
            if (inRow)
                expectInside(h.name, inHost(h.name, QStringLiteral("heatmapLegendRow")), context);
            // The model's list has the same indices as the drawn cells, leading blank included.
            const QVariantList cells = modelOf(h.name)->heatmapCells();
            const QVariantMap todayCell = cells[11].toMap();
            EXPECT_TRUE(todayCell.value(QStringLiteral("isToday")).toBool()) << context;
            EXPECT_EQ(todayCell.value(QStringLiteral("accessibilityLabel")).toString(), QStringLiteral("Jun 11"));
            // 12 June is a day after the draw date, so it reads as a future date whichever year of
            // tokens is loaded.
            EXPECT_EQ(cells[12].toMap().value(QStringLiteral("accessibilityValue")).toString(), QStringLiteral("Future date"));
        }
    }
}

TEST_F(WeeklyBudgetView, ThaiAndJapaneseTextsStayInsideTheSmallAndMediumWidgets)
{
    for (const char* language : {"th", "ja"}) {
        // The language is stored before load, so the scene is built with it from the start.
        ASSERT_TRUE(stores.standard->set(QStringLiteral("appLanguage"), QString::fromLatin1(language)).has_value());
        const QList<Host> list{
            {QStringLiteral("budgetSmall"), VelmoraSurfaceID::dailyBudget, 0, QString(), QString()},
            {QStringLiteral("budgetMedium"), VelmoraSurfaceID::dailyBudget, 1, QString(), QString()},
            {QStringLiteral("heatSmall"), VelmoraSurfaceID::billingHeatmap, 0, QString(), QString()},
            {QStringLiteral("heatMedium"), VelmoraSurfaceID::billingHeatmap, 1, QString(), QString()},
        };
        // One state feeds both kinds of surface: the weekly window and markers come from
        // weekState, and the billing days are copied in from the sparse year.
        VelmoraContentState combined = weekState(0.62);
        combined.usage->billingDays = heatmapState(Year::sparse).usage->billingDays;
        combined.usage->generatedAtEpochSeconds = kDrawTime;
        load(list, 4, combined, QSize(2 * 188 + 2 * 376 + 60, 200));
        view.saveScreenshot(QStringLiteral("weekly_budget_and_heatmap_%1").arg(QLatin1String(language)));
        const std::string context = language;
        for (const char* name : {"dailyBudgetSmallLine", "dailyBudgetColumn_7", "dailyBudgetLabel_0"})
            expectInside(QStringLiteral("budgetSmall"), inHost(QStringLiteral("budgetSmall"), QString::fromLatin1(name)),
                         context + " small " + name);
        for (const char* name : {"dailyBudgetMediumFooter", "dailyBudgetUsed", "dailyBudgetChip", "dailyBudgetBankedLegend"})
            expectInside(QStringLiteral("budgetMedium"), inHost(QStringLiteral("budgetMedium"), QString::fromLatin1(name)),
                         context + " medium " + name);
        for (const QString& host : {QStringLiteral("heatSmall"), QStringLiteral("heatMedium")}) {
            expectInside(host, inHost(host, QStringLiteral("heatmapTitleRow")), context);
            expectInside(host, inHost(host, QStringLiteral("heatmapCell_30")), context);
            // The texts are the language's own.
            EXPECT_NE(inHost(host, QStringLiteral("heatmapTitle"))->property("text").toString(), QStringLiteral("June 2026"));
        }
        // Only a difference from the English text is required, so a reworded translation does not
        // break the test.
        EXPECT_NE(inHost(QStringLiteral("budgetMedium"), QStringLiteral("dailyBudgetUsed"))->property("text").toString(),
                  QStringLiteral("62% USED"));
    }
}

TEST_F(WeeklyBudgetView, AHeatMapWithoutTokenDaysIsUnavailable)
{
    VelmoraContentState state = heatmapState(Year::sparse);
    // The usage itself stays set and only its day list is emptied. That is what separates this
    // case from a year of zero-token days, which still draws the map.
    state.usage->billingDays.clear();
    load({{QStringLiteral("medium"), VelmoraSurfaceID::billingHeatmap, 1, QString(), QString()}}, 1, state, QSize(400, 200));
    view.saveScreenshot(QStringLiteral("billing_heatmap_unavailable"));
    // The heat map is absent from the item tree, not just hidden, and the message takes its place.
    EXPECT_EQ(inHost(QStringLiteral("medium"), QStringLiteral("billingHeatmapView")), nullptr);
    ASSERT_NE(inHost(QStringLiteral("medium"), QStringLiteral("usageUnavailableMessage")), nullptr);
    EXPECT_EQ(inHost(QStringLiteral("medium"), QStringLiteral("usageUnavailableMessage"))->property("text").toString(),
              QStringLiteral("No token data"));
}

} // namespace
} // namespace velmora
