// The recent tasks surface drawn offscreen at every widget size, in the recent and the power-queue
// mode, for no tasks, a typical roster and a crowded one (long Thai and Japanese titles): its items
// found by object name, their geometry checked, screenshots saved.

#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"
#include "VelmoraRelay/widgets/velmora_task_list_surfaces.h"

#include "support/qml_offscreen.h"
#include "widget_test_stores.h"
#include "widgets/widget_test_clock.h"
#include "widgets/widget_test_tasks.h"

#include <QImage>
#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using velmora::testing::contentStateOf;

using testing::QmlOffscreen;


using Stores = testing::WidgetTestStores;

// The observation covers 60 seconds, from 5 seconds ago to 55 seconds ahead, so a thinking task
// made here counts as live at kNow.
CodexTaskSnapshot task(const QString& id, const QString& title, CodexTaskPhase phase, AgentProvider provider)
{
    CodexTaskSnapshot t;
    t.id = id;
    t.title = title;
    t.phase = phase;
    t.provider = provider;
    t.updatedAtEpochSeconds = kNow - 300;
    t.observation = AgentTaskObservation{kNow - 5, kNow + 55};
    return t;
}

// Five tasks, one each of five phases. The working task is placed third on purpose: only if the
// surface reorders the list can it appear in the first row.
VelmoraContentState taskListTypical()
{
    CodexTaskSnapshot working = task(QStringLiteral("t1"), QStringLiteral("Fix the flaky login test"), CodexTaskPhase::thinking,
                                     AgentProvider::codex);
    // Started 75 seconds before kNow, which the row's timer must show as 01:15.
    working.startedAtEpochSeconds = kNow - 75;
    CodexTaskSnapshot done = task(QStringLiteral("t2"), QStringLiteral("Add a retry to the upload client"),
                                  CodexTaskPhase::complete, AgentProvider::codex);
    done.replyPreview = VelmoraTaskReplyPreview{QStringLiteral("Retries now back off from 1 s to 30 s."), kNow + 3600, 0};
    return contentStateOf({
        done,
        task(QStringLiteral("t3"), QStringLiteral("Review the schema migration"), CodexTaskPhase::requiresInput,
             AgentProvider::claude),
        working,
        task(QStringLiteral("t4"), QStringLiteral("Bump the toolchain"), CodexTaskPhase::error, AgentProvider::grok),
        task(QStringLiteral("t5"), QStringLiteral("Tidy the README"), CodexTaskPhase::idle, AgentProvider::codex),
    });
}

// Thirty tasks of the legacy providers with long Thai and Japanese titles: the roster keeps 16.
VelmoraContentState taskListCrowded()
{
    const QString thai = QStringLiteral("แก้ไขการทดสอบการเข้าสู่ระบบที่ล้มเหลวเป็นครั้งคราวและเพิ่มการลองใหม่");
    const QString japanese = QStringLiteral("ログインテストが時々失敗する問題を修正し、再試行の間隔を見直す");
    // Thirty tasks over six phases give five of each, with thinking at i = 0, 6, 12, 18 and 24.
    const CodexTaskPhase phases[] = {CodexTaskPhase::thinking, CodexTaskPhase::complete, CodexTaskPhase::requiresInput,
                                     CodexTaskPhase::idle, CodexTaskPhase::error, CodexTaskPhase::unknown};
    QList<CodexTaskSnapshot> tasks;
    for (int i = 0; i < 30; ++i) {
        // The number at the end keeps the titles distinct, though they repeat only two texts.
        CodexTaskSnapshot t = task(QStringLiteral("c%1").arg(i), (i % 2 ? thai : japanese) + QStringLiteral(" #%1").arg(i),
                                   phases[i % 6], i % 3 == 2 ? AgentProvider::claude : AgentProvider::codex);
        // Start times step back by a minute each: one minute ago for i = 0, thirty minutes ago for
        // i = 29.
        t.startedAtEpochSeconds = kNow - 60 * (i + 1);
        if (i % 4 == 1)
            t.replyPreview = VelmoraTaskReplyPreview{i % 2 ? thai : japanese, kNow + 3600, 0};
        tasks << t;
    }
    return contentStateOf(tasks);
}

// Writes a small QML scene around the surface. Each arg() call fills the lowest-numbered marker
// still left, so the calls must stay in the order width, height, family, mode. The mode lands
// inside a quoted QML string and therefore must not contain quotes.
QByteArray scene(int family, const char* mode)
{
    // The same number indexes allCases() here and is handed to the surface as its family, so both
    // must count the sizes in the same order.
    const QSizeF size = velmora_home_widget_size::defaultSize(velmora_home_widget_size::allCases()[family]);
    return QStringLiteral(R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Widgets
Rectangle {
    color: VelmoraPalette.panel
    width: %1
    height: %2
    TaskListWidgetSurface {
        objectName: "surface"
        anchors.fill: parent
        family: %3
        trackedChatsTab: "%4"
        readAloudAvailable: true
    }
})")
        .arg(size.width())
        .arg(size.height())
        .arg(family)
        .arg(QLatin1String(mode))
        .toUtf8();
}

// Holds a function instead of a finished state, so each scene builds its own state when it needs
// one.
struct TaskListFixture {
    const char* name;
    VelmoraContentState (*make)();
};

VelmoraContentState empty() { return contentStateOf({}); }

const TaskListFixture kFixtures[] = {{"empty", empty}, {"typical", taskListTypical}, {"crowded", taskListCrowded}};

class TaskListWidgetView : public ::testing::Test {
protected:
    Stores stores;
    // Multiplied by 1000 because kNow is in seconds while the clock counts milliseconds. As a
    // fixture member the clock outlives the views, which are local to the tests, so the pointer
    // given to a model stays valid while its view exists.
    ManualClock clock{kNow * 1000};

    // Loads the scene into the caller's view and returns the model that the surface uses. A null
    // return means that loading failed and the failure has been recorded; callers must check for
    // it before using the model. The model is reached through the view, so use it only while that
    // view exists.
    VelmoraTaskListWidgetModel* load(QmlOffscreen& view, int family, const char* mode, const VelmoraContentState& state)
    {
        const QSizeF size = velmora_home_widget_size::defaultSize(velmora_home_widget_size::allCases()[family]);
        // Installed before the source is loaded, so that the scene's symbol images can be resolved
        // from the start.
        velmora_symbol_image::install(view.engine());
        if (!view.loadSource(scene(family, mode), {}, size.toSize())) {
            ADD_FAILURE() << view.errors().join(u'\n').toStdString();
            return nullptr;
        }
        auto* model = qobject_cast<VelmoraTaskListWidgetModel*>(
            view.find(QStringLiteral("surface"))->property("viewModel").value<QObject*>());
        // The clock is set before the content, so the rows are worked out against kNow and not
        // against the real time.
        model->setClock(&clock);
        model->setContentState(state);
        return model;
    }
};

// Runs four sizes with three fixtures, twelve scenes in all, each in a fresh view so that nothing
// carries over from the one before.
TEST_F(TaskListWidgetView, RecentTasksAtEverySizeAndState)
{
    for (int family = 0; family < 4; ++family) {
        for (const TaskListFixture& fixture : kFixtures) {
            const QString size = rawValue(velmora_home_widget_size::allCases()[family]);
            SCOPED_TRACE(size.toStdString() + " " + fixture.name);
            QmlOffscreen view;
            VelmoraTaskListWidgetModel* model = load(view, family, "recent", fixture.make());
            ASSERT_NE(model, nullptr);
            // Rendering a frame lets the layout settle before visibility and geometry are read.
            view.grab();
            QQuickItem* header = view.find(QStringLiteral("RecentTasks.Header"));
            ASSERT_NE(header, nullptr);
            EXPECT_TRUE(header->isVisible());
            QQuickItem* emptyText = view.find(QStringLiteral("RecentTasks.Empty"));
            ASSERT_NE(emptyText, nullptr);
            EXPECT_EQ(emptyText->isVisible(), QString::fromLatin1(fixture.name) == u"empty");
            EXPECT_FALSE(view.find(QStringLiteral("powerQueueView"))->isVisible());

            // Every shown row lies inside the content area, below the header.
            QQuickItem* content = view.find(QStringLiteral("RecentTasks.Content"));
            // Both rectangles are mapped to scene coordinates, because a row and the content area
            // have different parents and their own positions cannot be compared directly.
            const QRectF area = content->mapRectToScene(QRectF(0, 0, content->width(), content->height()));
            int rows = 0;
            // The model names the item that belongs to each of its rows, so a row that the scene
            // did not create fails here.
            for (const QVariant& entry : model->rows()) {
                const QVariantMap row = entry.toMap();
                QQuickItem* item = view.find(row.value(QStringLiteral("objectName")).toString());
                ASSERT_NE(item, nullptr) << row.value(QStringLiteral("objectName")).toString().toStdString();
                const QRectF frame = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                // Half a pixel of slack allows for fractional positions in the layout.
                EXPECT_GE(frame.top(), area.top() - 0.5);
                EXPECT_LE(frame.bottom(), area.bottom() + 0.5);
                EXPECT_GT(frame.width(), 0);
                ++rows;
            }
            // Only the crowded roster has more tasks than any of the limits, so only there does
            // the cut show. The lower bound catches a layout that drops every row for lack of
            // room.
            if (QString::fromLatin1(fixture.name) == u"crowded") {
                // The widget limits: 3 for the two small sizes, 7 for large, 6 for extra large, as
                // far as they fit.
                const int limits[] = {3, 3, 7, 6};
                EXPECT_LE(rows, limits[family]);
                EXPECT_GE(rows, 1);
            }
            view.saveScreenshot(QStringLiteral("task_list_recent_%1_%2").arg(size, QLatin1String(fixture.name)));
        }
    }
}

// Compares one small size with the large one using the same tasks, so a difference in the
// read-aloud control comes from the size alone; the scene declares reading aloud available in
// both.
TEST_F(TaskListWidgetView, TheWorkingRowIsFirstWithItsTimerAndReadAloudOnlyWhenLarge)
{
    for (int family : {1, 2}) {
        QmlOffscreen view;
        VelmoraTaskListWidgetModel* model = load(view, family, "recent", taskListTypical());
        ASSERT_NE(model, nullptr);
        view.grab();
        // value(0) gives an empty entry when there are no rows, so the comparisons below fail
        // instead of reading past the end.
        const QVariantMap first = model->rows().value(0).toMap();
        EXPECT_EQ(first.value(QStringLiteral("taskID")), QStringLiteral("t1"));
        EXPECT_EQ(first.value(QStringLiteral("timeText")), QStringLiteral("01:15"));
        QQuickItem* row = view.find(QStringLiteral("RecentTaskRow.t1"));
        ASSERT_NE(row, nullptr);
        QQuickItem* ring = nullptr;
        QQuickItem* readAloud = nullptr;
        // Other rows can hold items with the same object names, so the search is limited to the
        // descendants of this row.
        for (QQuickItem* child : row->findChildren<QQuickItem*>()) {
            if (child->objectName() == u"RecentTaskRow.WorkingRing")
                ring = child;
            if (child->objectName() == u"RecentTaskRow.ReadAloud")
                readAloud = child;
        }
        ASSERT_NE(ring, nullptr);
        EXPECT_TRUE(ring->isVisible());
        ASSERT_NE(readAloud, nullptr);
        // The control exists at both sizes; what changes is whether it is visible.
        EXPECT_EQ(readAloud->isVisible(), family == 2) << "family " << family;
    }
}

TEST_F(TaskListWidgetView, PowerQueueAtEverySizeAndState)
{
    for (int family = 0; family < 4; ++family) {
        for (const TaskListFixture& fixture : kFixtures) {
            const QString size = rawValue(velmora_home_widget_size::allCases()[family]);
            SCOPED_TRACE(size.toStdString() + " " + fixture.name);
            QmlOffscreen view;
            VelmoraTaskListWidgetModel* model = load(view, family, "powerQueue", fixture.make());
            ASSERT_NE(model, nullptr);
            view.grab();
            const bool isEmpty = QString::fromLatin1(fixture.name) == u"empty";
            EXPECT_TRUE(view.find(QStringLiteral("powerQueueView"))->isVisible());
            EXPECT_FALSE(view.find(QStringLiteral("recentTasksView"))->isVisible());
            EXPECT_EQ(view.find(QStringLiteral("PowerQueue.Empty"))->isVisible(), isEmpty);
            // The count must match the presented roster and not the raw input: the crowded fixture
            // has 30 tasks but its roster keeps 16.
            EXPECT_EQ(view.find(QStringLiteral("PowerQueue.Count"))->property("text").toString(),
                      QString::number(fixture.make().presentedRosterTasks(kNow).size()));
            // The first two sizes show lane lines and the other two show sections. For an empty
            // roster both are hidden and the empty text is shown instead.
            const bool compact = family < 2;
            EXPECT_EQ(view.find(QStringLiteral("PowerQueue.Lines"))->isVisible(), compact && !isEmpty);
            EXPECT_EQ(view.find(QStringLiteral("PowerQueue.Sections"))->isVisible(), !compact && !isEmpty);
            // The compact lines never show task titles.
            if (compact && !isEmpty) {
                EXPECT_EQ(view.find(QStringLiteral("PowerQueueTask.c0")), nullptr);
                // Both fixtures that reach this point contain a thinking task, so the lane for
                // working tasks must be present.
                EXPECT_NE(view.find(QStringLiteral("PowerQueueLane.processingWorking")), nullptr);
            }
            view.saveScreenshot(QStringLiteral("task_list_power_queue_%1_%2").arg(size, QLatin1String(fixture.name)));
        }
    }
}

} // namespace
} // namespace velmora
