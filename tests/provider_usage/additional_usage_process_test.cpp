// The tool runner against real child processes.

#include "VelmoraRelay/provider_usage/additional_usage_process.h"
#include "support/coroutine_run.h"
#include "support/process_state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace velmora {
namespace {

using Origin = AdditionalUsageFailure::Origin;

const QString kShell = QStringLiteral("/bin/sh");

AdditionalUsageProcess::Result runShell(const QString& script, AdditionalUsageProcess::Limits limits)
{
    auto runner = std::make_shared<AdditionalUsageProcess>(limits);
    return testing::await(runner->output(kShell, {QStringLiteral("-c"), script}));
}

TEST(AdditionalUsageProcess, ReturnsStandardOutputWhateverTheExitStatus)
{
    const auto ok = runShell(QStringLiteral("printf 'COMMAND PID\\nlanguage_server 42\\n'; echo noise >&2"), {});
    ASSERT_TRUE(ok.has_value()) << ::testing::PrintToString(ok.error());
    EXPECT_EQ(*ok, QStringLiteral("COMMAND PID\nlanguage_server 42\n"));
    const auto failed = runShell(QStringLiteral("echo partial; exit 3"), {});
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(*failed, QStringLiteral("partial\n"));
    const auto invalid = runShell(QStringLiteral("printf 'a\\377b'"), {});
    ASSERT_TRUE(invalid.has_value());
    EXPECT_EQ(*invalid, QStringLiteral("a\uFFFDb"));
}

TEST(AdditionalUsageProcess, AToolThatDoesNotStartIsUnavailable)
{
    auto runner = std::make_shared<AdditionalUsageProcess>();
    const auto result = testing::await(runner->output(QStringLiteral("/nonexistent/lsof"), {QStringLiteral("-nP")}));
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().isReadingError(AdditionalUsageError::Kind::unavailable));
}

TEST(AdditionalUsageProcess, ANeverEndingToolIsEndedAtTheTimeLimit)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    AdditionalUsageProcess::Limits limits;
    limits.timeLimit = std::chrono::milliseconds(0);
    // The tool ignores SIGTERM and leaves a grandchild behind: both end with the run.
    const auto result = runShell(
        QStringLiteral("trap '' TERM; sleep 1000 & echo $! > '%1'; while :; do sleep 1; done").arg(pidFile), limits);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().isReadingError(AdditionalUsageError::Kind::unavailable));
    QFile file(pidFile);
    if (file.open(QIODevice::ReadOnly)) {
        const pid_t grandchild = pid_t(file.readAll().trimmed().toInt());
        EXPECT_TRUE(testing::runEventLoopUntil([&] { return testing::hasEnded(grandchild); })) << grandchild;
    }
}

TEST(AdditionalUsageProcess, AFloodingToolIsEndedAtTheOutputLimit)
{
    AdditionalUsageProcess::Limits limits;
    limits.maxOutputBytes = 64 * 1024;
    const auto result = runShell(QStringLiteral("exec yes flood"), limits);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().isReadingError(AdditionalUsageError::Kind::unavailable));
    // Exactly at the limit is fine.
    limits.maxOutputBytes = 6;
    const auto fits = runShell(QStringLiteral("printf 'abcdef'"), limits);
    ASSERT_TRUE(fits.has_value());
    EXPECT_EQ(*fits, QStringLiteral("abcdef"));
}

TEST(AdditionalUsageProcess, TheDefaultOutputLimitIsFourMebibytes)
{
    // 4 MiB exactly is read whole; one byte more ends the tool.
    const auto fits = runShell(QStringLiteral("head -c 4194304 /dev/zero | tr '\\0' a"), {});
    ASSERT_TRUE(fits.has_value()) << ::testing::PrintToString(fits.error());
    EXPECT_EQ(fits->size(), 4 * 1024 * 1024);
    EXPECT_EQ(fits->count(u'a'), 4 * 1024 * 1024);
    const auto over = runShell(QStringLiteral("head -c 4194305 /dev/zero | tr '\\0' a"), {});
    ASSERT_FALSE(over.has_value());
    EXPECT_TRUE(over.error().isReadingError(AdditionalUsageError::Kind::unavailable));
}

TEST(AdditionalUsageProcess, CancellingDuringTheRunEndsTheToolAndDropsItsOutput)
{
    auto runner = std::make_shared<AdditionalUsageProcess>();
    testing::Running<AdditionalUsageProcess::Result> running;
    running.start(runner->output(kShell, {QStringLiteral("-c"), QStringLiteral("echo started; exec sleep 1000")}));
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return runner->isRunning(); }));
    std::thread([&] { runner->cancel(); }).join();
    const auto& result = running.wait();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().origin, Origin::cancelled);
    EXPECT_FALSE(runner->isRunning());
}

TEST(AdditionalUsageProcess, CancellingBeforeTheRunStartsNothing)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("ran"));
    auto runner = std::make_shared<AdditionalUsageProcess>();
    runner->cancel();
    const auto viaTask = testing::await(runner->output(kShell, {QStringLiteral("-c"), QStringLiteral("touch '%1'").arg(marker)}));
    ASSERT_FALSE(viaTask.has_value());
    EXPECT_EQ(viaTask.error().origin, Origin::cancelled);
    const auto direct = runner->run(kShell, {QStringLiteral("-c"), QStringLiteral("touch '%1'").arg(marker)});
    ASSERT_FALSE(direct.has_value());
    EXPECT_EQ(direct.error().origin, Origin::cancelled);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(AdditionalUsageProcess, TheToolGetsACleanStart)
{
    // Blocked and ignored signals of this process do not reach the tool, nor do its descriptors.
    auto runner = std::make_shared<AdditionalUsageProcess>();
    const auto result = [&] {
        const testing::BlockedSignal blocked(SIGTERM);
        return runner->run(kShell, {QStringLiteral("-c"), QStringLiteral("grep -E '^(SigBlk|SigIgn)' /proc/self/status; "
                                                                         "ls /proc/self/fd; ps -o pgid= -p $$; echo $$")});
    }();
    ASSERT_TRUE(result.has_value());
    const QStringList lines = result->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 4) << result->toStdString();
    ASSERT_TRUE(lines[0].startsWith(QStringLiteral("SigBlk:"))) << lines[0].toStdString();
    ASSERT_TRUE(lines[1].startsWith(QStringLiteral("SigIgn:"))) << lines[1].toStdString();
    EXPECT_EQ(testing::standardSignalBits(lines[0]), 0u) << lines[0].toStdString();
    EXPECT_EQ(testing::standardSignalBits(lines[1]), 0u) << lines[1].toStdString();
    // Standard input, output and error, plus the descriptor ls itself opens for the listing.
    QStringList fds;
    for (int i = 2; i < lines.size() - 2; ++i)
        fds << lines[i].trimmed();
    EXPECT_LE(fds.size(), 4) << fds.join(u' ').toStdString();
    // The tool leads its own process group.
    EXPECT_EQ(lines[lines.size() - 2].trimmed(), lines.back().trimmed());
}

} // namespace
} // namespace velmora
