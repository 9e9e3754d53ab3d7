/*
 * Pins down the fixed values behind the stage cards by comparing lookups with literals. Stages are
 * checked for texts, numeral and accent colour, worktree categories for name and marker, and the
 * tool's two names for what they do to a text. The tables are also tied together: category markers
 * are compared with the stage accents rather than with numbers of their own, and the marker
 * symbols are put through the icon lookup. The tests share no state and can run in any order.
 */
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_stage_style.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

TEST(TidewardenStageStyle, EachStageHasItsTitleSummaryNumeralAndColour)
{
    struct Row {
        VelmoraTidewardenStage stage;
        const char* title;
        const char* header;
        const char* summary;
        const char* numeral;
        QColor colour;
    };
    const Row rows[] = {
        {VelmoraTidewardenStage::decide, "Inspect", "INSPECT", "Unknown, active, or ambiguous Git state", "1",
         QColor::fromRgbF(1.0f, 0.624f, 0.039f)},
        {VelmoraTidewardenStage::preserve, "Work in progress", "WORK IN PROGRESS",
         "Uncommitted, unpushed, or otherwise unfinished work", "2", QColor::fromRgbF(0.184f, 0.549f, 1.0f)},
        {VelmoraTidewardenStage::integrate, "Land or close", "LAND OR CLOSE", "Tip not verified on the default branch",
         "3", QColor::fromRgbF(0.749f, 0.353f, 0.949f)},
        {VelmoraTidewardenStage::retire, "Remove worktree", "REMOVE WORKTREE",
         "Tip verified on default · confirm inactive", "4", QColor::fromRgbF(0.188f, 0.82f, 0.345f)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        EXPECT_EQ(velmora_tidewarden_stage::bucketTitle(row.stage), QString::fromUtf8(row.title));
        EXPECT_EQ(velmora_tidewarden_stage::headerTitle(row.stage), QString::fromUtf8(row.header));
        // The strings go through fromUtf8 because not all are plain ASCII: the summary of `retire`
        // contains a middle dot.
        EXPECT_EQ(velmora_tidewarden_stage::summary(row.stage), QString::fromUtf8(row.summary));
        EXPECT_EQ(velmora_tidewarden_stage::nodeNumeral(row.stage), QString::fromUtf8(row.numeral));
        // QColor compares its stored 16-bit channels, so a colour rounded to 8 bits does not
        // match. The fraction 0.624 is stored as 40894, while the nearest 8-bit value, 159, is
        // stored as 40863.
        EXPECT_EQ(velmora_tidewarden_stage::accentColor(row.stage), row.colour);
        EXPECT_EQ(velmora_tidewarden_stage::accentColor(row.stage).alphaF(), 1.0f);
    }
}

TEST(TidewardenStageStyle, CategoryMarkersShareTheStageColours)
{
    using velmora_worktree_category::marker;
    using velmora_worktree_category::name;
    // Compared as a list, so the order of the categories counts as well as their presence.
    EXPECT_EQ(velmora_worktree_category::allCases(),
              (QList<VelmoraWorktreeCategory>{VelmoraWorktreeCategory::uncategorized, VelmoraWorktreeCategory::stillWorking,
                                              VelmoraWorktreeCategory::readyToCommit}));
    EXPECT_EQ(name(VelmoraWorktreeCategory::uncategorized), QStringLiteral("No category"));
    EXPECT_EQ(name(VelmoraWorktreeCategory::stillWorking), QStringLiteral("Still working"));
    EXPECT_EQ(name(VelmoraWorktreeCategory::readyToCommit), QStringLiteral("Ready to commit"));

    const auto none = marker(VelmoraWorktreeCategory::uncategorized);
    EXPECT_EQ(none.symbol, QStringLiteral("circle.dashed"));
    // Only the alpha is checked, as the other channels of a fully transparent circle cannot be
    // seen.
    EXPECT_EQ(none.circleColor.alpha(), 0);
    // The tolerance leaves room for an alpha kept in 8 bits, where 0.9 becomes 230/255, about
    // 0.902.
    EXPECT_NEAR(none.symbolColor.alphaF(), 0.9, 0.01);
    const auto working = marker(VelmoraWorktreeCategory::stillWorking);
    EXPECT_EQ(working.symbol, QStringLiteral("ellipsis"));
    EXPECT_EQ(working.symbolSize, 7);
    // Taken from the stage instead of written out, so a new accent for `preserve` passes here only
    // if the marker follows it.
    EXPECT_EQ(working.circleColor, velmora_tidewarden_stage::accentColor(VelmoraTidewardenStage::preserve));
    const auto ready = marker(VelmoraWorktreeCategory::readyToCommit);
    EXPECT_EQ(ready.symbol, QStringLiteral("checkmark"));
    EXPECT_EQ(ready.symbolSize, 8);
    EXPECT_EQ(ready.circleColor, velmora_tidewarden_stage::accentColor(VelmoraTidewardenStage::retire));
}

TEST(TidewardenStageStyle, TheViduzaNameRenamesOnlyTheTwoSpellingsOfTheToolWord)
{
    struct Row {
        VelmoraWorktreeToolName name;
        const char* text;
        const char* expected;
    };
    // The first row has both spellings in one text, and both are replaced. The second shows that
    // matching is by exact case, the third that an empty text stays empty, and the last that the
    // tidewarden name leaves the text as it is.
    const Row rows[] = {
        {VelmoraWorktreeToolName::viduza, "Tidewarden found tidewarden notes", "Viduza found viduza notes"},
        {VelmoraWorktreeToolName::viduza, "TIDEWARDEN and TideWarden stay", "TIDEWARDEN and TideWarden stay"},
        {VelmoraWorktreeToolName::viduza, "", ""},
        {VelmoraWorktreeToolName::tidewarden, "Tidewarden found tidewarden notes", "Tidewarden found tidewarden notes"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(renamingToolWord(row.name, QString::fromUtf8(row.text)), QString::fromUtf8(row.expected)) << row.text;
}

} // namespace

#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

namespace {

TEST(TidewardenStageStyle, EverySymbolTheCardsShowHasAnIcon)
{
    QStringList names{QStringLiteral("chevron.down"), QStringLiteral("chevron.right"), QStringLiteral("doc.on.doc"),
                      QStringLiteral("checkmark")};
    // Asks the category table for its symbols, so a category added to allCases() is covered
    // without a change here. "checkmark" comes in twice this way, which just repeats its check.
    for (VelmoraWorktreeCategory category : velmora_worktree_category::allCases())
        names << velmora_worktree_category::marker(category).symbol;
    for (const QString& name : names)
        EXPECT_TRUE(velmora::velmora_symbol_image::iconFile(name).has_value()) << name.toStdString();
}

} // namespace
