// Test entry: one offscreen QApplication for the whole binary, then GoogleTest.
#include "VelmoraRelay/web_engine/velmora_web_engine.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// The test that runs now, for a crash report: written before each test, read by the signal handler.
char currentTest[512] = "(before the first test)";

class CurrentTestListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override
    {
        std::snprintf(currentTest, sizeof currentTest, "%s.%s", info.test_suite_name(), info.name());
    }
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        std::snprintf(currentTest, sizeof currentTest, "(after %s.%s)", info.test_suite_name(), info.name());
    }
};

void writeText(const char* text) { [[maybe_unused]] ssize_t written = write(STDERR_FILENO, text, std::strlen(text)); }

// A crash names the test it happened in and the calls that led to it, then ends the process with
// the same signal, so the run still counts it as the crash it is.
void reportCrash(int signalNumber)
{
    writeText("\n*** fatal signal ");
    writeText(strsignal(signalNumber));
    writeText(" in ");
    writeText(currentTest);
    writeText("\n");
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void installCrashReport()
{
    // backtrace() loads its unwinder on its first call, which may allocate: done here, not in the
    // handler.
    void* warmUp[1];
    backtrace(warmUp, 1);
    // A stack of its own, so that a stack overflow is reported too.
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action{};
    action.sa_handler = reportCrash;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(signalNumber, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QUICK_BACKEND", "software", 0);
    QStandardPaths::setTestModeEnabled(true);
    // What the program prepares for its web pages, for the scene graph this run asks for.
    velmora::web_engine::prepareApplication(velmora::web_engine::ShareContextMaker::aside);
    QApplication app(argc, argv);
    velmora::web_engine::ShareContextAside shareContext;
    QApplication::setApplicationName(QStringLiteral("velmora-relay-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new CurrentTestListener);
    installCrashReport();
    return RUN_ALL_TESTS();
}
