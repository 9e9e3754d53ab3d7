/*
 * Checks tree removal, renaming, exchanging, exclusive creation and file replacement on real
 * files. Each test works in its own temporary directory and judges an operation both by its
 * returned error and by what is on disk afterwards. The refusal cases matter most: a refused call
 * must leave the existing files as they were.
 */
#include "VelmoraRelay/platform/config_file_replace.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

// A file that cannot be opened looks the same as an empty one, so the tests compare against
// contents that are not empty.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is closed on return, so the bytes are visible to the next call. A failed assertion
// leaves only this function, not the calling test.
void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(ConfigFileReplaceTest, RemovingATreeNeverFollowsALink)
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("outside"));
    const QString tree = dir.filePath(QStringLiteral("tree"));
    QDir().mkpath(outside);
    QDir().mkpath(tree + QStringLiteral("/sub"));
    put(outside + QStringLiteral("/keep.txt"), "keep");
    put(tree + QStringLiteral("/sub/file.txt"), "x");
    // The link inside the tree leads to the directory outside it. A removal that followed it would
    // delete keep.txt.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(tree + QStringLiteral("/link")).constData()), 0);

    ASSERT_TRUE(removeTree(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_EQ(contents(outside + QStringLiteral("/keep.txt")), "keep");
    EXPECT_TRUE(removeTree(tree)); // already gone
}

TEST(ConfigFileReplaceTest, RenamesWithoutReplacingAndExchangesAtomically)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a"));
    const QString b = dir.filePath(QStringLiteral("b"));
    QDir().mkpath(a);
    QDir().mkpath(b);
    // Each directory holds a file naming its origin, which shows later which directory ended up
    // under which path.
    put(a + QStringLiteral("/name"), "a");
    put(b + QStringLiteral("/name"), "b");

    auto refused = renameWithoutReplacing(a, b);
    ASSERT_FALSE(refused);
    // The target is a directory with content, so either error code is accepted as the refusal.
    EXPECT_TRUE(refused.error().code == EEXIST || refused.error().code == ENOTEMPTY);
    EXPECT_EQ(contents(b + QStringLiteral("/name")), "b");

    ASSERT_TRUE(exchangePaths(a, b));
    EXPECT_EQ(contents(a + QStringLiteral("/name")), "b");
    EXPECT_EQ(contents(b + QStringLiteral("/name")), "a");

    // After the exchange `a` holds the directory that began as `b`, so "b" is what turns up under
    // `c`.
    ASSERT_TRUE(renameWithoutReplacing(a, dir.filePath(QStringLiteral("c"))));
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("c/name"))), "b");
}

TEST(ConfigFileReplaceTest, NewFilesAreCreatedExclusivelyWithTheirMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new"));
    ASSERT_TRUE(createNewFile(path, "one", 0640u));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits and keeps the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    auto again = createNewFile(path, "two", 0600u);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, EEXIST);
    EXPECT_EQ(contents(path), "one");

    // The relative target resolves beside the link, so it points at the existing file. Exclusive
    // creation must refuse the link itself and not write through it.
    ASSERT_EQ(::symlink("new", QFile::encodeName(dir.filePath(QStringLiteral("link"))).constData()), 0);
    EXPECT_FALSE(createNewFile(dir.filePath(QStringLiteral("link")), "three", 0600u));
    EXPECT_EQ(contents(path), "one");
}

TEST(ConfigFileReplaceTest, ABeforeRenameRefusalLeavesTheTargetAndNoSibling)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("target"));
    put(path, "old");
    auto refused = replaceFilePreservingMetadata(path, "new", [] {
        return Expected<void>(unexpected(PlatformError{QStringLiteral("changed"), EAGAIN}));
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, EAGAIN);
    EXPECT_EQ(contents(path), "old");
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would also be
    // found.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("target")});
}

} // namespace
} // namespace velmora
