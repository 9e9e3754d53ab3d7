// The launcher, the scanner process and the scanner run, with real child processes: the built
// git-tidewarden, the real node running the real scanning script, and small shell launchers where
// a test needs the child to misbehave.

#include "VelmoraRelay/worktrees/tidewarden_scanner_process.h"
#include "VelmoraRelay/worktrees/tidewarden_scanner_run.h"

#include "support/process_state.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace velmora {
namespace {

using Kind = GitTidewardenProbe::ProbeError::Kind;

QString launcherPath()
{
    return test::binaryDirectory() + QStringLiteral("/git-tidewarden/git-tidewarden");
}

// Points the run's temporary folders at a folder of the test's own, to see what is left behind.
class RuntimeFolder {
public:
    // The destructor body runs before m_dir is destroyed, so the variable stops pointing at the
    // folder before the folder is deleted. The environment belongs to the whole process, so a test
    // keeps this object alive for as long as its runs may create folders.
    RuntimeFolder()
    {
        m_saved = qgetenv("XDG_RUNTIME_DIR");
        // qgetenv returns an empty array both for an unset variable and for one set to nothing, so
        // this flag tells the two apart. It has to be read before qputenv below sets the variable.
        m_had = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }
    ~RuntimeFolder()
    {
        if (m_had)
            qputenv("XDG_RUNTIME_DIR", m_saved);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    QString path() const { return m_dir.path(); }
    // Hidden is included so that a dot file left by a run counts as a leftover too.
    QStringList leftovers() const { return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
    bool m_had = false;
};

// The body goes behind a /bin/sh line and the file is made executable. WriteOnly truncates, so
// writing the same name again in one folder replaces the earlier script.
QString writeScript(const QTemporaryDir& dir, const QString& name, const QByteArray& body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    // Closed before anyone starts it: Linux refuses to execute a file that is still open for
    // writing, and the buffered bytes must have reached the disk.
    file.close();
    ::chmod(QFile::encodeName(path).constData(), 0755);
    return path;
}

GitTidewardenProbe probeWith(const QString& launcher)
{
    GitTidewardenProbe probe;
    probe.executableURL = launcher;
    probe.identifierKey = QByteArray(32, 'k');
    probe.timeout = 120;
    return probe;
}

// A status of -1 stands for a child that did not exit normally, so it cannot be mistaken for an
// exit code, which is 0 to 255.
struct LauncherRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

LauncherRun runLauncher(const QString& launcher, const QStringList& arguments)
{
    QProcess process;
    process.start(launcher, arguments);
    // -1 means no time limit. Both streams are read only after the end, so they hold the complete
    // output.
    process.waitForFinished(-1);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(), process.readAllStandardError()};
}

TEST(TidewardenLauncher, RefusesEverythingButReadOnlyCommands)
{
    const QByteArray commands = "Viduza supports read-only scan, verify and version commands only\n";
    const QByteArray removal = "Viduza does not authorize file or branch removal\n";
    // The first argument is judged first: a lone --apply gets the message about commands, while
    // the same option behind scan or verify gets the one about removal. Longer spellings such as
    // --apply=all and --yes-really are refused as well, and the position behind the command makes
    // no difference.
    const struct {
        QStringList arguments;
        QByteArray message;
    } cases[] = {
        {{}, commands},
        {{QStringLiteral("--apply")}, commands},
        {{QStringLiteral("remove"), QStringLiteral("/repo")}, commands},
        {{QStringLiteral("scan"), QStringLiteral("--yes")}, removal},
        {{QStringLiteral("verify"), QStringLiteral("/repo"), QStringLiteral("--apply")}, removal},
        {{QStringLiteral("scan"), QStringLiteral("/a"), QStringLiteral("--apply=all")}, removal},
        {{QStringLiteral("scan"), QStringLiteral("/a"), QStringLiteral("--yes-really")}, removal},
        {{QStringLiteral("scan"), QStringLiteral("/a"), QStringLiteral("-y")}, removal},
    };
    for (const auto& c : cases) {
        const LauncherRun run = runLauncher(launcherPath(), c.arguments);
        EXPECT_EQ(run.status, 64) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(run.err, c.message) << c.arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST(TidewardenLauncher, RunsTheScriptBesideItOnNodeWithTheArgumentsUnchanged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(launcherPath(), dir.filePath(QStringLiteral("git-tidewarden"))));
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("git-tidewarden"))).constData(), 0755);
    QFile script(dir.filePath(QStringLiteral("git-tidewarden.js")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script stands in for the real one and prints how it was started. The slice drops node's
    // own path, so the list begins with the script's path. The pid comes last because it differs
    // on each run: the comparison below is by prefix and stops before it.
    script.write("process.stdout.write(JSON.stringify({exec: process.execPath, execArgv: process.execArgv, argv: process.argv.slice(1), pid: process.pid}));\n");
    script.close();
    // Started through a link: the script is found beside the real file.
    const QString link = dir.filePath(QStringLiteral("linked"));
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath(QStringLiteral("git-tidewarden"))).constData(), QFile::encodeName(link).constData()), 0);

    const LauncherRun run = runLauncher(link, {QStringLiteral("scan"), QStringLiteral("/a"), QStringLiteral("--json")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // The launcher resolves the link and its folder, so the expected script path is built from the
    // canonical folder. With a temporary directory that is itself reached through a link, the
    // plain path would not match.
    const QString expected = QStringLiteral("{\"exec\":\"/usr/bin/node\",\"execArgv\":[\"--jitless\",\"--no-expose-wasm\"],\"argv\":[\"%1\",\"scan\",\"/a\",\"--json\"]")
                                 .arg(QDir(dir.path()).canonicalPath() + QStringLiteral("/git-tidewarden.js"));
    EXPECT_TRUE(QString::fromUtf8(run.out).startsWith(expected)) << run.out.toStdString();
}

TEST(TidewardenLauncher, RefusesAnInstallFolderWhosePathIsTooLong)
{
    QTemporaryDir dir;
    // The launcher's own path still fits 1023 characters; the script's path beside it does not.
    QString folder = QDir(dir.path()).canonicalPath();
    // Each round adds a slash and at most 100 letters, which keeps every folder name below the
    // usual limit of 255 bytes. From a start of 20 characters, nine rounds of 101 give 929, and
    // the last adds a slash and 76 letters to reach 1006.
    while (folder.size() < 1006)
        folder += QLatin1Char('/') + QString(std::min<qsizetype>(100, 1006 - folder.size() - 1), QLatin1Char('d'));
    // The exact length matters: 1006 plus the 15 characters of "/git-tidewarden" is 1021, which
    // fits, while 1006 plus the 18 of "/git-tidewarden.js" is 1024, one past the limit. A rename
    // of either file changes this sum.
    ASSERT_EQ(folder.size(), 1006);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString launcher = folder + QStringLiteral("/git-tidewarden");
    ASSERT_TRUE(QFile::copy(launcherPath(), launcher));
    ::chmod(QFile::encodeName(launcher).constData(), 0755);
    const LauncherRun run = runLauncher(launcher, {QStringLiteral("--version")});
    EXPECT_EQ(run.status, 127);
    EXPECT_EQ(run.err, QByteArray("git-tidewarden bundled helper path is too long\n"));
}

TEST(TidewardenProgress, LinesOfTheThreeForms)
{
    // The three numbers of an inventory prefix are read one by one: in ",x,+7" the first two give
    // no value and the third gives 7, and the line is still accepted. The bracket form needs
    // exactly two numbers, so 4/9 gives "4 of 9" and 4/9/12 gives nothing. An OK line needs the
    // middle dot; the text before the dot is dropped, the phase becomes "Finalizing inventory" and
    // the count 1 of 1.
    const struct {
        QString line;
        std::optional<TidewardenScanProgress> expected;
    } cases[] = {
        {QStringLiteral("inventory=3,12,40 | Discovering repositories \u00B7 5 found"),
         TidewardenScanProgress{QStringLiteral("Discovering repositories"), QStringLiteral("5 found"), std::nullopt, std::nullopt, 3, 12, 40}},
        {QStringLiteral("inventory=3,12 | OK done"), std::nullopt},
        {QStringLiteral("inventory=,x,+7 | OK a \u00B7 b"),
         TidewardenScanProgress{QStringLiteral("Finalizing inventory"), QStringLiteral("b"), 1, 1, std::nullopt, std::nullopt, 7}},
        {QStringLiteral("Scanning worktrees [repo] 4/9"), TidewardenScanProgress{QStringLiteral("Scanning worktrees"), QStringLiteral("4 of 9"), 4, 9}},
        {QStringLiteral("  Scanning [a] 4 / 9  "), TidewardenScanProgress{QStringLiteral("Scanning"), QStringLiteral("4 of 9"), 4, 9}},
        {QStringLiteral("Scanning worktrees [repo] 4/9/12"), std::nullopt},
        {QStringLiteral("Discovering repositories [x] y"), std::nullopt},
        {QStringLiteral("Discovering repositories"), TidewardenScanProgress{QStringLiteral("Discovering repositories"), QString()}},
        {QStringLiteral("OK"), std::nullopt},
        {QStringLiteral("OK repo \u00B7 3 worktrees"), TidewardenScanProgress{QStringLiteral("Finalizing inventory"), QStringLiteral("3 worktrees"), 1, 1}},
        {QStringLiteral("warning: something"), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseTidewardenProgressLine(c.line), c.expected) << c.line.toStdString();
}

TEST(TidewardenScannerRun, ArgumentVectors)
{
    // A request with only paths shows the defaults: the paths follow the command directly, and
    // sizes and depth add no arguments.
    tidewarden_scanner::RunRequest scan;
    scan.paths = {QStringLiteral("/r")};
    EXPECT_EQ(tidewarden_scanner::argumentVector(scan),
              (QStringList{"scan", "/r", "--json", "--buckets", "--concurrency", "1", "--no-progress", "--no-squash-detect", "--no-detect-owners"}));
    scan.includeSizes = true;
    scan.maxDepth = 1;
    // The callback does nothing on purpose: its mere presence turns --no-progress into --progress.
    scan.progress = [](const TidewardenScanProgress&) {};
    EXPECT_EQ(tidewarden_scanner::argumentVector(scan), (QStringList{"scan", "/r", "--json", "--buckets", "--concurrency", "1", "--sizes", "--max-depth",
                                                                     "1", "--progress", "--no-squash-detect", "--no-detect-owners"}));
    // A verification takes none of the scan switches, not even one for progress. The exact list
    // matters, since the launcher and script receive it as it is.
    tidewarden_scanner::RunRequest verify;
    verify.verify = true;
    verify.paths = {QStringLiteral("/repo")};
    EXPECT_EQ(tidewarden_scanner::argumentVector(verify), (QStringList{"verify", "/repo", "--json", "--concurrency", "1"}));
}

TEST(TidewardenScannerRun, EnvironmentSetsGitGlobalConfigOnlyForAnotherHome)
{
    QTemporaryDir passwdHome;
    // The file stays empty because only its existence counts here.
    QFile config(passwdHome.filePath(QStringLiteral(".gitconfig")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.close();
    // The environment is a list of pairs, so this returns the first entry of a name and would not
    // notice a second one.
    const auto lookup = [](const std::vector<std::pair<QString, QString>>& environment, const QString& name) -> std::optional<QString> {
        for (const auto& [key, value] : environment) {
            if (key == name)
                return value;
        }
        return std::nullopt;
    };
    tidewarden_scanner::EnvironmentInputs inputs;
    inputs.launcherPath = QStringLiteral("/opt/velmora/bin/git-tidewarden");
    inputs.gitExecutable = QStringLiteral("/usr/bin/git");
    inputs.rootBookmarks = QStringLiteral("a:b");
    inputs.passwdHome = passwdHome.path();
    // The trailing slash makes HOME differ from passwdHome as text while naming the same folder.
    // The check for GIT_CONFIG_GLOBAL below shows that the two still count as one home.
    inputs.inherited = {{QStringLiteral("HOME"), passwdHome.path() + QStringLiteral("/")}, {QStringLiteral("LANG"), QStringLiteral("C")}};

    auto environment = tidewarden_scanner::scannerEnvironment(inputs);
    // Nothing is inherited for PATH in this round, so this is the fixed part alone, with the
    // launcher's folder first.
    EXPECT_EQ(lookup(environment, QStringLiteral("PATH")), QStringLiteral("/opt/velmora/bin:/usr/bin:/usr/local/bin"));
    EXPECT_EQ(lookup(environment, QStringLiteral("GIT_OPTIONAL_LOCKS")), QStringLiteral("0"));
    EXPECT_EQ(lookup(environment, QStringLiteral("GIT_TERMINAL_PROMPT")), QStringLiteral("0"));
    EXPECT_EQ(lookup(environment, QStringLiteral("GH_PROMPT_DISABLED")), QStringLiteral("1"));
    EXPECT_EQ(lookup(environment, QStringLiteral("VELMORA_TIDEWARDEN_ROOT_BOOKMARKS")), QStringLiteral("a:b"));
    EXPECT_EQ(lookup(environment, QStringLiteral("LANG")), QStringLiteral("C"));
    // $HOME is the user's own home: git finds its configuration (and $XDG_CONFIG_HOME/git/config) itself.
    EXPECT_EQ(lookup(environment, QStringLiteral("GIT_CONFIG_GLOBAL")), std::nullopt);

    // HOME now names another folder than passwdHome, so git would look for the user's
    // configuration in the wrong place without GIT_CONFIG_GLOBAL.
    inputs.inherited.insert(QStringLiteral("HOME"), QStringLiteral("/tmp/elsewhere"));
    inputs.inherited.insert(QStringLiteral("PATH"), QStringLiteral("/bin::/usr/bin"));
    environment = tidewarden_scanner::scannerEnvironment(inputs);
    EXPECT_EQ(lookup(environment, QStringLiteral("GIT_CONFIG_GLOBAL")), passwdHome.filePath(QStringLiteral(".gitconfig")));
    // The inherited entries go behind the fixed ones, so they cannot shadow them. The empty entry
    // in "/bin::/usr/bin" is dropped, since an empty PATH entry means the current directory; the
    // repeated /usr/bin stays.
    EXPECT_EQ(lookup(environment, QStringLiteral("PATH")), QStringLiteral("/opt/velmora/bin:/usr/bin:/usr/local/bin:/bin:/usr/bin"));

    // Without a configuration file in the passwd home the variable is left out, even though HOME
    // still points elsewhere.
    ASSERT_TRUE(QFile::remove(passwdHome.filePath(QStringLiteral(".gitconfig"))));
    EXPECT_EQ(lookup(tidewarden_scanner::scannerEnvironment(inputs), QStringLiteral("GIT_CONFIG_GLOBAL")), std::nullopt);
}

TEST(TidewardenScannerRun, ExitTextUsesTheDiagnosticsTailWithoutProgressLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stderr.txt"));
    // The file is closed when the lambda returns, so the bytes are flushed before exitText opens
    // the path. Each call replaces the earlier content.
    const auto write = [&](const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    // Progress lines and blank lines are both dropped, which leaves no text, so the colon goes
    // too.
    write("inventory=1,0,0 | Discovering repositories \302\267 1 found\nScanning worktrees [a] 1/1\n\n");
    EXPECT_EQ(tidewarden_scanner::exitText(3, path), QStringLiteral("exit 3"));
    // The first line is longer than the tail that is read, so only its end would be seen, and that
    // fragment is dropped. The remaining lines are trimmed one by one and joined again with a
    // newline.
    write("first cut line " + QByteArray(5000, 'x') + "\nlast words\n  second  \n");
    EXPECT_EQ(tidewarden_scanner::exitText(1, path), QStringLiteral("exit 1: last words\nsecond"));
    // A single line of 600 bytes is kept even though no newline ends it, and is then shortened to
    // 450 characters.
    write(QByteArray(600, 'e'));
    EXPECT_EQ(tidewarden_scanner::exitText(2, path), QStringLiteral("exit 2: ") + QString(450, QLatin1Char('e')));
    // A diagnostics file that cannot be opened gives the bare status, the same as one without
    // useful text.
    EXPECT_EQ(tidewarden_scanner::exitText(4, dir.filePath(QStringLiteral("missing"))), QStringLiteral("exit 4"));
}

TEST(TidewardenScannerRun, FailuresBeforeTheStartLeaveNothingBehind)
{
    RuntimeFolder runtime;
    GitTidewardenProbe probe = probeWith(launcherPath());
    tidewarden_scanner::RunRequest request;
    EXPECT_EQ(tidewarden_scanner::runScanner(probe, request).error().message, QStringLiteral("No scan directories were configured."));
    // From here on the request has two paths and verify set, which is valid for neither of the
    // remaining calls.
    request.paths = {QStringLiteral("/a"), QStringLiteral("/b")};
    request.verify = true;
    const auto twoPaths = tidewarden_scanner::runScanner(probe, request);
    EXPECT_EQ(twoPaths.error(), (GitTidewardenProbe::ProbeError{Kind::launchFailed, QStringLiteral("Verification requires one exact repository.")}));
    // The request still carries its two paths, yet the error is about git: the executable is
    // checked before the number of paths.
    probe.gitExecutable = QStringLiteral("/nonexistent/git");
    EXPECT_EQ(tidewarden_scanner::runScanner(probe, request).error().kind, Kind::gitExecutableMissing);
    EXPECT_TRUE(runtime.leftovers().isEmpty()) << runtime.leftovers().join(u' ').toStdString();
}

TEST(TidewardenScannerRun, AReportRunnerReplacesTheChild)
{
    RuntimeFolder runtime;
    // The launcher does not exist, so the run can succeed only if no child is started.
    GitTidewardenProbe probe = probeWith(QStringLiteral("/nonexistent/launcher"));
    QStringList seen;
    QString folderDuringRun;
    probe.reportRunner = [&](const QStringList& arguments) -> Expected<QByteArray, GitTidewardenProbe::ProbeError> {
        seen = arguments;
        // The folder has to be looked at during the call, because it is gone once runScanner
        // returns. value(0) gives an empty string for an empty list, so a missing folder fails the
        // prefix check below instead of reading out of range.
        folderDuringRun = runtime.leftovers().value(0);
        return QByteArray("{}");
    };
    bool observed = false;
    probe.observeCommand = [&](const QStringList&, double) { observed = true; };
    tidewarden_scanner::RunRequest request;
    request.paths = {QStringLiteral("/r")};
    EXPECT_EQ(tidewarden_scanner::runScanner(probe, request).value(), QByteArray("{}"));
    EXPECT_EQ(seen, tidewarden_scanner::argumentVector(request));
    // observeCommand belongs to the start of a real child and stays silent when a report runner
    // answers instead.
    EXPECT_FALSE(observed);
    EXPECT_TRUE(folderDuringRun.startsWith(QStringLiteral("velmora-tidewarden-"))) << folderDuringRun.toStdString();
    EXPECT_TRUE(runtime.leftovers().isEmpty());
}

TEST(TidewardenScannerRun, ThePrivateFolderAndFilesAreOwnerOnly)
{
    RuntimeFolder runtime;
    QTemporaryDir dir;
    // The launcher reports what it sees of its folder and files through its output.
    const QString launcher = writeScript(dir, QStringLiteral("launcher"),
                                         "d=$(dirname \"$(readlink /proc/$$/fd/1)\")\n"
                                         "stat -c '%a %n' \"$d\" \"$d/report.json\" \"$d/stderr.txt\" | sed \"s|$d|D|\"\n");
    tidewarden_scanner::RunRequest request;
    request.paths = {dir.path()};
    const auto report = tidewarden_scanner::runScanner(probeWith(launcher), request);
    ASSERT_TRUE(report) << report.error().message.toStdString();
    // The script reads the link of its own descriptor 1 to find the folder, so the child's output
    // must be the report file itself and not a pipe. $$ keeps the main shell's pid inside the
    // command substitution, where the output is a pipe. sed replaces the random folder name by D,
    // and the listing comes back as the report.
    EXPECT_EQ(*report, QByteArray("700 D\n600 D/report.json\n600 D/stderr.txt\n"));
    EXPECT_TRUE(runtime.leftovers().isEmpty());
}

TEST(TidewardenScannerRun, FailedScansCarryTheExitTextAndVerificationsTheFixedText)
{
    RuntimeFolder runtime;
    QTemporaryDir dir;
    const QString launcher = writeScript(dir, QStringLiteral("launcher"),
                                         "echo 'inventory=1,0,0 | Discovering repositories' >&2\necho 'fatal: broken' >&2\nexit 3\n");
    tidewarden_scanner::RunRequest request;
    request.paths = {dir.path()};
    // With progress requested, the first line the script writes is a progress line. It must not
    // show up in the error text, which keeps only "fatal: broken".
    request.progress = [](const TidewardenScanProgress&) {};
    EXPECT_EQ(tidewarden_scanner::runScanner(probeWith(launcher), request).error(),
              (GitTidewardenProbe::ProbeError{Kind::scanFailed, QStringLiteral("exit 3: fatal: broken")}));
    // The same failing child now gives the fixed text, so neither its exit code nor its output
    // reaches the message.
    request.verify = true;
    EXPECT_EQ(tidewarden_scanner::runScanner(probeWith(launcher), request).error().message,
              QStringLiteral("Live default-branch verification did not complete."));
    // The launcher's own refusal reaches the user as a scan failure with its message.
    tidewarden_scanner::RunRequest refused;
    // The path takes the place right after scan in the argument list, so the real launcher sees
    // "scan --yes" and refuses it.
    refused.paths = {QStringLiteral("--yes")};
    refused.bookmarkRoots = QStringList{dir.path()};
    EXPECT_EQ(tidewarden_scanner::runScanner(probeWith(launcherPath()), refused).error().message,
              QStringLiteral("exit 64: Viduza does not authorize file or branch removal"));
    EXPECT_TRUE(runtime.leftovers().isEmpty());
}

TEST(TidewardenScannerRun, TheReportIsReadUpToSixtyFourMebibytes)
{
    RuntimeFolder runtime;
    QTemporaryDir dir;
    tidewarden_scanner::RunRequest request;
    request.paths = {dir.path()};
    // 64 * 1024 * 1024 is 67108864: a report of exactly this size is accepted, and the one below
    // with a single byte more is refused.
    const QString exact = writeScript(dir, QStringLiteral("exact"), "head -c 67108864 /dev/zero\n");
    const auto accepted = tidewarden_scanner::runScanner(probeWith(exact), request);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->size(), 67108864);
    const QString over = writeScript(dir, QStringLiteral("over"), "head -c 67108865 /dev/zero\n");
    EXPECT_EQ(tidewarden_scanner::runScanner(probeWith(over), request).error().message,
              QStringLiteral("The scanner report exceeded 64 MiB; choose narrower scan directories."));
    EXPECT_TRUE(runtime.leftovers().isEmpty());
}

// The fixture owns both descriptors and lends them to its requests, so it must outlive each run.
// The files are opened once and not rewound, so a second run in one fixture writes behind the
// output of the first.
struct ProcessFixture {
    QTemporaryDir dir;
    int out = -1;
    int err = -1;
    ProcessFixture()
    {
        // O_CLOEXEC keeps this descriptor from staying open in the child under its own number; the
        // child is meant to have it only as its output.
        out = ::open(QFile::encodeName(dir.filePath(QStringLiteral("out"))).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        err = ::open(QFile::encodeName(dir.filePath(QStringLiteral("err"))).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    }
    ~ProcessFixture()
    {
        ::close(out);
        ::close(err);
    }
    // Each call writes the same file, "child", so a new request replaces the script of an earlier
    // one. Build it only after the earlier run has ended.
    tidewarden_scanner::ProcessRequest request(const QByteArray& body)
    {
        tidewarden_scanner::ProcessRequest request;
        request.launcherPath = writeScript(dir, QStringLiteral("child"), body);
        request.standardOutput = out;
        request.diagnostics = err;
        // The scripts call head, tr and sleep by name, so the environment needs a PATH.
        request.environment = {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}};
        request.timeoutSeconds = 60;
        return request;
    }
    QByteArray read(const QString& name) const
    {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A missing or unreadable file gives 0, so the caller has to check for a positive pid before
    // using it.
    pid_t readPid(const QString& name) const { return pid_t(read(name).trimmed().toInt()); }
};

TEST(TidewardenScannerProcess, ProgressLinesAreDeliveredAndCopiedIntoTheDiagnostics)
{
    ProcessFixture fixture;
    // The read shows that the child gets an empty standard input and does not wait for one. On the
    // error stream the first line ends in a carriage return and a newline, the second is no
    // progress, and the last has no newline at all.
    auto request = fixture.request("read line; echo \"in=$line\"\n"
                                   "printf 'Scanning [a] 1/2\\r\\nnoise\\n' >&2\n"
                                   "printf 'OK done \\302\\267 2 worktrees' >&2\n");
    QList<TidewardenScanProgress> seen;
    request.progress = [&](const TidewardenScanProgress& progress) { seen.append(progress); };
    EXPECT_EQ(tidewarden_scanner::runScannerProcess(request).value(), 0);
    // The carriage return does not spoil the first line, "noise" is skipped, and the unfinished
    // last line is still delivered when the stream ends.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].detail, QStringLiteral("1 of 2"));
    EXPECT_EQ(seen[1].detail, QStringLiteral("2 worktrees"));
    EXPECT_EQ(fixture.read(QStringLiteral("out")), QByteArray("in=\n"));
    // The copy is byte for byte: the carriage return stays and no final newline is added.
    EXPECT_EQ(fixture.read(QStringLiteral("err")), QByteArray("Scanning [a] 1/2\r\nnoise\nOK done \302\267 2 worktrees"));
}

TEST(TidewardenScannerProcess, AnEndlessLineDoesNotGrowTheBuffer)
{
    ProcessFixture fixture;
    auto request = fixture.request("head -c 300000 /dev/zero | tr '\\0' 'x' >&2\nprintf '\\nScanning [a] 3/4\\n' >&2\n");
    QList<TidewardenScanProgress> seen;
    request.progress = [&](const TidewardenScanProgress& progress) { seen.append(progress); };
    EXPECT_EQ(tidewarden_scanner::runScannerProcess(request).value(), 0);
    // The overlong line gives no progress, and reading picks up again at the next newline, so the
    // line after it is parsed as usual.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].completed, 3);
    // All bytes still reach the diagnostics: 300000 letters, a newline, the 16 characters of
    // "Scanning [a] 3/4" and a last newline, which makes 18 more.
    EXPECT_EQ(fixture.read(QStringLiteral("err")).size(), 300000 + 18);
}

TEST(TidewardenScannerProcess, TheTimeLimitStopsTheGroupEvenWhenTermIsIgnored)
{
    ProcessFixture fixture;
    // Both shells ignore TERM, and the sleep inherits that, so only KILL ends them. The inner
    // shell runs in the background and its pid goes to a file, which lets the test check that the
    // whole group was stopped and not just the direct child.
    auto request = fixture.request(QStringLiteral("trap '' TERM\n(trap '' TERM; sleep 300) &\necho $! > '%1'\nwait\n")
                                       .arg(fixture.dir.filePath(QStringLiteral("grandchild")))
                                       .toUtf8());
    request.progress = [](const TidewardenScanProgress&) {};
    // Long enough for the grandchild to have started on a busy machine.
    request.timeoutSeconds = 5;
    TidewardenScanCancellation cancellation;
    request.cancellation = &cancellation;
    EXPECT_EQ(tidewarden_scanner::runScannerProcess(request).error().kind, Kind::timedOut);
    // The group is forgotten once the run is over. A later cancel could otherwise signal an
    // unrelated group that was given the same number.
    EXPECT_EQ(cancellation.processGroup(), std::nullopt);
    const pid_t grandchild = fixture.readPid(QStringLiteral("grandchild"));
    ASSERT_GT(grandchild, 0);
    // The grandchild is no child of this process and cannot be waited for, so its end is polled,
    // for up to 100 times 10 ms, or one second.
    for (int i = 0; i < 100 && !testing::hasEnded(grandchild); ++i)
        ::usleep(10'000);
    EXPECT_TRUE(testing::hasEnded(grandchild));

    // A limit of 0 counts as 0.05 s.
    auto zero = fixture.request("sleep 5\n");
    zero.timeoutSeconds = 0;
    // Without the limit the child would sleep its five seconds and give an exit code of 0, so the
    // error shows that the limit was applied.
    EXPECT_EQ(tidewarden_scanner::runScannerProcess(zero).error().kind, Kind::timedOut);
}

TEST(TidewardenScannerProcess, ACancellationBeforeTheStartEndsTheChildAtOnce)
{
    ProcessFixture fixture;
    auto request = fixture.request("sleep 300\n");
    TidewardenScanCancellation cancellation;
    cancellation.cancel();
    request.cancellation = &cancellation;
    const auto result = tidewarden_scanner::runScannerProcess(request);
    // Two outcomes are allowed: the run reports the cancellation itself, or the child was killed
    // first and its status is 128 + 9 = 137. Both come long before the 300 seconds of the sleep
    // are over.
    if (result)
        EXPECT_EQ(*result, 137);
    else
        EXPECT_EQ(result.error().kind, Kind::cancelled);
    EXPECT_EQ(cancellation.processGroup(), std::nullopt);
}

TEST(TidewardenScannerProcess, ASignalledChildGivesOneHundredTwentyEightPlusTheSignal)
{
    ProcessFixture fixture;
    // KILL is signal 9, and 128 + 9 gives 137. An ordinary exit code, such as the 5 below, is
    // passed on unchanged.
    EXPECT_EQ(tidewarden_scanner::runScannerProcess(fixture.request("kill -9 $$\n")).value(), 137);
    EXPECT_EQ(tidewarden_scanner::runScannerProcess(fixture.request("exit 5\n")).value(), 5);
    auto missing = fixture.request("");
    // The path replaces the script that request() has just written, so the start itself fails and
    // gives an error instead of a status.
    missing.launcherPath = fixture.dir.filePath(QStringLiteral("nothing-here"));
    EXPECT_EQ(tidewarden_scanner::runScannerProcess(missing).error().kind, Kind::launchFailed);
}

TEST(TidewardenScannerRun, ACancelledScanLeavesNoProcess)
{
    RuntimeFolder runtime;
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("grandchild"));
    // The pid is written to a temporary name and then renamed. The rename is atomic, so once the
    // final name exists the file holds the whole pid.
    const QString launcher = writeScript(dir, QStringLiteral("launcher"),
                                         QStringLiteral("sleep 300 &\necho $! > '%1.tmp'\nmv '%1.tmp' '%1'\nwait\n").arg(pidFile).toUtf8());
    TidewardenScanCancellation cancellation;
    tidewarden_scanner::RunRequest request;
    request.paths = {dir.path()};
    request.cancellation = &cancellation;
    // Expected gets its value on the other thread, so it is wrapped in an optional. It is read
    // only after join(), which orders the write before the read.
    std::optional<Expected<QByteArray, GitTidewardenProbe::ProbeError>> result;
    std::thread scan([&] { result = tidewarden_scanner::runScanner(probeWith(launcher), request); });
    // The launcher can write its file before the scanning thread has recorded its group: the
    // cancel below is meant for a scan whose group is known.
    for (int i = 0; i < 6000 && (!QFile::exists(pidFile) || !cancellation.processGroup()); ++i)
        ::usleep(10'000);
    // Copied before the cancel, because the cancellation forgets the group when the run ends.
    const std::optional<pid_t> group = cancellation.processGroup();
    cancellation.cancel();
    // Joined before the first ASSERT: a failed one returns from the test, and destroying a thread
    // that is still joinable ends the whole process.
    scan.join();
    ASSERT_TRUE(result && !*result);
    const auto error = result->error();
    // The scan may report the cancellation or see only its killed child, whose status 137 then
    // counts as a failed scan.
    EXPECT_TRUE(error.kind == Kind::cancelled || error == (GitTidewardenProbe::ProbeError{Kind::scanFailed, QStringLiteral("exit 137")}))
        << error.message.toStdString();
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(cancellation.processGroup(), std::nullopt);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t grandchild = pid_t(file.readAll().trimmed().toInt());
    for (int i = 0; i < 100 && !testing::hasEnded(grandchild); ++i)
        ::usleep(10'000);
    EXPECT_TRUE(testing::hasEnded(grandchild));
    // A group has the pid of its leader as its number, so this checks the leading process itself.
    EXPECT_TRUE(testing::hasEnded(*group));
    EXPECT_TRUE(runtime.leftovers().isEmpty());
}

} // namespace
} // namespace velmora

// Signalling group 1 is the dangerous case: the kill call takes a group as a negative number, and
// -1 means every process the caller may signal. Our own group would take down the test and
// whatever runs beside it in that group.
TEST(TidewardenScanCancellationGroups, NeverSignalsTheInitGroupOrOurOwn)
{
    // Recorded anyway, neither is signalled: this test process survives the cancel.
    for (const pid_t group : {::getpgrp(), pid_t(1)}) {
        // A new object for each group, so that recording happens before any cancel and is
        // accepted.
        velmora::TidewardenScanCancellation cancellation;
        ASSERT_TRUE(cancellation.recordProcessGroup(group));
        cancellation.cancel();
        EXPECT_TRUE(cancellation.isCancelled());
    }
}
