/*
 * Builds a storage snapshot in one synchronous pass. The main scan gathers candidate paths from
 * worktree discovery, DerivedData attribution, known locations and a bounded walk of development
 * folders, then measures each candidate under its own limits and sums the results by category.
 * Below their starting folder, the walks do not follow links. A limit that is reached, or a folder
 * that cannot be read during a walk, marks the result partial instead of ending the scan. For
 * build outputs the identities of hard-linked files pass from one measurement to the next, so a
 * shared file is counted once.
 */
#include "VelmoraRelay/worktrees/viduza_storage_scanner.h"

#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/checked_math.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"
#include "VelmoraRelay/worktrees/velmora_tidewarden_disk_usage.h"
#include "VelmoraRelay/worktrees/viduza_worktree_output_discovery.h"

#include <QFile>
#include <QSet>
#include <QXmlStreamReader>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace velmora {

namespace {

bool cancelled(const Cancellation* cancellation) { return cancellation && cancellation->isCancelled(); }

std::string encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Looks at the entry itself, so a dangling link counts as present. Any failure, not just a missing
// name, counts as absent.
bool existsInFolder(int folderFd, const char* name)
{
    struct stat st {};
    return ::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// ---- size measurement ----

class Measurer {
public:
    // The limits, exclusions, identities and clock are held by reference and have to outlive the
    // measurer. One object serves one run, since its sum and counters are not reset.
    Measurer(const ViduzaStorageScanner::MeasureLimits& limits, const std::unordered_set<std::string>& excluding,
             ViduzaStorageScanner::IdentitySet& identities, const Cancellation* cancellation, const Clock& clock)
        : m_limits(limits), m_excluding(excluding), m_identities(identities), m_cancellation(cancellation), m_clock(clock)
    {
    }

    // Adds up allocated bytes, the root's own included, with an explicit stack instead of
    // recursion, so a deep tree does not use up the call stack. A root that is not a folder is
    // counted directly and leaves the stack empty. A link as root is measured as the link, not as
    // its target.
    ViduzaStorageScanner::Measurement run(const std::string& root)
    {
        struct stat st {};
        if (::lstat(root.c_str(), &st) != 0)
            return {0, true, true};
        if (!admit())
            return result(true);
        m_rootDevice = st.st_dev;
        if (S_ISDIR(st.st_mode)) {
            if (isExcluded(root))
                return result(false);
            if (!add(st))
                return overflow();
            m_directories.insert({std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)});
            m_pending.push_back({root, st.st_dev, st.st_ino});
        } else {
            if (!countIdentity(st))
                return result(false);
            if (!add(st))
                return overflow();
        }
        while (!m_pending.empty()) {
            Pending folder = std::move(m_pending.back());
            m_pending.pop_back();
            if (!readFolder(folder))
                return m_stoppedResult;
        }
        return result(false);
    }

private:
    struct Pending {
        std::string path;
        dev_t device;
        ino_t inode;
    };

    // An error makes the result partial as well, while a limit or a cancellation makes it partial
    // without an error.
    ViduzaStorageScanner::Measurement result(bool partial) const
    {
        return {m_sum, partial || m_error, m_error};
    }
    // The largest value stands in for a sum that does not fit, and the result is marked partial
    // whatever else happened.
    ViduzaStorageScanner::Measurement overflow() const
    {
        return {std::numeric_limits<std::int64_t>::max(), true, m_error};
    }

    // The checks before an entry is examined; false stops the walk as partial.
    bool admit()
    {
        // With an entryLimit of 80,000, the 80,000th entry is admitted and the one after it is
        // refused.
        if (m_examined >= m_limits.entryLimit || cancelled(m_cancellation))
            return false;
        // The clock is read only when m_examined is 0, 256, 512 and so on, which keeps the check
        // cheap. As 0 is among them, a deadline that has already passed stops the run before the
        // root is counted, giving 0 bytes and partial.
        if (m_examined % 256 == 0 && m_clock.monotonic() >= m_limits.deadline)
            return false;
        ++m_examined;
        return true;
    }

    // An exact comparison of encoded paths, so an exclusion must be spelled as the walk builds it:
    // the root as given, then a slash and the name for each level.
    bool isExcluded(const std::string& path) const { return !m_excluding.empty() && m_excluding.count(path) != 0; }

    // True when the entry's blocks are to be added. A non-directory with two or more links counts
    // at the first sighting of its device and inode and not again. The set belongs to the caller,
    // so sightings from earlier measurements matter too. Folders are left to m_directories.
    bool countIdentity(const struct stat& st)
    {
        if (S_ISDIR(st.st_mode) || st.st_nlink < 2)
            return true;
        return m_identities.insert({std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}).second;
    }

    // st_blocks is in units of 512 bytes, whatever the block size of the file system, so 8 blocks
    // give 4,096 bytes. This is allocated space: a sparse file adds less than its length. On
    // overflow m_sum keeps its old value.
    bool add(const struct stat& st)
    {
        const auto bytes = checkedMul(std::int64_t(st.st_blocks), 512);
        const auto sum = bytes ? checkedAdd(m_sum, *bytes) : std::nullopt;
        if (!sum)
            return false;
        m_sum = *sum;
        return true;
    }

    // Reads one folder; false when the walk ends here (m_stoppedResult holds its result).
    bool readFolder(const Pending& folder)
    {
        // O_NOFOLLOW covers just the last component of the path. A change higher up is noticed by
        // the comparison of device and inode below.
        const int fd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            m_error = true; // unreadable: its own blocks are counted, its contents are not
            return true;
        }
        struct stat self {};
        if (::fstat(fd, &self) != 0 || self.st_dev != folder.device || self.st_ino != folder.inode) {
            // Replaced since it was looked at: not the folder that was counted.
            ::close(fd);
            m_error = true;
            return true;
        }
        // From here on the stream owns the descriptor, and closedir closes it. The fstatat calls
        // below still use `fd`, so the stream has to stay open until the loop ends.
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            m_error = true;
            return true;
        }
        const bool rootIsSlash = folder.path == "/";
        while (true) {
            // readdir returns null both at the end and on failure. Only errno tells the two apart,
            // so it is cleared before each call.
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0)
                    m_error = true;
                break;
            }
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            struct stat st {};
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                m_error = true;
                continue;
            }
            if (!admit()) {
                ::closedir(dir);
                m_stoppedResult = result(true);
                return false;
            }
            // An entry on another device belongs to a mounted volume; leaving it out keeps the sum
            // to the root's own volume. It has already used up one of the admitted entries.
            if (st.st_dev != m_rootDevice)
                continue;
            if (S_ISDIR(st.st_mode)) {
                // Below "/" the usual join would give "//name", which would not match an excluded
                // "/name".
                std::string path = rootIsSlash ? "/" + std::string(name) : folder.path + '/' + name;
                if (isExcluded(path))
                    continue;
                if (!m_directories.insert({std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}).second) {
                    m_error = true; // a folder met twice: a cycle through a bind mount
                    continue;
                }
                if (!add(st)) {
                    ::closedir(dir);
                    m_stoppedResult = overflow();
                    return false;
                }
                m_pending.push_back({std::move(path), st.st_dev, st.st_ino});
                continue;
            }
            if (!countIdentity(st))
                continue;
            if (!add(st)) {
                ::closedir(dir);
                m_stoppedResult = overflow();
                return false;
            }
        }
        ::closedir(dir);
        return true;
    }

    const ViduzaStorageScanner::MeasureLimits& m_limits;
    const std::unordered_set<std::string>& m_excluding;
    ViduzaStorageScanner::IdentitySet& m_identities;
    const Cancellation* m_cancellation;
    const Clock& m_clock;
    std::vector<Pending> m_pending;
    ViduzaStorageScanner::IdentitySet m_directories;
    ViduzaStorageScanner::Measurement m_stoppedResult;
    std::int64_t m_sum = 0;
    // Entries admitted so far, including those skipped afterwards as excluded, on another device
    // or already counted.
    std::int64_t m_examined = 0;
    dev_t m_rootDevice = 0;
    bool m_error = false;
};

// ---- walk of the development folders ----

const QSet<QString>& walkSkipNames()
{
    // Folders the walk does not enter. Some of them, such as "DerivedData" and ".build", can still
    // be recorded as outputs, because walkFolder matches output names before it looks here.
    static const QSet<QString> names = {
        QStringLiteral(".git"), QStringLiteral("node_modules"), QStringLiteral(".venv"), QStringLiteral("vendor"),
        QStringLiteral("Pods"), QStringLiteral(".next"), QStringLiteral("Library"), QStringLiteral(".Trash"),
        QStringLiteral("DerivedData"), QStringLiteral(".build"), QStringLiteral(".dart_tool"), QStringLiteral("build"),
    };
    return names;
}

class DevelopmentWalk {
public:
    // The deadline is fixed once at construction, so the roots share one time budget instead of
    // getting one each.
    DevelopmentWalk(const QString& home, const Cancellation* cancellation, const Clock& clock,
                    ViduzaStorageScanner::WalkLimits limits)
        : m_home(home), m_cancellation(cancellation), m_clock(clock), m_limits(limits),
          m_deadline(clock.monotonic() + std::chrono::duration_cast<Clock::Monotonic>(limits.deadline))
    {
    }

    ViduzaStorageScanner::WalkResult run()
    {
        static const char* const roots[] = {"Development", "actions-runner", "Documents/Codex", ".codex/worktrees"};
        for (const char* root : roots) {
            if (cancelled(m_cancellation))
                return finish(true);
            const QString rootString = QString::fromLatin1(root);
            const QString rootPath = m_home + QLatin1Char('/') + rootString;
            struct stat st {};
            // stat and the open below follow links, so a root that is itself a link is walked. A
            // root that is missing or cannot be opened is passed over without marking the result
            // partial.
            if (::stat(QFile::encodeName(rootPath).constData(), &st) != 0)
                continue;
            m_endRoot = false;
            const int fd = ::open(QFile::encodeName(rootPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0)
                continue;
            if (!walkFolder(fd, rootPath, rootString, 1))
                return finish(true);
            // An unreadable folder sets m_partial too, but that is no reason to give up the
            // remaining roots. Used-up entries or time are, since both count across all roots.
            if (m_partial && (m_entries > m_limits.entryLimit || m_clock.monotonic() >= m_deadline))
                break;
        }
        return finish(m_partial);
    }

private:
    ViduzaStorageScanner::WalkResult finish(bool partial)
    {
        m_result.isPartial = partial || m_partial;
        return std::move(m_result);
    }

    void record(ViduzaStorageCategory category, const QString& label, const QString& absolute, const QString& relative)
    {
        if (m_recorded.contains(absolute))
            return;
        m_recorded.insert(absolute);
        m_result.locations[category].append({label, relative});
    }

    // Takes ownership of `fd`. False when the walk was cancelled.
    bool walkFolder(int fd, const QString& path, const QString& relative, int level)
    {
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            m_partial = true;
            return true;
        }
        // Names the output after the folder that holds it. For a path ending in "Development/app"
        // with a "Package.swift", the entry ".build" gets the label "app Swift build" and the
        // relative path "Development/app/.build".
        const QString parentName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        while (!m_endRoot) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0)
                    m_partial = true;
                break;
            }
            const char* rawName = entry->d_name;
            if (rawName[0] == '.' && (rawName[1] == '\0' || (rawName[1] == '.' && rawName[2] == '\0')))
                continue;
            if (cancelled(m_cancellation)) {
                ::closedir(dir);
                return false;
            }
            ++m_entries;
            if (m_entries > m_limits.entryLimit) {
                m_partial = true;
                // Ends the loops of the enclosing levels as well. The function still returns true,
                // because false is kept for cancellation, and what was recorded so far stays in
                // the result.
                m_endRoot = true;
                break;
            }
            if (m_entries % 128 == 0 && m_clock.monotonic() >= m_deadline) {
                m_partial = true;
                m_endRoot = true;
                break;
            }
            // d_type saves a stat for each entry, but some file systems leave it as DT_UNKNOWN,
            // and then the entry is looked up. A link is not a directory in either case, so it is
            // skipped.
            bool isDirectory = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(fd, rawName, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                isDirectory = S_ISDIR(st.st_mode);
            }
            if (!isDirectory)
                continue;
            const QString name = QFile::decodeName(rawName);
            const QString childPath = path + QLatin1Char('/') + name;
            const QString childRelative = relative + QLatin1Char('/') + name;
            bool runnerMatch = false;
            // "_work" counts only beside a ".runner" entry. The name is not in the skip list, so
            // runnerMatch is what keeps the walk out of a recorded one; without ".runner" it is
            // walked like an ordinary folder.
            if (name == QLatin1String("_work") && existsInFolder(fd, ".runner")) {
                record(ViduzaStorageCategory::githubRunners, parentName + QStringLiteral(" runner jobs"), childPath, childRelative);
                runnerMatch = true;
            } else if (name == QLatin1String(".build") && existsInFolder(fd, "Package.swift")) {
                record(ViduzaStorageCategory::buildOutputs, parentName + QStringLiteral(" Swift build"), childPath, childRelative);
            } else if (name == QLatin1String("DerivedData")) {
                record(ViduzaStorageCategory::buildOutputs, parentName + QStringLiteral(" DerivedData"), childPath, childRelative);
            } else if ((name == QLatin1String("build") || name == QLatin1String(".dart_tool")) && existsInFolder(fd, "pubspec.yaml")) {
                record(ViduzaStorageCategory::buildOutputs, parentName + QStringLiteral(" Flutter ") + name, childPath, childRelative);
            }
            // The root is level 1, so the entries of a level 6 folder are still matched by name
            // but not opened. This bounds the recursion, and with it the number of directories
            // held open at once.
            if (runnerMatch || walkSkipNames().contains(name) || level >= 6)
                continue;
            const int childFd = ::openat(fd, rawName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            if (childFd < 0) {
                m_partial = true;
                continue;
            }
            if (!walkFolder(childFd, childPath, childRelative, level + 1)) {
                ::closedir(dir);
                return false;
            }
        }
        ::closedir(dir);
        return true;
    }

    QString m_home;
    const Cancellation* m_cancellation;
    const Clock& m_clock;
    ViduzaStorageScanner::WalkLimits m_limits;
    Clock::Monotonic m_deadline;
    ViduzaStorageScanner::WalkResult m_result;
    QSet<QString> m_recorded;
    std::int64_t m_entries = 0;
    bool m_partial = false;
    bool m_endRoot = false;
};

// ---- DerivedData attribution ----

// The "WorkspacePath" string of an XML property list whose top level is a dictionary.
std::optional<QString> workspacePathFromPropertyList(const QByteArray& bytes)
{
    // Depth 1 is the plist element, depth 2 its single dictionary, depth 3 the keys and values.
    // For the key "WorkspacePath" followed by the string "/src/app/App.xcodeproj", the key's text
    // goes to pendingKey and the string's text to found. Deeper elements are ignored, so the same
    // key in a nested dictionary has no effect.
    QXmlStreamReader xml(bytes);
    int depth = 0;
    bool inTopDict = false;
    bool sawTopDict = false;
    std::optional<QString> pendingKey;
    std::optional<QString> found;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            continue;
        }
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const auto name = xml.name();
            if (depth == 1) {
                if (name != QLatin1String("plist"))
                    return std::nullopt;
            } else if (depth == 2) {
                if (name != QLatin1String("dict") || sawTopDict)
                    return std::nullopt;
                inTopDict = sawTopDict = true;
            } else if (depth == 3 && inTopDict) {
                if (name == QLatin1String("key")) {
                    pendingKey = xml.readElementText();
                    // readElementText consumes the closing tag, so no EndElement token arrives for
                    // it. Without this step later elements would seem one level too deep.
                    --depth;
                    continue;
                }
                if (pendingKey && *pendingKey == QLatin1String("WorkspacePath")) {
                    if (name == QLatin1String("string")) {
                        found = xml.readElementText();
                        --depth;
                        pendingKey.reset();
                        continue;
                    }
                    return std::nullopt; // present but not a string
                }
                // Any other value uses up the key before it, so a key is paired only with the
                // element that follows it directly.
                pendingKey.reset();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
            if (depth == 1)
                inTopDict = false;
        }
    }
    // A reader error discards even a path already found, so a truncated list gives nothing.
    if (xml.hasError() || !sawTopDict)
        return std::nullopt;
    return found;
}

} // namespace

ViduzaStorageScanner::Measurement ViduzaStorageScanner::measure(const QString& path, const MeasureLimits& limits,
                                                                const std::unordered_set<std::string>& excluding,
                                                                IdentitySet& identities,
                                                                const Cancellation* cancellation, const Clock& clock)
{
    // A zero byte would cut the path short in the C calls, and some other path would be measured.
    const QByteArray encodedPath = QFile::encodeName(path);
    if (encodedPath.isEmpty() || encodedPath.contains('\0'))
        return {0, true, true};
    Measurer measurer(limits, excluding, identities, cancellation, clock);
    return measurer.run(encodedPath.toStdString());
}

ViduzaStorageScanner::WalkResult ViduzaStorageScanner::discoverDevelopmentOutputs(const QString& home,
                                                                                  const Cancellation* cancellation,
                                                                                  const Clock& clock, WalkLimits limits)
{
    DevelopmentWalk walk(standardizedPath(home), cancellation, clock, limits);
    return walk.run();
}

std::map<QString, ViduzaStorageCheckout> ViduzaStorageScanner::checkoutMap(const QList<ViduzaStorageCheckout>& checkouts)
{
    std::map<QString, ViduzaStorageCheckout> map;
    for (const auto& checkout : checkouts)
        map[checkout.root] = checkout;
    return map;
}

// An entry of `from` replaces one with the same path, which lets a checkout's candidate take the
// place of a plain location in scan.
void ViduzaStorageScanner::mergeCandidates(std::map<QString, Candidate>& into, const std::map<QString, Candidate>& from)
{
    for (const auto& [path, candidate] : from)
        into[path] = candidate;
}

// Assigns each DerivedData project to the checkout that contains its workspace. A folder or list
// that cannot be read just yields no candidate; the caller is not told.
QList<ViduzaStorageScanner::Candidate> ViduzaStorageScanner::derivedDataCandidates(
    const QString& home, const QList<ViduzaStorageCheckout>& checkouts, const std::optional<QString>& runningApplication,
    const Cancellation* cancellation)
{
    QList<Candidate> out;
    if (checkouts.isEmpty())
        return out;
    const QString folder = standardizedPath(home + QStringLiteral("/Library/Developer/Xcode/DerivedData"));
    const QByteArray encodedFolder = QFile::encodeName(folder);
    char* resolved = ::realpath(encodedFolder.constData(), nullptr);
    if (!resolved)
        return out;
    // If any component of the path is a link, the resolved path differs and nothing is attributed;
    // O_NOFOLLOW alone would check only the last component. The buffer comes from realpath and
    // must be freed, so the comparison is made first.
    const bool throughLink = encodedFolder != QByteArray(resolved);
    std::free(resolved);
    if (throughLink)
        return out;
    const int folderFd = ::open(encodedFolder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (folderFd < 0)
        return out;
    DIR* dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return out;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    const auto map = checkoutMap(checkouts);
    // The names were collected beforehand, but the stream stays open through this loop because it
    // owns folderFd, which fstatat still needs.
    for (const auto& name : names) {
        if (cancelled(cancellation))
            break;
        const QString projectPath = folder + QLatin1Char('/') + QFile::decodeName(name.c_str());
        struct stat project {};
        if (::fstatat(folderFd, name.c_str(), &project, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(project.st_mode))
            continue;
        // A regular file, not a link, within the size limit, read without blocking.
        const auto bytes = readFile(projectPath + QStringLiteral("/info.plist"), infoPlistSizeLimit);
        if (!bytes)
            continue;
        const auto workspace = workspacePathFromPropertyList(bytes.value());
        if (!workspace || !workspace->startsWith(QLatin1Char('/')))
            continue;
        QString probe = standardizedPath(*workspace);
        // Climbs from the workspace towards "/". With a checkout at "/src/app", the workspace
        // "/src/app/ios/App.xcodeproj" leads to "/src/app/ios" and then to "/src/app", which
        // matches. The nearest checkout wins when checkouts are nested. Without a match, "/src"
        // has its slash at 0, the probe becomes empty and the project stays unattributed.
        while (!probe.isEmpty() && probe != QLatin1String("/")) {
            const auto it = map.find(probe);
            if (it != map.end()) {
                Candidate candidate;
                candidate.path = projectPath;
                candidate.name = QStringLiteral("Xcode DerivedData");
                candidate.checkout = it->second;
                candidate.kind = ViduzaBuildOutputKind::derivedData;
                candidate.protections = QList<ViduzaBuildOutputProtection>{};
                if (runningApplication && isPathWithin(*runningApplication, projectPath))
                    candidate.protections->append(ViduzaBuildOutputProtection::runningApplication);
                out.append(candidate);
                break;
            }
            const qsizetype slash = probe.lastIndexOf(QLatin1Char('/'));
            probe = slash <= 0 ? QString() : probe.left(slash);
        }
    }
    ::closedir(dir);
    return out;
}

QString ViduzaStorageScanner::outputName(ViduzaBuildOutputKind kind)
{
    switch (kind) {
    case ViduzaBuildOutputKind::derivedData: return QStringLiteral("Xcode DerivedData");
    case ViduzaBuildOutputKind::nativeBuild: return QStringLiteral("Build products");
    case ViduzaBuildOutputKind::webBuild: return QStringLiteral("Web build");
    case ViduzaBuildOutputKind::intermediates: return QStringLiteral("Build intermediates");
    case ViduzaBuildOutputKind::staging: return QStringLiteral("Output and staging");
    case ViduzaBuildOutputKind::releaseEvidence: return QStringLiteral("Release evidence");
    }
    return {};
}

ViduzaStorageSnapshot ViduzaStorageScanner::scan(const QString& home, const std::optional<ViduzaStorageCheckoutScope>& scope,
                                                 const QString& ownApplication, const ScanEnvironment& environment)
{
    // Without a scope the empty checkout list skips worktree discovery and DerivedData
    // attribution, and the `true` marks the build outputs partial even if each location was fully
    // measured.
    if (scope)
        return scan(home, scope->checkouts, scope->runningApplication, scope->accessRoots, scope->isPartial, environment);
    return scan(home, {}, ownApplication, {}, true, environment);
}

namespace {

// The part of `path` after `prefix` + "/", or nothing.
std::optional<QString> relativeTo(const QString& path, const QString& prefix)
{
    // With the prefix "/h", "/h/a/b" gives "a/b". "/hx" gives nothing because the slash is part of
    // the match, and "/h" itself gives nothing either.
    const QString withSlash = prefix.endsWith(QLatin1Char('/')) ? prefix : prefix + QLatin1Char('/');
    if (path.startsWith(withSlash))
        return path.mid(withSlash.size());
    return std::nullopt;
}

} // namespace

ViduzaStorageSnapshot ViduzaStorageScanner::scan(const QString& homeURL, const QList<ViduzaStorageCheckout>& checkoutList,
                                                 const QString& runningApplication, const QStringList& accessRoots,
                                                 bool checkoutsArePartial, const ScanEnvironment& environment)
{
    const Clock& clock = environment.clock ? *environment.clock : SystemClock::shared();
    const Cancellation* cancellation = environment.cancellation;
    // Resolved once here, because derivedDataCandidates gives up on a path with a link in it and
    // the relative paths below are cut off at this prefix.
    const QString home = canonicalPath(homeURL);

    // Checkouts by root path, the first of a root winning, in root order.
    std::map<QString, ViduzaStorageCheckout> byRoot;
    for (const auto& checkout : checkoutList)
        byRoot.try_emplace(checkout.root, checkout);
    QList<ViduzaStorageCheckout> checkouts;
    for (const auto& [root, checkout] : byRoot)
        checkouts.append(checkout);
    ViduzaStorageCheckout::sortByRootPath(checkouts);
    bool buildOutputsPartial = checkoutsArePartial;

    std::map<QString, Candidate> worktreeCandidates;
    if (!checkouts.isEmpty()) {
        QStringList bookmarkTexts;
        QSet<QString> seen;
        for (const QString& root : QStringList{home} + accessRoots) {
            const QString clean = standardizedPath(root);
            if (seen.contains(clean))
                continue;
            seen.insert(clean);
            if (auto bookmark = createBookmark(clean))
                bookmarkTexts.append(QString::fromLatin1(base64Encode(bookmark.value())));
        }
        // The base64 alphabet has no colon, so the joined text can be split again without doubt.
        // Roots for which no bookmark could be made are left out.
        const QString bookmarks = bookmarkTexts.join(QLatin1Char(':'));
        ViduzaWorktreeOutputDiscovery::Options options;
        options.gitExecutable = environment.gitExecutable;
        options.cancellation = cancellation;
        for (const auto& checkout : checkouts) {
            if (cancelled(cancellation))
                break;
            const auto found = ViduzaWorktreeOutputDiscovery::outputs(checkout.root, runningApplication, bookmarks, options);
            for (const auto& output : found.outputs) {
                Candidate c{output.path, outputName(output.kind), checkout, output.kind, output.protections};
                worktreeCandidates[output.path] = c;
            }
            buildOutputsPartial = buildOutputsPartial || found.isIncomplete;
        }
    }
    const auto derived = derivedDataCandidates(home, checkouts, runningApplication, cancellation);
    // Comes after the worktree outputs, so for a path found both ways the DerivedData attribution
    // is the one kept.
    for (const auto& candidate : derived)
        worktreeCandidates[candidate.path] = candidate;
    const qsizetype attributedDerivedData = derived.size();

    const WalkResult walk = discoverDevelopmentOutputs(home, cancellation, clock, environment.walkLimits);

    const ViduzaStorageLocationRoots roots =
        environment.locationRoots ? *environment.locationRoots : ViduzaStorageLocationRoots::fromEnvironment(home);
    ViduzaStorageSnapshot snapshot;
    for (const ViduzaStorageCategory category : viduza_storage_category::shownCases()) {
        std::map<QString, Candidate> candidates;
        QStringList order;
        // A path added again keeps its place in `order` but takes the later name.
        auto addLocation = [&](const QString& name, const QString& path) {
            if (!candidates.count(path))
                order.append(path);
            candidates[path] = Candidate{path, name, std::nullopt, std::nullopt, std::nullopt};
        };
        for (const auto& known : viduza_storage_category::knownLocations(category))
            addLocation(known.name, roots.pathOf(known));
        if (const auto it = walk.locations.find(category); it != walk.locations.end()) {
            for (const auto& found : it->second)
                addLocation(found.name, standardizedPath(home + QLatin1Char('/') + found.relativePath));
        }

        std::map<QString, std::unordered_set<std::string>> exclusions;
        if (category == ViduzaStorageCategory::buildOutputs) {
            mergeCandidates(candidates, worktreeCandidates);
            // The merged candidates are not in `order` yet, so it is rebuilt from the map. Sorting
            // also puts a folder before what lies inside it, and a hard-linked file is counted
            // with the first path that reaches it.
            order.clear();
            for (const auto& [path, candidate] : candidates)
                order.append(path); // ascending string order
            // Keeps nested candidates from being counted twice by excluding each from its nearest
            // candidate ancestor. With "/h/d", "/h/d/p" and "/h/d/p/x", p is excluded from d and x
            // from p. The search can stop at the nearest one, because the measurement of d does
            // not enter p and so does not reach x.
            for (const auto& [path, candidate] : candidates) {
                QString parent = path;
                while (true) {
                    const qsizetype slash = parent.lastIndexOf(QLatin1Char('/'));
                    if (slash < 0)
                        break;
                    parent = slash == 0 ? QStringLiteral("/") : parent.left(slash);
                    if (parent == QLatin1String("/") || parent.isEmpty())
                        break;
                    if (candidates.count(parent)) {
                        exclusions[parent].insert(encoded(path));
                        break;
                    }
                }
            }
        }

        ViduzaStorageReading reading;
        reading.category = category;
        IdentitySet identities;
        static const std::unordered_set<std::string> noExclusions;
        for (const QString& path : order) {
            if (cancelled(cancellation))
                continue;
            const Candidate& candidate = candidates.at(path);
            struct stat st {};
            // A plain location that does not exist is left out of the reading. One that belongs to
            // a checkout is kept and appears with 0 bytes and an error, as does a path that fails
            // for another reason. errno is tested right after the failed lstat, before another
            // call can change it.
            if (::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT && !candidate.checkout)
                continue;
            // In other categories each location is measured on its own, so a file linked into two
            // of them counts in both. Build outputs keep the set, and the second sighting adds
            // nothing.
            if (category != ViduzaStorageCategory::buildOutputs)
                identities.clear();
            const bool inWorktree = candidate.checkout.has_value();
            MeasureLimits limits;
            // The time starts anew for each location, so a slow one does not use up the share of
            // the next. Outputs of a checkout get the larger allowance of time and entries.
            limits.deadline = clock.monotonic() + (inWorktree ? std::chrono::seconds(20) : std::chrono::seconds(4));
            limits.entryLimit = inWorktree ? 1'000'000 : 80'000;
            const auto exclusion = exclusions.find(path);
            const Measurement m = measure(path, limits, exclusion == exclusions.end() ? noExclusions : exclusion->second,
                                          identities, cancellation, clock);
            ViduzaStorageSourceReading source;
            source.name = candidate.name;
            // Once projects have been attributed to checkouts they are measured as sources of
            // their own, so the plain location of this name stands for the remainder.
            if (!inWorktree && candidate.name == QLatin1String("Xcode DerivedData") && attributedDerivedData > 0)
                source.name = QStringLiteral("Other Xcode DerivedData");
            source.relativePath = relativeTo(path, home).value_or(path);
            source.bytes = m.bytes;
            source.isPartial = m.isPartial;
            source.hasError = m.hasError;
            if (candidate.checkout) {
                source.checkoutPath = candidate.checkout->root;
                source.repository = candidate.checkout->repository;
                source.checkoutRelativePath = relativeTo(path, candidate.checkout->root);
            }
            source.outputKind = candidate.kind;
            source.protections = candidate.protections;
            // An overflowed measurement carries the largest 64-bit value, so a plain addition of a
            // further source could overflow.
            reading.bytes = saturatingAdd(reading.bytes, source.bytes);
            reading.isPartial = reading.isPartial || source.isPartial || source.hasError;
            reading.sources.append(std::move(source));
        }
        // After a cancellation the remaining locations are skipped, yet each shown category still
        // gets a reading, marked partial.
        if (cancelled(cancellation))
            reading.isPartial = true;
        if (category == ViduzaStorageCategory::buildOutputs && buildOutputsPartial)
            reading.isPartial = true;
        // The development walk records locations for these two categories alone, so its gaps do
        // not affect the others.
        if ((category == ViduzaStorageCategory::buildOutputs || category == ViduzaStorageCategory::githubRunners) && walk.isPartial)
            reading.isPartial = true;
        snapshot.readings.append(std::move(reading));
    }
    // Taken after the measurements, so the snapshot's age counts from the end of the scan.
    snapshot.scannedAt = ViduzaStorageSnapshot::scannedAtFromEpochMilliseconds(clock.nowEpochMilliseconds());
    // A supplied source of the figure takes precedence over the real disk query. If that query
    // yields nothing, the field keeps its initial value.
    if (environment.diskUsedBytes) {
        snapshot.diskUsedBytes = environment.diskUsedBytes();
    } else if (const auto usage = VelmoraTidewardenDiskUsage::current()) {
        snapshot.diskUsedBytes = usage->usedBytes;
    }
    return snapshot;
}

} // namespace velmora
