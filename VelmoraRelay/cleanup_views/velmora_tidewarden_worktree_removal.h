#pragma once

// Removes one linked worktree the user confirmed on the clean-up page: `git worktree remove --
// <folder>` without force, run as a child process watched on the main thread's event loop, so git
// itself refuses a worktree with changes or untracked files and nothing that is not committed is
// lost. One removal at a time; the next scan notices the folder is gone and the removal ledger
// records it.

#include "VelmoraRelay/platform/child_process.h"

#include <QObject>
#include <QString>

#include <memory>

namespace velmora {

class VelmoraTidewardenWorktreeRemoval : public QObject {
    Q_OBJECT

public:
    explicit VelmoraTidewardenWorktreeRemoval(QString gitExecutable, QObject* parent = nullptr);
    ~VelmoraTidewardenWorktreeRemoval() override;

    bool isRunning() const { return m_child != nullptr; }
    // Starts the removal of the worktree in the absolute folder `path`; false (and `finished` with
    // the reason on the next turn) while another removal runs, for a relative path, or when git
    // cannot start.
    bool remove(const QString& worktreeID, const QString& path);

signals:
    // `message` is git's own output when it refused, empty after a removal.
    void finished(const QString& worktreeID, bool removed, const QString& message);

private:
    void fail(const QString& worktreeID, const QString& message);

    QString m_gitExecutable;
    std::unique_ptr<ChildProcess> m_child;
    QString m_worktreeID;
    QByteArray m_output;
};

} // namespace velmora
