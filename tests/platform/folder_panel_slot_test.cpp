#include "VelmoraRelay/platform/folder_panel_slot.h"

#include "support/event_loop_wait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmora {
namespace {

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
    const QString home = QDir(dir.path()).canonicalPath();
    QDir(home).mkpath(QStringLiteral(".codex"));

    FolderPanelOptions options;
    options.title = QStringLiteral("Connect Codex");
    options.message = QStringLiteral("Choose your .codex folder once.");
    options.prompt = QStringLiteral("Allow Access");
    options.directory = home;

    std::optional<std::optional<QString>> chosen;
    bool occupiedInCompletion = true;
    ASSERT_TRUE(FolderPanelSlot::shared().present(options, [&](std::optional<QString> path) {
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
    auto* message = dialog->findChild<QLabel*>(QStringLiteral("velmoraFolderPanelMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), options.message);

    // A second chooser finds the slot taken: nothing new is shown.
    bool secondCalled = false;
    EXPECT_FALSE(FolderPanelSlot::shared().present(options, [&](std::optional<QString>) { secondCalled = true; }));
    EXPECT_FALSE(secondCalled);
    int dialogs = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        dialogs += qobject_cast<QFileDialog*>(widget) && widget->isVisible() ? 1 : 0;
    EXPECT_EQ(dialogs, 1);

    dialog->selectFile(home + QStringLiteral("/.codex"));
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    ASSERT_TRUE(chosen);
    EXPECT_FALSE(occupiedInCompletion);
    ASSERT_TRUE(*chosen);
    EXPECT_EQ(QDir(**chosen).canonicalPath(), home + QStringLiteral("/.codex"));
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

    std::optional<QStringList> chosen;
    ASSERT_TRUE(FolderPanelSlot::shared().presentAll(options, [&](const QStringList& paths) { chosen = paths; }));
    QFileDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QMetaObject::invokeMethod(dialog, "reject", Qt::DirectConnection);
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->isEmpty());
    EXPECT_FALSE(FolderPanelSlot::shared().isOccupied());
    EXPECT_TRUE(testing::runEventLoopUntil([] { return shownDialog() == nullptr; }));
}

} // namespace
} // namespace velmora
