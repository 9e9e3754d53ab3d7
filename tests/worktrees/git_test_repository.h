#pragma once

// Real git repositories for the worktree tests, built with the git command line.

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmora::testing {

// Runs git in `directory` with a fixed identity and no user or system configuration; fails the
// test when git fails. Gives standard output.
inline QString runGit(const QString& directory, const QStringList& arguments)
{
    QProcess git;
    git.setWorkingDirectory(directory);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("/dev/null"));
    environment.insert(QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("Test"));
    environment.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("test@example.invalid"));
    environment.insert(QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("Test"));
    environment.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("test@example.invalid"));
    git.setProcessEnvironment(environment);
    git.start(QStringLiteral("git"), arguments);
    git.waitForFinished(-1);
    EXPECT_EQ(git.exitCode(), 0) << "git " << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                                 << git.readAllStandardError().toStdString();
    return QString::fromUtf8(git.readAllStandardOutput()).trimmed();
}

// A repository with one commit on "main" at `path`.
inline void makeRepository(const QString& path)
{
    QDir().mkpath(path);
    runGit(path, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    runGit(path, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"), QStringLiteral("-m"), QStringLiteral("first")});
}

} // namespace velmora::testing
