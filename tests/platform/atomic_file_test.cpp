/*
 * Checks that a file is replaced as a whole or not at all, that leftover temporary copies are
 * swept without disturbing live writers, and that reading refuses anything but a small regular
 * file. The tests share a fixture with a fresh temporary folder and look at the result from
 * outside: content, mode and the list of entries left in the folder. Conditions that would affect
 * the whole test process, such as a file size limit or another user id, are set up in a child that
 * reports through its exit status. Two tests run threads against one target to bring out races
 * between writers, and between a writer and a reader.
 */
#include "VelmoraRelay/platform/atomic_file.h"

#include "child_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

unsigned atomicModeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// The marker makes a file that cannot be opened differ from one that is empty.
QByteArray atomicContentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The mode is set with chmod after the write, since the mode of a newly created file is reduced by
// the umask. A failed ASSERT returns from this helper only; the calling test goes on.
void putFile(const QString& path, const QByteArray& bytes, unsigned mode = 0644)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Runs the write in a child that may write at most 16 bytes per file.
int runInChildWithSmallFileLimit(const QString& target)
{
    return testing::runInChild([&] {
        // By default this signal kills a process that writes past its limit. With the signal
        // ignored, the write fails with EFBIG instead, which is the error path to be tested.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 16 bytes, far below the 4096 bytes written next. An
        // unprivileged process cannot raise a lowered hard limit again, one more reason to do this
        // in a child.
        const rlimit limit{16, 16};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        auto written = writeFileAtomically(target, QByteArray(4096, 'n'));
        // Exit status 0 means the write failed with EFBIG, 1 that it succeeded or failed in
        // another way, and 2 that the limit could not be set.
        return !written && written.error().code == EFBIG ? 0 : 1;
    });
}

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Hidden entries must be listed, because the temporary copies have names that start with a
    // dot.
    QStringList entries() const { return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

    QTemporaryDir m_dir;
};

TEST_F(AtomicFile, WritesOwnerOnlyByDefaultAndTheExactModeWhenGiven)
{
    // Under this umask a file created with 0644 would end up as 0600, so shared.json keeping 0644
    // shows that the requested mode is applied in full. The umask belongs to the whole process and
    // is put back afterwards.
    const mode_t previous = ::umask(077);
    ASSERT_TRUE(writeFileAtomically(path("private.json"), "{}"));
    AtomicWriteOptions shared;
    shared.fileMode = 0644;
    ASSERT_TRUE(writeFileAtomically(path("shared.json"), "[]", shared));
    ::umask(previous);

    EXPECT_EQ(atomicModeOf(path("private.json")), 0600u);
    EXPECT_EQ(atomicModeOf(path("shared.json")), 0644u);
    EXPECT_EQ(atomicContentOf(path("private.json")), "{}");
    EXPECT_EQ(entries(), QStringList({"private.json", "shared.json"})) << "no temporary file is left behind";
}

TEST_F(AtomicFile, ReplacesTheOldContentAndTightensItsMode)
{
    // The old content is longer than the new one, so bytes left over from it would show, and 0666
    // differs from the default mode, so a mode carried over from the old file would show too.
    putFile(path("state.json"), "old content that is longer than the new one", 0666);
    ASSERT_TRUE(writeFileAtomically(path("state.json"), "new"));
    EXPECT_EQ(atomicContentOf(path("state.json")), "new");
    EXPECT_EQ(atomicModeOf(path("state.json")), 0600u);
}

TEST_F(AtomicFile, CreatesMissingFoldersOnlyWhenAsked)
{
    const QString nested = path("a/b/c.json");
    // Without the option, the write fails with ENOENT and does not even create the first missing
    // folder.
    auto refused = writeFileAtomically(nested, "x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ENOENT);
    EXPECT_FALSE(QFileInfo::exists(path("a")));

    AtomicWriteOptions options;
    options.createParentDirectories = true;
    ASSERT_TRUE(writeFileAtomically(nested, "x", options));
    EXPECT_EQ(atomicModeOf(path("a")), 0700u);
    EXPECT_EQ(atomicModeOf(path("a/b")), 0700u);
    EXPECT_EQ(atomicContentOf(nested), "x");
}

TEST_F(AtomicFile, ReplacesASymbolicLinkInsteadOfWritingThroughIt)
{
    putFile(path("elsewhere"), "must stay");
    ASSERT_EQ(::symlink(QFile::encodeName(path("elsewhere")).constData(), QFile::encodeName(path("link")).constData()), 0);

    ASSERT_TRUE(writeFileAtomically(path("link"), "replaced"));
    EXPECT_FALSE(QFileInfo(path("link")).isSymLink());
    EXPECT_EQ(atomicContentOf(path("link")), "replaced");
    EXPECT_EQ(atomicContentOf(path("elsewhere")), "must stay");
}

TEST_F(AtomicFile, AWriteThatFailsHalfwayLeavesTheOldContent)
{
    const QString target = path("state.json");
    putFile(target, "old");
    const int status = runInChildWithSmallFileLimit(target);
    EXPECT_EQ(status, 0) << "the write should fail with EFBIG (child status " << status << ")";
    EXPECT_EQ(atomicContentOf(target), "old");
    EXPECT_EQ(entries(), QStringList({"state.json"})) << "the temporary file is removed";
}

TEST_F(AtomicFile, AFolderWithoutWriteAccessLeavesTheOldContent)
{
    // A writer that may change the file but not the folder must not fall back to writing in place.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    const QString target = path("state.json");
    // Everyone may write to this file, but the folder lets other users only list and enter it.
    // Writing in place would therefore succeed, while creating a copy beside the file is refused
    // with EACCES.
    putFile(target, "old", 0666);
    const int status = testing::runAsUnprivileged([&] {
        auto written = writeFileAtomically(target, "new");
        return !written && written.error().code == EACCES ? 0 : 1;
    });
    VELMORA_SKIP_IF_NOT_DROPPED(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(atomicContentOf(target), "old");
}

TEST_F(AtomicFile, SweepingRemovesOnlyOurAbandonedCopiesOfThatFile)
{
    const QString target = path("state.json");
    putFile(target, "kept");
    putFile(path("elsewhere"), "link target");
    // A write killed before its rename leaves a copy of exactly this form.
    struct Entry {
        const char* name;
        // The kind decides what is put on disk under the name. The last three entries have
        // well-formed names and must stay only because of what they are: a link, a folder and a
        // file owned by somebody else.
        enum Kind { file, link, folder, otherUsersFile } kind;
        bool removed;
    };
    // The suffix must be 1 to 13 lowercase letters or digits: "3w5e11264sgsf" has 13 and goes,
    // "12345678901234" has 14 and stays. An empty suffix, capitals, a further dot, a missing
    // leading dot or another file's name also keep an entry.
    const Entry cases[] = {
        {".state.json.tmp-3w5e11264sgsf", Entry::file, true},
        {".state.json.tmp-0", Entry::file, true},
        {".state.json.tmp-", Entry::file, false},
        {".state.json.tmp-3W5E", Entry::file, false},
        {".state.json.tmp-abc.x", Entry::file, false},
        {".state.json.tmp-12345678901234", Entry::file, false},
        {"state.json.tmp-abc", Entry::file, false},
        {".other.json.tmp-abc", Entry::file, false},
        {".state.json.tmp-link1", Entry::link, false},
        {".state.json.tmp-dir1", Entry::folder, false},
        {".state.json.tmp-nobody1", Entry::otherUsersFile, false},
    };
    // Giving a file to another user needs root. Without it, both loops pass over that entry, or
    // the second would look for a file that was never made.
    const bool asRoot = ::geteuid() == 0;
    for (const Entry& e : cases) {
        const QString entry = path(QString::fromLatin1(e.name));
        switch (e.kind) {
        case Entry::file:
            putFile(entry, "copy");
            break;
        case Entry::link:
            ASSERT_EQ(::symlink(QFile::encodeName(path("elsewhere")).constData(), QFile::encodeName(entry).constData()), 0);
            break;
        case Entry::folder:
            ASSERT_TRUE(QDir().mkdir(entry));
            break;
        case Entry::otherUsersFile:
            if (!asRoot)
                continue;
            putFile(entry, "theirs");
            ASSERT_EQ(::chown(QFile::encodeName(entry).constData(), testing::kUnprivilegedId, testing::kUnprivilegedId), 0);
            break;
        }
    }
    ASSERT_TRUE(removeAbandonedCopies(target));
    for (const Entry& e : cases) {
        if (e.kind == Entry::otherUsersFile && !asRoot)
            continue;
        EXPECT_EQ(entries().contains(QString::fromLatin1(e.name)), !e.removed) << e.name;
    }
    EXPECT_EQ(atomicContentOf(target), "kept");
    // The swept folder holds a link to this file, so its content shows that the sweep did not
    // reach through the link.
    EXPECT_EQ(atomicContentOf(path("elsewhere")), "link target");
    // A folder that is not there holds nothing to sweep.
    EXPECT_TRUE(removeAbandonedCopies(path("missing/state.json")));
}

// A copy is abandoned only when no writer holds it: one whose writer (here a real process holding
// its lock, as a write under way does) is alive is left by every sweep and every write, and goes
// with the first sweep after that writer is gone.
TEST_F(AtomicFile, ACopyWhoseWriterIsAliveIsNeverSwept)
{
    const QString target = path("state.json");
    putFile(target, "kept");
    const QString live = path(".state.json.tmp-live1");
    const QString abandoned = path(".state.json.tmp-gone1");
    putFile(live, "being written", 0600);
    putFile(abandoned, "left by a kill", 0600);

    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The flock tool takes the lock on the live copy and holds it while the shell runs. The shell
    // prints "held" once the lock is taken, then waits in read until a line arrives, so the test
    // decides when the writer ends.
    writer.start(QStringLiteral("flock"), {QStringLiteral("--exclusive"), live, QStringLiteral("sh"), QStringLiteral("-c"),
                                           QStringLiteral("echo held; read line")});
    ASSERT_TRUE(writer.waitForStarted(60'000)) << "the flock tool of util-linux is needed";
    QByteArray said;
    // Output may arrive in pieces, so it is collected until the word is complete. The loop also
    // ends when the process stops or nothing arrives in time, and the assertion after it then
    // fails.
    while (!said.contains("held") && writer.state() == QProcess::Running && writer.waitForReadyRead(60'000))
        said += writer.readAllStandardOutput();
    ASSERT_TRUE(said.contains("held"));

    ASSERT_TRUE(removeAbandonedCopies(target));
    EXPECT_TRUE(QFileInfo::exists(live));
    EXPECT_FALSE(QFileInfo::exists(abandoned));
    ASSERT_TRUE(writeFileAtomically(target, "new"));
    EXPECT_TRUE(QFileInfo::exists(live)) << "a write leaves another writer's copy alone";
    EXPECT_EQ(atomicContentOf(live), "being written");

    // This line ends the shell's read. The shell and flock then exit, and the lock goes with them.
    writer.write("done\n");
    writer.closeWriteChannel();
    ASSERT_TRUE(writer.waitForFinished(60'000));
    // No separate sweep is called here: the write itself removes the copy that has lost its
    // writer.
    ASSERT_TRUE(writeFileAtomically(target, "newer"));
    EXPECT_FALSE(QFileInfo::exists(live));
    EXPECT_EQ(atomicContentOf(target), "newer");
}

// Writers of one file in several threads sweep with every write: none removes a copy another is
// writing (its rename would fail), and nothing is left.
TEST_F(AtomicFile, ConcurrentWritersOfOneFileNeverRemoveEachOthersCopies)
{
    const QString target = path("shared.json");
    std::atomic<int> failed{0};
    {
        // Leaving this block destroys the vector, and each jthread joins as it is destroyed, so
        // all 600 writes are over before the results are checked.
        std::vector<std::jthread> writers;
        for (int w = 0; w < 4; ++w) {
            writers.emplace_back([&, w] {
                // Each thread writes a single letter, 'a' to 'd', so bytes of two writers in one
                // file would show up in the count below.
                const QByteArray bytes(64 * 1024, char('a' + w));
                for (int i = 0; i < 150; ++i) {
                    if (!writeFileAtomically(target, bytes))
                        ++failed;
                }
            });
        }
    }
    EXPECT_EQ(failed.load(), 0);
    const QByteArray last = atomicContentOf(target);
    EXPECT_EQ(last.size(), 64 * 1024);
    EXPECT_EQ(last.count(last.front()), last.size()) << "one writer's bytes only";
    EXPECT_EQ(entries(), QStringList{QStringLiteral("shared.json")});
}

TEST_F(AtomicFile, ReadersSeeEitherTheOldOrTheNewContentNeverAMixture)
{
    const QString target = path("big.bin");
    // The two contents differ in length as well as in letter, so a cut-off or mixed read equals
    // neither.
    const QByteArray a(256 * 1024, 'a');
    const QByteArray b(192 * 1024, 'b');
    ASSERT_TRUE(writeFileAtomically(target, a));

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    {
        // A std::thread destroyed while still joinable ends the program, and a failed ASSERT in
        // the write loop returns early. The guard is declared after the reader and so runs before
        // its destructor, first setting the flag that ends the loop and then joining.
        std::thread reader([&] {
            while (!done) {
                auto bytes = readFile(target, 1 << 20);
                if (!bytes || (*bytes != a && *bytes != b))
                    ++torn;
            }
        });
        // Also when a write fails below.
        const auto stopReader = qScopeGuard([&] {
            done = true;
            reader.join();
        });
        // Starting with b and alternating, every write changes the content, since the file holds a
        // beforehand.
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(writeFileAtomically(target, i % 2 ? a : b));
    }
    EXPECT_EQ(torn.load(), 0);
}

struct AtomicReadCase {
    const char* name;
    // A function rather than a path, because the table is built before any test has its temporary
    // folder.
    std::function<QString(const QString& folder)> make; // returns the path to read
    qint64 maxBytes;
    int expectedCode; // 0: success
};

// Takes the parameter through WithParamInterface because AtomicFile already derives from Test;
// TestWithParam would bring in that base a second time.
class AtomicFileRead : public AtomicFile, public ::testing::WithParamInterface<AtomicReadCase> {};

TEST_P(AtomicFileRead, RefusesWhatIsNotASmallRegularFile)
{
    const AtomicReadCase& c = GetParam();
    const QString target = c.make(m_dir.path());
    auto bytes = readFile(target, c.maxBytes);
    if (c.expectedCode == 0) {
        ASSERT_TRUE(bytes) << bytes.error().message.toStdString();
        EXPECT_EQ(*bytes, "0123456789");
    } else {
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error().code, c.expectedCode) << bytes.error().message.toStdString();
        EXPECT_FALSE(bytes.error().message.isEmpty());
    }
}

QString tenBytes(const QString& folder)
{
    const QString p = folder + "/ten";
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.write("0123456789");
    return p;
}

// The limit is inclusive: ten bytes pass with a limit of 10 and give EFBIG with 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtomicFileRead,
    ::testing::Values(
        AtomicReadCase{"regular", tenBytes, 1024, 0},
        AtomicReadCase{"exactly_at_the_limit", tenBytes, 10, 0},
        AtomicReadCase{"over_the_limit", tenBytes, 9, EFBIG},
        AtomicReadCase{"missing", [](const QString& f) { return f + "/missing"; }, 1024, ENOENT},
        AtomicReadCase{"folder", [](const QString& f) { return f; }, 1024, EINVAL},
        AtomicReadCase{"symbolic_link",
                 [](const QString& f) {
                     // The link leads to a file that would be read without trouble, so ELOOP can
                     // come only from the link itself.
                     const QString link = f + "/link";
                     ::symlink(QFile::encodeName(tenBytes(f)).constData(), QFile::encodeName(link).constData());
                     return link;
                 },
                 1024, ELOOP},
        AtomicReadCase{"fifo_without_writer", // must not block in open()
                 [](const QString& f) {
                     const QString fifo = f + "/fifo";
                     ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
                     return fifo;
                 },
                 1024, EINVAL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AtomicFile, ReadReportsPermissionDenied)
{
    // QTemporaryDir makes its folder with 0700. Unless it is opened up, the other user would get
    // EACCES from the folder and the file's own mode would not be tested.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    putFile(path("secret"), "x", 0600);
    const int status = testing::runAsUnprivileged([&] {
        auto bytes = readFile(path("secret"), 1024);
        return !bytes && bytes.error().code == EACCES ? 0 : 1;
    });
    VELMORA_SKIP_IF_NOT_DROPPED(status);
    EXPECT_EQ(status, 0);
}

} // namespace
} // namespace velmora
