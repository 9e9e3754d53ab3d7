// A painted item drawn by the banded node on the software scene graph: the pixels of Qt's own
// node for a painted item, with no fill handed to a thread pool when part of it is drawn again,
// and no painting of an item while nothing of it shows.

#include "VelmoraRelay/view_kit/velmora_banded_painted_node.h"

#include "support/thread_pool_start_count.h"
#include "support/window_frames.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cstdlib>

namespace velmora {
namespace {

using velmora::test_support::threadPoolStartsDuring;
using velmora::testing::drawnAfter;

// A picture with every kind of fill a card draws: a gradient under a rounded outline, an
// antialiased stroke and a hairline. Drawn by the banded node or by Qt's own.
class ProbePicture : public QQuickPaintedItem {
public:
    ProbePicture(bool banded, QQuickItem* parent) : QQuickPaintedItem(parent), m_banded(banded) { setAntialiasing(true); }

    void paint(QPainter* painter) override
    {
        ++paints;
        const QRectF r = boundingRect().adjusted(3, 3, -3, -3);
        QLinearGradient gradient(r.topLeft(), r.bottomRight());
        gradient.setColorAt(0, QColor(90, 200, 250, 230));
        gradient.setColorAt(1, QColor(175, 82, 222, 160));
        QPainterPath outline;
        outline.addRoundedRect(r, 14, 14);
        painter->fillPath(outline, gradient);
        painter->setPen(QPen(QColor(255, 255, 255, 200), 2.5));
        painter->drawEllipse(r.center(), r.width() / 3, r.height() / 4);
        painter->setPen(QPen(QColor(255, 59, 48), 0));
        painter->drawLine(r.topLeft(), r.bottomRight() - QPointF(20, 5));
    }

    int paints = 0;

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override
    {
        if (m_banded && drawsPaintedItemInBands(*this))
            return updateBandedPaintedNode(*this, old);
        return QQuickPaintedItem::updatePaintNode(old, data);
    }

private:
    bool m_banded;
};

// A half-transparent block over the picture; a new colour draws the picture again below it.
class Block : public QQuickPaintedItem {
public:
    explicit Block(QQuickItem* parent) : QQuickPaintedItem(parent) { }
    void paint(QPainter* painter) override { painter->fillRect(boundingRect(), colour); }
    QColor colour{255, 255, 255, 60};
};

struct Case {
    const char* name;
    QPointF at;
    qreal opacity = 1;
    // The picture's parent cuts it to this size (none when empty).
    QSizeF cut;
    qreal scale = 1;
    QColor fill = Qt::transparent;
};

struct Scene {
    std::unique_ptr<QQuickWindow> window;
    ProbePicture* picture = nullptr;
    QQuickItem* frame = nullptr;
    Block* blocks[2] = {};
};

Scene makeScene(const Case& c, bool banded)
{
    Scene s;
    s.window = std::make_unique<QQuickWindow>();
    s.window->setColor(QColor(28, 28, 30));
    s.window->resize(260, 260);
    s.frame = new QQuickItem(s.window->contentItem());
    s.frame->setSize(c.cut.isEmpty() ? QSizeF(260, 260) : c.cut);
    s.frame->setClip(!c.cut.isEmpty());
    s.frame->setOpacity(c.opacity);
    s.frame->setScale(c.scale);
    s.frame->setTransformOrigin(QQuickItem::TopLeft);
    s.picture = new ProbePicture(banded, s.frame);
    s.picture->setPosition(c.at);
    s.picture->setSize(QSizeF(200, 200));
    s.picture->setFillColor(c.fill);
    // Two blocks side by side, in rows of their own: the picture below is drawn again in two
    // rectangles of 60 rows each, a region of more spans than Qt's pool leaves alone.
    const QRectF places[] = {{30, 25, 50, 60}, {120, 110, 50, 60}};
    for (int i = 0; i < 2; ++i) {
        s.blocks[i] = new Block(s.window->contentItem());
        s.blocks[i]->setPosition(places[i].topLeft());
        s.blocks[i]->setSize(places[i].size());
    }
    QQuickWindow* window = s.window.get();
    drawnAfter([window] { window->show(); }, {window});
    return s;
}

// Whether two windows show the same pixels; where they differ, when they do not.
::testing::AssertionResult samePicture(QQuickWindow& mine, QQuickWindow& qts)
{
    const QImage a = mine.grabWindow().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = qts.grabWindow().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "the windows' sizes differ";
    int count = 0, worst = 0;
    QRect where;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (p == q)
                continue;
            ++count;
            where |= QRect(x, y, 1, 1);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    if (count == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " pixels differ, by up to " << worst << ", within x "
                                         << where.left() << ".." << where.right() << " y " << where.top() << ".."
                                         << where.bottom();
}

TEST(VelmoraBandedPaintedNode, DrawsQtsPixelsAndRedrawsPartsWithoutThePool)
{
    const Case cases[] = {
        {"whole pixels", {20, 20}, 1, {}, 1, Qt::transparent},
        {"between pixels", {20.5, 13.25}, 1, {}, 1, Qt::transparent},
        {"half transparent", {20, 20}, 0.5, {}, 1, Qt::transparent},
        {"cut by its parent", {20, 20}, 1, {160, 150}, 1, Qt::transparent},
        {"scaled", {10, 10}, 1, {}, 1.125, Qt::transparent},
        {"on a fill colour", {20, 20}, 1, {}, 1, QColor(40, 80, 200, 120)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene banded = makeScene(c, true);
        Scene qt = makeScene(c, false);
        ASSERT_EQ(banded.window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
        ASSERT_TRUE(drawsPaintedItemInBands(*banded.picture));
        ASSERT_TRUE(samePicture(*banded.window, *qt.window));

        const auto redrawParts = [](Scene& s) {
            return threadPoolStartsDuring([&] {
                const bool drawn = drawnAfter(
                    [&] {
                        for (Block* block : s.blocks) {
                            block->colour = QColor(0, 0, 0, 90);
                            block->update();
                        }
                    },
                    {s.window.get()});
                ASSERT_TRUE(drawn);
            });
        };
        const int qtStarts = redrawParts(qt);
        EXPECT_EQ(redrawParts(banded), 0);
        if (c.opacity == 1 && c.scale == 1 && c.fill.alpha() == 0) {
            EXPECT_GT(qtStarts, 0) << "the fixture does not wake Qt's pool";
        }
        // Painted once, when first shown: the blocks above it leave its picture as it is.
        EXPECT_EQ(banded.picture->paints, 1);
        EXPECT_TRUE(samePicture(*banded.window, *qt.window));

        // A new picture is drawn as Qt draws it.
        ASSERT_TRUE(drawnAfter(
            [&] {
                banded.picture->setFillColor(QColor(255, 149, 0, 90));
                qt.picture->setFillColor(QColor(255, 149, 0, 90));
            },
            {banded.window.get(), qt.window.get()}));
        EXPECT_EQ(banded.picture->paints, 2);
        EXPECT_TRUE(samePicture(*banded.window, *qt.window));
    }
}

TEST(VelmoraBandedPaintedNode, AnItemOutOfViewIsPaintedWhenItShows)
{
    // The picture lies below its parent's cut, as a card scrolled out of its page does.
    Scene s = makeScene({"out of view", {20, 180}, 1, {240, 120}, 1, Qt::transparent}, true);
    Scene qt = makeScene({"out of view", {20, 180}, 1, {240, 120}, 1, Qt::transparent}, false);
    EXPECT_EQ(s.picture->paints, 0);
    ASSERT_TRUE(drawnAfter([&] { s.picture->update(); }, {s.window.get()}));
    EXPECT_EQ(s.picture->paints, 0);

    ASSERT_TRUE(drawnAfter(
        [&] {
            s.picture->setY(10);
            qt.picture->setY(10);
        },
        {s.window.get(), qt.window.get()}));
    EXPECT_EQ(s.picture->paints, 1);
    EXPECT_TRUE(samePicture(*s.window, *qt.window));
}

} // namespace
} // namespace velmora
