#pragma once

#include <QQuickWindow>

#include <functional>
#include <optional>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// The main window: a dark canvas without the desktop's title bar. Its content reaches to the top
// edge, and the window buttons (minimize, maximize, close; items of the window's own chrome named
// "VelmoraWindowButton.miniaturize", "...zoom" and "...close") float over it at the right of the
// title band, or where the desktop's button layout puts them (VelmoraWindowButtonsModel). The top
// band of kTitleBandHeight acts as the title bar:
// - a double-click of the left button in the band, anywhere but on a visible window button, zooms
//   the window (maximizes it, or puts a maximized window back) and goes no further: its second
//   press and release do not reach the content either (the first click does, as any click);
// - pressing in the band anywhere but on a control and dragging moves the window, whatever page
//   lies under it (the content sees the press, then loses it to the move). Controls are buttons,
//   text fields, the other press-taking Quick Controls and items that declare
//   `takesTitleBandPresses: true`; a Flickable, a background or a page-wide MouseArea is none;
// - pressing below the band where no item takes the press (the window's background) and dragging
//   moves the window;
// - pressing within kResizeMargin of an edge of a window that is not maximized resizes it.
// Until the windowing system has the window, its content takes the size the window is given, so
// that the pages built into it before it first shows are laid out at the size they are shown at.
class VelmoraCanvasWindow : public QQuickWindow {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by AuroraCanvasWindowController::makeCanvasWindow.")
    Q_PROPERTY(double titleBandHeight READ titleBandHeight CONSTANT)
    Q_PROPERTY(bool zoomed READ zoomed NOTIFY zoomedChanged)
    // The window buttons' accessible names and tooltips, in the application language.
    Q_PROPERTY(QString closeButtonTitle READ closeButtonTitle CONSTANT)
    Q_PROPERTY(QString miniaturizeButtonTitle READ miniaturizeButtonTitle CONSTANT)
    Q_PROPERTY(QString zoomButtonTitle READ zoomButtonTitle CONSTANT)

public:
    static constexpr double kTitleBandHeight = 28;
    static constexpr int kResizeMargin = 5;

    explicit VelmoraCanvasWindow(QWindow* parent = nullptr);
    ~VelmoraCanvasWindow() override;

    double titleBandHeight() const { return kTitleBandHeight; }
    bool zoomed() const;
    QString closeButtonTitle() const;
    QString miniaturizeButtonTitle() const;
    QString zoomButtonTitle() const;

    // What the zoom button does: maximizes the window, or puts a maximized one back.
    Q_INVOKABLE void zoom();
    Q_INVOKABLE void miniaturize();
    // What a window button does, by its kind: "minimize", "maximize" (zoom) or "close".
    Q_INVOKABLE void activateWindowButton(const QString& kind);
    // A press that no item took (the window's background item calls it): the window moves with it.
    Q_INVOKABLE void moveFromBackground();

    // Whether a point (in window coordinates) lies on one of the visible window buttons.
    bool isOnWindowButton(const QPointF& point) const;
    // Whether a point lies in the title band of the content.
    bool isInTitleBand(const QPointF& point) const;
    // Whether a point lies on an enabled, visible control that keeps a press in the band.
    bool isOnTitleBandControl(const QPointF& point) const;
    // The edges a press at this point resizes (none in the middle or while maximized).
    Qt::Edges resizeEdgesAt(const QPointF& point) const;

signals:
    void zoomedChanged();

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

public:
    // Hands a move (no edges) or a resize (the edges) to the windowing system; tests replace it.
    // Answers whether the windowing system took the drag: when it did not (no window manager, or
    // one that does not offer moves and resizes to clients), the window follows the pointer itself
    // until the button is released.
    using SystemDrag = std::function<bool(Qt::Edges edges)>;
    void setSystemDragHandler(SystemDrag handler);

private:
    // Whether a press in the band is the second press of a double-click (by the desktop's
    // double-click interval and distance, on the events' own timestamps).
    bool isSecondBandPress(const QMouseEvent& press) const;
    void beginDrag(Qt::Edges edges);
    // The geometry a drag that the window follows itself gives at this pointer position.
    QRect draggedGeometry(const QPointF& globalPosition) const;

    SystemDrag m_systemDrag;
    struct BandPress {
        quint64 timestamp;
        QPointF point;
    };
    std::optional<BandPress> m_lastBandPress;
    // The last left press, in screen coordinates, where a drag the window follows itself starts.
    QPointF m_lastPressGlobal;
    struct FollowedDrag {
        Qt::Edges edges;
        QPointF pressGlobal;
        QRect startGeometry;
    };
    std::optional<FollowedDrag> m_followedDrag;
    bool m_swallowsRelease = false;
    // Set when a drag begins, so that a band press the background already moves with is not
    // handed to the windowing system twice.
    bool m_dragBegun = false;
    bool m_cursorSet = false;
};

} // namespace velmora
