// The row of buttons a task card offers: one button for each of the card's actions, named after
// the action and the card's task, labelled with the page's text and laid out left to right; a real
// click or Space on a button hands that action and the card's task at that moment to the page,
// also after the row was taken for another card. A click whose answer takes the row's buttons away
// leaves the row sound.

#include "VelmoraRelay/board_views/velmora_board_card_action_row.h"
#include "VelmoraRelay/board_views/velmora_board_cards.h"
#include "VelmoraRelay/board_views/velmora_board_page_model.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "board_views_fixtures.h"
#include "support/qml_offscreen.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace velmora;
using namespace velmora::board_views_test;
using velmora::testing::QmlOffscreen;

namespace {

constexpr char kRow[] = R"(
import QtQuick
import Velmora.Board

Rectangle {
    id: window
    required property VelmoraBoardPageModel page
    color: page.cardBackground
    VelmoraBoardButtonLook {
        id: look
        button: window.palette.button
        buttonText: window.palette.buttonText
        window: window.palette.window
        highlight: window.palette.highlight
        disabledButton: window.palette.disabled.button
        disabledButtonText: window.palette.disabled.buttonText
        disabledWindow: window.palette.disabled.window
    }
    VelmoraBoardCardActionRow {
        objectName: "row"
        x: 10
        y: 10
        page: window.page
        look: look
    }
}
)";

class BoardCardActionRow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        defaults = std::make_unique<DefaultsStore>(folder.filePath(QStringLiteral("defaults.json")));
        VelmoraBoardPageModel::Actions actions;
        actions.setDone = [this](const VelmoraBoardTask& task, bool done) {
            calls << task.id() + (done ? u"+"_qs : u"-"_qs);
            if (answer)
                answer();
        };
        actions.acknowledgeCompletion = [this](const VelmoraBoardTask& task) {
            calls << task.id() + u"?"_qs;
            if (answer)
                answer();
        };
        page = std::make_unique<VelmoraBoardPageModel>(*defaults, clock, scheduler, actions);
        const std::int64_t now = clock.nowEpochSeconds();
        tasks = {boardTask(u"finished"_qs, CodexTaskPhase::complete, now - 60, AgentProvider::claude, {}, observedAt(now)),
                 boardTask(u"idle one"_qs, CodexTaskPhase::idle, now),
                 boardTask(u"archived"_qs, CodexTaskPhase::complete, now - 600, AgentProvider::grok, {}, std::nullopt, true),
                 boardTask(u"thinking"_qs, CodexTaskPhase::thinking, now, AgentProvider::codex, {}, observedAt(now))};
        page->setSnapshot(VelmoraBoardSnapshot(tasks, now, false, std::nullopt), {});
        ASSERT_TRUE(view.loadSource(kRow, {{QStringLiteral("page"), QVariant::fromValue(page.get())}}, QSize(400, 60)))
            << view.errors().join(u'\n').toStdString();
        row = qobject_cast<VelmoraBoardCardActionRow*>(view.find(u"row"_qs));
        ASSERT_NE(row, nullptr);
    }

    // The row shows the card of `task`, as a card delegate given that task does.
    void show(const VelmoraBoardTask& task)
    {
        const VelmoraTaskCard card = VelmoraTaskCard::make(task, clock.nowEpochSeconds(), clock.nowEpochSeconds());
        row->setProperty("taskId", card.id);
        row->setProperty("actions", velmora_task_card_action::keys(card.actions));
        view.grab();
    }

    // The row's shown buttons, left to right.
    QList<QQuickItem*> buttons() const
    {
        QList<QQuickItem*> shown;
        for (QQuickItem* child : row->childItems()) {
            if (child->isVisible())
                shown << child;
        }
        std::sort(shown.begin(), shown.end(), [](QQuickItem* a, QQuickItem* b) { return a->x() < b->x(); });
        return shown;
    }

    void click(QQuickItem* button)
    {
        view.click(button->mapToScene(QPointF(button->width() / 2, button->height() / 2)));
    }

    QTemporaryDir folder;
    std::unique_ptr<DefaultsStore> defaults;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    std::unique_ptr<VelmoraBoardPageModel> page;
    QList<VelmoraBoardTask> tasks;
    QStringList calls;
    std::function<void()> answer;
    QmlOffscreen view;
    VelmoraBoardCardActionRow* row = nullptr;
};

// One row taken for each card in turn, as a pooled card delegate is: its buttons follow the card,
// and each click reaches the page for the card shown then.
TEST_F(BoardCardActionRow, NamesLabelsAndPlacesOneButtonPerActionAndClicksReachThePageForTheCardShown)
{
    const struct {
        int task;
        QStringList keys;
        QStringList calls;
    } cases[] = {
        {0, {u"reviewed"_qs, u"done"_qs}, {u"finished?"_qs, u"finished+"_qs}},
        {1, {u"markDone"_qs}, {u"idle one+"_qs}},
        {2, {u"restore"_qs}, {u"archived-"_qs}},
        {3, {}, {}},
        {0, {u"reviewed"_qs, u"done"_qs}, {u"finished?"_qs, u"finished+"_qs}},
    };
    for (const auto& c : cases) {
        const QString id = tasks[c.task].id();
        SCOPED_TRACE(id.toStdString());
        show(tasks[c.task]);
        const QList<QQuickItem*> shown = buttons();
        ASSERT_EQ(shown.size(), c.keys.size());
        double x = 0;
        double height = 0;
        for (int i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i]->objectName(), velmora_task_card_action::objectName(c.keys[i], id));
            EXPECT_EQ(shown[i]->property("text").toString(), page->cardActionText(c.keys[i]));
            EXPECT_FALSE(shown[i]->property("text").toString().isEmpty());
            EXPECT_EQ(shown[i]->x(), x);
            EXPECT_GT(shown[i]->width(), 0);
            x += shown[i]->width() + VelmoraBoardCardActionRow::kSpacing;
            height = std::max(height, shown[i]->height());
        }
        EXPECT_EQ(row->height(), height);
        EXPECT_EQ(row->width(), shown.isEmpty() ? 0 : x - VelmoraBoardCardActionRow::kSpacing);
        calls.clear();
        for (QQuickItem* button : shown)
            click(button);
        EXPECT_EQ(calls, c.calls);
    }
}

// Tab goes from the first button to the second, and Space on it hands its action to the page.
TEST_F(BoardCardActionRow, TabAndSpaceReachTheSecondAction)
{
    show(tasks[0]);
    const QList<QQuickItem*> shown = buttons();
    ASSERT_EQ(shown.size(), 2);
    view.window()->requestActivate();
    shown[0]->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(view.window(), Qt::Key_Tab);
    EXPECT_TRUE(shown[1]->hasActiveFocus());
    EXPECT_TRUE(shown[1]->property("visualFocus").toBool());
    QTest::keyClick(view.window(), Qt::Key_Space);
    EXPECT_EQ(calls, QStringList({u"finished+"_qs}));
}

// The page's answer to a click takes the card's buttons away (the card left its lane) while the
// clicked button is still handling its click: the click is handed over once and the row is left
// with no button, the clicked one going once its click is over.
TEST_F(BoardCardActionRow, AClickWhoseAnswerTakesTheButtonsAwayLeavesTheRowSound)
{
    show(tasks[0]);
    QList<QQuickItem*> shown = buttons();
    ASSERT_EQ(shown.size(), 2);
    const QPointer<QQuickItem> clicked = shown[1];
    answer = [this] { row->setProperty("actions", QStringList()); };
    click(clicked);
    EXPECT_EQ(calls, QStringList({u"finished+"_qs}));
    EXPECT_TRUE(buttons().isEmpty());
    EXPECT_EQ(row->height(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(clicked.isNull());
    // The row takes buttons again for the next card.
    answer = nullptr;
    show(tasks[1]);
    shown = buttons();
    ASSERT_EQ(shown.size(), 1);
    click(shown[0]);
    EXPECT_EQ(calls, QStringList({u"finished+"_qs, u"idle one+"_qs}));
}

} // namespace
