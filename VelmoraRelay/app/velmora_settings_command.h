#pragma once

// The application's "Settings…" command in its windows: Ctrl+, opens the settings (the shell
// passes the action that writes the section and shows the window).

#include <QObject>

#include <functional>

namespace velmora {

class VelmoraSettingsCommand : public QObject {
    Q_OBJECT
public:
    explicit VelmoraSettingsCommand(std::function<void()> openSettings, QObject* parent = nullptr);

    // Makes Ctrl+, in `window` run the command (once per window).
    void install(QObject* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_openSettings;
};

} // namespace velmora
