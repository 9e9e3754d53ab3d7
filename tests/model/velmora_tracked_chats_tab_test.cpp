/*
 * Runs the tab enumeration through the shared raw-value check, then confirms that near misses of
 * the stored texts do not parse.
 */
#include "VelmoraRelay/model/velmora_tracked_chats_tab.h"
#include "model/raw_value_enumeration_check.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(VelmoraTrackedChatsTab, Cases)
{
    test_support::checkRawValueEnumeration<VelmoraTrackedChatsTab>(
        velmora_tracked_chats_tab::allCases(), &velmora_tracked_chats_tab::fromRawValue, &velmora_tracked_chats_tab::title,
        {{"recent", "Recent"}, {"pinned", "Pinned"}, {"powerQueue", "Power Queue"}});
    // "Recent" is the title of a tab, not its raw text.
    for (const char16_t* text : {u"PowerQueue", u"power_queue", u"powerqueue", u"Recent"})
        EXPECT_FALSE(velmora_tracked_chats_tab::fromRawValue(text).has_value());
}
