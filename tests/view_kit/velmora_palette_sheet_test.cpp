// A swatch sheet of the palette and of the status colour of every task status, drawn offscreen
// from QML with the palette singletons, so that the colours can be looked at side by side.

#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"

#include "model/english_language_scope.h"
#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QAbstractListModel>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>

using namespace velmora;
using velmora::testing::QmlOffscreen;

namespace {

// One swatch: its label, its fill and the text colour that reads on it; made in C++, shown by QML.
class SwatchModel : public QAbstractListModel {
public:
    // The name is the label and, for palette swatches, also the end of the QML objectName the test
    // looks up, so palette names have to be distinct.
    struct Swatch {
        QString name;
        QColor fill;
    };
    enum Role { nameRole = Qt::UserRole + 1, fillRole, labelColorRole };

    explicit SwatchModel(QList<Swatch> swatches) : m_swatches(std::move(swatches)) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_swatches.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_swatches.size())
            return {};
        const Swatch& swatch = m_swatches[index.row()];
        switch (role) {
        case nameRole: return swatch.name;
        case fillRole: return swatch.fill;
        // Text on a translucent swatch is read against the canvas behind it.
        case labelColorRole: return legibleTextColor(swatch.fill.alpha() == 255 ? swatch.fill : VelmoraPalette::canvas());
        }
        return {};
    }
    // These are the names the sheet uses as model.name, model.fill and model.labelColor; a name
    // changed here has to change in kSheet as well.
    QHash<int, QByteArray> roleNames() const override
    {
        return {{nameRole, "name"}, {fillRole, "fill"}, {labelColorRole, "labelColor"}};
    }
    const QList<Swatch>& swatches() const { return m_swatches; }

private:
    QList<Swatch> m_swatches;
};

// The named palette entries in their own order, then the rose ring colours as roseRing[0],
// roseRing[1] and so on, since the ring is a plain list without names.
QList<SwatchModel::Swatch> paletteSwatches()
{
    QList<SwatchModel::Swatch> swatches;
    for (const auto& entry : VelmoraPalette::entries())
        swatches.append({QString::fromLatin1(entry.name), entry.color});
    const QList<QColor>& ring = VelmoraPalette::roseRing();
    for (qsizetype i = 0; i < ring.size(); ++i)
        swatches.append({QStringLiteral("roseRing[%1]").arg(i), ring[i]});
    return swatches;
}

// Every phase while its observation is fresh, then the cases the status cannot be trusted.
QList<SwatchModel::Swatch> statusSwatches()
{
    const std::int64_t now = 1'700'000'000;
    QList<SwatchModel::Swatch> swatches;
    for (CodexTaskPhase phase : codex_task_phase::allCases()) {
        CodexTaskSnapshot task;
        task.phase = phase;
        // Observed ten seconds ago and fresh for another fifty: the window is 60 s long, the
        // length taskStatusColor() demands before it trusts an observation.
        task.observation = AgentTaskObservation{now - 10, now + 50};
        swatches.append({codex_task_phase::displayName(phase), taskStatusColor(task, now)});
    }
    CodexTaskSnapshot stale;
    stale.phase = CodexTaskPhase::thinking;
    // The same 60 s window, but it ends exactly at now. The end is exclusive, so this task is
    // already stale and its swatch is muted instead of blue.
    stale.observation = AgentTaskObservation{now - 60, now};
    swatches.append({QStringLiteral("Working, stale"), taskStatusColor(stale, now)});
    // No observation at all leaves the phase to decide alone, so this swatch comes out green like
    // a fresh complete task.
    CodexTaskSnapshot unobserved;
    unobserved.phase = CodexTaskPhase::complete;
    swatches.append({QStringLiteral("Complete, unobserved"), taskStatusColor(unobserved, now)});
    return swatches;
}

// Compares red, green and blue each on its own and leaves alpha out; with the default tolerance a
// channel of 100 matches 98 to 102.
bool nearSheetColor(QRgb pixel, const QColor& color, int tolerance = 2)
{
    return std::abs(qRed(pixel) - color.red()) <= tolerance && std::abs(qGreen(pixel) - color.green()) <= tolerance
           && std::abs(qBlue(pixel) - color.blue()) <= tolerance;
}

std::string sheetRgb(QRgb pixel) { return QColor(pixel).name().toStdString(); }

// The positions are fixed by hand. 23 entries and four ring colours make 27 swatches in five rows
// of six columns, ending at 34 + 5 * 54 + 4 * 8 = 336, just above the status heading at 348; a
// 31st swatch would run into it. Eight status cards end at 16 + 8 * 124 + 7 * 8 = 1064, within the
// view's width of 1080.
const QByteArray kSheet = R"(
import QtQuick
import Velmora.ViewKit

Rectangle {
    id: sheet
    color: VelmoraPalette.canvas
    property var paletteModel
    property var statusModel

    Text {
        x: 16; y: 10
        text: "Palette"
        color: VelmoraSystemColors.white
        font.pixelSize: 14; font.bold: true
    }
    Grid {
        objectName: "paletteGrid"
        x: 16; y: 34
        columns: 6
        spacing: 8
        Repeater {
            model: sheet.paletteModel
            delegate: Rectangle {
                objectName: "palette_" + model.name
                width: 150; height: 54
                radius: 8
                color: model.fill
                // A hairline outline, so that the swatches in the canvas colour show too.
                border.color: VelmoraPalette.guidanceHairline
                border.width: 1
                Text {
                    anchors.left: parent.left; anchors.bottom: parent.bottom; anchors.margins: 6
                    text: model.name
                    color: model.labelColor
                    font.pixelSize: 11
                }
            }
        }
    }
    Text {
        x: 16; y: 348
        text: "Task status"
        color: VelmoraSystemColors.white
        font.pixelSize: 14; font.bold: true
    }
    Row {
        objectName: "statusRow"
        x: 16; y: 372
        spacing: 8
        Repeater {
            model: sheet.statusModel
            delegate: Rectangle {
                objectName: "status_" + index
                width: 124; height: 74
                radius: 8
                color: VelmoraPalette.panel
                Rectangle {
                    objectName: "statusDot_" + index
                    x: 10; y: 10; width: 24; height: 24; radius: 12
                    color: model.fill
                }
                Text {
                    x: 10; y: 44; width: 108
                    text: model.name
                    color: model.fill
                    elide: Text.ElideRight
                    font.pixelSize: 12; font.bold: true
                }
            }
        }
    }
}
)";

} // namespace

// Samples pixels of the rendered sheet and compares them with the C++ colours, so a role name,
// binding or singleton that delivers another colour shows up as a wrong pixel.
TEST(PaletteSwatchSheet, ShowsThePaletteAndEveryStatusColour)
{
    // The scope opens before statusSwatches() asks for the display names, so that the labels do
    // not depend on the language of the machine.
    test_support::EnglishLanguageScope english;
    // Both models are declared before the view and so destroyed after it; QML is handed only
    // pointers to them.
    SwatchModel palette(paletteSwatches());
    SwatchModel status(statusSwatches());
    QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(kSheet,
                                {{QStringLiteral("paletteModel"), QVariant::fromValue<QObject*>(&palette)},
                                 {QStringLiteral("statusModel"), QVariant::fromValue<QObject*>(&status)}},
                                QSize(1080, 466)))
        << view.errors().join(u'\n').toStdString();
    const QImage image = view.grab();
    ASSERT_FALSE(image.isNull());
    const QString saved = view.saveScreenshot(QStringLiteral("velmora_palette_swatches"));
    ASSERT_FALSE(saved.isEmpty());
    // Items are laid out in logical units while the image counts device pixels: at a ratio of 2
    // the point (4, 10) is pixel (8, 20).
    const qreal ratio = image.devicePixelRatio();
    const auto pixelIn = [&](QQuickItem* item, QPointF offset) {
        const QPointF p = item->mapToScene(offset) * ratio;
        return image.pixel(int(p.x()), int(p.y()));
    };

    // The background is the canvas, taken from the QML singleton.
    EXPECT_TRUE(nearSheetColor(image.pixel(4, 4), VelmoraPalette::canvas())) << sheetRgb(image.pixel(4, 4));

    // Every palette swatch shows its colour; the translucent hairline shows over the canvas.
    for (const SwatchModel::Swatch& swatch : palette.swatches()) {
        QQuickItem* item = view.find(QStringLiteral("palette_") + swatch.name);
        ASSERT_TRUE(item) << swatch.name.toStdString();
        // At (138, 12) in the 150 by 54 swatch the sample lies clear of the outline, the rounded
        // corner and the label at the bottom left.
        const QRgb pixel = pixelIn(item, QPointF(item->width() - 12, 12));
        QColor expected = swatch.fill;
        if (swatch.fill.alpha() < 255) {
            const QColor base = VelmoraPalette::canvas();
            // Source-over blending by hand: the hairline has opacity 0.15, so its red becomes 229
            // * 0.15 + 5.1 * 0.85, about 39 of 255.
            const double a = swatch.fill.alphaF();
            expected = QColor::fromRgbF(float(swatch.fill.redF() * a + base.redF() * (1 - a)),
                                        float(swatch.fill.greenF() * a + base.greenF() * (1 - a)),
                                        float(swatch.fill.blueF() * a + base.blueF() * (1 - a)));
        }
        EXPECT_TRUE(nearSheetColor(pixel, expected, 3)) << swatch.name.toStdString() << " " << sheetRgb(pixel);
    }

    // One swatch per status and two untrusted ones: the platform's colours while fresh, muted else.
    const QColor expected[] = {VelmoraSystemColor::white(), VelmoraSystemColor::blue(), VelmoraSystemColor::green(),
                               VelmoraSystemColor::orange(), VelmoraSystemColor::red(), VelmoraPalette::muted(),
                               VelmoraPalette::muted(), VelmoraSystemColor::green()};
    // The loop below indexes both lists with the same number, so a phase added to allCases() stops
    // here until its colour is listed, in the order of allCases().
    ASSERT_EQ(status.swatches().size(), qsizetype(std::size(expected)));
    for (int i = 0; i < int(std::size(expected)); ++i) {
        QQuickItem* dot = view.find(QStringLiteral("statusDot_%1").arg(i));
        ASSERT_TRUE(dot) << i;
        const QRgb pixel = pixelIn(dot, QPointF(12, 12));
        EXPECT_TRUE(nearSheetColor(pixel, expected[i])) << status.swatches()[i].name.toStdString() << " " << sheetRgb(pixel);
        // The card behind the dot is the panel colour.
        QQuickItem* card = view.find(QStringLiteral("status_%1").arg(i));
        ASSERT_TRUE(card);
        // (116, 12) is right of the dot, which ends at x 34, and above the label, which starts at
        // y 44.
        EXPECT_TRUE(nearSheetColor(pixelIn(card, QPointF(card->width() - 8, 12)), VelmoraPalette::panel()));
    }
}
