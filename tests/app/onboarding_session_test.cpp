// A new user's first run of the real program on an X server of its own (Xvfb, openbox) with a
// private session bus and a home folder that holds no settings of the program: the onboarding
// covers the main window at step 1, where the user picks a theme and one of its variants (stored in
// the home's defaults), goes on through the widget colour step, connects Claude Code on the last
// one (granting its folder in the folder panel; the hooks land in the home's
// ~/.claude/settings.json, read back from disk), gets started, and the overview shows.
// Started again, the program opens straight on the overview. Screenshots of every step are saved.
// Runs as the ctest entry "app_onboarding_session" (VELMORA_ONBOARDING_SESSION set); elsewhere it
// is skipped. With VELMORA_ONBOARDING_MEMORY naming a file it also writes the resident memory
// there, for tools/onboarding_memory.sh: "after <kB> <helpers' kB> <anon kB> <file kB>" once the
// overview shows after the onboarding, "restarted <kB> <helpers' kB>" on the overview of the second
// start, and "anchor <kB>" for the minimal tray program on the same desktop.

#include "VelmoraRelay/activity_hooks/agent_hook_environment.h"
#include "VelmoraRelay/claude/claude_hook_configuration.h"

#include "program_memory.h"
#include "program_session.h"
#include "support/item_probe_client.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using namespace velmora;
using velmora::testing::ProgramSession;
using velmora::testing::waitForCondition;

namespace {

// The item of a name once it shows inside the screen and stays put between two looks.
std::optional<QRectF> onboardingSettled(const ProgramSession& session, const QString& name, const QRectF& screen, int seconds = 60)
{
    std::optional<QRectF> rect;
    waitForCondition([&] {
        const std::optional<QRectF> before = session.shown(name);
        QThread::msleep(300);
        rect = session.shown(name);
        return rect && rect == before && screen.contains(rect->center());
    }, seconds);
    return rect;
}

QString onboardingShownText(const ProgramSession& session, const QString& name)
{
    for (const auto& item : velmora::testing::probeItems(session.probePath, name))
        if (item.shows)
            return item.text;
    return {};
}

bool showsAny(const ProgramSession& session, const QString& name)
{
    for (const auto& item : velmora::testing::probeItems(session.probePath, name))
        if (item.shows)
            return true;
    return false;
}

// The onboarding's step as the program stored it.
QString storedStep(const ProgramSession& session)
{
    DefaultsStore defaults(session.homePath() + QStringLiteral("/.config/velmora/defaults.json"));
    return defaults.string(QStringLiteral("appearanceOnboarding.v1")).value_or(QStringLiteral("<none>"));
}

// Whether the program stored the flag as true.
bool storedDefaultsHold(const ProgramSession& session, const QString& key)
{
    DefaultsStore defaults(session.homePath() + QStringLiteral("/.config/velmora/defaults.json"));
    return defaults.boolean(key).value_or(false);
}

// A text the program stored in its standard defaults.
QString onboardingStoredText(const ProgramSession& session, const QString& key)
{
    DefaultsStore defaults(session.homePath() + QStringLiteral("/.config/velmora/defaults.json"));
    return defaults.string(key).value_or(QStringLiteral("<none>"));
}

// The family → variant map of the stored shader library profile.
QJsonObject storedVariants(const ProgramSession& session)
{
    return QJsonDocument::fromJson(onboardingStoredText(session, QStringLiteral("shaderLibraryProfileV1")).toUtf8())
        .object()
        .value(QStringLiteral("selectedVariants"))
        .toObject();
}

// Clicks the item of a name once its rectangle has settled inside `window`.
bool clickSettled(ProgramSession& session, const QString& name, const QRectF& window)
{
    const std::optional<velmora::testing::ProbedItem> item =
        velmora::testing::probeSettledItem(session.probePath, name, std::chrono::seconds(60), window);
    return item && session.click(item->rect.center());
}

} // namespace

TEST(OnboardingSession, AFreshHomeIsWelcomedConnectsClaudeCodeAndOpensOnTheOverviewAfterwards)
{
    if (!qEnvironmentVariableIsSet("VELMORA_ONBOARDING_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_onboarding_session";
    const QString memoryOutput = qEnvironmentVariable("VELMORA_ONBOARDING_MEMORY");
    QStringList memoryReadings;
    const auto recordMemory = [&](const QString& line) {
        if (memoryOutput.isEmpty())
            return;
        memoryReadings << line;
        QFile file(memoryOutput);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            file.write((memoryReadings.join(u'\n') + u'\n').toUtf8());
    };
    ProgramSession::Options options;
    options.freshInstall = true;
    options.windowManager = true;
    if (!memoryOutput.isEmpty())
        options.environment = velmora::testing::sceneGraphBackendEnvironment();
    // Claude Code has been used on this computer: its folder exists, with no settings file yet.
    options.prepare = [](const QString& home, DefaultsStore&) { return QDir().mkpath(home + QStringLiteral("/.claude")); };
    ProgramSession session(options);
    if (!session.problem.isEmpty())
        GTEST_SKIP() << session.problem.toStdString();
    const QString claudeHome = session.homePath() + QStringLiteral("/.claude");
    const QRectF screen(0, 0, 1280, 1000);
    ASSERT_TRUE(session.placeWindow(1280, 1000)) << "no main window";

    // Step 1 covers the window; the installation was seeded as a new one.
    ASSERT_TRUE(onboardingSettled(session, QStringLiteral("Velmora.Onboarding"), screen))
        << "no onboarding: " << session.storedDefaults().toStdString() << session.programLog().toStdString();
    // The store writes its file in the background: the step reaches it a little after it shows.
    EXPECT_TRUE(waitForCondition([&] { return storedStep(session) == u"shader"; })) << storedStep(session).toStdString();
    EXPECT_EQ(onboardingShownText(session, QStringLiteral("Onboarding.Title")), QStringLiteral("Choose your shader"));
    EXPECT_FALSE(showsAny(session, QStringLiteral("Onboarding.Back")));
    session.screenshot(QStringLiteral("onboarding_session_1_shader"));

    // The step's theme picker: the Lava Lamp card, then its third variant in the strip that opens
    // under the card's row; each choice is stored at once.
    const std::optional<QRectF> onboardingRect = session.shown(QStringLiteral("Velmora.Onboarding"));
    ASSERT_TRUE(onboardingRect);
    const QString lavaLamp = QStringLiteral("Onboarding.Shader.lava-lamp-1");
    ASSERT_TRUE(clickSettled(session, lavaLamp, *onboardingRect)) << session.describe(lavaLamp).toStdString();
    ASSERT_TRUE(waitForCondition([&] { return onboardingStoredText(session, QStringLiteral("atmosphereStyle")) == u"lava-lamp-1"; }))
        << session.storedDefaults().toStdString();
    const QString thirdVariant = QStringLiteral("Onboarding.Shader.Variant.lava-lamp-3");
    ASSERT_TRUE(clickSettled(session, thirdVariant, *onboardingRect)) << session.describe(thirdVariant).toStdString();
    ASSERT_TRUE(waitForCondition([&] { return onboardingStoredText(session, QStringLiteral("atmosphereStyle")) == u"lava-lamp-3"; }))
        << session.storedDefaults().toStdString();
    EXPECT_TRUE(waitForCondition([&] {
        return onboardingShownText(session, QStringLiteral("Onboarding.Shader.Variants.lava-lamp.Counter")) == u"3 / 6";
    })) << onboardingShownText(session, QStringLiteral("Onboarding.Shader.Variants.lava-lamp.Counter")).toStdString();
    session.screenshot(QStringLiteral("onboarding_session_1_lava_lamp_3"));

    // Step 2.
    std::optional<QRectF> primary = onboardingSettled(session, QStringLiteral("Onboarding.Continue"), screen);
    ASSERT_TRUE(primary) << session.describe(QStringLiteral("Onboarding.Continue")).toStdString();
    ASSERT_TRUE(session.click(primary->center()));
    ASSERT_TRUE(waitForCondition([&] { return onboardingShownText(session, QStringLiteral("Onboarding.Title")) == u"Choose widget colours"; }))
        << onboardingShownText(session, QStringLiteral("Onboarding.Title")).toStdString();
    ASSERT_TRUE(onboardingSettled(session, QStringLiteral("WidgetColors.OverviewPreview"), screen));
    session.screenshot(QStringLiteral("onboarding_session_2_widgets"));

    // Step 3: the providers' form below the buttons.
    primary = onboardingSettled(session, QStringLiteral("Onboarding.Continue"), screen);
    ASSERT_TRUE(primary);
    ASSERT_TRUE(session.click(primary->center()));
    ASSERT_TRUE(onboardingSettled(session, QStringLiteral("Onboarding.Agents"), screen))
        << session.describe(QStringLiteral("Onboarding.Agents")).toStdString();
    EXPECT_EQ(onboardingShownText(session, QStringLiteral("Onboarding.Continue")), QStringLiteral("Get started"));
    session.screenshot(QStringLiteral("onboarding_session_3_providers"));

    // Claude Code: its switch on (a new installation has it off), then Connect; the folder panel
    // opens on ~/.claude and is accepted.
    ASSERT_FALSE(ClaudeHookConfiguration::hasInstalledCallbacks(claudeHome, AgentHookEnvironment::current()));
    const QSet<QString> windowsBefore = session.managedWindows();
    const std::optional<QRectF> toggle = onboardingSettled(session, QStringLiteral("ProviderSetup.Toggle.claude"), screen);
    ASSERT_TRUE(toggle) << session.describe(QStringLiteral("ProviderSetup.Toggle.claude")).toStdString();
    ASSERT_TRUE(session.click(toggle->center()));
    ASSERT_TRUE(waitForCondition([&] { return storedDefaultsHold(session, QStringLiteral("claudeProviderEnabled")); }))
        << session.storedDefaults().toStdString();
    QString panel;
    const auto panelOrHooks = [&] {
        const QSet<QString> added = session.newDialogWindows(windowsBefore);
        panel = added.isEmpty() ? QString() : *added.begin();
        return !panel.isEmpty() || ClaudeHookConfiguration::hasInstalledCallbacks(claudeHome, AgentHookEnvironment::current());
    };
    // Switching it on may already ask for the folder; otherwise Connect does.
    if (!waitForCondition(panelOrHooks, 5)) {
        const QString connect = QStringLiteral("ProviderSetup.Connect.claude.Button");
        const std::optional<QRectF> connectButton = onboardingSettled(session, connect, screen);
        ASSERT_TRUE(connectButton) << session.describe(connect).toStdString();
        session.screenshot(QStringLiteral("onboarding_session_4_claude_switched_on"));
        ASSERT_TRUE(session.click(connectButton->center()));
        ASSERT_TRUE(waitForCondition(panelOrHooks)) << "neither a folder panel nor the hooks: " << session.programLog().toStdString();
    }
    if (!panel.isEmpty()) {
        session.screenshot(QStringLiteral("onboarding_session_5_folder_panel"));
        // The panel is given the focus (once the window manager has it active, the Return goes to
        // the panel); its Choose button takes the folder it opened on.
        panel = session.activateNewWindow(windowsBefore);
        ASSERT_FALSE(panel.isEmpty()) << "the folder panel did not become the active window: "
                                      << session.describeNewWindows(windowsBefore).toStdString();
        ASSERT_EQ(session.runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}).status, 0);
    }
    ASSERT_TRUE(waitForCondition([&] {
        return ClaudeHookConfiguration::hasInstalledCallbacks(claudeHome, AgentHookEnvironment::current());
    })) << "no hooks in " << claudeHome.toStdString() << ": " << session.programLog().toStdString();
    {
        QFile settings(claudeHome + QStringLiteral("/settings.json"));
        ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
        EXPECT_TRUE(settings.readAll().contains("\"hooks\""));
    }
    session.screenshot(QStringLiteral("onboarding_session_6_claude_connected"));

    // Get started: the onboarding goes, the overview is there.
    primary = onboardingSettled(session, QStringLiteral("Onboarding.Continue"), screen);
    ASSERT_TRUE(primary);
    ASSERT_TRUE(session.click(primary->center()));
    ASSERT_TRUE(waitForCondition([&] { return !showsAny(session, QStringLiteral("Velmora.Onboarding")); }));
    ASSERT_TRUE(onboardingSettled(session, QStringLiteral("VelmoraOverviewPage"), screen)) << "the overview does not show";
    EXPECT_TRUE(waitForCondition([&] { return storedStep(session) == u"complete"; })) << storedStep(session).toStdString();
    // The theme picked on step 1 is the user's appearance setting.
    EXPECT_EQ(onboardingStoredText(session, QStringLiteral("atmosphereStyle")), QStringLiteral("lava-lamp-3"));
    EXPECT_EQ(storedVariants(session).value(QStringLiteral("lava-lamp")).toString(), QStringLiteral("lava-lamp-3"));
    session.screenshot(QStringLiteral("onboarding_session_7_overview"));
    if (!memoryOutput.isEmpty()) {
        const qint64 pid = session.programID();
        recordMemory(QStringLiteral("after %1 %2 %3")
                         .arg(velmora::testing::settledKilobytes(pid))
                         .arg(velmora::testing::descendantsKilobytes(pid))
                         .arg(velmora::testing::residentParts(pid)));
    }

    // Started again: straight on the overview, and nothing reseeds the finished onboarding.
    ASSERT_TRUE(session.restart());
    ASSERT_TRUE(session.placeWindow(1280, 1000)) << "no main window after the restart";
    ASSERT_TRUE(onboardingSettled(session, QStringLiteral("VelmoraOverviewPage"), screen)) << "the overview does not show again";
    // The seeding runs once the keychain has answered; give it that long to (wrongly) bring it back.
    EXPECT_FALSE(waitForCondition([&] { return showsAny(session, QStringLiteral("Velmora.Onboarding")); }, 6));
    EXPECT_EQ(storedStep(session), QStringLiteral("complete"));
    session.screenshot(QStringLiteral("onboarding_session_8_restarted"));
    if (!memoryOutput.isEmpty()) {
        const qint64 pid = session.programID();
        recordMemory(QStringLiteral("restarted %1 %2")
                         .arg(velmora::testing::settledKilobytes(pid))
                         .arg(velmora::testing::descendantsKilobytes(pid)));
        const qint64 anchor = velmora::testing::minimalTrayProgramKilobytes(session, options.environment);
        recordMemory(anchor > 0 ? QStringLiteral("anchor %1").arg(anchor) : QStringLiteral("anchor missing"));
    }
}
