/*
 * Checks which folders and files the application uses for its settings and data, and how the group
 * folder gets created with its permissions. The tests that look at paths first set up a TempHome,
 * so that what they compute or create stays under a throwaway folder, and only then change the XDG
 * variables or call AppPaths. The table-driven test compares computed paths without creating
 * anything, while the later ones call ensureAppGroupContainer and read the resulting modes back
 * from disk. The last test covers the rule for names that may be used as a file name.
 */
#include "VelmoraRelay/platform/app_paths.h"

#include "support/temp_home.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velmora {
namespace {

// Gives the permission bits of the path itself, without following a link. The mask drops the file
// type but keeps the setuid, setgid and sticky bits, so a folder with one of those set does not
// equal 0700. A failed lstat gives 0, which differs from the modes expected here.
unsigned pathModeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

struct BaseFolderCase {
    const char* name;
    const char* xdgConfig; // nullptr: unset
    const char* xdgData;
    QString expectedConfig; // relative to the temp home
    QString expectedData;
};

class AppPathsBaseFolders : public ::testing::TestWithParam<BaseFolderCase> {};

TEST_P(AppPathsBaseFolders, FollowTheEnvironment)
{
    testing::TempHome home;
    const BaseFolderCase& c = GetParam();
    // A value with a leading slash is placed under the temp home, so "/cfg" becomes the home's
    // path plus "/cfg". Other values are set as they are: "rel/cfg" stays relative, and "" leaves
    // the variable set but empty, which is a different case from nullptr, where it is removed.
    auto setOrUnset = [&](const char* variable, const char* value) {
        if (!value)
            qunsetenv(variable);
        else if (value[0] == '/')
            qputenv(variable, (home.path() + QString::fromLatin1(value)).toLocal8Bit());
        else
            qputenv(variable, value);
    };
    setOrUnset("XDG_CONFIG_HOME", c.xdgConfig);
    setOrUnset("XDG_DATA_HOME", c.xdgData);

    EXPECT_EQ(AppPaths::configHome(), home.path() + c.expectedConfig);
    EXPECT_EQ(AppPaths::dataHome(), home.path() + c.expectedData);
    EXPECT_EQ(AppPaths::standardDefaultsFile(), home.path() + c.expectedConfig + "/velmora/defaults.json");
    EXPECT_EQ(AppPaths::applicationSupportDirectory(), home.path() + c.expectedData + "/velmora");
    EXPECT_EQ(AppPaths::appGroupContainerDirectory(), home.path() + c.expectedData + "/velmora/group");
    EXPECT_EQ(AppPaths::appGroupDefaultsFile(), home.path() + c.expectedData + "/velmora/group/group-defaults.json");
    EXPECT_EQ(AppPaths::suiteDefaultsFile("widgets"), home.path() + c.expectedConfig + "/velmora/suites/widgets.json");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppPathsBaseFolders,
    ::testing::Values(BaseFolderCase{"xdg_set", "/cfg", "/dat", "/cfg", "/dat"},
                      BaseFolderCase{"xdg_trailing_slash", "/cfg/", "/dat//", "/cfg", "/dat"},
                      BaseFolderCase{"xdg_unset", nullptr, nullptr, "/.config", "/.local/share"},
                      BaseFolderCase{"xdg_empty", "", "", "/.config", "/.local/share"},
                      BaseFolderCase{"xdg_relative_is_ignored", "rel/cfg", "rel/dat", "/.config", "/.local/share"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppPaths, AreRecomputedOnEveryCall)
{
    testing::TempHome first;
    const QString before = AppPaths::appGroupContainerDirectory();
    // The first home is still alive here, so the two have different paths, and a result remembered
    // from the first call would fail both checks.
    testing::TempHome second;
    EXPECT_NE(AppPaths::appGroupContainerDirectory(), before);
    EXPECT_TRUE(AppPaths::appGroupContainerDirectory().startsWith(second.path()));
}

TEST(AppPaths, EnsureAppGroupContainerCreatesOwnerOnlyFolders)
{
    testing::TempHome home;
    // Neither "fresh" nor "data" exists yet, so the call has to create folders above its own as
    // well, and those must be just as private.
    qputenv("XDG_DATA_HOME", home.filePath("fresh/data").toLocal8Bit());

    auto container = AppPaths::ensureAppGroupContainer();
    ASSERT_TRUE(container) << container.error().message.toStdString();
    EXPECT_EQ(*container, home.filePath("fresh/data/velmora/group"));
    EXPECT_EQ(pathModeOf(*container), 0700u);
    EXPECT_EQ(pathModeOf(home.filePath("fresh/data/velmora")), 0700u);
    EXPECT_EQ(pathModeOf(home.filePath("fresh")), 0700u);
}

TEST(AppPaths, EnsureAppGroupContainerTightensAnExistingFolder)
{
    testing::TempHome home;
    const QString container = AppPaths::appGroupContainerDirectory();
    ASSERT_TRUE(QDir().mkpath(container));
    // The mode is set explicitly because the one mkpath leaves depends on the umask. Starting from
    // 0755 shows that an existing folder is tightened, not merely accepted.
    ASSERT_EQ(::chmod(QFile::encodeName(container).constData(), 0755), 0);

    ASSERT_TRUE(AppPaths::ensureAppGroupContainer());
    EXPECT_EQ(pathModeOf(container), 0700u);
}

TEST(AppPaths, EnsureAppGroupContainerRefusesAFileInTheWay)
{
    testing::TempHome home;
    ASSERT_TRUE(QDir().mkpath(AppPaths::applicationSupportDirectory()));
    // Only the parent is made as a folder. A regular file then takes the name of the last
    // component, so the call must return an error that names this path.
    QFile blocker(AppPaths::appGroupContainerDirectory());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    auto container = AppPaths::ensureAppGroupContainer();
    ASSERT_FALSE(container);
    EXPECT_TRUE(container.error().message.contains(AppPaths::appGroupContainerDirectory()));
}

TEST(AppPaths, SafeFileNames)
{
    for (const char* good : {"widgets", "group.velmora-v1", "A_b.9"})
        EXPECT_TRUE(AppPaths::isSafeFileName(QString::fromUtf8(good))) << good;
    for (const char* bad : {"", ".", "..", ".hidden", "a/b", "../x", "with space", "tab\t", "naïve", "semi;colon"})
        EXPECT_FALSE(AppPaths::isSafeFileName(QString::fromUtf8(bad))) << bad;
    // 128 characters is the longest name accepted; one more is refused.
    EXPECT_TRUE(AppPaths::isSafeFileName(QString(128, QLatin1Char('a'))));
    EXPECT_FALSE(AppPaths::isSafeFileName(QString(129, QLatin1Char('a'))));
}

} // namespace
} // namespace velmora
