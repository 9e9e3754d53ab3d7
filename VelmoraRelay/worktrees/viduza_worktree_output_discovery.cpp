/*
 * Lists the existing build-output folders of one checkout, with a kind and protections for each.
 * outputs() drives the rest: it fetches git's tracked files, parseListing turns them into project
 * folders by family and a set of tracked paths, and walkForMarkers adds project folders when that
 * listing is unusable. For each project folder it builds a map of candidate names, resolves them
 * on disk with resolveBelow and attaches protections. The root's device number confines the walk
 * and the resolving to one file system. Parsing must come first, because the usable flag decides
 * the walk, the incomplete mark and one protection.
 */
#include "VelmoraRelay/worktrees/viduza_worktree_output_discovery.h"

#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/child_process.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include <boost/json/value.hpp>

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <vector>

namespace velmora {

namespace {

using Family = ViduzaWorktreeOutputDiscovery::Family;

bool discoveryCancelled(const Cancellation* cancellation) { return cancellation && cancellation->isCancelled(); }

// Lookup is by exact, case-sensitive file name. Native adds no output names of its own in
// outputs(), so a CMakeLists.txt just makes its folder one that is searched for the general names.
const std::map<QString, Family>& markerFiles()
{
    // Built on the first call and shared afterwards. The initialisation of a function-local static
    // is thread-safe, and the table is const, so references and iterators into it stay valid.
    static const std::map<QString, Family> table = {
        {QStringLiteral("package.json"), Family::web},      {QStringLiteral("tsconfig.json"), Family::web},
        {QStringLiteral("turbo.json"), Family::web},        {QStringLiteral("turbo.jsonc"), Family::web},
        {QStringLiteral("wrangler.json"), Family::web},     {QStringLiteral("wrangler.jsonc"), Family::web},
        {QStringLiteral("wrangler.toml"), Family::web},     {QStringLiteral("pubspec.yaml"), Family::flutter},
        {QStringLiteral("Package.swift"), Family::native},  {QStringLiteral("CMakeLists.txt"), Family::native},
        {QStringLiteral("Cargo.toml"), Family::cargo},      {QStringLiteral("pom.xml"), Family::java},
        {QStringLiteral("settings.gradle"), Family::java},  {QStringLiteral("settings.gradle.kts"), Family::java},
        {QStringLiteral("build.gradle"), Family::java},     {QStringLiteral("build.gradle.kts"), Family::java},
    };
    return table;
}

// Names looked for in each project folder whatever its family. outputs() puts them into its map
// first, so a family's entry for the same name replaces the kind given here.
const std::vector<std::pair<QString, ViduzaBuildOutputKind>>& outputFolders()
{
    static const std::vector<std::pair<QString, ViduzaBuildOutputKind>> table = {
        {QStringLiteral("DerivedData"), ViduzaBuildOutputKind::derivedData},
        {QStringLiteral(".build"), ViduzaBuildOutputKind::nativeBuild},
        {QStringLiteral("build"), ViduzaBuildOutputKind::nativeBuild},
        {QStringLiteral("out"), ViduzaBuildOutputKind::staging},
        {QStringLiteral("dist"), ViduzaBuildOutputKind::staging},
        {QStringLiteral("output"), ViduzaBuildOutputKind::staging},
        {QStringLiteral("outputs"), ViduzaBuildOutputKind::staging},
        {QStringLiteral(".release-work"), ViduzaBuildOutputKind::staging},
        {QStringLiteral(".release-evidence"), ViduzaBuildOutputKind::releaseEvidence},
    };
    return table;
}

// dist and out also stand in outputFolders() as staging; in a web project they end up as webBuild
// because these names are written to the map later.
const QStringList& webOutputFolders()
{
    static const QStringList names = {QStringLiteral("dist"),   QStringLiteral("out"),         QStringLiteral(".next"),
                                      QStringLiteral(".nuxt"),  QStringLiteral(".output"),     QStringLiteral(".svelte-kit"),
                                      QStringLiteral(".vinext"), QStringLiteral(".wrangler")};
    return names;
}

// Folder names that the walk does not enter and recordMarker does not accept as a parent. The
// names of both output tables are included, so a generated dist/package.json does not turn dist
// into a project folder.
const QSet<QString>& skippedFolders()
{
    static const QSet<QString> names = [] {
        QSet<QString> s;
        for (const auto& [name, kind] : outputFolders())
            s.insert(name);
        for (const auto& name : webOutputFolders())
            s.insert(name);
        for (const char* name : {".git", "node_modules", "Pods", "vendor", ".venv", "venv", ".gradle", ".turbo", ".cache",
                                 ".yarn", ".pnpm", ".swiftpm", ".dart_tool", "target", "__pycache__"})
            s.insert(QString::fromLatin1(name));
        return s;
    }();
    return names;
}

// Decides whether tracked paths and output names are compared as written or in lower case. A root
// that cannot be opened or queried counts as insensitive, which errs towards protection: with a
// tracked Build/a.txt, a found build is then marked as tracked.
bool caseSensitiveVolume(const QString& root)
{
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool sensitive = true;
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) {
        sensitive = false;
    } else if (fs.f_type == MSDOS_SUPER_MAGIC || fs.f_type == 0x2011BAB0 /* exFAT */) {
        sensitive = false;
    } else {
        // Case folding is a flag on a single directory, so the root's own flag is tested. File
        // systems that do not support the request make the ioctl fail and stay case-sensitive
        // here.
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL))
            sensitive = false;
    }
    ::close(fd);
    return sensitive;
}

// unusable is an ordinary miss, such as an absent folder, a link or another device, and the caller
// passes over it. failed means an unexpected lstat error, such as denied permission: a folder may
// exist unseen, so the caller marks the result incomplete.
enum class Resolve { ok, unusable, failed };

// Appends the "/"-separated pieces to `base` one by one; every step must be a real folder on
// `device`.
Resolve resolveBelow(const QString& base, const QString& relative, dev_t device, QString& out)
{
    // An empty relative path runs no step and yields base itself, which is how the root project
    // resolves. With base /w and packages/app, the loop checks /w/packages and then
    // /w/packages/app.
    QString current = base;
    for (const QString& piece : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String(".") || piece == QLatin1String(".."))
            return Resolve::unusable;
        current = current == QLatin1String("/") ? QLatin1Char('/') + piece : current + QLatin1Char('/') + piece;
        struct stat st {};
        if (::lstat(QFile::encodeName(current).constData(), &st) != 0)
            return (errno == ENOENT || errno == ENOTDIR) ? Resolve::unusable : Resolve::failed;
        // lstat does not follow links, so a link to a folder fails the folder test just as a plain
        // file does. out is written only after the last step has passed.
        if (!S_ISDIR(st.st_mode) || st.st_dev != device)
            return Resolve::unusable;
    }
    out = current;
    return Resolve::ok;
}

} // namespace

// Brings a configured path into relative form with single slashes: ./dist//types/ becomes
// dist/types. A "." is dropped only at the front; a/./b is refused, and so is a/../b, although it
// would stay inside the folder.
std::optional<QString> ViduzaWorktreeOutputDiscovery::normalizedOutputPath(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return std::nullopt;
    QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    while (!pieces.isEmpty() && pieces.first() == QLatin1String("."))
        pieces.removeFirst();
    if (pieces.isEmpty())
        return std::nullopt;
    for (const QString& piece : pieces) {
        if (piece == QLatin1String(".") || piece == QLatin1String("..") || piece == QLatin1String(".git"))
            return std::nullopt;
    }
    // Dependency folders are refused at the front only: vendor/out gives nothing, while lib/vendor
    // passes.
    const QString& first = pieces.first();
    if (first == QLatin1String("node_modules") || first == QLatin1String("vendor") || first == QLatin1String("Pods"))
        return std::nullopt;
    return pieces.join(QLatin1Char('/'));
}

// A missing file, bad syntax and a top-level array all give the same empty result, and outputs()
// then goes without the configured folder.
std::optional<boost::json::value> ViduzaWorktreeOutputDiscovery::readJSONObject(const QString& name, const QString& folder)
{
    // Not through a link, a regular file, within the size limit, read without blocking.
    const auto bytes = readFile(folder + QLatin1Char('/') + name, jsonFileByteLimit);
    if (!bytes)
        return std::nullopt;
    json::ParseOptions options;
    options.allowComments = true;
    options.allowTrailingCommas = true;
    auto parsed = json::parse(bytes.value(), options);
    if (!parsed || !parsed.value().is_object())
        return std::nullopt;
    return std::move(parsed.value());
}

// Files the marker's family under its parent folder: packages/app/package.json adds web to
// packages/app, and a marker at the top goes to the empty key, the root. The value is a set, so
// one folder can collect several families.
void ViduzaWorktreeOutputDiscovery::recordMarker(const QString& path, Families& into)
{
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return;
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        if (skippedFolders().contains(pieces[i]) || pieces[i] == QLatin1String(".."))
            return;
    }
    const QString& last = pieces.last();
    if (const auto it = markerFiles().find(last); it != markerFiles().end()) {
        into[pieces.mid(0, pieces.size() - 1).join(QLatin1Char('/'))].insert(it->second);
    } else if (last == QLatin1String("project.pbxproj") && pieces.size() >= 2
               && pieces[pieces.size() - 2].endsWith(QLatin1String(".xcodeproj"))) {
        // The marker lies inside the bundle, so two pieces are dropped:
        // ios/App.xcodeproj/project.pbxproj records ios.
        into[pieces.mid(0, pieces.size() - 2).join(QLatin1Char('/'))].insert(Family::native);
    }
}

ViduzaWorktreeOutputDiscovery::Listing ViduzaWorktreeOutputDiscovery::parseListing(const std::optional<QByteArray>& bytes,
                                                                                   bool caseSensitive)
{
    Listing listing;
    // Creates the root's entry with no family, so the general output names are looked for there
    // even without a marker or a listing.
    listing.families[QString()];
    // With -z each path ends in a NUL, so a missing last one means a cut-off listing. Empty output
    // counts as unusable too, which covers a checkout that tracks nothing.
    if (!bytes || bytes->isEmpty() || !bytes->endsWith('\0')) {
        listing.usable = false;
        return listing;
    }
    for (const QByteArray& raw : bytes->split('\0')) {
        if (raw.isEmpty())
            continue;
        // One undecodable path makes the listing unusable, because an output holding that file
        // could not be recognised as tracked. The loop goes on, so the other paths still add
        // families and tracked entries.
        if (!QUtf8StringView(raw).isValidUtf8()) {
            listing.usable = false;
            continue;
        }
        const QString path = QString::fromUtf8(raw);
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (markerFiles().count(name) || name == QLatin1String("project.pbxproj"))
            recordMarker(path, listing.families);
        // Stores the path and its parents, so one lookup tells whether a folder holds tracked
        // files: app/dist/a.js adds app/dist/a.js, app/dist and app.
        QString tracked = caseSensitive ? path : path.toLower();
        while (!tracked.isEmpty()) {
            // A stored path had its parents stored with it, so the climb can end here.
            if (listing.trackedPaths.contains(tracked))
                break;
            listing.trackedPaths.insert(tracked);
            const qsizetype slash = tracked.lastIndexOf(QLatin1Char('/'));
            if (slash <= 0)
                break;
            tracked = tracked.left(slash);
        }
    }
    return listing;
}

// Runs git under one deadline and returns its complete output or nothing. Too much output, a
// time-out, a cancellation and a non-zero exit all discard what was read, because a partial
// listing would make tracked outputs look untracked.
std::optional<QByteArray> ViduzaWorktreeOutputDiscovery::trackedFileListing(const QString& root, const QString& rootBookmarks,
                                                                           const Options& options)
{
    // .git may be a folder or, as in a linked worktree, a regular file.
    struct stat st {};
    if (::lstat(QFile::encodeName(root + QStringLiteral("/.git")).constData(), &st) != 0
        || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return std::nullopt;
    if (options.gitExecutable.isEmpty() || ::access(QFile::encodeName(options.gitExecutable).constData(), X_OK) != 0)
        return std::nullopt;
    // The parent becomes git's ceiling below, so an unusable .git here does not send git upwards
    // to list an enclosing repository. /a/b gives /a, and /b gives /.
    const qsizetype slash = root.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash <= 0 ? QStringLiteral("/") : root.left(slash);
    ChildProcess::Options spawn;
    spawn.executable = options.gitExecutable;
    spawn.arguments = {QStringLiteral("--no-optional-locks"), QStringLiteral("-C"), root, QStringLiteral("ls-files"),
                       QStringLiteral("--cached"), QStringLiteral("--full-name"), QStringLiteral("-z")};
    spawn.environment = QStringList{
        QStringLiteral("PATH=/usr/bin:/bin"),
        QStringLiteral("GIT_CONFIG_NOSYSTEM=1"),
        QStringLiteral("GIT_CONFIG_GLOBAL=/dev/null"),
        QStringLiteral("GIT_CONFIG_COUNT=2"),
        QStringLiteral("GIT_CONFIG_KEY_0=core.fsmonitor"),
        QStringLiteral("GIT_CONFIG_VALUE_0=false"),
        QStringLiteral("GIT_CONFIG_KEY_1=core.hooksPath"),
        QStringLiteral("GIT_CONFIG_VALUE_1=/dev/null"),
        QStringLiteral("GIT_NO_LAZY_FETCH=1"),
        QStringLiteral("GIT_ALLOW_PROTOCOL="),
        QStringLiteral("GIT_TERMINAL_PROMPT=0"),
        QStringLiteral("GIT_OPTIONAL_LOCKS=0"),
        QStringLiteral("GIT_CEILING_DIRECTORIES=") + parent,
        QStringLiteral("VELMORA_TIDEWARDEN_ROOT_BOOKMARKS=") + rootBookmarks,
        QStringLiteral("LC_ALL=C"),
    };
    spawn.errorOutput = ChildProcess::ErrorOutput::discarded;
    // Standard input on a pipe closed at once: the child reads end of file, as from the null device.
    spawn.pipeInput = true;
    auto launched = ChildProcess::spawn(spawn);
    if (!launched)
        return std::nullopt;
    std::unique_ptr<ChildProcess> child = std::move(launched.value());
    child->closeInput();
    const auto deadline = std::chrono::steady_clock::now() + options.gitTimeLimit;
    QByteArray collected;
    auto fail = [&]() -> std::optional<QByteArray> {
        child->signalGroup(SIGKILL);
        child->stop(std::chrono::milliseconds(0));
        return std::nullopt;
    };
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{child->outputFd(), POLLIN, 0};
        // Waits in slices of 100 ms, so a cancellation is noticed while git is silent and not just
        // at the deadline.
        const int ready = ::poll(&pfd, 1, 100);
        if (ready < 0) {
            if (errno == EINTR && !discoveryCancelled(options.cancellation))
                continue;
            return fail();
        }
        if (ready == 0) {
            if (discoveryCancelled(options.cancellation))
                return fail();
            continue;
        }
        const auto read = child->readOutput(collected, listingByteLimit);
        if (read == ChildProcess::OutputRead::overLimit)
            return fail();
        if (read == ChildProcess::OutputRead::ended) {
            // End of output is not yet success: git must also exit with status 0 in the time that
            // is left. The max turns a deadline that has just passed into a wait of 0.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (child->waitForExit(std::max(left, std::chrono::milliseconds(0))) && child->exitStatus() == 0) {
                child->stop(std::chrono::milliseconds(0));
                return collected;
            }
            return fail();
        }
        if (discoveryCancelled(options.cancellation))
            return fail();
    }
    return fail();
}

// Bounded by depth, entry count and time, and keeps the markers met before a limit. It does not
// report stopping early, as outputs() already marks the result incomplete whenever it walks.
void ViduzaWorktreeOutputDiscovery::walkForMarkers(const QString& root, dev_t device, Families& into,
                                                   const Cancellation* cancellation)
{
    const auto start = std::chrono::steady_clock::now();
    std::int64_t number = 0;
    bool stop = false;
    // Depth-first, preorder, as a directory enumerator visits.
    std::function<void(const QString&, const QString&, int)> visit = [&](const QString& folder, const QString& relative, int depth) {
        DIR* dir = ::opendir(QFile::encodeName(folder).constData());
        if (!dir)
            return;
        while (!stop) {
            const dirent* entry = ::readdir(dir);
            if (!entry)
                break;
            const char* raw = entry->d_name;
            if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0')))
                continue;
            // The clock is read at entry 0, 128, 256 and so on, while the count and the
            // cancellation are checked each time. The limits hold for the whole recursion, not per
            // folder.
            if (number >= 8000 || discoveryCancelled(cancellation)
                || (number % 128 == 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(400))) {
                // The flag also ends the loops of the outer visits, and each of them still reaches
                // its closedir.
                stop = true;
                break;
            }
            ++number;
            const QString name = QFile::decodeName(raw);
            const QString path = folder + QLatin1Char('/') + name;
            const QString childRelative = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
            // Tested before lstat and before any descent, so a large node_modules costs one entry
            // of the budget.
            if (skippedFolders().contains(name))
                continue;
            struct stat st {};
            if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || st.st_dev != device || S_ISLNK(st.st_mode))
                continue;
            if (S_ISDIR(st.st_mode)) {
                struct stat git {};
                // The root has depth 0, so folders are read down to depth 7. A subfolder with its
                // own .git is a separate checkout and is left out with its markers.
                if (depth + 1 > 7 || name.endsWith(QLatin1String(".xcodeproj"))
                    || ::lstat(QFile::encodeName(path + QStringLiteral("/.git")).constData(), &git) == 0)
                    continue;
                visit(path, childRelative, depth + 1);
            } else if (S_ISREG(st.st_mode) && markerFiles().count(name)) {
                recordMarker(childRelative, into);
            }
        }
        ::closedir(dir);
    };
    visit(root, QString(), 0);
}

ViduzaWorktreeOutputDiscovery::Result ViduzaWorktreeOutputDiscovery::outputs(const QString& rootPath,
                                                                             const std::optional<QString>& runningApplication,
                                                                             const QString& rootBookmarks, const Options& options)
{
    Result result;
    const QString root = standardizedPath(rootPath);
    struct stat rootStat {};
    if (::lstat(QFile::encodeName(root).constData(), &rootStat) != 0 || !S_ISDIR(rootStat.st_mode)) {
        result.isIncomplete = true;
        return result;
    }
    const bool caseSensitive = caseSensitiveVolume(root);
    Listing listing = parseListing(trackedFileListing(root, rootBookmarks, options), caseSensitive);
    if (!listing.usable)
        walkForMarkers(root, rootStat.st_dev, listing.families, options.cancellation);
    std::optional<QString> application;
    if (runningApplication)
        application = canonicalPath(*runningApplication);
    // Set however much the walk found, since the walk is bounded and cannot tell which files are
    // tracked.
    result.isIncomplete = !listing.usable;

    for (const auto& [relative, families] : listing.families) {
        // Outputs found so far are kept; the flag says that folders were left unexamined.
        if (discoveryCancelled(options.cancellation)) {
            result.isIncomplete = true;
            break;
        }
        QString folder;
        const Resolve resolved = resolveBelow(root, relative, rootStat.st_dev, folder);
        if (resolved == Resolve::failed)
            result.isIncomplete = true;
        if (resolved != Resolve::ok)
            continue;
        // Keyed by name, so a later assignment replaces an earlier kind and each name is probed
        // once per project folder. A web project whose outDir is build gets webBuild for it
        // instead of nativeBuild.
        std::map<QString, ViduzaBuildOutputKind> names;
        for (const auto& [name, kind] : outputFolders())
            names[name] = kind;
        if (families.count(Family::web)) {
            for (const auto& name : webOutputFolders())
                names[name] = ViduzaBuildOutputKind::webBuild;
            if (const auto config = readJSONObject(QStringLiteral("tsconfig.json"), folder)) {
                const auto* compiler = config->as_object().if_contains("compilerOptions");
                const auto* outDir = compiler && compiler->is_object() ? compiler->as_object().if_contains("outDir") : nullptr;
                if (outDir && outDir->is_string()) {
                    const auto& text = outDir->as_string();
                    if (auto clean = normalizedOutputPath(QString::fromUtf8(text.data(), qsizetype(text.size()))))
                        names[*clean] = ViduzaBuildOutputKind::webBuild;
                }
            }
        }
        if (families.count(Family::flutter))
            names[QStringLiteral(".dart_tool")] = ViduzaBuildOutputKind::intermediates;
        if (families.count(Family::java) || families.count(Family::cargo))
            names[QStringLiteral("target")] = ViduzaBuildOutputKind::nativeBuild;
        for (const auto& [name, kind] : names) {
            QString output;
            const Resolve found = resolveBelow(folder, name, rootStat.st_dev, output);
            if (found == Resolve::failed)
                result.isIncomplete = true;
            if (found != Resolve::ok)
                continue;
            // Must have the form parseListing stored: relative to the root, and in lower case on
            // an insensitive volume. packages/app and dist give packages/app/dist.
            QString key = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
            if (!caseSensitive)
                key = key.toLower();
            Output entry{output, kind, {}};
            if (application && isPathWithin(*application, output))
                entry.protections.append(ViduzaBuildOutputProtection::runningApplication);
            if (listing.trackedPaths.contains(key))
                entry.protections.append(ViduzaBuildOutputProtection::trackedFiles);
            // Without a usable listing a missing match proves nothing. Both tracking protections
            // can stand together when the listing was partly readable.
            if (!listing.usable)
                entry.protections.append(ViduzaBuildOutputProtection::trackingUnknown);
            // Names are tested besides kinds because a web project changes the kind: its out is
            // webBuild yet still gets this protection, while its dist does not.
            if (kind == ViduzaBuildOutputKind::staging || kind == ViduzaBuildOutputKind::releaseEvidence
                || name == QLatin1String(".wrangler") || name == QLatin1String("build") || name == QLatin1String("out"))
                entry.protections.append(ViduzaBuildOutputProtection::reviewContents);
            result.outputs.append(std::move(entry));
        }
    }
    std::sort(result.outputs.begin(), result.outputs.end(), [](const Output& a, const Output& b) { return a.path < b.path; });
    return result;
}

} // namespace velmora
