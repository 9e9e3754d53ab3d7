#include "VelmoraRelay/claude/claude_home_access.h"
#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/folder_panel_slot.h"

#include "support/event_loop_wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>

namespace velmora {
namespace {

using AccessError = ClaudeHomeAccess::AccessError;
using ChooseError = ClaudeHomeAccess::ChooseError;
using LocationError = VelmoraProviderAccessLocation::LocationError;

// Shows nothing: keeps the requests so that the test can answer them.
class FakePresenter final : public FolderPanelPresenter {
public:
    struct Panel final : FolderPanel {
        int raised = 0;
        void bringToFront() override { ++raised; }
    };
    struct Request {
        FolderPanelOptions options;
        std::function<void(const QStringList&)> finished;
        std::shared_ptr<Panel> panel;
    };

    std::shared_ptr<FolderPanel> present(const FolderPanelOptions& options,
                                         std::function<void(const QStringList&)> finished) override
    {
        requests.push_back({options, std::move(finished), std::make_shared<Panel>()});
        return requests.back().panel;
    }

    void answer(const QStringList& chosen)
    {
        Request request = requests.back();
        request.finished(chosen);
    }

    std::vector<Request> requests;
};

// The outcome of one choice: the folder, or the error's description.
struct Outcome {
    bool called = false;
    std::optional<QString> path;
    std::optional<ChooseError> error;
};

class ClaudeHomeAccessTest : public ::testing::Test {
protected:
    ClaudeHomeAccessTest()
    {
        home = QDir(dir.path()).canonicalPath() + "/home";
        QDir().mkpath(home + "/.claude/projects");
        QDir().mkpath(dir.path() + "/volume/.claude");
        QDir().mkpath(dir.path() + "/volume/claude");
        FolderPanelSlot::shared().setPresenter(presenter);
        makeAccess();
    }
    ~ClaudeHomeAccessTest() override
    {
        access.reset();
        FolderPanelSlot::shared().setPresenter(nullptr);
    }

    void makeAccess()
    {
        ClaudeHomeAccess::Dependencies dependencies = ClaudeHomeAccess::Dependencies::standard();
        dependencies.homeDirectory = [this] { return home; };
        dependencies.createBookmark = [this](const QString& path) -> Expected<QByteArray> {
            if (failBookmarks)
                return unexpected(PlatformError{QStringLiteral("no"), 1});
            return createBookmark(path);
        };
        dependencies.startAccessing = [this](const QString& path) {
            ++starts;
            return !denyAccess && startAccessing(path);
        };
        dependencies.stopAccessing = [this](const QString&) { ++stops; };
        access = std::make_unique<ClaudeHomeAccess>(defaults, dependencies);
    }

    Outcome choose(std::optional<bool> suggested, const std::optional<QString>& chosen)
    {
        Outcome outcome;
        access->chooseFolder(suggested, [&outcome](Expected<QUrl, ChooseError> result) {
            EXPECT_FALSE(outcome.called);
            outcome.called = true;
            if (result)
                outcome.path = result->toLocalFile();
            else
                outcome.error = result.error();
        });
        if (!outcome.called)
            presenter->answer(chosen ? QStringList{*chosen} : QStringList());
        return outcome;
    }

    QTemporaryDir dir;
    QString home;
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(dir.filePath("defaults.json"));
    std::shared_ptr<FakePresenter> presenter = std::make_shared<FakePresenter>();
    std::unique_ptr<ClaudeHomeAccess> access;
    bool failBookmarks = false;
    bool denyAccess = false;
    int starts = 0;
    int stops = 0;
};

TEST_F(ClaudeHomeAccessTest, ChoicesAreChecked)
{
    const QString standard = home + "/.claude";
    const QString other = dir.path() + "/volume/.claude";
    struct Case {
        const char* name;
        std::optional<bool> suggested;
        std::optional<QString> chosen;
        std::optional<ChooseError> error;
    };
    const Case cases[] = {
        {"cancelled", std::nullopt, std::nullopt, AccessError::cancelled},
        {"no dot", std::nullopt, dir.path() + "/volume/claude", AccessError::invalidFolder},
        {"no dot, custom", true, dir.path() + "/volume/claude", AccessError::invalidFolder},
        {"inside .claude", false, standard + "/projects", AccessError::invalidFolder},
        {"another .claude for the default", false, other, LocationError::defaultLocationRequired},
        {"another .claude as custom", true, other, std::nullopt},
        {"another .claude without preference", std::nullopt, other, std::nullopt},
        {"the default", false, standard, std::nullopt},
        {"the default with a trailing slash", false, standard + "/", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->remove(ClaudeHomeAccess::kBookmarkKey);
        const Outcome outcome = choose(c.suggested, c.chosen);
        ASSERT_TRUE(outcome.called);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(defaults->contains(ClaudeHomeAccess::kBookmarkKey), !c.error);
        EXPECT_FALSE(FolderPanelSlot::shared().isOccupied());
        if (!c.error) {
            EXPECT_EQ(outcome.path, QDir::cleanPath(*c.chosen));
            EXPECT_EQ(access->accessedURL(), QUrl::fromLocalFile(QDir::cleanPath(*c.chosen)));
        }
    }
    EXPECT_EQ(ClaudeHomeAccess::errorDescription(ChooseError(AccessError::invalidFolder)),
              QStringLiteral("Choose the .claude folder itself."));
    EXPECT_EQ(ClaudeHomeAccess::errorDescription(ChooseError(LocationError::defaultLocationRequired)),
              QStringLiteral("Choose the default location, or use Choose Custom Location… from this provider’s menu."));
}

TEST_F(ClaudeHomeAccessTest, FailuresAfterTheChecks)
{
    failBookmarks = true;
    Outcome outcome = choose(false, home + "/.claude");
    EXPECT_EQ(outcome.error, ChooseError(AccessError::bookmarkCreationFailed));
    EXPECT_FALSE(defaults->contains(ClaudeHomeAccess::kBookmarkKey));
    EXPECT_FALSE(access->accessedURL());

    // Denied access still leaves the bookmark.
    failBookmarks = false;
    denyAccess = true;
    outcome = choose(false, home + "/.claude");
    EXPECT_EQ(outcome.error, ChooseError(AccessError::accessDenied));
    EXPECT_TRUE(defaults->contains(ClaudeHomeAccess::kBookmarkKey));
    EXPECT_FALSE(access->accessedURL());
    EXPECT_EQ(ClaudeHomeAccess::errorDescription(AccessError::accessDenied),
              QStringLiteral("The system didn’t grant access to the selected Claude folder."));

    // The chooser gone before the answer: denied, nothing saved.
    denyAccess = false;
    defaults->remove(ClaudeHomeAccess::kBookmarkKey);
    std::optional<ChooseError> error;
    access->chooseFolder(false, [&](Expected<QUrl, ChooseError> result) { error = result ? std::nullopt : std::optional(result.error()); });
    access.reset();
    presenter->answer({home + "/.claude"});
    EXPECT_EQ(error, ChooseError(AccessError::accessDenied));
    EXPECT_FALSE(defaults->contains(ClaudeHomeAccess::kBookmarkKey));
}

TEST_F(ClaudeHomeAccessTest, OnePanelAtATime)
{
    Outcome first;
    access->chooseFolder(std::nullopt, [&](Expected<QUrl, ChooseError> result) {
        first.called = true;
        if (result)
            first.path = result->toLocalFile();
    });
    ASSERT_EQ(presenter->requests.size(), 1u);
    const Outcome second = choose(false, std::nullopt);
    EXPECT_TRUE(second.called);
    EXPECT_EQ(second.error, ChooseError(AccessError::cancelled));
    EXPECT_EQ(presenter->requests.size(), 1u);
    EXPECT_EQ(presenter->requests[0].panel->raised, 1);
    EXPECT_FALSE(first.called);
    presenter->answer({home + "/.claude"});
    EXPECT_EQ(first.path, home + "/.claude");
}

TEST_F(ClaudeHomeAccessTest, PanelTexts)
{
    const auto panel = [&](std::optional<bool> suggested) {
        const FolderPanelOptions options = access->folderPanel(suggested);
        EXPECT_EQ(options.title, QStringLiteral("Connect Claude Code"));
        EXPECT_EQ(options.prompt, QStringLiteral("Allow Access"));
        EXPECT_TRUE(options.showsHiddenFiles && options.canChooseDirectories);
        EXPECT_FALSE(options.canChooseFiles || options.canCreateDirectories || options.allowsMultipleSelection);
        return options;
    };
    const QString found = QStringLiteral("Velmora found ~/.claude. Allow this folder once and the permission will be "
                                         "remembered; prompts, responses, tool details, files, and credentials stay on this computer.");
    const QString missing = QStringLiteral("Choose your .claude folder once. Velmora remembers the permission; prompts, "
                                           "responses, tool details, files, and credentials stay on this computer.");
    EXPECT_EQ(panel(true).message, QStringLiteral("Choose Claude Code’s folder. Velmora remembers this location."));
    EXPECT_EQ(panel(true).directory, home);
    EXPECT_EQ(panel(false).message, found);
    EXPECT_EQ(panel(false).directory, home + "/.claude");
    EXPECT_EQ(panel(std::nullopt).directory, home + "/.claude");

    QDir(home + "/.claude").removeRecursively();
    EXPECT_EQ(ClaudeHomeAccess::defaultFolder(home), std::nullopt);
    EXPECT_EQ(panel(false).message, missing);
    // The default request opens at the folder that does not exist yet; no preference at home.
    EXPECT_EQ(panel(false).directory, home + "/.claude");
    EXPECT_EQ(panel(std::nullopt).directory, home);
    // A file named ".claude" is no default folder.
    QFile file(home + "/.claude");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(ClaudeHomeAccess::defaultFolder(home), std::nullopt);
}

TEST_F(ClaudeHomeAccessTest, RestoreAndForget)
{
    EXPECT_EQ(access->restoreAccess(), std::nullopt);
    ASSERT_TRUE(choose(false, home + "/.claude").path);

    // After a restart: restored once, the second restore finds it accessed already.
    makeAccess();
    starts = 0;
    EXPECT_EQ(access->restoreAccess(), QUrl::fromLocalFile(home + "/.claude"));
    EXPECT_EQ(access->restoreAccess(), QUrl::fromLocalFile(home + "/.claude"));
    EXPECT_EQ(starts, 1);

    // The folder made anew: the bookmark is stale and is made again.
    const QByteArray before = *defaults->data(ClaudeHomeAccess::kBookmarkKey);
    ASSERT_TRUE(QDir().rename(home + "/.claude", home + "/.claude-old"));
    QDir().mkpath(home + "/.claude");
    makeAccess();
    EXPECT_EQ(access->restoreAccess(), QUrl::fromLocalFile(home + "/.claude"));
    EXPECT_NE(*defaults->data(ClaudeHomeAccess::kBookmarkKey), before);
    EXPECT_TRUE(resolveBookmark(*defaults->data(ClaudeHomeAccess::kBookmarkKey)));
    EXPECT_FALSE(resolveBookmark(*defaults->data(ClaudeHomeAccess::kBookmarkKey))->stale);

    // A bookmark of a folder not named ".claude", or one that no longer resolves, gives nothing
    // and stays.
    for (const QString& path : {dir.path() + "/volume/claude", QString()}) {
        const QByteArray data = path.isEmpty() ? QByteArray("not a bookmark") : *createBookmark(path);
        ASSERT_TRUE(defaults->set(ClaudeHomeAccess::kBookmarkKey, data));
        makeAccess();
        EXPECT_EQ(access->restoreAccess(), std::nullopt);
        EXPECT_EQ(defaults->data(ClaudeHomeAccess::kBookmarkKey), data);
    }

    // Forgetting while nothing is accessed only removes the key; otherwise access stops too.
    stops = 0;
    access->forgetAccess();
    EXPECT_FALSE(defaults->contains(ClaudeHomeAccess::kBookmarkKey));
    EXPECT_EQ(stops, 0);
    ASSERT_TRUE(choose(std::nullopt, home + "/.claude").path);
    access->forgetAccess();
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(access->accessedURL());
}

// The application's own panel: Qt's file dialog with hidden folders listed.
TEST(ClaudeHomeAccessDialogTest, ChoosingTheFolderInTheFileDialog)
{
    FolderPanelSlot::shared().setPresenter(nullptr);
    QTemporaryDir dir;
    const QString home = QDir(dir.path()).canonicalPath();
    QDir(home).mkpath(".claude");
    auto defaults = std::make_shared<DefaultsStore>(dir.filePath("defaults.json"));
    ClaudeHomeAccess::Dependencies dependencies = ClaudeHomeAccess::Dependencies::standard();
    dependencies.homeDirectory = [home] { return home; };
    ClaudeHomeAccess access(defaults, dependencies);

    std::optional<Expected<QUrl, ClaudeHomeAccess::ChooseError>> result;
    access.chooseFolder(false, [&](Expected<QUrl, ClaudeHomeAccess::ChooseError> r) { result = r; });
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(testing::runEventLoopUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QFileDialog*>(widget); d && d->isVisible())
                dialog = d;
        }
        return dialog != nullptr;
    }));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Connect Claude Code"));
    EXPECT_TRUE(dialog->filter().testFlag(QDir::Hidden));
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), home + "/.claude");
    dialog->selectFile(home + "/.claude");
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    ASSERT_TRUE(result);
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->toLocalFile(), home + "/.claude");
    EXPECT_TRUE(defaults->contains(ClaudeHomeAccess::kBookmarkKey));
}

} // namespace
} // namespace velmora
