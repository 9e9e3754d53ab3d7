#pragma once

// A page's background shown small: the content is laid out at the size of the canvas it
// normally fills and scaled down to the width the preview is given, anchored at the top left,
// so that the picture keeps the canvas's proportions. Before a canvas has been measured (either
// side not greater than zero) the preview draws nothing and takes no height. Main thread only.

#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class VelmoraScaledBackgroundPreviewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QSizeF canvasSize READ canvasSize WRITE setCanvasSize NOTIFY changed)
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY changed)
    Q_PROPERTY(bool showsContent READ showsContent NOTIFY changed)
    // The content's own size (the canvas's) and the factor that fits it into the width.
    Q_PROPERTY(double contentWidth READ contentWidth NOTIFY changed)
    Q_PROPERTY(double contentHeight READ contentHeight NOTIFY changed)
    Q_PROPERTY(double scale READ scale NOTIFY changed)
    // The preview's height at the available width: the canvas's aspect ratio, 0 without content.
    Q_PROPERTY(double previewHeight READ previewHeight NOTIFY changed)

public:
    explicit VelmoraScaledBackgroundPreviewModel(QObject* parent = nullptr);

    QSizeF canvasSize() const { return m_canvasSize; }
    void setCanvasSize(const QSizeF& size);
    double availableWidth() const { return m_availableWidth; }
    void setAvailableWidth(double width);

    bool showsContent() const;
    double contentWidth() const;
    double contentHeight() const;
    double scale() const;
    double previewHeight() const;

signals:
    void changed();

private:
    QSizeF m_canvasSize{0, 0};
    double m_availableWidth = 0;
};

} // namespace velmora
