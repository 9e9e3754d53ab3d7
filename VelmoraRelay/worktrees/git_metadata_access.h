#pragma once

// Which folders the user must grant so that the scanning tool can read the shared git metadata of
// linked worktrees it reported as unreadable. Only reads small pointer files; writes nothing.

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velmora::git_metadata_access {

// Pointer files (".git" of a checkout, "commondir" of a git directory) longer than this are refused.
inline constexpr qsizetype maxPointerBytes = 8192;

// The bytes of a pointer file as a canonical folder path: at most 8,192 bytes of UTF-8, trimmed of
// line breaks at both ends, not empty, with no NUL, line feed or carriage return left; a relative
// path is taken from `base`. None otherwise.
std::optional<QString> gitPointerPath(QByteArrayView bytes, const QString& base);

// The folder whose read access covers a git directory: the parent of a ".git" folder, the
// repository folder of a linked worktree's "<repo>/.git/worktrees/<name>", else the folder itself.
QString repositoryFolder(const QString& gitDirectory);

// For each error line naming a checkout inside the roots whose git metadata cannot be read for
// lack of permission, the checkout's canonical path and the folder outside the roots to grant.
// The stop test is asked before every line; when it answers true the check ends with `cancelled`.
Expected<QHash<QString, QString>, GitTidewardenProbe::ProbeError> accessFolders(
    const QStringList& errors, const QStringList& roots, const std::function<bool()>& isCancelled);

} // namespace velmora::git_metadata_access
