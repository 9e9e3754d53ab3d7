#pragma once

// How a reset surface opens the reset planner without knowing who shows it: the nearest planner
// host above the surface's item, the outermost when hosts nest (an inner host under an active outer
// one is inert). `VelmoraResetPlanner.open(plan)` on any item asks it; without a host above, the
// call does nothing. `VelmoraResetPlanner.backgroundContentOpacity` is 0 on an item below a host
// while that host presents the planner, 1 otherwise: content behind the dialog binds its opacity to
// it. The host itself lives with the planner (it needs the web engine, which the widget extension
// does not load).

#include "VelmoraRelay/reset/codex_reset_guidance.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQuickItem;

namespace velmora {

class VelmoraResetPlannerOpener {
public:
    virtual ~VelmoraResetPlannerOpener() = default;
    virtual void openResetPlanner(const std::optional<CodexResetGuidance>& plan) = 0;
    // Whether this opener shows the planner now; `changed` runs (in `context`) whenever that changes.
    virtual bool presentsResetPlanner() const = 0;
    virtual QMetaObject::Connection observeResetPlannerPresentation(QObject* context, std::function<void()> changed) = 0;

    // The outermost opener among `item` and the items above it; none without one.
    static VelmoraResetPlannerOpener* outermost(QQuickItem* item);
    // The plan a QML caller handed over: a CodexResetGuidance, or none for anything else.
    static std::optional<CodexResetGuidance> planFromVariant(const QVariant& plan);
};

class VelmoraResetPlannerAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    // True while the outermost host above the item presents the planner.
    Q_PROPERTY(bool presented READ presented NOTIFY presentedChanged)
    // The opacity of content behind the planner: 0 while it is presented, 1 otherwise.
    Q_PROPERTY(qreal backgroundContentOpacity READ backgroundContentOpacity NOTIFY presentedChanged)
public:
    explicit VelmoraResetPlannerAttached(QObject* object);

    bool presented() const { return m_presented; }
    qreal backgroundContentOpacity() const { return m_presented ? 0 : 1; }

    // Whether a host above the item would present the planner.
    Q_INVOKABLE bool hostActive() const;
    // `plan` holds a CodexResetGuidance, or nothing: the planner then opens unavailable.
    Q_INVOKABLE void open(const QVariant& plan);

signals:
    void presentedChanged();

private:
    // Finds the outermost host again (the item or one above it was moved) and follows its state.
    void follow();
    void update();

    VelmoraResetPlannerOpener* m_opener = nullptr;
    QMetaObject::Connection m_presentation;
    QList<QMetaObject::Connection> m_chain;
    bool m_presented = false;
};

// `VelmoraResetPlanner.open(plan)` in QML.
class VelmoraResetPlanner : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("attached only")
    QML_ATTACHED(VelmoraResetPlannerAttached)
public:
    static VelmoraResetPlannerAttached* qmlAttachedProperties(QObject* object);
};

} // namespace velmora
