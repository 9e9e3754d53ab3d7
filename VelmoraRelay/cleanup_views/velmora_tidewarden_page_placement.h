#pragma once

// Tells when the clean-up page's column has placed what it holds. Positioners and layouts place
// their items when the window polishes them, in the order they asked for it rather than the
// innermost first; a list inside them that takes its stretch of the viewport from their places
// before they all have placed it makes rows for a stretch it does not show, and drops them again
// in the same frame.
// The page opens its viewport to its lists once `placed` is true: at the first polish of this
// item, which first has every positioner and layout under `scope` place its items, innermost first.
// Afterwards places follow as they change, and `placed` stays true.

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class VelmoraTidewardenPagePlacement : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The item whose positioners and layouts are placed.
    Q_PROPERTY(QQuickItem* scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(bool placed READ placed NOTIFY placedChanged)

public:
    explicit VelmoraTidewardenPagePlacement(QQuickItem* parent = nullptr);

    QQuickItem* scope() const { return m_scope; }
    void setScope(QQuickItem* scope);
    bool placed() const { return m_placed; }

signals:
    void scopeChanged();
    void placedChanged();

protected:
    void componentComplete() override;
    void updatePolish() override;

private:
    QPointer<QQuickItem> m_scope;
    bool m_placed = false;
};

} // namespace velmora
