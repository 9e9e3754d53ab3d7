#pragma once

// The painted item of one daily budget bar: one scene-graph node however its inputs change. It
// lays the bar out with codexDailyBudgetBarLayers when its inputs or its size change and paints
// that list; the markers it draws are published with their heights for accessibility.

#include "VelmoraRelay/usage_views/codex_daily_budget_bar.h"

#include <QQuickPaintedItem>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QPainter;
class QImage;
class QPainterPath;

namespace velmora {

class CodexDailyBudgetBarItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // codexDailyBudgetBarInputMap of the bar's inputs.
    Q_PROPERTY(QVariantMap input READ input WRITE setInput NOTIFY inputChanged)
    // The finish drawn ("matte" below 8 points of width).
    Q_PROPERTY(QString effectiveStyle READ effectiveStyle NOTIFY layoutChanged)
    // One entry per marker: objectName, accessibleName and y (its line's centre).
    Q_PROPERTY(QVariantList markers READ markers NOTIFY layoutChanged)

public:
    explicit CodexDailyBudgetBarItem(QQuickItem* parent = nullptr);

    QVariantMap input() const { return m_inputMap; }
    void setInput(const QVariantMap& map);
    QString effectiveStyle() const { return rawValue(m_layers.style); }
    QVariantList markers() const { return m_markers; }
    const CodexDailyBudgetBarLayers& layers() const { return m_layers; }

    int paintCount() const { return m_paintCount; }
    void paint(QPainter* painter) override;
    // Paints in bands of `bandRows` device rows (paint() takes the default height for the
    // painter's scale); bands as tall as the bar paint it whole.
    void paint(QPainter* painter, int bandRows);

    // The outline of a bar shape layer (inset, and inset again by half its line when stroked inside).
    static QPainterPath shapePath(const CodexDailyBudgetBarLayer& layer);

signals:
    void inputChanged();
    void layoutChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void relayout();
    // Paints the layers, drawing the pictures made for the runs of usage layers in their place.
    void paintLayers(QPainter& painter, const QList<QImage>& usagePictures) const;

    QVariantMap m_inputMap;
    CodexDailyBudgetBarInput m_input;
    CodexDailyBudgetBarLayers m_layers;
    QVariantList m_markers;
    int m_paintCount = 0;
};

} // namespace velmora
