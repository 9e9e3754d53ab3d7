#pragma once

// Lets the caller give up on work from any thread: a flag that is set once, with handlers that
// run when it is set (a request aborts its reply, a wait ends early).

#include <functional>
#include <map>
#include <mutex>

namespace velmora {

class Cancellation {
public:
    // Sets the flag and runs the registered handlers (on the calling thread); later calls do nothing.
    void cancel();
    bool isCancelled() const;

    // Runs `handler` on cancel (at once when already cancelled). Returns 0 when it ran at once.
    int onCancel(std::function<void()> handler);
    void removeHandler(int id);

private:
    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    std::map<int, std::function<void()>> m_handlers;
    int m_next = 1;
};

} // namespace velmora
