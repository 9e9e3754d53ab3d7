#pragma once

// How a reset surface opens the reset planner without knowing who shows it: the nearest planner
// host above the surface's item, the outermost when hosts nest (an inner host under an active outer
// one is inert). `VelmoraResetPlanner.open(plan)` on any item asks it; without a host above, the
// call does nothing. The host itself lives with the planner (it needs the web engine, which the
// widget extension does not load).

#include "VelmoraRelay/reset/codex_reset_guidance.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQuickItem;

namespace velmora {

class VelmoraResetPlannerOpener {
public:
    virtual ~VelmoraResetPlannerOpener() = default;
    virtual void openResetPlanner(const std::optional<CodexResetGuidance>& plan) = 0;

    // The outermost opener among `item` and the items above it; none without one.
    static VelmoraResetPlannerOpener* outermost(QQuickItem* item);
    // The plan a QML caller handed over: a CodexResetGuidance, or none for anything else.
    static std::optional<CodexResetGuidance> planFromVariant(const QVariant& plan);
};

class VelmoraResetPlannerAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit VelmoraResetPlannerAttached(QObject* object);

    // Whether a host above the item would present the planner.
    Q_INVOKABLE bool hostActive() const;
    // `plan` holds a CodexResetGuidance, or nothing: the planner then opens unavailable.
    Q_INVOKABLE void open(const QVariant& plan);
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
