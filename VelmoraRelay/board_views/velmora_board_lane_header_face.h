#pragma once

// The top row of a lane's header drawn as one item: the lane symbol, the lane title and the count
// of its cards on a capsule at the right. The lane's subtitle below it stays a Text item (it wraps).
// The row's image lies on whole pixels of the window and is drawn with the row's own offset from
// them, as plain items off whole pixels are drawn: it is not resampled between pixels.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmora {

class VelmoraBoardLaneHeaderFace : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString symbol MEMBER m_symbol WRITE setSymbol NOTIFY lookChanged)
    Q_PROPERTY(QColor symbolColor MEMBER m_symbolColor WRITE setSymbolColor NOTIFY lookChanged)
    Q_PROPERTY(QString title MEMBER m_title WRITE setTitle NOTIFY textsChanged)
    Q_PROPERTY(QString countText MEMBER m_countText WRITE setCountText NOTIFY textsChanged)
    Q_PROPERTY(QColor countBackground MEMBER m_countBackground WRITE setCountBackground NOTIFY lookChanged)
    Q_PROPERTY(QColor textColor MEMBER m_textColor WRITE setTextColor NOTIFY lookChanged)
    // What the row shows in words, for assistive technology: the title and the count.
    Q_PROPERTY(QString spokenText READ spokenText NOTIFY textsChanged)

public:
    explicit VelmoraBoardLaneHeaderFace(QQuickItem* parent = nullptr);
    ~VelmoraBoardLaneHeaderFace() override;

    void setSymbol(const QString& symbol);
    void setSymbolColor(const QColor& color);
    void setTitle(const QString& title);
    void setCountText(const QString& text);
    void setCountBackground(const QColor& color);
    void setTextColor(const QColor& color);
    QString spokenText() const;

    // Draws the row with its origin at `origin` (the row's offset from the whole pixel it is drawn on).
    void paint(QPainter* painter, const QPointF& origin) const;

    // The row's height.
    static constexpr double kHeight = 22;

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

signals:
    void lookChanged();
    void textsChanged();

private:
    void setLook(QColor& member, const QColor& color);
    void resetSymbol();
    void setLines();
    // How far off whole pixels the row sits in its window.
    QPointF sceneFraction() const;
    // Asks for a new drawing when the row has moved off the whole pixels it was drawn for (a list
    // that holds it scrolled); checked before each frame.
    void followPlace();

    struct Lines;

    QString m_symbol;
    QColor m_symbolColor;
    QString m_title;
    QString m_countText;
    QColor m_countBackground;
    QColor m_textColor;
    QImage m_symbolImage;
    // Laid out on the main thread when a text changes, drawn by paint().
    std::unique_ptr<Lines> m_lines;
    // The fraction the last drawing was made for.
    QPointF m_drawnFraction{-1, -1};
    QMetaObject::Connection m_frames;
};

} // namespace velmora
