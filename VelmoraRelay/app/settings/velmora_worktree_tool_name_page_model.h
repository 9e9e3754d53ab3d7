#pragma once

// The Worktrees section of the settings: which name the worktree clean-up tool goes by. The
// picker's selection is read from the window's "worktreeToolDisplayName" (exactly "tidewarden"
// is Tidewarden, every other text Viduza) and a choice is stored there at once, so every place
// that names the tool follows on its next redraw. Main thread only.

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class VelmoraMacMainWindowView;

class VelmoraWorktreeToolNamePageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* view READ viewObject WRITE setViewObject NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    // {title, value, objectName, selected} of each name, Tidewarden first.
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)

public:
    explicit VelmoraWorktreeToolNamePageModel(QObject* parent = nullptr);

    QObject* viewObject() const;
    void setViewObject(QObject* view);

    QString heading() const;
    QString title() const;
    QString explanation() const;
    QVariantList options() const;
    int selectedIndex() const;

    // Stores the option's raw value ("tidewarden" or "viduza"); an index out of range does nothing.
    Q_INVOKABLE void choose(int index);

signals:
    void changed();

private:
    QPointer<VelmoraMacMainWindowView> m_view;
    QMetaObject::Connection m_name;
    QMetaObject::Connection m_language;
};

} // namespace velmora
