#pragma once

// The account operations a panel started and does not wait for: kept until they finish, so that
// a test (or a panel going away) can wait for all of them. Main thread only.

#include <qcoro/qcorotask.h>

#include <list>

namespace velmora {

class VelmoraPanelTasks {
public:
    void track(QCoro::Task<void> task)
    {
        m_tasks.remove_if([](const QCoro::Task<void>& t) { return t.isReady(); });
        m_tasks.push_back(std::move(task));
    }

    // Resolves when every tracked task, and every task tracked while waiting, has finished.
    QCoro::Task<void> settled()
    {
        while (!m_tasks.empty()) {
            QCoro::Task<void> first = std::move(m_tasks.front());
            m_tasks.pop_front();
            co_await std::move(first);
        }
    }

private:
    std::list<QCoro::Task<void>> m_tasks;
};

} // namespace velmora
