#pragma once

// The appearance page's own choices: which half it shows ("Background" exactly shows the
// atmosphere card; any other text the widgets' half) and the two options of its tab picker,
// read from and written to the main window's view state. Main thread only.

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class VelmoraMacMainWindowView;

class VelmoraAppearanceSettingsPageModel : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("VelmoraRelay/app/window/velmora_mac_main_window_view.h")
    QML_ELEMENT
    Q_PROPERTY(VelmoraMacMainWindowView* view READ view WRITE setView NOTIFY changed)
    // The picker's accessible title.
    Q_PROPERTY(QString pickerTitle READ pickerTitle NOTIFY changed)
    // {tag, title, isSelected, objectName}: "Background", then "Widgets".
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
    Q_PROPERTY(bool showsBackground READ showsBackground NOTIFY changed)

public:
    explicit VelmoraAppearanceSettingsPageModel(QObject* parent = nullptr);

    VelmoraMacMainWindowView* view() const { return m_view; }
    void setView(VelmoraMacMainWindowView* view);
    QString pickerTitle() const;
    QVariantList tabs() const;
    bool showsBackground() const;

    Q_INVOKABLE void chooseTab(const QString& tag);

signals:
    void changed();

private:
    QPointer<VelmoraMacMainWindowView> m_view;
    QMetaObject::Connection m_connection;
};

} // namespace velmora
