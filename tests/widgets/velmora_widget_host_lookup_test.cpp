// Where the application finds the desktop widget host it starts: the one in its own folder before
// any on the search path, and only an executable file.

#include "VelmoraRelay/widgets/velmora_widget_center.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// What stands at the host's path. The last two kinds exist on disk but cannot be started, so a
// lookup that only checked for existence would wrongly pick them.
enum class HostEntry { none, executable, plainFile, folder };

// Returns void because the ASSERT macros need it; a failed one ends this helper, not the test that
// called it.
void placeHost(const QString& folder, HostEntry entry)
{
    const QString path = QDir(folder).filePath(QStringLiteral("velmora-widgets"));
    switch (entry) {
    case HostEntry::none:
        return;
    case HostEntry::folder:
        ASSERT_TRUE(QDir().mkpath(path));
        return;
    case HostEntry::executable:
    case HostEntry::plainFile: {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        // Set explicitly, so the execute bit is the one difference between the two kinds of file,
        // whatever mode the file was created with.
        const QFile::Permissions read = QFile::ReadOwner | QFile::WriteOwner;
        ASSERT_TRUE(file.setPermissions(entry == HostEntry::executable ? read | QFile::ExeOwner : read));
        return;
    }
    }
}

} // namespace

TEST(VelmoraWidgetHostLookup, PrefersTheProgramsOwnFolderThenTheSearchPath)
{
    const struct {
        const char* name;
        HostEntry beside;
        HostEntry onPath;
        // "beside", "path" or "" (none found).
        const char* expected;
    } cases[] = {
        {"beside only", HostEntry::executable, HostEntry::none, "beside"},
        {"beside wins over the path", HostEntry::executable, HostEntry::executable, "beside"},
        {"on the path only", HostEntry::none, HostEntry::executable, "path"},
        {"a file beside that cannot run", HostEntry::plainFile, HostEntry::executable, "path"},
        {"a folder of that name beside", HostEntry::folder, HostEntry::executable, "path"},
        {"nowhere", HostEntry::none, HostEntry::none, ""},
        {"nothing that runs anywhere", HostEntry::plainFile, HostEntry::plainFile, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir program;
        QTemporaryDir path;
        ASSERT_TRUE(program.isValid() && path.isValid());
        placeHost(program.path(), c.beside);
        placeHost(path.path(), c.onPath);
        // Only the "beside" rows expect the program's folder. For "a file beside that cannot run"
        // this gives the path folder's entry. Rows that expect nothing build a path too, but do
        // not use it.
        const QString expected = QStringLiteral("%1/velmora-widgets")
                                     .arg(QLatin1String(c.expected) == QLatin1String("beside") ? program.path() : path.path());
        // An expected text of "" starts with its terminating zero, so the comparison is then with
        // an empty QString.
        EXPECT_EQ(VelmoraWidgetCenter::findHostProgram(program.path(), {path.path()}),
                  *c.expected ? expected : QString());
    }
}

TEST(VelmoraWidgetHostLookup, SearchesThePathWhenNoFoldersAreGiven)
{
    // Stays empty, so a match can only come from PATH.
    QTemporaryDir program;
    QTemporaryDir path;
    ASSERT_TRUE(program.isValid() && path.isValid());
    placeHost(path.path(), HostEntry::executable);
    // The environment belongs to the whole process, so PATH is put back right after the lookup,
    // before the result is checked.
    const QByteArray saved = qgetenv("PATH");
    qputenv("PATH", path.path().toUtf8());
    const QString found = VelmoraWidgetCenter::findHostProgram(program.path());
    qputenv("PATH", saved);
    EXPECT_EQ(found, path.path() + QStringLiteral("/velmora-widgets"));
}
