#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// The two-column split of the main window: the sidebar column and the detail column. The frame's
// QML lays the columns out; this item holds what the split decides about its sidebar: whether the
// user may collapse it (by dragging the divider past its minimum width) and whether it is collapsed
// now. A collapse or expansion the split asks for goes out as a request; the owner stores it.
class VelmoraSidebarSplit : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool sidebarCanCollapse READ sidebarCanCollapse WRITE setSidebarCanCollapse NOTIFY
                   sidebarCanCollapseChanged)
    Q_PROPERTY(bool sidebarCollapsed READ sidebarCollapsed WRITE setSidebarCollapsed NOTIFY sidebarCollapsedChanged)

public:
    explicit VelmoraSidebarSplit(QQuickItem* parent = nullptr);

    bool sidebarCanCollapse() const { return m_canCollapse; }
    void setSidebarCanCollapse(bool canCollapse);
    bool sidebarCollapsed() const { return m_collapsed; }
    void setSidebarCollapsed(bool collapsed);

    // The user dragged the divider shut; ignored while the sidebar cannot collapse.
    Q_INVOKABLE void collapseSidebar();
    Q_INVOKABLE void expandSidebar();

signals:
    void sidebarCanCollapseChanged();
    void sidebarCollapsedChanged();
    // The split wants the sidebar collapsed (true) or shown (false).
    void collapseRequested(bool collapsed);

private:
    bool m_canCollapse = true;
    bool m_collapsed = false;
};

// Keeps the sidebar of the split it sits in from being collapsed while `locked` (the settings page
// shows its list of sections there). Placed in the background of the sidebar column, it finds the
// nearest VelmoraSidebarSplit above it; while locked it makes the sidebar not collapsible and
// expands a collapsed one, and when unlocked it gives the split back the collapsibility it had
// before the policy first touched it. The work runs on the next turn of the event loop after each
// change of `locked` or of the item's place, never inside the change itself. An item that is in no
// split changes nothing.
class VelmoraSidebarCollapsePolicy : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool locked READ locked WRITE setLocked NOTIFY lockedChanged)

public:
    explicit VelmoraSidebarCollapsePolicy(QQuickItem* parent = nullptr);
    ~VelmoraSidebarCollapsePolicy() override;

    bool locked() const { return m_locked; }
    void setLocked(bool locked);

    // The split being managed (none before the first apply or outside a split).
    VelmoraSidebarSplit* managedSplit() const { return m_split; }
    bool originalCanCollapse() const { return m_originalCanCollapse; }

    // Applies the policy now (normally scheduled).
    void apply();

signals:
    void lockedChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void scheduleApply();

    bool m_locked = false;
    QPointer<VelmoraSidebarSplit> m_split;
    bool m_originalCanCollapse = true;
};

} // namespace velmora
