#pragma once

// The window of one placed desktop widget. A left-button drag moves it (through the window
// manager), a left click without a drag is a click, the right button asks for the context menu.

#include <QQuickWindow>

namespace velmora {

class VelmoraWidgetWindow : public QQuickWindow {
    Q_OBJECT
public:
    // `desktop`: frameless, below every normal window, not focused, and on X11 kept off the task
    // bar and the pager. Otherwise a normal small window.
    VelmoraWidgetWindow(QString widgetID, bool desktop);

    const QString& widgetID() const { return m_widgetID; }
    // Whether the window carries the desktop widget hints.
    bool isDesktopWidget() const { return m_desktop; }

signals:
    void clicked();
    void menuRequested(const QPoint& globalPosition);
    // The user moved the window to this place.
    void movedByUser(const QPoint& position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void markOffTaskBar();

    QString m_widgetID;
    bool m_desktop;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressPosition;
};

} // namespace velmora
