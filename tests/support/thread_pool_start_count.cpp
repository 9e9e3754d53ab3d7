#include "support/thread_pool_start_count.h"

#include <QThreadPool>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

// The test binary's own definitions of QThreadPool's start functions come first in the dynamic
// linker's search, so Qt's libraries call them; they count the call and hand it on to Qt's own
// definitions, the next ones in that search. A binary that links this file counts every start.

namespace {

thread_local int* t_counter = nullptr;

void count()
{
    if (t_counter)
        ++*t_counter;
}

template <typename Function>
Function qtDefinition(const char* mangledName)
{
    void* symbol = ::dlsym(RTLD_NEXT, mangledName);
    if (!symbol) {
        std::fprintf(stderr, "thread_pool_start_count: Qt's %s is missing\n", mangledName);
        std::abort();
    }
    return reinterpret_cast<Function>(symbol);
}

} // namespace

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    using Start = void (*)(QThreadPool*, std::function<void()>, int);
    static const Start qtStart = qtDefinition<Start>("_ZN11QThreadPool5startESt8functionIFvvEEi");
    count();
    qtStart(this, std::move(functionToRun), priority);
}

void QThreadPool::start(QRunnable* runnable, int priority)
{
    using Start = void (*)(QThreadPool*, QRunnable*, int);
    static const Start qtStart = qtDefinition<Start>("_ZN11QThreadPool5startEP9QRunnablei");
    count();
    qtStart(this, runnable, priority);
}

bool QThreadPool::tryStart(std::function<void()> functionToRun)
{
    using TryStart = bool (*)(QThreadPool*, std::function<void()>);
    static const TryStart qtTryStart = qtDefinition<TryStart>("_ZN11QThreadPool8tryStartESt8functionIFvvEE");
    count();
    return qtTryStart(this, std::move(functionToRun));
}

bool QThreadPool::tryStart(QRunnable* runnable)
{
    using TryStart = bool (*)(QThreadPool*, QRunnable*);
    static const TryStart qtTryStart = qtDefinition<TryStart>("_ZN11QThreadPool8tryStartEP9QRunnable");
    count();
    return qtTryStart(this, runnable);
}

namespace velmora::test_support {

int threadPoolStartsDuring(const std::function<void()>& work)
{
    int starts = 0;
    int* const outer = t_counter;
    t_counter = &starts;
    work();
    t_counter = outer;
    if (outer)
        *outer += starts;
    return starts;
}

} // namespace velmora::test_support
