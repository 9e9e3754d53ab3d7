// Settings → Appearance in the real program on an X server of its own (Xvfb) with a private
// session bus: the page opens on its Background half, the user picks themes in the theme picker
// (a screenshot of each), turns the background off and picks another theme with real clicks, and
// the program's defaults file holds both choices; the custom aurora editor leaves with the Aurora
// and comes back with it. Items are found by object name through the
// program's item probe. Runs as the ctest entry "app_atmosphere_settings_session"
// (VELMORA_ATMOSPHERE_SESSION set); elsewhere it is skipped.

#include "VelmoraRelay/platform/defaults_store.h"

#include "program_session.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::ProgramSession;
using velmora::testing::waitForCondition;

namespace {

// The item's rectangle once it shows and holds still on the screen.
std::optional<QRectF> atmosphereSettled(const ProgramSession& session, const QString& name, const QRectF& screen)
{
    std::optional<QRectF> rect;
    waitForCondition([&] {
        const std::optional<QRectF> before = session.shown(name);
        QThread::msleep(300);
        rect = session.shown(name);
        return rect && rect == before && screen.contains(rect->center());
    });
    return rect;
}

std::optional<QString> atmosphereStoredText(const ProgramSession& session, const QString& key)
{
    DefaultsStore reader(session.homePath() + QStringLiteral("/.config/velmora/defaults.json"));
    return reader.string(key);
}

} // namespace

TEST(AtmosphereSettingsSession, SettingsAppearanceBackgroundStoresTheUsersChoices)
{
    if (!qEnvironmentVariableIsSet("VELMORA_ATMOSPHERE_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_atmosphere_settings_session";
    ProgramSession session(QStringLiteral("overview"));
    if (!session.problem.isEmpty())
        GTEST_SKIP() << session.problem.toStdString();
    const QRectF screen(0, 0, 1280, 1000);
    ASSERT_TRUE(session.placeWindow(1280, 1000))
        << "no main window; the program " << (session.programID() ? "runs" : "has ended") << ", it said:\n"
        << session.programLog().right(4000).toStdString();
    // The window opens on the overview; Ctrl+, opens the settings.
    ASSERT_TRUE(waitForCondition([&] { return !velmora::testing::probeItems(session.probePath, QStringLiteral("usageSurface")).isEmpty(); }))
        << "the overview does not show";
    ASSERT_TRUE(session.key(QStringLiteral("ctrl+comma")));

    const QString row = QStringLiteral("VelmoraSettingsSection.appearance");
    const auto rowRect = atmosphereSettled(session, row, screen);
    ASSERT_TRUE(rowRect) << "the settings list has no Appearance row: " << session.describe(row).toStdString();
    ASSERT_TRUE(session.click(rowRect->center()));

    // The Background half, with the custom aurora's editor under the theme picker.
    const QString showBackground = QStringLiteral("Appearance.ShowBackground");
    const auto switchRect = atmosphereSettled(session, showBackground, screen);
    ASSERT_TRUE(switchRect) << "no background switch: " << session.describe(showBackground).toStdString();
    EXPECT_TRUE(session.shown(QStringLiteral("VelmoraAppearanceTab.Background")));
    EXPECT_TRUE(session.shown(QStringLiteral("VelmoraCustomAuroraEditor")));
    EXPECT_FALSE(session.shown(QStringLiteral("VelmoraAppearanceWidgetHint")));
    session.screenshot(QStringLiteral("atmosphere_settings_session_background"));

    // Two shader themes behind the page, then back to the Aurora.
    for (const char* style : {"toxic-bloom", "rolling-shadows", "customAurora"}) {
        const QString name = QStringLiteral("Appearance.Theme.") + QString::fromLatin1(style);
        const auto rect = atmosphereSettled(session, name, screen);
        ASSERT_TRUE(rect) << session.describe(name).toStdString();
        ASSERT_TRUE(session.click(rect->center()));
        EXPECT_TRUE(waitForCondition([&] { return atmosphereStoredText(session, QStringLiteral("atmosphereStyle")) == QString::fromLatin1(style); }, 30))
            << style;
        session.screenshot(QStringLiteral("atmosphere_settings_session_") + QString::fromLatin1(style));
    }
    ASSERT_TRUE(waitForCondition([&] { return bool(session.shown(QStringLiteral("VelmoraCustomAuroraEditor"))); }, 30));

    ASSERT_TRUE(session.click(switchRect->center()));
    EXPECT_TRUE(waitForCondition([&] {
        DefaultsStore reader(session.homePath() + QStringLiteral("/.config/velmora/defaults.json"));
        return reader.boolean(QStringLiteral("auroraEnabled")) == false;
    }, 30)) << "the switch never stored auroraEnabled";

    const QString bloom = QStringLiteral("Appearance.Theme.toxic-bloom");
    const auto bloomRect = atmosphereSettled(session, bloom, screen);
    ASSERT_TRUE(bloomRect) << session.describe(bloom).toStdString();
    ASSERT_TRUE(session.click(bloomRect->center()));
    EXPECT_TRUE(waitForCondition([&] { return atmosphereStoredText(session, QStringLiteral("atmosphereStyle")) == QStringLiteral("toxic-bloom"); }, 30))
        << "the picker never stored the style";
    EXPECT_TRUE(waitForCondition([&] { return !session.shown(QStringLiteral("VelmoraCustomAuroraEditor")); }, 30))
        << "the editor stays with a shader theme";
    session.screenshot(QStringLiteral("atmosphere_settings_session_toxic_bloom"));

    const QString custom = QStringLiteral("Appearance.Theme.customAurora");
    const auto customRect = atmosphereSettled(session, custom, screen);
    ASSERT_TRUE(customRect) << session.describe(custom).toStdString();
    ASSERT_TRUE(session.click(customRect->center()));
    EXPECT_TRUE(waitForCondition([&] { return atmosphereStoredText(session, QStringLiteral("atmosphereStyle")) == QStringLiteral("customAurora"); }, 30));
    EXPECT_TRUE(waitForCondition([&] { return bool(session.shown(QStringLiteral("VelmoraCustomAuroraEditor"))); }, 30))
        << "the editor does not come back with the custom style";
}
