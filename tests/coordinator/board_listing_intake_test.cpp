// The board listing intake against the plain way: each listing of a sequence taken in, laid over with
// what the enrichment resolved and tracked, gives at every step what working everything out afresh
// gives, whatever it carried forward from the listing before.

#include "VelmoraRelay/coordinator/board_listing_intake.h"
#include "VelmoraRelay/coordinator/board_session_state_resolver.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmora {
namespace {

CodexRuntimeThread listed(int i, const char* status)
{
    CodexRuntimeThread t;
    t.id = QStringLiteral("t%1").arg(i);
    t.title = QStringLiteral("Task %1").arg(i);
    t.statusType = QString::fromLatin1(status);
    t.updatedAtEpochSeconds = 100 + i % 3;
    t.startedAtEpochSeconds = 90;
    t.workingDirectory = QStringLiteral("/work/repo-%1").arg(i);
    return t;
}

// What an enrichment makes of a listing: a thread that is not loaded turns out idle with a final
// response from its rollout.
QList<CodexRuntimeThread> enriched(QList<CodexRuntimeThread> threads)
{
    for (CodexRuntimeThread& t : threads) {
        if (t.statusType != QLatin1String("notLoaded"))
            continue;
        t.statusType = QStringLiteral("idle");
        t.latestFinalResponse = CodexFinalResponse{t.id + QStringLiteral("-answer"), QStringLiteral("Done"), 95};
        t.startedAtEpochSeconds.reset();
    }
    return threads;
}

QList<CodexRuntimeThread> firstListings(const QList<CodexRuntimeThread>& threads)
{
    QList<CodexRuntimeThread> once;
    QStringList ids;
    for (const CodexRuntimeThread& t : threads) {
        if (!ids.contains(t.id)) {
            ids << t.id;
            once << t;
        }
    }
    return once;
}

TEST(BoardListingIntake, EveryStepGivesWhatWorkingItOutAfreshGives)
{
    const QList<CodexRuntimeThread> base{listed(0, "active"), listed(1, "notLoaded"), listed(2, "idle"),
                                         listed(3, "notLoaded"), listed(4, "active")};
    struct Step {
        const char* what;
        std::function<void(QList<CodexRuntimeThread>&)> change;
        bool enrichmentAnswers = true;
    };
    const QList<Step> steps{
        {"the first listing", [](auto&) {}},
        {"the same listing", [](auto&) {}},
        {"the same listing before its enrichment answers", [](auto&) {}, false},
        {"a title, at the same update time", [](auto& l) { l[2].title = QStringLiteral("Renamed"); }},
        {"a not-loaded thread's title, before the enrichment answers",
         [](auto& l) { l[1].title = QStringLiteral("Renamed too"); }, false},
        {"a running thread finishes", [](auto& l) { l[0].statusType = QStringLiteral("idle"); }},
        {"a thread starts, at the same update time", [](auto& l) { l[2].statusType = QStringLiteral("active"); }},
        {"a running thread's start time", [](auto& l) { l[4].startedAtEpochSeconds = 99; }},
        {"a thread updated", [](auto& l) { l[3].updatedAtEpochSeconds = 300; }},
        {"a thread added", [](auto& l) { l.insert(1, listed(7, "active")); }},
        {"a thread removed", [](auto& l) { l.removeAt(2); }},
        {"two threads swapped", [](auto& l) { l.swapItemsAt(0, 3); }},
        {"a thread named twice", [](auto& l) { l.append(l[1]); l.last().title = QStringLiteral("Second"); }},
        {"the thread named once again", [](auto& l) { l.removeLast(); }},
        {"an empty listing", [](auto& l) { l.clear(); }},
        {"the first listing again", [&base](auto& l) { l = base; }},
    };

    BoardListingIntake intake;
    ThreadStatusTracker plainTracker;
    QHash<QString, CodexRuntimeThread> plainResolved;
    QList<CodexRuntimeThread> listing = base;
    std::int64_t now = 1000;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(listing);
        now += 7;
        // Read afresh: equal threads in a list of their own.
        const QList<CodexRuntimeThread> threads = intake.take(QList<CodexRuntimeThread>(listing.cbegin(), listing.cend()));
        const QList<CodexRuntimeThread> once = firstListings(listing);
        ASSERT_EQ(threads, once);
        const QList<CodexRuntimeThread> overlaid = intake.overlaid(threads);
        const QList<CodexRuntimeThread> plainOverlaid = BoardSessionStateResolver::overlay(once, plainResolved);
        ASSERT_EQ(overlaid, plainOverlaid);
        EXPECT_EQ(intake.track(overlaid, now), plainTracker.update(plainOverlaid, now));
        EXPECT_EQ(intake.tracker().entries(), plainTracker.entries());
        if (!step.enrichmentAnswers)
            continue;
        const QList<CodexRuntimeThread> answer = enriched(once);
        intake.takeResolved(QList<CodexRuntimeThread>(answer.cbegin(), answer.cend()));
        plainResolved.clear();
        for (const CodexRuntimeThread& t : answer)
            plainResolved.insert(t.id, t);
        EXPECT_EQ(intake.resolvedThreads(), plainResolved);
        now += 1;
        EXPECT_EQ(intake.track(answer, now), plainTracker.update(answer, now));
        EXPECT_EQ(intake.tracker().entries(), plainTracker.entries());
    }

    // What was resolved for another reader is gone, and the overlay no longer lays it over.
    intake.forgetResolved();
    EXPECT_TRUE(intake.resolvedThreads().isEmpty());
    const QList<CodexRuntimeThread> threads = intake.take(QList<CodexRuntimeThread>(listing.cbegin(), listing.cend()));
    EXPECT_EQ(intake.overlaid(threads), BoardSessionStateResolver::overlay(threads, {}));
}

// A list naming every thread once is handed on as it stands; one naming a thread twice keeps its
// first listing, in the list's order.
TEST(BoardListingIntake, EachThreadIsKeptAsItsFirstListingHasIt)
{
    const QList<CodexRuntimeThread> unique{listed(0, "idle"), listed(1, "idle")};
    EXPECT_EQ(BoardListingIntake::firstListingOfEachThread(unique).constData(), unique.constData());

    CodexRuntimeThread again = listed(0, "active");
    const QList<CodexRuntimeThread> repeated{listed(0, "idle"), listed(1, "idle"), again, listed(2, "idle"), listed(1, "active")};
    const QList<CodexRuntimeThread> once = BoardListingIntake::firstListingOfEachThread(repeated);
    ASSERT_EQ(once.size(), 3);
    EXPECT_EQ(once, (QList<CodexRuntimeThread>{listed(0, "idle"), listed(1, "idle"), listed(2, "idle")}));
}

} // namespace
} // namespace velmora
