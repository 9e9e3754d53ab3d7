#pragma once

// What the agent page tests share: a click on an item of a window, the visible item of a name
// below an item, and a usage fetch that fails at once (no agent page test reads usage).

#include "VelmoraRelay/provider_usage/additional_usage_store.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <qcoro/qcorotask.h>

namespace velmora::test_support {

// Presses and releases the left button over the item's centre, then lets queued work run.
inline void clickItem(QQuickWindow* window, QQuickItem* item)
{
    if (!window || !item)
        return;
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, at, window->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier,
                          QPointingDevice::primaryPointingDevice());
        QCoreApplication::sendEvent(window, &event);
    }
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// The first visible item of that name below `item` (popups included when `item` is the window's
// content item).
inline QQuickItem* findVisible(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findVisible(child, name))
            return found;
    }
    return nullptr;
}

inline AdditionalUsageStore::Fetch failingUsageFetch()
{
    return [](AdditionalUsageProvider, AdditionalUsageAccess) -> QCoro::Task<AdditionalUsageStore::FetchResult> {
        co_return unexpected(AdditionalUsageFailure::other(AdditionalUsageFailure::Origin::cancelled, {}));
    };
}

} // namespace velmora::test_support
