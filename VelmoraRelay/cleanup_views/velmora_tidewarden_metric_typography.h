#pragma once

// The large figures of the stage cards: one line of ultra-light text whose size shrinks until its
// ink fits the width it is given, drawn so that the ink starts at the item's edge.

#include <QFont>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace velmora {

namespace velmora_tidewarden_metric_typography {

inline constexpr double kNaturalSize = 42;

struct Metrics {
    // The glyph outlines' bounds with the origin on the baseline at the line's start.
    QRectF inkBounds;
    double fontSize = kNaturalSize;
};

// The UI font at the size, extra-light.
QFont font(double fontSize);
// The text's ink at the size.
Metrics metrics(const QString& text, double fontSize);

// The ink width of the text at a size.
using InkWidth = std::function<double(double fontSize)>;
// 42 points when the ink fits max(width, 1) (or there is none); otherwise fourteen halvings of
// 1 ... 42 keep the largest size tried that fits, 1 when none does.
double fittedFontSize(double width, const InkWidth& inkWidth);
Metrics fittedMetrics(const QString& text, double width);
// The same with the text's ink at the natural size worked out already: no other outline is made
// while that ink fits.
Metrics fittedMetrics(const QString& text, double width, const Metrics& natural);

} // namespace velmora_tidewarden_metric_typography

// Draws `text` in the fitted metric typography; its implicit height is the ink height at its width
// rounded up, its implicit width the ink width at 42 points.
class VelmoraTidewardenMetricText : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double fittedFontSize READ fittedFontSize NOTIFY metricsChanged)

public:
    explicit VelmoraTidewardenMetricText(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    double fittedFontSize() const { return m_metrics.fontSize; }

    void paint(QPainter* painter) override;

signals:
    void textChanged();
    void colorChanged();
    void metricsChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void refit();

    QString m_text;
    QColor m_color = Qt::white;
    velmora_tidewarden_metric_typography::Metrics m_metrics;
    // The text's ink at the natural size, worked out once per text: a change of width alone
    // fits the text again from it.
    std::optional<velmora_tidewarden_metric_typography::Metrics> m_natural;
};

} // namespace velmora
