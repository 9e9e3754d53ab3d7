// What the usage surface's view model announces: a recomputation that ends with the values already
// published says nothing, a new content height announces the host frame alone, and a new state
// announces the surface.

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/usage_views/codex_usage_surface_view_model.h"

#include "support/event_loop_wait.h"
#include "usage_fixtures.h"
#include "usage_stores.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace usage_fixtures;
using testing::runEventLoopUntil;

struct NoticeCase {
    const char* name;
    VelmoraSurfaceID surface;
    int family;
    const char* placement;
    bool hasUsage;
};

const NoticeCase kCases[] = {
    {"pace lanes, small widget", VelmoraSurfaceID::paceCompare, 0, "", true},
    {"pace lanes, large widget", VelmoraSurfaceID::paceCompare, 2, "", true},
    {"pace lanes, lock screen", VelmoraSurfaceID::paceCompare, 0, "lockScreen", true},
    {"pace lanes, island", VelmoraSurfaceID::paceCompare, 0, "dynamicIsland", true},
    {"runway, medium widget", VelmoraSurfaceID::runway, 1, "", true},
    {"reset projection, extra large widget", VelmoraSurfaceID::resetProjection, 3, "", true},
    {"reset projection, island", VelmoraSurfaceID::resetProjection, 0, "dynamicIsland", true},
    {"no usage, medium widget", VelmoraSurfaceID::paceCompare, 1, "", false},
    {"no usage, lock screen", VelmoraSurfaceID::runway, 0, "lockScreen", false},
};

// Lets the recomputation an input asked for run.
void awaitRefresh(CodexUsageSurfaceViewModel& model, int before)
{
    ASSERT_TRUE(runEventLoopUntil([&] { return model.refreshCount() > before; }));
}

TEST(UsageSurfaceNotices, OnlyWhatChangedIsAnnounced)
{
    for (const NoticeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        UsageStores stores;
        ManualClock clock{kNow * 1000};
        CodexUsageSurfaceViewModel model;
        const int built = model.refreshCount();
        model.setClock(&clock);
        model.setSurfaceID(int(c.surface));
        model.setFamily(c.family);
        model.setPlacement(QString::fromLatin1(c.placement));
        model.setLanesWidth(300);
        model.setLanesHeight(90);
        model.setChartWidth(300);
        model.setChartHeight(90);
        model.setProjectionHeight(120);
        model.setUnavailableWidth(280);
        model.setNaturalHeight(1000);
        model.setContentState(state(c.hasUsage ? std::optional(codexSnapshot()) : std::nullopt, AgentProvider::codex));
        awaitRefresh(model, built);
        ASSERT_TRUE(model.hasSurface());
        ASSERT_EQ(model.contentKind() == QStringLiteral("unavailable"), !c.hasUsage);

        QSignalSpy changed(&model, &CodexUsageSurfaceViewModel::changed);
        QSignalSpy hostFrame(&model, &CodexUsageSurfaceViewModel::hostFrameChanged);
        QSignalSpy source(&model, &CodexUsageSurfaceViewModel::contentSourceChanged);

        // The same inputs once more: the same outputs, and no binding is asked to read them again.
        const QVariantMap header = model.header();
        const QVariantMap frame = model.hostFrame();
        model.refresh();
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(hostFrame.count(), 0);
        EXPECT_EQ(source.count(), 0);
        EXPECT_EQ(model.header(), header);
        EXPECT_EQ(model.hostFrame(), frame);

        // The content asks for more height: only the frame, which takes it, is announced.
        const double outerBefore = frame.value(QStringLiteral("outerHeight")).toDouble();
        int before = model.refreshCount();
        model.setNaturalHeight(1037);
        awaitRefresh(model, before);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(hostFrame.count(), 1);
        EXPECT_EQ(source.count(), 0);
        EXPECT_DOUBLE_EQ(model.hostFrame().value(QStringLiteral("outerHeight")).toDouble(), outerBefore + 37);
        EXPECT_EQ(model.header(), header);

        // Other usage arrives: the surface is announced once, with the new values in place.
        before = model.refreshCount();
        model.setContentState(state(c.hasUsage ? std::nullopt : std::optional(codexSnapshot()), AgentProvider::codex));
        awaitRefresh(model, before);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(source.count(), 1);
        EXPECT_EQ(model.contentKind() == QStringLiteral("unavailable"), c.hasUsage);
    }
}

} // namespace
} // namespace velmora
