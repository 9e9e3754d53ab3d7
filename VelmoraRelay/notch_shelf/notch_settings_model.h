#pragma once

// The notch settings: the switch that shows the shelf, its preview with the caption under it, the
// two complication pickers and the display picker with its notes. Every value shown is the
// controller's and every change goes through it, so the settings are stored as they happen. The
// preview is a shelf of its own, laid out as the controller would place it now and drawn from the
// same coordinator and complications, shown whether or not the real shelf is on.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace velmora {

class NotchShelfController;
class NotchShelfViewModel;

class NotchSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)
    Q_PROPERTY(QString toggleTitle READ toggleTitle CONSTANT)
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY changed)
    // False where the session cannot place the shelf; the note below says why.
    Q_PROPERTY(bool toggleAvailable READ toggleAvailable NOTIFY changed)
    Q_PROPERTY(QString unavailableNote READ unavailableNote NOTIFY changed)
    Q_PROPERTY(QString previewCaption READ previewCaption NOTIFY changed)
    Q_PROPERTY(double previewOpacity READ previewOpacity NOTIFY changed)
    // The preview shelf's view model (a NotchShelfViewModel) and whether it has a layout to draw.
    Q_PROPERTY(QObject* preview READ previewObject CONSTANT)
    Q_PROPERTY(bool showsPreview READ showsPreview NOTIFY changed)
    Q_PROPERTY(QString leftTitle READ leftTitle CONSTANT)
    Q_PROPERTY(QString rightTitle READ rightTitle CONSTANT)
    // {title, value} of each complication, in picker order.
    Q_PROPERTY(QVariantList complicationItems READ complicationItems CONSTANT)
    Q_PROPERTY(QStringList complicationTitles READ complicationTitles CONSTANT)
    Q_PROPERTY(int leftIndex READ leftIndex NOTIFY changed)
    Q_PROPERTY(int rightIndex READ rightIndex NOTIFY changed)
    Q_PROPERTY(QString displayTitle READ displayTitle CONSTANT)
    // {title, value}: Automatic, the connected displays, and the saved display while it is gone.
    Q_PROPERTY(QVariantList displayItems READ displayItems NOTIFY changed)
    Q_PROPERTY(QStringList displayTitles READ displayTitles NOTIFY changed)
    Q_PROPERTY(int displayIndex READ displayIndex NOTIFY changed)
    Q_PROPERTY(QString automaticNote READ automaticNote CONSTANT)
    Q_PROPERTY(QString displayNote READ displayNote NOTIFY changed)
    Q_PROPERTY(bool showsDisplayNote READ showsDisplayNote NOTIFY changed)
    // The settings cards' look (padding, spacing, colours, font sizes).
    Q_PROPERTY(QVariantMap style READ style CONSTANT)

public:
    explicit NotchSettingsModel(QObject* parent = nullptr);

    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    void setController(NotchShelfController* controller);

    QString toggleTitle() const;
    bool isEnabled() const;
    bool toggleAvailable() const;
    QString unavailableNote() const;
    QString previewCaption() const;
    double previewOpacity() const;
    QObject* previewObject() const;
    NotchShelfViewModel* preview() const { return m_preview; }
    bool showsPreview() const;
    QString leftTitle() const { return QStringLiteral("Left side"); }
    QString rightTitle() const { return QStringLiteral("Right side"); }
    QVariantList complicationItems() const;
    QStringList complicationTitles() const;
    int leftIndex() const;
    int rightIndex() const;
    QString displayTitle() const;
    QVariantList displayItems() const;
    QStringList displayTitles() const;
    QVariantMap style() const;
    int displayIndex() const;
    QString automaticNote() const;
    QString displayNote() const;
    bool showsDisplayNote() const;

    Q_INVOKABLE void setEnabled(bool enabled);
    Q_INVOKABLE void chooseLeft(int index);
    Q_INVOKABLE void chooseRight(int index);
    Q_INVOKABLE void chooseDisplay(int index);

signals:
    void changed();

private:
    bool savedDisplayIsConnected() const;
    void update();
    void syncPreview();

    QPointer<NotchShelfController> m_controller;
    QMetaObject::Connection m_settings;
    QMetaObject::Connection m_displays;
    // The published state's connections, tasks and usage.
    std::array<QMetaObject::Connection, 3> m_relay;
    NotchShelfViewModel* m_preview = nullptr;
};

} // namespace velmora
