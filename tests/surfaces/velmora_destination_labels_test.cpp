/*
 * Checks the texts shown for a surface's destinations: the titles, and the reasons given where a
 * destination is unsupported. Each test chooses a language first and looks the texts up
 * afterwards, because the result depends on the language at the time of the call. Expected texts
 * are either English literals or `localizedText` of the English key; where the latter is used, a
 * separate check that the translation differs from the English keeps the comparison from passing
 * on untranslated text.
 */
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "support/language_scope.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace velmora_surface_catalog;
using D = VelmoraSurfaceDestination;

class DestinationLabels : public test_support::LanguageTest {};

TEST_F(DestinationLabels, DeviceNamesStandAsTheyAreInEveryLanguage)
{
    for (const char* code : {"en", "zh-Hans", "ja", "ko", "th", "vi"}) {
        choose(QString::fromLatin1(code));
        SCOPED_TRACE(code);
        EXPECT_EQ(title(D::watch), QStringLiteral("Apple Watch"));
        EXPECT_EQ(title(D::macOS), QStringLiteral("Mac"));
        EXPECT_EQ(title(D::visionOS), QStringLiteral("Apple Vision Pro"));
        const QString phone = title(D::overviewIPhone);
        const QString tablet = title(D::overviewIPad);
        EXPECT_TRUE(phone.contains(QStringLiteral("iPhone"))) << phone.toStdString();
        // The two titles may differ in the device name alone: "iPhone Overview" with the name
        // swapped has to be "iPad Overview", wherever a translation puts it.
        QString replaced = phone;
        replaced.replace(QStringLiteral("iPhone"), QStringLiteral("iPad"));
        EXPECT_EQ(replaced, tablet);
        EXPECT_FALSE(title(D::homeScreenWidget).isEmpty());
    }
    // The loop leaves Vietnamese chosen, so English has to be chosen again before comparing with
    // English literals.
    choose(QStringLiteral("en"));
    EXPECT_EQ(title(D::overviewIPhone), QStringLiteral("iPhone Overview"));
    EXPECT_EQ(title(D::homeScreenWidget), QStringLiteral("Home Screen widget"));
    EXPECT_EQ(title(D::lockScreenLiveActivity), QStringLiteral("Lock Screen Live Activity"));
    EXPECT_EQ(title(D::dynamicIsland), QStringLiteral("Dynamic Island"));
    EXPECT_EQ(title(D::preview), QStringLiteral("Preview"));
}

TEST_F(DestinationLabels, ATranslationThatMovesThePlaceholderMovesTheDeviceName)
{
    // The replacement belongs to the language and not to this test object, so it has to be taken
    // away again at the end, or later tests would read it.
    localized_text_detail::replaceTable(VelmoraLanguage::korean,
                                        QHash<QString, QString>{{QStringLiteral("%@ Overview"), QStringLiteral("개요: %@")}});
    choose(QStringLiteral("ko"));
    // A check that returned on failure would skip the clean-up below, so this one has to be an
    // EXPECT and not an ASSERT.
    EXPECT_EQ(title(D::overviewIPad), QStringLiteral("개요: iPad"));
    localized_text_detail::replaceTable(VelmoraLanguage::korean, std::nullopt);
}

// `state` stays at its default, so this helper does what it is named for only while a new
// declaration starts out as unsupported.
VelmoraSurfaceDestinationDeclaration unsupported(D destination, const QString& reason)
{
    VelmoraSurfaceDestinationDeclaration d;
    d.destination = destination;
    d.reason = reason;
    return d;
}

TEST_F(DestinationLabels, WorkValueRowsShowTheirReasonsInTheChosenLanguage)
{
    // The descriptor is copied once, before the loop changes the language, so the rows must find
    // their translation when `displayReason` is called.
    const auto workValue = *descriptor(VelmoraSurfaceID::workValue);
    struct Case {
        D destination;
        const char16_t* shown;
    };
    const Case cases[] = {
        {D::lockScreenLiveActivity, u"Work Value is a fixed plan estimate shown in Overview and widgets."},
        {D::dynamicIsland, u"Work Value is a fixed plan estimate shown in Overview and widgets."},
        {D::macOS, u"Use the native Mac Overview for Work Value."},
        {D::watch, u"The watch app has one Recent Tasks surface and the complication gallery has compact accessory "
                   u"metrics; this canonical surface has no distinct full watch presentation."},
        {D::visionOS, u"Not available on Apple Vision Pro."},
    };
    for (const char* code : {"en", "vi"}) {
        choose(QString::fromLatin1(code));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(code) + " " + rawValue(c.destination).toStdString());
            // Both sides would agree on a text with no translation too; the Vietnamese check after
            // the loop rules that out for the Mac row.
            EXPECT_EQ(workValue.declaration(c.destination).displayReason(), localizedText(c.shown));
        }
    }
    choose(QStringLiteral("vi"));
    EXPECT_NE(workValue.declaration(D::macOS).displayReason(), QStringLiteral("Use the native Mac Overview for Work Value."));
    for (D supported : {D::overviewIPhone, D::overviewIPad, D::homeScreenWidget, D::preview})
        EXPECT_EQ(workValue.declaration(supported).state, VelmoraSurfaceDestinationState::supported);
}

TEST_F(DestinationLabels, OnlyTheKnownReasonsAreTranslated)
{
    choose(QStringLiteral("th"));
    const QString known = QStringLiteral("Use the native Mac Overview for Work Value.");
    EXPECT_NE(unsupported(D::macOS, known).displayReason(), known);
    // Near misses and other reasons stand as declared, even a reason the table happens to hold.
    for (const QString& reason : {known + QLatin1Char(' '), known.toUpper(), QStringLiteral("Preview"),
                                  QStringLiteral("Something else.")})
        EXPECT_EQ(unsupported(D::macOS, reason).displayReason(), reason) << reason.toStdString();
    // The visionOS row never shows the declared reason.
    EXPECT_EQ(unsupported(D::visionOS, known).displayReason(), localizedText(u"Not available on Apple Vision Pro."));
    // Shows that Thai has a text of its own here, so the comparison above is one with a
    // translation.
    EXPECT_NE(localizedText(u"Not available on Apple Vision Pro."), QStringLiteral("Not available on Apple Vision Pro."));
}

TEST_F(DestinationLabels, AWatchReasonHeldInAnotherLanguageIsShownAsHeld)
{
    choose(QStringLiteral("zh-Hans"));
    const auto beacon = *descriptor(VelmoraSurfaceID::beacon);
    // The reason must be read while Chinese is chosen: the switch to English afterwards must leave
    // the text already held in `beacon` as it is.
    const QString held = *beacon.declaration(D::watch).reason;
    choose(QStringLiteral("en"));
    EXPECT_EQ(beacon.declaration(D::watch).displayReason(), held);
}

} // namespace
} // namespace velmora
