#pragma once

// The menu that rises above the sidebar's account footer: the account page, the clean-up page and
// its bucket layout, settings, appearance, overview customisation, and signing in or out. The
// rows are computed afresh from the window's state on every read, so the menu always shows the
// current state and every row runs the window's current action. Main thread only.

#include "VelmoraRelay/account_views/velmora_panel_tasks.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class VelmoraMacMainWindowView;

class VelmoraUpwardAccountMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject* view READ viewObject WRITE setViewObject NOTIFY changed)
    // One entry per row, in order: {kind: "item" or "separator", action, title, symbol,
    // objectName, accessibleName, checkable, checked, badge, shortcut, enabled, textColor,
    // represented (what the action is given)}.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
    Q_PROPERTY(QString accessibleDescription READ accessibleDescription CONSTANT)
    Q_PROPERTY(QVariantMap styles READ styles CONSTANT)

public:
    explicit VelmoraUpwardAccountMenuModel(QObject* parent = nullptr);

    QObject* viewObject() const;
    void setViewObject(QObject* view);
    void setView(VelmoraMacMainWindowView* view);

    QVariantList entries() const;
    // The button's label: the account's e-mail, or "Sign in to Velmora".
    QString accessibleName() const;
    QString accessibleDescription() const;
    QVariantMap styles() const;

    // The menu's geometry against the button it rises from: at least 210 wide and 18 narrower
    // than the button; 9 in from the button's leading edge (its right edge right to left); its
    // lower edge 4 above the button's top.
    Q_INVOKABLE double menuWidth(double buttonWidth) const;
    Q_INVOKABLE double menuX(double buttonWidth, double menuWidth, bool rightToLeft) const;
    Q_INVOKABLE double menuY(double menuHeight) const { return -(menuHeight + 4); }

    // Runs the entry's action ("openAccount", "selectComputer" with the computer's identifier as
    // `represented`, "openDevices", "openTidewarden", "toggleTidewardenBucketLayout",
    // "openSettings", "openAppearance", "customizeOverview", "signOut"); another text does nothing,
    // and so does "selectComputer" with anything but a text.
    Q_INVOKABLE void trigger(const QString& action, const QVariant& represented = QVariant());

signals:
    void changed();

private:
    bool isSignedIn() const;

    QPointer<VelmoraMacMainWindowView> m_view;
    VelmoraPanelTasks m_tasks;
};

} // namespace velmora
