/*
 * Drives the store that keeps one note per worktree in a JSON file, using real files in a
 * temporary folder. A draft is validated, then saved together with the revision the caller last
 * saw, and a save with the wrong revision is refused. To see what reached the disk, tests open
 * another Store on the same folder, since a save does not update the annotations its own Store
 * publishes. The last two tests work as a pair across processes: one saves in a loop until it is
 * killed, the other starts it and then checks the notes file and any leftover copies.
 */
#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/worktrees/viduza_inventory_annotation_store.h"

#include "storage_test_tree.h"
#include "support/killed_writer.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

namespace velmora {
namespace {

using Store = ViduzaInventoryAnnotationStore;
using Error = ViduzaInventoryAnnotationError;

// The identifier, location and repository together decide whether a stored note belongs to a
// worktree. Tests change one of them at a time to get a near match.
VelmoraWorktree worktree(const QString& id = QStringLiteral("wt-1"), const QString& location = QStringLiteral("src/app"),
                         std::optional<QString> repository = QStringLiteral("repo-1"))
{
    VelmoraWorktree w;
    w.id = id;
    w.location = location;
    w.repositoryID = repository;
    return w;
}

// The source is filled in because a blank one fails validation, so this draft passes as it stands
// and a test can spoil a single field.
ViduzaInventoryAnnotationDraft draft(const QString& purpose = QStringLiteral("Spike"))
{
    ViduzaInventoryAnnotationDraft d;
    d.purpose = purpose;
    d.source = QStringLiteral("agent review");
    d.disposition = ViduzaInventoryDisposition::keep;
    return d;
}

// Taking any result type lets this serve both saves and identity checks. Success gives no value,
// so comparing with an expected kind also fails when the call unexpectedly succeeds.
std::optional<Error::Kind> failureOf(const auto& result)
{
    if (result)
        return std::nullopt;
    return result.error().kind;
}

class AnnotationStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // This subfolder is not created here: the first save has to make it, which is how its mode can
    // be checked.
    QString folder() const { return dir.path() + QStringLiteral("/viduza-inventory-notes-v1"); }
    QString file() const { return folder() + QStringLiteral("/annotations.json"); }
};

TEST_F(AnnotationStoreTest, FirstSaveCreatesTheFilesAndRevisionsCount)
{
    Store store(folder());
    // A folder that does not exist yet is an empty store, not a load error.
    EXPECT_FALSE(store.loadError().has_value());
    // Revision 0 says that the caller knows of no note for this worktree. The result pairs the
    // saved note with all the notes now in the file.
    const auto first = store.saveAnnotation(worktree(), 0, draft().validated().value(), 1000);
    ASSERT_TRUE(first) << first.error().errorDescription().toStdString();
    EXPECT_EQ(first.value().first.revision, 1);
    EXPECT_EQ(first.value().second.size(), 1);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &st), 0);
    // The mask drops the file type bits from st_mode. What remains must give access to the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder() + QStringLiteral("/annotations.lock")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The lock file is there to be locked and holds no data.
    EXPECT_EQ(st.st_size, 0);

    const auto second = store.saveAnnotation(worktree(), 1, draft(QStringLiteral("Second")).validated().value(), 2000);
    ASSERT_TRUE(second);
    EXPECT_EQ(second.value().first.revision, 2);
    // A save from the stale revision is refused and the file keeps the newer note.
    EXPECT_EQ(failureOf(store.saveAnnotation(worktree(), 1, draft(QStringLiteral("Third")).validated().value(), 3000)),
              Error::Kind::conflictingRevision);
    // A second Store has to read the file, so these checks do not depend on what the first one
    // holds in memory.
    Store reread(folder());
    EXPECT_EQ(reread.annotations().value(QStringLiteral("wt-1")).purpose, QStringLiteral("Second"));
    EXPECT_EQ(reread.annotation(worktree())->revision, 2);
    // A worktree that moved or changed repository is not offered its note, and cannot overwrite it.
    EXPECT_FALSE(reread.annotation(worktree(QStringLiteral("wt-1"), QStringLiteral("src/moved"))).has_value());
    EXPECT_FALSE(reread.annotation(worktree(QStringLiteral("wt-1"), QStringLiteral("src/app"), std::nullopt)).has_value());
    // Revision 2 is the stored one, so the refusal comes from the changed location alone.
    EXPECT_EQ(failureOf(reread.saveAnnotation(worktree(QStringLiteral("wt-1"), QStringLiteral("src/moved")), 2, draft(), 4000)),
              Error::Kind::conflictingRevision);
    // There is no note for wt-2, so its expected revision would have to be 0; 3 conflicts.
    EXPECT_EQ(failureOf(reread.saveAnnotation(worktree(QStringLiteral("wt-2")), 3, draft(), 4000)), Error::Kind::conflictingRevision);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(AnnotationStoreTest, ANoteWrittenElsewhereIsReturnedWithTheNextSave)
{
    Store mine(folder());
    // Both stores load before anything is written, so mine knows nothing of the other note. Its
    // save must build on the file's present content, or that note would be lost.
    Store other(folder());
    ASSERT_TRUE(other.saveAnnotation(worktree(QStringLiteral("other")), 0, draft().validated().value(), 10));
    const auto saved = mine.saveAnnotation(worktree(), 0, draft().validated().value(), 20);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved.value().second.size(), 2);
    EXPECT_TRUE(mine.annotations().isEmpty()); // published state is the editor's business
}

TEST_F(AnnotationStoreTest, DraftValidation)
{
    // This character takes three bytes in UTF-8, so 80 of them make 240 bytes. That passes, and
    // one more letter makes 241 and fails: the limit counts bytes, not characters.
    const QString threeByte = QString(80, QChar(0x4E2D));
    // failure holds the field label the error must name, or nothing when the draft is valid. The
    // padded case has 243 characters but passes, since trimming leaves 240. A carriage return
    // inside the text is refused, while tab, newline and the delete character are accepted.
    const struct {
        ViduzaInventoryAnnotationDraft draft;
        std::optional<QString> failure;
    } cases[] = {
        {draft(QString(240, QLatin1Char('a'))), std::nullopt},
        {draft(QStringLiteral("  ") + QString(240, QLatin1Char('a')) + QStringLiteral("\n")), std::nullopt},
        {draft(QString(241, QLatin1Char('a'))), QStringLiteral("Purpose")},
        {draft(threeByte), std::nullopt},
        {draft(threeByte + QLatin1Char('x')), QStringLiteral("Purpose")},
        {draft(QStringLiteral("a\rb")), QStringLiteral("Purpose")},
        {draft(QStringLiteral("a\tb\nc\x7f")), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto result = c.draft.validated();
        if (c.failure) {
            ASSERT_FALSE(result) << c.draft.purpose.toStdString();
            EXPECT_EQ(result.error(), Error::invalidField(*c.failure));
        } else {
            EXPECT_TRUE(result) << c.draft.purpose.toStdString();
        }
    }
    auto spaces = draft();
    // Three spaces trim to nothing, and a source is required. The error calls the field
    // Provenance, the same label it uses for the evidence time below.
    spaces.source = QStringLiteral("   ");
    EXPECT_EQ(spaces.validated().error(), Error::invalidField(QStringLiteral("Provenance")));
    auto zero = draft();
    // An evidence time may be left out, as in the drafts above, but one that is given cannot be
    // zero.
    zero.evidenceAsOfEpochSeconds = 0;
    EXPECT_EQ(zero.validated().error(), Error::invalidField(QStringLiteral("Provenance")));
    auto notes = draft();
    notes.humanNotes = QStringLiteral("one\ttwo\nthree\r");
    EXPECT_TRUE(notes.validated()); // the trailing carriage return is trimmed away
    notes.humanNotes = QStringLiteral("one\rtwo");
    EXPECT_EQ(notes.validated().error(), Error::invalidField(QStringLiteral("Human notes")));
    EXPECT_EQ(Error::invalidField(QStringLiteral("Purpose")).errorDescription(),
              QStringLiteral("Purpose is too long or contains unsupported characters."));

    // A doubled separator in the location is accepted. Refused are a parent step, an absolute
    // path, an empty location and an identifier of 97 characters.
    EXPECT_TRUE(Store::validateWorktreeIdentity(worktree(QStringLiteral("w"), QStringLiteral("a//b"))));
    for (const auto& bad : {worktree(QStringLiteral("w"), QStringLiteral("a/../b")), worktree(QStringLiteral("w"), QStringLiteral("/abs")),
                            worktree(QStringLiteral("w"), QString()), worktree(QString(97, QLatin1Char('i')))})
        EXPECT_EQ(failureOf(Store::validateWorktreeIdentity(bad)), Error::Kind::invalidField);
}

TEST_F(AnnotationStoreTest, AFileThatDoesNotValidateIsReportedAndNeverOverwritten)
{
    // This note is valid as written, so each altered copy below has a single fault. It leaves out
    // the workstream, which the last check of this test relies on.
    const QByteArray note = R"({"worktreeID":"wt-1","worktreeLocation":"src/app","repositoryID":"repo-1","revision":1,"purpose":"p",)"
                            R"("projectRelevance":"","priority":"A","disposition":"keep","humanNotes":"","agentNotes":"",)"
                            R"("preservationEvidence":"","integrationEvidence":"","activeTaskEvidence":"","nextAction":"",)"
                            R"("source":" s ","updatedAtEpochSeconds":5})";
    // In order: another schema version, a key that differs from the note's worktreeID, revision 0,
    // a purpose of 241 bytes, an unknown priority, and text that is not JSON. replace() edits in
    // place, hence the copies of note.
    const QByteArray cases[] = {
        "{\"schemaVersion\":2,\"annotations\":{}}",
        "{\"schemaVersion\":1,\"annotations\":{\"other\":" + note + "}}",
        "{\"schemaVersion\":1,\"annotations\":{\"wt-1\":" + QByteArray(note).replace("\"revision\":1", "\"revision\":0") + "}}",
        "{\"schemaVersion\":1,\"annotations\":{\"wt-1\":" + QByteArray(note).replace("\"purpose\":\"p\"", "\"purpose\":\"" + QByteArray(241, 'p') + "\"") + "}}",
        "{\"schemaVersion\":1,\"annotations\":{\"wt-1\":" + QByteArray(note).replace("\"A\"", "\"E\"") + "}}",
        "not json",
    };
    for (const QByteArray& bytes : cases) {
        testing::writeBytes(file(), bytes);
        Store store(folder());
        EXPECT_EQ(store.loadError(), QStringLiteral("Stored Viduza notes could not be read safely. Nothing was overwritten.")) << bytes.toStdString();
        EXPECT_TRUE(store.annotations().isEmpty());
        // The new worktree has no note and expects revision 0, so nothing but the unreadable file
        // can cause this refusal. Treating such a file as empty would wipe the notes in it.
        EXPECT_EQ(failureOf(store.saveAnnotation(worktree(QStringLiteral("new")), 0, draft(), 9)), Error::Kind::corruptStore);
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes);
    }
    // Spaces around stored texts are fine: only the trimmed lengths count.
    testing::writeBytes(file(), "{\"schemaVersion\":1,\"annotations\":{\"wt-1\":" + note + "}}");
    Store fine(folder());
    EXPECT_FALSE(fine.loadError().has_value());
    // Loading keeps the stored spaces. Trimming serves the length check and does not change the
    // value.
    EXPECT_EQ(fine.annotations().value(QStringLiteral("wt-1")).source, QStringLiteral(" s "));
    // A workstream missing from the file becomes unassigned when the note is turned back into a
    // draft.
    EXPECT_EQ(ViduzaInventoryAnnotationDraft(fine.annotations().value(QStringLiteral("wt-1"))).workstream, ViduzaInventoryWorkstream::unassigned);
}

TEST_F(AnnotationStoreTest, UnavailableStorageAndAForeignLockFile)
{
    // No folder at all is reported as unavailable, both on loading and on saving, which keeps it
    // apart from a corrupt file.
    Store none(std::nullopt);
    EXPECT_EQ(none.loadError(), QStringLiteral("Local Viduza notes storage is unavailable. Nothing was saved."));
    EXPECT_EQ(failureOf(none.saveAnnotation(worktree(), 0, draft(), 1)), Error::Kind::unavailable);

    QDir().mkpath(folder());
    QFile(dir.path() + QStringLiteral("/elsewhere")).open(QIODevice::WriteOnly);
    // The lock's name is taken by a link to a file outside the store's folder. The save must
    // refuse it and stop before it creates the notes file.
    testing::symbolicLink(dir.path() + QStringLiteral("/elsewhere"), folder() + QStringLiteral("/annotations.lock"));
    Store linked(folder());
    EXPECT_EQ(failureOf(linked.saveAnnotation(worktree(), 0, draft(), 1)), Error::Kind::unavailable);
    EXPECT_FALSE(QFile::exists(file()));
}


// A writer process for the test below: saves one note of the store in the folder named by
// VELMORA_NOTES_KILLED_WRITER again and again, each save a new revision, until it is killed.
TEST(AnnotationStoreKilledWriterProcess, DISABLED_SavesUntilKilled)
{
    const QString folder = qEnvironmentVariable("VELMORA_NOTES_KILLED_WRITER");
    ASSERT_FALSE(folder.isEmpty());
    Store store(folder);
    ASSERT_FALSE(store.loadError().has_value()) << store.loadError()->toStdString();
    // A writer started after an earlier one was killed finds that one's note on disk. It must go
    // on from the stored revision, because starting from 0 would conflict.
    const auto current = store.annotation(worktree());
    std::int64_t revision = current ? current->revision : 0;
    // The loop has no end condition: it stops when the process is killed or an assertion fails.
    for (std::int64_t pass = 1;; ++pass) {
        ViduzaInventoryAnnotationDraft d = draft(QStringLiteral("Pass %1").arg(pass));
        d.humanNotes = QString(2000, QLatin1Char('h'));
        const auto saved = store.saveAnnotation(worktree(), revision, d.validated().value(), pass);
        ASSERT_TRUE(saved) << saved.error().errorDescription().toStdString();
        // The next save must carry the revision just returned, or it would be refused as stale.
        revision = saved.value().first.revision;
        // The signal comes after the first complete save, so by then a note for wt-1 is on disk.
        if (pass == 1)
            testing::sayWriting();
    }
}

// Writers killed anywhere in their saves leave no copy of the notes once the next save is done
// (a copy would keep notes the user has since changed), and the notes file is always whole.
TEST_F(AnnotationStoreTest, SavesKilledAnywhereLeaveNoCopyAfterTheNextSave)
{
    // Enough notes that a save takes a while.
    {
        Store seed(folder());
        // The seeds carry 60 times 2000, or 120,000, characters of agent notes. Each has its own
        // identifier, so each is a first save with revision 0.
        for (int i = 0; i < 60; ++i) {
            ViduzaInventoryAnnotationDraft d = draft();
            d.agentNotes = QString(2000, QLatin1Char('a'));
            ASSERT_TRUE(seed.saveAnnotation(worktree(QStringLiteral("seed-%1").arg(i)), 0, d.validated().value(), 1));
        }
    }
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("VELMORA_NOTES_KILLED_WRITER"), folder());
    // The name must match the disabled test above exactly; renaming that test means changing it
    // here too.
    const testing::KilledWriterRun run = testing::killWriterRepeatedly(
        QStringLiteral("AnnotationStoreKilledWriterProcess.DISABLED_SavesUntilKilled"), environment, 300, file());
    ASSERT_TRUE(run.failure.isEmpty()) << run.failure.toStdString();
    // Leftover copies are counted before the next save, which is expected to remove them. The
    // number depends on where the kills fell, so it is printed and not checked.
    const QStringList left = testing::temporaryCopiesOf(file());
    std::printf("notes: %d kills (%d with a copy out), %lld copies left before the next save\n", run.kills,
                run.killsWithACopyOut, static_cast<long long>(left.size()));

    Store reopened(folder());
    ASSERT_FALSE(reopened.loadError().has_value()) << "the notes file is whole after every kill";
    // The 60 seeds and the writers' single note, wt-1, make 61. The repeated saves replaced that
    // note and added no others.
    EXPECT_EQ(reopened.annotations().size(), 61);
    const auto mine = reopened.annotation(worktree());
    ASSERT_TRUE(mine.has_value());
    // The writers raised the revision an unknown number of times, so it is taken from the file.
    const auto saved = reopened.saveAnnotation(worktree(), mine->revision, draft(QStringLiteral("After")).validated().value(), 9);
    ASSERT_TRUE(saved) << saved.error().errorDescription().toStdString();
    EXPECT_EQ(testing::temporaryCopiesOf(file()).size(), 0) << testing::temporaryCopiesOf(file()).join(u' ').toStdString();
    Store after(folder());
    EXPECT_FALSE(after.loadError().has_value());
    EXPECT_EQ(after.annotation(worktree())->purpose, QStringLiteral("After"));
}

} // namespace
} // namespace velmora
