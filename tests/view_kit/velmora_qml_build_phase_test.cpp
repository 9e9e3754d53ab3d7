/*
 * Checks when a QML build begins and ends and how work is put off to the next turn of the event
 * loop. Building ends with complete(), while the mark of being built by QML stays. Repeated
 * requests in one turn run once, and a request made after that run counts anew.
 */
#include "VelmoraRelay/view_kit/velmora_qml_build_phase.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>

#include <memory>

namespace velmora {
namespace {

// Posted work runs only when events are processed, so one call here stands for one turn.
void runPostedCalls() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

TEST(VelmoraQmlBuildPhase, BuildingLastsFromBeginToCompleteAndTheModelStaysOneOfQmls)
{
    VelmoraQmlBuildPhase phase;
    EXPECT_FALSE(phase.building());
    EXPECT_FALSE(phase.builtByQml());
    phase.begin();
    EXPECT_TRUE(phase.building());
    EXPECT_TRUE(phase.builtByQml());
    phase.complete();
    EXPECT_FALSE(phase.building());
    EXPECT_TRUE(phase.builtByQml());
}

TEST(VelmoraQmlBuildPhase, WorkAskedForManyTimesInATurnRunsOnceOnTheNextAndAgainWhenAskedAfter)
{
    QObject model;
    VelmoraQmlBuildPhase phase;
    int runs = 0;
    for (int i = 0; i < 3; ++i)
        phase.onNextTurn(&model, [&runs] { ++runs; });
    EXPECT_EQ(runs, 0) << "the work waits for the next turn";
    runPostedCalls();
    EXPECT_EQ(runs, 1);
    runPostedCalls();
    EXPECT_EQ(runs, 1);
    phase.onNextTurn(&model, [&runs] { ++runs; });
    runPostedCalls();
    EXPECT_EQ(runs, 2);
}

TEST(VelmoraQmlBuildPhase, WorkOfAModelGoneBeforeTheTurnDoesNotRun)
{
    int runs = 0;
    {
        auto model = std::make_unique<QObject>();
        auto phase = std::make_unique<VelmoraQmlBuildPhase>();
        phase->onNextTurn(model.get(), [&runs] { ++runs; });
        // Both are gone before events are processed, so the work asked for above has to lapse with
        // them.
        model.reset();
        phase.reset();
    }
    runPostedCalls();
    EXPECT_EQ(runs, 0);
}

} // namespace
} // namespace velmora
