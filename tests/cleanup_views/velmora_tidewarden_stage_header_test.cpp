// A stage card's header in the list layout places its parts without layouts: node, count, title and
// summary, size and chevron land on the pixels the row and column layouts gave them. The header as
// those layouts composed it stands here as the reference; both are drawn in a card's chrome on the
// software scene graph and compared part by part and pixel by pixel, for every stage, in every
// language, at the widths the page gives its cards and off whole pixels.

#include "VelmoraRelay/cleanup_views/velmora_tidewarden_stage_card_model.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_stage_style.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

#include "cleanup_views/cleanup_fixture.h"
#include "support/language_scope.h"
#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>

#include <functional>

using namespace velmora;
using namespace velmora::cleanup_test;
using velmora::test_support::LanguageScope;
using velmora::testing::QmlOffscreen;

namespace stage_header_test {

// `HEADER` stands for the header under test, off whole pixels through an item above it as a card is
// in the scrolled page.
constexpr char kScene[] = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.ViewKit
import Velmora.Board
import Velmora.Cleanup

Rectangle {
    id: scene
    required property VelmoraTidewardenStageCardModel card
    required property real at
    required property real cardWidth
    color: VelmoraPalette.canvas

    component LaidOutHeader: Column {
        id: header

        required property VelmoraTidewardenStageCardModel card

        objectName: card.headerObjectName
        enabled: card.headerEnabled
        Accessible.role: Accessible.Button
        Accessible.name: card.headerAccessibleLabel
        Accessible.description: card.headerAccessibleValue

        TapHandler {
            gesturePolicy: TapHandler.ReleaseWithinBounds
            onTapped: header.card.toggle()
        }

        // The list layout: node, count, title block, size and chevron in one strip. Only the shape of
        // the card's layout is made.
        Loader {
            active: header.card.isListLayout
            visible: active
            width: header.width
            height: 82
            sourceComponent: Item {
                RowLayout {
                    id: strip
                    anchors.fill: parent
                    anchors.leftMargin: 18
                    anchors.rightMargin: 66
                    spacing: 14

                    TidewardenStageNode {
                        card: header.card
                    }
                    Column {
                        objectName: "TidewardenStageCount"
                        Layout.preferredWidth: 76
                        Accessible.role: Accessible.StaticText
                        Accessible.name: header.card.countAccessibleLabel
                        Text {
                            objectName: "TidewardenStageCountNumber"
                            anchors.right: parent.right
                            text: header.card.countText
                            font.family: Qt.application.font.family
                            font.pixelSize: 42
                            font.weight: Font.ExtraLight
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 29
                            color: header.card.primaryTextColor
                            Accessible.ignored: true
                        }
                        Text {
                            objectName: "TidewardenStageCountWord"
                            anchors.right: parent.right
                            visible: header.card.showsCountWord
                            text: header.card.countWord
                            font.family: Qt.application.font.family
                            font.pixelSize: header.card.countLabelSize
                            font.weight: Font.Medium
                            color: header.card.countWordColor
                            Accessible.ignored: true
                        }
                    }
                    TidewardenStageTitleBlock {
                        Layout.fillWidth: true
                        card: header.card
                    }
                    VelmoraTidewardenMetricText {
                        objectName: "TidewardenStageSize"
                        text: header.card.sizeSummary
                        color: header.card.primaryTextColor
                        Layout.preferredWidth: implicitWidth
                        Layout.preferredHeight: implicitHeight
                        HoverHandler {
                            id: stripSizeHover
                        }
                        ToolTip.visible: stripSizeHover.hovered
                        ToolTip.text: header.card.sizeHelp
                    }
                    VelmoraBoardSymbol {
                        objectName: "TidewardenStageChevron"
                        name: header.card.chevronSymbol
                        color: header.card.secondaryTextColor
                        size: 12
                    }
                }
            }
        }
    }

    VelmoraContainerChrome {
        x: 16
        y: 16
        width: scene.cardWidth + 2
        height: 86
        shape: VelmoraGeometry.roundedRectangle(20)
        isPrimary: true
        Item {
            x: scene.at
            y: scene.at / 2
            width: scene.cardWidth
            height: 82
            HEADER {
                objectName: "header"
                width: scene.cardWidth
                card: scene.card
            }
        }
    }
}
)";

// The order here is the index into Drawn::parts: draw() appends one rectangle per name and
// expectSame() compares by position. The names are objectNames that have to match in both headers,
// because a part that is not found is recorded as an empty rectangle, just like a hidden one.
const char* const kParts[] = {"TidewardenStageNode",  "TidewardenStageCountNumber", "TidewardenStageCountWord",
                              "TidewardenStageTitle", "TidewardenStageSummary",     "TidewardenStageSize",
                              "TidewardenStageChevron"};

// What one drawing leaves behind. It holds plain values and no items, since the view that owned
// the items is gone when draw() returns. After a failed load it stays as constructed: a null
// image, no parts and height 0.
struct Drawn {
    // The last frame grabbed, so with a change it is the one drawn after it.
    QImage image;
    // Each part's place in the window, or an empty rectangle when it is not shown.
    QList<QRectF> parts;
    // Measured apart from the parts, because a header could put all its parts right and still
    // report another height to the card around it.
    double headerHeight = 0;
};

// Walks from the item up through its parents and gives false at the first one that is not visible.
// A null item skips the loop and gives false at the end, so the result of a failed find() can be
// passed in directly.
bool shows(const QQuickItem* item)
{
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        if (!at->isVisible())
            return false;
    }
    return item != nullptr;
}

// Draws the header; with `change`, draws it once more after the change.
Drawn draw(bool laidOut, VelmoraTidewardenStageCardModel& card, double at, double cardWidth, const QString& name,
           const std::function<void()>& change = {})
{
    // The search is case-sensitive, so it meets just the placeholder and leaves LaidOutHeader and
    // the id "header" alone. Any further HEADER in capitals added to the scene, even in one of its
    // comments, would be replaced too.
    QByteArray qml(kScene);
    qml.replace("HEADER", laidOut ? "LaidOutHeader" : "TidewardenStageHeader");
    QmlOffscreen view;
    // Comes before loadSource(), which creates the scene's items, so that the engine is prepared
    // by the time they exist.
    velmora_symbol_image::install(view.engine());
    Drawn drawn;
    // The scene declares these three properties as required, so loading fails if one is left out.
    // The window leaves room around the chrome: for a card width of 1133.5 it is 1173 wide, while
    // the chrome starts at 16 and ends at 1151.5. The height of 120 likewise holds the chrome's 16
    // + 86. The model goes in as a pointer to the caller's card, which has to live until draw()
    // returns.
    if (!view.loadSource(qml,
                         {{QStringLiteral("card"), QVariant::fromValue(&card)},
                          {QStringLiteral("at"), at},
                          {QStringLiteral("cardWidth"), cardWidth}},
                         QSize(int(cardWidth) + 40, 120))) {
        // A fatal ASSERT cannot be used in a function that returns a value, so the failure is
        // recorded and the empty Drawn handed back. Its null image then stops expectSame() at its
        // first or second assertion.
        ADD_FAILURE() << view.errors().join(u'\n').toStdString();
        return drawn;
    }
    // Taken even when a change follows, so that the scene has really been drawn with the old
    // values before they are replaced. Without this frame the change would reach a header that had
    // not been drawn yet, and the test of changes would show nothing new.
    drawn.image = view.grab();
    if (change) {
        change();
        drawn.image = view.grab();
    }
    view.saveScreenshot(name);
    // The scene names the header instance "header" itself, which overrides the objectName bound
    // inside LaidOutHeader, so both variants are found by the same name.
    drawn.headerHeight = view.find(QStringLiteral("header"))->height();
    for (const char* part : kParts) {
        const QQuickItem* item = view.find(QString::fromLatin1(part));
        // Scene coordinates include the chrome's place and the offset `at`, so a part that lands a
        // fraction of a pixel off shows up here. A part hidden in both headers compares equal as
        // two empty rectangles; one hidden in just one of them is a difference.
        drawn.parts << (shows(item) ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF());
    }
    return drawn;
}

// The same header height, parts in the same places and the same pixels.
void expectSame(const Drawn& placed, const Drawn& laidOut)
{
    // These two assertions leave only this helper, and the calling test goes on with its next
    // case. Equal sizes are a precondition of the pixel loop below, which takes its bounds from
    // the laid-out image and reads both images with them.
    ASSERT_FALSE(laidOut.image.isNull());
    ASSERT_EQ(laidOut.image.size(), placed.image.size());
    EXPECT_EQ(placed.headerHeight, laidOut.headerHeight);
    for (std::size_t p = 0; p < std::size(kParts); ++p) {
        // value() gives an empty rectangle for an index beyond the list instead of failing. The
        // coordinates are spelled out because the part's name and both places together tell which
        // way it moved.
        EXPECT_EQ(placed.parts.value(p), laidOut.parts.value(p))
            << kParts[p] << ": " << placed.parts.value(p).x() << "," << placed.parts.value(p).y() << " "
            << placed.parts.value(p).width() << "x" << placed.parts.value(p).height() << " against "
            << laidOut.parts.value(p).x() << "," << laidOut.parts.value(p).y() << " "
            << laidOut.parts.value(p).width() << "x" << laidOut.parts.value(p).height();
    }
    // Differences are counted and their bounding box grown, so that a mismatch gives one message
    // rather than one per pixel. If just the pixels (20,30) and (24,31) differ, it reports 2
    // within 20,30 5x2.
    int differing = 0;
    QRect where;
    for (int y = 0; y < laidOut.image.height(); ++y) {
        for (int x = 0; x < laidOut.image.width(); ++x) {
            if (laidOut.image.pixel(x, y) != placed.image.pixel(x, y)) {
                ++differing;
                where |= QRect(x, y, 1, 1);
            }
        }
    }
    EXPECT_EQ(differing, 0) << "within " << where.x() << "," << where.y() << " " << where.width() << "x"
                            << where.height();
}

// Inputs for one stage with the given number of generated worktrees, named w0, w1 and so on; zero
// gives an empty list. The result is a value that several models can be given, as the test of
// changes does.
VelmoraTidewardenStageCardModel::Inputs cardInputs(VelmoraTidewardenStage stage, int worktrees, bool blank)
{
    VelmoraTidewardenStageCardModel::Inputs inputs;
    inputs.stage = stage;
    QList<VelmoraWorktree> members;
    // The third value rises by 180,000,000 per worktree. The LL suffix makes the product 64-bit:
    // from the twelfth worktree on it is 2,160,000,000 or more, which is beyond a 32-bit int.
    for (int i = 0; i < worktrees; ++i)
        members << worktree(QStringLiteral("w%1").arg(i), QStringLiteral("feature-%1").arg(i), 180'000'000LL * (i + 1));
    inputs.worktrees = members;
    inputs.showsBlankValues = blank;
    return inputs;
}

// Draws 30 cases, five cards in six languages, rather than every combination with the widths and
// offsets. Those two are rotated through by the running case number, so the order of the lists
// decides which pairs are met.
TEST(TidewardenStageHeader, ListStripLiesWhereTheRowLayoutPlacedEachPart)
{
    const struct {
        VelmoraTidewardenStage stage;
        int worktrees;
        bool blank;
    } cards[] = {{VelmoraTidewardenStage::decide, 1234, false},
                 {VelmoraTidewardenStage::preserve, 1, false},
                 {VelmoraTidewardenStage::integrate, 0, false},
                 {VelmoraTidewardenStage::retire, 12, false},
                 {VelmoraTidewardenStage::decide, 3, true}};
    // The page's narrowest card, a common one and the one of a wide window.
    const double widths[] = {520, 728, 1133.5};
    // Used whole for the header's x and halved for its y, so 0.5 puts it at 0.5 across and 0.25
    // down.
    const double offsets[] = {0, 0.5, 0.25};
    int drawnCases = 0;
    for (const char* code : {"en", "zh-Hans", "ja", "ko", "th", "vi"}) {
        LanguageScope language;
        // Chosen before the card model is made and its texts are read. A language that cannot be
        // chosen ends the whole test, as its cases would be drawn with other texts than their
        // names say.
        ASSERT_TRUE(language.choose(QString::fromLatin1(code)));
        for (std::size_t c = 0; c < std::size(cards); ++c) {
            VelmoraTidewardenStageCardModel card;
            card.setInputs(cardInputs(cards[c].stage, cards[c].worktrees, cards[c].blank));
            // Steps by two from card to card, so each language meets all three widths: the five
            // cards in "en" get 520, 1133.5, 728, 520 and 1133.5.
            const double width = widths[(c + drawnCases) % std::size(widths)];
            // With five cards per language this index comes down to the language's place modulo 3,
            // so the cards of one language share an offset: 0 for en and ko, 0.5 for zh-Hans and
            // th, 0.25 for ja and vi. Adding or removing a card changes that pattern.
            const double at = offsets[(c + 2 * drawnCases) % std::size(offsets)];
            ++drawnCases;
            const QString name = QStringLiteral("cleanup_stage_header_%1_%2_%3").arg(QString::fromLatin1(code)).arg(c).arg(width);
            SCOPED_TRACE(name.toStdString() + " at " + std::to_string(at));
            // The large figures' outlines come out a shade different the first time a font size is
            // set in the process: a first drawing sets them, so that both sides meet them alike.
            draw(true, card, at, width, name + QStringLiteral("_first"));
            const Drawn laidOut = draw(true, card, at, width, name + QStringLiteral("_layouts"));
            const Drawn placed = draw(false, card, at, width, name);
            expectSame(placed, laidOut);
        }
    }
}

// A header shown with one card's values and then given others (a scan starts or ends, a stage
// gains worktrees) looks as one drawn with the others from the start.
TEST(TidewardenStageHeader, ListStripFollowsAChangeOfItsCard)
{
    // Covers blank values appearing and going away with the same worktrees, a count growing from
    // one digit to four, and a count falling to zero while the values turn blank. A placed header
    // that kept a width or a visibility from its first values would differ from the reference.
    const struct {
        int worktreesBefore;
        bool blankBefore;
        int worktreesAfter;
        bool blankAfter;
    } changes[] = {{3, false, 3, true}, {3, true, 3, false}, {1, false, 1234, false}, {1234, false, 0, true}};
    for (const char* code : {"en", "th"}) {
        LanguageScope language;
        ASSERT_TRUE(language.choose(QString::fromLatin1(code)));
        for (std::size_t c = 0; c < std::size(changes); ++c) {
            const QString name = QStringLiteral("cleanup_stage_header_change_%1_%2").arg(QString::fromLatin1(code)).arg(c);
            SCOPED_TRACE(name.toStdString());
            const auto after = cardInputs(VelmoraTidewardenStage::retire, changes[c].worktreesAfter, changes[c].blankAfter);
            // This model is given the final inputs alone, so the reference drawing has no earlier
            // state that could linger.
            VelmoraTidewardenStageCardModel reference;
            reference.setInputs(after);
            draw(true, reference, 0.5, 728, name + QStringLiteral("_first"));
            const Drawn laidOut = draw(true, reference, 0.5, 728, name + QStringLiteral("_layouts"));
            VelmoraTidewardenStageCardModel card;
            card.setInputs(cardInputs(VelmoraTidewardenStage::retire, changes[c].worktreesBefore, changes[c].blankBefore));
            // draw() runs the lambda between its two frames, while the view is still showing this
            // card. Setting the inputs before the call instead would draw just the final values
            // and test no change at all.
            const Drawn placed = draw(false, card, 0.5, 728, name, [&] { card.setInputs(after); });
            expectSame(placed, laidOut);
        }
    }
}

} // namespace stage_header_test
