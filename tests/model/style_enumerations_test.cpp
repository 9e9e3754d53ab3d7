/*
 * Checks three enumerations of display choices that are stored by their raw values. A shared
 * template compares each with a list of raw values and English titles, covering order, parsing,
 * hashing and JSON both ways. The tests then add what is particular to each: the case an unknown
 * stored text resolves to, and the storage key with and without a QA namespace.
 */
#include "VelmoraRelay/model/velmora_ration_grid_block_style.h"
#include "VelmoraRelay/model/velmora_tracked_chats_tab.h"
#include "VelmoraRelay/model/velmora_weekly_budget_bar_style.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"
#include "english_language_scope.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Checks order, raw values, titles, parsing and the JSON form of one enumeration.
template <class E>
void checkEnumeration(const QList<E>& allCases, std::optional<E> (*parse)(QStringView), QString (*title)(E),
                      const QList<std::pair<const char*, const char*>>& rows)
{
    // Keeps English in force until the function returns, since the titles are compared in English.
    const test_support::EnglishLanguageScope english;
    // Guards the indexing below. It ends this helper only, so the calling test carries on with its
    // own checks.
    ASSERT_EQ(allCases.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto& [raw, englishTitle] = rows[i];
        SCOPED_TRACE(raw);
        const E e = allCases[i];
        EXPECT_EQ(rawValue(e), QLatin1String(raw));
        EXPECT_EQ(parse(QString::fromLatin1(raw)), e);
        // Upper case must be refused, which holds only for raw values with a lowercase letter in
        // them.
        EXPECT_FALSE(parse(QString::fromLatin1(raw).toUpper()).has_value());
        EXPECT_EQ(title(e), QLatin1String(englishTitle));
        // The hash equals that of the raw text under the same seed, not that of the case's number.
        EXPECT_EQ(qHash(e, 2), qHash(QLatin1String(raw).toString(), 2));
        EXPECT_EQ(json::encodeJson(e).value(), QByteArray("\"") + raw + "\"");
        EXPECT_EQ(json::decodeJson<E>(QByteArray("\"") + raw + "\"").value(), e);
    }
    EXPECT_FALSE(parse(u"").has_value());
    // Valid JSON of the right type but with an unknown value, which must be reported as corrupted
    // data.
    const auto bad = json::decodeJson<E>("\"sparkles\"");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind(), json::DecodingError::Kind::dataCorrupted);
}

} // namespace

TEST(VelmoraTrackedChatsTab, Cases)
{
    checkEnumeration<VelmoraTrackedChatsTab>(velmora_tracked_chats_tab::allCases(), &velmora_tracked_chats_tab::fromRawValue,
                                             &velmora_tracked_chats_tab::title,
                                             {{"recent", "Recent"}, {"pinned", "Pinned"}, {"powerQueue", "Power Queue"}});
    // Near misses in case or spelling aren't repaired.
    for (const char16_t* text : {u"PowerQueue", u"power_queue", u"powerqueue", u"Recent"})
        EXPECT_FALSE(velmora_tracked_chats_tab::fromRawValue(text).has_value());
}

TEST(VelmoraRationGridBlockStyle, CasesAndResolution)
{
    checkEnumeration<VelmoraRationGridBlockStyle>(
        velmora_ration_grid_block_style::allCases(), &velmora_ration_grid_block_style::fromRawValue,
        &velmora_ration_grid_block_style::title,
        {{"matte", "Matte"}, {"polished", "Polished"}, {"dotMatrix", "Dot Matrix"}});
    using S = VelmoraRationGridBlockStyle;
    EXPECT_EQ(velmora_ration_grid_block_style::resolved(u"dotMatrix"), S::dotMatrix);
    // An unknown stored text gives a usable style instead of an error. "luminousEdges" belongs to
    // the budget bar's styles and means nothing to this one.
    for (const char16_t* text : {u"", u"DotMatrix", u"dot-matrix", u"luminousEdges"})
        EXPECT_EQ(velmora_ration_grid_block_style::resolved(text), S::matte);
}

TEST(VelmoraRationGridBlockStyle, StorageKey)
{
    EXPECT_EQ(velmora_ration_grid_block_style::storageKey(), QStringLiteral("rationGridBlockStyle.v1"));
    // An explicit nullopt and a left-out argument give the same key.
    EXPECT_EQ(velmora_ration_grid_block_style::storageKey(std::nullopt), QStringLiteral("rationGridBlockStyle.v1"));
    VelmoraQAConfiguration qa;
    // The namespace goes in front, between "qa." and the usual key, so a QA run stores its choice
    // apart from the normal one.
    qa.namespace_ = QStringLiteral("run-7");
    EXPECT_EQ(velmora_ration_grid_block_style::storageKey(qa), QStringLiteral("qa.run-7.rationGridBlockStyle.v1"));
}

TEST(VelmoraWeeklyBudgetBarStyle, CasesAndResolution)
{
    checkEnumeration<VelmoraWeeklyBudgetBarStyle>(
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
    // A known "matte" has to be kept. It isn't the fallback here, as it is for the grid blocks.
    EXPECT_EQ(velmora_weekly_budget_bar_style::resolved(u"matte"), S::matte);
    // These fall back to luminousEdges. "dotMatrix" is a grid block style and is unknown to the
    // bar.
    for (const char16_t* text : {u"", u"Matte", u"dotMatrix", u"soft satin"})
        EXPECT_EQ(velmora_weekly_budget_bar_style::resolved(text), S::luminousEdges);
}
