/*
 * Checks two style enumerations that can be read back from text: their cases, raw values and
 * titles, the style a text resolves to, and the storage key of one of them. Text that matches no
 * raw value gives a fallback instead of an error, and the two fallbacks differ.
 */
#include "VelmoraRelay/platform/velmora_qa_configuration.h"
#include "VelmoraRelay/view_kit/velmora_ration_grid_block_style.h"
#include "VelmoraRelay/view_kit/velmora_weekly_budget_bar_style.h"
#include "model/raw_value_enumeration_check.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(VelmoraRationGridBlockStyle, CasesAndResolution)
{
    test_support::checkRawValueEnumeration<VelmoraRationGridBlockStyle>(
        velmora_ration_grid_block_style::allCases(), &velmora_ration_grid_block_style::fromRawValue,
        &velmora_ration_grid_block_style::title,
        {{"matte", "Matte"}, {"polished", "Polished"}, {"dotMatrix", "Dot Matrix"}});
    using S = VelmoraRationGridBlockStyle;
    EXPECT_EQ(velmora_ration_grid_block_style::resolved(u"dotMatrix"), S::dotMatrix);
    // Matching is exact, so case and hyphens count; luminousEdges is a raw value of the other
    // enumeration and means nothing to this one.
    for (const char16_t* text : {u"", u"DotMatrix", u"dot-matrix", u"luminousEdges"})
        EXPECT_EQ(velmora_ration_grid_block_style::resolved(text), S::matte);
}

TEST(VelmoraRationGridBlockStyle, StorageKey)
{
    EXPECT_EQ(velmora_ration_grid_block_style::storageKey(), QStringLiteral("rationGridBlockStyle.v1"));
    EXPECT_EQ(velmora_ration_grid_block_style::storageKey(std::nullopt), QStringLiteral("rationGridBlockStyle.v1"));
    VelmoraQAConfiguration qa;
    // The namespace goes in front of the key as qa.run-7., which keeps a run's stored choice apart
    // from the ordinary one.
    qa.namespace_ = QStringLiteral("run-7");
    EXPECT_EQ(velmora_ration_grid_block_style::storageKey(qa), QStringLiteral("qa.run-7.rationGridBlockStyle.v1"));
}

TEST(VelmoraWeeklyBudgetBarStyle, CasesAndResolution)
{
    test_support::checkRawValueEnumeration<VelmoraWeeklyBudgetBarStyle>(
        velmora_weekly_budget_bar_style::allCases(), &velmora_weekly_budget_bar_style::fromRawValue,
        &velmora_weekly_budget_bar_style::title,
        {{"matte", "Matte"},
         {"polished", "Polished"},
         {"satinGlass", "Satin Glass"},
         {"frostedGlass", "Frosted Glass"},
         {"luminousEdges", "Luminous Edges"},
         {"softSatin", "Soft Satin"},
         {"outline", "Outline"},
         {"doubleOutline", "Double Outline"},
         {"luminousOutline", "Luminous Outline"}});
    using S = VelmoraWeeklyBudgetBarStyle;
    EXPECT_EQ(velmora_weekly_budget_bar_style::resolved(u"softSatin"), S::softSatin);
    // The fallback here is luminousEdges and not matte, so this shows that matte is matched as
    // itself.
    EXPECT_EQ(velmora_weekly_budget_bar_style::resolved(u"matte"), S::matte);
    for (const char16_t* text : {u"", u"Matte", u"dotMatrix", u"soft satin"})
        EXPECT_EQ(velmora_weekly_budget_bar_style::resolved(text), S::luminousEdges);
}
