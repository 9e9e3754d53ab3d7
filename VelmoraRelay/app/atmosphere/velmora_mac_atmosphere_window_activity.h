#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QWindow;

namespace velmora {

// Watches the window a view is shown in and says whether the window can be seen, so that animated
// backgrounds inside stop when nobody can see them.
//
// `isActive`: the window is visible, not minimized, exposed (Qt's stand-in for "not completely
// covered": a window the windowing system has unmapped or fully obscured is not exposed), and the
// application is not hidden.
// `isPresented`: the window is visible, not minimized, and the application is not hidden.
// Both start false. The flags follow the window's visibility, state, exposure and activation and
// the application's state; each signal is answered on a later turn of the event loop. Closing the
// window clears both at once. Main thread only.
class VelmoraMacAtmosphereWindowActivity : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by VelmoraMacAtmosphereWindowProbe.")
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(bool isPresented READ isPresented NOTIFY isPresentedChanged)

public:
    // Whether the application counts as hidden; tests replace it. The default asks
    // QGuiApplication::applicationState() for Qt::ApplicationHidden.
    using ApplicationHidden = std::function<bool()>;

    explicit VelmoraMacAtmosphereWindowActivity(QObject* parent = nullptr);
    VelmoraMacAtmosphereWindowActivity(ApplicationHidden applicationHidden, QObject* parent = nullptr);
    ~VelmoraMacAtmosphereWindowActivity() override;

    bool isActive() const { return m_isActive; }
    bool isPresented() const { return m_isPresented; }
    QWindow* window() const { return m_window; }

    // Follows `window` from now on (none: follows nothing and clears both flags).
    void attach(QWindow* window);
    // Recomputes both flags from the current window.
    void refresh();
    // Drops every watch of the current window and of the application.
    void removeObservers();

    // Called by the application-state watch; public for tests.
    void applicationHiddenChanged();

signals:
    void isActiveChanged();
    void isPresentedChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setActive(bool active);
    void setPresented(bool presented);
    void deactivate();
    // Runs `work` on a later turn of the event loop, if this object still exists then.
    void later(void (VelmoraMacAtmosphereWindowActivity::*work)());

    ApplicationHidden m_applicationHidden;
    bool m_isActive = false;
    bool m_isPresented = false;
    QPointer<QWindow> m_window;
    QList<QMetaObject::Connection> m_observers;
};

// The invisible item behind the main window's content that tells its activity object which window
// it is in: whenever it is put into a window (or taken out of one) it attaches the activity to that
// window. It draws nothing and takes no input.
class VelmoraMacAtmosphereWindowProbe : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::VelmoraMacAtmosphereWindowActivity* activity READ activity CONSTANT)

public:
    explicit VelmoraMacAtmosphereWindowProbe(QQuickItem* parent = nullptr);
    ~VelmoraMacAtmosphereWindowProbe() override;

    VelmoraMacAtmosphereWindowActivity* activity() const { return m_activity; }

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void componentComplete() override;

private:
    VelmoraMacAtmosphereWindowActivity* m_activity;
};

} // namespace velmora
