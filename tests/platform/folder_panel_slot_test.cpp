/*
 * Drives the shared FolderPanelSlot through the real QFileDialog that it shows when no presenter
 * is set. The slot holds one panel at a time: present() or presentAll() takes it, and accepting or
 * rejecting the dialog frees it and runs the completion. The tests find the dialog among the
 * application's top-level widgets and press its buttons by invoking its slots directly. Since slot
 * and widgets are shared by the whole process, each test resets the presenter first and closes its
 * dialog at the end.
 */
#include "VelmoraRelay/platform/folder_panel_slot.h"

#include "VelmoraRelay/platform/colour_contrast.h"

#include "support/event_loop_wait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QImage>
#include <QLineEdit>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

// Returns the first visible file dialog, or null. A dialog that is hidden but not yet deleted does
// not count, which lets the tests wait for one to go away.
QFileDialog* shownDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

TEST(FolderPanelSlot, FileDialogShowsHiddenFoldersAndFreesTheSlot)
{
    FolderPanelSlot::shared().setPresenter(nullptr);
    QTemporaryDir dir;
    // The temporary folder may be reached through a symbolic link, so paths are compared in their
    // canonical form on both sides.
    const QString home = QDir(dir.path()).canonicalPath();
    QDir(home).mkpath(QStringLiteral(".codex"));

    FolderPanelOptions options;
    options.title = QStringLiteral("Connect Codex");
    options.message = QStringLiteral("Choose your .codex folder once.");
    options.prompt = QStringLiteral("Allow Access");
    options.directory = home;

    // The outer optional tells whether the completion ran, the inner one whether it brought a
    // path. After a cancel the outer one is set and the inner one is empty.
    std::optional<std::optional<QString>> chosen;
    bool occupiedInCompletion = true;
    ASSERT_TRUE(FolderPanelSlot::shared().present(options, [&](std::optional<QString> path) {
        // Asked from inside the completion: the slot must already be free there, so that a
        // completion can open the next panel.
        occupiedInCompletion = FolderPanelSlot::shared().isOccupied();
        chosen = path;
    }));
    QFileDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(FolderPanelSlot::shared().isOccupied());
    EXPECT_EQ(dialog->windowTitle(), "Connect Codex");
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Allow Access");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->filter().testFlag(QDir::Hidden));
    EXPECT_TRUE(dialog->testOption(QFileDialog::ReadOnly)); // no folder creation
    EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), home);
    // Found by its object name, so renaming the label in the panel breaks this lookup.
    auto* message = dialog->findChild<QLabel*>(QStringLiteral("velmoraFolderPanelMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), options.message);

    // A second chooser finds the slot taken: nothing new is shown.
    bool secondCalled = false;
    // A refused call returns false and drops its completion without running it.
    EXPECT_FALSE(FolderPanelSlot::shared().present(options, [&](std::optional<QString>) { secondCalled = true; }));
    EXPECT_FALSE(secondCalled);
    int dialogs = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        dialogs += qobject_cast<QFileDialog*>(widget) && widget->isVisible() ? 1 : 0;
    EXPECT_EQ(dialogs, 1);

    dialog->selectFile(home + QStringLiteral("/.codex"));
    // QFileDialog declares accept() as protected, so it is invoked by name. The direct connection
    // runs it before the next line, which already reads `chosen`.
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    ASSERT_TRUE(chosen);
    EXPECT_FALSE(occupiedInCompletion);
    ASSERT_TRUE(*chosen);
    EXPECT_EQ(QDir(**chosen).canonicalPath(), home + QStringLiteral("/.codex"));
    // The dialog may leave the screen only once events are handled. Waiting for that keeps
    // shownDialog() from finding the old one in the next part.
    EXPECT_TRUE(testing::runEventLoopUntil([] { return shownDialog() == nullptr; }));

    // Cancelling gives nothing.
    chosen.reset();
    ASSERT_TRUE(FolderPanelSlot::shared().present(options, [&](std::optional<QString> path) { chosen = path; }));
    ASSERT_NE(shownDialog(), nullptr);
    QMetaObject::invokeMethod(shownDialog(), "reject", Qt::DirectConnection);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, std::nullopt);
    EXPECT_FALSE(FolderPanelSlot::shared().isOccupied());
}

TEST(FolderPanelSlot, SeveralFoldersCanBeChosen)
{
    FolderPanelSlot::shared().setPresenter(nullptr);
    QTemporaryDir dir;
    FolderPanelOptions options;
    options.title = QStringLiteral("Add folders");
    options.allowsMultipleSelection = true;
    options.directory = dir.path();

    // Several paths come as one list, where cancelling gives an empty list. The optional tells
    // that apart from a completion that has not run.
    std::optional<QStringList> chosen;
    ASSERT_TRUE(FolderPanelSlot::shared().presentAll(options, [&](const QStringList& paths) { chosen = paths; }));
    QFileDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    // QFileDialog's Directory mode takes a single folder by itself, so choosing several rests on
    // the selection mode of Qt's inner view, found by its object name.
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QMetaObject::invokeMethod(dialog, "reject", Qt::DirectConnection);
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->isEmpty());
    EXPECT_FALSE(FolderPanelSlot::shared().isOccupied());
    EXPECT_TRUE(testing::runEventLoopUntil([] { return shownDialog() == nullptr; }));
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

// Typing a path in the dialog offers the folders below it in a list that can be read: its entries,
// plain and highlighted, keep their contrast, and the list is drawn with them (not an empty box).
TEST(FolderPanelSlot, ThePathCompleterListsTheFoldersReadably)
{
    FolderPanelSlot::shared().setPresenter(nullptr);
    QTemporaryDir dir;
    const QString home = QDir(dir.path()).canonicalPath();
    // All three names begin with ".c", the text typed below, so the completer has three folders to
    // offer.
    for (const char* name : {".codex", ".claude", ".cache"})
        QDir(home).mkpath(QString::fromLatin1(name));

    FolderPanelOptions options;
    options.title = QStringLiteral("Connect Codex");
    options.directory = home;
    options.showsHiddenFiles = true;
    options.canChooseDirectories = true;
    ASSERT_TRUE(FolderPanelSlot::shared().present(options, [](std::optional<QString>) { }));
    QFileDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    QCompleter* completer = edit->completer();
    ASSERT_NE(completer, nullptr);

    // As the user types the path: the text is edited and the completer follows.
    dialog->activateWindow();
    edit->setFocus();
    edit->setText(home + QStringLiteral("/.c"));
    // setText() does not emit textEdited, which Qt sends for a user's typing only, so the signal
    // is sent by hand.
    emit edit->textEdited(edit->text());
    QAbstractItemView* popup = completer->popup();
    // The folder's entries are loaded in the background, so completion is asked for again until
    // the list is open and holds the three folders.
    ASSERT_TRUE(testing::runEventLoopUntil([&] {
        completer->complete();
        return popup->isVisible() && completer->completionCount() >= 3;
    })) << "completions: " << completer->completionCount();

    const QPalette palette = popup->palette();
    EXPECT_GE(contrastRatio(palette.color(QPalette::Text), palette.color(QPalette::Base)), 4.5);
    EXPECT_GE(contrastRatio(palette.color(QPalette::HighlightedText), palette.color(QPalette::Highlight)), 4.5);
    // Makes the first entry current, so that the picture is taken with a selected row as well as
    // plain ones.
    popup->setCurrentIndex(popup->model()->index(0, 0));
    QCoreApplication::processEvents();

    // Drawn: the entries' text stands out from the list's background.
    const QImage shot = popup->grab().toImage();
    const QColor base = palette.color(QPalette::Base);
    // Counts the pixels that differ clearly from the background. An empty list in its plain
    // background colour would add none.
    int textPixels = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            textPixels += contrastRatio(shot.pixelColor(x, y), base) > 3;
    EXPECT_GT(textPixels, 50) << "the list shows no entries";
    // Keeps the picture beside the test program for a look by eye. Whether saving worked does not
    // affect the result.
    shot.save(QCoreApplication::applicationDirPath() + QStringLiteral("/folder_panel_completer.png"));
    QMetaObject::invokeMethod(dialog, "reject", Qt::DirectConnection);
}

} // namespace
} // namespace velmora
