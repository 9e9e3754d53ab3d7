#include "VelmoraRelay/view_kit/velmora_container_border.h"
#include "VelmoraRelay/view_kit/velmora_container_chrome.h"
#include "VelmoraRelay/view_kit/velmora_container_items.h"
#include "VelmoraRelay/view_kit/velmora_container_shape.h"
#include "VelmoraRelay/view_kit/velmora_shape.h"

#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGNode>
#include <QSGRendererInterface>
#include <QStandardPaths>
#include <QtQml/qqml.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

using namespace velmora;
using velmora::testing::QmlOffscreen;

namespace {

// ---- the mesh ----

struct MeshSample {
    double keep = 1; // what a point that no triangle holds keeps: all of it
    int triangles = 0;
};

// The kept share the mesh gives `p`, interpolated in the triangle that holds it.
MeshSample sampleMesh(const velmora_shape_clip::MaskMesh& mesh, QPointF p)
{
    MeshSample sample;
    for (qsizetype i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const auto& a = mesh.vertices[mesh.indices[i]];
        const auto& b = mesh.vertices[mesh.indices[i + 1]];
        const auto& c = mesh.vertices[mesh.indices[i + 2]];
        const double d = (b.at.y() - c.at.y()) * (a.at.x() - c.at.x()) + (c.at.x() - b.at.x()) * (a.at.y() - c.at.y());
        if (std::abs(d) < 1e-12)
            continue;
        const double wa = ((b.at.y() - c.at.y()) * (p.x() - c.at.x()) + (c.at.x() - b.at.x()) * (p.y() - c.at.y())) / d;
        const double wb = ((c.at.y() - a.at.y()) * (p.x() - c.at.x()) + (a.at.x() - c.at.x()) * (p.y() - c.at.y())) / d;
        const double wc = 1 - wa - wb;
        if (wa < 0 || wb < 0 || wc < 0)
            continue;
        ++sample.triangles;
        sample.keep = wa * a.keep + wb * b.keep + wc * c.keep;
    }
    return sample;
}

TEST(VelmoraShapeClipTest, MeshKeepsWhatThePainterCovers)
{
    struct Case {
        const char* name;
        VelmoraShape shape;
        QSizeF size;
        qreal ratio;
    };
    const Case cases[] = {
        {"rectangle", VelmoraShape::rectangle(), {40, 24}, 1},
        {"rounded", VelmoraShape::roundedRectangle(16), {120, 70}, 1},
        {"rounded at 2x", VelmoraShape::roundedRectangle(16), {60, 35}, 2},
        {"fractional size and radius", VelmoraShape::roundedRectangle(7.5), {33.5, 20.25}, 1},
        {"capsule", VelmoraShape::capsule(), {90, 30}, 1},
        {"ellipse at 1.5x", VelmoraShape::ellipse(), {80, 50}, 1.5},
        {"inset", VelmoraShape::roundedRectangle(10).inset(3), {50, 40}, 1},
        {"reaching outside", VelmoraShape::roundedRectangle(6).inset(-2), {30, 20}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF bounds(QPointF(0, 0), c.size);
        const QPainterPath outline = c.shape.path(bounds);
        const auto mesh = velmora_shape_clip::maskMesh(velmora_shape_clip::flattenedOutline(outline, c.ratio), bounds,
                                                       0.5 / c.ratio);
        // What the painter covers of each device pixel, with two pixels around the item.
        const QSize pixels(qCeil(c.size.width() * c.ratio) + 4, qCeil(c.size.height() * c.ratio) + 4);
        QImage coverage(pixels, QImage::Format_Alpha8);
        coverage.fill(0);
        {
            QPainter painter(&coverage);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.translate(2, 2);
            painter.scale(c.ratio, c.ratio);
            painter.fillPath(outline, Qt::black);
        }
        double worst = 0;
        double total = 0;
        int overlaps = 0;
        for (int y = 0; y < pixels.height(); ++y) {
            for (int x = 0; x < pixels.width(); ++x) {
                // A pixel's centre, nudged off the mesh's edges so that it lies in one triangle.
                const QPointF at((x - 2 + 0.5013) / c.ratio, (y - 2 + 0.4991) / c.ratio);
                const MeshSample sample = sampleMesh(mesh, at);
                overlaps += sample.triangles > 1;
                const double error = std::abs(sample.keep - coverage.constScanLine(y)[x] / 255.0);
                worst = std::max(worst, error);
                total += error;
            }
        }
        EXPECT_EQ(overlaps, 0);
        EXPECT_LT(worst, 0.2);
        EXPECT_LT(total / (pixels.width() * pixels.height()), 0.01);
        // Past the band everything outside the outline is cleared, and the mesh leaves no gap there
        // (the points lie off the rays through the outline's points, where triangles meet).
        const QRectF around = outline.boundingRect().adjusted(-1.5, -1.5, 1.5, 1.5);
        for (const QPointF at : {around.topLeft(), QPointF(around.right(), around.center().y() + 0.37),
                                 QPointF(around.center().x() + 0.41, around.bottom())}) {
            const MeshSample sample = sampleMesh(mesh, at);
            EXPECT_EQ(sample.triangles, 1) << at.x() << "," << at.y();
            EXPECT_EQ(sample.keep, 0) << at.x() << "," << at.y();
        }
    }

    // An outline with no area left clears everything.
    const auto empty = velmora_shape_clip::maskMesh(
        velmora_shape_clip::flattenedOutline(VelmoraShape::rectangle().inset(30).path(QRectF(0, 0, 40, 40)), 1),
        QRectF(0, 0, 40, 40), 0.5);
    EXPECT_EQ(sampleMesh(empty, QPointF(20.3, 19.1)).keep, 0);
    EXPECT_EQ(sampleMesh(empty, QPointF(20.3, 19.1)).triangles, 1);
}

// Whether the clip leaves a drawn rectangle whole: answers for places content takes, and for every
// rectangle it answers yes, the clip's own mesh keeps every device pixel of it whole.
TEST(VelmoraShapeClipTest, KeepsAllOnlyWhereTheMeshKeepsEveryPixelWhole)
{
    struct Case {
        const char* name;
        VelmoraShape shape;
        QSizeF size;
        qreal ratio;
        QRectF drawn;
        bool keepsAll;
    };
    const VelmoraShape card = VelmoraShape::roundedRectangle(22);
    const Case cases[] = {
        {"inside the widget margins", card, {170, 170}, 1, {16, 16, 138, 138}, true},
        {"inside the margins at 2x", card, {170, 170}, 2, {16, 16, 138, 138}, true},
        {"a full-width band between the corners", card, {170, 170}, 1, {0, 40, 170, 20}, true},
        {"filling the card", card, {170, 170}, 1, {0, 0, 170, 170}, false},
        {"into the top-left corner", card, {170, 170}, 1, {4, 4, 40, 20}, false},
        {"into the bottom-right corner", card, {170, 170}, 1, {150, 150, 17, 17}, false},
        {"just inside the arc", card, {170, 170}, 1, {8, 8, 20, 20}, true},
        {"on the arc", card, {170, 170}, 1, {6.2, 6.2, 20, 20}, false},
        {"past the right edge", card, {170, 170}, 1, {40, 60, 140, 10}, false},
        {"above the card", card, {170, 170}, 1, {40, -3, 20, 10}, false},
        {"nothing drawn", card, {170, 170}, 1, {0, 0, 0, 0}, true},
        {"a plain rectangle filled", VelmoraShape::rectangle(), {120, 80}, 1, {0, 0, 120, 80}, true},
        {"an inset outline's edge", VelmoraShape::roundedRectangle(10).inset(3), {80, 60}, 1, {1, 20, 30, 10}, false},
        {"inside an inset outline", VelmoraShape::roundedRectangle(10).inset(3), {80, 60}, 1, {12, 12, 56, 36}, true},
        {"a capsule's middle", VelmoraShape::capsule(), {160, 40}, 1, {30, 5, 100, 30}, true},
        {"a capsule's end", VelmoraShape::capsule(), {160, 40}, 1, {2, 5, 40, 30}, false},
        {"inside an ellipse", VelmoraShape::ellipse(), {100, 60}, 1.5, {30, 15, 40, 30}, true},
        {"an ellipse's bounding corner", VelmoraShape::ellipse(), {100, 60}, 1, {2, 2, 20, 10}, false},
        {"an outline with no area", VelmoraShape::rectangle().inset(50), {80, 60}, 1, {30, 20, 5, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(velmora_shape_clip::keepsAll(c.shape, c.size, c.ratio, c.drawn), c.keepsAll);
    }

    // Rectangles in a lattice over every outline of the table: each one said to be kept whole is
    // kept whole at every device pixel centre by the mesh the clip draws.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF bounds(QPointF(0, 0), c.size);
        const auto mesh = velmora_shape_clip::maskMesh(velmora_shape_clip::flattenedOutline(c.shape.path(bounds), c.ratio),
                                                       bounds, 0.5 / c.ratio);
        const int px = qCeil(c.size.width() * c.ratio);
        const int py = qCeil(c.size.height() * c.ratio);
        int kept = 0;
        for (int x0 = 0; x0 < px; x0 += 7) {
            for (int y0 = 0; y0 < py; y0 += 9) {
                for (int w : {3, px}) {
                    const QRectF drawn(x0 / c.ratio, y0 / c.ratio, std::min(w, px - x0) / c.ratio,
                                       std::min(w + 4, py - y0) / c.ratio);
                    if (!velmora_shape_clip::keepsAll(c.shape, c.size, c.ratio, drawn))
                        continue;
                    ++kept;
                    // Its edge pixels: the mesh keeps all of a convex region whole once its edge is.
                    const QRect pixels = QRectF(drawn.topLeft() * c.ratio, drawn.size() * c.ratio).toAlignedRect();
                    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
                        const bool row = y == pixels.top() || y == pixels.bottom();
                        for (int x = pixels.left(); x <= pixels.right(); x += row ? 1 : std::max(1, pixels.width() - 1)) {
                            const QPointF at((x + 0.5013) / c.ratio, (y + 0.4991) / c.ratio);
                            ASSERT_GE(sampleMesh(mesh, at).keep, 254.5 / 255)
                                << "pixel " << x << "," << y << " of " << drawn.x() << "," << drawn.y() << " "
                                << drawn.width() << "x" << drawn.height();
                        }
                    }
                }
            }
        }
        // Not vacuous: most outlines keep some of the lattice whole.
        if (c.keepsAll && c.drawn.width() > 0)
            EXPECT_GT(kept, 0);
    }
}

// The largest alpha the chrome mesh gives `p` in any triangle that holds it.
int meshAlphaAt(const velmora_shape_clip::ColourMesh& mesh, QPointF p)
{
    double alpha = 0;
    for (qsizetype i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const auto& a = mesh.vertices[mesh.indices[i]];
        const auto& b = mesh.vertices[mesh.indices[i + 1]];
        const auto& c = mesh.vertices[mesh.indices[i + 2]];
        if (p.x() < std::min({a.at.x(), b.at.x(), c.at.x()}) || p.x() > std::max({a.at.x(), b.at.x(), c.at.x()}) ||
            p.y() < std::min({a.at.y(), b.at.y(), c.at.y()}) || p.y() > std::max({a.at.y(), b.at.y(), c.at.y()}))
            continue;
        const double d = (b.at.y() - c.at.y()) * (a.at.x() - c.at.x()) + (c.at.x() - b.at.x()) * (a.at.y() - c.at.y());
        if (std::abs(d) < 1e-12)
            continue;
        const double wa = ((b.at.y() - c.at.y()) * (p.x() - c.at.x()) + (c.at.x() - b.at.x()) * (p.y() - c.at.y())) / d;
        const double wb = ((c.at.y() - a.at.y()) * (p.x() - c.at.x()) + (a.at.x() - c.at.x()) * (p.y() - c.at.y())) / d;
        const double wc = 1 - wa - wb;
        if (wa < 0 || wb < 0 || wc < 0)
            continue;
        alpha = std::max(alpha, wa * qAlpha(a.premultiplied) + wb * qAlpha(b.premultiplied) + wc * qAlpha(c.premultiplied));
    }
    return int(std::lround(alpha));
}

// Content that keeps the hairline's half width further inside the outline leaves every device
// pixel of the hairline alone, so that the hairline can be drawn below it and look the same; the
// layer's own edges count too (a rectangle's content may fill it, but then covers the line).
TEST(VelmoraShapeClipTest, KeepsClearOfTheHairlineOnlyWhereTheLineLeavesEveryPixel)
{
    struct Case {
        const char* name;
        VelmoraShape shape;
        QSizeF size;
        qreal ratio;
        QRectF drawn;
        bool clear;
    };
    const VelmoraShape card = VelmoraShape::roundedRectangle(22);
    const qreal half = velmora_container_border::kLineWidth / 2;
    const Case cases[] = {
        {"inside the widget margins", card, {170, 170}, 1, {16, 16, 138, 138}, true},
        {"inside the margins at 2x", card, {170, 170}, 2, {16, 16, 138, 138}, true},
        {"a full-width band between the corners", card, {170, 170}, 1, {0, 40, 170, 20}, false},
        {"a band a pixel and a half in", card, {170, 170}, 1, {1.5, 40, 167, 20}, true},
        {"a band one pixel in", card, {170, 170}, 1, {1, 40, 168, 20}, false},
        {"a band one pixel in at 2x", card, {170, 170}, 2, {1, 40, 168, 20}, true},
        {"just inside the arc, where the clip alone keeps it", card, {170, 170}, 1, {7.2, 7.2, 20, 20}, false},
        {"further inside the arc", card, {170, 170}, 1, {8, 8, 20, 20}, true},
        {"a plain rectangle filled", VelmoraShape::rectangle(), {120, 80}, 1, {0, 0, 120, 80}, false},
        {"a plain rectangle's inside", VelmoraShape::rectangle(), {120, 80}, 1, {1.5, 1.5, 117, 77}, true},
        {"inside an inset outline", VelmoraShape::roundedRectangle(10).inset(3), {80, 60}, 1, {12, 12, 56, 36}, true},
        {"a capsule's middle", VelmoraShape::capsule(), {160, 40}, 1, {30, 5, 100, 30}, true},
        {"a capsule's middle, to its edges", VelmoraShape::capsule(), {160, 40}, 1, {30, 0.5, 100, 39}, false},
        {"inside an ellipse", VelmoraShape::ellipse(), {100, 60}, 1.5, {30, 15, 40, 30}, true},
        {"nothing drawn", card, {170, 170}, 1, {0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(velmora_shape_clip::keepsAll(c.shape, c.size, c.ratio, c.drawn, half), c.clear);
        // Clear of the line is clear of the clip's band as well.
        if (c.clear)
            EXPECT_TRUE(velmora_shape_clip::keepsAll(c.shape, c.size, c.ratio, c.drawn));
    }

    // Rectangles in a lattice over every outline of the table: each one said to keep clear has no
    // device pixel centre on its edge that the hairline's mesh reaches.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF bounds(QPointF(0, 0), c.size);
        velmora_shape_clip::ColourMesh line;
        velmora_shape_clip::appendLine(line, velmora_shape_clip::flattenedOutline(c.shape.path(bounds), c.ratio),
                                       velmora_container_border::kLineWidth, qRgba(255, 255, 255, 255), c.ratio);
        ASSERT_FALSE(line.indices.isEmpty());
        const int px = qCeil(c.size.width() * c.ratio);
        const int py = qCeil(c.size.height() * c.ratio);
        int clear = 0;
        for (int x0 = 0; x0 < px; x0 += 7) {
            for (int y0 = 0; y0 < py; y0 += 9) {
                for (int w : {3, px}) {
                    const QRectF drawn(x0 / c.ratio, y0 / c.ratio, std::min(w, px - x0) / c.ratio,
                                       std::min(w + 4, py - y0) / c.ratio);
                    if (!velmora_shape_clip::keepsAll(c.shape, c.size, c.ratio, drawn, half))
                        continue;
                    ++clear;
                    const QRect pixels = QRectF(drawn.topLeft() * c.ratio, drawn.size() * c.ratio).toAlignedRect();
                    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
                        const bool row = y == pixels.top() || y == pixels.bottom();
                        for (int x = pixels.left(); x <= pixels.right(); x += row ? 1 : std::max(1, pixels.width() - 1)) {
                            const QPointF at((x + 0.5013) / c.ratio, (y + 0.4991) / c.ratio);
                            ASSERT_EQ(meshAlphaAt(line, at), 0) << "pixel " << x << "," << y << " of " << drawn.x() << ","
                                                                << drawn.y() << " " << drawn.width() << "x" << drawn.height();
                        }
                    }
                }
            }
        }
        if (c.clear && c.drawn.width() > 0)
            EXPECT_GT(clear, 0);
    }
}

TEST(VelmoraShapeClipTest, FlattenedOutlineRunsClockwiseWithoutRepeats)
{
    const QPolygonF square = velmora_shape_clip::flattenedOutline(VelmoraShape::rectangle().path(QRectF(0, 0, 10, 6)), 1);
    ASSERT_EQ(square.size(), 4);
    // Clockwise on screen (y grows downwards), whichever way the path ran.
    double twiceArea = 0;
    for (qsizetype i = 0; i < square.size(); ++i)
        twiceArea += square[i].x() * square[(i + 1) % 4].y() - square[(i + 1) % 4].x() * square[i].y();
    EXPECT_DOUBLE_EQ(twiceArea, 120);

    // Curves get more pieces at a higher device pixel ratio; every point lies on the circle.
    const QPainterPath circle = VelmoraShape::ellipse().path(QRectF(0, 0, 100, 100));
    const QPolygonF once = velmora_shape_clip::flattenedOutline(circle, 1);
    const QPolygonF twice = velmora_shape_clip::flattenedOutline(circle, 2);
    EXPECT_GT(twice.size(), once.size());
    for (const QPointF& p : twice)
        EXPECT_NEAR(std::hypot(p.x() - 50, p.y() - 50), 50, 0.05);
    // Between the points the chords stray from the circle by less than a twentieth of a pixel.
    for (qsizetype i = 0; i < once.size(); ++i) {
        const QPointF mid = (once[i] + once[(i + 1) % once.size()]) / 2;
        EXPECT_GT(std::hypot(mid.x() - 50, mid.y() - 50), 50 - 0.06);
    }
}

} // namespace
