// How the built programs and plug-ins find their shared libraries: none carries a library search
// path of its own (so none opens a library of a needed name from the folder it is started in), and
// the program names first the libraries that most of the loader's symbol lookups at start end in.
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

namespace velmora {
namespace program_libraries {
namespace {

QString relayProgram()
{
    return test::binaryDirectory() + QStringLiteral("/VelmoraRelay/app/velmora-relay");
}

struct ProgramRun {
    int exitCode = -1;
    QString output;
    QString errors;
};

ProgramRun run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
        const QString& folder = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(120'000)) << program.toStdString();
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The dynamic section's entries of a built file, as readelf prints them.
QString dynamicSection(const QString& file)
{
    const ProgramRun printed = run(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral("-W"), file},
                            QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(printed.exitCode, 0) << file.toStdString() << ": " << printed.errors.toStdString();
    return printed.output;
}

QStringList neededLibraries(const QString& file)
{
    QStringList needed;
    static const QRegularExpression entry(QStringLiteral(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"));
    for (auto match = entry.globalMatch(dynamicSection(file)); match.hasNext();)
        needed.append(match.next().captured(1));
    return needed;
}

// The program run by the dynamic loader alone: it maps every library and, asked to, binds every
// symbol, then ends without running the program.
QProcessEnvironment loaderOnly(bool bindAll)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    if (bindAll) {
        environment.insert(QStringLiteral("LD_WARN"), QStringLiteral("yes"));
        environment.insert(QStringLiteral("LD_BIND_NOW"), QStringLiteral("yes"));
    }
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    environment.remove(QStringLiteral("LD_PRELOAD"));
    return environment;
}

TEST(ProgramLibraries, NoProgramOrPlugInOfOursCarriesALibrarySearchPath)
{
    const QString build = test::binaryDirectory();
    const QStringList files{
        relayProgram(),
        build + QStringLiteral("/bin/velmora-widgets"),
        build + QStringLiteral("/VelmoraRelay/weave_preview/velmora-weave-preview"),
        build + QStringLiteral("/git-tidewarden/git-tidewarden"),
        build + QStringLiteral("/lib/velmora/VelmoraMacWidgets.so"),
        build + QStringLiteral("/lib/libvelmora_web_engine_backend.so"),
        build + QStringLiteral("/lib/libvelmora_speech_engine.so"),
        QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
    };
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_TRUE(QFileInfo::exists(file));
        const QString dynamic = dynamicSection(file);
        ASSERT_TRUE(dynamic.contains(QStringLiteral("(NEEDED)"))) << dynamic.toStdString();
        EXPECT_FALSE(dynamic.contains(QStringLiteral("(RUNPATH)"))) << dynamic.toStdString();
        EXPECT_FALSE(dynamic.contains(QStringLiteral("(RPATH)"))) << dynamic.toStdString();
    }
}

// A copy of every library the program needs, placed in the folder it starts in: the loader still
// maps the system's.
TEST(ProgramLibraries, TheProgramStartedInAFolderHoldingItsLibrariesMapsTheSystemsOnes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QStringList needed = neededLibraries(relayProgram());
    ASSERT_GT(needed.size(), 5);
    const ProgramRun systems = run(relayProgram(), {}, loaderOnly(false));
    ASSERT_EQ(systems.exitCode, 0) << systems.errors.toStdString();
    for (const QString& library : needed) {
        const QRegularExpression line(QStringLiteral(R"(^\s*%1 => (\S+) )").arg(QRegularExpression::escape(library)),
                                      QRegularExpression::MultilineOption);
        const QString path = line.match(systems.output).captured(1);
        if (path.isEmpty())
            continue; // The loader itself, printed by its path alone.
        ASSERT_TRUE(QFile::copy(path, folder.filePath(library))) << path.toStdString();
    }

    const ProgramRun planted = run(relayProgram(), {}, loaderOnly(false), folder.path());
    ASSERT_EQ(planted.exitCode, 0) << planted.errors.toStdString();
    EXPECT_FALSE(planted.output.contains(folder.path())) << planted.output.toStdString();
    EXPECT_FALSE(planted.output.contains(QStringLiteral("=> ./"))) << planted.output.toStdString();
    EXPECT_EQ(planted.output.count(QStringLiteral(" => /")), systems.output.count(QStringLiteral(" => /")));
}

// Each symbol a library needs is looked up in the program and then in the libraries in the order
// the loader loaded them (the program's own list first, then what those need, and so on), one
// after the other, until one defines it. With the program's libraries named in the link's own
// order, twenty other libraries before the Qt core, the C++ and the C libraries, a lookup went
// through 20 objects on average; with those named first, 10.
TEST(ProgramLibraries, TheLoadersLookupsFindTheirSymbolsAmongTheFirstLibrariesItSearches)
{
    const QStringList needed = neededLibraries(relayProgram());
    ASSERT_GE(needed.size(), 4);
    EXPECT_EQ(needed.mid(0, 4), (QStringList{QStringLiteral("libQt6Core.so.6"), QStringLiteral("libQt6Gui.so.6"),
                                             QStringLiteral("libstdc++.so.6"), QStringLiteral("libc.so.6")}));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcessEnvironment environment = loaderOnly(true);
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("bindings"));
    environment.insert(QStringLiteral("LD_DEBUG_OUTPUT"), folder.filePath(QStringLiteral("loader")));
    const ProgramRun bound = run(relayProgram(), {}, environment);
    ASSERT_EQ(bound.exitCode, 0) << bound.errors.toStdString();
    // The loaded objects in the order they were loaded, as the loader prints them.
    QStringList scope{relayProgram()};
    static const QRegularExpression loaded(QStringLiteral(R"(^\s*(?:\S+ => )?(/\S+) \(0x)"),
                                           QRegularExpression::MultilineOption);
    for (auto match = loaded.globalMatch(bound.output); match.hasNext();)
        scope.append(match.next().captured(1));
    ASSERT_GT(scope.size(), 30) << bound.output.toStdString();
    QHash<QString, int> position;
    for (int i = 0; i < scope.size(); ++i)
        position.insert(scope.at(i), i);
    // One file for each process the loader runs in: the program is the only one.
    const QStringList logs = QDir(folder.path()).entryList({QStringLiteral("loader.*")}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    QFile file(folder.filePath(logs.constFirst()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    static const QRegularExpression binding(QStringLiteral(R"(binding file \S+ \[\d+\] to (\S+) \[\d+\]: normal symbol)"));
    qint64 walked = 0;
    qint64 lookups = 0;
    for (auto match = binding.globalMatch(log); match.hasNext();) {
        const auto found = position.constFind(match.next().captured(1));
        if (found == position.constEnd())
            continue; // The kernel's virtual library, which binds its own symbols.
        walked += *found;
        ++lookups;
    }
    ASSERT_GT(lookups, 10'000);
    EXPECT_LT(double(walked) / double(lookups), 14.0) << walked << " objects for " << lookups << " lookups";
}

} // namespace
} // namespace program_libraries
} // namespace velmora
