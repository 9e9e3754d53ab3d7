#pragma once

// The drawn parts of the orbit and ration views: a stack of concentric rings and a grid of blocks.
// Each is one painted item, so one scene-graph node whatever the number of rings or blocks; it
// repaints only when its input or its size changes and draws what its pure layout returns.

#include "VelmoraRelay/usage_views/codex_orbit_budget.h"
#include "VelmoraRelay/usage_views/codex_ration_grid.h"

#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace velmora {

// Draws one ring stack into `frame` (tracks first, then each arc with its shadow).
void paintRingStack(QPainter& painter, const CodexRingStack& rings, const QRectF& frame);

class CodexRingStackItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // A CodexRingStack, as a view model hands it over.
    Q_PROPERTY(QVariant rings READ ringsValue WRITE setRingsValue NOTIFY inputChanged)
    // The item reaches this far beyond the rings' frame on every side, so that strokes and shadows
    // over the frame's edge are drawn.
    Q_PROPERTY(double overhang READ overhang WRITE setOverhang NOTIFY inputChanged)

public:
    explicit CodexRingStackItem(QQuickItem* parent = nullptr);

    QVariant ringsValue() const { return QVariant::fromValue(m_rings); }
    void setRingsValue(const QVariant& value);
    const CodexRingStack& rings() const { return m_rings; }
    void setRings(const CodexRingStack& rings);
    double overhang() const { return m_overhang; }
    void setOverhang(double overhang);

    int paintCount() const { return m_paintCount; }
    void paint(QPainter* painter) override;

signals:
    void inputChanged();

private:
    CodexRingStack m_rings;
    double m_overhang = 0;
    int m_paintCount = 0;
};

class CodexBlockGridItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // A CodexBlockGrid, as a view model hands it over.
    Q_PROPERTY(QVariant grid READ gridValue WRITE setGridValue NOTIFY inputChanged)

public:
    explicit CodexBlockGridItem(QQuickItem* parent = nullptr);

    QVariant gridValue() const { return QVariant::fromValue(m_grid); }
    void setGridValue(const QVariant& value);
    const CodexBlockGrid& grid() const { return m_grid; }
    void setGrid(const CodexBlockGrid& grid);

    int paintCount() const { return m_paintCount; }
    void paint(QPainter* painter) override;

signals:
    void inputChanged();

private:
    CodexBlockGrid m_grid;
    int m_paintCount = 0;
};

} // namespace velmora
