#pragma once

// The drawn parts of the usage views: the bar of one pace lane and the runway chart. Each is one
// painted item (one scene-graph node however its inputs change) that repaints only when an input
// or its size changes, and draws the shapes its pure layout function returns.

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace velmora {

// The top and bottom colours of the soft vertical gradient a fill of one colour is drawn with:
// the colour lifted 12 % toward white at the top, the colour itself at the bottom.
struct CodexUsageGradientStops {
    QColor top;
    QColor bottom;
    bool operator==(const CodexUsageGradientStops&) const = default;
};
CodexUsageGradientStops codexUsageGradientStops(const QColor& color);

class CodexPaceLaneBarItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double usedFraction READ usedFraction WRITE setUsedFraction NOTIFY inputChanged)
    Q_PROPERTY(double elapsedFraction READ elapsedFraction WRITE setElapsedFraction NOTIFY inputChanged)
    Q_PROPERTY(double markerWidth READ markerWidth WRITE setMarkerWidth NOTIFY inputChanged)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY inputChanged)

public:
    explicit CodexPaceLaneBarItem(QQuickItem* parent = nullptr);

    double usedFraction() const { return m_usedFraction; }
    void setUsedFraction(double value);
    double elapsedFraction() const { return m_elapsedFraction; }
    void setElapsedFraction(double value);
    double markerWidth() const { return m_markerWidth; }
    void setMarkerWidth(double value);
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor& color);

    // How often the item was painted (benchmarks and tests of the repaint rule).
    int paintCount() const { return m_paintCount; }
    void paint(QPainter* painter) override;

signals:
    void inputChanged();

private:
    template <class T>
    void setInput(T& field, const T& value);

    double m_usedFraction = 0;
    double m_elapsedFraction = 0;
    double m_markerWidth = 1.25;
    QColor m_fillColor = Qt::white;
    int m_paintCount = 0;
};

class CodexRunwayChartItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double usedFraction READ usedFraction WRITE setUsedFraction NOTIFY inputChanged)
    Q_PROPERTY(double elapsedFraction READ elapsedFraction WRITE setElapsedFraction NOTIFY inputChanged)
    Q_PROPERTY(double projectedFraction READ projectedFraction WRITE setProjectedFraction NOTIFY inputChanged)
    Q_PROPERTY(QColor paceColor READ paceColor WRITE setPaceColor NOTIFY inputChanged)
    Q_PROPERTY(double curveLineWidth READ curveLineWidth WRITE setCurveLineWidth NOTIFY inputChanged)
    Q_PROPERTY(double dotDiameter READ dotDiameter WRITE setDotDiameter NOTIFY inputChanged)

public:
    explicit CodexRunwayChartItem(QQuickItem* parent = nullptr);

    double usedFraction() const { return m_usedFraction; }
    void setUsedFraction(double value);
    double elapsedFraction() const { return m_elapsedFraction; }
    void setElapsedFraction(double value);
    double projectedFraction() const { return m_projectedFraction; }
    void setProjectedFraction(double value);
    QColor paceColor() const { return m_paceColor; }
    void setPaceColor(const QColor& color);
    double curveLineWidth() const { return m_curveLineWidth; }
    void setCurveLineWidth(double value);
    double dotDiameter() const { return m_dotDiameter; }
    void setDotDiameter(double value);

    int paintCount() const { return m_paintCount; }
    void paint(QPainter* painter) override;

signals:
    void inputChanged();

private:
    template <class T>
    void setInput(T& field, const T& value);

    double m_usedFraction = 0;
    double m_elapsedFraction = 0;
    double m_projectedFraction = 0;
    QColor m_paceColor = Qt::white;
    double m_curveLineWidth = 3;
    double m_dotDiameter = 8;
    int m_paintCount = 0;
};

} // namespace velmora
