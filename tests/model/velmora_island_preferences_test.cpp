/*
 * Pins down how a VelmoraIslandPreferences record is written to JSON, read back, compared and
 * hashed, and how its two sides turn into compact elements. Reading is tested along two paths: the
 * local read helper keeps the decoding error, while fromJsonString swallows it and hands back the
 * standard record. The later tests build records in memory and check the rules for combining left
 * and right, for choosing a new complication on one side, and for naming complications. The tests
 * share no mutable state, so their order does not matter.
 */
#include "VelmoraRelay/model/velmora_island_preferences.h"
#include "english_language_scope.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

using C = VelmoraIslandPreferences::Complication;
using Side = VelmoraIslandPreferences::Side;
using Element = VelmoraIslandPreferences::CompactElement;

// Keeps the Expected result instead of unwrapping it, so a test can tell a rejected text from one
// that decodes to default values. fromJsonString cannot show that difference, since both give the
// standard record.
Expected<VelmoraIslandPreferences, json::DecodingError> read(const char* text)
{
    return json::decodeJson<VelmoraIslandPreferences>(QByteArray(text));
}

// Sets the two sides and the island switch and leaves the other members at their defaults, so the
// results of the compact-element and selection tests depend on these three values alone.
VelmoraIslandPreferences sides(C left, C right, bool island = true)
{
    VelmoraIslandPreferences p;
    p.left = left;
    p.right = right;
    p.dynamicIslandEnabled = island;
    return p;
}

} // namespace

TEST(VelmoraIslandPreferences, StandardRecordAndItsForm)
{
    const auto standard = VelmoraIslandPreferences::standard();
    EXPECT_EQ(standard.left, C::automatic);
    EXPECT_EQ(standard.right, C::automatic);
    EXPECT_FALSE(standard.expanded.has_value());
    EXPECT_FALSE(standard.liveActivity.has_value());
    EXPECT_TRUE(standard.liveActivityEnabled);
    EXPECT_TRUE(standard.dynamicIslandEnabled);
    EXPECT_FALSE(standard.recentTasksMode.has_value());
    // The two surfaces are written as null when unset, but an unset recentTasksMode leaves no key
    // at all. The comparison is on the exact text, so key order counts as well.
    EXPECT_EQ(standard.jsonString(),
              QStringLiteral(R"({"dynamicIslandEnabled":true,"liveActivityEnabled":true,"left":"automatic",)"
                             R"("right":"automatic","expanded":null,"liveActivity":null})"));
    // An empty object decodes without error: a missing key leaves its member at the default.
    EXPECT_EQ(read("{}").value(), standard);
}

TEST(VelmoraIslandPreferences, FullRecordIsWrittenInItsMemberOrderAndReadBack)
{
    VelmoraIslandPreferences p;
    p.left = C::orbitBudget;
    p.right = C::none;
    p.expanded = VelmoraSurfaceID::weeklyUsage;
    p.liveActivity = VelmoraSurfaceID::chatRecency;
    p.liveActivityEnabled = false;
    p.dynamicIslandEnabled = false;
    p.recentTasksMode = VelmoraTrackedChatsTab::powerQueue;
    // Surfaces are written with hyphenated names such as "weekly-usage", whereas complications and
    // the mode use camel case such as "orbitBudget". Once set, recentTasksMode comes first in the
    // text.
    const QString text = p.jsonString();
    EXPECT_EQ(text, QStringLiteral(R"({"recentTasksMode":"powerQueue","dynamicIslandEnabled":false,)"
                                   R"("liveActivityEnabled":false,"left":"orbitBudget","right":"none",)"
                                   R"("expanded":"weekly-usage","liveActivity":"chat-recency"})"));
    EXPECT_EQ(VelmoraIslandPreferences::fromJsonString(text), p);
    // Both calls need the same seed, here 9, because qHash promises equal results for equal values
    // only under an equal seed.
    EXPECT_EQ(qHash(VelmoraIslandPreferences::fromJsonString(text), 9), qHash(p, 9));
}

// Separates the members that reject a bad value from those that drop it. A wrong left, right or
// switch fails the decoding, while a wrong mode or surface merely ends up unset.
TEST(VelmoraIslandPreferences, LenientAndStrictMembers)
{
    struct Case {
        const char* json;
        bool fails;
        // Compared only when fails is false; failing rows leave it empty.
        VelmoraIslandPreferences expected;
    };
    // Starts from a default record and applies one change, so a row names just the members that
    // differ from the defaults.
    auto with = [](auto change) {
        VelmoraIslandPreferences p;
        change(p);
        return p;
    };
    // Stands for the fallback result too, so a default-constructed record has to equal the one
    // fromJsonString returns for rejected text.
    const VelmoraIslandPreferences standard;
    // An explicit null counts as a missing key even for the strict members, so the row with four
    // nulls gives the defaults. Matching is exact: "Automatic" and "PowerQueue" are not
    // recognised, and the number 1 is no substitute for true. Known surface names can be dropped
    // as well: "reset-signal" and "work-value" both read as unset.
    const Case cases[] = {
        {R"({"right":"sparkles"})", true, {}},
        {R"({"left":"Automatic"})", true, {}},
        {R"({"left":3})", true, {}},
        {R"({"liveActivityEnabled":1})", true, {}},
        {R"({"dynamicIslandEnabled":"true"})", true, {}},
        {R"([])", true, {}},
        {R"("standard")", true, {}},
        {R"({"left":null,"right":null,"liveActivityEnabled":null,"dynamicIslandEnabled":null})", false, standard},
        {R"({"recentTasksMode":"queue"})", false, standard},
        {R"({"recentTasksMode":"PowerQueue"})", false, standard},
        {R"({"recentTasksMode":7})", false, standard},
        {R"({"recentTasksMode":"pinned"})", false,
         with([](auto& p) { p.recentTasksMode = VelmoraTrackedChatsTab::pinned; })},
        {R"({"expanded":12,"liveActivity":{"id":"beacon"}})", false, standard},
        {R"({"expanded":"weeklyUsage","liveActivity":"sparkles"})", false, standard},
        {R"({"expanded":"reset-signal","liveActivity":"work-value"})", false, standard},
        {R"({"expanded":"chat-times","liveActivity":"7-day-allowance"})", false, with([](auto& p) {
             // Some names are read as a different surface: "chat-times" becomes activeAgents and
             // "7-day-allowance" becomes dailyBudget.
             p.expanded = VelmoraSurfaceID::activeAgents;
             p.liveActivity = VelmoraSurfaceID::dailyBudget;
         })},
        {R"({"expanded":"beacon-times","liveActivity":"billing-heatmap","someday":[1,2]})", false, with([](auto& p) {
             // These two surfaces come through unchanged, and the unknown key "someday" with its
             // array is ignored rather than rejected.
             p.expanded = VelmoraSurfaceID::beaconTimes;
             p.liveActivity = VelmoraSurfaceID::billingHeatmap;
         })},
        {R"({"left":"none","right":"beaconTime","liveActivityEnabled":false})", false, with([](auto& p) {
             p.left = C::none;
             p.right = C::beaconTime;
             p.liveActivityEnabled = false;
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto result = read(c.json);
        EXPECT_EQ(result.has_value(), !c.fails);
        // The result may be dereferenced only when it holds a value, so a wrongly failing row is
        // reported above without reading an absent record.
        if (result && !c.fails) {
            EXPECT_EQ(*result, c.expected);
        }
        // Sends the same text down the path that hides errors: a row that fails above has to give
        // the standard record here.
        EXPECT_EQ(VelmoraIslandPreferences::fromJsonString(QString::fromUtf8(c.json)),
                  c.fails ? standard : c.expected);
    }
    const auto malformedRight = read(R"({"right":"sparkles"})");
    ASSERT_FALSE(malformedRight.has_value());
    // The path names the offending member, so a caller can report which one was bad. An unknown
    // complication string counts as corrupted data.
    EXPECT_EQ(malformedRight.error().path(), QStringLiteral("right"));
    EXPECT_EQ(malformedRight.error().kind(), json::DecodingError::Kind::dataCorrupted);
}

// Writing does no filtering, so a record holding such surfaces does not survive a round trip:
// chatTimes comes back as activeAgents and resetCredits comes back unset. Code that compares a
// record with its reread copy must allow for this.
TEST(VelmoraIslandPreferences, SurfacesAreFilteredOnlyWhenRead)
{
    VelmoraIslandPreferences p;
    p.expanded = VelmoraSurfaceID::chatTimes;
    p.liveActivity = VelmoraSurfaceID::resetCredits;
    const QString text = p.jsonString();
    EXPECT_TRUE(text.contains(QStringLiteral(R"("expanded":"chat-times","liveActivity":"reset-credits")")));
    const auto back = VelmoraIslandPreferences::fromJsonString(text);
    EXPECT_EQ(back.expanded, VelmoraSurfaceID::activeAgents);
    EXPECT_FALSE(back.liveActivity.has_value());
}

TEST(VelmoraIslandPreferences, UnreadableTextGivesTheStandardRecord)
{
    // The last text holds a valid left value, but its trailing comma makes the JSON malformed, so
    // usageGlyph is not kept and left is automatic again. The null text parses as JSON, yet it is
    // not an object and falls back too.
    for (const char* text : {"", "{", "null", "{\"left\":\"usageGlyph\",}"})
        EXPECT_EQ(VelmoraIslandPreferences::fromJsonString(QString::fromUtf8(text)), VelmoraIslandPreferences::standard())
            << text;
}

TEST(VelmoraIslandPreferences, EmbeddedWithTheEnclosingEncoder)
{
    VelmoraIslandPreferences p;
    p.left = C::agentCount;
    boost::json::object outer;
    // toJson yields a value that can be nested in another object, leaving the key order to whoever
    // writes the outer one.
    outer["islandPreferences"] = p.toJson(json::CodingUserInfo());
    // With sortedKeys the nested record follows alphabetical order as well: "expanded" now
    // precedes "left", unlike the member order of jsonString. The unset recentTasksMode is still
    // left out.
    const auto bytes = json::write(outer, {.sortedKeys = true});
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, QByteArray(R"({"islandPreferences":{"dynamicIslandEnabled":true,"expanded":null,"left":"agentCount",)"
                                 R"("liveActivity":null,"liveActivityEnabled":true,"right":"automatic"}})"));
}

// Guards against a new or edited member being forgotten in operator== or qHash. A member added to
// the record needs a row here, since nothing else would notice its absence.
TEST(VelmoraIslandPreferences, EqualityAndHashCoverEveryField)
{
    const VelmoraIslandPreferences base;
    struct Change {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*apply)(VelmoraIslandPreferences&);
    };
    const Change changes[] = {
        {"left", [](VelmoraIslandPreferences& p) { p.left = C::none; }},
        {"right", [](VelmoraIslandPreferences& p) { p.right = C::usageGlyph; }},
        {"expanded", [](VelmoraIslandPreferences& p) { p.expanded = VelmoraSurfaceID::beacon; }},
        {"live activity", [](VelmoraIslandPreferences& p) { p.liveActivity = VelmoraSurfaceID::beacon; }},
        {"live switch", [](VelmoraIslandPreferences& p) { p.liveActivityEnabled = false; }},
        {"island switch", [](VelmoraIslandPreferences& p) { p.dynamicIslandEnabled = false; }},
        {"mode", [](VelmoraIslandPreferences& p) { p.recentTasksMode = VelmoraTrackedChatsTab::recent; }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        VelmoraIslandPreferences changed;
        change.apply(changed);
        EXPECT_NE(changed, base);
        // Unequal values may legally share a hash, so this checks these particular pairs under
        // seed 1, not a general guarantee.
        EXPECT_NE(qHash(changed, 1), qHash(base, 1));
    }
    // The surface goes to the other field: still a different value and hash.
    VelmoraIslandPreferences a, b;
    a.expanded = VelmoraSurfaceID::beacon;
    b.liveActivity = VelmoraSurfaceID::beacon;
    EXPECT_NE(a, b);
    // The hash has to depend on which member holds the surface; combining the members in a way
    // that ignores position would make these two equal.
    EXPECT_NE(qHash(a, 1), qHash(b, 1));
}

// Shows how the two sides reduce to a list of elements. A side set to none adds nothing, a
// concrete complication chosen twice appears once, on the left, and automatic on both sides stays
// as two elements.
TEST(VelmoraIslandPreferences, CompactElements)
{
    struct Case {
        const char* name;
        VelmoraIslandPreferences p;
        QList<Element> elements;
        bool showsContent;
        bool visible;
        // A concrete element wins over an automatic one even from the right: automatic with
        // beaconTime gives the right side. Between two of the same sort the left wins.
        std::optional<Element> primary;
    };
    const Case cases[] = {
        {"same concrete twice", sides(C::usageGlyph, C::usageGlyph), {{Side::left, C::usageGlyph}}, true, true,
         Element{Side::left, C::usageGlyph}},
        {"none and automatic", sides(C::none, C::automatic), {{Side::right, C::automatic}}, true, true,
         Element{Side::right, C::automatic}},
        {"both none", sides(C::none, C::none), {}, false, false, std::nullopt},
        {"both automatic", sides(C::automatic, C::automatic),
         {{Side::left, C::automatic}, {Side::right, C::automatic}}, true, true, Element{Side::left, C::automatic}},
        {"automatic and concrete", sides(C::automatic, C::beaconTime),
         {{Side::left, C::automatic}, {Side::right, C::beaconTime}}, true, true, Element{Side::right, C::beaconTime}},
        {"concrete and none", sides(C::taskBeacons, C::none), {{Side::left, C::taskBeacons}}, true, true,
         Element{Side::left, C::taskBeacons}},
        {"two concrete", sides(C::taskBeacons, C::agentCount),
         {{Side::left, C::taskBeacons}, {Side::right, C::agentCount}}, true, true, Element{Side::left, C::taskBeacons}},
        {"island off", sides(C::taskBeacons, C::agentCount, false), {}, false, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.p.compactElements(), c.elements);
        EXPECT_EQ(c.p.showsCompactContent(), c.showsContent);
        // Does not follow the island switch: in the "island off" row the element list is empty and
        // there is no primary element, yet this is still true because the sides hold
        // complications.
        EXPECT_EQ(c.p.hasVisibleComplication(), c.visible);
        EXPECT_EQ(c.p.primaryCompactElement(), c.primary);
    }
}

// Choosing a concrete complication that sits on the other side swaps the two. With taskBeacons
// left and agentCount right, picking agentCount for the left gives agentCount and taskBeacons.
// Automatic and none may stand on both sides, so picking them replaces just the chosen side:
// usageGlyph and none become none and none.
TEST(VelmoraIslandPreferences, SetSelection)
{
    struct Case {
        const char* name;
        C left, right;
        C chosen;
        Side side;
        C expectedLeft, expectedRight;
    };
    const Case cases[] = {
        {"swap concrete", C::taskBeacons, C::agentCount, C::agentCount, Side::left, C::agentCount, C::taskBeacons},
        {"swap from the right", C::taskBeacons, C::agentCount, C::taskBeacons, Side::right, C::agentCount,
         C::taskBeacons},
        {"already there", C::none, C::none, C::none, Side::left, C::none, C::none},
        {"automatic twice", C::none, C::automatic, C::automatic, Side::left, C::automatic, C::automatic},
        {"none twice", C::usageGlyph, C::none, C::none, Side::left, C::none, C::none},
        {"concrete not on the other side", C::automatic, C::automatic, C::orbitBudget, Side::right, C::automatic,
         C::orbitBudget},
        {"swap leaves automatic behind", C::automatic, C::beaconTime, C::beaconTime, Side::left, C::beaconTime,
         C::automatic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row because setSelection changes the record in place.
        auto p = sides(c.left, c.right);
        p.setSelection(c.chosen, c.side);
        EXPECT_EQ(p.left, c.expectedLeft);
        EXPECT_EQ(p.right, c.expectedRight);
    }
}

TEST(VelmoraIslandPreferences, ComplicationsAndTitles)
{
    // Titles depend on the language in force, so this object has to stay alive until the last
    // title has been compared.
    const test_support::EnglishLanguageScope english;
    struct Row {
        C complication;
        const char* raw;
        const char* title;
        bool concrete;
    };
    // Rows stand in the order of allComplications, which is compared index by index below; a new
    // complication must be inserted at the same position in both.
    const Row rows[] = {
        {C::automatic, "automatic", "Automatic", false},
        {C::none, "none", "None", false},
        {C::usageGlyph, "usageGlyph", "Usage indicator", true},
        {C::usageRemaining, "usageRemaining", "Usage remaining", true},
        {C::taskBeacons, "taskBeacons", "Task beacons", true},
        {C::agentCount, "agentCount", "Agent count", true},
        {C::orbitBudget, "orbitBudget", "Orbit Budget", true},
        {C::beaconTime, "beaconTime", "Beacon Time", true},
    };
    // Stops the test on a size mismatch, because the loop would otherwise index past the end of
    // the shorter list.
    ASSERT_EQ(VelmoraIslandPreferences::allComplications().size(), qsizetype(std::size(rows)));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.raw);
        EXPECT_EQ(VelmoraIslandPreferences::allComplications()[qsizetype(i)], r.complication);
        EXPECT_EQ(rawValue(r.complication), QLatin1String(r.raw));
        // The type_identity argument is a tag that selects the enum to parse into, as the text
        // alone could not pick the overload.
        EXPECT_EQ(fromRawValue(std::type_identity<C>{}, QString::fromLatin1(r.raw)), r.complication);
        EXPECT_EQ(VelmoraIslandPreferences::title(r.complication), QLatin1String(r.title));
        EXPECT_EQ(VelmoraIslandPreferences::isConcrete(r.complication), r.concrete);
    }
}
