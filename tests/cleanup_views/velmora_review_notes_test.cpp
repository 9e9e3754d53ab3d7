// The inventory review sheet, the review note editor and panel over a real note store (its JSON
// file and lock file in a temporary folder), and the steward prompt's menu entry.

#include "VelmoraRelay/cleanup_views/velmora_review_note_editor_model.h"
#include "VelmoraRelay/cleanup_views/velmora_review_note_panel_model.h"
#include "VelmoraRelay/cleanup_views/velmora_review_sheet_model.h"
#include "VelmoraRelay/cleanup_views/velmora_steward_prompt.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/worktrees/viduza_inventory_annotation_store.h"

#include "cleanup_views/cleanup_fixture.h"
#include "model/english_language_scope.h"
#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace velmora;
using namespace velmora::cleanup_test;
using velmora::test_support::EnglishLanguageScope;
using velmora::testing::QmlOffscreen;

namespace {

// The sheet is a required property, so the scene loads only when the test passes the model in with
// the initial properties.
const QByteArray kSheetScene = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Cleanup
Rectangle {
    id: scene
    required property ViduzaInventoryReviewSheetModel sheet
    color: VelmoraPalette.canvas
    ViduzaInventoryReviewSheet {
        anchors.centerIn: parent
        width: implicitWidth
        height: implicitHeight
        sheet: scene.sheet
    }
}
)";

// Returned by value, so a test can change the location, repository or branch of its own copy while
// the next call still gives the unchanged worktree.
VelmoraWorktree reviewed()
{
    VelmoraWorktree made = worktree(u"wt-1"_qs, u"feature-notes"_qs, 2 * kGB, u"agent/notes"_qs);
    made.repositoryID = u"acme/app"_qs;
    return made;
}

// Runs the models against a store that writes real files in a temporary folder. dir must stay
// declared before store, whose initialiser reads dir.path(); the folder is also removed only after
// the store is destroyed.
class ReviewNotesTest : public ::testing::Test {
protected:
    // A current scan (generated `age` seconds before now) holding the reviewed worktree.
    std::optional<VelmoraWorktreeInventory> scan(std::int64_t age = 10) const
    {
        VelmoraWorktreeInventory inventory = readyInventory({reviewed()});
        inventory.generatedAtEpochSeconds = clock.nowEpochSeconds() - age;
        return inventory;
    }
    // Tests look for this file on disk to prove that a refused save wrote nothing.
    QString notesFile() const { return dir.filePath(u"annotations.json"_qs); }

    EnglishLanguageScope language;
    QTemporaryDir dir;
    ManualClock clock;
    ViduzaInventoryAnnotationStore store{dir.path()};
};

} // namespace

// scanCheck() is tried first on its own, with one departure per case; then a whole save() shows
// that a refusal stops both the write and the dismissal.
TEST_F(ReviewNotesTest, TheEditorRefusesAStaleOrChangedScanAndWritesNothing)
{
    using Kind = ViduzaInventoryAnnotationError::Kind;
    const std::int64_t now = clock.nowEpochSeconds();
    // Starts from a good scan 10 s old and applies one change, so a case's result can be put down
    // to that change alone.
    const auto withScan = [&](auto change) {
        auto inventory = scan();
        change(*inventory);
        return inventory;
    };
    // Same id, different location: the id alone does not make it the same worktree.
    VelmoraWorktree moved = reviewed();
    moved.location = u"work/feature-notes-moved"_qs;
    VelmoraWorktree otherRepository = reviewed();
    otherRepository.repositoryID = u"acme/other"_qs;
    const struct {
        const char* label;
        std::optional<VelmoraWorktreeInventory> inventory;
        // Empty when the scan is accepted. Two limits are tested to the second: 900 s old passes
        // and 901 does not, 30 s ahead passes and 31 does not.
        std::optional<Kind> expected;
    } cases[] = {
        {"generated 900 s ago", withScan([&](auto& i) { i.generatedAtEpochSeconds = now - 900; }), std::nullopt},
        {"generated 901 s ago", withScan([&](auto& i) { i.generatedAtEpochSeconds = now - 901; }), Kind::staleInventory},
        {"30 s in the future", withScan([&](auto& i) { i.generatedAtEpochSeconds = now + 30; }), std::nullopt},
        {"31 s in the future", withScan([&](auto& i) { i.generatedAtEpochSeconds = now + 31; }), Kind::staleInventory},
        {"no scan", std::nullopt, Kind::staleInventory},
        {"still scanning", withScan([](auto& i) { i.state = VelmoraWorktreeInventory::State::scanning; }), Kind::staleInventory},
        {"truncated", withScan([](auto& i) { i.isTruncated = true; }), Kind::staleInventory},
        {"generated at 0", withScan([](auto& i) { i.generatedAtEpochSeconds = 0; }), Kind::staleInventory},
        {"the folder moved", withScan([&](auto& i) { i.worktrees = {moved}; }), Kind::worktreeChanged},
        {"another repository", withScan([&](auto& i) { i.worktrees = {otherRepository}; }), Kind::worktreeChanged},
        {"an empty scan", withScan([](auto& i) { i.worktrees.clear(); }), Kind::worktreeChanged},
    };
    for (const auto& c : cases) {
        const auto found = ViduzaInventoryAnnotationEditorModel::scanCheck(reviewed(), c.inventory, now);
        EXPECT_EQ(found ? std::optional(found->kind) : std::nullopt, c.expected) << c.label;
    }
    ViduzaInventoryAnnotationEditorModel editor;
    editor.setInputs(reviewed(), withScan([&](auto& i) { i.generatedAtEpochSeconds = now - 901; }), &store, &clock);
    QList<QVariantList> dismissed;
    QObject::connect(&editor, &ViduzaInventoryAnnotationEditorModel::dismissRequested, [&dismissed] { dismissed.append(QVariantList{}); });
    EXPECT_FALSE(editor.save());
    EXPECT_EQ(editor.errorMessage(), u"The worktree scan is stale or incomplete. Refresh Viduza before saving."_qs);
    EXPECT_FALSE(QFile::exists(notesFile()));
    EXPECT_EQ(dismissed.size(), 0);
}

// Limits count the bytes of the UTF-8 text, not its characters, and a text over its limit is
// refused, not shortened.
TEST_F(ReviewNotesTest, AnOverLongFieldIsRefusedByNameAndTheDraftIsKeptWhole)
{
    const struct {
        const char* label;
        // A pointer to the setter lets one loop drive different fields; it is also used below to
        // find the field to read back.
        void (ViduzaInventoryAnnotationEditorModel::*set)(const QString&);
        QString text;
        QString message;
    } cases[] = {
        {"purpose of 241 bytes", &ViduzaInventoryAnnotationEditorModel::setPurpose, QString(241, u'p'),
         u"Purpose is too long or contains unsupported characters."_qs},
        {"human notes of 2001 bytes", &ViduzaInventoryAnnotationEditorModel::setHumanNotes, QString(2001, u'h'),
         u"Human notes is too long or contains unsupported characters."_qs},
        // Two bytes a character: 1001 characters are 2002 bytes.
        {"agent notes of 2002 bytes", &ViduzaInventoryAnnotationEditorModel::setAgentNotes, QString(1001, QChar(0x00E9)),
         u"Agent notes is too long or contains unsupported characters."_qs},
        {"a carriage return in the notes", &ViduzaInventoryAnnotationEditorModel::setHumanNotes, u"one\rtwo"_qs,
         u"Human notes is too long or contains unsupported characters."_qs},
        {"a blank source", &ViduzaInventoryAnnotationEditorModel::setSource, u"   "_qs,
         u"Provenance is too long or contains unsupported characters."_qs},
    };
    for (const auto& c : cases) {
        // A new editor per case, so no bad field is carried over into the next.
        ViduzaInventoryAnnotationEditorModel editor;
        editor.setInputs(reviewed(), scan(), &store, &clock);
        (editor.*c.set)(c.text);
        EXPECT_FALSE(editor.save()) << c.label;
        EXPECT_TRUE(editor.showsError()) << c.label;
        EXPECT_EQ(editor.errorMessage(), c.message) << c.label;
        EXPECT_FALSE(QFile::exists(notesFile())) << c.label;
        // Nothing was cut: the draft still holds every character typed.
        const ViduzaInventoryAnnotationDraft& draft = editor.draft();
        // Picks the draft field that belongs to the setter. humanNotes is the fallback and serves
        // two cases here, so a setter added to the table needs its own branch.
        const QString kept = c.set == &ViduzaInventoryAnnotationEditorModel::setPurpose     ? draft.purpose
                             : c.set == &ViduzaInventoryAnnotationEditorModel::setAgentNotes ? draft.agentNotes
                             : c.set == &ViduzaInventoryAnnotationEditorModel::setSource     ? draft.source
                                                                                              : draft.humanNotes;
        EXPECT_EQ(kept, c.text) << c.label;
    }
}

TEST_F(ReviewNotesTest, AFieldAtItsLimitWithSpacesAroundIsStoredTrimmed)
{
    ViduzaInventoryAnnotationEditorModel editor;
    editor.setInputs(reviewed(), scan(), &store, &clock);
    // Revision 0 stands for no stored note; the first save then makes revision 1.
    EXPECT_EQ(editor.expectedRevision(), 0);
    EXPECT_EQ(editor.source(), u"Viduza manual review"_qs);
    // The typed text is 244 bytes, over the limit of 240, so the save can succeed only if the
    // spaces are trimmed before the length is checked.
    editor.setPurpose(u"  "_qs + QString(240, u'p') + u"  "_qs);
    // A tab and a line feed are allowed inside the notes, unlike the carriage return refused in
    // the test above.
    editor.setHumanNotes(u"keep\tthis\nfor the release"_qs);
    editor.setDispositionIndex(int(ViduzaInventoryDisposition::keep));
    QList<QVariantList> dismissed;
    QObject::connect(&editor, &ViduzaInventoryAnnotationEditorModel::dismissRequested, [&dismissed] { dismissed.append(QVariantList{}); });
    ASSERT_TRUE(editor.save()) << editor.errorMessage().toStdString();
    EXPECT_EQ(dismissed.size(), 1);
    const auto saved = store.annotation(reviewed());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->purpose, QString(240, u'p'));
    EXPECT_EQ(saved->humanNotes, u"keep\tthis\nfor the release"_qs);
    EXPECT_EQ(saved->disposition, ViduzaInventoryDisposition::keep);
    EXPECT_EQ(saved->revision, 1);
    EXPECT_EQ(saved->updatedAtEpochSeconds, clock.nowEpochSeconds());
}

// An editor remembers the revision it read in setInputs(), and save() goes through only if the
// store still has that revision.
TEST_F(ReviewNotesTest, TwoEditorsOfOneWorktreeCannotOverwriteEachOther)
{
    ViduzaInventoryAnnotationEditorModel first;
    ViduzaInventoryAnnotationEditorModel second;
    first.setInputs(reviewed(), scan(), &store, &clock);
    // Both editors start from revision 0. The first save moves the store to 1, so the second,
    // still expecting 0, is refused.
    second.setInputs(reviewed(), scan(), &store, &clock);
    first.setPurpose(u"first"_qs);
    second.setPurpose(u"second"_qs);
    ASSERT_TRUE(first.save());
    EXPECT_FALSE(second.save());
    EXPECT_EQ(second.errorMessage(), u"These notes changed elsewhere. Reopen them before saving."_qs);
    EXPECT_EQ(store.annotation(reviewed())->purpose, u"first"_qs);
    // A later failure keeps the message; a note stored for another location is not offered.
    VelmoraWorktree moved = reviewed();
    moved.location = u"work/elsewhere"_qs;
    ViduzaInventoryAnnotationEditorModel fresh;
    auto movedScan = scan();
    // The scan has to list the moved worktree, or scanCheck() would report a changed worktree
    // instead.
    movedScan->worktrees = {moved};
    fresh.setInputs(moved, movedScan, &store, &clock);
    EXPECT_EQ(fresh.expectedRevision(), 0);
    EXPECT_EQ(fresh.purpose(), QString());
    // The id already has a note from the old location, so a save that expects revision 0 is
    // refused and that note survives.
    EXPECT_FALSE(fresh.save());
    EXPECT_EQ(fresh.errorMessage(), u"These notes changed elsewhere. Reopen them before saving."_qs);
    EXPECT_EQ(store.annotation(reviewed())->purpose, u"first"_qs);
}

TEST_F(ReviewNotesTest, ThePanelShowsTheNoteRowsOrTheErrorOrTheEmptySentence)
{
    ViduzaInventoryAnnotationPanelModel panel;
    // Locale and zone are fixed so the date text below does not depend on the machine.
    panel.setDateFormat(QLocale(u"en_US"_qs), QTimeZone::utc());
    EXPECT_TRUE(panel.showsEmpty());
    EXPECT_EQ(panel.editTitle(), u"Add notes"_qs);
    EXPECT_TRUE(panel.rows().isEmpty());

    ViduzaInventoryAnnotation note;
    note.source = u"Viduza manual review"_qs;
    note.updatedAtEpochSeconds = 1'700'000'000;
    panel.setInputs(note, std::nullopt);
    QStringList labels;
    QStringList values;
    for (const QVariant& row : panel.rows()) {
        labels << row.toMap().value(u"label"_qs).toString();
        values << row.toMap().value(u"value"_qs).toString();
    }
    // A note with little filled in still has these five rows, with placeholder words for unset
    // values; rows for empty texts are left out.
    EXPECT_EQ(labels, (QStringList{u"REVIEW WORKSTREAM"_qs, u"PRIORITY"_qs, u"DECISION"_qs, u"SOURCE"_qs, u"NOTES UPDATED"_qs}));
    EXPECT_EQ(values.mid(0, 4), (QStringList{u"Unassigned"_qs, u"Not assigned"_qs, u"Unreviewed"_qs, u"Viduza manual review"_qs}));
    // 1,700,000,000 is 22:13:20 UTC on 14 November 2023; the en_US format puts a narrow no-break
    // space before PM.
    EXPECT_EQ(values[4], u"11/14/2023, 10:13\u202FPM"_qs);
    EXPECT_EQ(panel.editTitle(), u"Edit notes"_qs);
    EXPECT_TRUE(panel.showsNote());

    note.evidenceAsOfEpochSeconds = 1'699'999'000;
    note.humanNotes = QString(2000, u'n');
    panel.setInputs(note, std::nullopt);
    // Five rows plus one for the evidence time and one for the human notes, which follow
    // workstream, priority and decision at index 3.
    EXPECT_EQ(panel.rows().size(), 7);
    EXPECT_EQ(panel.rows()[3].toMap().value(u"value"_qs).toString().size(), 2000) << "a long note is shown whole";

    // With a note and an error both given, the error hides the rows, but the button still says
    // Edit because a note was passed.
    panel.setInputs(note, u"Stored Viduza notes could not be read safely. Nothing was overwritten."_qs);
    EXPECT_TRUE(panel.showsStatus());
    EXPECT_FALSE(panel.showsNote());
    EXPECT_TRUE(panel.rows().isEmpty());
    EXPECT_EQ(panel.editTitle(), u"Edit notes"_qs);
}

// One pass through the whole flow: empty sheet, note arriving from another editor, switch to the
// editor, refused save, then a good save that closes.
TEST_F(ReviewNotesTest, TheSheetSwitchesToTheEditorSavesAndClosesAndShowsNotesSavedElsewhere)
{
    ViduzaInventoryReviewSheetModel sheet;
    VelmoraWorktree detached = reviewed();
    detached.branch.reset();
    // The scan lists the worktree with its branch while the sheet's copy has none; saves still go
    // through, so the branch is not part of the changed-worktree check.
    sheet.open(detached, scan(), &store, &clock);
    sheet.panel()->setDateFormat(QLocale(u"en_US"_qs), QTimeZone::utc());
    EXPECT_EQ(sheet.subtitle(), u"acme/app \u00B7 Detached HEAD"_qs);

    // Declared after the sheet, so the QML scene is destroyed before the model it shows.
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kSheetScene, {{u"sheet"_qs, QVariant::fromValue(&sheet)}}, QSize(700, 760)))
        << view.errors().join(u'\n').toStdString();
    ASSERT_TRUE(view.find(u"ViduzaReviewSheet"_qs));
    EXPECT_EQ(view.find(u"ViduzaReviewSheetTitle"_qs)->property("text").toString(), u"feature-notes"_qs);
    EXPECT_TRUE(view.find(u"ViduzaInventoryNotesEmpty"_qs)->isVisible());
    EXPECT_EQ(view.find(u"ViduzaEditInventoryNotes"_qs)->property("text").toString(), u"Add notes"_qs);
    EXPECT_FALSE(view.saveScreenshot(u"review_sheet_empty"_qs).isEmpty());

    // Another editor of the same store saves: the open sheet shows the note at once.
    ViduzaInventoryAnnotationEditorModel elsewhere;
    elsewhere.setInputs(detached, scan(), &store, &clock);
    elsewhere.setPurpose(u"Notes for the release branch"_qs);
    elsewhere.setNextAction(u"Merge after the review"_qs);
    ASSERT_TRUE(elsewhere.save());
    // The row may appear only once events have run, so the test waits for the item instead of
    // looking once.
    ASSERT_TRUE(velmora::testing::runEventLoopUntil(
        [&] { return view.find(u"ViduzaInventoryNotesRow.Purpose"_qs) != nullptr; }));
    EXPECT_EQ(view.find(u"ViduzaEditInventoryNotes"_qs)->property("text").toString(), u"Edit notes"_qs);
    EXPECT_FALSE(view.find(u"ViduzaInventoryNotesEmpty"_qs)->isVisible());
    EXPECT_FALSE(view.saveScreenshot(u"review_sheet_note"_qs).isEmpty());

    // "Edit notes" puts the editor in the sheet's place with the stored draft.
    QQuickItem* edit = view.find(u"ViduzaEditInventoryNotes"_qs);
    view.click(edit->mapToScene(QPointF(edit->width() / 2, edit->height() / 2)));
    ASSERT_TRUE(sheet.isEditing());
    QQuickItem* purpose = nullptr;
    // The single = is meant: the condition stores the found item, and the wait ends when it is not
    // null.
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return (purpose = view.find(u"ViduzaInventoryNotesPurpose"_qs)); }));
    EXPECT_EQ(purpose->property("text").toString(), u"Notes for the release branch"_qs);
    EXPECT_FALSE(view.find(u"ViduzaReviewSheet"_qs)->isVisible());
    // Revision 1 comes from the other editor's save, made after the sheet was opened, so this
    // editor was filled from the store's later content.
    EXPECT_EQ(sheet.editor()->expectedRevision(), 1);

    // An over-long purpose: refused with its name, shown in the editor, the sheet stays open.
    QList<QVariantList> closed;
    QObject::connect(&sheet, &ViduzaInventoryReviewSheetModel::closeRequested, [&closed] { closed.append(QVariantList{}); });
    // 300 bytes against the limit of 240. The text is set through the model, and the QML field is
    // expected to follow.
    sheet.editor()->setPurpose(QString(300, u'x'));
    QQuickItem* save = view.find(u"ViduzaSaveInventoryNotes"_qs);
    ASSERT_TRUE(save);
    view.click(save->mapToScene(QPointF(save->width() / 2, save->height() / 2)));
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return view.find(u"ViduzaInventoryNotesError"_qs)->isVisible(); }));
    EXPECT_EQ(view.find(u"ViduzaInventoryNotesError"_qs)->property("text").toString(),
              u"Purpose is too long or contains unsupported characters."_qs);
    EXPECT_EQ(purpose->property("text").toString(), QString(300, u'x')) << "the field keeps what was typed";
    EXPECT_EQ(closed.size(), 0);
    EXPECT_FALSE(view.saveScreenshot(u"review_note_editor_error"_qs).isEmpty());

    // The refused save left the expected revision at 1, so the same editor can correct the text
    // and write revision 2.
    sheet.editor()->setPurpose(u"Kept for the release"_qs);
    view.click(save->mapToScene(QPointF(save->width() / 2, save->height() / 2)));
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return closed.size() == 1; }));
    EXPECT_EQ(store.annotation(detached)->purpose, u"Kept for the release"_qs);
    EXPECT_EQ(store.annotation(detached)->revision, 2);
}

// The prompt text and the clipboard are checked first; the label is then tested with a replaced
// copy function and scheduler, so the test does not wait out the two seconds.
TEST(StewardPrompt, TheCopyHoldsTheZoneAndEachPressResetsTheLabelAfterTwoSeconds)
{
    const QString text = ViduzaStewardPromptMenuItem::prompt(u"Europe/Berlin"_qs);
    EXPECT_TRUE(text.startsWith(u"Act as my Viduza steward in this persistent chat. Set up one daily review at 9:00 a.m. in Europe/Berlin, "_qs));
    EXPECT_TRUE(text.contains(u"Completed linked-worktree removal guidance (read-only):\n"_qs));
    EXPECT_TRUE(text.contains(u"git worktree remove -- \"/verified/absolute/worktree\""_qs));
    EXPECT_FALSE(text.endsWith(u'\n'));
    for (const QChar c : text)
        ASSERT_LT(c.unicode(), 0x80) << "the prompt is plain ASCII";

    // The real clipboard of the offscreen platform.
    ASSERT_TRUE(ViduzaStewardPromptMenuItem::copyStewardPrompt(QGuiApplication::clipboard()));
    // The copied prompt uses the system zone, so the expected text is built from the same zone on
    // whichever machine runs this.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              ViduzaStewardPromptMenuItem::prompt(QString::fromUtf8(QTimeZone::systemTimeZoneId())));

    ViduzaStewardPromptMenuItem item;
    bool accepts = true;
    // Captured by reference, so changing accepts later makes the next press fail.
    item.setCopyPrompt([&] { return accepts; });
    QList<std::function<void()>> resets;
    // Collects the resets instead of starting timers; the test then runs them in the order it
    // wants.
    item.setSchedule([&](int milliseconds, std::function<void()> work) {
        EXPECT_EQ(milliseconds, 2000);
        resets << std::move(work);
    });
    EXPECT_EQ(item.title(), u"Copy daily steward prompt"_qs);
    item.copy();
    EXPECT_EQ(item.title(), u"Copied steward prompt"_qs);
    EXPECT_EQ(item.symbol(), u"checkmark"_qs);
    accepts = false;
    item.copy();
    EXPECT_EQ(item.title(), u"Couldn\u2019t copy prompt \u00B7 Try again"_qs);
    EXPECT_EQ(item.symbol(), u"exclamationmark.triangle"_qs);
    ASSERT_EQ(resets.size(), 2);
    // The first press's reset is not cancelled: it clears the second press's result.
    resets[0]();
    EXPECT_EQ(item.title(), u"Copy daily steward prompt"_qs);
    EXPECT_EQ(item.symbol(), u"doc.on.doc"_qs);
    // The second reset finds the label already back to normal and leaves it so.
    resets[1]();
    EXPECT_FALSE(item.copySucceeded());
}
