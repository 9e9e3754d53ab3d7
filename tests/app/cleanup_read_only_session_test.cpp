// The clean-up page of the real program (the built velmora-relay) on an X server of its own with a
// private session bus and a fresh home, whose granted scan folder holds three real git
// repositories: one with a linked worktree holding a changed and an untracked file, one with a
// detached checkout whose only commit is on no branch, and one whose linked worktree is merged into
// the default branch. The user works every control of the page, its sidebar and their menus with
// the mouse and the keyboard; afterwards each repository's `git worktree list --porcelain`, `git
// for-each-ref` and every worktree's files are what they were before. Then the merged worktree is
// removed from a terminal (git worktree remove), and after the next scan the page's removed-worktree
// history lists it. Items are read through the program's item probe. Runs as the ctest entry
// "app_cleanup_read_only_session" (VELMORA_CLEANUP_READ_ONLY_SESSION set); elsewhere it is skipped.

#include "program_session.h"

#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/worktrees/tidewarden_workspace_access.h"

#include "worktrees/git_test_repository.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::testing::ProbedItem;
using velmora::testing::ProgramSession;
using velmora::testing::runGit;
using velmora::testing::waitForCondition;

namespace cleanup_read_only_session {

const QRectF kScreen(0, 0, 1280, 1000);

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every entry below a worktree folder (git's own folder of a main checkout aside): its path, kind,
// permissions and, for a file, the SHA-256 of its bytes; for a link, its target.
QStringList fileTree(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (relative == u".git" && it.fileInfo().isDir())
            continue;
        if (relative.startsWith(u".git/"))
            continue;
        const QFileInfo info = it.fileInfo();
        QString entry = relative + u' ' + QString::number(static_cast<int>(info.permissions()), 16);
        if (info.isSymLink()) {
            entry += QStringLiteral(" link ") + info.symLinkTarget();
        } else if (info.isDir()) {
            entry += QStringLiteral(" dir");
        } else {
            QFile file(path);
            entry += file.open(QIODevice::ReadOnly)
                         ? QStringLiteral(" file ") + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex())
                         : QStringLiteral(" unreadable");
        }
        entries << entry;
    }
    entries.sort();
    return entries;
}

// What git and the disk say about one repository and its worktrees.
struct RepositoryState {
    QString worktrees;
    QString refs;
    QMap<QString, QStringList> trees;
    friend bool operator==(const RepositoryState&, const RepositoryState&) = default;
};

RepositoryState stateOf(const QString& repository, const QStringList& worktreeFolders)
{
    RepositoryState state;
    state.worktrees = runGit(repository, {QStringLiteral("worktree"), QStringLiteral("list"), QStringLiteral("--porcelain")});
    state.refs = runGit(repository, {QStringLiteral("for-each-ref")});
    for (const QString& folder : worktreeFolders)
        state.trees.insert(folder, QFileInfo::exists(folder) ? fileTree(folder) : QStringList{QStringLiteral("(absent)")});
    return state;
}

std::string describe(const RepositoryState& state)
{
    QString text = state.worktrees + u'\n' + state.refs + u'\n';
    for (auto it = state.trees.cbegin(); it != state.trees.cend(); ++it)
        text += it.key() + QStringLiteral(":\n  ") + it.value().join(QStringLiteral("\n  ")) + u'\n';
    return text.toStdString();
}

// Drives the page through the program's probe: scrolls an item into the window as the user would
// (the mouse wheel over the page) and clicks it.
class PageDriver {
public:
    explicit PageDriver(ProgramSession& session) : m_session(session) { }

    // The shown items whose names start with `prefix` and have no further dotted part.
    QList<ProbedItem> shownWithPrefix(const QString& prefix) const
    {
        QList<ProbedItem> found;
        for (const ProbedItem& item : velmora::testing::probeItems(m_session.probePath, prefix + u'*')) {
            if (item.shows && !item.objectName.mid(prefix.size()).contains(u'.'))
                found << item;
        }
        return found;
    }

    bool shows(const QString& name) const
    {
        for (const ProbedItem& item : velmora::testing::probeItems(m_session.probePath, name)) {
            if (item.shows)
                return true;
        }
        return false;
    }

    std::optional<ProbedItem> shownItem(const QString& name) const
    {
        std::optional<ProbedItem> found;
        for (const ProbedItem& item : velmora::testing::probeItems(m_session.probePath, name)) {
            if (!item.shows)
                continue;
            if (found)
                return std::nullopt;
            found = item;
        }
        return found;
    }

    // Scrolls the page until the item lies inside the window, then waits for it to settle there.
    // Each turn is decided on where the item rests after the last one (a page still gliding, or a
    // program that has not handled the turn yet, would show it on its way).
    std::optional<ProbedItem> bringIntoView(const QString& name)
    {
        for (int turn = 0; turn < 60; ++turn) {
            std::optional<ProbedItem> item;
            if (!waitForCondition([&] {
                    const auto resting = velmora::testing::probeRestingItem(m_session.probePath, name, 30s);
                    return resting && (item = resting->item).has_value();
                }, 30))
                return std::nullopt;
            const double y = item->rect.center().y();
            if (y > kScreen.top() + 40 && y < kScreen.bottom() - 40 && item->rect.center().x() < kScreen.right()) {
                if (auto settled = velmora::testing::probeSettledItem(m_session.probePath, name, 30s, kScreen))
                    return settled;
                continue;
            }
            const std::optional<ProbedItem> page = shownItem(QStringLiteral("TidewardenPageScroll"));
            if (!page)
                return std::nullopt;
            const QPointF over(page->rect.center().x(), std::clamp(page->rect.center().y(), 100.0, kScreen.bottom() - 100));
            if (!m_session.scroll(over, y > kScreen.center().y() ? 3 : -3))
                return std::nullopt;
        }
        return std::nullopt;
    }

    bool click(const QString& name)
    {
        const std::optional<ProbedItem> item = bringIntoView(name);
        return item && m_session.click(item->rect.center());
    }

    // Moves the pointer over the item without pressing.
    bool hover(const QString& name)
    {
        const std::optional<ProbedItem> item = bringIntoView(name);
        return item
               && m_session.runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(qRound(item->rect.center().x())),
                                                               QString::number(qRound(item->rect.center().y()))})
                          .status
                      == 0;
    }

    // A control outside the scrolling page (the sidebar, a menu, a dialog): clicked where it settles.
    bool clickInPlace(const QString& name)
    {
        const auto item = velmora::testing::probeSettledItem(m_session.probePath, name, 30s, kScreen);
        return item && m_session.click(item->rect.center());
    }

    // A button of the sidebar's header: it lies inside the sidebar column and takes a click on its
    // centre.
    bool clickHeaderButton(const QString& name)
    {
        const auto item = velmora::testing::probeSettledItem(m_session.probePath, name, 30s, kScreen);
        const auto column = velmora::testing::probeSettledItem(m_session.probePath, QStringLiteral("VelmoraTidewardenSidebar"), 30s, kScreen);
        if (!item || !column)
            return false;
        EXPECT_TRUE(column->rect.contains(item->rect)) << name.toStdString() << " reaches past the sidebar column";
        return m_session.click(item->rect.center());
    }

    bool waitShown(const QString& name, int seconds = 30)
    {
        return waitForCondition([&] { return shows(name); }, seconds);
    }
    bool waitHidden(const QString& name, int seconds = 30)
    {
        return waitForCondition([&] { return !shows(name); }, seconds);
    }

    // The scan button is disabled while a scan runs; the inventory lists the three worktrees.
    bool waitForScan(int rows, int seconds = 180)
    {
        return waitForCondition([&] {
            const std::optional<ProbedItem> scan = shownItem(QStringLiteral("TidewardenScanLocalRepositories"));
            return scan && scan->enabled && shownWithPrefix(QStringLiteral("TidewardenRepository.")).size() == rows;
        }, seconds);
    }

private:
    ProgramSession& m_session;
};

const QStringList kStages{QStringLiteral("decide"), QStringLiteral("preserve"), QStringLiteral("integrate"), QStringLiteral("retire")};

} // namespace cleanup_read_only_session

TEST(CleanupReadOnlySession, EveryControlOfThePageLeavesTheRepositoriesAsTheyWereAndATerminalRemovalShowsInTheHistory)
{
    if (!qEnvironmentVariableIsSet("VELMORA_CLEANUP_READ_ONLY_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_cleanup_read_only_session";
    if (QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty())
        GTEST_SKIP() << "git is not installed";
    using namespace cleanup_read_only_session;

    QString code;
    ProgramSession::Options options;
    options.tab = QStringLiteral("tidewarden");
    options.prepare = [&](const QString& home, DefaultsStore& defaults) {
        code = QDir(home).canonicalPath() + QStringLiteral("/code");
        if (!QDir().mkpath(code))
            return false;
        // "dirty": a linked worktree with a changed tracked file and an untracked one.
        velmora::testing::makeRepository(code + "/dirty");
        if (!writeFile(code + "/dirty/README.md", "dirty\n"))
            return false;
        runGit(code + "/dirty", {"add", "README.md"});
        runGit(code + "/dirty", {"commit", "-q", "-m", "readme"});
        velmora::testing::addLinkedWorktree(code + "/dirty", "wip", code + "/dirty-wip");
        if (!writeFile(code + "/dirty-wip/README.md", "changed\n") || !writeFile(code + "/dirty-wip/scratch.txt", "untracked\n"))
            return false;
        // "detached": a detached checkout whose one commit no branch holds.
        velmora::testing::makeRepository(code + "/detached");
        runGit(code + "/detached", {"worktree", "add", "-q", "--detach", code + "/detached-lone"});
        if (!writeFile(code + "/detached-lone/lone.txt", "only here\n"))
            return false;
        runGit(code + "/detached-lone", {"add", "lone.txt"});
        runGit(code + "/detached-lone", {"commit", "-q", "-m", "lone"});
        // "merged": a bare origin whose main holds the worktree's branch tip.
        runGit(code, {"init", "-q", "--bare", "-b", "main", "merged-origin.git"});
        runGit(code, {"clone", "-q", code + "/merged-origin.git", "merged"});
        runGit(code + "/merged", {"commit", "-q", "--allow-empty", "-m", "first"});
        runGit(code + "/merged", {"push", "-q", "origin", "main"});
        velmora::testing::addLinkedWorktree(code + "/merged", "done", code + "/merged-done");
        if (!writeFile(code + "/merged-done/feature.txt", "feature\n"))
            return false;
        runGit(code + "/merged-done", {"add", "feature.txt"});
        runGit(code + "/merged-done", {"commit", "-q", "-m", "feature"});
        runGit(code + "/merged", {"merge", "-q", "--ff-only", "done"});
        runGit(code + "/merged", {"push", "-q", "origin", "main"});
        runGit(code + "/merged", {"fetch", "-q", "origin"});

        const Expected<QByteArray> bookmark = createBookmark(code);
        if (!bookmark)
            return false;
        const QList<TidewardenWorkspaceAccess::Entry> entries{
            {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), code, *bookmark}};
        const Expected<QByteArray> encoded = json::encodeJson(entries);
        return encoded && defaults.set(QString::fromLatin1(TidewardenWorkspaceAccess::scanRootsKey), *encoded);
    };
    ProgramSession session(options);
    if (!session.problem.isEmpty())
        GTEST_SKIP() << session.problem.toStdString();
    ASSERT_FALSE(::testing::Test::HasFailure()) << "the repositories could not be made";

    const QString lone = runGit(code + "/detached-lone", {"rev-parse", "HEAD"});
    ASSERT_TRUE(runGit(code + "/detached", {"branch", "--contains", lone}).isEmpty()) << "the lone commit is on no branch";
    struct Repository {
        QString path;
        QStringList folders;
    };
    const QList<Repository> repositories{
        {code + "/dirty", {code + "/dirty", code + "/dirty-wip"}},
        {code + "/detached", {code + "/detached", code + "/detached-lone"}},
        {code + "/merged", {code + "/merged", code + "/merged-done"}},
    };
    QList<RepositoryState> before;
    for (const Repository& repository : repositories)
        before << stateOf(repository.path, repository.folders);
    const auto expectUnchanged = [&](const char* after, qsizetype count) {
        for (qsizetype i = 0; i < count; ++i) {
            const RepositoryState now = stateOf(repositories.at(i).path, repositories.at(i).folders);
            EXPECT_TRUE(now == before.at(i)) << repositories.at(i).path.toStdString() << " changed " << after << "\nbefore:\n"
                                             << describe(before.at(i)) << "after:\n" << describe(now);
        }
    };

    ASSERT_TRUE(session.placeWindow(1280, 1000)) << "no main window";
    PageDriver page(session);
    // The tab opens on the storage overview; its sidebar's worktree groups lead to the clean-up page.
    ASSERT_TRUE(page.clickInPlace(QStringLiteral("ViduzaStorageSidebarWorktrees.title"))) << session.programLog().toStdString();
    ASSERT_TRUE(page.waitShown(QStringLiteral("VelmoraTidewardenPage"))) << "the clean-up page is not shown";
    ASSERT_TRUE(page.waitForScan(3)) << session.describe(QStringLiteral("TidewardenRepository.*")).toStdString()
                                     << session.programLog().toStdString();

    // The assistant set-up menu and its steward prompt.
    ASSERT_TRUE(page.click(QStringLiteral("ViduzaAssistantSetupMenu")));
    ASSERT_TRUE(page.clickInPlace(QStringLiteral("ViduzaCopyStewardPrompt"))) << "the menu has no steward prompt";
    EXPECT_TRUE(page.waitHidden(QStringLiteral("ViduzaCopyStewardPrompt"))) << "the menu closes after the copy";

    // Every stage card, every worktree in it: selected, its evidence copied, its category chosen
    // and set back through the category menu, unselected; the stage's copy action.
    QStringList worktreesSeen;
    for (const QString& stage : kStages) {
        const QString header = QStringLiteral("TidewardenStage.") + stage;
        ASSERT_TRUE(page.click(header)) << session.describe(header).toStdString();
        QStringList rows;
        ASSERT_TRUE(waitForCondition([&] {
            rows.clear();
            for (const ProbedItem& row : page.shownWithPrefix(QStringLiteral("TidewardenWorktree.")))
                rows << row.objectName;
            return !rows.isEmpty() || page.shows(QStringLiteral("TidewardenStageEmpty"));
        })) << "the " << stage.toStdString() << " card shows neither worktrees nor its empty text";
        for (const QString& row : rows) {
            const QString id = row.mid(QStringLiteral("TidewardenWorktree.").size());
            worktreesSeen << id;
            ASSERT_TRUE(page.click(row)) << row.toStdString();
            ASSERT_TRUE(page.waitShown(QStringLiteral("TidewardenWorktreeEvidence"))) << "no evidence for " << row.toStdString();
            EXPECT_TRUE(page.click(QStringLiteral("TidewardenCopyWorktreeInfo")));
            const QString category = QStringLiteral("TidewardenWorktreeCategory.") + id;
            for (const char* choice : {"stillWorking", "readyToCommit", "uncategorized"}) {
                ASSERT_TRUE(page.click(category)) << category.toStdString();
                const QString item = category + QStringLiteral(".menu.") + QString::fromLatin1(choice);
                ASSERT_TRUE(page.clickInPlace(item)) << session.describe(item).toStdString();
                EXPECT_TRUE(page.waitHidden(item)) << "the menu closes after a choice";
            }
            // The selected row again: unselected.
            ASSERT_TRUE(page.click(row));
            EXPECT_TRUE(page.waitHidden(QStringLiteral("TidewardenWorktreeEvidence")));
        }
        if (!rows.isEmpty()) {
            // The stage's copy action shows while the pointer is over its card.
            const QString copy = QStringLiteral("TidewardenCopyBucket.") + stage;
            ASSERT_TRUE(page.hover(header));
            ASSERT_TRUE(page.waitShown(copy)) << session.describe(copy).toStdString();
            EXPECT_TRUE(page.click(copy)) << stage.toStdString();
            EXPECT_FALSE(session.screenshot(QStringLiteral("cleanup_read_only_session_") + stage).isNull());
        }
        ASSERT_TRUE(page.click(header));
    }
    EXPECT_EQ(worktreesSeen.size(), 3) << worktreesSeen.join(u' ').toStdString();

    // The sidebar: each group selected (with its graph) and unselected; the search typed into and
    // closed; the inventory status opened and closed; a fresh scan.
    QStringList groups;
    for (const ProbedItem& group : page.shownWithPrefix(QStringLiteral("TidewardenRepository.")))
        groups << group.objectName;
    ASSERT_EQ(groups.size(), 3);
    for (const QString& group : groups) {
        ASSERT_TRUE(page.clickInPlace(group));
        EXPECT_TRUE(page.waitShown(QStringLiteral("ViduzaRepositoryGraph"))) << group.toStdString();
        ASSERT_TRUE(page.clickInPlace(group));
        EXPECT_TRUE(page.waitHidden(QStringLiteral("ViduzaRepositoryGraph"))) << group.toStdString();
    }
    ASSERT_TRUE(page.clickHeaderButton(QStringLiteral("TidewardenToggleRepositorySearch")));
    ASSERT_TRUE(page.clickInPlace(QStringLiteral("TidewardenRepositorySearch")));
    ASSERT_TRUE(session.type(QStringLiteral("detached")));
    EXPECT_TRUE(waitForCondition([&] { return page.shownWithPrefix(QStringLiteral("TidewardenRepository.")).size() == 1; }))
        << session.describe(QStringLiteral("TidewardenRepository.*")).toStdString();
    ASSERT_TRUE(page.clickHeaderButton(QStringLiteral("TidewardenToggleRepositorySearch")));
    EXPECT_TRUE(waitForCondition([&] { return page.shownWithPrefix(QStringLiteral("TidewardenRepository.")).size() == 3; }));
    const bool detailsShown = page.shows(QStringLiteral("TidewardenInventoryStatusDetails"));
    ASSERT_TRUE(page.clickInPlace(QStringLiteral("TidewardenInventoryStatusDisclosure")));
    EXPECT_TRUE(waitForCondition([&] { return page.shows(QStringLiteral("TidewardenInventoryStatusDetails")) != detailsShown; }));
    ASSERT_TRUE(page.clickInPlace(QStringLiteral("TidewardenInventoryStatusDisclosure")));
    EXPECT_TRUE(waitForCondition([&] { return page.shows(QStringLiteral("TidewardenInventoryStatusDetails")) == detailsShown; }));
    ASSERT_TRUE(page.clickHeaderButton(QStringLiteral("TidewardenScanLocalRepositories")));
    ASSERT_TRUE(page.waitForScan(3));

    // The sidebar's ways out and back: the storage overview, hiding the sidebar (the overview tab at
    // the end).
    ASSERT_TRUE(page.clickHeaderButton(QStringLiteral("TidewardenOpenStorageOverview")));
    ASSERT_TRUE(page.clickInPlace(QStringLiteral("ViduzaStorageSidebarWorktrees.title")));
    ASSERT_TRUE(page.waitShown(QStringLiteral("VelmoraTidewardenPage")));
    ASSERT_TRUE(page.clickHeaderButton(QStringLiteral("TidewardenHideSidebar")));
    ASSERT_TRUE(page.waitHidden(QStringLiteral("TidewardenRepositorySidebar")))
        << session.describe(QStringLiteral("TidewardenHideSidebar")).toStdString() << " / "
        << session.describe(QStringLiteral("TidewardenRepositorySidebar")).toStdString() << " / "
        << session.describe(QStringLiteral("VelmoraSidebarColumn")).toStdString()
        << (session.screenshot(QStringLiteral("cleanup_read_only_session_sidebar")).isNull() ? "" : " (screenshot saved)");
    ASSERT_TRUE(page.clickInPlace(QStringLiteral("VelmoraSidebarToggle")));
    ASSERT_TRUE(page.waitShown(QStringLiteral("TidewardenRepositorySidebar")));
    ASSERT_TRUE(page.waitForScan(3));
    EXPECT_FALSE(page.shows(QStringLiteral("TidewardenRemovedWorktrees"))) << "nothing was removed";

    expectUnchanged("while the page was used", repositories.size());

    // From a terminal: the merged worktree removed with git. The next scan's history lists it.
    runGit(code + "/merged", {"worktree", "remove", code + "/merged-done"});
    ASSERT_FALSE(QFileInfo::exists(code + "/merged-done"));
    ASSERT_TRUE(page.clickHeaderButton(QStringLiteral("TidewardenScanLocalRepositories")));
    ASSERT_TRUE(page.waitShown(QStringLiteral("TidewardenRemovedWorktreesDisclosure"), 180))
        << "no history after the scan: " << session.programLog().toStdString();
    // The merged repository has no linked worktree left, and so no group of its own.
    ASSERT_TRUE(page.waitForScan(2));
    EXPECT_EQ(page.shownItem(QStringLiteral("TidewardenRemovedWorktreesCount")).value_or(ProbedItem{}).text, QStringLiteral("1"));
    ASSERT_TRUE(page.click(QStringLiteral("TidewardenRemovedWorktreesDisclosure")));
    std::optional<ProbedItem> entry;
    ASSERT_TRUE(waitForCondition([&] {
        const QList<ProbedItem> entries = page.shownWithPrefix(QStringLiteral("TidewardenRemovedWorktree."));
        if (entries.size() == 1)
            entry = entries.first();
        return entry.has_value();
    })) << session.describe(QStringLiteral("TidewardenRemovedWorktree.*")).toStdString();
    EXPECT_TRUE(entry->accessibleName.startsWith(QStringLiteral("merged-done, done, "))) << entry->accessibleName.toStdString();
    EXPECT_TRUE(page.bringIntoView(entry->objectName).has_value());
    EXPECT_FALSE(session.screenshot(QStringLiteral("cleanup_read_only_session_removed")).isNull());

    // "Clear history": cancelled, then confirmed; it empties the history and touches no repository.
    ASSERT_TRUE(page.click(QStringLiteral("TidewardenClearRemovedHistory")));
    ASSERT_TRUE(page.clickInPlace(QStringLiteral("TidewardenCancelClearHistory")));
    EXPECT_TRUE(page.waitHidden(QStringLiteral("TidewardenClearHistoryConfirmationSheet")));
    EXPECT_TRUE(page.shows(entry->objectName));
    ASSERT_TRUE(page.click(QStringLiteral("TidewardenClearRemovedHistory")));
    ASSERT_TRUE(page.clickInPlace(QStringLiteral("TidewardenConfirmClearHistory")));
    EXPECT_TRUE(page.waitHidden(QStringLiteral("TidewardenRemovedWorktrees")));

    // The sidebar's way back to the overview tab.
    ASSERT_TRUE(page.clickInPlace(QStringLiteral("TidewardenBackToOverview")));
    EXPECT_TRUE(page.waitHidden(QStringLiteral("VelmoraTidewardenPage")));

    // The other two repositories are as they were; the merged one lost only the removed worktree.
    expectUnchanged("after the removal from the terminal", 2);
    const RepositoryState merged = stateOf(code + "/merged", {code + "/merged"});
    EXPECT_EQ(merged.refs, before.at(2).refs) << "the branch of the removed worktree stays";
    EXPECT_FALSE(merged.worktrees.contains(QStringLiteral("merged-done"))) << merged.worktrees.toStdString();
    EXPECT_EQ(merged.trees.value(code + "/merged"), before.at(2).trees.value(code + "/merged"));
}
