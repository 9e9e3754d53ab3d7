#pragma once

// Publishes a content state of one working task into a desktop widget store, under this
// computer's own display scope of an authorization, with the writer the application uses.

#include "VelmoraRelay/platform/velmora_qa_configuration.h"
#include "VelmoraRelay/widget_store/velmora_desktop_widget_storage.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace velmora::testing {

inline void publishTask(const VelmoraDesktopWidgetStorage& store, const QUuid& authorization, const QString& title)
{
    CodexTaskSnapshot task;
    task.id = QStringLiteral("published-task");
    task.title = title;
    task.phase = CodexTaskPhase::thinking;
    task.updatedAtEpochSeconds = QDateTime::currentSecsSinceEpoch();
    VelmoraContentState state({task}, {task});
    state.generatedAtEpochSeconds = task.updatedAtEpochSeconds;
    const auto scope = VelmoraDesktopWidgetStorage::DisplayScope::local(authorization);
    ASSERT_TRUE(store.storage.transaction([&]() -> DesktopWidgetResult<void> {
        if (auto activated = store.activate(scope, [] { return true; }); !activated)
            return activated;
        return store.publish(state, scope, [] { return true; });
    }));
}

} // namespace velmora::testing
