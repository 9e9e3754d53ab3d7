#pragma once

// The top row of a lane's header drawn as one item: the lane symbol, the lane title and the count
// of its cards on a capsule at the right. The lane's subtitle below it stays a Text item (it wraps).
// Drawn on whole pixels as every painted face of the board is.

#include "VelmoraRelay/board_views/velmora_whole_pixel_face.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmora {

class VelmoraBoardLaneHeaderFace : public VelmoraWholePixelFace {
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

    void paint(QPainter* painter) const override;

    // The row's height.
    static constexpr double kHeight = 22;

signals:
    void lookChanged();
    void textsChanged();

private:
    void setLook(QColor& member, const QColor& color);
    void resetSymbol();
    void setLines();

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
};

} // namespace velmora
