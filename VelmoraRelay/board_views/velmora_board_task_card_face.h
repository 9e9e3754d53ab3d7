#pragma once

// The still part of a task card drawn as one item: the card's rounded surface and outline, the
// provider badge, the provider's name under the title, the status dot, and the status line (symbol,
// status and age). The title and the buttons stay items of their own above it (the title wraps and
// is found by name; the buttons take presses); the face places itself around them: the title's
// height pushes the lines below it down, and the buttons' row sits at `actionsY`. Drawn on whole
// pixels as every painted face of the board is.

#include "VelmoraRelay/board_views/velmora_board_cards.h"
#include "VelmoraRelay/board_views/velmora_whole_pixel_face.h"

#include <QColor>
#include <QImage>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmora {

// Where the face puts its parts in a card of `width`, with a title `titleHeight` tall and a row
// of buttons `actionsHeight` tall (0 for none). Pure arithmetic on measured line heights.
struct VelmoraTaskCardFaceGeometry {
    double monogramWidth = 0;
    double monogramHeight = 0;
    double providerLineHeight = 0;
    double statusLineHeight = 0;
    double ageWidth = 0;

    // The y of the provider's name, of the status line and of the row of buttons.
    double providerLineY(double titleHeight) const;
    double statusLineY(double titleHeight) const;
    double actionsY(double titleHeight) const;
    double height(double titleHeight, double actionsHeight) const;
};

class VelmoraBoardTaskCardFace : public VelmoraWholePixelFace {
    Q_OBJECT
    QML_ELEMENT
    // A VelmoraTaskCard (the task list model's "face" role).
    Q_PROPERTY(QVariant card READ card WRITE setCard NOTIFY cardChanged)
    Q_PROPERTY(double titleHeight READ titleHeight WRITE setTitleHeight NOTIFY titleHeightChanged)
    Q_PROPERTY(double actionsHeight READ actionsHeight WRITE setActionsHeight NOTIFY actionsHeightChanged)
    Q_PROPERTY(QColor surfaceColor MEMBER m_surfaceColor WRITE setSurfaceColor NOTIFY coloursChanged)
    Q_PROPERTY(QColor strokeColor MEMBER m_strokeColor WRITE setStrokeColor NOTIFY coloursChanged)
    Q_PROPERTY(QColor badgeFillColor MEMBER m_badgeFillColor WRITE setBadgeFillColor NOTIFY coloursChanged)
    Q_PROPERTY(QColor badgeStrokeColor MEMBER m_badgeStrokeColor WRITE setBadgeStrokeColor NOTIFY coloursChanged)
    Q_PROPERTY(QColor secondaryTextColor MEMBER m_secondaryTextColor WRITE setSecondaryTextColor NOTIFY coloursChanged)
    Q_PROPERTY(double actionsY READ actionsY NOTIFY layoutChanged)
    // The card's title, drawn by a text item of its own and said with the card.
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    // What the card shows in words, for assistive technology: title, provider, status and age.
    Q_PROPERTY(QString spokenText READ spokenText NOTIFY spokenTextChanged)

public:
    explicit VelmoraBoardTaskCardFace(QQuickItem* parent = nullptr);
    ~VelmoraBoardTaskCardFace() override;

    QVariant card() const { return QVariant::fromValue(m_card); }
    void setCard(const QVariant& card);
    double titleHeight() const { return m_titleHeight; }
    void setTitleHeight(double height);
    double actionsHeight() const { return m_actionsHeight; }
    void setActionsHeight(double height);
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    void setSurfaceColor(const QColor& color);
    void setStrokeColor(const QColor& color);
    void setBadgeFillColor(const QColor& color);
    void setBadgeStrokeColor(const QColor& color);
    void setSecondaryTextColor(const QColor& color);
    double actionsY() const { return m_geometry.actionsY(m_titleHeight); }
    QString spokenText() const;

    void paint(QPainter* painter) const override;

signals:
    void cardChanged();
    void titleChanged();
    void spokenTextChanged();
    void titleHeightChanged();
    void actionsHeightChanged();
    void coloursChanged();
    void layoutChanged();

private:
    void setColour(QColor& member, const QColor& color);
    // Sets the card's lines anew (its texts changed), then places the face.
    void relayout();
    // The face's height and the buttons' place from the measured lines and the title's height.
    void replace();

    struct Lines;

    VelmoraTaskCard m_card;
    QString m_title;
    VelmoraTaskCardFaceGeometry m_geometry;
    // Laid out on the main thread when the card changes, drawn by paint().
    std::unique_ptr<Lines> m_lines;
    QImage m_symbol;
    double m_titleHeight = 0;
    double m_actionsHeight = 0;
    // The row of buttons' y last announced.
    double m_shownActionsY = -1;
    QColor m_surfaceColor;
    QColor m_strokeColor;
    QColor m_badgeFillColor;
    QColor m_badgeStrokeColor;
    QColor m_secondaryTextColor;
};

} // namespace velmora
