/*
 * Checks the small JSON record that remembers a folder by its path and its identity on disk, and
 * what comes back when the record is resolved later. The tests create a bookmark for "repo",
 * change the file system or write a record by hand, and then resolve it. There are three outcomes
 * to keep apart: the same folder, a path that exists but is now something else (stale, still with
 * a usable path), and an error when the path is gone or the record is malformed. The last test
 * covers the access check, run in a child as an unprivileged user.
 */
#include "VelmoraRelay/platform/bookmark.h"

#include "child_process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velmora {
namespace {

class BookmarkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("repo"));
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

TEST_F(BookmarkTest, RecordsPathDeviceAndInode)
{
    auto data = createBookmark(path("repo"));
    ASSERT_TRUE(data) << data.error().message.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("repo")).constData(), &st), 0);

    const boost::json::value record = boost::json::parse(std::string_view(data->constData(), data->size()));
    EXPECT_EQ(record.at("version").to_number<int>(), 1);
    EXPECT_EQ(record.at("path").as_string(), path("repo").toStdString());
    // Both sides are widened to 64 unsigned bits, as the platform's own types for these numbers
    // vary in width.
    EXPECT_EQ(record.at("device").to_number<std::uint64_t>(), static_cast<std::uint64_t>(st.st_dev));
    EXPECT_EQ(record.at("inode").to_number<std::uint64_t>(), static_cast<std::uint64_t>(st.st_ino));
}

TEST_F(BookmarkTest, ResolvesToTheCleanedPath)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("other"));
    // "other" has to exist because the system walks through it before going back up. The result
    // must have neither the detour nor the trailing slash.
    auto data = createBookmark(path("other/../repo/"));
    ASSERT_TRUE(data);
    auto resolved = resolveBookmark(*data);
    ASSERT_TRUE(resolved) << resolved.error().message.toStdString();
    EXPECT_EQ(resolved->path, path("repo"));
    EXPECT_FALSE(resolved->stale);
}

TEST_F(BookmarkTest, IsStaleWhenTheFolderWasReplaced)
{
    auto data = createBookmark(path("repo"));
    ASSERT_TRUE(data);
    // Keep the old folder around (aside) so that its inode number cannot be handed out again.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("replacement"));
    ASSERT_TRUE(QDir(m_dir.path()).rename("repo", "repo.old"));
    ASSERT_TRUE(QDir(m_dir.path()).rename("replacement", "repo"));

    auto resolved = resolveBookmark(*data);
    ASSERT_TRUE(resolved) << resolved.error().message.toStdString();
    EXPECT_TRUE(resolved->stale);
    EXPECT_EQ(resolved->path, path("repo"));

    // A stale result still carries the path, so a new bookmark can be made from it, and that one
    // is fresh.
    auto renewed = createBookmark(resolved->path);
    ASSERT_TRUE(renewed);
    EXPECT_FALSE(resolveBookmark(*renewed)->stale);
}

TEST_F(BookmarkTest, IsStaleWhenTheFolderWasRemovedAndMadeAgain)
{
    auto data = createBookmark(path("repo"));
    ASSERT_TRUE(data);
    // The two stat results serve only the failure message. The new folder may get the old inode
    // number, in which case device and inode match and something else in the record has to reveal
    // the change.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path("repo")).constData(), &before), 0);
    ASSERT_TRUE(QDir(path("repo")).removeRecursively());
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("repo"));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path("repo")).constData(), &after), 0);

    auto resolved = resolveBookmark(*data);
    ASSERT_TRUE(resolved) << resolved.error().message.toStdString();
    EXPECT_TRUE(resolved->stale) << (before.st_ino == after.st_ino ? "the new folder got the old inode number"
                                                                   : "the new folder has another inode number");
}

TEST_F(BookmarkTest, WorkInsideTheFolderKeepsItsBookmark)
{
    auto data = createBookmark(path("repo"));
    ASSERT_TRUE(data);
    const boost::json::value record = boost::json::parse(std::string_view(data->constData(), data->size()));
    // Adding a file and changing the mode both alter the folder's change time but not its birth
    // time. Only a record with a birth time can therefore stay fresh through the steps below.
    if (!record.as_object().contains("birthTime"))
        GTEST_SKIP() << "this file system records no birth time; the change time stands in for it";
    QFile file(path("repo/session.jsonl"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path("repo")).constData(), 0700), 0);
    auto resolved = resolveBookmark(*data);
    ASSERT_TRUE(resolved);
    EXPECT_FALSE(resolved->stale);
}

TEST_F(BookmarkTest, RecordsOfEveryFormResolve)
{
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("repo")).constData(), &st), 0);
    // The text stops after the inode, without a closing brace; each case's tail adds its fields
    // and closes the object.
    const std::string head = R"({"version":1,"path":")" + path("repo").toStdString() + R"(","device":)"
        + std::to_string(st.st_dev) + R"(,"inode":)" + std::to_string(st.st_ino);
    // Times are written as a pair of seconds and nanoseconds. The variant below is one second
    // earlier with the same nanoseconds.
    const std::string change = "[" + std::to_string(st.st_ctim.tv_sec) + "," + std::to_string(st.st_ctim.tv_nsec) + "]";
    const std::string otherChange = "[" + std::to_string(st.st_ctim.tv_sec - 1) + "," + std::to_string(st.st_ctim.tv_nsec) + "]";
    const std::string owner = std::to_string(st.st_uid);
    const std::string otherOwner = std::to_string(st.st_uid + 1);
    struct Case {
        const char* name;
        std::string tail;
        bool stale;
    };
    // Device and inode are right in every case, so a stale result comes from the added fields
    // alone. A record without them is still accepted and counts as fresh.
    const Case cases[] = {
        {"device and inode only, as earlier versions wrote", "}", false},
        {"change time and owner", R"(,"changeTime":)" + change + R"(,"owner":)" + owner + "}", false},
        {"another change time", R"(,"changeTime":)" + otherChange + R"(,"owner":)" + owner + "}", true},
        {"another owner", R"(,"changeTime":)" + change + R"(,"owner":)" + otherOwner + "}", true},
        {"another birth time", R"(,"birthTime":[1,5]})", true},
    };
    for (const auto& c : cases) {
        const std::string text = head + c.tail;
        auto resolved = resolveBookmark(QByteArray::fromStdString(text));
        ASSERT_TRUE(resolved) << c.name << ": " << resolved.error().message.toStdString();
        EXPECT_EQ(resolved->stale, c.stale) << c.name;
    }
}

TEST_F(BookmarkTest, FailsWhenThePathIsGone)
{
    auto data = createBookmark(path("repo"));
    ASSERT_TRUE(data);
    ASSERT_TRUE(QDir(path("repo")).removeRecursively());
    auto resolved = resolveBookmark(*data);
    // A missing path is an error, not a stale bookmark, as there is nothing left to renew.
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error().code, ENOENT);
    EXPECT_TRUE(resolved.error().message.contains(path("repo")));
}

TEST_F(BookmarkTest, NeedsAnExistingAbsolutePath)
{
    for (const QString& bad : {QStringLiteral("relative/repo"), QStringLiteral(""), path("missing")}) {
        auto data = createBookmark(bad);
        ASSERT_FALSE(data) << bad.toStdString();
        EXPECT_FALSE(data.error().message.isEmpty());
    }
}

class BookmarkMalformed : public ::testing::TestWithParam<const char*> {};

TEST_P(BookmarkMalformed, IsRefused)
{
    auto resolved = resolveBookmark(QByteArray(GetParam()));
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error().code, EINVAL) << resolved.error().message.toStdString();
}

// After the inputs that are not a JSON object, each record has one thing wrong: a field missing,
// of the wrong type or out of range, as with 1000000000 nanoseconds, which would be a full second.
// Except for two path cases they name "/", which exists, so EINVAL must come from checking the
// record and not from looking up the path.
INSTANTIATE_TEST_SUITE_P(Cases, BookmarkMalformed,
                         ::testing::Values("", "not json", "[]", R"({"path":"/","device":1,"inode":2})",
                                           R"({"version":2,"path":"/","device":1,"inode":2})",
                                           R"({"version":1,"path":"tmp","device":1,"inode":2})",
                                           R"({"version":1,"path":"/","device":1})",
                                           R"({"version":1,"path":"/","device":1,"inode":-2})",
                                           R"({"version":1,"path":"/","device":"1","inode":2})",
                                           R"({"version":1,"path":"/etc\u0000x","device":1,"inode":2})",
                                           R"({"version":1,"path":"/","device":1,"inode":2,"birthTime":"yesterday"})",
                                           R"({"version":1,"path":"/","device":1,"inode":2,"birthTime":[1]})",
                                           R"({"version":1,"path":"/","device":1,"inode":2,"changeTime":[1,1000000000]})",
                                           R"({"version":1,"path":"/","device":1,"inode":2,"owner":-1})"));

TEST_F(BookmarkTest, AccessNeedsReadForFilesAndReadPlusSearchForFolders)
{
    EXPECT_TRUE(startAccessing(path("repo")));
    EXPECT_FALSE(startAccessing(path("missing")));
    stopAccessing(path("repo"));

    struct Item {
        const char* name;
        bool folder;
        unsigned mode;
        // What the unprivileged user should get, which depends on the last digit of the mode. For
        // a folder, 4 allows listing without entering and 1 entering without listing; neither is
        // enough alone.
        bool accessible;
    };
    const Item items[] = {
        {"open-folder", true, 0755, true},       {"private-folder", true, 0700, false},
        {"unsearchable-folder", true, 0744, false}, {"listless-folder", true, 0711, false},
        {"readable-file", false, 0644, true},    {"private-file", false, 0600, false},
    };
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    for (const Item& item : items) {
        const QString p = path(item.name);
        if (item.folder)
            ASSERT_TRUE(QDir().mkpath(p));
        else
            ASSERT_TRUE(QFile(p).open(QIODevice::WriteOnly));
        // Set explicitly, because the umask affects the modes that mkpath and open leave behind.
        ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), item.mode), 0);
    }
    const int status = testing::runAsUnprivileged([&] {
        int wrong = 0;
        // Each item adds one binary digit, 1 for a wrong answer. If only the third of the six is
        // wrong, the status is 001000 in binary, which is 8. Six items give at most 63, which fits
        // in an exit status.
        for (const Item& item : items)
            wrong = wrong * 2 + (startAccessing(path(item.name)) != item.accessible ? 1 : 0);
        return wrong;
    });
    VELMORA_SKIP_IF_NOT_DROPPED(status);
    EXPECT_EQ(status, 0) << "bit mask of wrong answers, first item highest";
}

} // namespace
} // namespace velmora
