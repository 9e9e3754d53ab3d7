#pragma once

// File operations for editing files and folders that belong to other programs: nothing here follows
// a symbolic link, a replaced file keeps its owner, permission bits and extended attributes (ACLs
// included), and folders change place only by atomic renames. Every error carries errno in `code`.

#include "VelmoraRelay/platform/expected.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace velmora {

// What lstat reports about a path (the link itself when it is a symbolic link).
struct PathStatus {
    bool exists = false;
    bool isSymbolicLink = false;
    bool isRegularFile = false;
    bool isDirectory = false;
    qint64 size = 0;
    unsigned ownerId = 0;
    unsigned groupId = 0;
    // The permission bits with set-id and sticky bits (mode & 07777).
    unsigned permissions = 0;
    quint64 device = 0;
    quint64 inode = 0;
};

// A missing path is not an error: it gives `exists` false.
Expected<PathStatus> pathStatus(const QString& path);

// Creates a file that must not exist yet (an existing file or link is never reused or followed),
// writes every byte, flushes it and sets exactly `mode`, or, without one, keeps the default mode
// of a new file (0666 narrowed by the umask). A file left half-written is removed.
Expected<void> createNewFile(const QString& path, const QByteArray& bytes, std::optional<unsigned> mode);

// Creates one folder whose parent exists, with exactly `mode` (the umask does not narrow it).
Expected<void> createNewDirectory(const QString& path, unsigned mode);

// Sets exactly `mode` on a file or folder; a symbolic link is refused (ELOOP).
Expected<void> setPermissions(const QString& path, unsigned mode);

// Copies the owner and group, the permission bits and every extended attribute of `source` onto
// `target` (both files or both folders; neither may be a symbolic link). Times are not copied: the
// target's content is new. A group change that the user may not make is skipped; so are
// attributes of the kernel's own namespaces ("security.", "trusted.") that cannot be set.
Expected<void> copyFileMetadata(const QString& source, const QString& target);

// Swaps two existing names in one atomic step.
Expected<void> exchangePaths(const QString& first, const QString& second);

// Renames `from` to `to` only while nothing exists at `to` (EEXIST otherwise), atomically.
Expected<void> renameWithoutReplacing(const QString& from, const QString& to);

// Deletes a folder and everything in it, or a single file; symbolic links inside are removed, not
// followed. A missing path is not an error.
Expected<void> removeTree(const QString& path);

// Replaces `target` with `bytes` through a new temporary sibling named `temporaryPrefix` followed
// by a fresh upper-case UUID, created exclusively and locked while it is written (TemporaryCopy):
//  1. the bytes are written to the sibling and flushed;
//  2. when the target exists, its owner, permission bits and extended attributes are copied onto
//     the sibling; otherwise the sibling gets `newFileMode`;
//  3. `beforeRename` runs (the caller checks that the target is still what it expects); its error
//     stops the replacement;
//  4. the sibling is renamed over the target and the folder is flushed.
// The target is never written in place; on every way out the sibling is gone.
Expected<void> replaceFilePreservingMetadata(const QString& target, const QByteArray& bytes,
                                             const std::function<Expected<void>()>& beforeRename,
                                             const QString& temporaryPrefix = QStringLiteral(".velmora-"),
                                             unsigned newFileMode = 0600);

} // namespace velmora

namespace velmora {

// Removes what an edit killed half-way left behind in `folder`: each entry named `prefix`
// followed by an upper-case UUID text (as the replacement above and staging folders name them)
// that is a regular file no live writer holds, or with `folders` a folder, of the current user.
// Links and other names are never touched. A folder that does not exist holds nothing to remove.
Expected<void> removeAbandonedTemporaries(const QString& folder, const QString& prefix, bool folders = false);

// The sweep behind every form of abandoned temporary: removes each entry of `folder` whose name
// `matches` and that is a regular file (with `folders`, a folder) of the current user, reached
// without following a link. A file goes only when its writer holds no lock on it (removeIfAbandoned),
// so a copy being written is never removed. Links, other users' entries and other kinds are never
// touched. A folder that does not exist holds nothing to remove.
Expected<void> removeAbandonedEntries(const QString& folder, const std::function<bool(QStringView name)>& matches,
                                      bool folders = false);

} // namespace velmora
