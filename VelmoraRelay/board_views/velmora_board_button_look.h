#pragma once

// The colours of the board's push buttons in each state, worked out once for the page from its
// palette the way the Fusion style works out its button panel: the face colour (lighter for a
// hovered button, darker for a pressed one) with its gradient, the outline (the highlight's for a
// button with keyboard focus, lighter for a disabled one) and the label. Every button face of the
// page reads them from here instead of working them out itself.

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class VelmoraBoardButtonLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The page's palette: the active colours and those of a disabled control.
    Q_PROPERTY(QColor button MEMBER m_button WRITE setButton NOTIFY changed)
    Q_PROPERTY(QColor buttonText MEMBER m_buttonText WRITE setButtonText NOTIFY changed)
    Q_PROPERTY(QColor window MEMBER m_window WRITE setWindow NOTIFY changed)
    Q_PROPERTY(QColor highlight MEMBER m_highlight WRITE setHighlight NOTIFY changed)
    Q_PROPERTY(QColor disabledButton MEMBER m_disabledButton WRITE setDisabledButton NOTIFY changed)
    Q_PROPERTY(QColor disabledButtonText MEMBER m_disabledButtonText WRITE setDisabledButtonText NOTIFY changed)
    Q_PROPERTY(QColor disabledWindow MEMBER m_disabledWindow WRITE setDisabledWindow NOTIFY changed)

public:
    explicit VelmoraBoardButtonLook(QObject* parent = nullptr);

    void setButton(const QColor& color);
    void setButtonText(const QColor& color);
    void setWindow(const QColor& color);
    void setHighlight(const QColor& color);
    void setDisabledButton(const QColor& color);
    void setDisabledButtonText(const QColor& color);
    void setDisabledWindow(const QColor& color);

    // What a button shows in one state.
    struct State {
        bool enabled = true;
        bool down = false;
        bool hovered = false;
        bool visualFocus = false;
    };
    struct Colours {
        // The face: a gradient from `top` to `bottom`, or `face` throughout for a pressed button.
        bool gradient = true;
        QColor face;
        QColor top;
        QColor bottom;
        QColor outline;
        QColor innerLine;
        QColor label;
    };
    const Colours& colours(const State& state) const;

    // The face colour of a button of this palette group (the Fusion style's rule).
    static QColor faceColour(const QColor& button, bool down, bool hovered);
    static QColor outlineColour(const QColor& window, const QColor& highlight, bool focused, bool enabled);

signals:
    void changed();

private:
    void setColour(QColor& member, const QColor& color);
    void recompute();

    QColor m_button;
    QColor m_buttonText;
    QColor m_window;
    QColor m_highlight;
    QColor m_disabledButton;
    QColor m_disabledButtonText;
    QColor m_disabledWindow;
    // Indexed by enabled, down, hovered and focus (one bit each).
    Colours m_colours[16];
};

} // namespace velmora
