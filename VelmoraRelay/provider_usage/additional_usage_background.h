#pragma once

// Blocking work of the usage readers (file and /proc reads) runs on a thread of its own; the
// awaiting coroutine resumes on its own thread with the result.

#include <QFuture>
#include <QPromise>

#include <QCoroFuture>

#include <optional>
#include <thread>
#include <utility>

namespace velmora::additional_usage_background {

// The future of the work's result (co_await it; it always gets a result).
template <class T, class Work>
QFuture<T> run(Work work)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    std::thread([work = std::move(work), promise = std::move(promise)]() mutable {
        promise.start();
        promise.addResult(work());
        promise.finish();
    }).detach();
    return future;
}

} // namespace velmora::additional_usage_background
