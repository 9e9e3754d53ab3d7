#pragma once

// One run of the scanning tool through the launcher, from a list of folders to the raw bytes of
// its report: a private temporary folder for the report and the diagnostics, the argument vector,
// the environment, the child under a time limit and the cancellation, and the report read under a
// size limit. The report is not interpreted here.

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"
#include "VelmoraRelay/worktrees/tidewarden_scanner_process.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace velmora::tidewarden_scanner {

// A report of exactly this size is still read.
inline constexpr qint64 maxReportBytes = 64 * 1024 * 1024;
// The tail of the diagnostics a failure text is made from, and the longest text kept of it.
inline constexpr qint64 diagnosticsTailBytes = 4096;
inline constexpr qsizetype maxFailureTextCharacters = 450;

struct RunRequest {
    QStringList paths;
    TidewardenScanCancellation* cancellation = nullptr;
    TidewardenProgressHandler progress;
    bool verify = false;
    // None: the probe's time limit.
    std::optional<double> timeout;
    bool includeSizes = false;
    std::optional<int> maxDepth;
    // The folders handed to the launcher; none: the paths.
    std::optional<QStringList> bookmarkRoots;
};

// "scan", the paths, "--json", "--buckets", "--concurrency", "1", then "--sizes", "--max-depth" N,
// "--progress" or "--no-progress", "--no-squash-detect", "--no-detect-owners"; or "verify", the
// path, "--json", "--concurrency", "1".
QStringList argumentVector(const RunRequest& request);

struct EnvironmentInputs {
    // The application's own environment.
    QHash<QString, QString> inherited;
    QString launcherPath;
    QString gitExecutable;
    // Colon-joined Base64 bookmarks of the granted folders.
    QString rootBookmarks;
    // The current user's home folder in the user database; empty when it has none.
    QString passwdHome;
};

// The inherited environment with PATH extended (the launcher's folder, git's folder,
// "/usr/local/bin", then the inherited PATH), GIT_OPTIONAL_LOCKS=0, GIT_TERMINAL_PROMPT=0,
// GH_PROMPT_DISABLED=1 and the bookmarks. GIT_CONFIG_GLOBAL is set to the user database home's
// ".gitconfig" only when $HOME names another folder and that file is readable: otherwise git finds
// the user's configuration itself, including $XDG_CONFIG_HOME/git/config. Sorted by name.
std::vector<std::pair<QString, QString>> scannerEnvironment(const EnvironmentInputs& inputs);

// The folder the run's temporary folder is made in: $XDG_RUNTIME_DIR, else $TMPDIR, else "/tmp".
QString temporaryParentDirectory();

// "exit <status>", with ": " and the first 450 characters of the diagnostics tail that are not
// progress lines, when there are any.
QString exitText(int status, const QString& diagnosticsPath);

// The whole run. Errors are the probe's; file-system failures of preparing or reading the run are
// launchFailed or scanFailed with the system's text.
Expected<QByteArray, GitTidewardenProbe::ProbeError> runScanner(const GitTidewardenProbe& probe, const RunRequest& request);

} // namespace velmora::tidewarden_scanner
