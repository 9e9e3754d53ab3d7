/*
 * Checks how a collapse policy finds the split above it through its parent items and decides
 * whether that split's sidebar may collapse. Locking and moving take effect in a later event loop
 * pass, so the tests run the pending events before they expect a result. The split only asks to be
 * collapsed or expanded; the fixture, as its owner, records the request and sets the state.
 */
#include "VelmoraRelay/app/window/velmora_sidebar_collapse_policy.h"

#include "main_window_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace velmora;

namespace {

void runPendingApplies() { QCoreApplication::processEvents(); }

// A split with the policy two items below it, as the sidebar column holds it.
struct SplitFixture {
    SplitFixture()
    {
        column.setParentItem(&split);
        policy.setParentItem(&column);
        // The owner stores what the split asks for, and the split then shows it.
        QObject::connect(&split, &VelmoraSidebarSplit::collapseRequested, &split, [this](bool collapsed) {
            requests << collapsed;
            split.setSidebarCollapsed(collapsed);
        });
    }
    // A parent item does not own its children, so these are plain members; reverse order destroys
    // the policy first, then the column, then the split.
    VelmoraSidebarSplit split;
    QQuickItem column;
    VelmoraSidebarCollapsePolicy policy;
    QList<bool> requests;
};

TEST(SidebarCollapsePolicyTest, LockingForbidsCollapsingAndExpandsACollapsedSidebar)
{
    SplitFixture f;
    f.split.setSidebarCollapsed(true);
    f.policy.setLocked(true);
    // Nothing happens inside the change itself.
    EXPECT_TRUE(f.split.sidebarCanCollapse());
    runPendingApplies();
    EXPECT_FALSE(f.split.sidebarCanCollapse());
    EXPECT_EQ(f.requests, QList<bool>{false});
    EXPECT_EQ(f.policy.managedSplit(), &f.split);

    // Dragging it shut is refused while locked.
    EXPECT_FALSE(f.split.sidebarCollapsed());
    f.split.collapseSidebar();
    EXPECT_EQ(f.requests, QList<bool>{false});

    f.policy.setLocked(false);
    runPendingApplies();
    EXPECT_TRUE(f.split.sidebarCanCollapse());
    f.split.collapseSidebar();
    EXPECT_EQ(f.requests, (QList<bool>{false, true}));
}

TEST(SidebarCollapsePolicyTest, ASidebarThatCouldNotCollapseBeforeStaysSoAfterUnlocking)
{
    SplitFixture f;
    f.split.setSidebarCanCollapse(false);
    f.policy.setLocked(true);
    runPendingApplies();
    f.policy.setLocked(false);
    runPendingApplies();
    EXPECT_FALSE(f.split.sidebarCanCollapse());
    // The value remembered is the false set before locking, so unlocking must not simply allow
    // collapsing.
    EXPECT_FALSE(f.policy.originalCanCollapse());
}

TEST(SidebarCollapsePolicyTest, MovingToAnotherSplitGivesTheFirstItsOwnValueBack)
{
    SplitFixture f;
    f.policy.setLocked(true);
    runPendingApplies();
    ASSERT_FALSE(f.split.sidebarCanCollapse());

    VelmoraSidebarSplit second;
    second.setSidebarCanCollapse(false);
    // Only the parent changes here, so the move itself has to schedule the work.
    f.policy.setParentItem(&second);
    runPendingApplies();
    EXPECT_TRUE(f.split.sidebarCanCollapse());
    EXPECT_EQ(f.policy.managedSplit(), &second);
    // False is also this split's own value; the check after unlocking shows that the first split's
    // true was not carried over.
    EXPECT_FALSE(second.sidebarCanCollapse());
    f.policy.setLocked(false);
    runPendingApplies();
    EXPECT_FALSE(second.sidebarCanCollapse());
}

TEST(SidebarCollapsePolicyTest, APolicyOutsideASplitChangesNothingAndAReleasedOneDoesNoWork)
{
    QQuickItem plain;
    VelmoraSidebarCollapsePolicy policy;
    policy.setParentItem(&plain);
    policy.setLocked(true);
    runPendingApplies();
    EXPECT_EQ(policy.managedSplit(), nullptr);

    VelmoraSidebarSplit split;
    auto* released = new VelmoraSidebarCollapsePolicy;
    released->setParentItem(&split);
    released->setLocked(true);
    // Deleted between the change and the event pass: the pending work must neither reach the freed
    // policy nor lock the split.
    delete released;
    runPendingApplies();
    EXPECT_TRUE(split.sidebarCanCollapse());
}

} // namespace
