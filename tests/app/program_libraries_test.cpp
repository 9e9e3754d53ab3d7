// How the built programs and plug-ins find their shared libraries: none carries a library search
// path of its own, so none opens a library of a needed name from the folder it is started in.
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

} // namespace
} // namespace program_libraries
} // namespace velmora
