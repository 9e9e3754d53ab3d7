#include "VelmoraRelay/platform/main_thread.h"
#include "VelmoraRelay/platform/serial_queue.h"

#include "support/event_loop_wait.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using velmora::testing::runEventLoopFor;
using velmora::testing::runEventLoopUntil;

TEST(SerialQueue, LabelIsThePrefixFollowedByTheRoleAndNamesTheWorker)
{
    SerialQueue queue(QStringLiteral(".app-server"));
    EXPECT_EQ(queue.label(), QStringLiteral("app.velmora.relay.app-server"));
    EXPECT_EQ(queue.thread()->objectName(), queue.label());
}

TEST(SerialQueue, WorkRunsOnTheWorkerThreadWhereTheContextLives)
{
    SerialQueue queue(QStringLiteral(".agent-activity"));
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_EQ(queue.context()->thread(), queue.thread());

    std::promise<std::pair<QThread*, bool>> seen;
    queue.async([&] { seen.set_value({QThread::currentThread(), queue.isCurrent()}); });
    const auto [thread, current] = seen.get_future().get();
    EXPECT_EQ(thread, queue.thread());
    EXPECT_NE(thread, QCoreApplication::instance()->thread());
    EXPECT_TRUE(current);

    // Two queues never share a worker.
    SerialQueue other(QStringLiteral(".relay"));
    EXPECT_NE(other.sync([] { return QThread::currentThread(); }), queue.thread());
    EXPECT_FALSE(other.sync([&] { return queue.isCurrent(); }));
}

TEST(SerialQueue, AsyncRunsInQueueingOrderOneAtATime)
{
    SerialQueue queue(QStringLiteral(".ordering"));
    std::vector<int> order; // touched only on the queue
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 2000; ++i) {
        queue.async([&, i] {
            if (inside.fetch_add(1) != 0)
                overlapped = true;
            order.push_back(i);
            inside.fetch_sub(1);
        });
    }
    const std::vector<int> result = queue.sync([&] { return order; });
    std::vector<int> expected(2000);
    for (int i = 0; i < 2000; ++i)
        expected[i] = i;
    EXPECT_EQ(result, expected);
    EXPECT_FALSE(overlapped);
}

TEST(SerialQueue, WorkFromManyThreadsKeepsEachThreadsOrderAndNeverOverlaps)
{
    SerialQueue queue(QStringLiteral(".many"));
    constexpr int kThreads = 8;
    constexpr int kItems = 500;
    std::vector<std::pair<int, int>> runs; // touched only on the queue
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};

    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < kItems; ++i) {
                queue.async([&, t, i] {
                    if (inside.fetch_add(1) != 0)
                        overlapped = true;
                    runs.emplace_back(t, i);
                    std::this_thread::yield();
                    inside.fetch_sub(1);
                });
            }
        });
    }
    for (std::thread& producer : producers)
        producer.join();

    const auto result = queue.sync([&] { return runs; });
    ASSERT_EQ(result.size(), size_t(kThreads * kItems));
    std::vector<int> next(kThreads, 0);
    for (const auto& [t, i] : result) {
        ASSERT_EQ(i, next[t]) << "thread " << t << " out of order";
        ++next[t];
    }
    EXPECT_FALSE(overlapped);
}

TEST(SerialQueue, SyncWaitsForEarlierWorkAndReturnsItsResult)
{
    SerialQueue queue(QStringLiteral(".sync"));
    std::vector<QString> order;
    queue.async([&] {
        std::this_thread::sleep_for(20ms); // the caller must really wait for this
        order.push_back(QStringLiteral("async"));
    });
    const int answer = queue.sync([&] {
        order.push_back(QStringLiteral("sync"));
        return 42;
    });
    EXPECT_EQ(answer, 42);
    // Read after sync returned, on the calling thread: sync must have waited for both.
    EXPECT_THAT(order, ElementsAre(QStringLiteral("async"), QStringLiteral("sync")));
}

TEST(SerialQueue, SyncFromInsideTheQueueRunsInlineWithoutDeadlock)
{
    SerialQueue queue(QStringLiteral(".reentrant"));
    std::vector<int> order;
    queue.sync([&] {
        order.push_back(1);
        queue.sync([&] {
            order.push_back(2);
            queue.sync([&] { order.push_back(3); });
        });
        order.push_back(4);
    });
    EXPECT_THAT(order, ElementsAre(1, 2, 3, 4));

    std::promise<int> fromAsync;
    queue.async([&] { fromAsync.set_value(queue.sync([] { return 7; })); });
    auto future = fromAsync.get_future();
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(future.get(), 7);
}

TEST(SerialQueue, SyncFromManyThreadsAtOnce)
{
    SerialQueue queue(QStringLiteral(".sync-many"));
    int counter = 0; // touched only on the queue
    std::vector<std::thread> callers;
    for (int t = 0; t < 6; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                queue.sync([&] { ++counter; });
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(queue.sync([&] { return counter; }), 1200);
}

TEST(SerialQueue, AsyncFromInsideTheQueueRunsAfterTheCurrentItem)
{
    std::vector<int> order; // outlives the queue, whose destruction runs what is still queued
    SerialQueue queue(QStringLiteral(".nested"));
    queue.async([&] {
        queue.async([&] { order.push_back(3); });
        order.push_back(1);
    });
    queue.async([&] { order.push_back(2); });
    // The first sync is queued before item 3 exists; the second one after it.
    EXPECT_THAT(queue.sync([&] { return order; }), ElementsAre(1, 2));
    EXPECT_THAT(queue.sync([&] { return order; }), ElementsAre(1, 2, 3));
}

TEST(SerialQueue, AsyncAfterRunsOnTheWorkerByDelayThenQueueingOrder)
{
    SerialQueue queue(QStringLiteral(".after"));
    std::mutex mutex;
    std::vector<QString> order;
    std::vector<QThread*> threads;
    auto record = [&](QString name) {
        return [&, name] {
            std::lock_guard lock(mutex);
            order.push_back(name);
            threads.push_back(QThread::currentThread());
        };
    };
    queue.asyncAfter(60ms, record(QStringLiteral("late")));
    queue.asyncAfter(20ms, record(QStringLiteral("early-1")));
    queue.asyncAfter(20ms, record(QStringLiteral("early-2")));
    queue.asyncAfter(20ms, record(QStringLiteral("early-3")));
    queue.async(record(QStringLiteral("now")));

    ASSERT_TRUE(runEventLoopUntil([&] {
        std::lock_guard lock(mutex);
        return order.size() == 5;
    }));
    std::lock_guard lock(mutex);
    EXPECT_THAT(order, ElementsAre(QStringLiteral("now"), QStringLiteral("early-1"), QStringLiteral("early-2"),
                                   QStringLiteral("early-3"), QStringLiteral("late")));
    for (QThread* thread : threads)
        EXPECT_EQ(thread, queue.thread());
}

TEST(SerialQueue, AsyncAfterFromAThreadWithoutEventLoop)
{
    SerialQueue queue(QStringLiteral(".after-foreign"));
    std::promise<QThread*> ran;
    std::thread([&] { queue.asyncAfter(5ms, [&] { ran.set_value(QThread::currentThread()); }); }).join();
    auto future = ran.get_future();
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(future.get(), queue.thread());
}

TEST(SerialQueue, ContextReceivesInvokeMethodAndQueuedConnections)
{
    SerialQueue queue(QStringLiteral(".context"));
    std::promise<QThread*> invoked;
    QMetaObject::invokeMethod(queue.context(), [&] { invoked.set_value(QThread::currentThread()); });
    EXPECT_EQ(invoked.get_future().get(), queue.thread());

    QObject sender;
    std::promise<std::pair<QThread*, QString>> received;
    QObject::connect(&sender, &QObject::objectNameChanged, queue.context(),
                     [&](const QString& name) { received.set_value({QThread::currentThread(), name}); });
    sender.setObjectName(QStringLiteral("changed"));
    const auto [thread, name] = received.get_future().get();
    EXPECT_EQ(thread, queue.thread());
    EXPECT_EQ(name, QStringLiteral("changed"));
}

TEST(SerialQueue, DestructionRunsQueuedWorkThenStops)
{
    std::atomic<int> ran{0};
    {
        SerialQueue queue(QStringLiteral(".drain"));
        for (int i = 0; i < 500; ++i)
            queue.async([&] { ran.fetch_add(1); });
    }
    EXPECT_EQ(ran.load(), 500);
}

TEST(SerialQueue, DestructionDropsLaterWorkAndDelayedWorkWithoutWaitingForIt)
{
    std::atomic<bool> delayedRan{false};
    std::atomic<bool> followUpRan{false};
    std::atomic<bool> firstRan{false};
    std::atomic<bool> release{false};
    std::atomic<bool> childDeletedOnWorker{false};
    {
        auto queue = std::make_unique<SerialQueue>(QStringLiteral(".stop"));
        QThread* worker = queue->thread();
        queue->sync([&] {
            auto* child = new QObject(queue->context());
            QObject::connect(child, &QObject::destroyed, [&, worker] {
                childDeletedOnWorker = QThread::currentThread() == worker;
            });
        });
        // Far off: a destructor that waited for it would hold the test until its time-out.
        queue->asyncAfter(24h, [&] { delayedRan = true; });
        // The first item holds the worker until the destructor has queued its stop; what it queues
        // then comes after the stop and must not run.
        SerialQueue* raw = queue.get();
        queue->async([&, raw] {
            while (!release.load())
                std::this_thread::yield();
            firstRan = true;
            raw->async([&] { followUpRan = true; });
        });
        std::thread releaser([&] {
            std::this_thread::sleep_for(100ms);
            release = true;
        });
        queue.reset();
        releaser.join();
    }
    EXPECT_TRUE(firstRan);
    EXPECT_FALSE(followUpRan);
    EXPECT_FALSE(delayedRan);
    EXPECT_TRUE(childDeletedOnWorker);
}

// What a worker leaves behind in thread-local and thread-specific data is destroyed by the thread
// itself after its run ends; the teardown is slowed here so that a queue that returned before it
// would be seen doing so.
struct TeardownSeen {
    std::atomic<bool> local{false};
    std::atomic<bool> key{false};
};

struct SlowThreadTeardown {
    TeardownSeen* seen;
    ~SlowThreadTeardown()
    {
        std::this_thread::sleep_for(100ms);
        seen->local.store(true);
    }
};

void slowKeyDestructor(void* value)
{
    std::this_thread::sleep_for(100ms);
    static_cast<TeardownSeen*>(value)->key.store(true);
}

TEST(SerialQueue, DestructionReturnsOnlyOnceTheWorkersThreadDataIsDestroyed)
{
    pthread_key_t key;
    ASSERT_EQ(pthread_key_create(&key, slowKeyDestructor), 0);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Kept when the check fails: the worker may still write to it.
        auto* seen = new TeardownSeen;
        {
            SerialQueue queue(QStringLiteral(".teardown"));
            queue.async([seen, key] {
                thread_local SlowThreadTeardown local{seen};
                (void)local;
                pthread_setspecific(key, seen);
            });
        }
        const bool destroyed = seen->local.load() && seen->key.load();
        EXPECT_TRUE(seen->local.load());
        EXPECT_TRUE(seen->key.load());
        if (!destroyed)
            return; // the key stays too, for the same reason
        delete seen;
    }
    pthread_key_delete(key);
}

TEST(MainThread, RunOnMainThreadIsQueuedToTheApplicationThread)
{
    EXPECT_TRUE(isMainThread());
    bool ranInline = false;
    runOnMainThread([&] { ranInline = true; });
    EXPECT_FALSE(ranInline) << "must be queued even from the main thread";
    ASSERT_TRUE(runEventLoopUntil([&] { return ranInline; }));

    SerialQueue queue(QStringLiteral(".hop"));
    std::atomic<bool> workerIsMain{true};
    std::vector<int> order; // touched only on the main thread
    std::atomic<QThread*> mainRanOn{nullptr};
    queue.async([&] {
        workerIsMain = isMainThread();
        for (int i = 0; i < 50; ++i) {
            runOnMainThread([&, i] {
                order.push_back(i);
                mainRanOn = QThread::currentThread();
            });
        }
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return order.size() == 50; }));
    EXPECT_FALSE(workerIsMain);
    EXPECT_EQ(mainRanOn.load(), QCoreApplication::instance()->thread());
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i)
        expected[i] = i;
    EXPECT_THAT(order, ElementsAreArray(expected));
}

} // namespace
} // namespace velmora
