/*
 * Checks the value types that describe scan folders and tool folders: what counts as equal, what
 * identifies an entry, and how folder states are spelled. Equality covers access, path and
 * inclusion, whereas the id of a tool folder depends on the provider alone.
 */
#include "VelmoraRelay/board/velmora_worktree_directory.h"

#include "model/english_language_scope.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(VelmoraWorktreeDirectoryTest, ScanFolderEqualityCoversAccess)
{
    const VelmoraWorktreeDirectory a{QStringLiteral("9f1c"), QStringLiteral("/home/dev/work"), true};
    VelmoraWorktreeDirectory noAccess = a;
    noAccess.hasAccess = false;
    EXPECT_NE(a, noAccess);
    // Access must go into the hash as well as into equality. Hashes are comparable only under the
    // same seed, hence the matching second arguments.
    EXPECT_NE(qHash(a, 0), qHash(noAccess, 0));
    EXPECT_EQ(qHash(a, 4), qHash(VelmoraWorktreeDirectory(a), 4));
}

TEST(VelmoraWorktreeDirectoryTest, ToolFoldersAreIdentifiedByProvider)
{
    const VelmoraProviderWorktreeDirectory codex{AgentProvider::codex, QStringLiteral("/home/dev/.codex/worktrees"),
                                                 VelmoraProviderWorktreeDirectoryStatus::exists, true};
    VelmoraProviderWorktreeDirectory moved = codex;
    moved.path = QStringLiteral("/srv/codex/worktrees");
    // The id survives a change of path, so the entry can still be found after its folder moves,
    // although the two values are no longer equal.
    EXPECT_EQ(codex.id(), moved.id());
    EXPECT_EQ(codex.id(), u"codex");
    EXPECT_NE(codex, moved);
    VelmoraProviderWorktreeDirectory excluded = codex;
    excluded.isIncludedInScan = false;
    EXPECT_NE(codex, excluded);
    EXPECT_EQ((VelmoraProviderWorktreeDirectory{AgentProvider::grok, {}, {}, false}).id(), u"grok");
}

TEST(VelmoraWorktreeDirectoryTest, StatusRawStringsAndTitles)
{
    test_support::EnglishLanguageScope english;
    const char* rows[][2] = {
        {"exists", "Exists"}, {"notFound", "Not found"}, {"accessRequired", "Access required"}, {"unavailable", "Unavailable"}};
    const auto& all = velmora_provider_worktree_directory_status::allCases();
    ASSERT_EQ(all.size(), 4);
    for (qsizetype i = 0; i < 4; ++i) {
        EXPECT_EQ(rawValue(all[i]), QLatin1String(rows[i][0]));
        EXPECT_EQ(velmora_provider_worktree_directory_status::fromRawValue(QString::fromLatin1(rows[i][0])), all[i]);
        EXPECT_EQ(velmora_provider_worktree_directory_status::title(all[i]), QLatin1String(rows[i][1]));
        // The hash of a status is the hash of its raw string under the same seed, not of its
        // number.
        EXPECT_EQ(qHash(all[i], 2), qHash(QString::fromLatin1(rows[i][0]), 2));
    }
    // Neither a capital first letter nor a hyphenated spelling is accepted for "notFound".
    EXPECT_FALSE(velmora_provider_worktree_directory_status::fromRawValue(u"NotFound"));
    EXPECT_FALSE(velmora_provider_worktree_directory_status::fromRawValue(u"not-found"));
}
