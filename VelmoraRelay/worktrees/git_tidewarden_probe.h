#pragma once

// The worktree probe's configuration and the pieces every part of the probe shares: the launcher's
// location, the time limit, the keyed worktree and repository identifiers, the errors with their
// texts, the cancellation of a running scan and the progress record.

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/home_directory_paths.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace velmora {

class KeychainStore;
struct VelmoraWorktree;
struct VelmoraWorktreeInventory;

// Where the worktree identifier key is kept: the keychain item addressed by service and account,
// and, when no keyring answers, a file readable by its owner only.
struct WorktreeIdentifierKeyStorage {
    // Null means the process-wide keychain.
    std::shared_ptr<KeychainStore> keychain;
    QString service;
    QString account;
    QString fallbackFile;
    // Whether a key the keychain lacks may be stored there. Off at start-up: a save can make the
    // Secret Service ask the user to create or unlock a keyring, and nothing the user did asks
    // for that; the key then lives in the owner-only file.
    bool storesInKeychain = true;

    // The application's places: service "<prefix>.worktrees", account
    // "tidewardenWorktreeIdentifierKeyV1", file "<config>/velmora/tidewarden-worktree-identifier-key".
    static WorktreeIdentifierKeyStorage standard();
};

struct GitTidewardenProbe {
    // The probe's errors; `message` is the payload of launchFailed and scanFailed.
    struct ProbeError {
        enum class Kind { launchFailed, scanFailed, executableMissing, gitExecutableMissing, invalidReport, timedOut, cancelled, scopeChanged };
        Kind kind = Kind::invalidReport;
        QString message;

        // The user-facing text in the chosen application language.
        QString description() const;
        friend bool operator==(const ProbeError&, const ProbeError&) = default;
    };

    std::optional<QString> executableURL;
    // The git every run requires; its folder goes on the scanning tool's PATH.
    QString gitExecutable = QStringLiteral("/usr/bin/git");
    double timeout = 600;
    // 32 bytes.
    QByteArray identifierKey;
    std::function<void(const QStringList& arguments, double elapsedSeconds)> observeCommand;
    std::function<Expected<QByteArray, ProbeError>(const QStringList& arguments)> reportRunner;

    static constexpr qsizetype identifierKeyBytes = 32;

    // The launcher "git-tidewarden" in the given folder of auxiliary executables, when it is an
    // executable regular file.
    static std::optional<QString> findExecutable(const QString& auxiliaryExecutablesDirectory);

    // The stored identifier key, made and stored when missing or not exactly 32 bytes. The keychain
    // is asked first (blocking: call it off the main thread); when it cannot be read or written the
    // 0600 fallback file is used. A key that cannot be stored anywhere is still returned, so the
    // identifiers of this run stay consistent.
    static QByteArray loadIdentifierKey(const WorktreeIdentifierKeyStorage& storage);

    // HMAC-SHA256 of the text's UTF-8 bytes under the key, as 64 lower-case hexadecimal digits.
    static QString identifier(QStringView text, const QByteArray& key);
    QString identifier(QStringView text) const { return identifier(text, identifierKey); }

    // The text trimmed of white space; when it is absolute, its path with ".", ".." and repeated
    // separators removed (links not resolved); otherwise none.
    static std::optional<QString> standardizedAbsolutePath(QStringView text);

    // The repository folders on disk that can still be found from an inventory inside the roots.
    QHash<QString, QString> repositoryDirectories(const VelmoraWorktreeInventory& inventory, const QStringList& roots) const;
    // The worktree's folder on disk, found from its location inside one of the roots.
    std::optional<QString> worktreeDirectory(const VelmoraWorktree& worktree, const QStringList& roots) const;
};

// A path with links resolved as far as it exists, then standardized; the rest of a path whose tail
// does not exist is appended standardized.
QString canonicalPath(const QString& path);
// A line break of any kind: line feed, carriage return, vertical tab, form feed, next line, line
// and paragraph separators.
bool isLineBreak(QChar c);
// Whether the path lies inside the folder: the folder is "/", the two are equal, or the path
// starts with the folder followed by "/". Both are standardized first.
bool isPathWithin(const QString& path, const QString& folder);

// The cancellation of one scan, shared between the coordinator and the scanner run.
class TidewardenScanCancellation {
public:
    // Sets the flag and kills the recorded process group, under the lock.
    void cancel();
    bool isCancelled() const;
    // Records the running child's group; false (nothing recorded) once cancelled, so the caller
    // stops the child itself.
    bool recordProcessGroup(pid_t group);
    void clearProcessGroup();
    std::optional<pid_t> processGroup() const;

private:
    mutable std::mutex m_lock;
    bool m_cancelled = false;
    std::optional<pid_t> m_processGroup;
};

struct TidewardenScanProgress {
    QString title;
    QString detail;
    std::optional<std::int64_t> completed;
    std::optional<std::int64_t> total;
    std::optional<std::int64_t> inventoryRoots;
    std::optional<std::int64_t> inventoryRepositories;
    std::optional<std::int64_t> inventoryWorktrees;

    // "Preparing repository scan", "<n> scan root(s)".
    static TidewardenScanProgress preparing(std::int64_t rootCount);

    // Keys equal to the field names; title and detail required, the counts written when present.
    static TidewardenScanProgress fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;

    friend bool operator==(const TidewardenScanProgress&, const TidewardenScanProgress&) = default;
};

} // namespace velmora
