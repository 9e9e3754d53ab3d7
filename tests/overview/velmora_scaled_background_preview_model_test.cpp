// The small copy of a page's background: laid out at the canvas's size and scaled to the width
// it is given, drawing nothing until the canvas has a size.

#include "VelmoraRelay/overview/velmora_scaled_background_preview_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>

namespace velmora {
namespace {

TEST(ScaledBackgroundPreview, KeepsTheCanvasProportionsAtTheGivenWidth)
{
    struct Case {
        QSizeF canvas;
        double width;
        bool shows;
        double scale;
        double height;
    };
    const Case cases[] = {
        {QSizeF(1000, 800), 400, true, 0.4, 320},
        {QSizeF(800, 1000), 400, true, 0.5, 500},
        // Wider than the canvas: drawn larger, still top left.
        {QSizeF(200, 100), 400, true, 2, 200},
        // Not measured yet, or a side that is no size: nothing drawn, no height.
        {QSizeF(0, 0), 400, false, 1, 0},
        {QSizeF(1000, 0), 400, false, 1, 0},
        {QSizeF(-10, 800), 400, false, 1, 0},
        {QSizeF(NAN, 800), 400, false, 1, 0},
        {QSizeF(1000, 800), 0, false, 1, 0},
        {QSizeF(1000, 800), NAN, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.canvas.width() << "x" << c.canvas.height() << " at " << c.width);
        VelmoraScaledBackgroundPreviewModel model;
        model.setCanvasSize(c.canvas);
        model.setAvailableWidth(c.width);
        EXPECT_EQ(model.showsContent(), c.shows);
        EXPECT_DOUBLE_EQ(model.scale(), c.scale);
        EXPECT_DOUBLE_EQ(model.previewHeight(), c.height);
        EXPECT_DOUBLE_EQ(model.contentWidth(), c.shows ? c.canvas.width() : 0);
        EXPECT_DOUBLE_EQ(model.contentHeight(), c.shows ? c.canvas.height() : 0);
    }
}

TEST(ScaledBackgroundPreview, ReportsAChangeOnlyWhenAnInputChanges)
{
    VelmoraScaledBackgroundPreviewModel model;
    QSignalSpy changed(&model, &VelmoraScaledBackgroundPreviewModel::changed);
    model.setCanvasSize(QSizeF(1000, 800));
    model.setCanvasSize(QSizeF(1000, 800));
    model.setAvailableWidth(400);
    model.setAvailableWidth(400);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_DOUBLE_EQ(model.previewHeight(), 320);
}

} // namespace
} // namespace velmora
