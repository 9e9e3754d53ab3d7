#include "VelmoraRelay/view_kit/velmora_container_items.h"
#include "VelmoraRelay/view_kit/velmora_banded_painted_node.h"

#include "VelmoraRelay/view_kit/velmora_container_border.h"
#include "VelmoraRelay/view_kit/velmora_container_chrome.h"
#include "VelmoraRelay/view_kit/velmora_container_shape.h"

#include <QLineF>
#include <QMetaMethod>
#include <QMatrix4x4>
#include <QPainter>
#include <QQuickWindow>
#include <QRegion>
#include <QSGGeometry>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <QSGTextureProvider>
#include <QSGVertexColorMaterial>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace velmora {

// ---- VelmoraShapePaintedItem ----

VelmoraShapePaintedItem::VelmoraShapePaintedItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setFillColor(Qt::transparent);
}

void VelmoraShapePaintedItem::setShape(const VelmoraShape& shape)
{
    if (m_shape == shape)
        return;
    m_shape = shape;
    emit shapeChanged();
    update();
}

void VelmoraShapePaintedItem::setShapeBounds(const QRectF& bounds)
{
    if (m_shapeBounds == bounds)
        return;
    m_shapeBounds = bounds;
    emit shapeBoundsChanged();
    update();
}

QRectF VelmoraShapePaintedItem::effectiveShapeBounds() const
{
    return m_shapeBounds.isEmpty() ? boundingRect() : m_shapeBounds;
}

// ---- the chrome's meshes on the hardware scene graphs ----

namespace {

// Colours from the vertices, premultiplied. Every fill has one material type that compares equal
// to every other, and so has every border, so that the renderer merges the nodes of each kind
// that nothing drawn between them overlaps; fills and borders are of different types, so that a
// border over its card's content, which cannot join the fills drawn below that content, does
// not end their batch.
class ChromeFillMaterial final : public QSGVertexColorMaterial {
public:
    QSGMaterialType* type() const override
    {
        static QSGMaterialType type;
        return &type;
    }
};

class ChromeBorderMaterial final : public QSGVertexColorMaterial {
public:
    QSGMaterialType* type() const override
    {
        static QSGMaterialType type;
        return &type;
    }
};

// What a chrome mesh was built for.
struct ChromeLayout {
    QSizeF size;
    qreal devicePixelRatio = 0;
    VelmoraShape shape;
    QRectF shapeBounds;
    qreal overhang = 0;
    bool withBorder = false;
    bool isPrimary = false;
    bool operator==(const ChromeLayout&) const = default;
};

class ChromeMeshNode final : public QSGGeometryNode {
public:
    explicit ChromeMeshNode(QSGMaterial* material)
    {
        auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0, QSGGeometry::UnsignedShortType);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        setGeometry(geometry);
        setMaterial(material);
        setFlags(OwnsGeometry | OwnsMaterial);
    }

    void setMesh(const velmora_shape_clip::ColourMesh& mesh)
    {
        QSGGeometry* g = geometry();
        g->allocate(int(mesh.vertices.size()), int(mesh.indices.size()));
        QSGGeometry::ColoredPoint2D* vertices = g->vertexDataAsColoredPoint2D();
        for (qsizetype i = 0; i < mesh.vertices.size(); ++i) {
            const auto& v = mesh.vertices[i];
            vertices[i].set(float(v.at.x()), float(v.at.y()), uchar(qRed(v.premultiplied)), uchar(qGreen(v.premultiplied)),
                            uchar(qBlue(v.premultiplied)), uchar(qAlpha(v.premultiplied)));
        }
        std::copy(mesh.indices.cbegin(), mesh.indices.cend(), g->indexDataAsUShort());
        markDirty(QSGNode::DirtyGeometry);
    }

    ChromeLayout layout;
};

// The premultiplied colour the painter leaves where `paint` covers a pixel of a transparent image
// wholly: the colour of a painted texel inside the fill or the line, rounded as the painter rounds.
QRgb paintedColour(const std::function<void(QPainter&, const QRectF&)>& paint)
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paint(painter, QRectF(-4, -4, 9, 9));
    }
    return *reinterpret_cast<const QRgb*>(image.constScanLine(0));
}

QRgb fillColour()
{
    static const QRgb colour = paintedColour(
        [](QPainter& painter, const QRectF& rect) {
            QPainterPath path;
            path.addRect(rect);
            velmora_container_chrome::paintBackground(painter, path);
        });
    return colour;
}

QRgb lineColour(bool isPrimary)
{
    const auto painted = [](bool primary) {
        return paintedColour([primary](QPainter& painter, const QRectF& rect) {
            painter.fillRect(rect, VelmoraContainerBorder(VelmoraContainerShape(VelmoraShape::rectangle()), primary).pen().color());
        });
    };
    static const QRgb primary = painted(true);
    static const QRgb secondary = painted(false);
    return isPrimary ? primary : secondary;
}

bool drawsMeshes(const QQuickWindow* window)
{
    return window && QSGRendererInterface::isApiRhiBased(window->rendererInterface()->graphicsApi());
}

// Where a mesh drawn in `bounds` is cut: at the item's own edges where `bounds` reaches past them
// (the item shows a stretch of a taller outline), `reach` beyond them; elsewhere nowhere, so that
// the antialiased edge is drawn whole.
QRectF cutRect(const QRectF& item, const QRectF& bounds, qreal reach)
{
    constexpr qreal far = 1e9;
    constexpr qreal slack = 1e-6;
    return QRectF(QPointF(bounds.left() < item.left() - slack ? item.left() - reach : -far,
                          bounds.top() < item.top() - slack ? item.top() - reach : -far),
                  QPointF(bounds.right() > item.right() + slack ? item.right() + reach : far,
                          bounds.bottom() > item.bottom() + slack ? item.bottom() + reach : far));
}

velmora_shape_clip::ColourMesh cutWhereNeeded(velmora_shape_clip::ColourMesh mesh, const QRectF& rect)
{
    constexpr qreal far = 1e8;
    if (rect.left() < -far && rect.top() < -far && rect.right() > far && rect.bottom() > far)
        return mesh;
    return velmora_shape_clip::cutTo(mesh, rect);
}

} // namespace

// ---- VelmoraContainerFillItem ----

VelmoraContainerFillItem::VelmoraContainerFillItem(QQuickItem* parent) : VelmoraShapePaintedItem(parent) {}

void VelmoraContainerFillItem::paint(QPainter* painter)
{
    velmora_container_chrome::paintBackground(*painter, VelmoraContainerShape(shape()), effectiveShapeBounds());
}

void VelmoraContainerFillItem::setIsPrimary(bool isPrimary)
{
    if (m_isPrimary == isPrimary)
        return;
    m_isPrimary = isPrimary;
    emit isPrimaryChanged();
    if (m_drawsBorder)
        update();
}

void VelmoraContainerFillItem::setBorderBelowContent(bool below)
{
    if (m_borderBelowContent == below)
        return;
    m_borderBelowContent = below;
    emit borderBelowContentChanged();
    reconsiderBorder();
}

void VelmoraContainerFillItem::reconsiderBorder()
{
    const bool draws = m_borderBelowContent && drawsMeshes(window());
    if (draws == m_drawsBorder)
        return;
    m_drawsBorder = draws;
    emit drawsBorderChanged();
    update();
}

void VelmoraContainerFillItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    VelmoraShapePaintedItem::itemChange(change, value);
    if (change == ItemSceneChange)
        reconsiderBorder();
    if (change == ItemDevicePixelRatioHasChanged)
        update();
}

QSGNode* VelmoraContainerFillItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data)
{
    if (!drawsMeshes(window()))
        return drawsPaintedItemInBands(*this) ? updateBandedPaintedNode(*this, oldNode)
                                              : VelmoraShapePaintedItem::updatePaintNode(oldNode, data);
    if (size().isEmpty()) {
        delete oldNode;
        return nullptr;
    }
    auto* node = oldNode ? static_cast<ChromeMeshNode*>(oldNode) : new ChromeMeshNode(new ChromeFillMaterial);
    const QRectF bounds = effectiveShapeBounds();
    const ChromeLayout layout{size(), window()->effectiveDevicePixelRatio(), shape(), bounds, 0, m_drawsBorder, m_isPrimary};
    if (!(node->layout == layout)) {
        node->layout = layout;
        const QPolygonF outline =
            velmora_shape_clip::flattenedOutline(VelmoraContainerShape(shape()).path(bounds), layout.devicePixelRatio);
        velmora_shape_clip::ColourMesh fill;
        velmora_shape_clip::appendFill(fill, outline, fillColour(), layout.devicePixelRatio);
        fill = cutWhereNeeded(fill, cutRect(boundingRect(), bounds, 0));
        if (m_drawsBorder) {
            // Over the fill, as the border item would draw it: its outer half reaches past the
            // outline, and past a stretch's cut edges as far as the border item does.
            velmora_shape_clip::ColourMesh line;
            velmora_shape_clip::appendLine(line, outline, velmora_container_border::kLineWidth, lineColour(m_isPrimary),
                                           layout.devicePixelRatio);
            line = cutWhereNeeded(line, cutRect(boundingRect(), bounds, velmora_container_border::kLineWidth));
            const auto offset = quint16(fill.vertices.size());
            if (fill.vertices.size() + line.vertices.size() <= 65535) {
                fill.vertices += line.vertices;
                for (const quint16 index : std::as_const(line.indices))
                    fill.indices << quint16(offset + index);
            }
        }
        node->setMesh(fill);
    }
    return node;
}

// ---- VelmoraContainerBorderItem ----

VelmoraContainerBorderItem::VelmoraContainerBorderItem(QQuickItem* parent) : VelmoraShapePaintedItem(parent)
{
    // Never a target of presses or hovering: they reach whatever lies below the line.
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setAcceptTouchEvents(false);
}

void VelmoraContainerBorderItem::setIsPrimary(bool isPrimary)
{
    if (m_isPrimary == isPrimary)
        return;
    m_isPrimary = isPrimary;
    emit isPrimaryChanged();
    update();
}

void VelmoraContainerBorderItem::setOverhang(qreal overhang)
{
    if (qFuzzyCompare(m_overhang, overhang))
        return;
    m_overhang = overhang;
    emit overhangChanged();
    update();
}

double VelmoraContainerBorderItem::lineOpacity() const
{
    return VelmoraContainerBorder(VelmoraContainerShape(shape()), m_isPrimary).opacity;
}

qreal VelmoraContainerBorderItem::lineWidth() const { return velmora_container_border::kLineWidth; }

QString VelmoraContainerBorderItem::preferenceKey() const
{
    return QString::fromLatin1(velmora_container_border::kPreferenceKey);
}

QRectF VelmoraContainerBorderItem::outlineRect() const
{
    return effectiveShapeBounds().adjusted(m_overhang, m_overhang, -m_overhang, -m_overhang);
}

void VelmoraContainerBorderItem::paint(QPainter* painter)
{
    VelmoraContainerBorder(VelmoraContainerShape(shape()), m_isPrimary).paint(*painter, outlineRect());
}

void VelmoraContainerBorderItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    VelmoraShapePaintedItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged)
        update();
}

QSGNode* VelmoraContainerBorderItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data)
{
    if (!drawsMeshes(window()))
        return drawsPaintedItemInBands(*this) ? updateBandedPaintedNode(*this, oldNode)
                                              : VelmoraShapePaintedItem::updatePaintNode(oldNode, data);
    if (size().isEmpty()) {
        delete oldNode;
        return nullptr;
    }
    auto* node = oldNode ? static_cast<ChromeMeshNode*>(oldNode) : new ChromeMeshNode(new ChromeBorderMaterial);
    const QRectF bounds = effectiveShapeBounds();
    const ChromeLayout layout{size(), window()->effectiveDevicePixelRatio(), shape(), bounds, m_overhang, true, m_isPrimary};
    if (!(node->layout == layout)) {
        node->layout = layout;
        const QPolygonF outline = velmora_shape_clip::flattenedOutline(VelmoraContainerShape(shape()).path(outlineRect()),
                                                                       layout.devicePixelRatio);
        velmora_shape_clip::ColourMesh line;
        velmora_shape_clip::appendLine(line, outline, velmora_container_border::kLineWidth, lineColour(m_isPrimary),
                                       layout.devicePixelRatio);
        node->setMesh(cutWhereNeeded(line, cutRect(boundingRect(), bounds, 0)));
    }
    return node;
}

// ---- the clip's outline and mesh ----

namespace velmora_shape_clip {

namespace {

// Straight pieces per curve: a quarter circle of radius r strays from its chords by about
// r * (pi / 4 / n)^2 / 2, which stays near a twentieth of a pixel with n = 2 sqrt(length).
int piecesFor(qreal devicePixelLength)
{
    return std::clamp(int(std::ceil(2 * std::sqrt(std::max(devicePixelLength, qreal(0))))), 1, 256);
}

QPointF cubicAt(const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p1, qreal t)
{
    const qreal u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p1;
}

qreal cross(const QPointF& a, const QPointF& b) { return a.x() * b.y() - a.y() * b.x(); }

qreal signedArea(const QPolygonF& polygon)
{
    qreal twice = 0;
    for (qsizetype i = 0; i < polygon.size(); ++i)
        twice += cross(polygon[i], polygon[(i + 1) % polygon.size()]);
    return twice / 2;
}

QPointF outwardNormal(const QPointF& from, const QPointF& to)
{
    const QPointF d = to - from;
    const qreal length = std::hypot(d.x(), d.y());
    return length > 0 ? QPointF(d.y() / length, -d.x() / length) : QPointF();
}

// The outward offset of a convex outline's point `i` per unit of distance from both sides that
// meet there (mitred, so that a band keeps its width along both sides of a corner).
QPointF miterAt(const QPolygonF& outline, qsizetype i)
{
    const qsizetype n = outline.size();
    const QPointF n0 = outwardNormal(outline[(i + n - 1) % n], outline[i]);
    const QPointF n1 = outwardNormal(outline[i], outline[(i + 1) % n]);
    const qreal along = 1 + QPointF::dotProduct(n0, n1);
    return along > 0.25 ? (n0 + n1) / along : (n0 + n1) * 4;
}

// `colour` (premultiplied) at `share` of its strength.
QRgb scaled(QRgb colour, qreal share)
{
    const auto channel = [share](int value) { return std::clamp(int(std::lround(value * share)), 0, 255); };
    return qRgba(channel(qRed(colour)), channel(qGreen(colour)), channel(qBlue(colour)), channel(qAlpha(colour)));
}

// Rings of the outline, each offset outwards by its distance (negative: inwards) and drawn in its
// colour, joined by bands from each ring to the next; appended to `mesh` unless they would not
// fit its 16-bit indices.
void appendRings(ColourMesh& mesh, const QPolygonF& outline, std::initializer_list<std::pair<qreal, QRgb>> rings)
{
    const qsizetype n = outline.size();
    const qsizetype first = mesh.vertices.size();
    if (n < 3 || first + n * qsizetype(rings.size()) > 65535)
        return;
    for (const auto& [distance, colour] : rings) {
        for (qsizetype i = 0; i < n; ++i)
            mesh.vertices.append({outline[i] + distance * miterAt(outline, i), colour});
    }
    for (qsizetype ring = 0; ring + 1 < qsizetype(rings.size()); ++ring) {
        const auto at = [&](qsizetype r, qsizetype i) { return quint16(first + r * n + i % n); };
        for (qsizetype i = 0; i < n; ++i) {
            mesh.indices << at(ring, i) << at(ring, i + 1) << at(ring + 1, i + 1);
            mesh.indices << at(ring, i) << at(ring + 1, i + 1) << at(ring + 1, i);
        }
    }
}

} // namespace

void appendFill(ColourMesh& mesh, const QPolygonF& outline, QRgb colour, qreal devicePixelRatio)
{
    const qsizetype n = outline.size();
    if (n < 3 || mesh.vertices.size() + 2 * n + 1 > 65535)
        return;
    // Along an edge a pixel then takes the share of the fill that covers it.
    const qreal feather = 0.5 / std::max(devicePixelRatio, qreal(0.01));
    QPointF centre;
    for (const QPointF& p : outline)
        centre += p;
    centre /= qreal(n);
    const auto middle = quint16(mesh.vertices.size());
    mesh.vertices.append({centre, colour});
    const auto inner = quint16(mesh.vertices.size());
    appendRings(mesh, outline, {{-feather, colour}, {feather, 0}});
    // The outline is convex: a fan from its centre to the inner ring covers the inside.
    for (qsizetype i = 0; i < n; ++i)
        mesh.indices << middle << quint16(inner + i) << quint16(inner + (i + 1) % n);
}

void appendLine(ColourMesh& mesh, const QPolygonF& outline, qreal width, QRgb colour, qreal devicePixelRatio)
{
    const qreal ratio = std::max(devicePixelRatio, qreal(0.01));
    // In device pixels: the line's half width, full strength up to half a pixel inside its edges
    // and none half a pixel outside them; a line narrower than a pixel is as strong as it covers.
    const qreal half = width * ratio / 2;
    const qreal full = std::max(half - 0.5, qreal(0)) / ratio;
    const qreal none = (half + 0.5) / ratio;
    const QRgb strongest = scaled(colour, std::min(2 * half, qreal(1)));
    appendRings(mesh, outline, {{-none, 0}, {-full, strongest}, {full, strongest}, {none, 0}});
}

ColourMesh cutTo(const ColourMesh& mesh, const QRectF& rect)
{
    struct Point {
        QPointF at;
        qreal rgba[4];
    };
    const auto point = [](const ColourVertex& v) {
        return Point{v.at, {qreal(qRed(v.premultiplied)), qreal(qGreen(v.premultiplied)), qreal(qBlue(v.premultiplied)),
                            qreal(qAlpha(v.premultiplied))}};
    };
    const auto between = [](const Point& a, const Point& b, qreal t) {
        Point p{a.at + (b.at - a.at) * t, {}};
        for (int c = 0; c < 4; ++c)
            p.rgba[c] = a.rgba[c] + (b.rgba[c] - a.rgba[c]) * t;
        return p;
    };
    // Signed distances inside each side of the rectangle.
    const std::function<qreal(const QPointF&)> sides[] = {
        [&](const QPointF& p) { return p.x() - rect.left(); }, [&](const QPointF& p) { return rect.right() - p.x(); },
        [&](const QPointF& p) { return p.y() - rect.top(); }, [&](const QPointF& p) { return rect.bottom() - p.y(); }};
    ColourMesh cut;
    for (qsizetype t = 0; t + 2 < mesh.indices.size(); t += 3) {
        QList<Point> polygon{point(mesh.vertices[mesh.indices[t]]), point(mesh.vertices[mesh.indices[t + 1]]),
                             point(mesh.vertices[mesh.indices[t + 2]])};
        for (const auto& inside : sides) {
            QList<Point> kept;
            for (qsizetype i = 0; i < polygon.size(); ++i) {
                const Point& a = polygon[i];
                const Point& b = polygon[(i + 1) % polygon.size()];
                const qreal da = inside(a.at);
                const qreal db = inside(b.at);
                if (da >= 0)
                    kept.append(a);
                if ((da >= 0) != (db >= 0))
                    kept.append(between(a, b, da / (da - db)));
            }
            polygon = kept;
            if (polygon.size() < 3)
                break;
        }
        if (polygon.size() < 3 || cut.vertices.size() + polygon.size() > 65535)
            continue;
        const auto first = quint16(cut.vertices.size());
        for (const Point& p : polygon) {
            const auto c = [&](int i) { return std::clamp(int(std::lround(p.rgba[i])), 0, 255); };
            cut.vertices.append({p.at, qRgba(c(0), c(1), c(2), c(3))});
        }
        for (qsizetype i = 1; i + 1 < polygon.size(); ++i)
            cut.indices << first << quint16(first + i) << quint16(first + i + 1);
    }
    return cut;
}

QPolygonF flattenedOutline(const QPainterPath& outline, qreal devicePixelRatio)
{
    QPolygonF points;
    const auto add = [&](const QPointF& p) {
        if (points.isEmpty() || std::hypot(p.x() - points.last().x(), p.y() - points.last().y()) > 1e-6)
            points.append(p);
    };
    // The first figure is the outline; a VelmoraShape has no other.
    for (int i = 0; i < outline.elementCount(); ++i) {
        const QPainterPath::Element e = outline.elementAt(i);
        if (e.type == QPainterPath::MoveToElement) {
            if (!points.isEmpty())
                break;
            add(e);
        } else if (e.type == QPainterPath::LineToElement) {
            add(e);
        } else if (e.type == QPainterPath::CurveToElement && i + 2 < outline.elementCount() && !points.isEmpty()) {
            const QPointF p0 = points.last();
            const QPointF c1 = e;
            const QPointF c2 = outline.elementAt(i + 1);
            const QPointF p1 = outline.elementAt(i + 2);
            const qreal length = (QLineF(p0, c1).length() + QLineF(c1, c2).length() + QLineF(c2, p1).length());
            const int pieces = piecesFor(length * devicePixelRatio);
            for (int k = 1; k <= pieces; ++k)
                add(cubicAt(p0, c1, c2, p1, qreal(k) / pieces));
            i += 2;
        }
    }
    while (points.size() > 1 && std::hypot(points.first().x() - points.last().x(), points.first().y() - points.last().y()) <= 1e-6)
        points.removeLast();
    if (points.size() < 3)
        return {};
    if (signedArea(points) < 0)
        std::reverse(points.begin(), points.end());
    return points;
}

MaskMesh maskMesh(const QPolygonF& outline, const QRectF& bounds, qreal feather)
{
    MaskMesh mesh;
    const qsizetype n = outline.size();
    // The cleared area reaches past the band and the outline, so that nothing beside them stays.
    const qreal margin = 4 * feather + 1;
    const QRectF area = (n >= 3 ? bounds.united(outline.boundingRect()) : bounds)
                            .adjusted(-margin, -margin, margin, margin);
    // Corners clockwise from the top left; side s runs from corner s to corner s + 1.
    const QPointF corners[4] = {area.topLeft(), area.topRight(), area.bottomRight(), area.bottomLeft()};
    if (n < 3 || n > 16000) {
        for (const QPointF& corner : corners)
            mesh.vertices.append({corner, 0});
        mesh.indices = {0, 1, 2, 0, 2, 3};
        return mesh;
    }

    QPointF centre;
    for (const QPointF& p : outline)
        centre += p;
    centre /= qreal(n);

    // Per point of the outline: the inner and outer edge of the band (mitred, so that the band
    // keeps its width along both sides of a corner), and where the ray from the centre through
    // the outer one leaves the area, with the side it leaves by.
    QList<QPointF> inner(n), outer(n), reach(n);
    QList<int> side(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF miter = miterAt(outline, i);
        inner[i] = outline[i] - feather * miter;
        outer[i] = outline[i] + feather * miter;

        const QPointF d = outer[i] - centre;
        qreal t = std::numeric_limits<qreal>::max();
        int leaves = 0;
        const auto consider = [&](qreal distance, qreal speed, int sideIndex) {
            if (speed != 0 && distance / speed > 0 && distance / speed < t) {
                t = distance / speed;
                leaves = sideIndex;
            }
        };
        consider(area.top() - centre.y(), d.y(), 0);
        consider(area.right() - centre.x(), d.x(), 1);
        consider(area.bottom() - centre.y(), d.y(), 2);
        consider(area.left() - centre.x(), d.x(), 3);
        reach[i] = t == std::numeric_limits<qreal>::max() ? outer[i] : centre + t * d;
        side[i] = leaves;
    }

    const auto vertex = [&](const QPointF& at, float keep) {
        mesh.vertices.append({at, keep});
        return quint16(mesh.vertices.size() - 1);
    };
    const auto triangle = [&](quint16 a, quint16 b, quint16 c) { mesh.indices << a << b << c; };
    QList<quint16> innerIndex(n), outerIndex(n), reachIndex(n);
    for (qsizetype i = 0; i < n; ++i) {
        innerIndex[i] = vertex(inner[i], 1);
        outerIndex[i] = vertex(outer[i], 0);
        reachIndex[i] = vertex(reach[i], 0);
    }
    quint16 cornerIndex[4];
    for (int c = 0; c < 4; ++c)
        cornerIndex[c] = vertex(corners[c], 0);

    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype j = (i + 1) % n;
        // The band.
        triangle(innerIndex[i], innerIndex[j], outerIndex[j]);
        triangle(innerIndex[i], outerIndex[j], outerIndex[i]);
        // Between the band and the area's edge, along the two rays.
        triangle(outerIndex[i], outerIndex[j], reachIndex[j]);
        triangle(outerIndex[i], reachIndex[j], reachIndex[i]);
        // The corners of the area that the chord between the rays' ends cuts off.
        // A fan from the first ray's end over the corners to the second ray's end.
        int previousCorner = -1;
        for (int s = side[i]; s != side[j]; s = (s + 1) % 4) {
            const int corner = (s + 1) % 4;
            if (previousCorner >= 0)
                triangle(reachIndex[i], cornerIndex[previousCorner], cornerIndex[corner]);
            previousCorner = corner;
        }
        if (previousCorner >= 0)
            triangle(reachIndex[i], cornerIndex[previousCorner], reachIndex[j]);
    }
    return mesh;
}

bool keepsAll(const VelmoraShape& shape, QSizeF size, qreal devicePixelRatio, const QRectF& drawn, qreal clearance)
{
    if (!(drawn.width() > 0) || !(drawn.height() > 0))
        return true;
    // A thousandth of a pixel of slack for coordinates that went through transforms.
    constexpr qreal slack = 1e-3;
    const QRectF bounds(QPointF(0, 0), size);
    if (drawn.left() < bounds.left() - slack || drawn.top() < bounds.top() - slack ||
        drawn.right() > bounds.right() + slack || drawn.bottom() > bounds.bottom() + slack)
        return false;
    // The edge band reaches half a device pixel to either side of the outline; one device pixel
    // keeps a pixel whose centre lies in the band clear of it.
    const qreal margin = 1 / std::max(devicePixelRatio, qreal(0.01)) + std::max(clearance, qreal(0));
    const qreal a = shape.insetAmount();
    const QRectF outline = bounds.adjusted(a, a, -a, -a);
    if (!(outline.width() > 0) || !(outline.height() > 0))
        return false;
    // An outline edge that runs inside the layer (an inset) keeps its band off the drawn pixels;
    // one on the layer's own edge leaves every pixel inside the layer whole, unless the drawn
    // pixels must keep clear of it.
    if ((a > 0 || clearance > 0) && !outline.adjusted(margin, margin, -margin, -margin).contains(drawn))
        return false;
    const QPointF corners[] = {drawn.topLeft(), drawn.topRight(), drawn.bottomLeft(), drawn.bottomRight()};
    const qreal halfShorter = std::min(outline.width(), outline.height()) / 2;
    if (shape.kind() == VelmoraShape::Kind::ellipse) {
        const QPointF centre = outline.center();
        const qreal rx = outline.width() / 2 - margin;
        const qreal ry = outline.height() / 2 - margin;
        if (!(rx > 0) || !(ry > 0))
            return false;
        // The outline is convex: a rectangle is inside when its corners are.
        return std::all_of(std::begin(corners), std::end(corners), [&](QPointF p) {
            const qreal dx = (p.x() - centre.x()) / rx;
            const qreal dy = (p.y() - centre.y()) / ry;
            return dx * dx + dy * dy <= 1 + slack;
        });
    }
    qreal radius = 0;
    switch (shape.kind()) {
    case VelmoraShape::Kind::rectangle: break;
    case VelmoraShape::Kind::roundedRectangle: radius = std::clamp(shape.cornerRadius() - a, qreal(0), halfShorter); break;
    case VelmoraShape::Kind::capsule: radius = halfShorter; break;
    case VelmoraShape::Kind::ellipse: break;
    }
    if (!(radius > 0))
        return true;
    // Each corner's arc: a drawn corner in the square that the arc cuts must lie inside the arc,
    // clear of its band.
    struct Arc {
        QPointF centre;
        bool left;
        bool top;
    };
    const Arc arcs[] = {{{outline.left() + radius, outline.top() + radius}, true, true},
                        {{outline.right() - radius, outline.top() + radius}, false, true},
                        {{outline.left() + radius, outline.bottom() - radius}, true, false},
                        {{outline.right() - radius, outline.bottom() - radius}, false, false}};
    for (const Arc& arc : arcs) {
        const QPointF c = arc.centre;
        for (const QPointF& p : corners) {
            const bool inSquare = (arc.left ? p.x() < c.x() : p.x() > c.x()) && (arc.top ? p.y() < c.y() : p.y() > c.y());
            if (inSquare && QLineF(c, p).length() > radius - margin + slack)
                return false;
        }
    }
    return true;
}

} // namespace velmora_shape_clip

// ---- VelmoraLayerView ----

namespace {

// Before every frame it brings the layer's texture up to date, as every consumer of a layer must,
// and shows all of it in one image.
class LayerViewNode final : public QSGNode {
public:
    explicit LayerViewNode(QSGImageNode* image) : image(image)
    {
        setFlag(QSGNode::UsePreprocess, true);
        image->setOwnsTexture(false);
        image->setFiltering(QSGTexture::Nearest);
        appendChildNode(image);
    }

    void preprocess() override
    {
        auto* dynamic = qobject_cast<QSGDynamicTexture*>(image->texture());
        if (dynamic && dynamic->updateTexture())
            image->markDirty(QSGNode::DirtyMaterial);
        showWholeTexture();
    }

    void showWholeTexture()
    {
        const QSize size = image->texture() ? image->texture()->textureSize() : QSize();
        if (!size.isEmpty() && image->sourceRect() != QRectF(QPointF(0, 0), size))
            image->setSourceRect(QRectF(QPointF(0, 0), size));
    }

    QSGImageNode* image;
};

} // namespace

VelmoraLayerView::VelmoraLayerView(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void VelmoraLayerView::setSource(QQuickItem* source)
{
    if (m_source == source)
        return;
    m_source = source;
    emit sourceChanged();
    update();
}

QSGNode* VelmoraLayerView::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<LayerViewNode*>(oldNode);
    QSGTextureProvider* provider = m_source && m_source->isTextureProvider() ? m_source->textureProvider() : nullptr;
    if (provider != m_connectedProvider) {
        if (m_connectedProvider)
            disconnect(m_connectedProvider, nullptr, this, nullptr);
        m_connectedProvider = provider;
        if (provider)
            connect(provider, &QSGTextureProvider::textureChanged, this, &QQuickItem::update, Qt::QueuedConnection);
    }
    QSGTexture* texture = provider ? provider->texture() : nullptr;
    if (!texture || !window() || size().isEmpty()) {
        delete node;
        return nullptr;
    }
    if (!node)
        node = new LayerViewNode(window()->createImageNode());
    if (node->image->texture() != texture)
        node->image->setTexture(texture);
    node->image->setRect(boundingRect());
    node->showWholeTexture();
    node->image->markDirty(QSGNode::DirtyMaterial);
    return node;
}

// ---- VelmoraShapeClip ----

namespace {

// The state a clip's node was built for.
struct ClipLayout {
    QSizeF size;
    qreal devicePixelRatio = 0;
    VelmoraShape shape;
    QRectF shapeBounds;
    bool operator==(const ClipLayout&) const = default;
};

// Software scene graph: clears what lies outside the outline from the layer being painted, with
// the painter's antialiasing, within the region the renderer repaints.
class PaintedClipNode final : public QSGRenderNode {
public:
    explicit PaintedClipNode(QQuickWindow* window) : m_window(window) {}

    void setLayout(const ClipLayout& layout, const QPainterPath& outline)
    {
        this->layout = layout;
        m_outside = QPainterPath();
        m_outside.setFillRule(Qt::OddEvenFill);
        // Within the item's rectangle: an outline that reaches past the item (a stretch of a
        // taller one) is cleared only where the item is.
        m_rect = QRectF(QPointF(0, 0), layout.size).adjusted(-1, -1, 1, 1);
        m_outside.addRect(m_rect.united(outline.boundingRect()));
        m_outside.addPath(outline);
        markDirty(QSGNode::DirtyMaterial);
    }

    void render(const RenderState* state) override
    {
        auto* painter = static_cast<QPainter*>(
            m_window->rendererInterface()->getResource(m_window, QSGRendererInterface::PainterResource));
        if (!painter)
            return;
        // The region comes in the painter's own coordinates, before the node's transform.
        if (const QRegion* region = state->clipRegion(); region && !region->isEmpty())
            painter->setClipRegion(*region, Qt::ReplaceClip);
        painter->setTransform(matrix()->toTransform());
        painter->setOpacity(inheritedOpacity());
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter->fillPath(m_outside, Qt::black);
    }

    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return m_rect; }

    ClipLayout layout;

private:
    QQuickWindow* m_window;
    QPainterPath m_outside;
    QRectF m_rect;
};

// The material of the clip's mesh on the hardware scene graphs: multiplies what lies below by the
// mesh's kept share.
class ClipMaterial final : public QSGMaterial {
public:
    ClipMaterial() { setFlag(Blending, true); }

    QSGMaterialType* type() const override
    {
        static QSGMaterialType type;
        return &type;
    }

    QSGMaterialShader* createShader(QSGRendererInterface::RenderMode) const override;

    int compare(const QSGMaterial*) const override { return 0; }
};

class ClipMaterialShader final : public QSGMaterialShader {
public:
    ClipMaterialShader()
    {
        setShaderFileName(VertexStage, QStringLiteral(":/velmora/shaders/velmora_shape_clip.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/velmora/shaders/velmora_shape_clip.frag.qsb"));
        setFlag(UpdatesGraphicsPipelineState, true);
    }

    bool updateUniformData(RenderState& state, QSGMaterial*, QSGMaterial*) override
    {
        QByteArray* buffer = state.uniformData();
        bool changed = false;
        if (state.isMatrixDirty()) {
            const QMatrix4x4 matrix = state.combinedMatrix();
            std::memcpy(buffer->data(), matrix.constData(), 64);
            changed = true;
        }
        if (state.isOpacityDirty()) {
            const float opacity = state.opacity();
            std::memcpy(buffer->data() + 64, &opacity, sizeof opacity);
            changed = true;
        }
        return changed;
    }

    bool updateGraphicsPipelineState(RenderState&, GraphicsPipelineState* state, QSGMaterial*, QSGMaterial*) override
    {
        // What lies below times the fragment's alpha, in colour and alpha alike.
        state->blendEnable = true;
        state->srcColor = GraphicsPipelineState::Zero;
        state->dstColor = GraphicsPipelineState::SrcAlpha;
        return true;
    }
};

QSGMaterialShader* ClipMaterial::createShader(QSGRendererInterface::RenderMode) const { return new ClipMaterialShader; }

// Hardware scene graphs: the mesh, rebuilt only when the layout changes.
class MeshClipNode final : public QSGGeometryNode {
public:
    MeshClipNode()
    {
        auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0, QSGGeometry::UnsignedShortType);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        setGeometry(geometry);
        setMaterial(new ClipMaterial);
        setFlags(OwnsGeometry | OwnsMaterial);
    }

    void setLayout(const ClipLayout& layout, const QPainterPath& outline)
    {
        this->layout = layout;
        const auto mesh = velmora_shape_clip::maskMesh(velmora_shape_clip::flattenedOutline(outline, layout.devicePixelRatio),
                                                       QRectF(QPointF(0, 0), layout.size), 0.5 / layout.devicePixelRatio);
        QSGGeometry* g = geometry();
        g->allocate(int(mesh.vertices.size()), int(mesh.indices.size()));
        QSGGeometry::ColoredPoint2D* vertices = g->vertexDataAsColoredPoint2D();
        for (qsizetype i = 0; i < mesh.vertices.size(); ++i) {
            const auto& v = mesh.vertices[i];
            vertices[i].set(float(v.at.x()), float(v.at.y()), 0, 0, 0, uchar(std::lround(v.keep * 255)));
        }
        std::copy(mesh.indices.cbegin(), mesh.indices.cend(), g->indexDataAsUShort());
        markDirty(QSGNode::DirtyGeometry);
    }

    ClipLayout layout;
};

} // namespace

VelmoraShapeClip::VelmoraShapeClip(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

VelmoraShapeClip::~VelmoraShapeClip() { unwatch(); }

void VelmoraShapeClip::setShape(const VelmoraShape& shape)
{
    if (m_shape == shape)
        return;
    m_shape = shape;
    emit shapeChanged();
    update();
    reconsider();
}

void VelmoraShapeClip::setContent(QQuickItem* content)
{
    if (m_content == content)
        return;
    m_content = content;
    emit contentChanged();
    reconsider(true);
}

void VelmoraShapeClip::reconsider(bool rewatch)
{
    m_rewatch = m_rewatch || rewatch;
    if (window())
        polish();
}

namespace {

// The signals of a followed item that can change where its content draws, looked up once.
// Connected by method rather than by functor, a connection makes no slot object of its own.
struct WatchMethods {
    QMetaMethod destroyed, look, gone;
    QList<QMetaMethod> changes;
    // Of an item above the clip, with the slot each goes to: the moves that place the content in
    // the window, and a new parent.
    QList<std::pair<QMetaMethod, QMetaMethod>> above;
};

const WatchMethods& watchMethods()
{
    static const WatchMethods methods = [] {
        const QMetaObject& clip = VelmoraShapeClip::staticMetaObject;
        WatchMethods m;
        m.destroyed = QMetaMethod::fromSignal(qOverload<QObject*>(&QObject::destroyed));
        m.look = clip.method(clip.indexOfSlot("contentMoved()"));
        m.gone = clip.method(clip.indexOfSlot("watchedDestroyed(QObject*)"));
        m.above = {{QMetaMethod::fromSignal(&QQuickItem::xChanged), m.look},
                   {QMetaMethod::fromSignal(&QQuickItem::yChanged), m.look},
                   {QMetaMethod::fromSignal(&QQuickItem::scaleChanged), m.look},
                   {QMetaMethod::fromSignal(&QQuickItem::parentChanged),
                    clip.method(clip.indexOfSlot("aboveReparented()"))}};
        m.changes = {QMetaMethod::fromSignal(&QQuickItem::childrenChanged),
                     QMetaMethod::fromSignal(&QQuickItem::parentChanged),
                     QMetaMethod::fromSignal(&QQuickItem::visibleChanged),
                     QMetaMethod::fromSignal(&QQuickItem::opacityChanged),
                     QMetaMethod::fromSignal(&QQuickItem::clipChanged),
                     QMetaMethod::fromSignal(&QQuickItem::xChanged),
                     QMetaMethod::fromSignal(&QQuickItem::yChanged),
                     QMetaMethod::fromSignal(&QQuickItem::widthChanged),
                     QMetaMethod::fromSignal(&QQuickItem::heightChanged),
                     QMetaMethod::fromSignal(&QQuickItem::scaleChanged),
                     QMetaMethod::fromSignal(&QQuickItem::rotationChanged),
                     QMetaMethod::fromSignal(&QQuickItem::transformOriginChanged)};
        // The latest signal first: the item's list of signals is then made once at its full
        // length, not grown (and the shorter one left behind) connection by connection.
        std::sort(m.changes.begin(), m.changes.end(),
                  [](const QMetaMethod& a, const QMetaMethod& b) { return a.methodIndex() > b.methodIndex(); });
        std::sort(m.above.begin(), m.above.end(),
                  [](const auto& a, const auto& b) { return a.first.methodIndex() > b.first.methodIndex(); });
        return m;
    }();
    return methods;
}

} // namespace

void VelmoraShapeClip::watch(QQuickItem* item)
{
    const auto at = m_watchedItems.find(item);
    if (at != m_watchedItems.end()) {
        *at = m_watchRound;
        return;
    }
    m_watchedItems.insert(item, m_watchRound);
    const WatchMethods& m = watchMethods();
    // Texts and images can draw beyond their items (a text wider than its item, a cropped image
    // without a clip); their bounding rectangles follow these, which come after the item's own.
    const QMetaObject* type = item->metaObject();
    for (const char* name : {"paintedGeometryChanged()", "contentSizeChanged()"}) {
        if (const int index = type->indexOfSignal(name); index >= 0)
            connect(item, type->method(index), this, m.look);
    }
    for (const QMetaMethod& change : m.changes)
        connect(item, change, this, m.look);
    connect(item, m.destroyed, this, m.gone);
}

void VelmoraShapeClip::watchedDestroyed(QObject* gone)
{
    // Only the address is used: the item is being destroyed.
    m_watchedItems.remove(static_cast<QQuickItem*>(gone));
    reconsider();
}

void VelmoraShapeClip::contentMoved() { reconsider(); }

void VelmoraShapeClip::aboveReparented() { reconsider(true); }

void VelmoraShapeClip::unwatchUnseen()
{
    for (auto at = m_watchedItems.begin(); at != m_watchedItems.end();) {
        if (*at == m_watchRound) {
            ++at;
            continue;
        }
        disconnect(at.key(), nullptr, this, nullptr);
        at = m_watchedItems.erase(at);
    }
}

void VelmoraShapeClip::unwatch()
{
    ++m_watchRound;
    unwatchUnseen();
    for (const QMetaObject::Connection& connection : std::as_const(m_watchedAbove))
        disconnect(connection);
    m_watchedAbove.clear();
}

bool VelmoraShapeClip::contentKeepsInside(QQuickItem* item, const QRectF& clipRect, qreal clearance)
{
    // Every item the answer reads is followed; the items below one it stops at cannot change it
    // until that one changes (shown, moved, no longer clipping), and then the walk reaches them.
    watch(item);
    if (!item->isVisible() || item->opacity() <= 0)
        return true;
    // In the layer's coordinates: where the content is without the offset that stands in for it.
    const auto inLayer = [&](const QRectF& rect) { return item->mapRectToItem(this, rect).translated(-m_contentOffset); };
    const qreal ratio = window()->effectiveDevicePixelRatio();
    QRectF within = clipRect;
    if (item->clip())
        within &= inLayer(item->clipRect());
    if (within.isEmpty())
        return true;
    if (item->flags().testFlag(ItemHasContents)) {
        const QRectF drawn = inLayer(item->boundingRect()) & within;
        if (!velmora_shape_clip::keepsAll(m_shape, size(), ratio, drawn, clearance))
            return false;
    }
    // Nothing inside an item that clips to a rectangle the outline keeps whole can cross it.
    if (item->clip() && velmora_shape_clip::keepsAll(m_shape, size(), ratio, within, clearance))
        return true;
    const QList<QQuickItem*> children = item->childItems();
    return std::all_of(children.cbegin(), children.cend(),
                       [&](QQuickItem* child) { return contentKeepsInside(child, within, clearance); });
}

void VelmoraShapeClip::updatePolish()
{
    if (m_rewatch) {
        for (const QMetaObject::Connection& connection : std::as_const(m_watchedAbove))
            disconnect(connection);
        m_watchedAbove.clear();
        // The items above, whose moves place the content in the window. Connected by method, as
        // the content's items are: a clip deep in a page follows dozens of them.
        const WatchMethods& m = watchMethods();
        for (QQuickItem* above = parentItem(); above; above = above->parentItem()) {
            for (const auto& [signal, slot] : m.above)
                m_watchedAbove << connect(above, signal, this, slot);
        }
    }
    m_rewatch = false;
    ++m_watchRound;
    // Far beyond any layer: a clip rectangle that cuts nothing yet.
    constexpr qreal everywhere = 1e9;
    const QRectF unbounded(-everywhere, -everywhere, 2 * everywhere, 2 * everywhere);
    const bool needed = !m_content || !window() || !contentKeepsInside(m_content, unbounded, 0);
    const bool clear = !needed && (m_clearance <= 0 || contentKeepsInside(m_content, unbounded, m_clearance));
    // Items out of the content, or below one the walks stopped at, are followed no longer.
    unwatchUnseen();
    // A layer shows its texels on whole device pixels, the one whose centre a texel covers: the
    // content without the layer is moved as far to sit on the same pixels.
    QPointF offset;
    if (!needed && window()) {
        const qreal ratio = window()->effectiveDevicePixelRatio();
        const QPointF at = mapToScene(QPointF(0, 0)) * ratio;
        const QPointF snapped(std::ceil(at.x() - 0.5), std::ceil(at.y() - 0.5));
        offset = (snapped - at) / ratio;
        // Offsets below a thousandth of a pixel are rounding left by the transforms.
        if (std::abs(offset.x()) < 1e-3)
            offset.setX(0);
        if (std::abs(offset.y()) < 1e-3)
            offset.setY(0);
    }
    if (needed != m_isNeeded) {
        m_isNeeded = needed;
        emit isNeededChanged();
        update();
    }
    if (offset != m_contentOffset) {
        m_contentOffset = offset;
        emit contentOffsetChanged();
    }
    if (clear != m_keepsClear) {
        m_keepsClear = clear;
        emit keepsClearChanged();
    }
}

void VelmoraShapeClip::setClearance(qreal clearance)
{
    if (qFuzzyCompare(1 + m_clearance, 1 + clearance))
        return;
    m_clearance = clearance;
    emit clearanceChanged();
    reconsider();
}

void VelmoraShapeClip::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged || change == ItemParentHasChanged)
        reconsider(true);
}

void VelmoraShapeClip::setShapeBounds(const QRectF& bounds)
{
    if (m_shapeBounds == bounds)
        return;
    m_shapeBounds = bounds;
    emit shapeBoundsChanged();
    update();
}

double VelmoraShapeClip::contentOpacity(int graphicsApi) const
{
    return graphicsApi == QSGRendererInterface::Software ? 0.9999 : 1.0;
}

void VelmoraShapeClip::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        update();
        reconsider();
    }
}

QSGNode* VelmoraShapeClip::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    // Not needed, its layer is left out: drawn, it would clear the window.
    if (!window() || size().isEmpty() || !m_isNeeded) {
        delete oldNode;
        return nullptr;
    }
    const QSGRendererInterface::GraphicsApi api = window()->rendererInterface()->graphicsApi();
    const QRectF bounds = m_shapeBounds.isEmpty() ? QRectF(QPointF(0, 0), size()) : m_shapeBounds;
    const ClipLayout layout{size(), window()->effectiveDevicePixelRatio(), m_shape, bounds};
    const auto update = [&](auto* node) {
        if (!(node->layout == layout))
            node->setLayout(layout, m_shape.path(bounds));
        return node;
    };
    if (api == QSGRendererInterface::Software) {
        auto* node = oldNode ? static_cast<PaintedClipNode*>(oldNode) : new PaintedClipNode(window());
        return update(node);
    }
    if (QSGRendererInterface::isApiRhiBased(api)) {
        auto* node = oldNode ? static_cast<MeshClipNode*>(oldNode) : new MeshClipNode;
        return update(node);
    }
    delete oldNode;
    return nullptr;
}

} // namespace velmora

#include "moc_velmora_container_items.cpp"
