/*
 * Exercises DefaultsStore, a JSON-backed key-value store, mostly by writing through one instance
 * and reading through another, or by looking at the bytes, names and modes left on disk. Changes
 * are visible in memory as soon as set or remove returns, and flush is the point after which a
 * test may look at the file. The fixture gives a test its own temporary folder, while the
 * shared-store tests work under a temporary home. Cases that need lost permissions, a killed
 * writer or two real writers run in child processes, two of them by starting this same executable
 * with a filter for a disabled test.
 */
#include "VelmoraRelay/platform/defaults_store.h"

#include "VelmoraRelay/platform/app_paths.h"
#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/platform/file_lock.h"

#include "child_process.h"
#include "support/event_loop_wait.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

// Uses lstat so that a symbolic link is reported as itself and not as its target. The mask drops
// the file-type bits: a regular file with st_mode 0100600 gives 0600. A failed lookup gives 0,
// which cannot equal the 0600 or 0700 the tests expect.
unsigned storeModeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// A path that cannot be opened for reading, such as a missing file or a folder, gives the same
// empty result as an empty file. Tests that need to tell these apart have to check existence as
// well.
QByteArray storeContentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Plants a file behind the store's back, creating the parent folder first and truncating what was
// there. The bytes reach the disk when the local QFile closes on return. The assertion sits in a
// void helper, so a failure ends this function but not the test that called it.
void storePutFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Records the keys a store announces, in order.
struct ChangeRecorder {
    // The connection captures this recorder's address but is tied to the store, so destroying the
    // recorder does not disconnect it. Keep it in place, uncopied, for as long as the store may
    // announce changes. With store and test on one thread the slot runs directly, which lets tests
    // read keys right after a call.
    explicit ChangeRecorder(DefaultsStore& store)
    {
        QObject::connect(&store, &DefaultsStore::changed, &store, [this](const QString& key) { keys.append(key); });
    }
    QStringList keys;
};

// The temporary folder is new for each test, but the velmora subfolder is not made here. It
// appears when a store writes or when storePutFile creates it, so a test can check the mode the
// store itself gives a new folder.
class DefaultsStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString file() const { return m_dir.filePath("velmora/defaults.json"); }
    // Hidden entries are included because the store's temporary copies have names that begin with
    // a dot.
    QStringList folderEntries() const
    {
        return QDir(m_dir.filePath("velmora")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
};

// No flush is called before the first store goes out of scope, so this also proves that destroying
// a store writes its pending changes. The values are chosen at the edges of their types, such as
// INT64_MIN, non-ASCII text and bytes that are not valid UTF-8.
TEST_F(DefaultsStoreTest, TypedValuesSurviveAReopen)
{
    // The length has to be given because the first byte is zero and a plain C-string constructor
    // would stop there. The 12 bytes are the four escaped ones, the seven of " binary" and the
    // literal's terminating zero.
    const QByteArray bytes("\x00\x01\xfe\xff binary", 12);
    {
        DefaultsStore store(file());
        ASSERT_TRUE(store.set("appLanguage", QStringLiteral("zh-Hans")));
        ASSERT_TRUE(store.set("utf8", "naïve ✓"));
        ASSERT_TRUE(store.set("island.enabled.v1", true));
        ASSERT_TRUE(store.set("count", 42));
        ASSERT_TRUE(store.set("big", qint64(INT64_MIN)));
        ASSERT_TRUE(store.set("unsigned", 7u));
        ASSERT_TRUE(store.set("ratio", 0.25));
        ASSERT_TRUE(store.set("blob", bytes));
        ASSERT_TRUE(store.set("layout", boost::json::parse(R"({"columns":[1,2],"name":"board"})")));
    }
    DefaultsStore reopened(file());
    // Keys come back sorted and not in the order they were set: utf8 was set second but is listed
    // last.
    EXPECT_EQ(reopened.keys(), QStringList({"appLanguage", "big", "blob", "count", "island.enabled.v1", "layout", "ratio", "unsigned", "utf8"}));
    EXPECT_EQ(reopened.string("appLanguage"), QStringLiteral("zh-Hans"));
    EXPECT_EQ(reopened.string("utf8"), QString::fromUtf8("naïve ✓"));
    EXPECT_EQ(reopened.boolean("island.enabled.v1"), true);
    EXPECT_EQ(reopened.integer("count"), 42);
    EXPECT_EQ(reopened.integer("big"), INT64_MIN);
    EXPECT_EQ(reopened.integer("unsigned"), 7);
    EXPECT_EQ(reopened.doubleValue("ratio"), 0.25);
    EXPECT_EQ(reopened.data("blob"), bytes);
    EXPECT_EQ(reopened.value("layout"), boost::json::parse(R"({"columns":[1,2],"name":"board"})"));
    EXPECT_TRUE(reopened.contains("count"));
    EXPECT_FALSE(reopened.contains("missing"));
}

// Pins the exact file format: sorted keys although b was set first, two-space indent, a final
// newline, and byte arrays wrapped in a $data object holding Base64, so "hi" becomes "aGk=". The
// wrapper is what lets a reader tell bytes from ordinary text.
TEST_F(DefaultsStoreTest, TheFileIsOwnerOnlySortedAndKeepsBytesTagged)
{
    DefaultsStore store(file());
    ASSERT_TRUE(store.set("b", QByteArray("hi")));
    ASSERT_TRUE(store.set("a", 1));
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(storeContentOf(file()), "{\n  \"a\": 1,\n  \"b\": {\"$data\":\"aGk=\"}\n}\n");
    EXPECT_EQ(storeModeOf(file()), 0600u);
    EXPECT_EQ(storeModeOf(m_dir.filePath("velmora")), 0700u);

    ASSERT_TRUE(store.remove("a"));
    ASSERT_TRUE(store.remove("b"));
    ASSERT_TRUE(store.flush());
    // Removing the last key leaves a valid empty object, not an empty file. That matters because a
    // file with no content counts as corrupt, as the bad-file cases below show.
    EXPECT_EQ(storeContentOf(file()), "{}\n");
}

TEST_F(DefaultsStoreTest, NumbersAreWrittenInTheirShortestRoundTripForm)
{
    // The forms every other JSON tool writes and reads: no exponent where none is needed.
    const struct {
        double value;
        const char* written;
    } cases[] = {{3.5, "3.5"}, {0.1, "0.1"}, {-2.25, "-2.25"}, {1e21, "1e+21"}, {100.0, "100"}};
    // All rounds share one file, so each new store first loads the previous round's number and
    // then replaces it. 100.0 is written as "100", which is an integer in JSON, and must still
    // read back through doubleValue as 100.0.
    for (const auto& c : cases) {
        DefaultsStore store(file());
        ASSERT_TRUE(store.set("n", c.value));
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(storeContentOf(file()), QByteArray("{\n  \"n\": ") + c.written + "\n}\n") << c.value;
        DefaultsStore reopened(file());
        EXPECT_EQ(reopened.doubleValue("n"), c.value) << c.written;
    }
}

// One row gives the raw JSON text stored under "k" and what each typed getter must return for it.
// An empty optional means that getter must find nothing. For bytes the row says just whether data
// is present, not what it holds.
struct TypedReadCase {
    const char* name;
    const char* storedJson;
    std::optional<QString> text;
    std::optional<bool> flag;
    std::optional<qint64> integer;
    std::optional<double> number;
    bool isData;
};

class DefaultsStoreTypedReads : public DefaultsStoreTest, public ::testing::WithParamInterface<TypedReadCase> {};

// Runs all the getters against one stored value, so a conversion that is too lenient shows up in
// the getter that should have refused. The untyped value() must succeed in all rows, even for
// null: a kind mismatch hides a value from a typed getter but does not remove it.
TEST_P(DefaultsStoreTypedReads, AreStrictAboutKinds)
{
    const TypedReadCase& c = GetParam();
    storePutFile(file(), QByteArray("{\"k\":") + c.storedJson + "}");
    DefaultsStore store(file());
    EXPECT_EQ(store.string("k"), c.text);
    EXPECT_EQ(store.boolean("k"), c.flag);
    EXPECT_EQ(store.integer("k"), c.integer);
    EXPECT_EQ(store.doubleValue("k"), c.number);
    EXPECT_EQ(store.data("k").has_value(), c.isData);
    EXPECT_TRUE(store.value("k").has_value());
}

// Numbers cross between kinds only without loss: 2.0 reads as integer 2, while 2.5 reads as a
// double alone. 18446744073709551615 is above the signed 64-bit maximum, so integer() gives
// nothing and doubleValue() gives the nearest double. A $data object counts as bytes only if it
// decodes and has no other member. The row name becomes part of the test name, so it must be
// unique and use just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultsStoreTypedReads,
    ::testing::Values(
        TypedReadCase{"text", R"("5")", QStringLiteral("5"), {}, {}, {}, false},
        TypedReadCase{"boolean", "true", {}, true, {}, {}, false},
        TypedReadCase{"integer", "-3", {}, {}, -3, -3.0, false},
        TypedReadCase{"integral_double", "2.0", {}, {}, 2, 2.0, false},
        TypedReadCase{"fractional_double", "2.5", {}, {}, {}, 2.5, false},
        TypedReadCase{"too_big_for_int64", "18446744073709551615", {}, {}, {}, 18446744073709551615.0, false},
        TypedReadCase{"null", "null", {}, {}, {}, {}, false},
        TypedReadCase{"data", R"({"$data":"AAE="})", {}, {}, {}, {}, true},
        TypedReadCase{"bad_base64_is_no_data", R"({"$data":"@@@"})", {}, {}, {}, {}, false},
        TypedReadCase{"tag_with_more_members_is_no_data", R"({"$data":"AAE=","x":1})", {}, {}, {}, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused value must leave no trace: the key stays absent in memory and no file is created. The
// infinity sits inside an array, so checking the top-level value alone would miss it. The largest
// unsigned 64-bit number fails with ERANGE on set, although a file that already holds such a
// number can be read as a double.
TEST_F(DefaultsStoreTest, RefusesWhatJsonCannotHoldAndWritesNothing)
{
    DefaultsStore store(file());
    auto nan = store.set("x", std::nan(""));
    ASSERT_FALSE(nan);
    EXPECT_FALSE(nan.error().message.isEmpty());
    EXPECT_FALSE(store.set("x", boost::json::value(boost::json::array{1.0, INFINITY})));
    auto huge = store.set("x", std::numeric_limits<unsigned long long>::max());
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().code, ERANGE);
    EXPECT_FALSE(store.contains("x"));
    EXPECT_FALSE(QFileInfo::exists(file()));
}

// A change is announced when the stored value really differs. Of the six calls, the second set of
// 1 and the second remove are silent, which leaves a, a, b, a.
TEST_F(DefaultsStoreTest, AnnouncesEveryChangeOnce)
{
    DefaultsStore store(file());
    ChangeRecorder spy(store);
    ASSERT_TRUE(store.set("a", 1));
    ASSERT_TRUE(store.set("a", 1)); // unchanged: nothing to announce
    ASSERT_TRUE(store.set("a", 2));
    ASSERT_TRUE(store.set("b", true));
    ASSERT_TRUE(store.remove("a"));
    ASSERT_TRUE(store.remove("a")); // already gone
    EXPECT_EQ(spy.keys, QStringList({"a", "a", "b", "a"}));
}

// The store is the connection's context object and lives on the test's thread, so a change made on
// the worker is queued to that thread. After join the slot still has not run, because no event
// loop has turned since. This also means keys and announcedOn are touched by one thread only.
TEST_F(DefaultsStoreTest, ChangesFromAnotherThreadAreAnnouncedOnTheStoresThread)
{
    DefaultsStore store(file());
    QThread* announcedOn = nullptr;
    QStringList keys;
    QObject::connect(&store, &DefaultsStore::changed, &store, [&](const QString& key) {
        announcedOn = QThread::currentThread();
        keys.append(key);
    });
    std::thread([&] { ASSERT_TRUE(store.set("fromWorker", 1)); }).join();
    EXPECT_TRUE(keys.isEmpty()) << "the announcement waits for the store's event loop";
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return !keys.isEmpty(); }));
    EXPECT_EQ(keys, QStringList({"fromWorker"}));
    EXPECT_EQ(announcedOn, store.thread());
}

// Four threads set 25 distinct keys each, so 100 keys must reach the file; w3.k24 is the last key
// of the last writer. The threads are joined before the flush so that it covers all their changes.
TEST_F(DefaultsStoreTest, ConcurrentWritersLoseNothing)
{
    DefaultsStore store(file());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&store, t] {
            for (int i = 0; i < 25; ++i)
                store.set(QStringLiteral("w%1.k%2").arg(t).arg(i), i);
        });
    }
    for (auto& writer : writers)
        writer.join();
    ASSERT_TRUE(store.flush());
    DefaultsStore reopened(file());
    EXPECT_EQ(reopened.keys().size(), 100);
    EXPECT_EQ(reopened.integer("w3.k24"), 24);
}

// mine is flushed before other is created, so that other starts from the three keys on disk and
// mine has no pending change that the reload would have to keep.
TEST_F(DefaultsStoreTest, ReloadPicksUpAnotherWritersChanges)
{
    DefaultsStore mine(file());
    ASSERT_TRUE(mine.set("kept", 1));
    ASSERT_TRUE(mine.set("changed", 1));
    ASSERT_TRUE(mine.set("removed", 1));
    ASSERT_TRUE(mine.flush());

    DefaultsStore other(file()); // another process's view of the same domain
    ASSERT_TRUE(other.set("changed", 2));
    ASSERT_TRUE(other.remove("removed"));
    ASSERT_TRUE(other.set("added", QStringLiteral("x")));
    ASSERT_TRUE(other.flush());

    ChangeRecorder spy(mine);
    ASSERT_TRUE(mine.reload());
    // One reload announces additions, changes and removals together, in key order. "kept" is
    // absent because its value is the same on both sides.
    EXPECT_EQ(spy.keys, QStringList({"added", "changed", "removed"}));
    EXPECT_EQ(mine.integer("changed"), 2);
    EXPECT_FALSE(mine.contains("removed"));
    EXPECT_EQ(mine.string("added"), QStringLiteral("x"));

    spy.keys.clear();
    ASSERT_TRUE(mine.reload());
    EXPECT_TRUE(spy.keys.isEmpty()) << "nothing differs the second time";

    // A missing file is not an error for reload: it counts as an empty domain. The three keys
    // still held are dropped and announced.
    ASSERT_TRUE(QFile::remove(file()));
    ASSERT_TRUE(mine.reload());
    EXPECT_EQ(spy.keys, QStringList({"added", "changed", "kept"}));
    EXPECT_TRUE(mine.keys().isEmpty());
}

// A row is a recipe that creates something unusable at the store's path. It is a function and not
// a byte string because two of the rows create a symbolic link and a folder.
struct BadFileCase {
    const char* name;
    std::function<void(const QString& path)> make;
};

class DefaultsStoreBadFile : public DefaultsStoreTest, public ::testing::WithParamInterface<BadFileCase> {};

// Matches by name alone, whatever the kind of entry, since what is set aside may be a regular
// file, a folder or a link. QDir::System also brings in links whose target is missing.
QStringList corruptCopies(const QString& folder)
{
    return QDir(folder).entryList({"defaults.json.corrupt-*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// The content is captured before the store exists, so the copy can be compared with what was there
// at the start. For the folder row both reads give an empty array, so there the comparison adds
// little and the name check carries the test.
TEST_P(DefaultsStoreBadFile, IsKeptAsideBeforeTheFirstWrite)
{
    GetParam().make(file());
    const QString folder = m_dir.filePath("velmora");
    const QByteArray before = storeContentOf(file());

    DefaultsStore store(file());
    EXPECT_TRUE(store.keys().isEmpty());
    EXPECT_TRUE(corruptCopies(folder).isEmpty()) << "reading alone changes nothing on disk";

    ASSERT_TRUE(store.set("fresh", 1));
    ASSERT_TRUE(store.flush());
    const QStringList aside = corruptCopies(folder);
    ASSERT_EQ(aside.size(), 1) << folderEntries().join(' ').toStdString();
    EXPECT_TRUE(QRegularExpression("^defaults\\.json\\.corrupt-\\d{8}T\\d{6}Z$").match(aside.first()).hasMatch())
        << aside.first().toStdString();
    EXPECT_EQ(storeContentOf(folder + "/" + aside.first()), before);
    // A new store reads the path again, which proves that the replacement is a sound file and not
    // just a value held in the first store's memory.
    EXPECT_EQ(DefaultsStore(file()).integer("fresh"), 1);

    ASSERT_TRUE(store.set("second", 2));
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(corruptCopies(folder).size(), 1) << "set aside once, not on every write";
    EXPECT_EQ(DefaultsStore(file()).keys(), QStringList({"fresh", "second"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultsStoreBadFile,
    ::testing::Values(
        BadFileCase{"not_json", [](const QString& p) { storePutFile(p, "{\"a\": 1,"); }},
        BadFileCase{"empty", [](const QString& p) { storePutFile(p, ""); }},
        BadFileCase{"array_at_top", [](const QString& p) { storePutFile(p, "[1,2]"); }},
        BadFileCase{"invalid_utf8", [](const QString& p) { storePutFile(p, "{\"a\":\"\xff\xfe\"}"); }},
        BadFileCase{"symbolic_link",
                    [](const QString& p) {
                        // The target is valid JSON, so this row fails for being a link and not for
                        // its content. The link is relative, so it still resolves after being
                        // renamed within the same folder, and the copy reads the same as before.
                        storePutFile(p + ".target", "{\"a\":1}");
                        ::symlink("defaults.json.target", QFile::encodeName(p).constData());
                    }},
        BadFileCase{"folder", [](const QString& p) { QDir().mkpath(p); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Both rounds can fall within the same second, where names built from the time alone would
// collide. The test therefore compares the sorted contents of the copies and makes no claim about
// their names.
TEST_F(DefaultsStoreTest, AnEarlierCorruptCopyIsNeverReplaced)
{
    storePutFile(file(), "garbage one");
    DefaultsStore first(file());
    ASSERT_TRUE(first.set("a", 1));
    ASSERT_TRUE(first.flush());
    storePutFile(file(), "garbage two");
    DefaultsStore second(file());
    ASSERT_TRUE(second.set("a", 1));
    ASSERT_TRUE(second.flush());

    QStringList contents;
    for (const QString& name : corruptCopies(m_dir.filePath("velmora")))
        contents.append(QString::fromUtf8(storeContentOf(m_dir.filePath("velmora/" + name))));
    contents.sort();
    EXPECT_EQ(contents, QStringList({"garbage one", "garbage two"}));
}

// A failed reload must not cost any data on either side: memory keeps a = 1 with nothing
// announced, and the broken file stays where it is until the next write sets it aside. That write
// carries the whole of memory, so a is in the new file although only b changed.
TEST_F(DefaultsStoreTest, ReloadOfABadFileKeepsTheValuesAndTheFile)
{
    DefaultsStore store(file());
    ASSERT_TRUE(store.set("a", 1));
    ASSERT_TRUE(store.flush());
    storePutFile(file(), "half written{");
    ChangeRecorder spy(store);
    auto reloaded = store.reload();
    ASSERT_FALSE(reloaded);
    EXPECT_EQ(store.integer("a"), 1);
    EXPECT_TRUE(spy.keys.isEmpty());

    ASSERT_TRUE(store.set("b", 2));
    ASSERT_TRUE(store.flush());
    const QStringList aside = corruptCopies(m_dir.filePath("velmora"));
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(storeContentOf(m_dir.filePath("velmora/" + aside.first())), "half written{");
    DefaultsStore reopened(file());
    EXPECT_EQ(reopened.integer("a"), 1) << "what memory held replaces the bad file";
    EXPECT_EQ(reopened.integer("b"), 2);
}

TEST_F(DefaultsStoreTest, AnUnreadableFileIsKeptAsideToo)
{
    storePutFile(file(), "{\"a\":1}");
    const QString folder = m_dir.filePath("velmora");
    // Permissions are arranged so that the child can reach the folder and rename entries in it,
    // but cannot read the file. QTemporaryDir makes its folder accessible to the owner alone, so
    // it is opened for passage first. Renaming needs write access to the folder, not to the file.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), testing::kUnprivilegedId, testing::kUnprivilegedId), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file()).constData(), 0600), 0); // root's, unreadable to the child

    // The child reports through its exit status, with a different number for each step that can
    // fail, because its checks cannot be made as assertions in the parent. Here 1 means the store
    // found keys, 2 that set failed and 3 that flush failed.
    const int status = testing::runAsUnprivileged([&] {
        DefaultsStore store(file());
        if (!store.keys().isEmpty())
            return 1;
        if (!store.set("b", 2))
            return 2;
        return store.flush() ? 0 : 3;
    });
    VELMORA_SKIP_IF_NOT_DROPPED(status);
    ASSERT_EQ(status, 0);
    const QStringList aside = corruptCopies(folder);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(storeContentOf(folder + "/" + aside.first()), "{\"a\":1}");
}

// The reverse of the permissions above: the child may read the file and its folder but may not
// write to either. set must then succeed and announce once, since it depends on memory alone, and
// the failure surfaces at flush.
TEST_F(DefaultsStoreTest, AChangeThatCannotBeWrittenStaysInMemoryAndIsReported)
{
    storePutFile(file(), "{\"a\":1}");
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.filePath("velmora")).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file()).constData(), 0644), 0);

    const int status = testing::runAsUnprivileged([&] {
        DefaultsStore store(file());
        int announced = 0;
        QObject::connect(&store, &DefaultsStore::changed, [&] { ++announced; });
        if (!store.set("a", 2) || store.integer("a") != 2 || announced != 1)
            return 1;
        auto written = store.flush();
        if (written || written.error().message.isEmpty())
            return 2;
        if (store.integer("a") != 2)
            return 3; // memory keeps the value
        // A second flush with no new change must fail as well. Success here would mean that the
        // first failure had dropped the change from the pending ones. The condition groups as
        // (again or empty message), giving 4, else 0.
        auto again = store.flush();
        return again || again.error().message.isEmpty() ? 4 : 0; // still waiting to be written
    });
    VELMORA_SKIP_IF_NOT_DROPPED(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(storeContentOf(file()), "{\"a\":1}");
}

// Checks that the shared stores are single instances per path, that an override takes their place,
// and that passing null brings back the very instance used before.
TEST(DefaultsStoreShared, FollowThePathsAndCanBeReplaced)
{
    testing::TempHome home;
    auto standard = DefaultsStore::standard();
    EXPECT_EQ(standard->filePath(), AppPaths::standardDefaultsFile());
    EXPECT_EQ(DefaultsStore::standard(), standard) << "one instance per domain";
    EXPECT_EQ(standard->thread(), QCoreApplication::instance()->thread());

    auto appGroup = DefaultsStore::appGroup();
    EXPECT_EQ(appGroup->filePath(), AppPaths::appGroupContainerDirectory() + "/group-defaults.json");
    EXPECT_EQ(storeModeOf(AppPaths::appGroupContainerDirectory()), 0700u);
    ASSERT_TRUE(appGroup->set("widget.v1", 1));
    ASSERT_TRUE(appGroup->flush());
    EXPECT_EQ(storeModeOf(appGroup->filePath()), 0600u);

    auto replacement = std::make_shared<DefaultsStore>(home.filePath("replacement.json"));
    DefaultsStore::overrideStandard(replacement);
    DefaultsStore::overrideAppGroup(replacement);
    EXPECT_EQ(DefaultsStore::standard(), replacement);
    EXPECT_EQ(DefaultsStore::appGroup(), replacement);
    DefaultsStore::overrideStandard(nullptr);
    DefaultsStore::overrideAppGroup(nullptr);
    EXPECT_EQ(DefaultsStore::standard(), standard);
    EXPECT_EQ(DefaultsStore::appGroup(), appGroup);

    // Moving the home changes the path, so standard() must hand out a different store. The old one
    // is still held by the local pointer, so the new store cannot have been given the same address
    // and the inequality is meaningful.
    testing::TempHome movedHome;
    EXPECT_EQ(DefaultsStore::standard()->filePath(), AppPaths::standardDefaultsFile());
    EXPECT_NE(DefaultsStore::standard(), standard);
}

// A QObject belongs to the thread that creates it unless it is moved. The worker has already ended
// when the check runs, so a store left on that thread would have no event loop to deliver its
// announcements.
TEST(DefaultsStoreShared, StandardIsCreatedOnTheApplicationThreadFromAnyThread)
{
    testing::TempHome home;
    std::shared_ptr<DefaultsStore> fromWorker;
    std::thread([&] { fromWorker = DefaultsStore::standard(); }).join();
    EXPECT_EQ(fromWorker->thread(), QCoreApplication::instance()->thread());
}

// The suite name becomes a file name, so "widgets.v1" may contain a dot, but names with a
// separator, names that climb out of the folder and names with a leading dot are refused with a
// message. Asking twice for one name gives the same instance.
TEST(DefaultsStoreShared, SuitesNeedASafeName)
{
    testing::TempHome home;
    auto suite = DefaultsStore::suite("widgets.v1");
    ASSERT_TRUE(suite);
    EXPECT_EQ((*suite)->filePath(), AppPaths::configHome() + "/velmora/suites/widgets.v1.json");
    EXPECT_EQ(*DefaultsStore::suite("widgets.v1"), *suite);
    ASSERT_TRUE((*suite)->set("x", 1));
    ASSERT_TRUE((*suite)->flush());
    EXPECT_EQ(storeModeOf(AppPaths::suitesDirectory()), 0700u);

    for (const char* bad : {"", "..", "../defaults", "a/b", ".hidden"}) {
        auto refused = DefaultsStore::suite(QString::fromUtf8(bad));
        ASSERT_FALSE(refused) << bad;
        EXPECT_FALSE(refused.error().message.isEmpty());
    }
}

// Holding the store's lock file from outside freezes its writer, which makes the gap between
// memory and disk visible for as long as the test needs. flush is left until the block has
// released the lock, because it waits for the write that the lock holds back.
TEST_F(DefaultsStoreTest, ChangesAreReadAtOnceAndWrittenInTheBackground)
{
    DefaultsStore store(file());
    ASSERT_TRUE(store.set("before", 1));
    ASSERT_TRUE(store.flush());
    {
        // While the file is locked no write can finish; setting and reading must not wait for it.
        auto held = FileLock::acquire(file() + ".lock");
        ASSERT_TRUE(held) << held.error().message.toStdString();
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(store.set(QStringLiteral("burst.%1").arg(i), i));
        ASSERT_TRUE(store.remove("before"));
        ASSERT_TRUE(store.set("appLanguage", QStringLiteral("ja")));
        EXPECT_EQ(store.string("appLanguage"), QStringLiteral("ja"));
        EXPECT_EQ(store.integer("burst.49"), 49);
        EXPECT_FALSE(store.contains("before"));
        // The file still holds just "before" at this point, so a plain re-read would bring that
        // key back and lose the other changes. Pending sets and removals have to be laid over what
        // was read.
        ASSERT_TRUE(store.reload());
        EXPECT_EQ(store.string("appLanguage"), QStringLiteral("ja")) << "a reload keeps what is not written yet";
        EXPECT_FALSE(store.contains("before"));
        EXPECT_EQ(storeContentOf(file()), "{\n  \"before\": 1\n}\n") << "nothing is on disk yet";
    }
    ASSERT_TRUE(store.flush());
    DefaultsStore reopened(file());
    // The 50 burst keys and appLanguage make 51; "before" was removed.
    EXPECT_EQ(reopened.keys().size(), 51);
    EXPECT_EQ(reopened.string("appLanguage"), QStringLiteral("ja"));
    EXPECT_FALSE(reopened.contains("before"));
}

TEST_F(DefaultsStoreTest, AValueOfAnotherTypeIsReportedOncePerKeyAndValueAndStaysInTheFile)
{
    storePutFile(file(), R"({"auroraEnabled": "yes", "count": 2.5, "name": 7, "ratio": "half-and-half", "blob": "plain",)"
                         R"( "fine": true, "whole": 2.0})");
    testing::LogCapture logs;
    DefaultsStore store(file());
    // The function states what the read must yield, which is nothing for most rows but a real
    // value for "fine" and "whole". "missing" shows that an absent key reads as nothing without
    // being reported, so a report means a value of the wrong kind.
    struct Case {
        const char* key;
        std::function<bool()> readsNothing;
        bool reported;
    };
    const Case cases[] = {
        {"auroraEnabled", [&] { return !store.boolean("auroraEnabled"); }, true},
        {"count", [&] { return !store.integer("count"); }, true},
        {"name", [&] { return !store.string("name"); }, true},
        {"ratio", [&] { return !store.doubleValue("ratio"); }, true},
        {"blob", [&] { return !store.data("blob"); }, true},
        {"fine", [&] { return store.boolean("fine") == true; }, false},
        {"whole", [&] { return store.integer("whole") == 2; }, false},
        {"missing", [&] { return !store.boolean("missing"); }, false},
    };
    // The key is matched as a piece of text, so a key that begins with another row's key would be
    // counted for both. The names in the table avoid that; keep it so when adding rows.
    auto linesAbout = [&](const QString& key) {
        qsizetype count = 0;
        for (const QString& line : logs.lines())
            count += line.contains("defaults_unexpected_type") && line.contains("key=" + key) ? 1 : 0;
        return count;
    };
    // Settings are read often: a value is reported the first time, not on every read.
    for (int read = 0; read < 3; ++read) {
        for (const Case& c : cases)
            EXPECT_TRUE(c.readsNothing()) << c.key;
    }
    for (const Case& c : cases)
        EXPECT_EQ(linesAbout(c.key), c.reported ? 1 : 0) << c.key << "\n" << logs.text().toStdString();
    EXPECT_FALSE(logs.contains("half-and-half")) << "the value itself is not logged";

    // Another wrong value of the same key is reported again.
    storePutFile(file(), R"({"auroraEnabled": "no", "count": 2.5})");
    // The count for auroraEnabled rises to 2 because "yes" became "no", while count is still 2.5
    // and stays at one line. The memory of what was reported therefore survives a reload and
    // depends on the value as well as the key.
    ASSERT_TRUE(store.reload());
    EXPECT_FALSE(store.boolean("auroraEnabled"));
    EXPECT_FALSE(store.integer("count"));
    EXPECT_EQ(linesAbout("auroraEnabled"), 2);
    EXPECT_EQ(linesAbout("count"), 1);

    // The user's value is never written away.
    ASSERT_TRUE(store.set("other", 1));
    ASSERT_TRUE(store.flush());
    EXPECT_TRUE(storeContentOf(file()).contains(R"("auroraEnabled": "no")")) << storeContentOf(file()).constData();
}

// Both stores load the same two shared keys before either writes, so b has seen the key that a
// removes. If b wrote out its whole view, the removed key would return and a.only would vanish. A
// write has to apply just the store's own changes to what the file holds now.
TEST_F(DefaultsStoreTest, TwoStoresOfOneFileKeepEachOthersKeys)
{
    DefaultsStore seed(file());
    ASSERT_TRUE(seed.set("shared.removedByA", 1));
    ASSERT_TRUE(seed.set("shared.kept", 1));
    ASSERT_TRUE(seed.flush());

    DefaultsStore a(file());
    DefaultsStore b(file());
    ASSERT_TRUE(a.set("a.only", QStringLiteral("from a")));
    ASSERT_TRUE(a.remove("shared.removedByA"));
    ASSERT_TRUE(b.set("b.only", QStringLiteral("from b")));
    ASSERT_TRUE(a.flush());
    ASSERT_TRUE(b.flush());
    ASSERT_TRUE(b.set("b.later", true)); // b's next write still leaves a's removal alone
    ASSERT_TRUE(b.flush());

    DefaultsStore reopened(file());
    EXPECT_EQ(reopened.keys(), QStringList({"a.only", "b.later", "b.only", "shared.kept"}));
}

// A writer process for the test below: writes a large value to the store of the file named in
// VELMORA_DEFAULTS_KILLED_WRITER again and again until it is killed.
TEST(DefaultsStoreKilledWriterProcess, DISABLED_WritesUntilKilled)
{
    const QString path = qEnvironmentVariable("VELMORA_DEFAULTS_KILLED_WRITER");
    ASSERT_FALSE(path.isEmpty());
    DefaultsStore store(path);
    // About a million characters make a write slow enough for the parent to catch it with a copy
    // on disk. The counter at the end makes each value differ from the last, since setting an
    // equal value is no change.
    const QString large(1 << 20, QLatin1Char('x'));
    for (int i = 0;; ++i) {
        ASSERT_TRUE(store.set(QStringLiteral("large"), large + QString::number(i)));
        ASSERT_TRUE(store.flush());
    }
}

TEST_F(DefaultsStoreTest, CopiesThatKilledWritersLeftAreSweptAtStartAndOnTheNextWrite)
{
    storePutFile(file(), "{}");
    const QString folder = QFileInfo(file()).path();
    const QString prefix = QStringLiteral(".defaults.json.tmp-");
    // Lists regular files with the temporary prefix. isFile follows links, so link1, which points
    // to a regular file, would be counted without the separate isSymLink check.
    auto copies = [&] {
        QStringList found;
        for (const QString& name : folderEntries()) {
            if (name.startsWith(prefix) && QFileInfo(folder + u'/' + name).isFile() && !QFileInfo(folder + u'/' + name).isSymLink())
                found.append(name);
        }
        return found;
    };
    // Names of that form that are not our copies stay.
    storePutFile(folder + "/elsewhere", "x");
    ASSERT_EQ(::symlink(QFile::encodeName(folder + "/elsewhere").constData(),
                        QFile::encodeName(folder + "/" + prefix + "link1").constData()), 0);
    ASSERT_TRUE(QDir().mkdir(folder + "/" + prefix + "dir1"));

    // A real writer process killed by SIGKILL in the middle of writes, once it has a copy out.
    auto killWriterWithACopyOut = [&] {
        // Whether the kill lands in the middle of a write is a matter of timing, so up to 20
        // writers are tried. Copies that were already there are noted first, so that only a new
        // name counts as this writer's.
        for (int attempt = 0; attempt < 20; ++attempt) {
            const QStringList before = copies();
            QProcess writer;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("VELMORA_DEFAULTS_KILLED_WRITER", file());
            writer.setProcessEnvironment(environment);
            writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            writer.start(QCoreApplication::applicationFilePath(),
                         {"--gtest_also_run_disabled_tests", "--gtest_filter=DefaultsStoreKilledWriterProcess.DISABLED_WritesUntilKilled"});
            if (!writer.waitForStarted())
                return false;
            QElapsedTimer waited;
            waited.start();
            auto hasNewCopy = [&] {
                for (const QString& name : copies()) {
                    if (!before.contains(name))
                        return true;
                }
                return false;
            };
            while (!hasNewCopy() && writer.state() == QProcess::Running && waited.elapsed() < 60'000)
                QThread::usleep(200);
            ::kill(pid_t(writer.processId()), SIGKILL);
            // The process must be gone before the folder is examined again. A copy seen while
            // polling may have become the real file before the signal arrived, and then the
            // attempt is repeated.
            writer.waitForFinished(60'000);
            if (hasNewCopy())
                return true;
        }
        return false;
    };

    // Each writer sweeps as it starts: however many were killed, one copy at most is left, the
    // last one's.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(killWriterWithACopyOut());
    EXPECT_EQ(copies().size(), 1) << copies().join(u' ').toStdString();

    // Constructing the store is enough to clear the leftover, with no change set and no flush.
    DefaultsStore store(file());
    EXPECT_TRUE(copies().isEmpty()) << copies().join(u' ').toStdString();

    // A copy left while this store is open goes with its next write.
    ASSERT_TRUE(killWriterWithACopyOut());
    ASSERT_EQ(copies().size(), 1);
    ASSERT_TRUE(store.set(QStringLiteral("after"), 1));
    ASSERT_TRUE(store.flush());
    EXPECT_TRUE(copies().isEmpty()) << copies().join(u' ').toStdString();
    // The sweep must go by the kind of entry as well as the name: the link and the folder carry
    // the temporary prefix and survive, and the link's target keeps its content.
    EXPECT_TRUE(QFileInfo(folder + "/" + prefix + "link1").isSymLink());
    EXPECT_TRUE(QFileInfo(folder + "/" + prefix + "dir1").isDir());
    EXPECT_EQ(storeContentOf(folder + "/elsewhere"), "x");
}

// One writer process of the test below: opens the app-group suite, says "ready", waits for "go",
// writes its keys, says "written", waits for "quit" and ends through the application's quit.
TEST(DefaultsStoreWriterProcess, DISABLED_WritesItsKeys)
{
    const QString prefix = qEnvironmentVariable("VELMORA_DEFAULTS_WRITER");
    ASSERT_FALSE(prefix.isEmpty());
    auto store = DefaultsStore::appGroup();
    // Writes straight to the descriptor so that the word reaches the pipe at once. Flushing stdout
    // first keeps gtest's buffered output ahead of it and stops the two from mixing within a line.
    auto say = [](const char* word) {
        std::fflush(stdout);
        const std::string line = std::string(word) + "\n";
        return ::write(STDOUT_FILENO, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    };
    // Blocks until the parent sends a line. If the parent closes the pipe or dies, the result is
    // empty, the comparison fails and the child ends instead of waiting for good.
    auto heard = [] {
        char line[64] = {};
        return std::fgets(line, sizeof line, stdin) ? QByteArray(line).trimmed() : QByteArray();
    };
    ASSERT_TRUE(say("ready"));
    ASSERT_EQ(heard(), "go");
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(store->set(QStringLiteral("%1.%2").arg(prefix).arg(i), i));
    ASSERT_TRUE(store->set("both", prefix));
    ASSERT_TRUE(say("written"));
    ASSERT_EQ(heard(), "quit");
    // The quit is queued because a quit requested before exec has started has no effect. Once the
    // loop runs it is delivered, and exec returns after the store has had its chance to write.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    QCoreApplication::exec();
    // _exit skips the flushing of stdio streams that a normal exit does, so buffered output has to
    // be pushed out here.
    std::fflush(nullptr);
    ::_exit(0); // no destructors: only the flush on quitting may write
}

// Two processes change the same file from the same starting point, and both must merge instead of
// overwriting. The words exchanged over the pipes fix the order: both have opened the store before
// either writes, and both have made their changes before either may finish saving.
TEST(DefaultsStoreProcesses, TwoProcessesWritingTheAppGroupSuiteLoseNoKey)
{
    testing::TempHome home;
    const QString path = AppPaths::appGroupDefaultsFile();
    ASSERT_TRUE(AppPaths::ensureAppGroupContainer());
    storePutFile(path, "{\"existing\": true}");

    std::vector<std::unique_ptr<QProcess>> writers;
    for (const char* prefix : {"first", "second"}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELMORA_DEFAULTS_WRITER", prefix);
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QCoreApplication::applicationFilePath(),
                       {"--gtest_also_run_disabled_tests", "--gtest_filter=DefaultsStoreWriterProcess.DISABLED_WritesItsKeys"});
        ASSERT_TRUE(process->waitForStarted());
        writers.push_back(std::move(process));
    }
    // Skips unrelated output until the wanted word arrives as a whole line. It gives up with false
    // when nothing new comes within 60 seconds or the process ends, so a stuck child fails the
    // test and does not hang it.
    auto expectLine = [](QProcess& process, const QByteArray& word) {
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(60000))
                return false;
        }
        QByteArray line;
        // gtest prints its own lines first.
        do {
            line = process.readLine().trimmed();
        } while (line != word && (process.canReadLine() || process.waitForReadyRead(60000)));
        return line == word;
    };
    for (auto& writer : writers)
        ASSERT_TRUE(expectLine(*writer, "ready"));
    {
        // Both have read the file; hold their writes back until both have made their changes.
        auto held = FileLock::acquire(path + ".lock");
        ASSERT_TRUE(held);
        for (auto& writer : writers)
            writer->write("go\n");
        for (auto& writer : writers)
            ASSERT_TRUE(expectLine(*writer, "written"));
        for (auto& writer : writers)
            writer->write("quit\n");
    }
    // This wait has to stay outside the block above: while the lock is held the children cannot
    // complete the write they make on quitting, so they could not exit.
    for (auto& writer : writers) {
        ASSERT_TRUE(writer->waitForFinished(60000));
        EXPECT_EQ(writer->exitCode(), 0);
    }

    DefaultsStore merged(path);
    // 40 keys from each writer, the "existing" key and the shared "both" make 82.
    EXPECT_EQ(merged.keys().size(), 82);
    EXPECT_EQ(merged.boolean("existing"), true);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(merged.integer(QStringLiteral("first.%1").arg(i)), i);
        EXPECT_EQ(merged.integer(QStringLiteral("second.%1").arg(i)), i);
    }
    // Both writers set this key, and which of them saves last is not fixed, so either value is
    // right. Any third value, or none, would mean a broken merge.
    EXPECT_TRUE(merged.string("both") == QStringLiteral("first") || merged.string("both") == QStringLiteral("second"));
}

} // namespace
} // namespace velmora
