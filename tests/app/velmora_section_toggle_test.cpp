/*
 * Clicks two section toggles in an offscreen window and reads what their owners were told. Each
 * click goes to the window as a press and a release, the toggle under it calls its owner's
 * handler, and the handler appends the reported state to a list on the scene's root, where the
 * test finds it. The symbol images are installed on the engine before the scene loads, because
 * both toggles name one as their icon.
 */
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickWindow>

using namespace velmora;
using velmora::testing::QmlOffscreen;

namespace {

// Two toggles: one whose owner takes every flip, one whose owner ignores them all.
constexpr char kToggles[] = R"(
import QtQuick
import Velmora.App

Rectangle {
    color: "#0b1320"
    property bool kept: false
    property var flips: []
    property var ignoredFlips: []
    readonly property string keptAccessibleName: keptToggle.Accessible.name

    Row {
        x: 20; y: 20; spacing: 12
        VelmoraSectionToggle {
            id: keptToggle
            objectName: "kept"
            icon: "image://velmora-symbol/sidebar.left"
            title: "Hide sidebar"
            isSelected: parent.parent.kept
            onSetSelected: (selected) => { parent.parent.flips = parent.parent.flips.concat([selected]); parent.parent.kept = selected }
        }
        VelmoraSectionToggle {
            objectName: "ignored"
            icon: "image://velmora-symbol/square.grid.2x2.fill"
            title: "Surfaces"
            isSelected: true
            onSetSelected: (selected) => { parent.parent.ignoredFlips = parent.parent.ignoredFlips.concat([selected]) }
        }
    }
}
)";

void click(QQuickWindow* window, QQuickItem* item)
{
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // A press counts its own button as held and a release no longer does, which is how Qt
        // itself fills in the two button arguments.
        QMouseEvent event(type, at, at, window->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier,
                          QPointingDevice::primaryPointingDevice());
        // Sending delivers the event before the call returns, so an event on the stack is enough.
        QCoreApplication::sendEvent(window, &event);
    }
    QCoreApplication::processEvents();
}

QVariantList listOf(QQuickItem* root, const char* name) { return root->property(name).toList(); }

TEST(SectionToggleTest, AFlipReportsTheNewStateOnceAndTheOwnerDecidesWhatShows)
{
    QmlOffscreen offscreen;
    velmora_symbol_image::install(offscreen.engine());
    // Two toggles 38 wide with 12 between them, starting at 20, end at 108, so both lie inside the
    // 140 by 78 window.
    ASSERT_TRUE(offscreen.loadSource(kToggles, {}, QSize(140, 78))) << offscreen.errors().join(u'\n').toStdString();
    QQuickItem* kept = offscreen.find(u"kept"_qs);
    QQuickItem* ignored = offscreen.find(u"ignored"_qs);
    ASSERT_TRUE(kept && ignored);
    EXPECT_EQ(kept->size(), QSizeF(38, 38));

    click(offscreen.window(), kept);
    EXPECT_EQ(listOf(offscreen.root(), "flips"), QVariantList{true});
    EXPECT_TRUE(kept->property("isSelected").toBool());
    click(offscreen.window(), kept);
    EXPECT_EQ(listOf(offscreen.root(), "flips"), (QVariantList{true, false}));
    EXPECT_FALSE(kept->property("isSelected").toBool());

    // An owner that ignores the flip keeps the toggle as it was.
    click(offscreen.window(), ignored);
    // The toggle shows selected throughout, so its click reports the opposite, false; had it
    // changed its own isSelected, the next check would fail.
    EXPECT_EQ(listOf(offscreen.root(), "ignoredFlips"), QVariantList{false});
    EXPECT_TRUE(ignored->property("isSelected").toBool());

    // The title is the tooltip and the accessible name, not the symbol.
    EXPECT_EQ(kept->property("title").toString(), u"Hide sidebar");
    EXPECT_EQ(offscreen.root()->property("keptAccessibleName").toString(), u"Hide sidebar");
    EXPECT_FALSE(offscreen.saveScreenshot(u"section_toggles"_qs).isEmpty());
}

} // namespace
