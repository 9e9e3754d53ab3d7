/*
 * Runs the Codex home resolver and its folder chooser against real folders in a temporary
 * directory, with no panel ever drawn. The fixture puts a recording presenter into the
 * process-wide panel slot and wraps the access calls, so a test reads what was shown, opened and
 * closed from plain lists. A chooser test follows one path: a call presents a panel, the presenter
 * keeps the completion, and finish() hands it the chosen paths, which end in a result and perhaps
 * a stored bookmark. Resolvers made in one test share one defaults store, so a second resolver
 * sees what the first one saved. The last test leaves the fixture aside and checks how the default
 * folder follows the environment.
 */
#include "VelmoraRelay/codex/codex_home_access.h"

#include "VelmoraRelay/model/agent_home_folder_access.h"
#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/folder_panel_slot.h"
#include "platform/child_process.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

// Shows nothing: records the panels and lets the test end them.
class RecordingPresenter final : public FolderPanelPresenter {
public:
    // Counts the requests to come forward, which is how a test sees that a refused second chooser
    // pointed the user back to the open panel.
    struct Panel final : FolderPanel {
        void bringToFront() override { ++frontRequests; }
        int frontRequests = 0;
    };

    // Returns at once with the panel still open; the completion waits in m_finished until
    // finish(). lastPanel keeps its own reference, so the counter stays readable after the slot
    // lets the panel go.
    std::shared_ptr<FolderPanel> present(const FolderPanelOptions& options,
                                         std::function<void(const QStringList&)> finished) override
    {
        shown.append(options);
        m_finished = std::move(finished);
        lastPanel = std::make_shared<Panel>();
        return lastPanel;
    }

    // Ends the open panel with these paths; an empty list stands for a cancelled panel. A call
    // with no panel pending fails the assertion, because each completion runs once.
    void finish(const QStringList& chosen)
    {
        // The member is emptied before the call, so a completion that presents another panel can
        // store its own callback without having it wiped afterwards.
        auto finished = std::move(m_finished);
        m_finished = nullptr;
        ASSERT_TRUE(finished);
        finished(chosen);
    }

    QList<FolderPanelOptions> shown;
    std::shared_ptr<Panel> lastPanel;

private:
    std::function<void(const QStringList&)> m_finished;
};

class CodexHomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        presenter = std::make_shared<RecordingPresenter>();
        FolderPanelSlot::shared().setPresenter(presenter);
        // The temporary path may lead through a symbolic link. Tests compare paths as text, so the
        // root is resolved once here and every other path is built from it.
        root = QDir(m_dir.path()).canonicalPath();
        standardPath = root + QStringLiteral("/home/.codex");
        QDir().mkpath(standardPath);
        defaults = std::make_shared<DefaultsStore>(root + QStringLiteral("/defaults.json"));
        dependencies = CodexHomeResolverDependencies::standard();
        // standardPath is read when the function is called, not when it is set, so a test can
        // point the default folder elsewhere later on.
        dependencies.standardCodexHome = [this] { return QUrl::fromLocalFile(standardPath); };
        // Count the access calls while keeping the real operations.
        auto start = dependencies.startAccessing;
        // The original function is captured by value; calling through the member would make the
        // wrapper call itself. The path is noted before the attempt, so failed attempts are listed
        // too.
        dependencies.startAccessing = [this, start](const QUrl& url) {
            started.append(url.toLocalFile());
            return start(url);
        };
        // Only notes the path, in the order in which folders were given up.
        dependencies.stopAccessing = [this](const QUrl& url) { stopped.append(url.toLocalFile()); };
    }

    // The slot outlives the test, so this presenter must not stay in it for the next one.
    void TearDown() override { FolderPanelSlot::shared().setPresenter(nullptr); }

    // Creates the folder if needed and returns its absolute path; a folder that already exists is
    // left as it is.
    QString folder(const QString& name)
    {
        const QString path = root + QLatin1Char('/') + name;
        QDir().mkpath(path);
        return path;
    }

    // Uses the dependencies as they stand at the call, so a test changes them first and then makes
    // its resolver. With explicitAccess set, a readable default folder is not enough when no
    // bookmark is stored.
    std::unique_ptr<CodexHomeResolver> makeResolver(bool explicitAccess = false)
    {
        return std::make_unique<CodexHomeResolver>(defaults, dependencies, explicitAccess);
    }

    // Writes the bookmark straight to the store, so started stays empty until a resolver opens the
    // folder. A failed assertion leaves only this helper, not the calling test.
    void storeBookmark(const QString& path)
    {
        auto data = createBookmark(path);
        ASSERT_TRUE(data);
        ASSERT_TRUE(defaults->set(QString::fromLatin1(CodexHomeResolver::kBookmarkKey), *data));
    }

    // Declared first and so destroyed last: the folder is removed after the store whose file lies
    // in it.
    QTemporaryDir m_dir;
    QString root;
    QString standardPath;
    std::shared_ptr<DefaultsStore> defaults;
    CodexHomeResolverDependencies dependencies;
    QStringList started;
    QStringList stopped;
    std::shared_ptr<RecordingPresenter> presenter;
};

TEST_F(CodexHomeTest, StandardFolderWithoutBookmark)
{
    auto resolver = makeResolver();
    EXPECT_EQ(resolver->resolve(), CodexHomeResolution::standard(QUrl::fromLocalFile(standardPath)));
    // The default folder is used without starting access, so there is nothing to stop later and no
    // accessed URL.
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(resolver->accessedURL(), std::nullopt);

    EXPECT_EQ(makeResolver(true)->resolve(), CodexHomeResolution::permissionRequired());
}

TEST_F(CodexHomeTest, StandardFolderProbe)
{
    using Access = CodexHomeDirectoryAccess;
    const QUrl codex = QUrl::fromLocalFile(standardPath);
    EXPECT_EQ(CodexHomeResolverDependencies::probe(codex), Access::readable); // the state files need not exist
    QFile db(standardPath + QStringLiteral("/state_5.sqlite"));
    ASSERT_TRUE(db.open(QIODevice::WriteOnly));
    db.close();
    EXPECT_EQ(CodexHomeResolverDependencies::probe(codex), Access::readable);

    // A directory in the place of a state file makes the whole home unreadable, and the resolver
    // then asks for permission instead of reporting the folder missing.
    QDir().mkpath(standardPath + QStringLiteral("/.codex-global-state.json"));
    EXPECT_EQ(CodexHomeResolverDependencies::probe(codex), Access::unreadable);
    EXPECT_EQ(makeResolver()->resolve(), CodexHomeResolution::permissionRequired());

    const QString plainFile = root + QStringLiteral("/plain");
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A plain file, a path below a plain file and an absent path all count as missing, not as
    // unreadable.
    EXPECT_EQ(CodexHomeResolverDependencies::probe(QUrl::fromLocalFile(plainFile)), Access::missing);
    EXPECT_EQ(CodexHomeResolverDependencies::probe(QUrl::fromLocalFile(plainFile + QStringLiteral("/.codex"))), Access::missing);
    EXPECT_EQ(CodexHomeResolverDependencies::probe(QUrl::fromLocalFile(root + QStringLiteral("/none"))), Access::missing);
    standardPath = plainFile;
    EXPECT_EQ(makeResolver()->resolve(), CodexHomeResolution::standardMissing());

    // A folder this user may not read.
    const QString locked = folder(QStringLiteral("locked"));
    // Mode 0700 shuts out everyone but the owner, while 0755 on the root lets another user get as
    // far as this folder. The refusal then comes from the folder itself and not from its parent.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0700), 0);
    ::chmod(QFile::encodeName(root).constData(), 0755);
    // The probe has to run as another user, since the owner could read the folder. The verdict
    // comes back as a number: 0 for unreadable, 1 for any other answer.
    const int status = testing::runAsUnprivileged([&] {
        return CodexHomeResolverDependencies::probe(QUrl::fromLocalFile(locked)) == Access::unreadable ? 0 : 1;
    });
    VELMORA_SKIP_IF_NOT_DROPPED(status);
    EXPECT_EQ(status, 0);
}

TEST_F(CodexHomeTest, SavedBookmarkIsOpenedOnceAndRefreshedWhenStale)
{
    const QString chosen = folder(QStringLiteral("custom-codex"));
    storeBookmark(chosen);
    auto resolver = makeResolver(true);
    EXPECT_EQ(resolver->resolve(), CodexHomeResolution::saved(QUrl::fromLocalFile(chosen)));
    EXPECT_EQ(resolver->resolve(), CodexHomeResolution::saved(QUrl::fromLocalFile(chosen)));
    EXPECT_EQ(started, QStringList{chosen}); // the second activation found it open
    EXPECT_EQ(resolver->accessedURL(), QUrl::fromLocalFile(chosen));

    // The folder is made anew: the bookmark is stale, opens, and is replaced.
    const QByteArray before = *defaults->data(QString::fromLatin1(CodexHomeResolver::kBookmarkKey));
    ASSERT_TRUE(QDir().rename(chosen, chosen + QStringLiteral("-old"))); // keeps its inode in use
    folder(QStringLiteral("custom-codex"));
    // A new resolver is needed, because the first one already holds the folder open and would not
    // go through the stored bookmark again.
    auto fresh = makeResolver(true);
    EXPECT_EQ(fresh->resolve(), CodexHomeResolution::saved(QUrl::fromLocalFile(chosen)));
    const QByteArray after = *defaults->data(QString::fromLatin1(CodexHomeResolver::kBookmarkKey));
    EXPECT_NE(before, after);
    EXPECT_FALSE(resolveBookmark(after)->stale);
}

// Contrast with no bookmark at all, which gives permissionRequired under the same flag. Here the
// bookmark exists but its folder is gone, so the default folder is used and the stored bytes are
// left untouched.
TEST_F(CodexHomeTest, UnusableBookmarkFallsBackToTheStandardFolderAndStays)
{
    const QString gone = folder(QStringLiteral("gone"));
    storeBookmark(gone);
    const QByteArray stored = *defaults->data(QString::fromLatin1(CodexHomeResolver::kBookmarkKey));
    ASSERT_TRUE(QDir(gone).removeRecursively());
    EXPECT_EQ(makeResolver(true)->resolve(), CodexHomeResolution::standard(QUrl::fromLocalFile(standardPath)));
    EXPECT_EQ(defaults->data(QString::fromLatin1(CodexHomeResolver::kBookmarkKey)), stored);
}

TEST_F(CodexHomeTest, SaveAndForgetAccess)
{
    const QString a = folder(QStringLiteral("a"));
    const QString b = folder(QStringLiteral("b"));
    auto resolver = makeResolver();
    ASSERT_TRUE(resolver->saveAccess(QUrl::fromLocalFile(a)));
    ASSERT_TRUE(resolver->saveAccess(QUrl::fromLocalFile(b)));
    EXPECT_EQ(stopped, QStringList{a}); // stopped once b was open
    EXPECT_EQ(resolver->accessedURL(), QUrl::fromLocalFile(b));
    EXPECT_EQ(resolveBookmark(*defaults->data(QString::fromLatin1(CodexHomeResolver::kBookmarkKey)))->path, b);

    // A failed save must not cost the user the working folder: b stays open and remains the
    // accessed URL.
    EXPECT_EQ(resolver->saveAccess(QUrl::fromLocalFile(root + QStringLiteral("/missing"))).error(),
              CodexHomeResolverError::accessDenied);
    EXPECT_EQ(resolver->accessedURL(), QUrl::fromLocalFile(b));

    resolver->forgetAccess();
    EXPECT_FALSE(defaults->contains(QString::fromLatin1(CodexHomeResolver::kBookmarkKey)));
    EXPECT_EQ(resolver->accessedURL(), std::nullopt);
    EXPECT_EQ(stopped.last(), b);

    // Access to the folder starts before the bookmark is made, so a failure there has to give the
    // access back. The last stopped entry was b; it must now be a.
    dependencies.createBookmark = [](const QUrl&) -> Expected<QByteArray> { return unexpected(PlatformError{"no", 1}); };
    auto failing = makeResolver();
    EXPECT_EQ(failing->saveAccess(QUrl::fromLocalFile(a)).error(), CodexHomeResolverError::bookmarkCreationFailed);
    EXPECT_EQ(failing->accessedURL(), std::nullopt);
    EXPECT_EQ(stopped.last(), a);
}

TEST_F(CodexHomeTest, CodexFolderPanel)
{
    const QUrl standard = QUrl::fromLocalFile(standardPath);
    const QString parent = QFileInfo(standardPath).path();
    // The first argument says whether a custom folder is allowed. False opens the panel in the
    // default folder, true in its parent, and nullopt decides by whether the default folder
    // exists, as the removal further down shows.
    const FolderPanelOptions allow = CodexHomeAccess::codexFolderPanel(false, standard);
    EXPECT_EQ(allow.title, "Connect Codex");
    EXPECT_EQ(allow.prompt, "Allow Access");
    EXPECT_TRUE(allow.showsHiddenFiles);
    EXPECT_FALSE(allow.canChooseFiles);
    EXPECT_TRUE(allow.canChooseDirectories);
    EXPECT_FALSE(allow.canCreateDirectories);
    EXPECT_FALSE(allow.allowsMultipleSelection);
    EXPECT_EQ(allow.directory, standardPath);
    EXPECT_TRUE(allow.message.startsWith("Velmora found ~/.codex."));

    const FolderPanelOptions custom = CodexHomeAccess::codexFolderPanel(true, standard);
    EXPECT_EQ(custom.message, QString::fromUtf8("Choose Codex’s folder. Velmora remembers this location."));
    EXPECT_EQ(custom.directory, parent);
    EXPECT_EQ(CodexHomeAccess::codexFolderPanel(std::nullopt, standard).directory, standardPath);

    ASSERT_TRUE(QDir(standardPath).removeRecursively());
    const FolderPanelOptions missing = CodexHomeAccess::codexFolderPanel(std::nullopt, standard);
    EXPECT_TRUE(missing.message.startsWith("Choose your .codex folder once."));
    EXPECT_EQ(missing.directory, parent);
}

TEST_F(CodexHomeTest, ChooserAcceptsOnlyTheDefaultUnlessCustomIsAllowed)
{
    CodexHomeAccess access(makeResolver());
    const QString other = folder(QStringLiteral("elsewhere"));
    const QString link = root + QStringLiteral("/link-to-codex");
    ASSERT_EQ(::symlink(QFile::encodeName(standardPath).constData(), QFile::encodeName(link).constData()), 0);

    // The outer optional tells a completion that never ran from one that ran with an error, which
    // is why it is reset before each round.
    std::optional<Expected<QUrl, CodexHomeAccess::ChooseError>> result;
    auto record = [&](Expected<QUrl, CodexHomeAccess::ChooseError> r) { result = std::move(r); };

    access.chooseFolder(false, record);
    presenter->finish({other});
    ASSERT_TRUE(result && !*result);
    EXPECT_EQ(CodexHomeAccess::errorDescription(result->error()),
              QString::fromUtf8("Choose the default location, or use Choose Custom Location… from this provider’s menu."));
    EXPECT_FALSE(defaults->contains(QString::fromLatin1(CodexHomeResolver::kBookmarkKey)));

    result.reset();
    access.chooseFolder(false, record);
    presenter->finish({link}); // the default folder through a link
    ASSERT_TRUE(result && *result);
    // The bookmark keeps the path the user picked, the link, although the comparison with the
    // default folder looked through it.
    EXPECT_EQ(resolveBookmark(*defaults->data(QString::fromLatin1(CodexHomeResolver::kBookmarkKey)))->path, link);

    for (std::optional<bool> allows : {std::optional<bool>(true), std::optional<bool>()}) {
        result.reset();
        access.chooseFolder(allows, record);
        presenter->finish({other});
        ASSERT_TRUE(result && *result);
        EXPECT_EQ(**result, QUrl::fromLocalFile(other));
        EXPECT_EQ(access.resolver().accessedURL(), QUrl::fromLocalFile(other));
    }

    result.reset();
    access.chooseFolder(true, record);
    presenter->finish({});
    ASSERT_TRUE(result && !*result);
    // The error is a variant; std::get throws if it holds the other kind, so this line also checks
    // which kind was reported.
    EXPECT_EQ(std::get<CodexHomeAccess::AccessError>(result->error()), CodexHomeAccess::AccessError::cancelled);

    result.reset();
    access.chooseFolder(true, record);
    presenter->finish({root + QStringLiteral("/does-not-exist")});
    ASSERT_TRUE(result && !*result);
    EXPECT_EQ(std::get<CodexHomeAccess::AccessError>(result->error()), CodexHomeAccess::AccessError::accessDenied);
}

TEST_F(CodexHomeTest, OnePanelAtATime)
{
    CodexHomeAccess access(makeResolver());
    // The outer level says whether the completion ran, the inner one whether a folder was chosen.
    std::optional<std::optional<QUrl>> general;
    FolderPanelOptions claude;
    claude.title = QStringLiteral("Connect Claude");
    CodexHomeAccess::choose(claude, [&](std::optional<QUrl> url) { general = url; });
    ASSERT_EQ(presenter->shown.size(), 1);
    EXPECT_TRUE(FolderPanelSlot::shared().isOccupied());

    std::optional<Expected<QUrl, CodexHomeAccess::ChooseError>> codex;
    // With the slot taken, the call completes at once as cancelled, shows no second panel and
    // brings the open one forward.
    access.chooseFolder(std::nullopt, [&](Expected<QUrl, CodexHomeAccess::ChooseError> r) { codex = std::move(r); });
    ASSERT_TRUE(codex && !*codex);
    EXPECT_EQ(std::get<CodexHomeAccess::AccessError>(codex->error()), CodexHomeAccess::AccessError::cancelled);
    EXPECT_EQ(presenter->shown.size(), 1);
    EXPECT_EQ(presenter->lastPanel->frontRequests, 1);

    std::optional<std::optional<QUrl>> second;
    CodexHomeAccess::choose(FolderPanelOptions{}, [&](std::optional<QUrl> url) { second = url; });
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, std::nullopt);

    // The slot is empty by the time the chooser's completion runs.
    const QString chosen = folder(QStringLiteral("claude"));
    bool slotEmptyInCompletion = false;
    presenter->finish({chosen});
    slotEmptyInCompletion = !FolderPanelSlot::shared().isOccupied();
    EXPECT_TRUE(slotEmptyInCompletion);
    // The two refused choosers did not disturb the first one, which still receives its folder.
    EXPECT_EQ(general, std::optional<std::optional<QUrl>>(QUrl::fromLocalFile(chosen)));
}

TEST_F(CodexHomeTest, ChooserOutlivingItsOwnerReportsAccessDenied)
{
    auto access = std::make_unique<CodexHomeAccess>(makeResolver());
    std::optional<Expected<QUrl, CodexHomeAccess::ChooseError>> result;
    access->chooseFolder(true, [&](Expected<QUrl, CodexHomeAccess::ChooseError> r) { result = std::move(r); });
    // The panel stays open after its owner is destroyed. The completion must still run, report an
    // error and not reach into the destroyed object.
    access.reset();
    presenter->finish({folder(QStringLiteral("late"))});
    ASSERT_TRUE(result && !*result);
    EXPECT_EQ(std::get<CodexHomeAccess::AccessError>(result->error()), CodexHomeAccess::AccessError::accessDenied);
}

TEST(CodexHomeDefaults, StandardHomeFollowsCodexHomeThenHome)
{
    // The CLI's own rule: $CODEX_HOME when set, else ".codex" in $HOME (never the password
    // database's home while $HOME is set).
    testing::TempHome home;
    // qgetenv gives an empty array both for an unset and for an empty variable, so a separate flag
    // is needed to put the environment back exactly.
    const QByteArray saved = qgetenv("CODEX_HOME");
    const bool had = qEnvironmentVariableIsSet("CODEX_HOME");
    struct Case {
        const char* name;
        std::optional<QString> codexHome;
        QString expected;
    };
    const QString chosen = home.filePath(QStringLiteral("elsewhere/codex"));
    // A relative value is ignored: "codex-state" still gives .codex in the home folder. An
    // absolute value wins and loses its trailing slash, so "elsewhere/codex/" under the home comes
    // back as "elsewhere/codex".
    for (const Case& c : {Case{"unset", std::nullopt, home.filePath(QStringLiteral(".codex"))},
                          Case{"empty", QString(), home.filePath(QStringLiteral(".codex"))},
                          Case{"relative", QStringLiteral("codex-state"), home.filePath(QStringLiteral(".codex"))},
                          Case{"chosen", chosen + QStringLiteral("/"), chosen}}) {
        if (c.codexHome)
            qputenv("CODEX_HOME", c.codexHome->toUtf8());
        else
            qunsetenv("CODEX_HOME");
        // A failed expectation does not leave the test, so the restoring code below still runs.
        EXPECT_EQ(CodexHomeResolverDependencies::standardCodexHomeURL().toLocalFile(), c.expected) << c.name;
    }
    if (had)
        qputenv("CODEX_HOME", saved);
    else
        qunsetenv("CODEX_HOME");
    // The folder panels open in the same home.
    EXPECT_EQ(AgentHomeFolderAccess::Dependencies::standardHomeDirectory(), home.path());
}

} // namespace
} // namespace velmora
