#include "VelmoraRelay/view_kit/velmora_banded_painting.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <optional>

using namespace velmora;

// The bands cover the device rows the area reaches inside the device and the painter's clip, each
// row once, top to bottom, no band taller than asked; the painter is clipped to each band in
// device pixels while it paints, and is left as it was.
TEST(BandedPaintingTest, BandsCoverTheReachedRowsOnceEach)
{
    struct Case {
        const char* name;
        QSize deviceSize; // in device pixels
        double dpr;
        QTransform world;
        std::optional<QRectF> clip; // in the painter's coordinates
        QRectF area;
        int bandRows;
        QRect covered; // in device pixels
    };
    const Case cases[] = {
        {"whole device", {100, 50}, 1, {}, std::nullopt, {0, 0, 100, 50}, 16, {0, 0, 100, 50}},
        {"area beyond the device", {100, 50}, 1, {}, std::nullopt, {-20, -5, 300, 300}, 16, {0, 0, 100, 50}},
        {"fractional area", {100, 50}, 1, {}, std::nullopt, {10.5, 3.25, 20, 20.5}, 7, {10, 3, 21, 21}},
        {"pixel ratio", {200, 100}, 2, {}, std::nullopt, {0, 0, 100, 50}, 8, {0, 0, 200, 100}},
        {"scaled world", {100, 90}, 1, QTransform::fromScale(1.5, 1.5), std::nullopt, {0, 0, 40, 40}, 16, {0, 0, 60, 60}},
        {"moved world", {100, 90}, 1, QTransform::fromTranslate(5, 12.5), std::nullopt, {0, 0, 40, 40}, 16, {5, 12, 40, 41}},
        {"clip", {100, 90}, 1, {}, QRectF(20, 30, 10, 25), {0, 0, 100, 90}, 16, {20, 30, 10, 25}},
        {"clip at a pixel ratio", {200, 180}, 2, {}, QRectF(20, 30, 10, 25), {0, 0, 100, 90}, 16, {40, 60, 20, 50}},
        {"clip apart from the area", {100, 90}, 1, {}, QRectF(0, 0, 10, 10), {50, 50, 10, 10}, 16, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(c.deviceSize, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(c.dpr);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setWorldTransform(c.world);
        if (c.clip)
            painter.setClipRect(*c.clip);
        painter.setPen(QColor(1, 2, 3));
        const QTransform transformBefore = painter.deviceTransform();
        const QRectF clipBefore = painter.clipBoundingRect();
        QList<QRect> bands;
        paintInBands(painter, c.area, [&](const QRect& band) {
            bands.append(band);
            EXPECT_EQ(painter.deviceTransform(), transformBefore);
            // The painter's clip is the band (inside the caller's clip), in device pixels.
            EXPECT_EQ(painter.deviceTransform().mapRect(painter.clipBoundingRect()).toAlignedRect(), band);
            EXPECT_EQ(painter.pen().color(), QColor(1, 2, 3));
        }, c.bandRows);
        EXPECT_EQ(painter.deviceTransform(), transformBefore);
        EXPECT_EQ(painter.hasClipping(), c.clip.has_value());
        if (c.clip)
            EXPECT_EQ(painter.clipBoundingRect(), clipBefore);
        if (c.covered.isEmpty()) {
            EXPECT_TRUE(bands.isEmpty());
            continue;
        }
        ASSERT_FALSE(bands.isEmpty());
        int next = c.covered.top();
        for (const QRect& band : bands) {
            EXPECT_EQ(band.top(), next);
            EXPECT_EQ(band.left(), c.covered.left());
            EXPECT_EQ(band.width(), c.covered.width());
            EXPECT_GE(band.height(), 1);
            EXPECT_LE(band.height(), c.bandRows);
            next = band.bottom() + 1;
        }
        EXPECT_EQ(next, c.covered.bottom() + 1);
    }
}

// Without a height asked for, bands are lower on finer devices, and above a ratio of 1.5 the
// area is one band.
TEST(BandedPaintingTest, DefaultHeightFollowsTheScale)
{
    const std::pair<double, int> cases[] = {{0.5, 16}, {1, 16}, {1.25, 13}, {1.5, 11}, {1.51, 0}, {2, 0}, {3, 0}};
    for (const auto& [scale, rows] : cases)
        EXPECT_EQ(paintBandRows(scale), rows) << scale;
    const std::pair<double, QList<int>> heights[] = {{1.5, {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 7}},
                                                     {2, {200}}};
    for (const auto& [dpr, expected] : heights) {
        QImage image((QSizeF(100, 100) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        QPainter painter(&image);
        QList<int> bandHeights;
        paintInBands(painter, QRectF(0, 0, 100, 100), [&](const QRect& band) { bandHeights.append(band.height()); });
        EXPECT_EQ(bandHeights, expected) << dpr;
    }
}
