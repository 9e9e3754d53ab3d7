// The task card drawn by its face looks as the card drew itself from plain rectangles, texts and an
// image: both are drawn in the same window on the software scene graph and compared pixel by
// pixel, for cards of each state, provider and kind of title, on whole pixels and off them, drawn
// onto the lane's inside on the page's plain background and translucent over the overview's.

#include "VelmoraRelay/board_views/velmora_board_page_model.h"
#include "VelmoraRelay/board_views/velmora_board_task_card_face.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "board_views_fixtures.h"
#include "support/qml_offscreen.h"

#include <QImage>
#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace velmora;
using namespace velmora::board_views_test;
using velmora::testing::QmlOffscreen;

namespace {

constexpr int kCardWidth = 276;
// Leaves room around the card at the offsets used: at 1.5 its right edge is at 10 + 1.5 + 276 =
// 287.5, inside the 300.
constexpr QSize kWindow(300, 200);

// The card as it was composed of plain items, each part an item of its own.
constexpr char kPlainCard[] = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Board

Rectangle {
    id: window
    required property VelmoraBoardPageModel page
    required property var fields
    required property real at
    color: page.backgroundColor

    Rectangle {
        anchors.fill: parent
        color: window.page.laneBackground
    }

    Rectangle {
        id: card
        x: 10 + window.at
        y: 10 + window.at
        width: 276
        height: body.height + 24
        radius: 14
        color: window.page.cardBackground
        border.width: 1
        border.color: window.page.cardStroke

        Column {
            id: body
            x: 12
            y: 12
            width: card.width - 24
            spacing: 11

            Item {
                width: parent.width
                height: providerLine.y + providerLine.height
                Rectangle {
                    width: 15
                    height: 15
                    radius: 4
                    color: window.page.badgeFill
                    border.width: 0.5
                    border.color: window.page.badgeStroke
                    Text {
                        anchors.centerIn: parent
                        text: window.fields.providerMonogram
                        font.family: Qt.application.font.family
                        font.pixelSize: 8
                        font.bold: true
                        color: window.fields.providerColor
                    }
                }
                Text {
                    id: titleLine
                    x: 24
                    width: parent.width - 15 - 9 - 9 - 9
                    text: window.fields.title
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    font.family: Qt.application.font.family
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: window.page.primaryTextColor
                }
                Text {
                    id: providerLine
                    x: 24
                    y: titleLine.height + 3
                    text: window.fields.providerName
                    font.family: Qt.application.font.family
                    font.pixelSize: 12
                    color: window.page.secondaryTextColor
                }
                Rectangle {
                    x: parent.width - 9
                    y: 4
                    width: 9
                    height: 9
                    radius: 4.5
                    color: window.fields.statusDotColor
                }
            }

            Item {
                width: parent.width
                height: statusLine.height
                VelmoraBoardSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: window.fields.statusSymbol
                    color: window.page.secondaryTextColor
                    size: 12
                }
                Text {
                    id: statusLine
                    x: 17
                    text: window.fields.statusLabel
                    font.family: Qt.application.font.family
                    font.pixelSize: 12
                    color: window.page.secondaryTextColor
                }
                Text {
                    anchors.right: parent.right
                    text: window.fields.ageText
                    font.family: Qt.application.font.family
                    font.pixelSize: 12
                    color: window.page.secondaryTextColor
                }
            }

            Row {
                visible: window.fields.actions.length > 0
                spacing: 8
                Repeater {
                    model: window.fields.actions
                    delegate: Button {
                        required property string modelData
                        text: window.page.cardActionText(modelData)
                    }
                }
            }
        }
    }
}
)";

// The card as the lanes show it.
constexpr char kFaceCard[] = R"(
import QtQuick
import Velmora.Board

Rectangle {
    id: window
    required property VelmoraBoardPageModel page
    required property var face
    required property var fields
    required property real at
    color: page.backgroundColor

    Rectangle {
        anchors.fill: parent
        color: window.page.laneBackground
    }

    VelmoraBoardButtonLook {
        id: buttonLook
        button: window.palette.button
        buttonText: window.palette.buttonText
        window: window.palette.window
        highlight: window.palette.highlight
        disabledButton: window.palette.disabled.button
        disabledButtonText: window.palette.disabled.buttonText
        disabledWindow: window.palette.disabled.window
    }

    // Off whole pixels through an item above it, as a card is in a scrolled lane.
    Item {
        x: window.at
        y: window.at
        width: 290
        height: 190

    VelmoraBoardTaskCard {
        x: 10
        y: 10
        width: 276
        page: window.page
        buttonLook: buttonLook
        taskId: window.fields.id
        cardObjectName: "card"
        title: window.fields.title
        titleObjectName: "title"
        face: window.face
        actionButtons: window.fields.actions
    }
    }
}
)";

// Turns a card into the map the QML reads by key. The plain card takes its whole content from this
// map; the face card takes id, title and actions from it and the rest from the card object passed
// as face. A key misspelt here would read as undefined in QML. The actions go in as string keys,
// because the plain card's buttons take a string and ask the page for its text.
QVariantMap fieldsOf(const VelmoraTaskCard& card)
{
    return {{QStringLiteral("id"), card.id},
            {QStringLiteral("title"), card.title},
            {QStringLiteral("providerName"), card.providerName},
            {QStringLiteral("providerMonogram"), card.providerMonogram},
            {QStringLiteral("providerColor"), card.providerColor},
            {QStringLiteral("statusDotColor"), card.statusDotColor},
            {QStringLiteral("statusLabel"), card.statusLabel},
            {QStringLiteral("statusSymbol"), card.statusSymbol},
            {QStringLiteral("ageText"), card.ageText},
            {QStringLiteral("actions"), velmora_task_card_action::keys(card.actions)}};
}

// Gives the tests one page model, whose colours both kinds of card use, and the means to draw a
// card as plain items or by its face. Scheduler is built from clock and so is declared after it;
// page comes last and is destroyed before the objects it was built on.
class BoardTaskCardFace : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so page is set whenever a test
        // runs.
        ASSERT_TRUE(folder.isValid());
        defaults = std::make_unique<DefaultsStore>(folder.filePath(QStringLiteral("defaults.json")));
        page = std::make_unique<VelmoraBoardPageModel>(*defaults, clock, scheduler, VelmoraBoardPageModel::Actions{});
    }

    // Loads one of the two QML sources into a view the caller owns, so a test can keep the window,
    // change its properties and grab it again. Both sources are given the same card and offset.
    // The page goes in as a raw pointer, so the view must not outlive the fixture; the views here
    // are locals of a test or of draw().
    bool load(QmlOffscreen& view, const char* qml, const VelmoraTaskCard& card, double at = 0)
    {
        // Has to come before the load, as the cards ask for their status icon while they are
        // created.
        velmora_symbol_image::install(view.engine());
        const bool loaded = view.loadSource(qml,
                                            {{QStringLiteral("page"), QVariant::fromValue(page.get())},
                                             {QStringLiteral("face"), QVariant::fromValue(card)},
                                             {QStringLiteral("fields"), fieldsOf(card)},
                                             {QStringLiteral("at"), at}},
                                            kWindow);
        if (!loaded)
            ADD_FAILURE() << view.errors().join(u'\n').toStdString();
        return loaded;
    }

    // Draws a card in a new window and returns the picture, or a null image if the QML did not
    // load; load() has then recorded the failure.
    QImage draw(const char* qml, const VelmoraTaskCard& card, const QString& name, double at = 0)
    {
        QmlOffscreen view;
        if (!load(view, qml, card, at))
            return {};
        view.saveScreenshot(name);
        return view.grab();
    }

    // No test here moves the clock, so the ages of a card are the same however long the drawing
    // takes.
    std::int64_t now() const { return clock.nowEpochSeconds(); }

    QTemporaryDir folder;
    std::unique_ptr<DefaultsStore> defaults;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    std::unique_ptr<VelmoraBoardPageModel> page;
};

TEST_F(BoardTaskCardFace, LooksAsTheCardOfPlainItems)
{
    // Each case joins a state, a provider and a kind of title. The times run from 40 seconds to
    // 90,000 seconds (25 hours) before now. A title has 276 - 24 - 42 = 210 pixels to a line, so
    // the long one fills its three lines and is elided. The Japanese and Thai titles have no
    // spaces to wrap at and use other scripts than the Latin ones. Idle and done have no
    // observation.
    const struct {
        const char* name;
        VelmoraBoardTask task;
    } cases[] = {
        {"needs_input", boardTask(u"a"_qs, CodexTaskPhase::requiresInput, now() - 40, AgentProvider::codex,
                                  u"Fix the flaky login test"_qs, observedAt(now()))},
        {"working", boardTask(u"b"_qs, CodexTaskPhase::thinking, now() - 4000, AgentProvider::claude,
                              u"Refactor module 12 of the relay"_qs, observedAt(now()))},
        {"complete", boardTask(u"c"_qs, CodexTaskPhase::complete, now() - 90000, AgentProvider::grok,
                               u"A long title that wraps over more than three lines of the card so that its last "
                               u"line is cut short with an ellipsis at the end of it"_qs,
                               observedAt(now()))},
        {"idle", boardTask(u"d"_qs, CodexTaskPhase::idle, now() - 600, AgentProvider::codex,
                           u"ログイン画面の不安定なテストを修正する"_qs)},
        {"done", boardTask(u"e"_qs, CodexTaskPhase::complete, now() - 600, AgentProvider::claude,
                           u"ปรับปรุงหน้าต่างการตั้งค่าให้รองรับภาษาไทย"_qs, std::nullopt, true)},
    };
    // Whole pixels, and places off them as a scrolled lane leaves a card.
    const double offsets[] = {0, 0.25, 0.4, 0.5, 0.75};
    // Two backgrounds, five cards and five offsets make 50 pairs of pictures, each drawn in
    // windows of their own.
    for (const char* background : {"off", "overviewShader"}) {
        page->setKanbanBackgroundRawValue(QString::fromLatin1(background));
        // The backdrop must be opaque exactly when the page draws its plain background. This is
        // checked before any drawing, since a backdrop that did not fit the background would make
        // the comparisons below test the wrong way of drawing.
        ASSERT_EQ(page->cardBackdrop().alpha() == 255, page->drawsPlainBackground());
    for (const auto& c : cases) {
        // Made once for all the offsets, so both pictures of a pair show the same texts, colours
        // and actions.
        const VelmoraTaskCard card = VelmoraTaskCard::make(c.task, now(), now());
        for (const double at : offsets) {
            // Gives names such as task_card_off_working_0.25, to which the kind of card is added,
            // so each picture is saved under its own name and a failure tells which one to look
            // at.
            const QString name = u"task_card_%1_%2_%3"_qs.arg(QLatin1String(background), QLatin1String(c.name)).arg(at);
            SCOPED_TRACE(name.toStdString());
            // The plain card adds the offset to its own position, while the face card gets it from
            // the item above. Both end up at the same place in the window, for example 10.25.
            const QImage plain = draw(kPlainCard, card, name + u"_plain"_qs, at);
            const QImage face = draw(kFaceCard, card, name + u"_face"_qs, at);
            ASSERT_FALSE(plain.isNull());
            // A face that failed to load gives a null image of size 0 by 0 and stops the test
            // here, before the pixels are compared.
            ASSERT_EQ(plain.size(), face.size());
            // The face draws onto an image of its own that is then laid on the lane: its colours
            // round to within two levels of those drawn straight onto the lane.
            const Difference difference = compare(plain, face, 2);
            EXPECT_EQ(difference.differing, 0) << "largest difference " << difference.largest;
        }
    }
    }
}

// A shown card whose task changes (a keyed update, or a delegate taken again from the pool for
// another task) draws the new card, placed for its new title and buttons.
TEST_F(BoardTaskCardFace, DrawsItsNewCardWhenTheCardChanges)
{
    // The two cards differ in phase, provider, age and title length. The second title needs more
    // lines, so the parts below it have to move down.
    const VelmoraTaskCard working = VelmoraTaskCard::make(
        boardTask(u"b"_qs, CodexTaskPhase::thinking, now() - 40, AgentProvider::claude, u"Short"_qs, observedAt(now())),
        now(), now());
    const VelmoraTaskCard complete = VelmoraTaskCard::make(
        boardTask(u"c"_qs, CodexTaskPhase::complete, now() - 9000, AgentProvider::grok,
                  u"A title long enough to take two lines of the card's width"_qs, observedAt(now())),
        now(), now());
    // A precondition of the test: with equal actions the change of buttons would go untested.
    ASSERT_NE(working.actions, complete.actions);
    QmlOffscreen view;
    ASSERT_TRUE(load(view, kFaceCard, working));
    // Makes the card draw itself with its first content. Without this grab the new values could
    // arrive before anything was drawn, and no redraw would be tested.
    const QImage before = view.grab();
    // Both properties have to be set: the title and buttons come from fields, the rest of the look
    // from face. No picture is taken between the two, when the card is half old and half new.
    view.root()->setProperty("fields", fieldsOf(complete));
    view.root()->setProperty("face", QVariant::fromValue(complete));
    const QImage changed = view.grab();
    // The reference is drawn in a new window that has never shown the first card, so anything left
    // over from it in the changed view counts as a difference.
    const QImage plain = draw(kPlainCard, complete, u"task_card_plain_changed"_qs);
    // Shows that the two cards do look different; otherwise a view that kept its old picture could
    // pass the comparison below.
    EXPECT_GT(compare(before, changed, 2).differing, 0);
    const Difference difference = compare(plain, changed, 2);
    EXPECT_EQ(difference.differing, 0) << "largest difference " << difference.largest;
}

// The lane holding a card scrolls it off the whole pixels it was drawn for: the card is drawn
// again for its new place.
TEST_F(BoardTaskCardFace, DrawsItselfAgainWhenAnItemAboveItMovesItOffWholePixels)
{
    const VelmoraTaskCard card = VelmoraTaskCard::make(
        boardTask(u"a"_qs, CodexTaskPhase::requiresInput, now() - 40, AgentProvider::codex, u"Fix the flaky login test"_qs,
                  observedAt(now())),
        now(), now());
    QmlOffscreen view;
    ASSERT_TRUE(load(view, kFaceCard, card));
    // The picture is not needed, but taking it makes the card draw itself for whole pixels first,
    // so that the moves below find a drawing already made.
    view.grab();
    // The same view is moved on from place to place, so each step starts from the drawing of the
    // one before. The last step, 1.5, goes past a whole pixel and leaves the card at 11.5.
    for (const double at : {0.25, 0.75, 1.5}) {
        SCOPED_TRACE(at);
        // Moves the item around the card. The card's own x and y stay at 10, so it gets no change
        // of its own position and has to notice that its place in the window has changed.
        view.root()->setProperty("at", at);
        const QImage moved = view.grab();
        // The plain card is loaded anew at each offset and so shows what a card looks like when it
        // is first drawn there.
        const QImage plain = draw(kPlainCard, card, u"task_card_moved_plain"_qs, at);
        const Difference difference = compare(plain, moved, 2);
        EXPECT_EQ(difference.differing, 0) << "largest difference " << difference.largest;
    }
}

} // namespace
