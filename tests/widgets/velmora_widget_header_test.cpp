#include "VelmoraRelay/widgets/velmora_widget_environment.h"
#include "VelmoraRelay/widgets/velmora_widget_header.h"

#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

#include "support/log_capture.h"
#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

using namespace velmora;
using velmora::testing::QmlOffscreen;

namespace {

constexpr double kHeaderNaN = std::numeric_limits<double>::quiet_NaN();

// Six tenths of the point size per character: deterministic widths for the layout rule.
double fixedWidth(const QString& text, double pointSize) { return text.size() * pointSize * 0.6; }

VelmoraWidgetHeaderInput input(double size, std::optional<double> family, double width, bool symbol = true)
{
    VelmoraWidgetHeaderInput in;
    in.title = QStringLiteral("Weekly Usage"); // 12 characters
    in.hasSymbol = symbol;
    in.size = size;
    in.familyPointSize = family;
    in.availableWidth = width;
    return in;
}

} // namespace

TEST(WidgetHeaderLayout, SizeFrameAndSymbolFit)
{
    struct Row {
        const char* what;
        VelmoraWidgetHeaderInput in;
        double pointSize;
        double frameHeight;
        bool showsSymbol;
        double titleX;
    };
    // At 11 points: title 79.2 wide, with the symbol 11 + 4 + 79.2 = 94.2.
    const Row rows[] = {
        {"own size below 11", input(9, std::nullopt, 200), 11, 14, true, 15},
        {"own size above 11", input(15, std::nullopt, 300), 15, 18, true, 19},
        {"family size wins", input(9, 13, 300), 13, 16, true, 17},
        {"family size wins over a larger own size", input(20, 13, 300), 13, 16, true, 17},
        {"own size not a number", input(kHeaderNaN, std::nullopt, 300), 11, 14, true, 15},
        {"exactly wide enough", input(11, std::nullopt, 94.2), 11, 14, true, 15},
        {"too narrow drops the symbol", input(11, std::nullopt, 94), 11, 14, false, 0},
        {"unconstrained", input(11, std::nullopt, -1), 11, 14, true, 15},
        {"no symbol", input(11, std::nullopt, 200, false), 11, 14, false, 0},
        // 1.2 × 11.5 = 13.8 rounds up to 14; 1.2 × 12.5 = 15 stays.
        {"frame rounds up", input(11.5, std::nullopt, 300), 11.5, 14, true, 15.5},
        {"frame of a whole size", input(12.5, std::nullopt, 300), 12.5, 15, true, 16.5},
    };
    for (const Row& row : rows) {
        const VelmoraWidgetHeaderGeometry g = layoutWidgetHeader(row.in, fixedWidth);
        EXPECT_DOUBLE_EQ(g.pointSize, row.pointSize) << row.what;
        EXPECT_DOUBLE_EQ(g.frameHeight, row.frameHeight) << row.what;
        EXPECT_EQ(g.showsSymbol, row.showsSymbol) << row.what;
        EXPECT_DOUBLE_EQ(g.titleX, row.titleX) << row.what;
        EXPECT_EQ(g.symbolSide, row.showsSymbol ? row.pointSize : 0) << row.what;
        EXPECT_DOUBLE_EQ(g.spacing, 4) << row.what;
        EXPECT_DOUBLE_EQ(g.titlePointSize, g.pointSize) << row.what << ": a title that fits keeps its size";
    }
    // A title wider than its width gives way in whole sizes, down to four fifths of its size
    // (9 for 11); the frame, the symbol and the row's natural width stay those of the point size.
    struct Narrow {
        const char* what;
        VelmoraWidgetHeaderInput in;
        double titlePointSize;
    };
    const Narrow narrowRows[] = {
        {"79.2 wide title in 75: 10 points (72)", input(11, std::nullopt, 75, false), 10},
        {"79.2 wide title in 66: 9 points (64.8)", input(11, std::nullopt, 66, false), 9},
        {"never below 9: cut beyond", input(11, std::nullopt, 40, false), 9},
        {"the family size gives way too", input(9, 13, 80, false), 11},
    };
    for (const Narrow& row : narrowRows) {
        const VelmoraWidgetHeaderGeometry g = layoutWidgetHeader(row.in, fixedWidth);
        EXPECT_DOUBLE_EQ(g.titlePointSize, row.titlePointSize) << row.what;
        EXPECT_DOUBLE_EQ(g.frameHeight, std::ceil(1.2 * g.pointSize)) << row.what;
        EXPECT_LE(g.titleWidth, row.in.availableWidth) << row.what;
    }
    // A title wider than the header keeps its line and is cut to the width.
    const VelmoraWidgetHeaderGeometry narrow = layoutWidgetHeader(input(11, std::nullopt, 40), fixedWidth);
    EXPECT_FALSE(narrow.showsSymbol);
    EXPECT_DOUBLE_EQ(narrow.titleWidth, 40);
    EXPECT_NEAR(narrow.naturalWidth, 79.2, 1e-9);
}

TEST(WidgetHeaderLayout, PreviousSizeNeverChangesTheDrawing)
{
    VelmoraWidgetHeaderLayout plain;
    VelmoraWidgetHeaderLayout withPrevious;
    for (VelmoraWidgetHeaderLayout* layout : {&plain, &withPrevious}) {
        layout->setTextWidth(fixedWidth);
        layout->setTitle(QStringLiteral("Recent Tasks"));
        layout->setSymbol(QStringLiteral("terminal.fill"));
        layout->setSize(9);
        layout->setAvailableWidth(200);
    }
    withPrevious.setPreviousSize(VelmoraWidgetFontSize::textStyle(VelmoraTextStyle::caption));
    EXPECT_EQ(withPrevious.pointSize(), plain.pointSize());
    EXPECT_EQ(withPrevious.frameHeight(), plain.frameHeight());
    EXPECT_EQ(withPrevious.showsSymbol(), plain.showsSymbol());
    withPrevious.setPreviousSize(VelmoraWidgetFontSize::points(30));
    EXPECT_EQ(withPrevious.pointSize(), plain.pointSize());
    ASSERT_TRUE(withPrevious.previousSize().has_value());
    EXPECT_EQ(withPrevious.previousSize()->pointsValue(), 30);
    // The symbol is drawn only for a name the symbol table maps.
    EXPECT_TRUE(plain.showsSymbol());
    EXPECT_FALSE(plain.symbolSource().isEmpty());
    plain.setSymbol(QStringLiteral("no.such.symbol"));
    EXPECT_FALSE(plain.showsSymbol());
    EXPECT_TRUE(plain.symbolSource().isEmpty());
}

// The views hear of a new layout only when it is another one: a header whose width follows its
// own natural width hands that width back as the width offered, which changes nothing.
TEST(WidgetHeaderLayout, TellsTheViewsOnlyWhenTheGeometryChanges)
{
    VelmoraWidgetHeaderLayout layout;
    layout.setTextWidth(fixedWidth);
    layout.setTitle(QStringLiteral("Weekly Usage"));
    layout.setSymbol(QStringLiteral("terminal.fill"));
    int changes = 0;
    QObject::connect(&layout, &VelmoraWidgetHeaderLayout::layoutChanged, [&changes] { ++changes; });
    layout.setAvailableWidth(layout.naturalWidth());
    EXPECT_EQ(changes, 0) << "offered exactly what it asks for";
    layout.setAvailableWidth(40);
    EXPECT_EQ(changes, 1) << "too narrow for the symbol";
    EXPECT_FALSE(layout.showsSymbol());
    layout.setAvailableWidth(41);
    EXPECT_EQ(changes, 2) << "the title gets one point more";
    // Another symbol is another image, at the same geometry.
    layout.setAvailableWidth(300);
    const int before = changes;
    layout.setSymbol(QStringLiteral("gearshape.fill"));
    EXPECT_EQ(changes, before + 1);
}

// Built from QML (as VelmoraWidgetHeader does), the header is given its inputs one binding at a time and lays itself out once,
// from all of them (each layout measures the title, several times where it is fitted), telling
// the views once; an input set afterwards lays it out again at once.
TEST(WidgetHeaderLayout, AnEmptyTitleIsNotMeasuredAndLaysOutAsATitleOfNoWidth)
{
    struct Row {
        const char* what;
        VelmoraWidgetHeaderInput in;
    };
    const auto empty = [](VelmoraWidgetHeaderInput in) {
        in.title.clear();
        return in;
    };
    const Row rows[] = {
        {"unconstrained, symbol", empty(input(11, std::nullopt, -1))},
        {"unconstrained, no symbol", empty(input(13, std::nullopt, -1, false))},
        {"room for the symbol", empty(input(9, 13, 200))},
        {"narrower than the symbol", empty(input(15, std::nullopt, 8))},
        {"family size, narrow, no symbol", empty(input(11, 12, 3, false))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        int measured = 0;
        const VelmoraWidgetHeaderGeometry geometry = layoutWidgetHeader(
            row.in,
            [&measured](const QString& text, double pointSize) {
                ++measured;
                return fixedWidth(text, pointSize);
            },
            [&measured](const QString&, double pointSize) {
                ++measured;
                return pointSize * 2;
            });
        EXPECT_EQ(measured, 0);
        // What a measurer that gives an empty text no width and no line lays out.
        const VelmoraWidgetHeaderGeometry reference =
            layoutWidgetHeader(row.in, [](const QString&, double) { return 0.0; });
        EXPECT_EQ(geometry, reference);
        EXPECT_EQ(geometry.titleNaturalWidth, 0);
        EXPECT_EQ(geometry.titlePointSize, geometry.pointSize);
    }
    // A header made from C++ or QML starts with no title: the desktop's fonts stay untouched until
    // it has one, and its first title is measured with the desktop's font.
    VelmoraWidgetHeaderLayout layout;
    EXPECT_EQ(layout.geometry().titleNaturalWidth, 0);
    layout.setTitle(QStringLiteral("Weekly Usage"));
    EXPECT_GT(layout.geometry().titleNaturalWidth, 0);
}

TEST(WidgetHeaderLayout, BuiltFromQmlItIsLaidOutOnceFromAllItsInputs)
{
    QmlOffscreen view;
    QQmlComponent component(&view.engine());
    component.setData("import QtQuick\nimport Velmora.Widgets\n"
                      "Item { id: root; property string t: \"Weekly Usage\"; property string symbol: \"terminal.fill\"\n"
                      "property real size: 13; property real family: 12; property real w: 70; property color c: \"red\"\n"
                      "property int changes: 0\n"
                      "VelmoraWidgetHeaderLayout { objectName: \"layout\"; title: root.t; symbol: root.symbol; "
                      "size: root.size; familyPointSize: root.family; availableWidth: root.w; color: root.c; "
                      "onLayoutChanged: root.changes++ } }",
                      QUrl(QStringLiteral("qrc:/widget_header_test.qml")));
    std::unique_ptr<QObject> root(component.beginCreate(view.engine().rootContext()));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* layout = root->findChild<VelmoraWidgetHeaderLayout*>(QStringLiteral("layout"));
    ASSERT_NE(layout, nullptr);
    int measured = 0;
    const auto counting = [&measured](const QString& text, double pointSize) {
        ++measured;
        return fixedWidth(text, pointSize);
    };
    layout->setTextWidth(counting);
    measured = 0;
    component.completeCreate();

    const auto expected = [&](double width) {
        VelmoraWidgetHeaderInput in = input(13, 12, width);
        int once = 0;
        const VelmoraWidgetHeaderGeometry geometry =
            layoutWidgetHeader(in, [&once](const QString& text, double pointSize) {
                ++once;
                return fixedWidth(text, pointSize);
            });
        return std::pair(geometry, once);
    };
    const auto [narrow, measuresOfOneLayout] = expected(70);
    EXPECT_EQ(layout->geometry(), narrow);
    EXPECT_FALSE(layout->showsSymbol()) << "too narrow for the symbol";
    EXPECT_LE(root->property("changes").toInt(), 1);
    EXPECT_EQ(measured, measuresOfOneLayout);

    root->setProperty("changes", 0);
    root->setProperty("w", 300);
    EXPECT_EQ(layout->geometry(), expected(300).first);
    EXPECT_TRUE(layout->showsSymbol());
    EXPECT_EQ(root->property("changes").toInt(), 1);
}

class WidgetHeaderView : public ::testing::Test {
protected:
    void SetUp() override { velmora_symbol_image::install(view.engine()); }
    QmlOffscreen view;
};

TEST_F(WidgetHeaderView, TakesTheFamilySizeAndDropsTheSymbolWhenNarrow)
{
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Widgets

Rectangle {
    color: VelmoraPalette.panel
    Column {
        x: 10; y: 10
        spacing: 10
        VelmoraWidgetHeader {
            objectName: "ownSize"
            width: 260
            title: "Weekly Usage"
            symbol: "terminal.fill"
            size: 9
        }
        Item {
            width: 260; height: header13.height
            VelmoraEnvironment.widgetHeaderPointSize: 13
            VelmoraWidgetHeader {
                id: header13
                objectName: "familySize"
                width: 260
                title: "Weekly Usage"
                symbol: "terminal.fill"
                size: 9
                color: VelmoraPalette.accent
            }
        }
        VelmoraWidgetHeader {
            objectName: "narrow"
            width: 40
            title: "Weekly Usage"
            symbol: "terminal.fill"
            size: 11
        }
    }
}
)",
                                {}, QSize(300, 120)))
        << view.errors().join(u'\n').toStdString();
    view.saveScreenshot(QStringLiteral("velmora_widget_headers"));
    const auto titleOf = [&](const char* name) {
        QQuickItem* header = view.find(QString::fromLatin1(name));
        for (QQuickItem* child : header->childItems()) {
            if (child->objectName() == QStringLiteral("widgetHeaderTitle"))
                return child;
        }
        return static_cast<QQuickItem*>(nullptr);
    };
    const auto symbolOf = [&](const char* name) {
        QQuickItem* header = view.find(QString::fromLatin1(name));
        for (QQuickItem* child : header->childItems()) {
            if (child->objectName() == QStringLiteral("widgetHeaderSymbol"))
                return child;
        }
        return static_cast<QQuickItem*>(nullptr);
    };
    QQuickItem* own = view.find(QStringLiteral("ownSize"));
    QQuickItem* family = view.find(QStringLiteral("familySize"));
    QQuickItem* narrow = view.find(QStringLiteral("narrow"));
    ASSERT_TRUE(own && family && narrow && titleOf("ownSize") && symbolOf("narrow"));
    // No family size: the own size 9 is raised to 11; the frame is 1.2 × 11 rounded up.
    EXPECT_EQ(titleOf("ownSize")->property("font").value<QFont>().pixelSize(), 11);
    EXPECT_EQ(own->height(), 14);
    EXPECT_TRUE(symbolOf("ownSize")->isVisible());
    EXPECT_EQ(titleOf("ownSize")->x(), 15);
    // The environment's 13 wins over the own size.
    EXPECT_EQ(titleOf("familySize")->property("font").value<QFont>().pixelSize(), 13);
    EXPECT_EQ(family->height(), 16);
    // Too narrow for symbol and title: the title alone, one line, cut to the width.
    EXPECT_FALSE(symbolOf("narrow")->isVisible());
    EXPECT_EQ(titleOf("narrow")->x(), 0);
    EXPECT_LE(titleOf("narrow")->width(), 40);
    EXPECT_EQ(titleOf("narrow")->property("lineCount").toInt(), 1);
    EXPECT_TRUE(titleOf("narrow")->property("truncated").toBool());
}

// A header with room for its whole title draws it whole in every script the program is translated
// into: the width it gives the title is the width the title is drawn at (a bold Chinese or Japanese
// title is emboldened from the regular face, a point wider than its advances say), and its frame
// holds the title's line (the Chinese, Japanese, Korean and Thai fonts set taller lines than 1.2
// times the size, which would reach into what lies under the header), while a Latin title keeps
// the frame of 1.2 times the size.
TEST_F(WidgetHeaderView, GivesItsTitleTheWidthAndTheLineItIsDrawnAtInEveryScript)
{
    const char* const titles[] = {"Pacing Guidance", "配额网格", "用量节奏建议", "ペース比較", "재설정 예측",
                                  "ตารางโควตา", "Giá trị công việc"};
    for (const char* title : titles) {
        SCOPED_TRACE(title);
        QmlOffscreen header;
        velmora_symbol_image::install(header.engine());
        ASSERT_TRUE(header.loadSource(QStringLiteral(R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Widgets

Item {
    VelmoraWidgetHeader {
        objectName: "header"
        width: 280
        title: "%1"
        symbol: "terminal.fill"
        size: 13
    }
}
)").arg(QString::fromUtf8(title)).toUtf8(),
                                      {}, QSize(300, 40)))
            << header.errors().join(u'\n').toStdString();
        QQuickItem* text = nullptr;
        for (QQuickItem* child : header.find(QStringLiteral("header"))->childItems())
            if (child->objectName() == QStringLiteral("widgetHeaderTitle"))
                text = child;
        ASSERT_NE(text, nullptr);
        EXPECT_FALSE(text->property("truncated").toBool())
            << "given " << text->width() << " for a title drawn " << text->property("implicitWidth").toDouble() << " wide";
        QQuickItem* box = header.find(QStringLiteral("header"));
        EXPECT_LE(text->y() + text->property("contentHeight").toDouble(), box->height() + 0.5)
            << "a line " << text->property("contentHeight").toDouble() << " high in a frame " << box->height() << " high";
        if (QString::fromUtf8(title).front().script() == QChar::Script_Latin)
            EXPECT_EQ(box->height(), 16) << "1.2 times 13 points, rounded up";
    }
}

// The header as the reset and queue surfaces use it, the width of what holds it: built without a
// binding loop on its implicit width.
TEST_F(WidgetHeaderView, SizedByWhatHoldsItWithoutABindingLoop)
{
    velmora::testing::LogCapture logs;
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import QtQuick.Layouts
import Velmora.Widgets

Item {
    VelmoraWidgetPadding {
        anchors.fill: parent
        VelmoraWidgetHeader {
            objectName: "padded"
            width: parent.width
            title: "Reset guidance"
            symbol: "terminal.fill"
        }
    }
    RowLayout {
        y: 60
        width: parent.width
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: queued.height
            VelmoraWidgetHeader {
                id: queued
                objectName: "queued"
                width: parent.width
                title: "Power Queue"
                symbol: "terminal.fill"
            }
        }
    }
}
)",
                                {}, QSize(300, 120)))
        << view.errors().join(u'\n').toStdString();
    view.grab();
    EXPECT_FALSE(logs.contains(QStringLiteral("Binding loop"))) << logs.text().toStdString();
    EXPECT_DOUBLE_EQ(view.find(QStringLiteral("padded"))->width(), 300 - 32);
    EXPECT_TRUE(view.find(QStringLiteral("queued"))->width() > 0);
}

TEST_F(WidgetHeaderView, PaddingAndWidgetEnvironmentReachTheInside)
{
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Widgets

Item {
    id: root
    property bool overview: false
    VelmoraWidgetPadding {
        objectName: "defaultPadding"
        width: 200; height: 100
    }
    Item {
        objectName: "host"
        y: 120; width: 200; height: 100
        VelmoraEnvironment.widgetMargins: VelmoraGeometry.edgeInsets(4, 8, 12, 20)
        VelmoraWidgetEnvironment.taskListModeOverride: "pinned"
        VelmoraWidgetEnvironment.recentTasksPresentation: root.overview ? "overview" : "widget"
        VelmoraWidgetEnvironment.taskTimerReference: new Date(1700000000000)
        VelmoraWidgetPadding {
            objectName: "hostPadding"
            anchors.fill: parent
            Item {
                objectName: "reader"
                property var mode: VelmoraWidgetEnvironment.taskListModeOverride
                property string presentation: VelmoraWidgetEnvironment.recentTasksPresentation
                property var reference: VelmoraWidgetEnvironment.taskTimerReference
            }
        }
    }
    Item {
        objectName: "plainReader"
        property var mode: VelmoraWidgetEnvironment.taskListModeOverride
        property string presentation: VelmoraWidgetEnvironment.recentTasksPresentation
        property var reference: VelmoraWidgetEnvironment.taskTimerReference
    }
}
)",
                                {}, QSize(300, 260)))
        << view.errors().join(u'\n').toStdString();
    const auto contentOf = [&](const char* name) {
        QQuickItem* padding = view.find(QString::fromLatin1(name));
        return padding ? padding->childItems().value(0) : nullptr;
    };
    QQuickItem* defaults = contentOf("defaultPadding");
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->position(), QPointF(16, 16));
    EXPECT_EQ(defaults->size(), QSizeF(168, 68));
    QQuickItem* inset = contentOf("hostPadding");
    ASSERT_TRUE(inset);
    EXPECT_EQ(inset->position(), QPointF(8, 4));
    EXPECT_EQ(inset->size(), QSizeF(172, 84));

    QQuickItem* reader = view.find(QStringLiteral("reader"));
    QQuickItem* plain = view.find(QStringLiteral("plainReader"));
    ASSERT_TRUE(reader && plain);
    EXPECT_EQ(reader->property("mode").toString(), QStringLiteral("pinned"));
    EXPECT_EQ(reader->property("presentation").toString(), QStringLiteral("widget"));
    EXPECT_EQ(reader->property("reference").toDateTime().toSecsSinceEpoch(), 1'700'000'000);
    // Outside the host the defaults hold: none, widget, none.
    EXPECT_FALSE(plain->property("mode").isValid() && !plain->property("mode").isNull());
    EXPECT_EQ(plain->property("presentation").toString(), QStringLiteral("widget"));
    EXPECT_FALSE(plain->property("reference").toDateTime().isValid());
    // A change above reaches the reader, and C++ reads the same value by key.
    view.root()->setProperty("overview", true);
    EXPECT_EQ(reader->property("presentation").toString(), QStringLiteral("overview"));
    EXPECT_EQ(VelmoraEnvironment::valueFor<VelmoraRecentTasksPresentationKey>(reader),
              VelmoraRecentTasksPresentation::overview);
    EXPECT_EQ(VelmoraEnvironment::valueFor<VelmoraTaskListModeOverrideKey>(reader), VelmoraTrackedChatsTab::pinned);
    EXPECT_EQ(VelmoraEnvironment::valueFor<VelmoraTaskListModeOverrideKey>(plain), std::nullopt);
}
