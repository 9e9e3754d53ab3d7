#pragma once

// The application's commands in its windows: Ctrl+, opens the settings and Ctrl+Q quits (the
// shell passes the actions: the one that writes the section and shows the window, and the one the
// tray's "Quit Velmora" runs).

#include <QObject>

#include <functional>

namespace velmora {

class VelmoraWindowCommands : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openSettings;
        std::function<void()> quit;
    };

    explicit VelmoraWindowCommands(Actions actions, QObject* parent = nullptr);

    // Makes the commands' keys in `window` run them (installed once per window).
    void install(QObject* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Actions m_actions;
};

} // namespace velmora
