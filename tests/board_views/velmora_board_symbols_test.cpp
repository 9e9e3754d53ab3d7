// Every symbol the board views can ask for has its icon in the views' symbol table: lanes, buckets,
// task states, inventory states, folder rows, the cards' field icons and the options sidebar.

#include "VelmoraRelay/board_views/velmora_board_cards.h"
#include "VelmoraRelay/board_views/velmora_board_inventory_status.h"
#include "VelmoraRelay/board_views/velmora_board_page_model.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "board_views_fixtures.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::board_views_test;

namespace {

// Collects the symbol names by asking the code that chooses them, going through the inputs that
// can change the answer. Where an allCases() list exists it is used, so a new lane, bucket or
// phase is covered without a change here. The set merges names that several places share.
QSet<QString> boardSymbols()
{
    QSet<QString> names;
    for (VelmoraBoardLane lane : velmora_board_lane::allCases())
        names << VelmoraLaneAppearance::of(lane).symbol;
    for (VelmoraBoardBucket bucket : velmora_board_bucket::allCases())
        names << VelmoraBucketAppearance::of(bucket).symbol;
    const std::int64_t now = 10'000;
    for (CodexTaskPhase phase : codex_task_phase::allCases()) {
        for (bool done : {false, true}) {
            // Each phase gives six cards: open or done, times no observation, one made now, and an
            // old one at 1, which is 9,999 before now.
            for (const std::optional<AgentTaskObservation>& observation :
                 {std::optional<AgentTaskObservation>(), std::optional(observedAt(now)), std::optional(observedAt(1))})
                names << VelmoraTaskCard::make(boardTask(QStringLiteral("t"), phase, now, AgentProvider::codex, {}, observation, done),
                                               now, now)
                             .statusSymbol;
        }
    }
    using State = VelmoraWorktreeInventory::State;
    // Having no inventory at all is a case of its own, apart from the four states below.
    names << VelmoraInventoryStatus::make(std::nullopt, now).symbol;
    // These states are written out by hand, so a new one must be added here to be covered. Each is
    // tried with no worktree and with one.
    for (State state : {State::notConfigured, State::scanning, State::ready, State::failed}) {
        for (const QList<VelmoraWorktree>& worktrees : {QList<VelmoraWorktree>(), QList{worktree(QStringLiteral("w"))}})
            names << VelmoraInventoryStatus::make(inventory(worktrees, state), now).symbol;
    }
    for (bool access : {false, true})
        names << velmora_board_folders::VelmoraWorktreeFolderRow::make({QStringLiteral("id"), QStringLiteral("/x"), access}).symbol;
    for (VelmoraProviderWorktreeDirectoryStatus status : velmora_provider_worktree_directory_status::allCases()) {
        VelmoraProviderWorktreeDirectory directory;
        directory.status = status;
        names << velmora_board_folders::VelmoraProviderFolderRow::make(directory, QStringLiteral("/home/u")).statusSymbol;
    }
    for (VelmoraWorktreeCardIcon icon : velmora_worktree_card_icon::allCases()) {
        for (VelmoraWorktreeCardField field : velmora_worktree_card_field::allCases()) {
            for (bool detached : {false, true}) {
                // Some combinations of icon, field and detached may have no symbol; these are left
                // out and not counted as missing icons.
                if (const auto symbol = velmora_worktree_card_icon::symbolName(icon, field, detached))
                    names << *symbol;
            }
        }
    }
    QTemporaryDir folder;
    DefaultsStore defaults(folder.filePath(QStringLiteral("defaults.json")));
    ManualClock clock;
    ManualScheduler scheduler(clock);
    VelmoraBoardPageModel page(defaults, clock, scheduler, {});
    for (const QVariant& symbol : page.sidebarSymbols())
        names << symbol.toString();
    names << page.chevronSymbol(true) << page.chevronSymbol(false) << page.statusLineSymbol();
    // The status line is asked a second time with a truncated snapshot, so its symbol for that
    // condition is collected along with the one for the fresh page.
    VelmoraBoardSnapshot truncated;
    truncated.isTruncated = true;
    page.setSnapshot(truncated, {});
    names << page.statusLineSymbol();
    return names;
}

TEST(BoardSymbols, EverySymbolOfTheBoardViewsHasAnEmbeddedIcon)
{
    const QSet<QString> names = boardSymbols();
    // Keeps the loop from passing on a set that has come out almost empty.
    ASSERT_GT(names.size(), 30);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_FALSE(name.isEmpty());
        // Two things are checked for a name: that the table maps it to a file, and below that the
        // file can be opened from the embedded resources. An unmapped name ends the test at once,
        // while a file that will not open is reported and the loop goes on.
        const auto file = velmora_symbol_image::iconFile(name);
        ASSERT_TRUE(file.has_value()) << "map it in VelmoraRelay/view_kit/velmora_symbol_image.cpp";
        QFile icon(velmora_symbol_image::resourcePath(name));
        EXPECT_TRUE(icon.open(QIODevice::ReadOnly));
    }
}

} // namespace
