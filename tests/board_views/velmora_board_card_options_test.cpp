// The worktree card options: whether a worktree has data for a card field and the counts built
// from it, the placement and card size edits of the stored layout text, the reset of the three
// board settings, and the sidebar's card field rows over a real defaults file.

#include "VelmoraRelay/board_views/velmora_board_card_fields_model.h"
#include "VelmoraRelay/board_views/velmora_board_card_options.h"
#include "VelmoraRelay/board_views/velmora_board_options.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include "board_views_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::board_views_test;
using Field = VelmoraWorktreeCardField;
using Placement = VelmoraWorktreeCardLayout::Placement;

namespace {

// Puts one set of details on an otherwise plain worktree, so a table row below varies in nothing
// but those details.
VelmoraWorktree withDetails(VelmoraWorktreeDetails details)
{
    VelmoraWorktree w = worktree(QStringLiteral("w"));
    w.details = details;
    return w;
}

// Each row gives a worktree, a field and the expected answer. Three fields (worktree, location,
// facts) count as filled even on a bare worktree; the rest need a value of their own.
TEST(BoardCardData, FollowsTheFieldsRuleForEveryKindOfMissingValue)
{
    const VelmoraWorktree bare = worktree(QStringLiteral("bare"));
    VelmoraWorktree emptyBranch = bare;
    // An assigned empty string still leaves the optional holding a value, unlike reset() below.
    // The branch row expects true here, so the rule asks whether a branch is present, not whether
    // it has text.
    emptyBranch.branch = QString();
    VelmoraWorktree detachedWithout = bare;
    detachedWithout.branch.reset();
    // A detached worktree without a branch name still has something to show for the branch field.
    // The same missing name on an attached one counts as no data.
    detachedWithout.isDetached = true;
    VelmoraWorktree noBranch = bare;
    noBranch.branch.reset();
    VelmoraWorktree sized = bare;
    VelmoraWorktreeDetails staged;
    // Zero staged files is a known count and therefore data for the changes field. Leaving every
    // count unset, as in noCounts, is not.
    staged.stagedCount = 0;
    VelmoraWorktreeDetails noCounts;
    noCounts.head = QStringLiteral("abc");
    VelmoraWorktreeDetails oneTask;
    oneTask.taskCount = 1;
    VelmoraWorktreeDetails noTask;
    // Zero works the other way for tasks: a known count of 0 leaves no titles to list, so the
    // field needs at least one task.
    noTask.taskCount = 0;
    const struct {
        const char* what;
        VelmoraWorktree worktree;
        // nullopt leaves sizeBytes as the fixture made it. The size rows pin both ends of the
        // accepted range: 0 and 2^53 - 1 (9007199254740991) are data, while -1 and 2^53 are
        // treated as if no size were known.
        std::optional<std::int64_t> size;
        Field field;
        bool expected;
    } cases[] = {
        {"no details: worktree", bare, std::nullopt, Field::worktree, true},
        {"no details: location", bare, std::nullopt, Field::location, true},
        {"no details: facts", bare, std::nullopt, Field::facts, true},
        {"no details: task titles", bare, std::nullopt, Field::taskTitles, false},
        {"no details: commit", bare, std::nullopt, Field::commit, false},
        {"no details: commit date", bare, std::nullopt, Field::commitDate, false},
        {"no details: changes", bare, std::nullopt, Field::changes, false},
        {"no details: upstream", bare, std::nullopt, Field::upstream, false},
        {"no details: retaining ref", bare, std::nullopt, Field::retainingRef, false},
        {"no evidence: reason", bare, std::nullopt, Field::reason, false},
        {"evidence: reason", worktree(QStringLiteral("e"), VelmoraBoardBucket::review), std::nullopt, Field::reason, true},
        {"empty branch", emptyBranch, std::nullopt, Field::branch, true},
        {"detached without branch", detachedWithout, std::nullopt, Field::branch, true},
        {"attached without branch", noBranch, std::nullopt, Field::branch, false},
        {"size 0", sized, 0, Field::size, true},
        {"size 2^53 - 1", sized, 9007199254740991, Field::size, true},
        {"size 2^53", sized, 9007199254740992, Field::size, false},
        {"size -1", sized, -1, Field::size, false},
        {"size absent", sized, std::nullopt, Field::size, false},
        {"staged 0", withDetails(staged), std::nullopt, Field::changes, true},
        {"no change counts", withDetails(noCounts), std::nullopt, Field::changes, false},
        {"head", withDetails(noCounts), std::nullopt, Field::commit, true},
        {"one task", withDetails(oneTask), std::nullopt, Field::taskTitles, true},
        {"no task", withDetails(noTask), std::nullopt, Field::taskTitles, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The table is const, so the size is written to a copy.
        VelmoraWorktree w = c.worktree;
        // Set past the normalising initialiser, as a stored record could carry it.
        if (c.size)
            w.sizeBytes = c.size;
        EXPECT_EQ(velmora_board_card_options::hasCardData(w, c.field), c.expected);
    }
}

TEST(BoardCardData, CountsEveryWorktreeOfTheListInPlainDigits)
{
    QList<VelmoraWorktree> worktrees;
    // Worktrees 0 to 1002 get their own index as size, which makes 1003 of 1200. The first has
    // size 0 and has to count, or the result would be 1002.
    for (int i = 0; i < 1200; ++i)
        worktrees << worktree(QString::number(i), std::nullopt, i < 1003 ? std::optional<std::int64_t>(i) : std::nullopt);
    // Four digits on both sides show that no thousands separator is put in; the long text and the
    // sidebar's short one differ just in spacing and wording.
    EXPECT_EQ(velmora_board_card_options::cardFieldDataSummary(Field::size, worktrees), QStringLiteral("1003 / 1200 with data"));
    EXPECT_EQ(velmora_board_card_options::sidebarDataCount(Field::size, worktrees), QStringLiteral("1003/1200"));
    // An empty list gives zeros rather than an empty text, also for the worktree field, which any
    // listed worktree would fill.
    EXPECT_EQ(velmora_board_card_options::sidebarDataCount(Field::commit, {}), QStringLiteral("0/0"));
    EXPECT_EQ(velmora_board_card_options::cardFieldDataSummary(Field::worktree, {}), QStringLiteral("0 / 0 with data"));
}

// updatedPlacement takes the stored text, a field and an edit function, and returns the new text.
// The results are decoded before they are compared, so the test does not depend on how the text is
// written out.
TEST(BoardCardLayoutEdits, AnEditStoresTheWholePlacementOfOneFieldAndKeepsEverythingElse)
{
    // An unreadable text: the edit starts from the default layout and stores only that field.
    const QString fromJunk = velmora_board_card_options::updatedPlacement(
        u"{not json", Field::branch, [](Placement& p) { p.corner = VelmoraWorktreeCardCorner::topRight; });
    const VelmoraWorktreeCardLayout junkLayout = VelmoraWorktreeCardLayout::fromEncodedString(fromJunk);
    // One key means the other fields are not written out with their defaults; they stay absent
    // from the text.
    EXPECT_EQ(junkLayout.fields.keys(), QStringList{QStringLiteral("branch")});
    EXPECT_EQ(junkLayout.cardSize, VelmoraWorktreeCardSize::column);
    // The stored entry is the default placement with the corner replaced, so members that the edit
    // did not touch are saved along with it.
    Placement expected = VelmoraWorktreeCardLayout::defaultPlacement(Field::branch);
    expected.corner = VelmoraWorktreeCardCorner::topRight;
    EXPECT_EQ(junkLayout.placement(Field::branch), expected);

    // Only the icon of a visible-by-default field: its full default placement with the new icon.
    VelmoraWorktreeCardLayout start;
    // Both values differ from what an edit of another field would produce: a card size other than
    // column and a border on the size field. Losing either one shows up below.
    start.cardSize = VelmoraWorktreeCardSize::widgetWide;
    Placement size = VelmoraWorktreeCardLayout::defaultPlacement(Field::size);
    size.showsBorder = true;
    start.setPlacement(Field::size, size);
    const QString edited = velmora_board_card_options::updatedPlacement(
        start.encodedString(), Field::worktree, [](Placement& p) { p.icon = VelmoraWorktreeCardIcon::terminal; });
    const VelmoraWorktreeCardLayout layout = VelmoraWorktreeCardLayout::fromEncodedString(edited);
    EXPECT_EQ(layout.cardSize, VelmoraWorktreeCardSize::widgetWide);
    EXPECT_EQ(layout.placement(Field::size), size);
    Placement worktreePlacement = VelmoraWorktreeCardLayout::defaultPlacement(Field::worktree);
    // Checks the premise of this case: the field is visible by default, so an entry that held the
    // icon alone could lose that.
    EXPECT_TRUE(worktreePlacement.isVisible);
    worktreePlacement.icon = VelmoraWorktreeCardIcon::terminal;
    EXPECT_EQ(layout.placement(Field::worktree), worktreePlacement);
    // Exactly the entry set at the start and the edited one; no third field slips in.
    EXPECT_EQ(layout.fields.size(), 2);

    // A size outside the menu is stored clamped.
    for (const auto& [asked, stored] : {std::pair{60, 48}, std::pair{2, 8}, std::pair{48, 48}}) {
        // The init capture copies the structured binding, which a plain capture could not name
        // before C++20. The empty text serves as a default layout here.
        const QString text = velmora_board_card_options::updatedPlacement(
            u"", Field::commit, [asked = asked](Placement& p) { p.textSizePoints = asked; });
        EXPECT_EQ(VelmoraWorktreeCardLayout::fromEncodedString(text).placement(Field::commit).textSizePoints, stored);
    }

    // The card size keeps every stored placement.
    const VelmoraWorktreeCardLayout resized = VelmoraWorktreeCardLayout::fromEncodedString(
        velmora_board_card_options::withCardSize(edited, VelmoraWorktreeCardSize::widgetSmall));
    EXPECT_EQ(resized.cardSize, VelmoraWorktreeCardSize::widgetSmall);
    // Compares the whole set of entries with the one before the resize, both the edited field and
    // the untouched one.
    EXPECT_EQ(resized.fields, layout.fields);
}

// Runs the model on a real defaults file in a temporary folder. Tests act through the model's
// setters or the store itself, then check the stored text as well as the row roles.
class BoardCardFieldRows : public ::testing::Test {
protected:
    // A key that was never written reads as an empty string, the same as a text that has been
    // emptied.
    QString stored() const { return defaults.string(QString::fromUtf16(velmora_board_options::kCardLayoutKey)).value_or(QString()); }
    QVariant at(int row, int role) const { return rows.data(rows.index(row), role); }
    // Takes the row number from the position in allCases(), so it relies on the model listing its
    // fields in that order.
    int rowOf(Field field) const { return int(velmora_worktree_card_field::allCases().indexOf(field)); }

    // Keep this order: the store needs the folder's path and the model needs the store.
    // Destruction runs in reverse, so the model goes first and the folder is removed last.
    QTemporaryDir folder;
    DefaultsStore defaults{folder.filePath(QStringLiteral("defaults.json"))};
    VelmoraBoardCardFieldsModel rows{defaults};
};

TEST_F(BoardCardFieldRows, ListEveryFieldInOrderWithItsDefaultsAndNoDividerAfterTheLast)
{
    // Stops the test on a wrong count, since the rows 10 and 11 read below would not be the last
    // two.
    ASSERT_EQ(rows.rowCount(), 12);
    EXPECT_EQ(at(0, VelmoraBoardCardFieldsModel::rawValueRole).toString(), QStringLiteral("worktree"));
    EXPECT_EQ(at(11, VelmoraBoardCardFieldsModel::rawValueRole).toString(), QStringLiteral("reason"));
    EXPECT_TRUE(at(10, VelmoraBoardCardFieldsModel::showsDividerRole).toBool());
    EXPECT_FALSE(at(11, VelmoraBoardCardFieldsModel::showsDividerRole).toBool());
    EXPECT_TRUE(at(rowOf(Field::facts), VelmoraBoardCardFieldsModel::isFieldVisibleRole).toBool());
    EXPECT_FALSE(at(rowOf(Field::commit), VelmoraBoardCardFieldsModel::isFieldVisibleRole).toBool());
    // The menu starts at 8 pt, so an index is the size minus 8: the default of 17 pt sits at index
    // 9.
    EXPECT_EQ(at(rowOf(Field::worktree), VelmoraBoardCardFieldsModel::textSizeIndexRole).toInt(), 17 - 8);
    // No worktrees have been handed to the model yet.
    EXPECT_EQ(at(0, VelmoraBoardCardFieldsModel::countTextRole).toString(), QStringLiteral("0/0"));
    const QVariantMap names = at(rowOf(Field::retainingRef), VelmoraBoardCardFieldsModel::objectNamesRole).toMap();
    // Each control's object name ends in the field's raw value, which keeps names distinct between
    // rows.
    EXPECT_EQ(names.value(QStringLiteral("toggle")).toString(), QStringLiteral("VelmoraBoardCardField-retainingRef"));
    EXPECT_EQ(names.value(QStringLiteral("border")).toString(), QStringLiteral("VelmoraBoardCardBorder-retainingRef"));
    // One title per whole point from 8 to 48: 48 - 8 + 1 = 41, so 40 is the last valid index.
    EXPECT_EQ(rows.textSizeTitles().size(), 41);
    EXPECT_EQ(rows.textSizeTitles().first(), QStringLiteral("8 pt"));
    EXPECT_EQ(rows.textSizeTitles().last(), QStringLiteral("48 pt"));
    EXPECT_EQ(rows.iconTitles().size(), 10);
    EXPECT_EQ(rows.cornerTitles().size(), 5);
}

TEST_F(BoardCardFieldRows, HidingAFieldKeepsItsPlacementAndEveryControlWritesOneMember)
{
    // Four separate writes go to the same field. Each has to start from what the one before
    // stored; a write that started from the defaults would drop the earlier choices. Corner index
    // 1 is topRight and text size index 40 is 8 + 40 = 48 pt.
    rows.chooseCorner(QStringLiteral("branch"), 1);
    rows.chooseTextSize(QStringLiteral("branch"), 40);
    rows.setShowsBorder(QStringLiteral("branch"), true);
    rows.setFieldVisible(QStringLiteral("branch"), false);
    Placement expected = VelmoraWorktreeCardLayout::defaultPlacement(Field::branch);
    expected.corner = VelmoraWorktreeCardCorner::topRight;
    expected.textSizePoints = 48;
    expected.showsBorder = true;
    expected.isVisible = false;
    EXPECT_EQ(VelmoraWorktreeCardLayout::fromEncodedString(stored()).placement(Field::branch), expected);
    const int branch = rowOf(Field::branch);
    // The row roles have to agree with the stored text, and a hidden field still reports its
    // corner, size and border.
    EXPECT_FALSE(at(branch, VelmoraBoardCardFieldsModel::isFieldVisibleRole).toBool());
    EXPECT_EQ(at(branch, VelmoraBoardCardFieldsModel::cornerIndexRole).toInt(), 1);
    EXPECT_EQ(at(branch, VelmoraBoardCardFieldsModel::textSizeIndexRole).toInt(), 40);
    EXPECT_TRUE(at(branch, VelmoraBoardCardFieldsModel::showsBorderRole).toBool());

    // Shown again: the same values come back.
    rows.setFieldVisible(QStringLiteral("branch"), true);
    expected.isVisible = true;
    EXPECT_EQ(VelmoraWorktreeCardLayout::fromEncodedString(stored()).placement(Field::branch), expected);

    // A menu index outside its list and an unknown field change nothing.
    const QString before = stored();
    // Index 41 is one past the last title and -1 lies before the first. Neither is clamped to the
    // nearest entry; the call is dropped.
    rows.chooseTextSize(QStringLiteral("branch"), 41);
    rows.chooseIcon(QStringLiteral("branch"), -1);
    rows.setFieldVisible(QStringLiteral("nonsense"), false);
    // Compares the raw text, so a rewrite that changed its form would fail too.
    EXPECT_EQ(stored(), before);
}

TEST_F(BoardCardFieldRows, FollowTheStoredTextWhoeverWritesItAndCountTheInventory)
{
    int changed = 0;
    QObject::connect(&rows, &QAbstractItemModel::dataChanged, &rows, [&] { ++changed; });
    // This change goes through the model, while the reset below writes to the store directly. The
    // row has to follow both.
    rows.chooseIcon(QStringLiteral("size"), 8);
    EXPECT_EQ(at(rowOf(Field::size), VelmoraBoardCardFieldsModel::iconIndexRole).toInt(), 8);
    // The sidebar's reset writes the three defaults; every row shows its default placement again.
    velmora_board_card_options::resetCardLayout(defaults);
    EXPECT_EQ(stored(), QString());
    EXPECT_EQ(defaults.string(QString::fromUtf16(velmora_board_options::kBucketAlignmentKey)), QStringLiteral("center"));
    EXPECT_EQ(defaults.string(QString::fromUtf16(velmora_board_options::kBackgroundKey)), QStringLiteral("off"));
    EXPECT_EQ(at(rowOf(Field::size), VelmoraBoardCardFieldsModel::iconIndexRole).toInt(), 0);
    // At least one signal for the chosen icon and one for the reset. The exact number is left open
    // because the reset writes three settings.
    EXPECT_GE(changed, 2);

    // The first worktree has a bucket and a size, the second has neither. Size and reason
    // therefore count 1 of 2, while location, which needs no value, counts both.
    rows.setWorktrees({worktree(QStringLiteral("a"), VelmoraBoardBucket::review, 10), worktree(QStringLiteral("b"))});
    EXPECT_EQ(at(rowOf(Field::size), VelmoraBoardCardFieldsModel::countTextRole).toString(), QStringLiteral("1/2"));
    EXPECT_EQ(at(rowOf(Field::reason), VelmoraBoardCardFieldsModel::countTextRole).toString(), QStringLiteral("1/2"));
    EXPECT_EQ(at(rowOf(Field::location), VelmoraBoardCardFieldsModel::countTextRole).toString(), QStringLiteral("2/2"));
}

} // namespace
