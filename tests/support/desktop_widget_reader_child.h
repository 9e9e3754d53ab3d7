#pragma once

// Runs the widget-side reader of the desktop widget store in a second process: the test binary
// starts itself again with a filter that selects only the child test below and tells it, through
// the environment, which container to read and what to do. Header only; include it in a test
// binary that links the widget store library and declare the child test once with
// VELMORA_DESKTOP_WIDGET_READER_CHILD_TEST().
//
//   read: prints "STATE <generatedAtEpochSeconds> <first task's reply preview or ->", "NONE",
//         or "ERROR <kind number>" and exits.
//   hold: runs a transaction, prints "HELD" inside it and keeps the lock until a line arrives
//         on its standard input.

#include "VelmoraRelay/widget_store/velmora_desktop_widget_storage.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace velmora::testing {

inline constexpr const char* kWidgetChildMode = "VELMORA_WIDGET_CHILD_MODE";
inline constexpr const char* kWidgetChildContainer = "VELMORA_WIDGET_CHILD_CONTAINER";

// A content state with one completed task whose reply preview (a local-only member) the store
// must keep: what the tests publish and the child reads back.
inline VelmoraContentState stateWithPreview(std::int64_t generatedAt, const QString& preview)
{
    CodexTaskSnapshot task;
    task.id = QStringLiteral("t1");
    task.title = QStringLiteral("Ship it");
    task.phase = CodexTaskPhase::complete;
    task.updatedAtEpochSeconds = generatedAt;
    task.replyPreview = VelmoraTaskReplyPreview{preview, generatedAt + 3'600, generatedAt};
    VelmoraContentStateDetails details;
    details.generatedAtEpochSeconds = generatedAt;
    return VelmoraContentState({task}, {task}, details);
}

inline int runDesktopWidgetChild()
{
    const QString mode = qEnvironmentVariable(kWidgetChildMode);
    const auto store = VelmoraDesktopWidgetStorage::inContainer(qEnvironmentVariable(kWidgetChildContainer), std::nullopt);
    if (!store) {
        std::printf("ERROR nostore\n");
        return 1;
    }
    if (mode == QLatin1String("hold")) {
        auto held = store->storage.transaction([]() -> DesktopWidgetResult<void> {
            std::printf("HELD\n");
            std::fflush(stdout);
            std::string line;
            std::getline(std::cin, line);
            return {};
        });
        if (!held)
            std::printf("ERROR %d\n", int(held.error().kind));
        return 0;
    }
    auto snapshot = store->readDisplaySnapshot();
    if (!snapshot)
        std::printf("ERROR %d\n", int(snapshot.error().kind));
    else if (!*snapshot)
        std::printf("NONE\n");
    else {
        const VelmoraContentState& state = (*snapshot)->state;
        QString preview = QStringLiteral("-");
        if (!state.rosterTasks.isEmpty() && state.rosterTasks.first().replyPreview)
            preview = state.rosterTasks.first().replyPreview->text;
        std::printf("STATE %lld %s\n", static_cast<long long>(state.generatedAtEpochSeconds), preview.toUtf8().constData());
    }
    std::fflush(stdout);
    return 0;
}

// Starts the child in `mode` for the store under `container`; the caller waits on the process.
inline void startDesktopWidgetChild(QProcess& process, const QString& mode, const QString& container)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kWidgetChildMode), mode);
    environment.insert(QString::fromLatin1(kWidgetChildContainer), container);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=DesktopWidgetReaderChild.Run"), QStringLiteral("--gtest_also_run_disabled_tests")});
}

// What the reader in another process sees: its first output line.
inline QByteArray readInChildProcess(const QString& container)
{
    QProcess process;
    startDesktopWidgetChild(process, QStringLiteral("read"), container);
    if (!process.waitForFinished(60'000))
        return "TIMEOUT";
    const QByteArray out = process.readAllStandardOutput();
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("STATE") || line.startsWith("NONE") || line.startsWith("ERROR"))
            return line;
    }
    return "NOOUTPUT " + out;
}

} // namespace velmora::testing

// The child's entry: does nothing in the parent run (the mode is not set there).
#define VELMORA_DESKTOP_WIDGET_READER_CHILD_TEST()                                                 \
    TEST(DesktopWidgetReaderChild, Run)                                                            \
    {                                                                                              \
        if (qEnvironmentVariableIsEmpty(::velmora::testing::kWidgetChildMode))                     \
            GTEST_SKIP() << "runs only as the reader process of another test";                     \
        std::fflush(stdout);                                                                       \
        std::_Exit(::velmora::testing::runDesktopWidgetChild());                                   \
    }
