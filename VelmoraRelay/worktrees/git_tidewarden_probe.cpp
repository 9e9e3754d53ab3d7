/*
 * Supports the worktree scan: it finds the scanner, keeps the identifier key, compares paths,
 * cancels a running scan and converts its progress to and from JSON. Keyed hashes of canonical
 * paths serve as identifiers. To get from an identifier back to a folder, the lookups rebuild
 * candidate paths under the roots, hash them again and compare. This works only with the key and
 * the path form the identifier was made with, so a change to either makes existing identifiers
 * unfindable. Cancellation state sits behind a lock, so a cancel and the recording of a process
 * group cannot miss each other.
 */
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/app_paths.h"
#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/keychain.h"
#include "VelmoraRelay/platform/reverse_domain.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

// The null keychain means that loadIdentifierKey() uses the current store. A changed service or
// account name would leave a key saved under the old one unfound, and identifiers made with it
// would no longer match.
WorktreeIdentifierKeyStorage WorktreeIdentifierKeyStorage::standard()
{
    return {nullptr, reverseDomainName(QStringLiteral("worktrees")), QStringLiteral("tidewardenWorktreeIdentifierKeyV1"),
            AppPaths::configDirectory() + QStringLiteral("/tidewarden-worktree-identifier-key")};
}

QString GitTidewardenProbe::ProbeError::description() const
{
    // Without a default label the compiler can point out a kind added later that has no text. The
    // last two kinds share the text after the switch.
    switch (kind) {
    case Kind::launchFailed:
        return localizedFormat(u"git-tidewarden could not start: %@", {message});
    case Kind::scanFailed:
        return localizedFormat(u"git-tidewarden scan failed: %@", {message});
    case Kind::executableMissing:
        return localizedText(u"git-tidewarden is not available to the Mac relay");
    case Kind::gitExecutableMissing:
        return localizedText(u"Git is not available to the Mac relay; install Apple's Command Line Tools or Git");
    case Kind::timedOut:
        return localizedText(u"The worktree scan exceeded its time limit. No new classifications were applied. Retry with narrower scan directories.");
    case Kind::cancelled:
        return localizedText(u"The worktree scan was cancelled.");
    case Kind::invalidReport:
    case Kind::scopeChanged:
        break;
    }
    return localizedText(u"git-tidewarden returned an unreadable JSON report");
}

std::optional<QString> GitTidewardenProbe::findExecutable(const QString& auxiliaryExecutablesDirectory)
{
    const QString path = auxiliaryExecutablesDirectory + QStringLiteral("/git-tidewarden");
    // The regular-file test is needed because X_OK also succeeds for a folder that may be entered.
    // stat() follows links, so a link to an executable file is accepted.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)
        || ::access(QFile::encodeName(path).constData(), X_OK) != 0)
        return std::nullopt;
    return path;
}

namespace {

bool isUsableKey(const std::optional<QByteArray>& key)
{
    return key && key->size() == GitTidewardenProbe::identifierKeyBytes;
}

QByteArray keyFromFile(const QString& file)
{
    // Asking for one byte more than a key holds keeps a longer file from passing as a key by its
    // first bytes.
    const auto stored = readFile(file, GitTidewardenProbe::identifierKeyBytes + 1);
    if (stored && isUsableKey(*stored))
        return *stored;
    QByteArray fresh = secureRandomBytes(GitTidewardenProbe::identifierKeyBytes);
    // Mode 0600 limits the key to its owner, and a parent folder created here gets 0700. A file
    // whose content has the wrong size is replaced.
    writeFileAtomically(file, fresh, {.fileMode = 0600, .createParentDirectories = true, .directoryMode = 0700});
    return fresh;
}

} // namespace

QByteArray GitTidewardenProbe::loadIdentifierKey(const WorktreeIdentifierKeyStorage& storage)
{
    const std::shared_ptr<KeychainStore> keychain = storage.keychain ? storage.keychain : KeychainStore::current();
    const auto stored = keychain->load(storage.service, storage.account);
    // There are two layers: an empty outer value means the load itself failed, an empty inner one
    // that no key was found. After a failed load nothing is written to the keychain, which may
    // still hold a key.
    if (!stored)
        return keyFromFile(storage.fallbackFile);
    if (isUsableKey(*stored))
        return **stored;
    // With storing turned off, a usable keychain key is still honoured above, but a new key goes
    // only to the file.
    if (!storage.storesInKeychain)
        return keyFromFile(storage.fallbackFile);
    // Nothing usable in the keychain: a key from an earlier run without a keyring moves in, else a
    // new one is made.
    QByteArray key;
    const auto fromFile = readFile(storage.fallbackFile, identifierKeyBytes + 1);
    if (fromFile && isUsableKey(*fromFile))
        key = *fromFile;
    else
        key = secureRandomBytes(identifierKeyBytes);
    // The file is removed only after the keychain has accepted the key, so a key that exists only
    // in the file is not lost. If saving fails, a usable file is left alone and a fresh key is
    // written to it for the next run to find.
    if (!keychain->save(storage.service, storage.account, key)) {
        if (!(fromFile && isUsableKey(*fromFile)))
            writeFileAtomically(storage.fallbackFile, key, {.fileMode = 0600, .createParentDirectories = true, .directoryMode = 0700});
        return key;
    }
    ::unlink(QFile::encodeName(storage.fallbackFile).constData());
    return key;
}

// The same text and key give the same identifier, and without the key a guessed path cannot be
// checked against one.
QString GitTidewardenProbe::identifier(QStringView text, const QByteArray& key)
{
    return hmacSha256Hex(key, text);
}

QString canonicalPath(const QString& path)
{
    const QString clean = standardizedPath(path);
    if (clean.isEmpty())
        return clean;
    QString head = clean;
    QString tail;
    // realpath() fails if the end of a path does not exist, so components move from `head` to
    // `tail` until the rest resolves. Example: if only `/link` exists and points to `/data`,
    // `/link/a/b` is shortened twice, `tail` becomes `a/b` and the result is `/data/a/b`.
    while (true) {
        if (char* resolved = ::realpath(QFile::encodeName(head).constData(), nullptr)) {
            QString result = QFile::decodeName(resolved);
            // Given a null buffer, realpath() allocates its result, which must be freed here.
            std::free(resolved);
            return tail.isEmpty() ? result : standardizedPath(result + QLatin1Char('/') + tail);
        }
        const qsizetype slash = head.lastIndexOf(QLatin1Char('/'));
        // Reached when not even the first component resolves: `/gone/x` is shortened to `/gone`,
        // whose slash is at 0, and the cleaned path is returned.
        if (slash <= 0 || head == QLatin1String("/"))
            return clean;
        tail = tail.isEmpty() ? head.mid(slash + 1) : head.mid(slash + 1) + QLatin1Char('/') + tail;
        head = head.left(slash);
    }
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    // The codes are vertical tab, form feed, next line, line separator and paragraph separator.
    // gitPointerPath() trims all of these at the ends but refuses only line feed and carriage
    // return inside the text.
    return u == u'\n' || u == u'\r' || u == 0x0b || u == 0x0c || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isPathWithin(const QString& path, const QString& folder)
{
    const QString p = standardizedPath(path);
    const QString f = standardizedPath(folder);
    // The added slash keeps `/a/bc` from counting as inside `/a/b`, and the folder itself counts
    // as inside. `/` needs its own test because the prefix would become `//`. Only text is
    // compared, so callers resolve links first where they matter.
    return f == QLatin1String("/") || p == f || p.startsWith(f + QLatin1Char('/'));
}

std::optional<QString> GitTidewardenProbe::standardizedAbsolutePath(QStringView text)
{
    const QString trimmed = text.trimmed().toString();
    if (!trimmed.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return standardizedPath(trimmed);
}

std::optional<QString> GitTidewardenProbe::worktreeDirectory(const VelmoraWorktree& worktree, const QStringList& roots) const
{
    // A location starts with the last component of its root, which need not be unique: `src/app`
    // fits both `/a/src` and `/b/src`. Each root is therefore tried until the identifier matches.
    for (const QString& rootPath : roots) {
        const QString root = canonicalPath(rootPath);
        const QString label = root == QLatin1String("/") ? QStringLiteral("Root") : root.section(QLatin1Char('/'), -1);
        const QString prefix = label + QLatin1Char('/');
        if (!worktree.location.startsWith(prefix))
            continue;
        const QString rest = worktree.location.mid(prefix.size());
        const QString candidate = rest == QLatin1String(".") ? root : canonicalPath(root + QLatin1Char('/') + rest);
        // The containment test stops a `..` or a link in the location from leading out of the
        // root. The folder must also still exist, or the next root is tried.
        if (!isPathWithin(candidate, root) || identifier(candidate) != worktree.id || !QFileInfo(candidate).isDir())
            continue;
        return candidate;
    }
    return std::nullopt;
}

QHash<QString, QString> GitTidewardenProbe::repositoryDirectories(const VelmoraWorktreeInventory& inventory, const QStringList& roots) const
{
    QHash<QString, QString> directories;
    for (const VelmoraRepositorySummary& summary : inventory.repositories) {
        if (summary.localPrimaryPath) {
            const QString directory = canonicalPath(*summary.localPrimaryPath);
            const bool inside = std::any_of(roots.begin(), roots.end(), [&](const QString& root) { return isPathWithin(directory, root); });
            // The word in front of the path gives a repository a different identifier from a
            // worktree in the same folder. `.git` may be a file or a folder here.
            if (inside && identifier(QStringLiteral("repository") + directory) == summary.id
                && QFileInfo::exists(directory + QStringLiteral("/.git"))) {
                directories.insert(summary.id, directory);
                continue;
            }
        }
        // Without a usable primary path, the first worktree of the repository that can be located
        // stands in for it. If none can, the repository gets no entry.
        for (const VelmoraWorktree& worktree : inventory.worktrees) {
            if (worktree.repositoryID != summary.id)
                continue;
            if (auto found = worktreeDirectory(worktree, roots)) {
                directories.insert(summary.id, *found);
                break;
            }
        }
    }
    return directories;
}

void TidewardenScanCancellation::cancel()
{
    // The flag is set and the group read under one lock. A group recorded earlier is killed here,
    // and one that arrives later is refused by recordProcessGroup(). The negative number makes
    // kill() reach the whole group, including the scanner's children that stayed in it.
    std::lock_guard lock(m_lock);
    m_cancelled = true;
    // Group 1 is init's and ours would take this process down with the scanner.
    if (m_processGroup && *m_processGroup > 1 && *m_processGroup != ::getpgrp())
        ::kill(-*m_processGroup, SIGKILL);
}

bool TidewardenScanCancellation::isCancelled() const
{
    std::lock_guard lock(m_lock);
    return m_cancelled;
}

bool TidewardenScanCancellation::recordProcessGroup(pid_t group)
{
    std::lock_guard lock(m_lock);
    // False means that the group was not recorded and cancel() will not kill it, so ending it is
    // left to the caller.
    if (m_cancelled)
        return false;
    m_processGroup = group;
    return true;
}

void TidewardenScanCancellation::clearProcessGroup()
{
    // Must be called once the group has ended: the system can reuse its number, and a later
    // cancel() would then hit an unrelated group.
    std::lock_guard lock(m_lock);
    m_processGroup.reset();
}

std::optional<pid_t> TidewardenScanCancellation::processGroup() const
{
    std::lock_guard lock(m_lock);
    return m_processGroup;
}

TidewardenScanProgress TidewardenScanProgress::preparing(std::int64_t rootCount)
{
    TidewardenScanProgress progress;
    progress.title = QStringLiteral("Preparing repository scan");
    progress.detail = QString::number(rootCount) + (rootCount == 1 ? QStringLiteral(" scan root") : QStringLiteral(" scan roots"));
    progress.inventoryRoots = rootCount;
    return progress;
}

TidewardenScanProgress TidewardenScanProgress::fromJson(const json::Decoder& decoder)
{
    // The keys must stay the same as in toJson(), so that a record written there can be read here.
    // The two texts are required, while the counts may be absent.
    const json::KeyedDecoder object = decoder.object();
    TidewardenScanProgress progress;
    progress.title = object.required<QString>("title");
    progress.detail = object.required<QString>("detail");
    progress.completed = object.optional<std::int64_t>("completed");
    progress.total = object.optional<std::int64_t>("total");
    progress.inventoryRoots = object.optional<std::int64_t>("inventoryRoots");
    progress.inventoryRepositories = object.optional<std::int64_t>("inventoryRepositories");
    progress.inventoryWorktrees = object.optional<std::int64_t>("inventoryWorktrees");
    return progress;
}

boost::json::value TidewardenScanProgress::toJson(const json::CodingUserInfo& userInfo) const
{
    return json::ObjectEncoder(userInfo)
        .put("title", title)
        .put("detail", detail)
        .putIfPresent("completed", completed)
        .putIfPresent("total", total)
        .putIfPresent("inventoryRoots", inventoryRoots)
        .putIfPresent("inventoryRepositories", inventoryRepositories)
        .putIfPresent("inventoryWorktrees", inventoryWorktrees)
        .take();
}

} // namespace velmora
