#pragma once

// One child process of a scanner run: the launcher in a process group of its own, standard input
// from the null device, standard output into the report file, standard error into the diagnostics
// file or, when progress is wanted, through a pipe that is copied into that file and read for
// progress lines. The time limit and the cancellation stop the whole group.

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

using TidewardenProgressHandler = std::function<void(const TidewardenScanProgress&)>;

// The progress a line of the scanning tool's standard error carries, or none.
std::optional<TidewardenScanProgress> parseTidewardenProgressLine(QStringView line);

namespace tidewarden_scanner {

// Bytes of a progress line kept while no line terminator has come; a longer line is dropped.
inline constexpr qsizetype maxProgressLineBytes = 64 * 1024;

struct ProcessRequest {
    QString launcherPath;
    // Without the launcher path.
    QStringList arguments;
    // Names and values, in this order.
    std::vector<std::pair<QString, QString>> environment;
    int standardOutput = -1;
    int diagnostics = -1;
    TidewardenScanCancellation* cancellation = nullptr;
    double timeoutSeconds = 600;
    TidewardenProgressHandler progress;
};

// The system's text for an errno value.
QString systemText(int error);

// A probe error of the given kind.
GitTidewardenProbe::ProbeError failure(GitTidewardenProbe::ProbeError::Kind kind, const QString& message = {});

// Runs the child to its end and gives its exit status (128 plus the signal number when a signal
// ended it). Fails with launchFailed when it cannot be started, scanFailed when it cannot be
// observed (the group is killed first), timedOut or cancelled when it was stopped.
Expected<int, GitTidewardenProbe::ProbeError> runScannerProcess(const ProcessRequest& request);

} // namespace tidewarden_scanner
} // namespace velmora
