/*
 * Checks the two lines of text the chat recency widget draws, the footer with the age of the
 * latest update and the label beside the count. Both come from plain functions that get the moment
 * as an argument, so the ages are exact to the second.
 */
#include "VelmoraRelay/widgets/velmora_chat_recency_widget.h"

#include "support/language_scope.h"
#include "widgets/widget_test_clock.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {


// The id is the update time, so tasks in one list need different times to have different ids.
CodexTaskSnapshot task(std::int64_t updatedAt)
{
    CodexTaskSnapshot t;
    t.id = QString::number(updatedAt);
    t.title = QStringLiteral("Task");
    t.updatedAtEpochSeconds = updatedAt;
    return t;
}

} // namespace

class ChatRecencyTexts : public velmora::test_support::LanguageTest {};

TEST_F(ChatRecencyTexts, FooterFromTheLatestUpdate)
{
    // The ages sit on both sides of each change of unit, and parts are dropped: 3599 seconds is 59
    // minutes, and 20 days is 2 weeks. A negative age, an update ahead of the clock, reads as now.
    const struct {
        std::int64_t age;
        const char* footer;
    } rows[] = {
        {0, "Updated now"},          {59, "Updated now"},        {-3600, "Updated now"},
        {60, "Updated 1m ago"},      {3599, "Updated 59m ago"},  {3600, "Updated 1h ago"},
        {86399, "Updated 23h ago"},  {86400, "Updated 1d ago"},  {604799, "Updated 6d ago"},
        {604800, "Updated 1w ago"},  {20 * 86400, "Updated 2w ago"},
    };
    for (const auto& row : rows) {
        // The latest of several tasks counts, wherever it stands in the roster.
        const QList<CodexTaskSnapshot> tasks{task(kNow - row.age - 5000), task(kNow - row.age), task(1)};
        EXPECT_EQ(velmora_chat_recency::footerText(tasks, kNow), QString::fromUtf8(row.footer)) << row.age;
    }
    EXPECT_EQ(velmora_chat_recency::footerText({}, kNow), QStringLiteral("No chat activity"));
    // An update at the start of time neither overflows nor reads as recent.
    EXPECT_TRUE(velmora_chat_recency::footerText({task(std::numeric_limits<std::int64_t>::min())}, kNow)
                    .endsWith(QStringLiteral("w ago")));
}

TEST_F(ChatRecencyTexts, CountLabelIsSingularForOneOnly)
{
    EXPECT_EQ(velmora_chat_recency::countLabel(0), QStringLiteral("tracked chats"));
    EXPECT_EQ(velmora_chat_recency::countLabel(1), QStringLiteral("tracked chat"));
    EXPECT_EQ(velmora_chat_recency::countLabel(2), QStringLiteral("tracked chats"));
    // After the switch the tests ask only that the texts differ from the English, so a reworded
    // translation does not break them.
    choose(QStringLiteral("th"));
    EXPECT_NE(velmora_chat_recency::countLabel(2), QStringLiteral("tracked chats"));
    EXPECT_NE(velmora_chat_recency::footerText({}, kNow), QStringLiteral("No chat activity"));
}
