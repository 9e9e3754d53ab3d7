/*
 * Checks the stored form of the surface records and the rules that pick an overview presentation.
 * Most record tests send a value through `encodeText` and back through the JSON decoder and
 * compare it with the original, while others feed in text that must be refused. The fit contract
 * tests need no language: they take a span and a tile size through the ordered rules and check
 * which presentation comes out.
 */
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"

#include "VelmoraRelay/platform/json.h"
#include "support/language_scope.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

class SurfaceRecords : public test_support::LanguageTest {};

using velmora::test_support::LanguageTest;

// The text has to be a whole JSON document, so a string value carries its own quotes: "\"macOS\""
// and not "macOS".
template <class T>
Expected<T, json::DecodingError> decodeText(const char* text)
{
    return json::decodeJson<T>(QByteArray(text));
}

// Writes compact JSON with the keys in the order the encoder added them, so the literals compared
// with it fix the field order too.
template <class T>
std::string encodeText(const T& value)
{
    return boost::json::serialize(json::JsonCoding<T>::encode(value, json::CodingUserInfo{}));
}

TEST_F(SurfaceRecords, LegacyIdentifiersParseOnlyFromTheirExactRawStrings)
{
    struct Case {
        const char* text;
        std::optional<VelmoraSurfaceID> id;
    };
    // An identifier is matched by case and by hyphens. Names in the style of the enumerators, such
    // as "chatTimes", are refused as well.
    const Case cases[] = {
        {"chat-times", VelmoraSurfaceID::chatTimes},
        {"7-day-allowance", VelmoraSurfaceID::sevenDayAllowance},
        {"Chat-Times", std::nullopt},
        {"7-DAY-ALLOWANCE", std::nullopt},
        {"chatTimes", std::nullopt},
        {"sevenDayAllowance", std::nullopt},
        {"weeklyUsage", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(velmora_surface_id::fromRawValue(QString::fromLatin1(c.text)), c.id) << c.text;
}

TEST_F(SurfaceRecords, EnumerationsDecodeOnlyTheirRawStrings)
{
    EXPECT_EQ(*decodeText<VelmoraSurfaceSemanticContract>("\"sevenDayAllowance\""),
              VelmoraSurfaceSemanticContract::sevenDayAllowance);
    EXPECT_EQ(*decodeText<VelmoraSurfaceDestination>("\"macOS\""), VelmoraSurfaceDestination::macOS);
    EXPECT_EQ(*decodeText<VelmoraSurfaceProviderScope>("\"codexOnly\""), VelmoraSurfaceProviderScope::codexOnly);
    // A surface identifier in place of the contract's own name, a wrong capital, an empty string
    // and a number: each has to give an error and not a default value.
    for (const char* bad : {"\"7-day-allowance\"", "\"MacOS\"", "\"\"", "3"}) {
        const auto decoded = decodeText<VelmoraSurfaceSemanticContract>(bad);
        EXPECT_FALSE(decoded.has_value()) << bad;
    }
    // The plain lookup does not know "primary"; only the JSON decoder accepts it, as the next test
    // shows. The first argument carries no data and just selects the overload for the type.
    EXPECT_FALSE(fromRawValue(std::type_identity<VelmoraOverviewSpan>{}, u"primary").has_value());
}

TEST_F(SurfaceRecords, PrimarySpanReadsAsExtraLargeAndIsWrittenBackUnderItsOwnName)
{
    const auto span = decodeText<VelmoraOverviewSpan>("\"primary\"");
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(*span, VelmoraOverviewSpan::extraLarge);
    // The old word is only read, never written: a record that held "primary" comes out as
    // "extraLarge" after one round trip.
    EXPECT_EQ(encodeText(*span), "\"extraLarge\"");

    for (const char* word : {"Primary", "huge"}) {
        const auto refused = decodeText<VelmoraOverviewSpan>((std::string("\"") + word + "\"").c_str());
        ASSERT_FALSE(refused.has_value()) << word;
        EXPECT_EQ(refused.error().kind(), json::DecodingError::Kind::dataCorrupted);
        // The message repeats the refused word as it was written, capitals included.
        EXPECT_EQ(refused.error().message(), QStringLiteral("Unknown Overview size: ") + QString::fromLatin1(word));
    }
}

TEST_F(SurfaceRecords, DeclarationsWriteTheRendererFamilyOrTheReasonNeverBoth)
{
    // Has a renderer family and no reason; the second declaration is the reverse, so each shows
    // that the absent field leaves no key behind.
    VelmoraSurfaceDestinationDeclaration supported;
    supported.destination = VelmoraSurfaceDestination::homeScreenWidget;
    supported.state = VelmoraSurfaceDestinationState::supported;
    supported.rendererFamily = VelmoraSurfaceRendererFamily::usage;
    supported.widgetFamilies = {VelmoraHomeWidgetSize::small, VelmoraHomeWidgetSize::extraLarge};
    EXPECT_EQ(encodeText(supported), R"({"destination":"homeScreenWidget","state":"supported",)"
                                     R"("rendererFamily":"usage","widgetFamilies":["small","extraLarge"]})");

    VelmoraSurfaceDestinationDeclaration unsupported;
    unsupported.destination = VelmoraSurfaceDestination::visionOS;
    unsupported.reason = QStringLiteral("Not there.");
    // The state was not set above, so this also fixes the default as unsupported. An empty list of
    // sizes is still written, because the decoder requires the key.
    EXPECT_EQ(encodeText(unsupported),
              R"({"destination":"visionOS","state":"unsupported","widgetFamilies":[],"reason":"Not there."})");

    // Reading the text back must leave the omitted field absent, or the comparison with the
    // original would fail.
    for (const auto& declaration : {supported, unsupported}) {
        const auto back = json::decodeJson<VelmoraSurfaceDestinationDeclaration>(
            QByteArray::fromStdString(encodeText(declaration)));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, declaration);
    }
    // The widget sizes are required; nothing is defaulted.
    EXPECT_FALSE(decodeText<VelmoraSurfaceDestinationDeclaration>(R"({"destination":"watch","state":"unsupported"})")
                     .has_value());
}

TEST_F(SurfaceRecords, EveryCatalogDescriptorSurvivesItsJsonForm)
{
    for (const auto& descriptor : velmora_surface_catalog::catalog()) {
        const std::string text = encodeText(descriptor);
        const auto back = json::decodeJson<VelmoraSurfaceDescriptor>(QByteArray::fromStdString(text));
        ASSERT_TRUE(back.has_value()) << text;
        // The comparison covers whatever the descriptor's equality covers, so a field that is
        // added but not encoded shows up here once a catalog row gives it a value other than its
        // default.
        EXPECT_EQ(*back, descriptor) << text;
    }
}

TEST_F(SurfaceRecords, AMissingLegacyVariantIsLeftOutAndReadBackAsAbsent)
{
    auto descriptor = *velmora_surface_catalog::descriptor(VelmoraSurfaceID::beacon);
    descriptor.legacyVariant.reset();
    const std::string text = encodeText(descriptor);
    // The key itself has to be gone; a null in its place would fail here.
    EXPECT_EQ(text.find("legacyVariant"), std::string::npos);
    const auto back = json::decodeJson<VelmoraSurfaceDescriptor>(QByteArray::fromStdString(text));
    ASSERT_TRUE(back.has_value());
    EXPECT_FALSE(back->legacyVariant.has_value());
    EXPECT_EQ(*back, descriptor);

    // Any other field is required.
    auto tree = *json::parse(QByteArray::fromStdString(text));
    // The same text decoded without error just above, so the refusal can come only from the
    // missing "modes".
    tree.as_object().erase("modes");
    EXPECT_FALSE(json::decodeValue<VelmoraSurfaceDescriptor>(tree).has_value());
}

TEST_F(SurfaceRecords, DescriptorsThatDifferInOneAliasAreNotEqual)
{
    const auto descriptor = *velmora_surface_catalog::descriptor(VelmoraSurfaceID::activeAgents);
    auto other = descriptor;
    // Replaces the last alias and keeps the number of them, so equality has to compare the strings
    // and not only the lengths.
    other.migrationAliases.back() = QStringLiteral("chat-time");
    EXPECT_NE(other, descriptor);
}

TEST_F(SurfaceRecords, VisionIsUnsupportedWithAReasonForEverySurface)
{
    for (const auto& descriptor : velmora_surface_catalog::catalog()) {
        // Asked by destination and not by position, so the order in which a descriptor lists its
        // destinations does not matter.
        const auto vision = descriptor.declaration(VelmoraSurfaceDestination::visionOS);
        EXPECT_EQ(vision.destination, VelmoraSurfaceDestination::visionOS);
        EXPECT_EQ(vision.state, VelmoraSurfaceDestinationState::unsupported) << rawValue(descriptor.id).toStdString();
        EXPECT_TRUE(vision.reason.has_value());
    }
}

TEST_F(SurfaceRecords, AForeignDescriptorWithoutADestinationDeclaresItUnsupported)
{
    // A new descriptor lists no destinations, so the answer has to be made up on the spot,
    // carrying the destination that was asked for.
    VelmoraSurfaceDescriptor foreign;
    const auto declaration = foreign.declaration(VelmoraSurfaceDestination::watch);
    EXPECT_EQ(declaration.destination, VelmoraSurfaceDestination::watch);
    EXPECT_EQ(declaration.state, VelmoraSurfaceDestinationState::unsupported);
    EXPECT_FALSE(declaration.rendererFamily.has_value());
}

// ---- the overview fit contract ----

TEST(OverviewFitContract, ChoosesThePresentationOfTheFirstRuleThatFits)
{
    using P = VelmoraOverviewInAppPresentation;
    using S = VelmoraOverviewSpan;
    // An infinite width would give an infinite ratio, which no minimum turns away, so such sizes
    // need a refusal of their own.
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        S span;
        double width;
        double height;
        std::optional<P> expected;
    };
    // The first rule that fits wins. For extraLarge, 612 / 300 = 2.04 passes the first minimum of
    // about 1.6955, while 612 / 361 = 1.6953 just misses it and falls to widgetWide. For wide, 456
    // / 352 = 1.2955 passes 1.292 and 456 / 353 = 1.2918 does not. The ratio is not all that
    // counts: 140 by 150 has 0.93, above the 0.85 for small, and still fits nothing, while 144 by
    // 144 does.
    const Case cases[] = {
        {S::small, 150, 150, P::widgetSmall},
        {S::small, 140, 150, std::nullopt},
        {S::small, 144, 144, P::widgetSmall},
        {S::extraLarge, 612, 300, P::widgetExtraLarge},
        {S::extraLarge, 612, 400, P::widgetWide},
        {S::extraLarge, 612, 361, P::widgetWide},
        {S::wide, 300, 300, P::widgetLarge},
        {S::wide, 456, 352, P::widgetWide},
        {S::wide, 456, 353, P::widgetLarge},
        {S::medium, 300, 144, P::widgetMedium},
        {S::medium, 300, 170, P::widgetSmall},
        {S::large, 299, 400, std::nullopt},
        {S::large, 364, 382, P::widgetLarge},
        {S::hero, 2000, 800, std::nullopt},
        {S::wide, 456, 0, std::nullopt},
        {S::wide, -456, 300, std::nullopt},
        {S::wide, 456, inf, std::nullopt},
        {S::wide, inf, 300, std::nullopt},
        {S::wide, nan, 300, std::nullopt},
        {S::small, 150, nan, std::nullopt},
    };
    const auto& contract = VelmoraSurfaceOverviewFitContract::standard();
    for (const Case& c : cases)
        EXPECT_EQ(contract.presentation(c.span, c.width, c.height), c.expected)
            << rawValue(c.span).toStdString() << " " << c.width << "x" << c.height;
}

TEST(OverviewFitContract, StandardRulesAreTheReferenceAspectsWithSlack)
{
    const auto rules = VelmoraSurfaceOverviewFitContract::standardRules(VelmoraOverviewSpan::extraLarge);
    // The loop and the checks below index the rules directly, so the count must hold first.
    ASSERT_EQ(rules.size(), 5);
    // Compared to the last bit: 1.8199999999999998 is what the calculation gives, not 1.82, so
    // even reordering its factors could fail this test.
    const double expected[] = {1.6955497382198952, 1.292, 0.8099476439790576, 1.8199999999999998, 0.85};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(rules[i].minimumAspectRatio.has_value());
        EXPECT_EQ(*rules[i].minimumAspectRatio, expected[i]) << i; // exactly, not approximately
        EXPECT_FALSE(rules[i].maximumAspectRatio.has_value());
    }
    // A tile exactly at a rule's minimum aspect ratio fits it.
    const double width = 612;
    // The height comes from a division, so a ratio worked back from it may be off in the last
    // place; that must not turn the tile away.
    EXPECT_TRUE(rules[0].fits(width, width / expected[0]));

    EXPECT_EQ(VelmoraSurfaceOverviewFitContract::standard().spans(),
              (QList<VelmoraOverviewSpan>{VelmoraOverviewSpan::extraLarge, VelmoraOverviewSpan::wide,
                                          VelmoraOverviewSpan::large, VelmoraOverviewSpan::medium,
                                          VelmoraOverviewSpan::small}));
    // The hero has rules here but is not among the spans of the standard contract above, which is
    // why a hero tile of 2000 by 800 gets no presentation.
    EXPECT_EQ(VelmoraSurfaceOverviewFitContract::standardRules(VelmoraOverviewSpan::hero), rules);
    // A smaller span starts further down the same list: medium keeps the last two rules, with the
    // minimums 1.82 and 0.85, and so can never get a larger presentation.
    EXPECT_EQ(VelmoraSurfaceOverviewFitContract::standardRules(VelmoraOverviewSpan::medium), rules.mid(3));
}

} // namespace
} // namespace velmora
