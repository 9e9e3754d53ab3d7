#include "VelmoraRelay/reset_views/reset_drawing.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <malloc.h>

using namespace velmora;

namespace {

// Strokes and fills of the size a chart's grid lines, bars and markers have, many of them.
ResetDrawing drawingOf(int shapes)
{
    ResetDrawing drawing;
    for (int i = 0; i < shapes; ++i) {
        ResetStroke stroke;
        stroke.path.moveTo(i % 200 + 0.5, 0);
        stroke.path.lineTo(i % 200 + 0.5, 40);
        stroke.color = QColor(200, 0, 0);
        stroke.width = 1;
        if (i % 3 == 0)
            stroke.dash = {2, 2};
        drawing.commands.append({stroke, std::nullopt, QPointF()});
        ResetFill fill;
        fill.path.addRoundedRect(QRectF(i % 200, 60, 1, 30), 0.5, 0.5);
        fill.color = QColor(0, 0, 200);
        drawing.commands.append({fill, std::nullopt, QPointF()});
    }
    return drawing;
}

qint64 heapInUse() { return qint64(::mallinfo2().uordblks); }

} // namespace

// A drawing is kept by its item for as long as it shows, and painted again whenever the item's
// picture is made again: painting it leaves nothing behind in the drawing (the painter's converted
// form of a path is a few kilobytes even for a line, and a chart has hundreds of shapes).
TEST(ResetDrawingPaint, PaintingLeavesTheDrawingAsItWasAndPaintsEveryShape)
{
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // Whatever the painter keeps for a process after its first use, kept here.
        QPainter painter(&image);
        paintResetDrawing(painter, drawingOf(20));
    }
    const ResetDrawing drawing = drawingOf(400);
    image.fill(Qt::transparent);
    const qint64 before = heapInUse();
    {
        QPainter painter(&image);
        paintResetDrawing(painter, drawing);
    }
    const qint64 kept = heapInUse() - before;
    EXPECT_LT(kept, 64 * 1024) << kept << " bytes stayed with a drawing of 800 shapes after painting it";
    // The strokes, dashed or not, and the fills are all painted.
    EXPECT_GT(qRed(image.pixel(10, 20)), 100);
    EXPECT_GT(qRed(image.pixel(13, 21)), 100);
    EXPECT_GT(qBlue(image.pixel(10, 75)), 100);
    EXPECT_EQ(qAlpha(image.pixel(100, 50)), 0);
}
