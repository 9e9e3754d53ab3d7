// The board options sidebar in an offscreen window: its folders section without folders and with
// granted, ungranted and agent-managed folders, its buttons reaching the owner's actions, the card
// size and display options, and the card field rows writing the stored layout; with screenshots.

#include "VelmoraRelay/board_views/velmora_board_options.h"
#include "VelmoraRelay/board_views/velmora_board_page_model.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "board_views_fixtures.h"
#include "support/qml_offscreen.h"

#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;
using namespace velmora::board_views_test;
using velmora::testing::QmlOffscreen;

namespace {

// Each action set here writes a word to one list, so a test can read which clicks reached the
// owner and in what order, such as "remove id-2" and then "scan".
class BoardOptionsSidebarView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        defaults = std::make_unique<DefaultsStore>(folder.filePath(QStringLiteral("defaults.json")));
        VelmoraBoardPageModel::Actions actions;
        actions.refreshWorktreeInventory = [this] { calls << QStringLiteral("scan"); };
        actions.addWorktreeDirectories = [this] { calls << QStringLiteral("add"); };
        actions.removeWorktreeDirectory = [this](const QString& id) { calls << QStringLiteral("remove ") + id; };
        actions.showOverview = [this] { calls << QStringLiteral("overview"); };
        page = std::make_unique<VelmoraBoardPageModel>(*defaults, clock, scheduler, actions);
        // Once is enough for a test, as the view is a member and keeps its engine; it has to come
        // before load.
        velmora_symbol_image::install(view.engine());
    }

    // Called once the page holds the state a test wants to see at the start. The window is tall
    // because clicks go to points in the scene, and an item outside the window could not be hit.
    // The result is for ASSERT_TRUE, which stops the test when the QML did not load.
    bool load(QSize size = QSize(300, 1400))
    {
        const bool loaded = view.loadSource(R"(
import QtQuick
import Velmora.Board

Rectangle {
    id: column
    required property VelmoraBoardPageModel page
    anchors.fill: parent
    color: page.backgroundColor
    VelmoraBoardOptionsSidebar {
        anchors.fill: parent
        page: column.page
    }
}
)",
                                            {{QStringLiteral("page"), QVariant::fromValue(page.get())}}, size);
        if (!loaded)
            ADD_FAILURE() << view.errors().join(u'\n').toStdString();
        return loaded;
    }

    // Presses the middle of the item as a pointer would, instead of calling its handler, so a
    // disabled or covered button shows as a missing call. A failed ASSERT in here leaves only this
    // function; the test goes on.
    void click(const QString& name)
    {
        QQuickItem* item = view.find(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        ASSERT_TRUE(item->isVisible()) << name.toStdString();
        view.click(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
    }

    // False both for an item that does not exist and for one that is hidden, by itself or by a
    // parent, so a closed section may do either.
    bool shown(const QString& name) const
    {
        QQuickItem* item = view.find(name);
        return item && item->isVisible();
    }

    // Reads the store and not the page, so it sees what was really written. A missing key and a
    // stored empty text look the same here.
    QString storedLayout() const
    {
        return defaults->string(QString::fromUtf16(velmora_board_options::kCardLayoutKey)).value_or(QString());
    }

    // The view comes last so that it is destroyed first, while the page its QML is bound to still
    // exists.
    QTemporaryDir folder;
    std::unique_ptr<DefaultsStore> defaults;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    std::unique_ptr<VelmoraBoardPageModel> page;
    QStringList calls;
    QmlOffscreen view;
};

TEST_F(BoardOptionsSidebarView, WithoutFoldersTheFolderSectionStartsOpenAndScanIsDisabled)
{
    // The first publication of folders decides how the section starts: an empty one opens it, one
    // with folders leaves it closed.
    page->setWorktreeDirectories({}, {});
    ASSERT_TRUE(load());
    EXPECT_TRUE(page->isWorktreeConfigurationExpanded());
    EXPECT_TRUE(shown(u"VelmoraBoardNoWorktreeFolders"_qs));
    EXPECT_FALSE(shown(u"VelmoraBoardWorktreeAccessMessage"_qs));
    QQuickItem* scan = view.find(u"VelmoraBoardScanWorktrees"_qs);
    ASSERT_NE(scan, nullptr);
    EXPECT_FALSE(scan->isEnabled());
    EXPECT_TRUE(view.find(u"VelmoraBoardAddWorktreeDirectory"_qs)->isEnabled());
    click(u"VelmoraBoardAddWorktreeDirectory"_qs);
    // This press must leave no "scan" in the list, which shows that the disabled button holds back
    // the action and does not merely look disabled.
    click(u"VelmoraBoardScanWorktrees"_qs);
    click(u"VelmoraBoardBackToOverview"_qs);
    EXPECT_EQ(calls, (QStringList{u"add"_qs, u"overview"_qs}));
    EXPECT_FALSE(shown(u"VelmoraBoardCardFieldRow-worktree"_qs)) << "the card fields start closed";

    // The header closes the section.
    click(u"VelmoraBoardWorktreeFolders"_qs);
    EXPECT_FALSE(page->isWorktreeConfigurationExpanded());
    EXPECT_FALSE(shown(u"VelmoraBoardWorktreeFoldersContent"_qs));
    EXPECT_FALSE(view.saveScreenshot(u"board_sidebar_no_folders"_qs).isEmpty());
}

TEST_F(BoardOptionsSidebarView, FolderRowsRemoveByIdAndAgentFoldersShowTheirStatus)
{
    VelmoraProviderWorktreeDirectory claude;
    claude.provider = AgentProvider::claude;
    // Built from the real home folder, so that the shortened path with a tilde, checked below,
    // comes out the same on every machine.
    claude.path = velmora_board_folders::homeFolder() + QStringLiteral("/.claude/worktrees");
    claude.status = VelmoraProviderWorktreeDirectoryStatus::accessRequired;
    // Two folders at one path: the remove buttons tell them apart by id.
    page->setWorktreeDirectories({{u"id-1"_qs, u"/srv/code/projects"_qs, true}, {u"id-2"_qs, u"/srv/code/projects"_qs, false}},
                                 {claude}, u"Git Viduza: the folder could not be read"_qs);
    page->setSnapshot(VelmoraBoardSnapshot{}, {});
    // The first publication had folders: the section starts closed.
    EXPECT_FALSE(page->isWorktreeConfigurationExpanded());
    // The remove buttons clicked below stand inside this section, so it is opened before the view
    // is loaded.
    page->setWorktreeConfigurationExpanded(true);
    ASSERT_TRUE(load());
    EXPECT_TRUE(view.find(u"VelmoraBoardScanWorktrees"_qs)->isEnabled());
    EXPECT_FALSE(shown(u"VelmoraBoardNoWorktreeFolders"_qs));
    EXPECT_TRUE(shown(u"VelmoraBoardWorktreeAccessMessage"_qs));
    ASSERT_TRUE(shown(u"VelmoraProviderWorktreeDirectory-claude"_qs));
    const QVariantMap provider = page->providerFolderRows()[0].toMap();
    EXPECT_EQ(provider.value(u"path"_qs).toString(), u"~/.claude/worktrees"_qs);
    EXPECT_EQ(provider.value(u"title"_qs).toString(), u"Claude Code worktrees"_qs);
    EXPECT_EQ(provider.value(u"statusSymbol"_qs).toString(), u"lock.circle"_qs);
    // The second folder was published with false as its last value, not granted, and that gives it
    // the question mark symbol.
    EXPECT_EQ(page->folderRows()[1].toMap().value(u"symbol"_qs).toString(), u"folder.badge.questionmark"_qs);
    // The label names only the last part of the path: /srv/code/projects becomes projects.
    EXPECT_EQ(page->folderRows()[0].toMap().value(u"removeLabel"_qs).toString(), u"Remove projects from scan"_qs);

    click(u"VelmoraBoardRemoveWorktreeDirectory-id-2"_qs);
    click(u"VelmoraBoardScanWorktrees"_qs);
    EXPECT_EQ(calls, (QStringList{u"remove id-2"_qs, u"scan"_qs}));

    // A scan running: "Scan" is disabled.
    page->setSnapshot(VelmoraBoardSnapshot{{}, 0, false, inventory({}, VelmoraWorktreeInventory::State::scanning)}, {});
    // The folders are still there, so it is the scanning state alone that disables the button now.
    EXPECT_FALSE(view.find(u"VelmoraBoardScanWorktrees"_qs)->isEnabled());
    EXPECT_FALSE(view.saveScreenshot(u"board_sidebar_folders"_qs).isEmpty());
}

TEST_F(BoardOptionsSidebarView, CardFieldRowsWriteTheStoredLayoutAndTheResetPutsTheDefaultsBack)
{
    page->setWorktreeDirectories({{u"id-1"_qs, u"/srv/code"_qs, true}}, {});
    page->setSnapshot(VelmoraBoardSnapshot{{}, 0, false,
                                           inventory({worktree(u"a"_qs, VelmoraBoardBucket::review, 2048), worktree(u"b"_qs)})},
                      {});
    page->setCardFieldsExpanded(true);
    page->setCardSizeExpanded(true);
    (void)defaults->set(QString::fromUtf16(velmora_board_options::kBucketAlignmentKey), u"left"_qs);
    ASSERT_TRUE(load());
    // A row exists for a field whether the field is switched on or not, so each can be switched
    // back.
    for (const QString& field : {u"worktree"_qs, u"branch"_qs, u"size"_qs, u"reason"_qs})
        EXPECT_TRUE(shown(u"VelmoraBoardCardFieldRow-"_qs + field)) << field.toStdString();
    EXPECT_TRUE(view.find(u"VelmoraBoardCardFieldEditors-branch"_qs)->isEnabled());
    // Commit is hidden by default: its editors are disabled.
    EXPECT_FALSE(view.find(u"VelmoraBoardCardFieldEditors-commit"_qs)->isEnabled());
    // Two worktrees are published and only the first is given a size, 2048, hence one of two.
    EXPECT_EQ(view.find(u"VelmoraBoardCardFieldCount-size"_qs)->property("text").toString(), u"1/2"_qs);

    // The switch of the branch field hides it; the other fields get no entry.
    click(u"VelmoraBoardCardField-branch"_qs);
    const VelmoraWorktreeCardLayout hidden = VelmoraWorktreeCardLayout::fromEncodedString(storedLayout());
    EXPECT_FALSE(hidden.placement(VelmoraWorktreeCardField::branch).isVisible);
    // Only what differs from the defaults is stored, so one switch leaves one key. A layout
    // written out in full would list the other fields too.
    EXPECT_EQ(hidden.fields.keys(), QStringList{u"branch"_qs});
    EXPECT_FALSE(view.find(u"VelmoraBoardCardFieldEditors-branch"_qs)->isEnabled());
    EXPECT_FALSE(view.find(u"VelmoraBoardCardField-branch"_qs)->property("checked").toBool());

    // The card size chips and the alignment chips write their settings.
    click(u"VelmoraBoardCardSize-widgetWide"_qs);
    // Decoded from the store again, since the value above is a copy from before this click.
    EXPECT_EQ(VelmoraWorktreeCardLayout::fromEncodedString(storedLayout()).cardSize, VelmoraWorktreeCardSize::widgetWide);
    EXPECT_TRUE(shown(u"VelmoraBoardSidebarViewMode"_qs));
    EXPECT_FALSE(view.saveScreenshot(u"board_sidebar_card_fields"_qs).isEmpty());

    // The reset writes the three defaults and closes nothing.
    click(u"VelmoraBoardCardLayoutReset"_qs);
    // An empty text stands for the default layout, so the reset need not write the defaults out
    // field by field.
    EXPECT_EQ(storedLayout(), QString());
    // The alignment was stored as left before the load, so center can only come from the reset.
    EXPECT_EQ(page->bucketAlignmentRawValue(), u"center"_qs);
    EXPECT_EQ(page->kanbanBackgroundRawValue(), u"off"_qs);
    EXPECT_TRUE(page->isCardFieldsExpanded());
    EXPECT_TRUE(page->isCardSizeExpanded());
    // The open view follows the store without being loaded again: the branch editors and switch
    // are back on.
    EXPECT_TRUE(view.find(u"VelmoraBoardCardFieldEditors-branch"_qs)->isEnabled());
    EXPECT_TRUE(view.find(u"VelmoraBoardCardField-branch"_qs)->property("checked").toBool());
}

} // namespace
