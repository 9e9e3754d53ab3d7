#pragma once

// Real git repositories for the worktree tests, built with the git command line.

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

namespace velmora::testing {

// The exit status and standard output of git in `directory`, with a fixed identity and no user or
// system configuration.
inline std::pair<int, QString> tryGit(const QString& directory, const QStringList& arguments, QString* errorOutput = nullptr)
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
    environment.insert(QStringLiteral("GIT_EDITOR"), QStringLiteral("true"));
    git.setProcessEnvironment(environment);
    git.start(QStringLiteral("git"), arguments);
    git.waitForFinished(-1);
    if (errorOutput)
        *errorOutput = QString::fromUtf8(git.readAllStandardError());
    return {git.exitStatus() == QProcess::NormalExit ? git.exitCode() : -1, QString::fromUtf8(git.readAllStandardOutput()).trimmed()};
}

// Runs git in `directory`; fails the test when git fails. Gives standard output.
inline QString runGit(const QString& directory, const QStringList& arguments)
{
    QString errors;
    const auto [status, output] = tryGit(directory, arguments, &errors);
    EXPECT_EQ(status, 0) << "git " << arguments.join(QLatin1Char(' ')).toStdString() << ": " << errors.toStdString();
    return output;
}

// A repository with one commit on "main" at `path`.
inline void makeRepository(const QString& path)
{
    QDir().mkpath(path);
    runGit(path, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    runGit(path, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"), QStringLiteral("-m"), QStringLiteral("first")});
}

// A linked worktree of the repository at `repository` on a new branch `branch`, at `path`.
inline void addLinkedWorktree(const QString& repository, const QString& branch, const QString& path)
{
    runGit(repository, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"), branch, path});
}

} // namespace velmora::testing
