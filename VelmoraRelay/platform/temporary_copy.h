#pragma once

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/file_descriptor.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace velmora {

// The temporary copy through which a file is replaced: created exclusively beside the file and
// locked (flock) by its writer from the moment it exists until it has been renamed over the file
// or removed. The lock is what tells a live writer's copy from one that a killed write left: the
// kernel drops the lock when its process dies, so a copy whose lock can be taken has no writer
// and any sweep may remove it (removeIfAbandoned), while a copy being written is never touched,
// whichever process or thread writes it.
class TemporaryCopy {
public:
    // Creates `folder` + "/" + a name `freshName` draws, drawing again while a name is taken, with
    // exactly `mode` (the umask does not narrow it). `forPath` names the file being replaced in
    // errors.
    static Expected<TemporaryCopy> create(const QString& folder, const std::function<QString()>& freshName, unsigned mode,
                                          const QString& forPath);

    TemporaryCopy(TemporaryCopy&& other) noexcept = default;
    TemporaryCopy& operator=(TemporaryCopy&& other) noexcept = default;
    TemporaryCopy(const TemporaryCopy&) = delete;
    TemporaryCopy& operator=(const TemporaryCopy&) = delete;
    // A copy that was not renamed over its file is removed.
    ~TemporaryCopy();

    const QString& path() const { return m_path; }
    // The descriptor to write through, open until finishWriting.
    int descriptor() const { return m_file.get(); }

    // Flushes the written bytes to disk and closes the descriptor, reporting a late write error;
    // the copy stays locked.
    Expected<void> finishWriting();
    // Renames the copy over `target` and flushes the folder; the copy is then gone.
    Expected<void> replace(const QString& target);
    // Removes the copy now.
    void discard();

private:
    TemporaryCopy() = default;

    QString m_path;
    QByteArray m_native;
    file_io::FileDescriptor m_file;
    // A second descriptor of the same open file: it keeps the lock once the written one is closed.
    file_io::FileDescriptor m_lock;
};

// Removes the copy at `path` when no writer holds it: a regular file of the current user, reached
// without following a link, whose lock can be taken. A link, a folder, another user's file, a file
// that cannot be opened and a copy whose writer is alive are left alone. True when it was removed;
// a missing path is not an error.
Expected<bool> removeIfAbandoned(const QString& path);

} // namespace velmora
