/*
 * Loads the widget views into an offscreen QML scene at four sizes and checks what they draw, and
 * drives the view models directly where no drawing is needed. A Fixture carries a language, a
 * content state and reset data; load() picks the language, builds the host scene, hands the data
 * to each size's model and runs the event loop so that the bindings settle. The tests then find
 * items by object name and compare texts, frames and visibility. Further tests cover the tables
 * that map surfaces to view URLs, the canonical and lock screen summaries, the task rows and the
 * redraw after a relay's state changes. Object names in the QML and the order of the sizes are
 * therefore part of the contract.
 */
#include "VelmoraRelay/published_state/velmora_published_state.h"
#include "VelmoraRelay/widgets/velmora_canonical_widget_summary.h"
#include "VelmoraRelay/widgets/velmora_glance_widget_model.h"
#include "VelmoraRelay/widgets/velmora_home_task_rows_model.h"
#include "VelmoraRelay/widgets/velmora_home_widget_views.h"
#include "VelmoraRelay/widgets/velmora_surface_views.h"
#include "VelmoraRelay/widgets/velmora_summary_lock_screen_surface.h"
#include "VelmoraRelay/widgets/velmora_widget_content_source.h"

#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"

#include "support/language_scope.h"
#include "support/qml_offscreen.h"
#include "widgets/widget_test_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

using namespace velmora;
using velmora::testing::QmlOffscreen;

namespace {

// The index is the family number used all through: 0 small, 1 medium, 2 large, 3 extra large. It
// goes into the QML as `family` and indexes the tables of expected values, so the order must not
// change.
const QSize kSizes[] = {{170, 170}, {364, 170}, {364, 382}, {762, 382}};
// Must equal the literal 12 used for the position and spacing in hostSource(). The scene is then
// 1660 + 5 × 12 = 1720 wide: a gap at each end and three between the sizes.
constexpr int kGap = 12;

// Neither this title nor the Japanese one holds a space, so a line can't rely on spaces to find a
// place to break or cut.
const QString kThaiTitle = QStringLiteral("ปรับปรุงการจัดการข้อผิดพลาดของตัวเชื่อมต่อฐานข้อมูลและเพิ่มการทดสอบการกู้คืนอัตโนมัติ");
const QString kJapaneseTitle = QStringLiteral("データベース接続のエラー処理を改善し、自動復旧のテストを追加する長いタスク名");

// The id takes the form "task-0". The row tests look rows up by it and pass it to the read-aloud
// calls, so its form must stay in step with them.
CodexTaskSnapshot task(int n, CodexTaskPhase phase, std::int64_t updatedAt, const QString& title)
{
    CodexTaskSnapshot t;
    t.id = QStringLiteral("task-%1").arg(n);
    t.title = title;
    t.phase = phase;
    t.updatedAtEpochSeconds = updatedAt;
    return t;
}

CodexUsageSnapshot weekUsage(double allowanceUsed, double windowUsed, std::int64_t now = kNow)
{
    CodexUsageSnapshot s;
    s.generatedAtEpochSeconds = now - 120;
    s.allowanceWindows.append({CodexUsageHorizon::week, allowanceUsed});
    CodexUsageWindow w;
    w.horizon = CodexUsageHorizon::week;
    w.usedFraction = windowUsed;
    // The window lasts 10080 minutes, which is 604800 seconds, and 302400 is half of that.
    w.resetAtEpochSeconds = now + 302400; // half the week elapsed
    w.durationMinutes = 10080;
    s.windows.append(w);
    return s;
}

// One set of data to draw. The name ends up in the screenshot names and also selects the expected
// texts in the tests, so renaming a fixture changes which branch runs. An empty `reset` means the
// models get no reset data at all.
struct Fixture {
    const char* name;
    QString language;
    std::optional<VelmoraContentState> state;
    std::optional<VelmoraResetWidgetData> reset;
};

// The state is present but holds no tasks and no usage, which is different from having no state;
// only the reset data is missing.
Fixture glanceEmpty() { return {"empty", QStringLiteral("en"), VelmoraContentState(), std::nullopt}; }

// The typical picture at kNow, or at another moment (views that draw at the clock's).
Fixture typical(std::int64_t now = kNow)
{
    // With steps of 4000 seconds the tasks are 300, 4300, 8300 and 12300 seconds old. The first is
    // the latest, so the chat footer reads "Updated 5m ago" and the first grid cell "5 min". Four
    // tasks leave the last two of the six slots empty.
    const CodexTaskPhase phases[] = {CodexTaskPhase::thinking, CodexTaskPhase::complete, CodexTaskPhase::requiresInput,
                                     CodexTaskPhase::idle};
    QList<CodexTaskSnapshot> tasks;
    for (int i = 0; i < 4; ++i)
        tasks.append(task(i, phases[i], now - 300 - i * 4000, QStringLiteral("Fix the login flow %1").arg(i)));
    VelmoraContentStateDetails details;
    details.generatedAtEpochSeconds = now - 5;
    details.usage = weekUsage(0.38, 0.62, now);
    VelmoraContentState state(tasks, {}, details);
    // The announcement is 7200 seconds old, which the reset signal view shows as "2h ago", and the
    // handle it shows is the account in the source address.
    CodexResetSignalSnapshot signal;
    signal.availability = CodexResetSignalAvailability::fresh;
    signal.fetchedAtEpochSeconds = now - 30;
    CodexResetAnnouncement a;
    a.id = QStringLiteral("1");
    a.sourceURL = QStringLiteral("https://x.com/codex/status/1");
    a.text = QStringLiteral("We reset Codex usage limits for everyone. Enjoy!");
    a.announcedAtEpochSeconds = now - 2 * 3600;
    signal.announcements.append(a);
    // The count of 2 is what makes the credits view show its large number in place of a headline.
    CodexResetCreditsSnapshot credits;
    credits.availableCount = 2;
    credits.availability = CodexResetCreditsAvailability::current;
    credits.generatedAtEpochSeconds = now - 600;
    return {"typical", QStringLiteral("en"), state, VelmoraResetWidgetData{signal, credits}};
}

// Thirty tasks with long titles, in the language of the titles, the week over its pace, and a
// long provider message.
Fixture crowded(const char* name, const QString& language, const QString& title)
{
    QList<CodexTaskSnapshot> tasks;
    // Thirty is more than the sixteen tasks the roster keeps, so this also tests the cut. The
    // remainder walks through five phase values, and the newest task is 40 seconds old.
    for (int i = 0; i < 30; ++i)
        tasks.append(task(i, CodexTaskPhase(i % 5), kNow - 40 - i * 9000, title));
    VelmoraContentStateDetails details;
    details.generatedAtEpochSeconds = kNow - 5;
    // With 0.93 of the allowance used, the weekly view has 7% left to show.
    details.usage = weekUsage(0.93, 0.93);
    VelmoraContentState state(tasks, {}, details);
    CodexResetSignalSnapshot signal;
    signal.availability = CodexResetSignalAvailability::stale;
    signal.fetchedAtEpochSeconds = kNow - 4000;
    CodexResetAnnouncement a;
    a.id = QStringLiteral("1");
    a.sourceURL = QStringLiteral("https://x.com/a_very_long_handle_name_for_codex/status/1");
    a.text = title;
    a.announcedAtEpochSeconds = kNow - 90000;
    a.scheduledForEpochSeconds = kNow + 5 * 86400;
    a.resetType = CodexResetType::banked;
    signal.announcements.append(a);
    CodexResetCreditsSnapshot credits;
    credits.availability = CodexResetCreditsAvailability::current;
    credits.generatedAtEpochSeconds = kNow - 600;
    // The provider's message stands in for a count here, so the headline area has to hold a long
    // text.
    credits.message = title;
    return {name, language, state, VelmoraResetWidgetData{signal, credits}};
}

// The tests name "empty" and "typical" in their branches and let the last branch stand for both
// crowded fixtures, so a new fixture added here would fall into the crowded expectations.
QList<Fixture> fixtures()
{
    return {glanceEmpty(), typical(), crowded("crowded-th", QStringLiteral("th"), kThaiTitle),
            crowded("crowded-ja", QStringLiteral("ja"), kJapaneseTitle)};
}

// A row of the four sizes of one view, each on a widget's dark ground.
QByteArray hostSource(const char* type)
{
    // Builds the QML text for the host scene. Each cell sets its size, header point size, view
    // type and family from the numbered markers, and the object name "size0" to "size3" is how
    // sized() finds the view later.
    QByteArray cells;
    for (int i = 0; i < 4; ++i) {
        // arg() replaces the lowest marker left, so the calls below must keep the order %1 to %5.
        // The last one fills both places where %5 stands, the object name and the family.
        cells += QStringLiteral(R"(
        Rectangle {
            width: %1; height: %2
            radius: 22
            color: VelmoraPalette.panel
            clip: true
            VelmoraEnvironment.widgetHeaderPointSize: %3
            %4 { objectName: "size%5"; anchors.fill: parent; surfaceID: root.surfaceID; family: %5 }
        })")
                     .arg(kSizes[i].width())
                     .arg(kSizes[i].height())
                     .arg(i < 2 ? 11 : 13)
                     .arg(QLatin1String(type))
                     .arg(i)
                     .toUtf8();
    }
    // The surface starts at -1 and is replaced by the initial property given to loadSource(); the
    // four cells read it through `root`, so one value sets them all.
    return R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Widgets

Rectangle {
    id: root
    property int surfaceID: -1
    color: VelmoraPalette.canvas
    Row {
        x: 12; y: 12
        spacing: 12
)" + cells + R"(
    }
}
)";
}

class GlanceWidgetViews : public velmora::test_support::LanguageTest {
protected:
    // The symbol images go into the engine before a test loads any source, because the views may
    // ask for them as soon as they are built.
    void SetUp() override
    {
        LanguageTest::SetUp();
        velmora_symbol_image::install(view.engine());
    }

    // Loads the four sizes of `type` for `surface` with the fixture's data at kNow.
    void load(const char* type, VelmoraSurfaceID surface, const Fixture& fixture)
    {
        // The language is chosen before the views are built, so that their texts are worked out in
        // it from the start.
        choose(fixture.language);
        const int width = 170 + 364 + 364 + 762 + 5 * kGap;
        // QML gets the surface as a plain number, its index in allCases(), and the tests use the
        // same conversion wherever they set or compare a surface.
        ASSERT_TRUE(view.loadSource(hostSource(type), {{"surfaceID", int(velmora_surface_id::allCases().indexOf(surface))}},
                                    QSize(width, 382 + 2 * kGap)))
            << view.errors().join(u'\n').toStdString();
        // Each size has a model of its own, so the moment, time zone and data are set four times.
        // A fixed moment and UTC keep ages and dates the same on every machine.
        for (int i = 0; i < 4; ++i) {
            auto* m = model(i);
            ASSERT_NE(m, nullptr);
            m->setDateEpochSeconds(kNow);
            m->setTimeZone(QTimeZone::utc());
            m->setContentState(fixture.state);
            m->setResetData(fixture.reset);
        }
        // The models work their views out on a later turn of the event loop; without this the
        // tests would read the texts from before the data was set.
        QCoreApplication::processEvents();
    }

    QQuickItem* sized(int family) const { return view.find(QStringLiteral("size%1").arg(family)); }
    // Every item called `name` inside the view of one size, the hidden ones included.
    QList<QQuickItem*> allParts(int family, const QString& name) const
    {
        QList<QQuickItem*> found;
        // Walks the visual tree breadth first. The queue may start with a null pointer when the
        // size is not found, which the check below skips, so the result is then an empty list.
        for (QList<QQuickItem*> pending{sized(family)}; !pending.isEmpty();) {
            QQuickItem* item = pending.takeFirst();
            if (!item)
                continue;
            if (item->objectName() == name)
                found << item;
            pending.append(item->childItems());
        }
        return found;
    }
    // The task rows the beacon times layouts hold draw the fixture's state at kNow as well.
    void setTaskRows(int family, const Fixture& fixture)
    {
        // The rows have a view model of their own, which load() does not reach. The hidden
        // layouts' rows are set as well, so that no layout is left with data from the clock's
        // moment.
        for (QQuickItem* rows : allParts(family, QStringLiteral("homeTaskRows"))) {
            auto* m = qobject_cast<VelmoraHomeTaskRowsModel*>(rows->property("viewModel").value<QObject*>());
            ASSERT_NE(m, nullptr);
            m->setDateEpochSeconds(kNow);
            m->setContentState(fixture.state);
        }
    }
    VelmoraGlanceWidgetModel* model(int family) const
    {
        // Gives null when the size is missing or when its view model is of another type, so
        // callers check the result before they use it.
        QQuickItem* item = sized(family);
        return item ? qobject_cast<VelmoraGlanceWidgetModel*>(item->property("viewModel").value<QObject*>()) : nullptr;
    }
    // The first item called `name` inside the view of one size; with `shownOnly`, the first that is
    // drawn (the beacon times view holds a layout per size, the hidden ones included).
    QQuickItem* part(int family, const QString& name, bool shownOnly = false) const
    {
        // The search is breadth first, so the item nearest the top wins when a name occurs more
        // than once. With `shownOnly` a hidden item is skipped together with everything below it.
        QQuickItem* root = sized(family);
        QList<QQuickItem*> pending{root};
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeFirst();
            if (!item || (shownOnly && !item->isVisible()))
                continue;
            if (item->objectName() == name)
                return item;
            pending.append(item->childItems());
        }
        return nullptr;
    }
    // The item's frame in the coordinates of its size's view.
    QRectF frameOf(int family, QQuickItem* item) const
    {
        return item->mapRectToItem(sized(family), QRectF(0, 0, item->width(), item->height()));
    }
    void expectInside(int family, const QString& name)
    {
        // Only a drawn item counts, so a hidden one fails here. Callers test the visibility first
        // where an item may rightly be absent.
        QQuickItem* item = part(family, name, true);
        ASSERT_NE(item, nullptr) << name.toStdString();
        const QRectF frame = frameOf(family, item);
        const QRectF bounds(0, 0, sized(family)->width(), sized(family)->height());
        // The margin is 16 points, with half a point allowed for rounding: on the 170 point size a
        // frame has to lie between 15.5 and 154.5. An item without width or height fails too,
        // since QRectF does not count an empty rectangle as contained.
        EXPECT_TRUE(bounds.adjusted(15.5, 15.5, -15.5, -15.5).contains(frame))
            << name.toStdString() << " of size " << family << " at " << frame.x() << "," << frame.y() << " "
            << frame.width() << "x" << frame.height();
    }
    QString textOf(int family, const QString& name) const
    {
        // Reads hidden items as well, and a missing item gives an empty text, so a wrong name
        // shows up as a failed comparison and not as a crash.
        QQuickItem* item = part(family, name);
        return item ? item->property("text").toString() : QString();
    }
    double pixelSize(int family, const QString& name) const
    {
        QQuickItem* item = part(family, name);
        return item ? item->property("font").value<QFont>().pixelSize() : 0;
    }

    // GoogleTest builds a new fixture object for each test, so the view is shared by the loads
    // within one test but not between tests.
    QmlOffscreen view;
};

} // namespace

TEST_F(GlanceWidgetViews, WeeklyUsageAtEverySizeAndState)
{
    for (const Fixture& fixture : fixtures()) {
        load("VelmoraWeeklyUsageWidgetSurface", VelmoraSurfaceID::weeklyUsage, fixture);
        view.saveScreenshot(QStringLiteral("glance_weekly_usage_%1").arg(QLatin1String(fixture.name)));
        for (int family = 0; family < 4; ++family) {
            for (const char* name : {"summaryHeader", "summaryValue", "summaryCaption", "summaryFooter"})
                expectInside(family, QString::fromLatin1(name));
            // The caption and the status line are drawn at 11 points or more wherever the text
            // fits its line at 11 in the desktop's font; where it does not, at the largest whole
            // size that fits, never below 9, and cut only below 9.
            for (const char* name : {"summaryFooter", "summaryCaption"}) {
                QQuickItem* line = part(family, QString::fromLatin1(name));
                ASSERT_NE(line, nullptr) << name;
                // A copy of the line's own font, changed only in size, so that the width is
                // measured in the typeface the item really uses.
                QFont at11 = line->property("font").value<QFont>();
                at11.setPixelSize(11);
                const QString text = line->property("text").toString();
                const double size = pixelSize(family, QString::fromLatin1(name));
                // The measured width at 11 decides which rule applies: text that fits must not
                // have been shrunk below 11, while longer text may go down to 9.
                if (QFontMetricsF(at11).horizontalAdvance(text) <= line->width()) {
                    EXPECT_GE(size, 11) << name << " " << text.toStdString() << " at family " << family;
                } else {
                    EXPECT_GE(size, 9) << name << " " << text.toStdString() << " at family " << family;
                    // At any size above 9 the text must be whole. At exactly 9 there is no smaller
                    // size to try, so there a cut is accepted.
                    EXPECT_TRUE(size == 9 || !line->property("truncated").toBool())
                        << name << " " << text.toStdString() << " is cut at " << size << " points";
                }
            }
            // Small and large keep flexible space around the number; medium and extra large do not.
            EXPECT_EQ(part(family, QStringLiteral("summaryTopSpace"))->isVisible(), family % 2 == 0);
        }
        const QString value = textOf(0, QStringLiteral("summaryValue"));
        // The name is a plain C string, but comparing it with a QLatin1String compares the
        // characters and not the pointers.
        if (fixture.name == QLatin1String("empty")) {
            EXPECT_EQ(value, QStringLiteral("—"));
            EXPECT_EQ(textOf(0, QStringLiteral("summaryFooter")), QStringLiteral("Awaiting this PC"));
            // The medium size has room for the longer wording, so the same empty state gives two
            // different footers at sizes 0 and 1.
            EXPECT_EQ(textOf(1, QStringLiteral("summaryFooter")), QStringLiteral("WAITING FOR COMPUTER DATA"));
        } else if (fixture.name == QLatin1String("typical")) {
            // 62% is what is left after 0.38 of the allowance, not the 0.62 used of the window;
            // the crowded fixtures confirm the direction with 0.93 used and 7% shown.
            EXPECT_EQ(value, QStringLiteral("62%"));
            // 0.62 of the window is used with half its time gone, which is 12 points ahead of an
            // even pace.
            EXPECT_EQ(textOf(2, QStringLiteral("summaryFooter")), QStringLiteral("12% OVER PACE"));
        } else {
            EXPECT_EQ(value, QStringLiteral("7%"));
        }
    }
}

TEST_F(GlanceWidgetViews, ChatRecencyAtEverySizeAndState)
{
    for (const Fixture& fixture : fixtures()) {
        load("VelmoraChatRecencyWidgetSurface", VelmoraSurfaceID::chatRecency, fixture);
        view.saveScreenshot(QStringLiteral("glance_chat_recency_%1").arg(QLatin1String(fixture.name)));
        for (int family = 0; family < 4; ++family) {
            // All four lines must keep inside the margins, in the crowded languages too, where the
            // labels are longest.
            for (const char* name : {"summaryHeader", "summaryValue", "summaryCaption", "summaryFooter"})
                expectInside(family, QString::fromLatin1(name));
        }
        if (fixture.name == QLatin1String("empty")) {
            EXPECT_EQ(textOf(0, QStringLiteral("summaryValue")), QStringLiteral("0"));
            EXPECT_EQ(textOf(0, QStringLiteral("summaryCaption")), QStringLiteral("tracked chats"));
            EXPECT_EQ(textOf(0, QStringLiteral("summaryFooter")), QStringLiteral("No chat activity"));
        } else if (fixture.name == QLatin1String("typical")) {
            EXPECT_EQ(textOf(3, QStringLiteral("summaryValue")), QStringLiteral("4"));
            // The newest of the four tasks is 300 seconds old; the others, over an hour old, must
            // not affect the footer.
            EXPECT_EQ(textOf(3, QStringLiteral("summaryFooter")), QStringLiteral("Updated 5m ago"));
        } else {
            // The roster keeps its first sixteen tasks.
            EXPECT_EQ(textOf(2, QStringLiteral("summaryValue")), QStringLiteral("16"));
        }
    }
}

TEST_F(GlanceWidgetViews, BeaconGlyphAtEverySizeAndState)
{
    for (const Fixture& fixture : fixtures()) {
        load("VelmoraBeaconGlyphSurface", VelmoraSurfaceID::beacon, fixture);
        view.saveScreenshot(QStringLiteral("glance_beacon_%1").arg(QLatin1String(fixture.name)));
        for (int family = 0; family < 4; ++family) {
            QQuickItem* ring = part(family, QStringLiteral("beaconGlyphRing"));
            ASSERT_NE(ring, nullptr);
            const QSize size = kSizes[family];
            // The shorter side decides: 0.76 × 170 = 129.2 on the small and medium sizes, 0.76 ×
            // 382 = 290.32 on the other two.
            EXPECT_DOUBLE_EQ(ring->width(), 0.76 * std::min(size.width(), size.height()));
            const QRectF frame = frameOf(family, ring);
            EXPECT_NEAR(frame.center().x(), size.width() / 2.0, 1);
            EXPECT_NEAR(frame.center().y(), size.height() / 2.0, 1);
        }
        // The wording is checked only for the two English fixtures; the crowded ones would need
        // the translated phrase.
        if (fixture.language == QLatin1String("en")) {
            EXPECT_TRUE(model(0)->accessibleName().startsWith(QStringLiteral("Six task status dots, ")));
        }
    }
}

TEST_F(GlanceWidgetViews, BeaconTimesAtEverySizeAndState)
{
    for (const Fixture& fixture : fixtures()) {
        // load() sets only the glance models, so the task rows inside the layouts get their data
        // separately, followed by another turn of the event loop before anything is read.
        load("VelmoraBeaconTimesWidgetSurface", VelmoraSurfaceID::beaconTimes, fixture);
        for (int family = 0; family < 4; ++family)
            setTaskRows(family, fixture);
        QCoreApplication::processEvents();
        view.saveScreenshot(QStringLiteral("glance_beacon_times_%1").arg(QLatin1String(fixture.name)));
        // Inside the margins: 138 high on the small and medium sizes, 350 on the others.
        const double rings[] = {66, 92, 126, 158};
        const char* layouts[] = {"beaconTimesSmall", "beaconTimesMedium", "beaconTimesLarge", "beaconTimesExtraLarge"};
        for (int family = 0; family < 4; ++family) {
            // Each view holds all four layouts at once and must show the one for its own family
            // alone.
            for (int other = 0; other < 4; ++other)
                EXPECT_EQ(part(family, QString::fromLatin1(layouts[other]))->isVisible(), other == family);
            QQuickItem* layout = part(family, QString::fromLatin1(layouts[family]));
            QQuickItem* ring = nullptr;
            // The search starts at the layout and not at the whole view: a ring of the same name
            // stands in each layout, and part() would return whichever came first.
            for (QList<QQuickItem*> pending{layout}; !pending.isEmpty();) {
                QQuickItem* item = pending.takeFirst();
                if (item->objectName() == QStringLiteral("beaconTimesRing")) {
                    ring = item;
                    break;
                }
                pending.append(item->childItems());
            }
            ASSERT_NE(ring, nullptr);
            EXPECT_DOUBLE_EQ(ring->width(), rings[family]) << family;
            const QRectF frame = frameOf(family, ring);
            // Checks only the top and bottom margins of the ring; on the small size that means
            // between 15.5 and 154.5.
            EXPECT_GE(frame.top(), 15.5);
            EXPECT_LE(frame.bottom(), kSizes[family].height() - 15.5);
        }
        // The grid's cells follow slot order.
        // Both grids draw the same cells.
        EXPECT_EQ(textOf(0, QStringLiteral("timeGridCell0")), textOf(1, QStringLiteral("timeGridCell0")));
        const QString first = textOf(0, QStringLiteral("timeGridCell0"));
        // Cell 5 is the last of the six slots. Four tasks leave it as a dash, while the crowded
        // roster fills all six.
        const QString last = textOf(0, QStringLiteral("timeGridCell5"));
        if (fixture.name == QLatin1String("empty")) {
            EXPECT_EQ(first, QStringLiteral("—"));
        } else if (fixture.name == QLatin1String("typical")) {
            EXPECT_EQ(first, QStringLiteral("5 min"));
            EXPECT_EQ(last, QStringLiteral("—"));
        } else {
            EXPECT_NE(last, QStringLiteral("—"));
        }
        // The two smaller sizes show the time grid, and here part() is asked for shown items only,
        // because the hidden layouts hold task rows too.
        for (int family = 0; family < 2; ++family) {
            expectInside(family, QStringLiteral("homeTimeGrid"));
            EXPECT_EQ(part(family, QStringLiteral("homeTaskRows"), true), nullptr) << "no task rows at size " << family;
        }
        // Large and extra large list the first 6 and 10 presented tasks under or beside the ring.
        const int presented = fixture.name == QLatin1String("empty") ? 0 : fixture.name == QLatin1String("typical") ? 4 : 16;
        const int maximum[] = {0, 0, 6, 10};
        for (int family = 2; family < 4; ++family) {
            SCOPED_TRACE(family);
            QQuickItem* rows = part(family, QStringLiteral("homeTaskRows"), true);
            ASSERT_NE(rows, nullptr);
            expectInside(family, QStringLiteral("homeTaskRows"));
            auto* m = qobject_cast<VelmoraHomeTaskRowsModel*>(rows->property("viewModel").value<QObject*>());
            ASSERT_NE(m, nullptr);
            // The typical fixture shows its 4 tasks at both sizes, while the crowded ones are cut
            // to 6 and 10.
            EXPECT_EQ(m->rowCount(), std::min(presented, maximum[family]));
            // The waiting line and the rows exclude each other: the line is drawn exactly when
            // there is nothing to list.
            EXPECT_EQ(part(family, QStringLiteral("homeTaskRowsWaiting"), true) != nullptr, presented == 0);
        }
    }
}

TEST_F(GlanceWidgetViews, ResetSignalAtEverySizeAndState)
{
    for (const Fixture& fixture : fixtures()) {
        load("VelmoraResetSignalWidgetSurface", VelmoraSurfaceID::resetSignal, fixture);
        view.saveScreenshot(QStringLiteral("glance_reset_signal_%1").arg(QLatin1String(fixture.name)));
        for (int family = 0; family < 4; ++family) {
            expectInside(family, QStringLiteral("resetHeader"));
            expectInside(family, QStringLiteral("resetHeadline"));
            // The detail line may be hidden when there is nothing to say, and expectInside() fails
            // for hidden items, so its visibility is tested first.
            if (part(family, QStringLiteral("resetDetail"))->isVisible())
                expectInside(family, QStringLiteral("resetDetail"));
            // The announcement's long text must not push the detail line past two lines, whichever
            // size draws it.
            EXPECT_LE(part(family, QStringLiteral("resetDetail"))->property("lineCount").toInt(), 2);
        }
        if (fixture.name == QLatin1String("empty")) {
            EXPECT_EQ(textOf(1, QStringLiteral("resetHeadline")), QStringLiteral("Waiting for announcement"));
        } else if (fixture.name == QLatin1String("typical")) {
            EXPECT_EQ(textOf(1, QStringLiteral("resetDetail")), QStringLiteral("@codex · updated 2h ago"));
        }
    }
}

TEST_F(GlanceWidgetViews, ResetCreditsAtEverySizeAndState)
{
    for (const Fixture& fixture : fixtures()) {
        load("VelmoraResetWidgetSurface", VelmoraSurfaceID::resetCredits, fixture);
        view.saveScreenshot(QStringLiteral("glance_reset_credits_%1").arg(QLatin1String(fixture.name)));
        for (int family = 0; family < 4; ++family) {
            expectInside(family, QStringLiteral("resetHeader"));
            // The area is checked and not the headline itself, because the headline is hidden when
            // a count is drawn in its place.
            expectInside(family, QStringLiteral("resetHeadlineArea"));
            if (part(family, QStringLiteral("resetDetail"))->isVisible())
                expectInside(family, QStringLiteral("resetDetail"));
        }
        if (fixture.name == QLatin1String("empty")) {
            // The small size shows the compact lines.
            EXPECT_EQ(textOf(0, QStringLiteral("resetHeadline")), QStringLiteral("Awaiting this PC"));
            EXPECT_EQ(textOf(0, QStringLiteral("resetDetail")), QStringLiteral("No credit data"));
            // The large size uses the full wording where the small one uses its compact form.
            EXPECT_EQ(textOf(2, QStringLiteral("resetHeadline")), QStringLiteral("Awaiting your PC"));
        } else if (fixture.name == QLatin1String("typical")) {
            // With a count to show, the number and its label replace the headline at each of the
            // four sizes.
            for (int family = 0; family < 4; ++family) {
                EXPECT_TRUE(part(family, QStringLiteral("resetCount"))->isVisible());
                EXPECT_FALSE(part(family, QStringLiteral("resetHeadline"))->isVisible());
                EXPECT_EQ(textOf(family, QStringLiteral("resetCountValue")), QStringLiteral("2"));
                EXPECT_EQ(textOf(family, QStringLiteral("resetCountLabel")), QStringLiteral("credits available"));
            }
        }
    }
}

namespace {

// The surfaces the canonical summary is expected to draw. A surface added to or taken from that
// view has to be changed here as well, since the test compares every surface against this list.
const VelmoraSurfaceID kCanonicalSurfaces[] = {
    VelmoraSurfaceID::weeklyUsage, VelmoraSurfaceID::chatRecency, VelmoraSurfaceID::resetSignal,
    VelmoraSurfaceID::resetCredits, VelmoraSurfaceID::resetCreditExpiry, VelmoraSurfaceID::raceToReset,
    VelmoraSurfaceID::workValue, VelmoraSurfaceID::resetGuidance};

} // namespace

// Each view is worked out once when it is built, on the turn after its inputs (the surface, the
// size, the family) came in, and not before any of them did.
TEST_F(GlanceWidgetViews, EachViewIsWorkedOutOnceWhenItIsBuilt)
{
    const std::pair<const char*, VelmoraSurfaceID> surfaces[] = {
        {"VelmoraWeeklyUsageWidgetSurface", VelmoraSurfaceID::weeklyUsage},
        {"VelmoraChatRecencyWidgetSurface", VelmoraSurfaceID::chatRecency},
        {"VelmoraBeaconGlyphSurface", VelmoraSurfaceID::beacon},
        {"VelmoraBeaconTimesWidgetSurface", VelmoraSurfaceID::beaconTimes},
        {"VelmoraResetSignalWidgetSurface", VelmoraSurfaceID::resetSignal},
        {"VelmoraResetWidgetSurface", VelmoraSurfaceID::resetCredits}};
    for (const auto& [type, surface] : surfaces) {
        SCOPED_TRACE(type);
        const int width = 170 + 364 + 364 + 762 + 5 * kGap;
        // The scene is loaded directly and not through load(): setting dates and data on the
        // models would cause further computations and spoil the count below.
        ASSERT_TRUE(view.loadSource(hostSource(type), {{"surfaceID", int(velmora_surface_id::allCases().indexOf(surface))}},
                                    QSize(width, 382 + 2 * kGap)))
            << view.errors().join(u'\n').toStdString();
        for (int i = 0; i < 4; ++i) {
            auto* m = model(i);
            ASSERT_NE(m, nullptr);
            // More than one would mean that a view was worked out again as each input arrived;
            // none would mean that the inputs never led to a view.
            EXPECT_EQ(m->computations(), 1) << "size " << i;
            EXPECT_TRUE(m->hasView());
            // Shows that the single computation already had the real size, and not a default from
            // before the layout.
            EXPECT_EQ(m->width(), kSizes[i].width());
        }
    }
}

TEST(CanonicalWidgetSummary, HoldsTheDedicatedViewOfEachOfItsEightSurfaces)
{
    const QUrl summary(QStringLiteral("qrc:/qt/qml/Velmora/Widgets/VelmoraCanonicalWidgetSummary.qml"));
    // A qrc URL's path with a colon in front is the name under which QFile finds the same
    // resource.
    EXPECT_TRUE(QFile::exists(QLatin1Char(':') + summary.path()));
    // A made-up address for each surface. Nothing loads it; it only has to be recognisable when it
    // comes back from the lookup.
    const auto installedURL = [](VelmoraSurfaceID id) {
        return QUrl(QStringLiteral("qrc:/above/%1.qml").arg(rawValue(id)));
    };
    VelmoraSurfaceViews::Tables tables;
    tables.widget = installedURL;
    const VelmoraSurfaceViews table(tables);
    // Runs every surface twice, first with no table at all, passed as a null pointer, and then
    // with a table that has an answer for each surface.
    for (bool installed : {false, true}) {
        const VelmoraSurfaceViews* views = installed ? &table : nullptr;
        for (VelmoraSurfaceID id : velmora_surface_id::allCases()) {
            SCOPED_TRACE(rawValue(id).toStdString() + (installed ? " installed" : ""));
            const bool canonical = std::find(std::begin(kCanonicalSurfaces), std::end(kCanonicalSurfaces), id)
                                   != std::end(kCanonicalSurfaces);
            EXPECT_EQ(velmora_canonical_widget_summary::drawsSurface(id), canonical);
            // The lookup goes in three steps: the library's own view, then the installed table,
            // then an empty URL. Race to reset, for instance, has no view of its own, so it gets
            // the table's address in the second pass and nothing in the first.
            const QUrl own = velmora_glance_widgets::widgetViewURL(id);
            const QUrl content = velmora_canonical_widget_summary::contentViewURL(id, views);
            if (!canonical)
                EXPECT_TRUE(content.isEmpty());
            else if (!own.isEmpty())
                EXPECT_EQ(content, own) << "this library's view comes first";
            else
                EXPECT_EQ(content, installed ? installedURL(id) : QUrl());
            // The widget view table draws the eight through the summary, once it has a view to hold.
            const QUrl drawn = velmora_home_widget_views::viewURL(id, views);
            if (canonical)
                EXPECT_EQ(drawn, content.isEmpty() ? QUrl() : summary);
            else
                EXPECT_NE(drawn, summary);
        }
    }
}

TEST_F(GlanceWidgetViews, TheCanonicalSummaryDrawsTheSurfacesViewAtEverySizeAndSpeaksItsSummary)
{
    const struct {
        VelmoraSurfaceID surface;
        const char* content;
    } cases[] = {
        {VelmoraSurfaceID::weeklyUsage, "weeklyUsageWidget"},
        {VelmoraSurfaceID::chatRecency, "chatRecencyWidget"},
        {VelmoraSurfaceID::resetSignal, "resetSignalWidget"},
        {VelmoraSurfaceID::resetCredits, "resetCreditsWidget"},
    };
    for (const Fixture& fixture : {typical(), crowded("crowded-ja", QStringLiteral("ja"), kJapaneseTitle)}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(rawValue(c.surface).toStdString() + " " + fixture.name);
            choose(fixture.language);
            const int width = 170 + 364 + 364 + 762 + 5 * kGap;
            ASSERT_TRUE(view.loadSource(hostSource("VelmoraCanonicalWidgetSummary"),
                                        {{"surfaceID", int(velmora_surface_id::allCases().indexOf(c.surface))}},
                                        QSize(width, 382 + 2 * kGap)))
                << view.errors().join(u'\n').toStdString();
            for (int family = 0; family < 4; ++family) {
                QQuickItem* summary = sized(family);
                // The summary holds its view two steps down: `content` is the item that loads it,
                // and that item's `item` property is the loaded view.
                auto* content = summary->property("content").value<QQuickItem*>();
                ASSERT_NE(content, nullptr);
                auto* inner = content->property("item").value<QQuickItem*>();
                ASSERT_NE(inner, nullptr);
                EXPECT_EQ(inner->objectName(), QString::fromLatin1(c.content));
                EXPECT_EQ(inner->property("family").toInt(), family);
                EXPECT_EQ(inner->size(), summary->size()) << "the view fills the widget";
                // The data goes to the inner view's model. The summary has a view model of its
                // own, and the test checks further down that its spoken name follows.
                auto* m = qobject_cast<VelmoraGlanceWidgetModel*>(inner->property("viewModel").value<QObject*>());
                ASSERT_NE(m, nullptr);
                m->setDateEpochSeconds(kNow);
                m->setTimeZone(QTimeZone::utc());
                m->setContentState(fixture.state);
                m->setResetData(fixture.reset);
            }
            // One turn of the event loop lets the inner models work out their views and the
            // summary take over the new names.
            QCoreApplication::processEvents();
            for (int family = 0; family < 4; ++family) {
                auto* inner = sized(family)->property("content").value<QQuickItem*>()->property("item").value<QQuickItem*>();
                auto* summaryModel = sized(family)->property("viewModel").value<QObject*>();
                const QString spoken = summaryModel->property("accessibleName").toString();
                EXPECT_FALSE(spoken.isEmpty());
                // Screen readers meet the summary, so its name must be the very text the inner
                // view would speak.
                EXPECT_EQ(spoken, qobject_cast<VelmoraGlanceWidgetModel*>(inner->property("viewModel").value<QObject*>())->accessibleName());
            }
            view.saveScreenshot(QStringLiteral("canonical_summary_%1_%2").arg(rawValue(c.surface), QLatin1String(fixture.name)));
        }
    }
    // A widget resized to another family redraws its view at that family.
    sized(0)->setProperty("family", 2);
    EXPECT_EQ(sized(0)->property("content").value<QQuickItem*>()->property("item").value<QQuickItem*>()->property("family").toInt(), 2);
}

TEST(GlanceWidgetProvider, TheResetWidgetsShowTheProviderTheUsageComesFrom)
{
    velmora::test_support::LanguageScope language;
    VelmoraContentState state = *typical().state;
    // The usage's source decides the provider when the host has not set one.
    state.usage->source = QStringLiteral("claude code");
    VelmoraGlanceWidgetModel model;
    model.setSurfaceID(int(velmora_surface_id::allCases().indexOf(VelmoraSurfaceID::resetCredits)));
    // Family 2 is the large size, whose headline uses the full wording.
    model.setFamily(2);
    model.setDateEpochSeconds(kNow);
    model.setContentState(state);
    model.setResetData(typical().reset);
    // Works the view out at once, so that this test needs no turn of the event loop.
    model.refresh();
    // Codex's reset credits are not Claude Code's.
    EXPECT_EQ(model.view().value("headline").toString(), QStringLiteral("Not available for Claude Code"));
    // The host's choice comes first.
    model.setProvider(AgentProvider::codex);
    EXPECT_EQ(model.view().value("headline").toString(), QStringLiteral("2"));
}

namespace {

// The task list alone, 420 points wide, in the large beacon times style.
const QByteArray kTaskRowsHost = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Widgets

Rectangle {
    width: 452; height: 420
    color: VelmoraPalette.panel
    property alias rows: rows
    VelmoraHomeTaskRows {
        id: rows
        objectName: "rows"
        x: 16; y: 16
        width: 420
        maximumCount: 10
        rowStyle: ({ fontSize: 19, rowSpacing: 15, dotDiameter: 12, horizontalSpacing: 12, speechControlDiameter: 28 })
    }
}
)";

} // namespace

TEST_F(GlanceWidgetViews, TaskRowsListTheFirstTasksOnOneLineEachWithTheirAge)
{
    // A single task with a short title, the one case in which the title is expected to fit without
    // being cut.
    const Fixture one{"one", QStringLiteral("en"),
                      VelmoraContentState({task(0, CodexTaskPhase::complete, kNow - 600, QStringLiteral("Fix the login flow"))}, {},
                                          VelmoraContentStateDetails{}),
                      std::nullopt};
    for (const Fixture& fixture : {glanceEmpty(), one, crowded("crowded-th", QStringLiteral("th"), kThaiTitle),
                                   crowded("crowded-ja", QStringLiteral("ja"), kJapaneseTitle)}) {
        SCOPED_TRACE(fixture.name);
        choose(fixture.language);
        ASSERT_TRUE(view.loadSource(kTaskRowsHost, {}, QSize(452, 420))) << view.errors().join(u'\n').toStdString();
        QQuickItem* rows = view.find(QStringLiteral("rows"));
        auto* m = qobject_cast<VelmoraHomeTaskRowsModel*>(rows->property("viewModel").value<QObject*>());
        ASSERT_NE(m, nullptr);
        m->setDateEpochSeconds(kNow);
        m->setContentState(fixture.state);
        QCoreApplication::processEvents();
        view.saveScreenshot(QStringLiteral("home_task_rows_%1").arg(QLatin1String(fixture.name)));

        // The host asks for at most 10 rows, so the crowded fixtures stop there although their
        // roster presents sixteen tasks.
        const int expected = fixture.name == QLatin1String("empty") ? 0 : fixture.name == QLatin1String("one") ? 1 : 10;
        EXPECT_EQ(m->rowCount(), expected);
        QQuickItem* waiting = view.find(QStringLiteral("homeTaskRowsWaiting"));
        ASSERT_NE(waiting, nullptr);
        EXPECT_EQ(waiting->isVisible(), expected == 0);
        if (expected == 0) {
            EXPECT_EQ(view.find(QStringLiteral("homeTaskRowsWaitingText"))->property("text").toString(),
                      QStringLiteral("Waiting for tasks"));
        }
        EXPECT_FALSE(view.find(QStringLiteral("homeTaskRowsRemainder"))->isVisible()) << "no remainder line was asked for";
        const QRectF list = rows->mapRectToScene(QRectF(0, 0, rows->width(), rows->height()));
        // Starts above the list, so that the first row passes; after that each row must begin
        // below the end of the one before it.
        double previousBottom = -1;
        for (int i = 0; i < expected; ++i) {
            // The object name is built from the task's id, so finding rows 0 to 9 by number also
            // proves that the first tasks are the ones listed.
            QQuickItem* row = view.find(QStringLiteral("HomeTaskRow.task-%1").arg(i));
            ASSERT_NE(row, nullptr) << i;
            const QRectF frame = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
            EXPECT_TRUE(list.adjusted(-0.5, -0.5, 0.5, 0.5).contains(frame)) << i;
            EXPECT_GT(frame.top(), previousBottom) << "rows overlap at " << i;
            previousBottom = frame.bottom();
            QQuickItem* title = nullptr;
            QQuickItem* age = nullptr;
            for (QQuickItem* child : row->findChildren<QQuickItem*>()) {
                if (child->objectName() == QStringLiteral("HomeTaskRow.Title"))
                    title = child;
                if (child->objectName() == QStringLiteral("HomeTaskRow.Age"))
                    age = child;
            }
            ASSERT_TRUE(title && age);
            // One line, cut short before the age, which is always whole.
            EXPECT_EQ(title->property("lineCount").toInt(), 1);
            EXPECT_TRUE(age->isVisible());
            EXPECT_FALSE(age->property("truncated").toBool());
            // Both edges are taken in scene coordinates, since title and age may sit in different
            // parents. The title must end before the age begins.
            EXPECT_LE(title->mapRectToScene(QRectF(0, 0, title->width(), 1)).right(),
                      age->mapRectToScene(QRectF(0, 0, age->width(), 1)).left());
            // Only the short title fits in the row's width; both long titles must report that they
            // were cut.
            EXPECT_EQ(title->property("truncated").toBool(), fixture.name != QLatin1String("one"));
            // The long titles must be cut and not shrunk: the text keeps at least the 19 points
            // the host's row style asks for.
            EXPECT_GE(title->property("font").value<QFont>().pixelSize(), 19);
        }
    }
}

TEST_F(GlanceWidgetViews, TaskRowsOfferReadingAloudForCodexRowsOnly)
{
    ASSERT_TRUE(view.loadSource(kTaskRowsHost, {}, QSize(452, 420))) << view.errors().join(u'\n').toStdString();
    QQuickItem* rows = view.find(QStringLiteral("rows"));
    auto* m = qobject_cast<VelmoraHomeTaskRowsModel*>(rows->property("viewModel").value<QObject*>());
    ASSERT_NE(m, nullptr);
    // The provider is left at its default here, and the test expects that row to be treated as a
    // Codex one.
    CodexTaskSnapshot codex = task(0, CodexTaskPhase::complete, kNow - 600, QStringLiteral("Codex task"));
    CodexTaskSnapshot claude = task(1, CodexTaskPhase::complete, kNow - 600, QStringLiteral("Claude task"));
    claude.provider = AgentProvider::claude;
    m->setDateEpochSeconds(kNow);
    m->setContentState(VelmoraContentState({codex, claude}, {}, VelmoraContentStateDetails{}));
    m->setReadAloudAvailable(true);
    // Marks the first task as being read at the moment, which turns its control into a stop
    // button.
    m->setSpeechSpeakingTaskID(QStringLiteral("task-0"));
    m->refresh();
    QCoreApplication::processEvents();
    view.saveScreenshot(QStringLiteral("home_task_rows_read_aloud"));
    const QVariantMap first = m->rows().value(0).toMap();
    const QVariantMap second = m->rows().value(1).toMap();
    EXPECT_TRUE(first.value("showsReadAloud").toBool());
    EXPECT_EQ(first.value("readAloudAccessibleName").toString(), QStringLiteral("Stop reading Codex task"));
    // Drawn in red while it reads.
    EXPECT_EQ(first.value("readAloudSymbolSource").toUrl(),
              velmora_symbol_image::url(u"stop.fill", VelmoraPalette::red()));
    // The Claude row keeps an empty square where the control would be.
    EXPECT_FALSE(second.value("showsReadAloud").toBool());
    EXPECT_TRUE(second.value("hasControlSlot").toBool());
    // Counts the requests the model sends out, since the model only announces what was pressed and
    // leaves the reading to its host.
    int stops = 0;
    QStringList reads;
    QObject::connect(m, &VelmoraHomeTaskRowsModel::stopReadingRequested, [&] { ++stops; });
    QObject::connect(m, &VelmoraHomeTaskRowsModel::readTaskAloudRequested, [&](const QString& id) { reads << id; });
    // The same call means different things by row: for the task being read it asks to stop, and
    // for the Claude row, which offers no control, it does nothing. Hence one stop and no reads.
    m->pressReadAloud(QStringLiteral("task-0"));
    m->pressReadAloud(QStringLiteral("task-1"));
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(reads.isEmpty());
    // With nothing being read, pressing the same row asks for its task to be read.
    m->setSpeechSpeakingTaskID({});
    m->refresh();
    m->pressReadAloud(QStringLiteral("task-0"));
    EXPECT_EQ(reads, QStringList{QStringLiteral("task-0")});
}

namespace {

// A stand-in relay model: a published state, written as the coordinator writes its own.
class StandInRelay : public QObject {
    Q_OBJECT
    Q_PROPERTY(VelmoraPublishedState* publishedState READ publishedState CONSTANT)
public:
    // The pointer is to a member, so the relay keeps ownership and has to outlive whatever still
    // reads the state.
    VelmoraPublishedState* publishedState() { return &published; }
    void setState(const VelmoraContentState& state) { published.setDisplayedState(state); }
    // Both parts of the reset data are dereferenced, so the caller must pass a signal and credits,
    // as the typical fixture does.
    void setReset(const VelmoraResetWidgetData& reset) { published.setReset(VelmoraPublishedReset{*reset.signal, *reset.credits}); }
    VelmoraPublishedState published;
};

} // namespace

TEST_F(GlanceWidgetViews, TheRelayModelsStateAndResetDataAreReadAndRedrawnOnItsAnnouncement)
{
    StandInRelay relay;
    relay.setState(*typical().state);
    VelmoraGlanceWidgetModel model;
    model.setSurfaceID(int(velmora_surface_id::allCases().indexOf(VelmoraSurfaceID::chatRecency)));
    model.setDateEpochSeconds(kNow);
    model.setPublishedState(relay.publishedState());
    model.refresh();
    EXPECT_EQ(model.view().value("valueText").toString(), QStringLiteral("4"));
    // No refresh() follows: the model has to hear of the new state by itself and redraw within one
    // turn of the event loop.
    relay.setState(VelmoraContentState());
    QCoreApplication::processEvents();
    EXPECT_EQ(model.view().value("valueText").toString(), QStringLiteral("0"));

    // The reset widgets take the relay model's reset data unless the host hands its own.
    model.setSurfaceID(int(velmora_surface_id::allCases().indexOf(VelmoraSurfaceID::resetCredits)));
    model.setFamily(2);
    model.refresh();
    // No reset data has been published yet, so the credits view still waits although the model
    // already follows the relay.
    EXPECT_EQ(model.view().value("headline").toString(), QStringLiteral("Awaiting your PC"));
    relay.setReset(*typical().reset);
    QCoreApplication::processEvents();
    EXPECT_EQ(model.view().value("headline").toString(), QStringLiteral("2"));
    // A changed copy with 5 credits, so that the host's data can be told apart from the relay's 2.
    VelmoraResetWidgetData handed = *typical().reset;
    handed.credits->availableCount = 5;
    model.setResetData(handed);
    EXPECT_EQ(model.view().value("headline").toString(), QStringLiteral("5"));

    // Without a published state the state set directly is drawn.
    model.setPublishedState(nullptr);
    model.setSurfaceID(int(velmora_surface_id::allCases().indexOf(VelmoraSurfaceID::chatRecency)));
    model.setContentState(*typical().state);
    model.refresh();
    EXPECT_EQ(model.view().value("valueText").toString(), QStringLiteral("4"));
    // A surface these views do not draw gives nothing, and no timeline runs for it.
    model.setSurfaceID(int(velmora_surface_id::allCases().indexOf(VelmoraSurfaceID::runway)));
    model.refresh();
    EXPECT_FALSE(model.hasView());
    // Without a view there is nothing to keep up to date, so the timer must not run either.
    EXPECT_FALSE(model.timelineRunning());
}

namespace {

// The inner rectangle is 364 by 170, the medium widget's size. The table of surfaces is set on the
// root through the environment, from where the lock screen surface below picks it up, and %1 takes
// the variant's name.
const QByteArray kLockScreenHost = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Widgets

Rectangle {
    id: root
    property QtObject relay
    property VelmoraSurfaceViews surfaceViews
    VelmoraWidgetEnvironment.surfaceViews: surfaceViews
    width: 388; height: 194
    color: VelmoraPalette.canvas
    Rectangle {
        x: 12; y: 12; width: 364; height: 170
        radius: 22
        color: VelmoraPalette.panel
        VelmoraSummaryLockScreenSurface {
            objectName: "lockScreen"
            anchors.fill: parent
            relayModel: root.relay
            variant: "%1"
        }
    }
}
)";

} // namespace

TEST_F(GlanceWidgetViews, TheLockScreenSummaryDrawsTheVariantsSurfaceAsAMediumWidgetInsideItsMargins)
{
    VelmoraSurfaceViews::Tables tables;
    // Decides which surface a variant stands for. A variant it does not know gives nullopt, and
    // the last part of the test relies on this for a variant that draws nothing.
    tables.variantSurface = [](VelmoraVariant variant) -> std::optional<VelmoraSurfaceID> {
        if (variant == VelmoraVariant::dashboard)
            return VelmoraSurfaceID::activeAgents;
        if (variant == VelmoraVariant::weeklyUsageWidget)
            return VelmoraSurfaceID::weeklyUsage;
        return std::nullopt;
    };
    VelmoraSurfaceViews views(tables);
    // The summary draws at the current moment.
    StandInRelay relay;
    // The fixture is built around the real clock here; data from kNow would be of another age by
    // the time the summary draws it.
    relay.setState(*typical(QDateTime::currentSecsSinceEpoch()).state);
    const struct {
        const char* variant;
        VelmoraSurfaceID surface;
        const char* header;
    } cases[] = {
        {"dashboard", VelmoraSurfaceID::activeAgents, "RecentTasks.Header"},
        {"weeklyUsageWidget", VelmoraSurfaceID::weeklyUsage, "summaryHeader"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        ASSERT_TRUE(view.loadSource(QString::fromUtf8(kLockScreenHost).arg(QLatin1String(c.variant)).toUtf8(),
                                    {{"relay", QVariant::fromValue<QObject*>(&relay)}, {"surfaceViews", QVariant::fromValue(&views)}},
                                    QSize(388, 194)))
            << view.errors().join(u'\n').toStdString();
        QCoreApplication::processEvents();
        view.saveScreenshot(QStringLiteral("lock_screen_summary_%1").arg(QLatin1String(c.variant)));
        QQuickItem* lock = view.find(QStringLiteral("lockScreen"));
        ASSERT_NE(lock, nullptr);
        QQuickItem* widget = view.find(QStringLiteral("summaryLockScreenWidget"));
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->isVisible());
        // The dashboard variant has to arrive as the active agents surface, which shows that the
        // table was asked and not the variant's name.
        EXPECT_EQ(widget->property("surfaceID").toInt(), int(velmora_surface_id::allCases().indexOf(c.surface)));
        EXPECT_EQ(widget->property("family").toInt(), 1) << "drawn at the medium size";
        EXPECT_TRUE(widget->property("isConfigured").toBool());
        QQuickItem* header = view.find(QString::fromLatin1(c.header));
        ASSERT_NE(header, nullptr);
        // The frame is taken relative to the lock screen surface and not to the scene, whose 12
        // point offset would otherwise be added.
        const QRectF frame = header->mapRectToItem(lock, QRectF(0, 0, header->width(), header->height()));
        EXPECT_NEAR(frame.top(), 14, 0.5) << "14 points below the top";
        EXPECT_NEAR(frame.left(), 16, 0.5) << "16 points in from the side";
    }
    // A variant without a surface among the home widgets draws nothing.
    ASSERT_TRUE(view.loadSource(QString::fromUtf8(kLockScreenHost).arg(QStringLiteral("billingHeatmap")).toUtf8(),
                                {{"relay", QVariant::fromValue<QObject*>(&relay)}, {"surfaceViews", QVariant::fromValue(&views)}},
                                QSize(388, 194)));
    // The widget item still exists for such a variant and is only hidden, so the test can find it
    // and ask.
    EXPECT_FALSE(view.find(QStringLiteral("summaryLockScreenWidget"))->isVisible());
}

TEST(HomeTaskRowsModel, RedrawsOnTheRelayModelsAnnouncementAndRunsItsMinuteTimelineOnlyForTheClock)
{
    velmora::test_support::LanguageScope language;
    StandInRelay relay;
    // The typical state has four tasks, and the list sets no lower limit here, so all four are
    // counted.
    relay.setState(*typical().state);
    VelmoraHomeTaskRowsModel model;
    model.setDateEpochSeconds(kNow);
    // The model reads the state already published as well as later changes: four rows come after
    // the first turn of the event loop, none after the second.
    model.setPublishedState(relay.publishedState());
    QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 4);
    relay.setState(VelmoraContentState());
    QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.metrics().value("isWaiting").toBool());
    // A fixed moment never moves; the clock's moves by the minute while the list is shown.
    EXPECT_FALSE(model.timelineRunning());
    // Without a fixed moment the model follows the clock, so its ages go out of date and the
    // timeline starts. It needs both conditions, the clock and an active list, and switching the
    // list off stops it again.
    model.setDateEpochSeconds(std::nullopt);
    EXPECT_TRUE(model.timelineRunning());
    model.setTimelineActive(false);
    EXPECT_FALSE(model.timelineRunning());
}

TEST(GlanceWidgetURLs, TheOverviewGetsTheFourGlanceSurfacesOnly)
{
    for (VelmoraSurfaceID id : velmora_surface_id::allCases()) {
        // The overview's four surfaces are a subset of the six that have a widget view: the two
        // reset views exist as widgets only, and each other surface must give an empty URL from
        // both functions.
        const bool overview = id == VelmoraSurfaceID::weeklyUsage || id == VelmoraSurfaceID::chatRecency
                              || id == VelmoraSurfaceID::beacon || id == VelmoraSurfaceID::beaconTimes;
        const bool widget = overview || id == VelmoraSurfaceID::resetSignal || id == VelmoraSurfaceID::resetCredits;
        EXPECT_EQ(!velmora_glance_widgets::viewURL(id).isEmpty(), overview) << rawValue(id).toStdString();
        EXPECT_EQ(!velmora_glance_widgets::widgetViewURL(id).isEmpty(), widget) << rawValue(id).toStdString();
        // Every URL names a view the module holds.
        const QUrl url = velmora_glance_widgets::widgetViewURL(id);
        if (!url.isEmpty()) {
            // Only surfaces with a URL are looked up; the colon and the path name the compiled-in
            // resource, so a misspelt or missing QML file fails here and not when a widget loads.
            EXPECT_TRUE(QFile::exists(QLatin1Char(':') + url.path())) << url.toString().toStdString();
        }
    }
}

#include "velmora_glance_widget_views_test.moc"
#include "widgets/widget_test_clock.h"
