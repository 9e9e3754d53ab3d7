#pragma once

#include "VelmoraRelay/platform/expected.h"

#include <QByteArray>
#include <QString>

namespace velmora {

struct AtomicWriteOptions {
    // Permission bits of the written file, applied exactly (the umask does not narrow them).
    unsigned fileMode = 0600;
    // Create missing parent folders (each new one with `directoryMode`).
    bool createParentDirectories = false;
    unsigned directoryMode = 0700;
};

// Replaces `path` with `bytes` so that readers see either the old or the new content, never a
// mixture: a temporary copy next to the target (created exclusively and locked while it is
// written, see TemporaryCopy), every byte written, fsync, rename over the target, fsync of the
// folder. On failure the copy is removed and the old content stays. A symbolic link at `path` is
// replaced, not followed. Each write first removes the copies of `path` that killed writes left
// (removeAbandonedCopies). Never throws; the error carries errno in `code`.
Expected<void> writeFileAtomically(const QString& path, const QByteArray& bytes, const AtomicWriteOptions& options = {});

// Removes the temporary copies of `path` that writes killed between creating one and renaming it
// left beside it: the current user's regular files named "." + the file's name + ".tmp-" + the
// suffix writeFileAtomically draws (1 to 13 of 0-9 and a-z) whose writer holds no lock on them.
// A copy that a live writer (of any process) is writing, links, folders, other users' files and
// other names are never touched, so any writer or reader may call it at any time.
Expected<void> removeAbandonedCopies(const QString& path);

// Reads a regular file of at most `maxBytes` bytes. A symbolic link as the last path component,
// a folder, a FIFO or a device is refused without blocking. Errors carry errno in `code`
// (ENOENT for a missing file, EFBIG for one that is too large, ELOOP for a link, EINVAL for a
// file that is not regular).
Expected<QByteArray> readFile(const QString& path, qint64 maxBytes);

// Creates `path` and its missing parents, each new folder with `mode`. Existing folders are left
// as they are. Fails when a component exists and is not a folder.
Expected<void> createDirectories(const QString& path, unsigned mode = 0700);

} // namespace velmora
