#pragma once

// The relay's view in the Devices settings section: whether this computer can be reached from the
// account's other devices, the account's computers (the relay settings view), and, while the relay
// is not connected, a button that starts the provider connection again. It keeps the device
// credential of the authorised relay connection so that a restart launches with the connection
// the account authorised. Main thread only.

#include <QColor>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class DefaultsStore;
class RelayViewModel;
class VelmoraAccountSession;
struct RelayConnection;

class VelmoraRelayMenuViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("VelmoraRelay/coordinator/relay_view_model.h")

    Q_PROPERTY(RelayViewModel* relayModel READ relayModel WRITE setRelayModel NOTIFY changed)
    Q_PROPERTY(QObject* session READ sessionObject WRITE setSessionObject NOTIFY changed)
    // The view sits below a page heading of its own: no status header, no padding, 456 wide.
    Q_PROPERTY(bool showsDeviceGrid READ showsDeviceGrid WRITE setShowsDeviceGrid NOTIFY changed)
    // The caller's action that opens or focuses the main window; with one the view offers the
    // "Open Velmora" button, which calls it.
    Q_PROPERTY(QJSValue openMainWindow READ openMainWindow WRITE setOpenMainWindow NOTIFY changed)
    Q_PROPERTY(bool showsOpenButton READ showsOpenButton NOTIFY changed)
    Q_PROPERTY(QString openTitle READ openTitle CONSTANT)
    Q_PROPERTY(QString openHint READ openHint CONSTANT)
    Q_PROPERTY(QUrl openSymbol READ openSymbol CONSTANT)

    Q_PROPERTY(bool showsStatusHeader READ showsStatusHeader NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QColor badgeFill READ badgeFill NOTIFY changed)
    Q_PROPERTY(QUrl badgeSymbol READ badgeSymbol NOTIFY changed)
    Q_PROPERTY(QColor statusTextColor READ statusTextColor CONSTANT)
    Q_PROPERTY(bool showsStartRow READ showsStartRow NOTIFY changed)
    Q_PROPERTY(QString startTitle READ startTitle NOTIFY changed)
    Q_PROPERTY(bool startEnabled READ startEnabled NOTIFY changed)
    Q_PROPERTY(double contentWidth READ contentWidth NOTIFY changed)
    Q_PROPERTY(double padding READ padding NOTIFY changed)
    Q_PROPERTY(double spacing READ spacing CONSTANT)
    Q_PROPERTY(QColor startFill READ startFill CONSTANT)
    Q_PROPERTY(QColor startTextColor READ startTextColor CONSTANT)

public:
    static constexpr char kAppServerPortKey[] = "appServerPort";

    explicit VelmoraRelayMenuViewModel(QObject* parent = nullptr);
    ~VelmoraRelayMenuViewModel() override;

    RelayViewModel* relayModel() const;
    void setRelayModel(RelayViewModel* model);
    QObject* sessionObject() const;
    void setSessionObject(QObject* session);
    void setSession(VelmoraAccountSession* session);
    bool showsDeviceGrid() const { return m_showsDeviceGrid; }
    void setShowsDeviceGrid(bool shows);
    QJSValue openMainWindow() const { return m_openMainWindow; }
    void setOpenMainWindow(const QJSValue& action);
    // The same action from C++ callers.
    void setOpenMainWindow(std::function<void()> action);
    bool showsOpenButton() const;
    QString openTitle() const;
    QString openHint() const;
    QUrl openSymbol() const;
    // The "Open Velmora" button: calls the caller's action and nothing else.
    Q_INVOKABLE void open();
    // Where "appServerPort" is stored: the standard defaults unless a test gives another store.
    void setDefaults(std::shared_ptr<DefaultsStore> defaults);

    bool showsStatusHeader() const { return !m_showsDeviceGrid; }
    QString statusText() const;
    QColor badgeFill() const;
    QUrl badgeSymbol() const;
    QColor statusTextColor() const;
    bool showsStartRow() const;
    QString startTitle() const;
    bool startEnabled() const;
    double contentWidth() const { return m_showsDeviceGrid ? 456 : 400; }
    double padding() const { return m_showsDeviceGrid ? 0 : 16; }
    double spacing() const { return 16; }
    QColor startFill() const;
    QColor startTextColor() const;
    Q_INVOKABLE double controlOpacity(bool enabled) const { return enabled ? 1.0 : 0.45; }

    // The stored port, when it is a whole number.
    std::optional<qint64> storedPort() const;
    const QString& credential() const { return m_credential; }

    // The view came on screen: it keeps the authorised connection's credential and puts a stored
    // port outside 1024-65535 back to 4510.
    Q_INVOKABLE void appear();
    // The start button: asks for the Codex folder when that is still needed, else connects with
    // the stored port, the stored bridge and the kept credential.
    Q_INVOKABLE void start();

signals:
    void changed();

private:
    DefaultsStore& defaults() const;
    void onModelStateChanged();

    QPointer<RelayViewModel> m_model;
    QPointer<VelmoraAccountSession> m_session;
    bool m_showsDeviceGrid = false;
    QJSValue m_openMainWindow;
    std::function<void()> m_openMainWindowAction;
    std::shared_ptr<DefaultsStore> m_defaults;
    QString m_credential;
    // The authorised connection last seen, to tell its changes.
    std::unique_ptr<RelayConnection> m_seenConnection;
};

} // namespace velmora
