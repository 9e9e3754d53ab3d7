#include "VelmoraRelay/platform/process_heap.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace velmora {
namespace {

constexpr const char* kChildMode = "VELMORA_PROCESS_HEAP_CHILD";

// In the child: where a block that a newly started thread allocates comes from. The main
// thread's heap grows with brk and ends at the program break; the heap of a thread of its own is
// mapped high above it.
TEST(ProcessHeapChild, ReportsWhereANewThreadAllocates)
{
    const char* mode = std::getenv(kChildMode);
    if (!mode)
        GTEST_SKIP() << "runs only as the child of ProcessHeap.*";
    if (std::string(mode) == "one")
        useOneHeapForAllThreads();
    bool inMainHeap = false;
    std::thread thread([&] {
        void* block = std::malloc(64);
        inMainHeap = static_cast<char*>(block) < static_cast<char*>(sbrk(0));
        std::free(block);
    });
    thread.join();
    std::printf("HEAP %s\n", inMainHeap ? "main" : "own");
    std::fflush(stdout);
}

// Runs this binary again with only the child test, in the given mode; returns its report.
QString childReport(const QString& mode)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildMode), mode);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ProcessHeapChild.ReportsWhereANewThreadAllocates")});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return QStringLiteral("child failed: ") + QString::fromLocal8Bit(child.readAllStandardError());
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("HEAP "))
            return QString::fromLatin1(line.mid(5));
    }
    return QStringLiteral("no report");
}

TEST(ProcessHeap, EveryThreadAllocatesFromTheMainThreadsHeap)
{
    // The default, as a check that the child can tell the two apart: a new thread takes a heap of
    // its own.
    EXPECT_EQ(childReport(QStringLiteral("default")), QStringLiteral("own"));
    EXPECT_EQ(childReport(QStringLiteral("one")), QStringLiteral("main"));
}

} // namespace
} // namespace velmora
