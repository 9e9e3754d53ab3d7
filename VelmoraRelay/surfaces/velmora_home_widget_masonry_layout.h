#pragma once

// The arrangement of one surface's four gallery tiles: a full-width first tile above two columns
// when the width allows two columns of at least the minimum width, otherwise every tile in one
// column. The plan is a pure function of the width and the tiles' heights; the Qt Quick item lays
// its children out by it.

#include "VelmoraRelay/widgets/velmora_masonry_layout_plan.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace velmora {

namespace velmora_home_widget_masonry_layout {

// The height a child takes at a width; a negative height counts as 0.
using Measure = std::function<double(int index, double width)>;

// The plan for `count` children, identified by their index. Asks each child it places for its
// height once, at the width it gets. A negative width or spacing counts as 0.
VelmoraMasonryLayoutPlan<int> plan(int count, const Measure& measure, double width, double spacing,
                                   double minimumColumnWidth);

} // namespace velmora_home_widget_masonry_layout

// Lays its visible children out by the plan for its width; its implicit height is the plan's
// height (the plan at `minimumColumnWidth` while it has no width). A child is measured by setting
// its width and reading its implicit height.
class VelmoraHomeWidgetMasonryLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
    Q_PROPERTY(double minimumColumnWidth READ minimumColumnWidth WRITE setMinimumColumnWidth NOTIFY
                   minimumColumnWidthChanged)
    // "singleColumn" or "twoColumns", as last laid out.
    Q_PROPERTY(QString mode READ mode NOTIFY laidOut)

public:
    explicit VelmoraHomeWidgetMasonryLayout(QQuickItem* parent = nullptr);

    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);
    double minimumColumnWidth() const { return m_minimumColumnWidth; }
    void setMinimumColumnWidth(double width);
    QString mode() const;

signals:
    void spacingChanged();
    void minimumColumnWidthChanged();
    void laidOut();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;
    void componentComplete() override;

private:
    QList<QQuickItem*> laidOutChildren() const;

    double m_spacing = 0;
    double m_minimumColumnWidth = 0;
    VelmoraMasonryLayoutPlan<int>::Mode m_mode = VelmoraMasonryLayoutPlan<int>::Mode::singleColumn;
    bool m_laying = false;
};

} // namespace velmora
