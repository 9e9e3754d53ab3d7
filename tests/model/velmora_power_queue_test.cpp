/*
 * Checks how tasks are sorted into power queue lanes and how those lanes, tabs, thread sources and
 * variants map to their raw strings. A lane depends on the phase, the read flag and the
 * observation as judged at a given second. The first test calls the lane function directly, and
 * the next two go through a content state that groups its tasks into sections. The remaining tests
 * hold raw values, titles, JSON forms and positions fixed.
 */
#include "VelmoraRelay/model/codex_thread_source.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/model/velmora_power_queue_lane.h"
#include "VelmoraRelay/model/velmora_tracked_chats_tab.h"
#include "VelmoraRelay/model/velmora_variant.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "english_language_scope.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

using Lane = VelmoraPowerQueueLane;
using P = CodexTaskPhase;

// The title repeats the id and the update time is constant, so tasks differ just in the properties
// under test and compare equal when built from the same arguments.
CodexTaskSnapshot queueTask(const QString& id, P phase, bool read = false,
                       std::optional<AgentTaskObservation> observation = std::nullopt)
{
    CodexTaskSnapshot t;
    t.id = id;
    t.title = id;
    t.phase = phase;
    t.isCompletionRead = read;
    t.updatedAtEpochSeconds = 1'000;
    t.observation = observation;
    return t;
}

// Drawn at a fixed time so that observations are judged at it.
VelmoraContentState stateAt(const QList<CodexTaskSnapshot>& tasks, std::int64_t t)
{
    VelmoraContentState s(tasks, tasks);
    // The sections tests pass 0 to powerQueueSections, yet the results follow this field: the same
    // tasks give different sections at 1030 and at 1060.
    s.presentationEpochSeconds = t;
    return s;
}

// Keeps the order of the tasks, so comparing the result checks sequence as well as membership.
QStringList queueIds(const QList<CodexTaskSnapshot>& tasks)
{
    QStringList out;
    for (const auto& t : tasks)
        out << t.id;
    return out;
}

} // namespace

TEST(VelmoraPowerQueue, LaneOfATask)
{
    // Windows of 60 and 30 seconds, both starting at 1000.
    const AgentTaskObservation fresh{1'000, 1'060};
    const AgentTaskObservation shortWindow{1'000, 1'030};
    struct Case {
        P phase;
        bool read;
        std::optional<AgentTaskObservation> observation;
        std::int64_t at;
        Lane lane;
    };
    // The end of a window is exclusive: with the end at 1060, a thinking task is working at 1059
    // and inactive at 1060. Being before the end is not enough, though: 1010 lies before 1030, but
    // the short window still sends complete and error tasks to inactive. Without an observation
    // the phase decides, so a thinking task counts as working. The read flag separates readOpen
    // from inactive for idle tasks but leaves complete ones in the same lane, and an unknown phase
    // stays in its own lane.
    const QList<Case> cases = {
        {P::complete, false, std::nullopt, 1'000, Lane::completedUnread},
        {P::complete, true, std::nullopt, 1'000, Lane::completedUnread},
        {P::requiresInput, false, std::nullopt, 1'000, Lane::needsAttention},
        {P::error, true, fresh, 1'059, Lane::needsAttention},
        {P::thinking, false, std::nullopt, 1'000, Lane::processingWorking},
        {P::thinking, false, fresh, 1'059, Lane::processingWorking},
        {P::thinking, false, fresh, 1'060, Lane::inactive}, // expired just now
        {P::idle, true, std::nullopt, 1'000, Lane::readOpen},
        {P::idle, false, std::nullopt, 1'000, Lane::inactive},
        {P::complete, false, shortWindow, 1'010, Lane::inactive},
        {P::error, false, shortWindow, 1'010, Lane::inactive},
        {P::unknown, false, shortWindow, 1'010, Lane::unknown},
        {P::unknown, true, fresh, 1'010, Lane::unknown},
    };
    for (const auto& c : cases) {
        // Several rows share a phase, so the time is added to help tell them apart in a failure
        // message.
        SCOPED_TRACE(rawValue(c.phase).toStdString() + " at " + std::to_string(c.at));
        EXPECT_EQ(velmora_power_queue_lane::lane(queueTask(QStringLiteral("x"), c.phase, c.read, c.observation), c.at), c.lane);
    }
}

// The roster is deliberately mixed: sections have to come out in lane order, while tasks inside
// one keep their roster order, so idle1 precedes idle2 although seven tasks lie between them.
TEST(VelmoraPowerQueue, SectionsFollowLaneOrderAndRosterOrder)
{
    const AgentTaskObservation fresh{1'000, 1'060};
    const auto s = stateAt({queueTask("idle1", P::idle), queueTask("done1", P::complete), queueTask("err", P::error),
                            queueTask("think", P::thinking, false, fresh), queueTask("done2", P::complete, true),
                            queueTask("ask", P::requiresInput), queueTask("open", P::idle, true), queueTask("huh", P::unknown),
                            queueTask("idle2", P::idle)},
                           1'030);
    const auto sections = s.powerQueueSections(0);
    const QList<std::pair<Lane, QStringList>> expected = {
        {Lane::completedUnread, {"done1", "done2"}}, {Lane::needsAttention, {"err", "ask"}},
        {Lane::processingWorking, {"think"}},        {Lane::readOpen, {"open"}},
        {Lane::inactive, {"idle1", "idle2"}},        {Lane::unknown, {"huh"}},
    };
    // Has to stop the test on a mismatch, since both lists are indexed together below.
    ASSERT_EQ(sections.size(), expected.size());
    for (qsizetype i = 0; i < sections.size(); ++i) {
        EXPECT_EQ(sections[i].lane, expected[i].first);
        EXPECT_EQ(queueIds(sections[i].tasks), expected[i].second);
    }

    // At 1060 the thinking task's observation has run out.
    const auto later = stateAt(s.rosterTasks, 1'060).powerQueueSections(0);
    // The working lane has lost its one task, and an empty lane produces no section, so readOpen
    // moves up from index 3 to index 2.
    EXPECT_EQ(later[2].lane, Lane::readOpen);
    // The expired task joins inactive at its roster place, between idle1 and idle2, rather than at
    // the end.
    EXPECT_EQ(queueIds(later[3].tasks), (QStringList{"idle1", "think", "idle2"}));
}

TEST(VelmoraPowerQueue, SectionsOfSmallRosters)
{
    EXPECT_TRUE(VelmoraContentState().powerQueueSections(0).isEmpty());
    const auto idle = stateAt({queueTask("a", P::idle), queueTask("b", P::idle)}, 5).powerQueueSections(0);
    ASSERT_EQ(idle.size(), 1);
    // Compares whole sections, so the tasks themselves must be carried over unchanged and not just
    // their ids.
    EXPECT_EQ(idle[0], (VelmoraPowerQueueSection{Lane::inactive, {queueTask("a", P::idle), queueTask("b", P::idle)}}));
    // Tasks that are not presented are in no lane: observed an hour before the drawing time.
    const auto gone = stateAt({queueTask("a", P::thinking, false, AgentTaskObservation{0, 60})}, 3'600);
    // Compare the thinking task that expired at 1060 and moved to inactive: here the observation
    // ended at 60 and the drawing time is 3600, and the task leaves the queue altogether.
    EXPECT_TRUE(gone.powerQueueSections(0).isEmpty());
}

TEST(VelmoraPowerQueue, LaneTitlesAndRawValues)
{
    const test_support::EnglishLanguageScope english;
    // Follows the order of allCases, which is also the order in which sections appear.
    const QList<std::pair<const char*, const char*>> rows = {
        {"completedUnread", "COMPLETED · UNREAD"}, {"needsAttention", "NEEDS ATTENTION"},
        {"processingWorking", "PROCESSING / WORKING"}, {"readOpen", "READ · OPEN"},
        {"inactive", "INACTIVE"}, {"unknown", "STATUS UNKNOWN"},
    };
    const auto& lanes = velmora_power_queue_lane::allCases();
    ASSERT_EQ(lanes.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rawValue(lanes[i]), QLatin1String(rows[i].first));
        EXPECT_EQ(velmora_power_queue_lane::fromRawValue(QString::fromLatin1(rows[i].first)), lanes[i]);
        // Titles contain a middle dot, which takes two bytes in UTF-8, so they are read as UTF-8
        // while the plain ASCII raw values can go through Latin-1.
        EXPECT_EQ(velmora_power_queue_lane::title(lanes[i]), QString::fromUtf8(rows[i].second));
        // In JSON a lane is its raw value as a quoted string, so renaming a raw value also changes
        // the stored form.
        EXPECT_EQ(json::encodeJson(lanes[i]).value(), QByteArray("\"") + rows[i].first + "\"");
    }
    EXPECT_TRUE(velmora_power_queue_lane::title(Lane::readOpen).contains(QStringLiteral(" \u00B7 ")));
    EXPECT_FALSE(velmora_power_queue_lane::fromRawValue(u"Inactive").has_value());
    // An unrecognised string is a decoding error; it is not mapped to the unknown lane, which has
    // its own raw value.
    EXPECT_FALSE(json::decodeJson<VelmoraPowerQueueLane>("\"waiting\"").has_value());
}

TEST(VelmoraPowerQueue, TabsThreadSourcesAndVariants)
{
    struct TabCase {
        const char* text;
        std::optional<VelmoraTrackedChatsTab> tab;
    };
    // Raw values match exactly, including case: "powerqueue" and "power_queue" give no tab rather
    // than a nearest match.
    for (const auto& c : QList<TabCase>{{"powerQueue", VelmoraTrackedChatsTab::powerQueue},
                                        {"PowerQueue", std::nullopt},
                                        {"powerqueue", std::nullopt},
                                        {"power_queue", std::nullopt},
                                        {"pinned", VelmoraTrackedChatsTab::pinned}})
        EXPECT_EQ(velmora_tracked_chats_tab::fromRawValue(QString::fromLatin1(c.text)), c.tab) << c.text;

    EXPECT_EQ(codex_thread_source::allCases(), (QList<CodexThreadSource>{CodexThreadSource::recent, CodexThreadSource::pinned}));
    EXPECT_EQ(codex_thread_source::fromRawValue(u"pinned"), CodexThreadSource::pinned);
    EXPECT_FALSE(codex_thread_source::fromRawValue(u"Pinned").has_value());
    EXPECT_EQ(json::decodeJson<CodexThreadSource>("\"recent\"").value(), CodexThreadSource::recent);
    EXPECT_FALSE(json::decodeJson<CodexThreadSource>("\"archived\"").has_value());

    // The position in this list is the expected index of the variant, so inserting one in the
    // middle shifts the indexes of those after it.
    const QStringList variants = {"dashboard",         "beacon",           "beaconTimes",
                                  "chatTimes",         "paceLanes",        "runwayCurve",
                                  "resetProjection",   "orbitBudget",      "rationGrid",
                                  "dailyBudget",       "dailyBudgetV2",    "billingHeatmap",
                                  "weeklyUsageWidget", "chatRecencyWidget", "resetSignalWidget",
                                  "resetCreditExpiryWidget", "resetCreditsWidget", "raceToResetWidget",
                                  "workValueWidget",   "resetGuidanceWidget"};
    ASSERT_EQ(velmora_variant::allCases().size(), variants.size());
    for (qsizetype i = 0; i < variants.size(); ++i) {
        const auto v = velmora_variant::fromRawValue(variants[i]);
        // The optional is dereferenced right below, so an unknown name has to end the test here.
        ASSERT_TRUE(v.has_value()) << variants[i].toStdString();
        EXPECT_EQ(velmora_variant::index(*v), i);
        EXPECT_EQ(rawValue(*v), variants[i]);
        // A variant has to hash like its raw string under the same seed, 5 here, so a hash taken
        // from the index instead would break this.
        EXPECT_EQ(qHash(*v, 5), qHash(variants[i], 5));
    }
    // Counting from zero, dailyBudget is 9 and dailyBudgetV2 follows at 10.
    EXPECT_EQ(velmora_variant::index(*velmora_variant::fromRawValue(u"dailyBudgetV2")), 10);
    EXPECT_FALSE(velmora_variant::fromRawValue(u"dailybudgetv2").has_value());
    // Part of a name does not match: the variant is called weeklyUsageWidget, and the shorter form
    // gives nothing.
    EXPECT_FALSE(velmora_variant::fromRawValue(u"weeklyUsage").has_value());
}
