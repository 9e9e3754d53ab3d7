/*
 * Prepares and carries out one scanner run and returns the report as raw bytes. runScanner checks
 * its inputs, creates a private folder with a report and a diagnostics file, builds arguments and
 * environment, and passes both descriptors to runScannerProcess. Exit status 0 leads to reading
 * the report; another status becomes an error, for a scan with text taken from the diagnostics.
 * The folder lives as long as the TemporaryOutputs object, so both files must be read before
 * runScanner returns.
 */
#include "VelmoraRelay/worktrees/tidewarden_scanner_run.h"

#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/uuid_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::tidewarden_scanner {

namespace {

using ProbeError = GitTidewardenProbe::ProbeError;

// Asks the user database and not $HOME, so that scannerEnvironment can notice when the two differ.
// pw_dir points into the local buffer, so it is converted to a QString before the return. A failed
// lookup or a user without an entry gives an empty string.
QString passwdHomeDirectory()
{
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return QFile::decodeName(result->pw_dir);
    return {};
}

// Links are followed, so a link to a program counts. The regular-file test matters because a
// directory may also pass the X_OK check.
bool isExecutableFile(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    return ::stat(encoded.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(encoded.constData(), X_OK) == 0;
}

// The run's private folder and its two files, removed with everything in them at the end.
class TemporaryOutputs {
public:
    ~TemporaryOutputs()
    {
        closeFiles();
        // An empty path would make QDir mean the working directory, and its contents would be
        // deleted.
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
    }

    void closeFiles()
    {
        // Setting each descriptor to -1 makes a second call harmless: runScanner closes early and
        // the destructor calls this again, when the old numbers may belong to other files.
        for (int* fd : {&report, &diagnostics}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    QString folder;
    int report = -1;
    int diagnostics = -1;
};

// O_EXCL makes the call fail when the name already exists, so nothing that is already there is
// written to. Mode 0600 keeps the file to the current user, and the result is -1 on failure.
int createPrivateFile(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Reads the file through one descriptor, so the type check, the size check and the bytes concern
// the same file. An empty file gives an empty array, not an error.
Expected<QByteArray, ProbeError> readReport(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return unexpected(failure(ProbeError::Kind::scanFailed, systemText(errno)));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = errno ? errno : EINVAL;
        ::close(fd);
        return unexpected(failure(ProbeError::Kind::scanFailed, systemText(error)));
    }
    const QString tooLarge = QStringLiteral("The scanner report exceeded 64 MiB; choose narrower scan directories.");
    // Refuses early by the reported size, which also bounds the reserve below. 67108864 bytes
    // pass, 67108865 do not.
    if (info.st_size > maxReportBytes) {
        ::close(fd);
        return unexpected(failure(ProbeError::Kind::scanFailed, tooLarge));
    }
    // Never more than the limit in memory, whatever the size said.
    QByteArray bytes;
    bytes.reserve(qsizetype(info.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved first because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            return unexpected(failure(ProbeError::Kind::scanFailed, systemText(error)));
        }
        if (n == 0)
            break;
        // Checked again before each append because the file may have grown since fstat.
        if (bytes.size() + n > maxReportBytes) {
            ::close(fd);
            return unexpected(failure(ProbeError::Kind::scanFailed, tooLarge));
        }
        bytes.append(chunk, n);
    }
    ::close(fd);
    return bytes;
}

// One folder that cannot be bookmarked fails the whole list, and the error is written just in that
// case. The colon is not in the Base64 alphabet, so the joined text can be split without doubt. An
// empty list gives an empty string and no error.
QString bookmarksOf(const QStringList& folders, ProbeError* error)
{
    QStringList parts;
    for (const QString& folder : folders) {
        auto bookmark = createBookmark(folder);
        if (!bookmark) {
            *error = failure(ProbeError::Kind::launchFailed, bookmark.error().message);
            return {};
        }
        parts.append(QString::fromLatin1(base64Encode(*bookmark)));
    }
    return parts.join(QLatin1Char(':'));
}

} // namespace

QStringList argumentVector(const RunRequest& request)
{
    // Sizes, depth and progress have no effect on these arguments. With no paths, value(0) would
    // yield an empty argument; runScanner makes sure there is exactly one.
    if (request.verify)
        return {QStringLiteral("verify"), request.paths.value(0), QStringLiteral("--json"), QStringLiteral("--concurrency"), QStringLiteral("1")};
    QStringList arguments{QStringLiteral("scan")};
    arguments += request.paths;
    arguments += {QStringLiteral("--json"), QStringLiteral("--buckets"), QStringLiteral("--concurrency"), QStringLiteral("1")};
    if (request.includeSizes)
        arguments += QStringLiteral("--sizes");
    if (request.maxDepth)
        arguments += {QStringLiteral("--max-depth"), QString::number(*request.maxDepth)};
    // Depends on the same handler that makes runScannerProcess open the error pipe, so the tool is
    // asked for progress when somebody reads it.
    arguments += request.progress ? QStringLiteral("--progress") : QStringLiteral("--no-progress");
    arguments += {QStringLiteral("--no-squash-detect"), QStringLiteral("--no-detect-owners")};
    return arguments;
}

std::vector<std::pair<QString, QString>> scannerEnvironment(const EnvironmentInputs& inputs)
{
    QHash<QString, QString> environment = inputs.inherited;
    QStringList path;
    const auto add = [&](const QString& part) {
        if (!part.isEmpty())
            path.append(part);
    };
    // The order decides which program is found first. Launcher "/opt/a/tool", git "/usr/bin/git"
    // and an inherited "/usr/bin::/bin" give "/opt/a:/usr/bin:/usr/local/bin:/usr/bin:/bin":
    // duplicates stay, but empty parts go, since they would mean the working directory.
    add(QFileInfo(inputs.launcherPath).absolutePath());
    add(QFileInfo(inputs.gitExecutable).absolutePath());
    add(QStringLiteral("/usr/local/bin"));
    if (auto inherited = inputs.inherited.constFind(QStringLiteral("PATH")); inherited != inputs.inherited.constEnd()) {
        for (const QString& part : inherited->split(QLatin1Char(':'), Qt::SkipEmptyParts))
            add(part);
    }
    // insert replaces inherited values of the same name, so these settings win over the
    // application's own environment.
    environment.insert(QStringLiteral("PATH"), path.join(QLatin1Char(':')));
    environment.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    environment.insert(QStringLiteral("GH_PROMPT_DISABLED"), QStringLiteral("1"));
    environment.insert(QStringLiteral("VELMORA_TIDEWARDEN_ROOT_BOOKMARKS"), inputs.rootBookmarks);
    const QString home = inputs.inherited.value(QStringLiteral("HOME"));
    // Cleaning both paths makes "/home/u/" and "/home/u" equal. A missing HOME is empty and
    // therefore counts as another folder.
    if (!inputs.passwdHome.isEmpty() && QDir::cleanPath(home) != QDir::cleanPath(inputs.passwdHome)) {
        const QString config = inputs.passwdHome + QStringLiteral("/.gitconfig");
        if (::access(QFile::encodeName(config).constData(), R_OK) == 0)
            environment.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), config);
    }
    std::vector<std::pair<QString, QString>> sorted;
    sorted.reserve(size_t(environment.size()));
    for (auto it = environment.constBegin(); it != environment.constEnd(); ++it)
        sorted.emplace_back(it.key(), it.value());
    // QHash has no fixed iteration order; sorting gives the child the same list for the same
    // inputs.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QString temporaryParentDirectory()
{
    // A value that is unset, relative or not an existing directory is passed over and the next one
    // is tried.
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const QString value = qEnvironmentVariable(name);
        if (value.startsWith(QLatin1Char('/')) && QFileInfo(value).isDir())
            return QDir::cleanPath(value);
    }
    return QStringLiteral("/tmp");
}

// Works on the file's last 4096 bytes and must run while the run's folder still exists. If the
// file cannot be opened or read, or holds nothing but progress lines, the text is just "exit 2"
// for status 2.
QString exitText(int status, const QString& diagnosticsPath)
{
    QByteArray tail;
    bool cut = false;
    const int fd = ::open(QFile::encodeName(diagnosticsPath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        struct stat info {};
        off_t start = 0;
        // For a file of 10000 bytes reading starts at 5904; a file of up to 4096 bytes is read
        // from its beginning.
        if (::fstat(fd, &info) == 0 && info.st_size > diagnosticsTailBytes)
            start = info.st_size - diagnosticsTailBytes;
        tail.resize(diagnosticsTailBytes);
        const ssize_t n = ::pread(fd, tail.data(), size_t(tail.size()), start);
        tail.resize(n > 0 ? qsizetype(n) : 0);
        cut = start > 0;
        ::close(fd);
    }
    QString text = QString::fromUtf8(tail);
    // A cut tail probably starts inside a line, perhaps inside a character, so everything up to
    // the first line break is dropped. Without a break the fragment is kept.
    if (cut) {
        const qsizetype newline = text.indexOf(QLatin1Char('\n'));
        if (newline >= 0)
            text = text.mid(newline + 1);
    }
    QStringList kept;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // Progress lines are in this file because the progress pipe is copied into it whole; they
        // would crowd out the actual message.
        if (line.isEmpty() || parseTidewardenProgressLine(line))
            continue;
        kept.append(line);
    }
    const QString joined = kept.join(QLatin1Char('\n'));
    QString result = QStringLiteral("exit ") + QString::number(status);
    // The limit covers the diagnostics alone; the "exit" prefix comes on top of it.
    if (!joined.isEmpty())
        result += QStringLiteral(": ") + joined.left(maxFailureTextCharacters);
    return result;
}

Expected<QByteArray, ProbeError> runScanner(const GitTidewardenProbe& probe, const RunRequest& request)
{
    if (request.paths.isEmpty())
        return unexpected(failure(ProbeError::Kind::launchFailed, QStringLiteral("No scan directories were configured.")));
    // A launcher set in the probe takes precedence over the search from the application's folder.
    std::optional<QString> launcher = probe.executableURL;
    if (!launcher)
        launcher = GitTidewardenProbe::findExecutable(QCoreApplication::applicationDirPath());
    if (!launcher)
        return unexpected(failure(ProbeError::Kind::executableMissing));
    if (!isExecutableFile(probe.gitExecutable))
        return unexpected(failure(ProbeError::Kind::gitExecutableMissing));

    // Declared before anything is created, so each return below closes the files and removes the
    // folder.
    TemporaryOutputs outputs;
    const QString folder = temporaryParentDirectory() + QStringLiteral("/velmora-tidewarden-") + randomUuidText();
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        return unexpected(failure(ProbeError::Kind::launchFailed, systemText(errno)));
    // Recorded after mkdir has succeeded: a folder that already existed under this name is not
    // ours and must not be removed.
    outputs.folder = folder;
    const QString reportPath = folder + QStringLiteral("/report.json");
    const QString diagnosticsPath = folder + QStringLiteral("/stderr.txt");
    outputs.report = createPrivateFile(reportPath);
    outputs.diagnostics = outputs.report >= 0 ? createPrivateFile(diagnosticsPath) : -1;
    if (outputs.report < 0 || outputs.diagnostics < 0)
        return unexpected(failure(ProbeError::Kind::launchFailed, QStringLiteral("could not create temporary output files")));

    if (request.verify && request.paths.size() != 1)
        return unexpected(failure(ProbeError::Kind::launchFailed, QStringLiteral("Verification requires one exact repository.")));
    const QStringList arguments = argumentVector(request);
    // A runner set in the probe replaces the child process entirely: no bookmarks are made,
    // observeCommand is not called, and its answer is returned as it is.
    if (probe.reportRunner)
        return probe.reportRunner(arguments);

    ProbeError bookmarkError;
    // The paths stand in just when no roots were given; a list that is given but empty stays
    // empty.
    const QString bookmarks = bookmarksOf(request.bookmarkRoots.value_or(request.paths), &bookmarkError);
    // bookmarksOf reports failure with this kind alone. The test relies on a default-constructed
    // ProbeError having a different kind.
    if (bookmarkError.kind == ProbeError::Kind::launchFailed)
        return unexpected(bookmarkError);
    EnvironmentInputs inputs;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& name : system.keys())
        inputs.inherited.insert(name, system.value(name));
    inputs.launcherPath = *launcher;
    inputs.gitExecutable = probe.gitExecutable;
    inputs.rootBookmarks = bookmarks;
    inputs.passwdHome = passwdHomeDirectory();

    ProcessRequest process;
    process.launcherPath = *launcher;
    process.arguments = arguments;
    process.environment = scannerEnvironment(inputs);
    process.standardOutput = outputs.report;
    process.diagnostics = outputs.diagnostics;
    process.cancellation = request.cancellation;
    process.timeoutSeconds = request.timeout.value_or(probe.timeout);
    process.progress = request.progress;

    const auto started = std::chrono::steady_clock::now();
    // Called once on each way out after the child was attempted. On success that is after the
    // report was read, so the reported seconds include the reading.
    const auto observe = [&] {
        if (probe.observeCommand)
            probe.observeCommand(arguments, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    };
    const Expected<int, ProbeError> status = runScannerProcess(process);
    if (!status) {
        observe();
        return unexpected(status.error());
    }
    // The write ends are no longer needed. The files themselves stay, and are opened again by path
    // for the failure text or the report.
    outputs.closeFiles();
    if (*status != 0) {
        observe();
        // A failed verification gets a fixed message; the diagnostics text is used for scans
        // alone. In both cases the report file is not read.
        if (request.verify)
            return unexpected(failure(ProbeError::Kind::scanFailed, QStringLiteral("Live default-branch verification did not complete.")));
        return unexpected(failure(ProbeError::Kind::scanFailed, exitText(*status, diagnosticsPath)));
    }
    // The bytes are in memory before the return removes the folder.
    Expected<QByteArray, ProbeError> report = readReport(reportPath);
    observe();
    return report;
}

} // namespace velmora::tidewarden_scanner
