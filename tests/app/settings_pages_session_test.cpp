// The Notch and Worktrees sections of the settings in the real program on an X server of its own
// (Xvfb) with a private session bus: the user opens the settings with Ctrl+, and picks Notch in the
// settings list and the shelf's card shows above the island editor; then Worktrees, where a click
// on Tidewarden stores the name. Items are read through the program's item probe; screenshots of
// both pages are saved. Runs as the ctest entry "app_settings_pages_session"
// (VELMORA_SETTINGS_PAGES_SESSION set); elsewhere it is skipped.

#include "program_session.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::ProgramSession;
using velmora::testing::waitForCondition;

namespace {

// The item of a name once it shows inside the screen and stays put between two looks.
std::optional<QRectF> settingsSettled(const ProgramSession& session, const QString& name, const QRectF& screen)
{
    std::optional<QRectF> rect;
    waitForCondition([&] {
        const std::optional<QRectF> before = session.shown(name);
        QThread::msleep(300);
        rect = session.shown(name);
        return rect && rect == before && screen.contains(rect->center());
    }, 60);
    return rect;
}

QString settingsShownText(const ProgramSession& session, const QString& name)
{
    for (const auto& item : velmora::testing::probeItems(session.probePath, name))
        if (item.shows)
            return item.text;
    return {};
}

} // namespace

TEST(SettingsPagesSession, TheNotchAndWorktreesSectionsOpenFromTheSettingsList)
{
    if (!qEnvironmentVariableIsSet("VELMORA_SETTINGS_PAGES_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_settings_pages_session";
    ProgramSession session(QStringLiteral("overview"));
    if (!session.problem.isEmpty())
        GTEST_SKIP() << session.problem.toStdString();
    const QRectF screen(0, 0, 1280, 1000);
    ASSERT_TRUE(session.placeWindow(1280, 1000)) << "no main window";
    // The window opens on the overview; Ctrl+, opens the settings.
    ASSERT_TRUE(waitForCondition([&] { return !velmora::testing::probeItems(session.probePath, QStringLiteral("usageSurface")).isEmpty(); }))
        << "the overview does not show";
    ASSERT_TRUE(session.key(QStringLiteral("ctrl+comma")));

    // Settings → Notch.
    const QString notchRow = QStringLiteral("VelmoraSettingsSection.notch");
    std::optional<QRectF> row = settingsSettled(session, notchRow, screen);
    ASSERT_TRUE(row) << "the settings list has no Notch row: " << session.describe(notchRow).toStdString();
    ASSERT_TRUE(session.click(row->center()));
    const QString card = QStringLiteral("VelmoraNotchSettingsCard");
    std::optional<QRectF> cardRect = settingsSettled(session, card, screen);
    ASSERT_TRUE(cardRect) << "no shelf card: " << session.describe(card).toStdString();
    EXPECT_EQ(settingsShownText(session, QStringLiteral("VelmoraSettingsPageHeader")), QStringLiteral("Notch"));
    EXPECT_DOUBLE_EQ(cardRect->width(), 456);
    for (const char* name : {"NotchShelfEnabledToggle", "NotchShelfDisplayPicker", "NotchShelfAutomaticNote"}) {
        const std::optional<QRectF> item = session.shown(QString::fromLatin1(name));
        ASSERT_TRUE(item) << name << ": " << session.describe(QString::fromLatin1(name)).toStdString();
        EXPECT_TRUE(cardRect->contains(*item)) << name << " lies inside the card";
    }
    EXPECT_EQ(settingsShownText(session, QStringLiteral("NotchShelfEnabledToggle")), QStringLiteral("Show notch shelf"));
    const std::optional<QRectF> island = session.shown(QStringLiteral("islandSettingsPage"));
    ASSERT_TRUE(island) << session.describe(QStringLiteral("islandSettingsPage")).toStdString();
    EXPECT_DOUBLE_EQ(island->top() - cardRect->bottom(), 24);
    EXPECT_FALSE(session.screenshot(QStringLiteral("settings_pages_session_notch")).isNull());

    // Settings → Worktrees: Viduza until the user picks Tidewarden, which is stored at once.
    const QString worktreesRow = QStringLiteral("VelmoraSettingsSection.worktrees");
    row = settingsSettled(session, worktreesRow, screen);
    ASSERT_TRUE(row) << session.describe(worktreesRow).toStdString();
    ASSERT_TRUE(session.click(row->center()));
    const QString tidewarden = QStringLiteral("VelmoraWorktreeToolNameTidewarden");
    const std::optional<QRectF> option = settingsSettled(session, tidewarden, screen);
    ASSERT_TRUE(option) << session.describe(tidewarden).toStdString();
    EXPECT_EQ(settingsShownText(session, QStringLiteral("VelmoraWorktreesHeading")), QStringLiteral("WORKTREES"));
    EXPECT_EQ(settingsShownText(session, QStringLiteral("VelmoraWorktreesTitle")), QStringLiteral("Worktree tool name"));
    EXPECT_TRUE(session.shown(QStringLiteral("VelmoraWorktreeToolNamePicker")).has_value());
    EXPECT_FALSE(session.storedDefaults().contains(QStringLiteral("worktreeToolDisplayName")));
    EXPECT_FALSE(session.screenshot(QStringLiteral("settings_pages_session_worktrees")).isNull());
    ASSERT_TRUE(session.click(option->center()));
    EXPECT_TRUE(waitForCondition([&] {
        return session.storedDefaults().contains(QStringLiteral("\"worktreeToolDisplayName\": \"tidewarden\""));
    }, 30)) << session.storedDefaults().toStdString();
}
