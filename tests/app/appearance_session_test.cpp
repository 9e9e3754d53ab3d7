// Settings → Appearance in the real program on an X server of its own (Xvfb and openbox) with a
// private session bus: the user picks a theme family and one of its variants in the theme picker
// with real clicks, and the program's defaults file holds the style and the remembered variant
// while the settings background draws the shader effect; then the user chooses a photo through the
// wallpaper card, in the application's real file chooser (its name typed and confirmed with the
// keyboard), the reduced copy lands in the program's data folder of the temporary home, and the
// overview draws it. Items are found by object name through the program's item probe and clicked
// only once their rectangle has settled inside the window. Runs as the ctest entry
// "app_appearance_session" (VELMORA_APPEARANCE_SESSION set); elsewhere it is skipped.

#include "VelmoraRelay/platform/defaults_store.h"

#include "program_session.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSet>

using namespace velmora;
using velmora::testing::ProgramSession;
using velmora::testing::waitForCondition;

namespace {

const QRectF kScreen(0, 0, 1280, 1000);

// Where a click lands on the settings page's content: its scrolled column, below the title band.
// An item scrolled up under the band still shows to the probe, but a click there lands on the
// band, which starts a window move.
QRectF clickableArea(const ProgramSession& session)
{
    return session.shown(QStringLiteral("VelmoraSettingsDetailScroll")).value_or(kScreen).intersected(kScreen);
}

// The one shown item of a name once its rectangle holds still inside the window (inside the
// settings page's column once that shows).
std::optional<QRectF> appearanceSettled(const ProgramSession& session, const QString& name,
                              std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    const auto item = velmora::testing::probeSettledItem(session.probePath, name, timeout, clickableArea(session));
    return item ? std::optional<QRectF>(item->rect) : std::nullopt;
}

// Turns the wheel over the settings page (at its right edge, beside the cards, where no strip of
// the picker takes the wheel) until the item settles inside the page's column: up while it is
// above the column, down otherwise. Each turn is decided on where the item rests after the last
// one, so that a program slow to answer or to move its page (a loaded machine renders a frame in
// seconds) is waited for rather than taken for an item out of reach and turned past.
std::optional<QRectF> scrolledTo(ProgramSession& session, const QString& name)
{
    for (int turn = 0; turn < 40; ++turn) {
        const auto resting = velmora::testing::probeSettledItem(session.probePath, name, std::chrono::seconds(60));
        if (!resting)
            return std::nullopt;
        const QRectF area = clickableArea(session);
        if (area.contains(resting->rect)) {
            if (const auto rect = appearanceSettled(session, name))
                return rect;
            continue;
        }
        const bool above = resting->rect.top() < area.top();
        if (!session.scroll(QPointF(1265, 500), above ? -2 : 5))
            return std::nullopt;
    }
    return std::nullopt;
}

// Whether the program answers its item probe: it has then handled what reached it before the
// question (keys typed into its chooser among them), as its probe answers on the same thread.
bool programAnswers(const ProgramSession& session)
{
    return waitForCondition([&] { return !velmora::testing::probeItems(session.probePath, QStringLiteral("VelmoraSettingsDetailScroll")).isEmpty(); }, 120);
}

std::optional<QString> appearanceStoredText(const ProgramSession& session, const QString& key)
{
    DefaultsStore reader(session.homePath() + QStringLiteral("/.config/velmora/defaults.json"));
    return reader.string(key);
}

bool storedKey(const ProgramSession& session, const QString& key)
{
    DefaultsStore reader(session.homePath() + QStringLiteral("/.config/velmora/defaults.json"));
    return reader.contains(key);
}

// How many items of a name show.
int showing(const ProgramSession& session, const QString& name)
{
    int count = 0;
    for (const auto& item : velmora::testing::probeItems(session.probePath, name))
        count += item.shows && !item.rect.isEmpty() ? 1 : 0;
    return count;
}

} // namespace

TEST(AppearanceSession, ThePickedThemeIsStoredAndAChosenPhotoBecomesTheOverviewsWallpaper)
{
    if (!qEnvironmentVariableIsSet("VELMORA_APPEARANCE_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_appearance_session";
    ProgramSession::Options options;
    options.tab = QStringLiteral("overview");
    options.windowManager = true;
    // The photo the user will choose: a red upper half over a blue lower half.
    options.prepare = [](const QString& home, DefaultsStore&) {
        QImage photo(640, 400, QImage::Format_RGB32);
        QPainter painter(&photo);
        painter.fillRect(0, 0, 640, 200, QColor(0xd0, 0x20, 0x20));
        painter.fillRect(0, 200, 640, 200, QColor(0x20, 0x40, 0xd0));
        painter.end();
        return QDir().mkpath(home + QStringLiteral("/Pictures")) && photo.save(home + QStringLiteral("/Pictures/harbour.jpg"), "JPEG", 90);
    };
    ProgramSession session(options);
    if (!session.problem.isEmpty())
        GTEST_SKIP() << session.problem.toStdString();
    ASSERT_TRUE(session.placeWindow(1280, 1000))
        << "no main window; the program " << (session.programID() ? "runs" : "has ended") << ", it said:\n"
        << session.programLog().right(4000).toStdString();
    ASSERT_TRUE(waitForCondition([&] { return !velmora::testing::probeItems(session.probePath, QStringLiteral("usageSurface")).isEmpty(); }))
        << "the overview does not show";
    ASSERT_TRUE(session.key(QStringLiteral("ctrl+comma")));

    const QString row = QStringLiteral("VelmoraSettingsSection.appearance");
    const auto rowItem = velmora::testing::probeSettledItem(session.probePath, row, std::chrono::seconds(30), kScreen);
    ASSERT_TRUE(rowItem) << "the settings list has no Appearance row: " << session.describe(row).toStdString();
    ASSERT_TRUE(session.click(rowItem->rect.center()));

    // The theme picker on the Background half, the Aurora chosen on a new home.
    const QString auroraCard = QStringLiteral("Appearance.Theme.customAurora");
    ASSERT_TRUE(appearanceSettled(session, auroraCard)) << "no theme picker: " << session.describe(auroraCard).toStdString();
    EXPECT_TRUE(session.shown(QStringLiteral("VelmoraCustomAuroraEditor")));

    // The Lava Lamp family: its card chooses its first variant, and its strip opens below.
    const QString lavaCard = QStringLiteral("Appearance.Theme.lava-lamp-1");
    const auto lavaRect = scrolledTo(session, lavaCard);
    ASSERT_TRUE(lavaRect) << session.describe(lavaCard).toStdString();
    ASSERT_TRUE(session.click(lavaRect->center()));
    EXPECT_TRUE(waitForCondition([&] { return appearanceStoredText(session, QStringLiteral("atmosphereStyle")) == u"lava-lamp-1"; }, 30))
        << session.storedDefaults().toStdString();
    const QString thirdChip = QStringLiteral("Appearance.Theme.Variant.lava-lamp-3");
    const auto chipRect = scrolledTo(session, thirdChip);
    ASSERT_TRUE(chipRect) << "no variant strip: " << session.describe(thirdChip).toStdString();
    ASSERT_TRUE(session.click(chipRect->center()));
    EXPECT_TRUE(waitForCondition([&] { return appearanceStoredText(session, QStringLiteral("atmosphereStyle")) == u"lava-lamp-3"; }, 30))
        << session.storedDefaults().toStdString();
    // The variant is remembered for its family in the stored shader profile.
    EXPECT_TRUE(waitForCondition([&] {
        return appearanceStoredText(session, QStringLiteral("shaderLibraryProfileV1")).value_or(QString()).contains(QStringLiteral("lava-lamp-3"));
    }, 30)) << session.storedDefaults().toStdString();
    // The background follows: the shader effect draws behind the page, and its customisation panel
    // replaces the aurora editor.
    EXPECT_TRUE(waitForCondition([&] { return showing(session, QStringLiteral("VelmoraShaderLibraryRendererView")) >= 1; }, 30))
        << session.describe(QStringLiteral("VelmoraShaderLibraryRendererView")).toStdString();
    EXPECT_TRUE(waitForCondition([&] { return showing(session, QStringLiteral("VelmoraCustomAuroraEditor")) == 0; }, 30));
    EXPECT_TRUE(waitForCondition([&] { return showing(session, QStringLiteral("VelmoraShaderCustomizationControls")) == 1; }, 30))
        << session.describe(QStringLiteral("VelmoraShaderCustomizationControls")).toStdString();
    session.screenshot(QStringLiteral("appearance_session_1_lava_lamp_3"));

    // The wallpaper card below: its chooser is the application's file chooser, a window of its own.
    const QString choose = QStringLiteral("Appearance.Wallpaper.Choose");
    const auto chooseRect = scrolledTo(session, choose);
    ASSERT_TRUE(chooseRect) << "no wallpaper card: " << session.describe(choose).toStdString();
    const auto chooseButton = velmora::testing::probeSettledItem(session.probePath, choose);
    ASSERT_TRUE(chooseButton);
    EXPECT_EQ(chooseButton->text, QStringLiteral("Choose image…"));
    session.screenshot(QStringLiteral("appearance_session_2_wallpaper_card"));
    const QSet<QString> windowsBefore = session.managedWindows();
    ASSERT_TRUE(session.click(chooseRect->center()));
    // The chooser is the window the window manager took in, not the list of the name field's
    // completions or a tooltip (windows of the program too, which no window manager manages).
    ASSERT_TRUE(waitForCondition([&] { return !session.newDialogWindows(windowsBefore).isEmpty(); }))
        << "no file chooser came up: " << session.programLog().right(4000).toStdString();
    session.screenshot(QStringLiteral("appearance_session_3_file_chooser"));
    // The name field has the focus once the chooser is active: the photo's path is typed there and
    // confirmed. The name's completion list may take the first Return, so Return is pressed again
    // while the chooser stays, but only once the program has taken in the keys before: a program
    // that is slow to handle them (a loaded machine) would otherwise have the next Return land in
    // whatever window has the keyboard once the chooser has gone.
    const QString chooser = session.activateNewWindow(windowsBefore);
    ASSERT_FALSE(chooser.isEmpty()) << "the chooser does not become the active window: "
                                    << session.describeNewWindows(windowsBefore).toStdString();
    const QString photo = session.homePath() + QStringLiteral("/Pictures/harbour.jpg");
    ASSERT_EQ(session.runTool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), photo}).status, 0);
    bool closed = false;
    for (int press = 0; press < 3 && !closed; ++press) {
        ASSERT_TRUE(programAnswers(session) && programAnswers(session)) << "the program does not answer";
        if (!session.visibleWindows().contains(chooser)) {
            closed = true;
            break;
        }
        ASSERT_EQ(session.runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}).status, 0);
        ASSERT_TRUE(programAnswers(session) && programAnswers(session)) << "the program does not answer";
        closed = waitForCondition([&] { return !session.visibleWindows().contains(chooser); }, 30);
    }
    if (!closed)
        session.screenshot(QStringLiteral("appearance_session_3_file_chooser_stays"));
    ASSERT_TRUE(closed) << "the chooser stays open";

    // The reduced copy in the program's data folder, its record in the defaults.
    const QString stored = session.homePath() + QStringLiteral("/.local/share/velmora/Appearance/overview-wallpaper-v1.jpg");
    EXPECT_TRUE(waitForCondition([&] { return QFileInfo(stored).isFile(); }, 60))
        << "no wallpaper file: " << session.programLog().right(4000).toStdString();
    EXPECT_TRUE(waitForCondition([&] { return storedKey(session, QStringLiteral("overviewWallpaperMetadataV1")); }, 30))
        << session.storedDefaults().toStdString();
    const QImage copy(stored);
    ASSERT_FALSE(copy.isNull());
    EXPECT_EQ(copy.size(), QSize(640, 400));
    EXPECT_GT(copy.pixelColor(320, 100).red(), 150);
    EXPECT_GT(copy.pixelColor(320, 300).blue(), 150);
    // The card shows the photo and offers to replace it.
    const QString preview = QStringLiteral("Appearance.Wallpaper.Preview");
    EXPECT_TRUE(scrolledTo(session, preview)) << session.describe(preview).toStdString();
    EXPECT_TRUE(waitForCondition([&] {
        const auto button = velmora::testing::probeSettledItem(session.probePath, choose, std::chrono::seconds(5));
        return button && button->text == u"Replace image…";
    }, 30));
    session.screenshot(QStringLiteral("appearance_session_4_wallpaper_chosen"));

    // The overview draws the wallpaper, with the theme over it.
    const QString back = QStringLiteral("VelmoraBackFromSettings");
    const auto backItem = velmora::testing::probeSettledItem(session.probePath, back, std::chrono::seconds(30), kScreen);
    ASSERT_TRUE(backItem) << session.describe(back).toStdString();
    ASSERT_TRUE(session.click(backItem->rect.center()));
    const QString overviewPage = QStringLiteral("VelmoraOverviewPage");
    const bool overviewBack = velmora::testing::probeSettledItem(session.probePath, overviewPage, std::chrono::seconds(30), kScreen).has_value();
    if (!overviewBack)
        session.screenshot(QStringLiteral("appearance_session_5_overview_missing"));
    // Whether the click reached the program (the stored tab), where the page and the button are,
    // and which windows the program shows tell a lost click from a page that did not settle.
    ASSERT_TRUE(overviewBack) << "the overview does not come back; stored tab "
                              << appearanceStoredText(session, QStringLiteral("macWindowTab")).value_or(QString()).toStdString()
                              << ", overview page " << session.describe(overviewPage).toStdString() << ", back button "
                              << session.describe(back).toStdString() << ", windows "
                              << QStringList(session.visibleWindows().values()).join(u' ').toStdString() << "; the program said:\n"
                              << session.programLog().right(4000).toStdString();
    EXPECT_TRUE(waitForCondition([&] { return showing(session, QStringLiteral("VelmoraOverviewBackground.Wallpaper")) >= 1; }, 30))
        << session.describe(QStringLiteral("VelmoraOverviewBackground.Wallpaper")).toStdString();
    // On screen, beside the cards: the photo's red upper half over its blue lower half, under the
    // veil and the theme drawn over it at its intensity.
    const QImage overview = session.screenshot(QStringLiteral("appearance_session_5_overview_wallpaper"));
    ASSERT_FALSE(overview.isNull());
    const auto redOverBlue = [&](int top, int bottom) {
        double sum = 0;
        int count = 0;
        for (int y = top; y < bottom; y += 4) {
            for (int x = 270; x < 360; x += 4) {
                const QColor pixel = overview.pixelColor(x, y);
                sum += pixel.red() - pixel.blue();
                ++count;
            }
        }
        return sum / count;
    };
    const double upper = redOverBlue(150, 450);
    const double lower = redOverBlue(550, 800);
    EXPECT_GT(upper, 15) << upper << " " << lower;
    EXPECT_LT(lower, -15) << upper << " " << lower;
}
