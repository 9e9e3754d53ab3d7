// The Background half of the appearance page over the main window's real view and defaults
// files: the "Show background" switch, the veil, the style picker and the custom aurora editor
// write their stored keys at once; stored texts the block cannot read show as their defaults and
// stay as they are until the user changes that control; the editor's whole-profile changes,
// undo, palette presets, saved profiles and typed colours behave as the user sees them. Frames
// of the custom aurora preview before and after an edit are compared on the OpenGL scene graph
// under Xvfb. Screenshots go to the build's screenshots folder.

#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/app/window/velmora_main_window_style.h"
#include "VelmoraRelay/atmosphere/velmora_atmosphere_settings_controls_model.h"
#include "VelmoraRelay/atmosphere/velmora_custom_aurora_editor_model.h"
#include "VelmoraRelay/atmosphere/velmora_custom_aurora_profile.h"
#include "VelmoraRelay/atmosphere/velmora_wallpaper_image_provider.h"
#include "VelmoraRelay/atmosphere/velmora_wallpaper_store.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include "agent_pages_test_support.h"
#include "main_window_test_support.h"
#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"
#include "support/backdrop_contrast_check.h"
#include "support/text_fit_check.h"
#include "support/temp_home.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QJsonArray>
#include <QJSValue>
#include <QJsonDocument>
#include <QLocale>
#include <QQuickItem>
#include <QQuickWindow>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSGRendererInterface>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace velmora {
namespace {

using testing::QmlOffscreen;

// The theme picker's Holographic Weave card is a web view; the web engine refuses to start its
// sandbox as root (the tests run as root here) and reads this before the application object exists.
[[maybe_unused]] const bool kSandboxOffForRoot = [] {
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    return true;
}();

// A delegate's model entry, as its `entry` property holds it.
QVariantMap entryOf(QQuickItem* item)
{
    const QVariant value = item ? item->property("entry") : QVariant();
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant().toMap();
    return value.toMap();
}

constexpr char kScene[] = R"(
import QtQuick
import Velmora.App
Rectangle {
    required property VelmoraMacMainWindowView host
    color: VelmoraMainWindowStyle.canvas
    VelmoraAppearanceSettingsPage {
        objectName: "page"
        x: 16
        y: 16
        width: 520
        view: host
    }
}
)";

class AtmosphereSettings : public ::testing::Test {
protected:
    void open(QSize size = QSize(552, 2800))
    {
        // A fresh window over a fresh view each time, the window going first.
        offscreenHolder.reset();
        view = test_support::makeView(stores);
        offscreenHolder = std::make_unique<QmlOffscreen>();
        // The engine's image providers as the main window's factory installs them.
        velmora_symbol_image::install(offscreen().engine());
        wallpaper_image_provider::install(offscreen().engine());
        ASSERT_TRUE(offscreen().loadSource(kScene, {{QStringLiteral("host"), QVariant::fromValue(view.get())}}, size))
            << offscreen().errors().join(u'\n').toStdString();
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
        offscreen().grab();
    }
    QQuickItem* find(const char* name) const
    {
        QQuickItem* item = test_support::findVisible(offscreen().window()->contentItem(), QString::fromLatin1(name));
        return item;
    }
    QQuickItem* any(const char* name) const { return offscreen().find(QString::fromLatin1(name)); }
    void click(const char* name)
    {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << name;
        test_support::clickItem(offscreen().window(), item);
        settle();
    }
    // A click on a slider's track at `fraction` of its width.
    void clickSlider(QQuickItem* slider, double fraction)
    {
        ASSERT_TRUE(slider);
        const QPointF at = slider->mapToScene(QPointF(slider->width() * fraction, slider->height() / 2));
        offscreen().click(at);
        settle();
    }
    VelmoraCustomAuroraEditorModel* editor() const
    {
        QQuickItem* item = any("VelmoraCustomAuroraEditor");
        return item ? item->property("model").value<VelmoraCustomAuroraEditorModel*>() : nullptr;
    }
    std::optional<QString> stored(const char* key) const { return stores.standard->string(QString::fromLatin1(key)); }
    VelmoraCustomAuroraProfile storedProfile() const
    {
        return VelmoraCustomAuroraProfile::fromStorageText(stored("customAuroraProfileV1").value_or(QString()));
    }
    void screenshot(const char* name)
    {
        settle();
        EXPECT_FALSE(offscreen().saveScreenshot(QString::fromLatin1(name)).isEmpty()) << name;
    }
    // Types a text into a colour field and ends the editing.
    void typeColor(const char* field, const QString& text)
    {
        QQuickItem* row = find(field);
        ASSERT_TRUE(row) << field;
        QQuickItem* input = test_support::findVisible(row, QStringLiteral("text"));
        ASSERT_TRUE(input);
        input->setProperty("text", text);
        QMetaObject::invokeMethod(input, "editingFinished");
        settle();
    }

    QmlOffscreen& offscreen() const { return *offscreenHolder; }

    test_support::MainWindowStores stores;
    std::unique_ptr<VelmoraMacMainWindowView> view;
    std::unique_ptr<QmlOffscreen> offscreenHolder;
};

TEST_F(AtmosphereSettings, OpensOnTheBackgroundHalfAndAnyOtherTabShowsTheWidgets)
{
    open();
    EXPECT_EQ(view->appearanceTab(), QStringLiteral("Background"));
    EXPECT_TRUE(find("VelmoraAppearanceAtmosphereCard"));
    EXPECT_TRUE(find("VelmoraAtmosphereSettingsControls"));
    EXPECT_FALSE(find("VelmoraAppearanceWidgetHint"));
    EXPECT_FALSE(find("VelmoraAppearanceWidgetColorCard"));
    EXPECT_TRUE(find("VelmoraAppearanceTab.Background")->property("checked").toBool());
    // The wallpaper card follows the atmosphere card, 16 below it, as wide.
    QQuickItem* atmosphereCard = find("VelmoraAppearanceAtmosphereCard");
    QQuickItem* wallpaperCard = find("VelmoraAppearanceWallpaperCard");
    ASSERT_TRUE(wallpaperCard);
    const QRectF above = atmosphereCard->mapRectToScene(QRectF(0, 0, atmosphereCard->width(), atmosphereCard->height()));
    const QRectF below = wallpaperCard->mapRectToScene(QRectF(0, 0, wallpaperCard->width(), wallpaperCard->height()));
    EXPECT_DOUBLE_EQ(below.top(), above.bottom() + 16);
    EXPECT_DOUBLE_EQ(below.width(), above.width());
    EXPECT_TRUE(find("Appearance.Wallpaper.Choose"));
    screenshot("atmosphere_settings_background");

    click("VelmoraAppearanceTab.Widgets");
    EXPECT_EQ(view->appearanceTab(), QStringLiteral("Widgets"));
    EXPECT_FALSE(find("VelmoraAppearanceAtmosphereCard"));
    EXPECT_FALSE(any("VelmoraAppearanceWallpaperCard"));
    EXPECT_TRUE(find("VelmoraAppearanceWidgetHint"));
    EXPECT_TRUE(find("VelmoraAppearanceWidgetColorCard"));
    screenshot("atmosphere_settings_widgets_half");

    for (const char* tab : {"background", "", "Background "}) {
        view->setAppearanceTab(QString::fromLatin1(tab));
        settle();
        EXPECT_FALSE(find("VelmoraAppearanceAtmosphereCard")) << tab;
        EXPECT_TRUE(find("VelmoraAppearanceWidgetHint")) << tab;
    }
    click("VelmoraAppearanceTab.Background");
    EXPECT_TRUE(find("VelmoraAppearanceAtmosphereCard"));
}

// The tab picker's labels keep 4.5:1 against their segments whichever tab is chosen, and while a
// segment is held down.
TEST_F(AtmosphereSettings, TheTabPickersLabelsKeepTheirContrastInEveryState)
{
    open();
    // The main window's dark palette, which the controls take their shades from there.
    VelmoraMainWindowStyle::applyControlPalette(offscreen().window());
    settle();
    QQuickItem* picker = find("VelmoraAppearanceTabPicker");
    ASSERT_TRUE(picker);
    const QColor canvas = VelmoraMainWindowStyle().canvas();
    const auto faults = [&] { return velmora::testing::textsBelowContrast(picker, canvas, 4.5, canvas); };
    const auto send = [&](QEvent::Type type, QQuickItem* item) {
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QMouseEvent event(type, at, at, offscreen().window()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(offscreen().window(), &event);
        settle();
    };
    for (const char* chosen : {"VelmoraAppearanceTab.Background", "VelmoraAppearanceTab.Widgets"}) {
        SCOPED_TRACE(chosen);
        click(chosen);
        ASSERT_TRUE(find(chosen)->property("checked").toBool());
        QStringList found = faults();
        EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
        for (const char* held : {"VelmoraAppearanceTab.Background", "VelmoraAppearanceTab.Widgets"}) {
            QQuickItem* segment = find(held);
            send(QEvent::MouseButtonPress, segment);
            ASSERT_TRUE(segment->property("down").toBool()) << held;
            found = faults();
            EXPECT_TRUE(found.isEmpty()) << held << " held: " << found.join(u'\n').toStdString();
            send(QEvent::MouseButtonRelease, segment);
            click(chosen);
        }
    }
    click("VelmoraAppearanceTab.Background");
    screenshot("atmosphere_settings_tab_picker");
}

TEST_F(AtmosphereSettings, TheEditorsPreviewIsTheSettingsBackgroundDrawnSmall)
{
    open();
    // Before the settings background has a canvas the preview draws nothing and takes no room.
    QQuickItem* scaled = any("VelmoraAppearanceBackgroundPreview");
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->height(), 0);
    EXPECT_EQ(any("CustomAurora.Preview")->height(), 0);
    EXPECT_FALSE(any("CustomAurora.BuiltInPreview")->property("active").toBool());
    EXPECT_FALSE(any("VelmoraScaledBackgroundPreview.Content")->property("active").toBool());
    // A canvas with a side of no size is not a measurement.
    view->setSettingsBackgroundSize(QSizeF(0, 600));
    view->setSettingsBackgroundSize(QSizeF(900, -1));
    EXPECT_EQ(view->settingsBackgroundSize(), QSizeF(0, 0));

    view->setSettingsBackgroundSize(QSizeF(1000, 500));
    settle();
    QQuickItem* preview = find("CustomAurora.Preview");
    ASSERT_TRUE(preview);
    ASSERT_GT(preview->width(), 100);
    EXPECT_DOUBLE_EQ(preview->height(), preview->width() / 2);
    QQuickItem* content = any("VelmoraScaledBackgroundPreview.Content");
    EXPECT_EQ(content->size(), QSizeF(1000, 500));
    EXPECT_DOUBLE_EQ(content->scale(), preview->width() / 1000);
    // The overview's backdrop with the stored appearance: switching the background off there
    // leaves the canvas.
    QQuickItem* backdrop = test_support::findVisible(content, QStringLiteral("VelmoraOverviewBackground"));
    ASSERT_TRUE(backdrop);
    QQuickItem* slot = backdrop->findChild<QQuickItem*>(QStringLiteral("VelmoraOverviewBackground.AtmosphereSlot"));
    ASSERT_TRUE(slot);
    EXPECT_TRUE(slot->property("active").toBool());
    click("Appearance.ShowBackground");
    EXPECT_FALSE(slot->property("active").toBool());
    // A later canvas of no size keeps the one measured.
    view->setSettingsBackgroundSize(QSizeF(0, 0));
    EXPECT_EQ(view->settingsBackgroundSize(), QSizeF(1000, 500));
    screenshot("atmosphere_settings_scaled_preview");

    // The widgets' half keeps nothing of the Background half alive.
    click("VelmoraAppearanceTab.Widgets");
    EXPECT_FALSE(any("VelmoraAppearanceAtmosphereCard"));
    EXPECT_FALSE(any("VelmoraCustomAuroraEditor"));
}

TEST_F(AtmosphereSettings, EachControlWritesItsKeyAtOnce)
{
    open();
    // Nothing stored: the defaults show and nothing is written by showing them.
    EXPECT_TRUE(find("Appearance.ShowBackground")->property("checked").toBool());
    EXPECT_EQ(find("Appearance.VeilValue")->property("text").toString(), QLocale().toString(100) + QLocale().percent());
    EXPECT_TRUE(find("Appearance.Theme.customAurora")->property("checked").toBool());
    EXPECT_TRUE(find("VelmoraCustomAuroraEditor"));
    EXPECT_FALSE(stores.standard->contains(QStringLiteral("auroraEnabled")));
    EXPECT_FALSE(stores.standard->contains(QStringLiteral("atmosphereStyle")));
    EXPECT_FALSE(stores.standard->contains(QStringLiteral("customAuroraProfileV1")));

    click("Appearance.ShowBackground");
    EXPECT_EQ(stores.standard->boolean(QStringLiteral("auroraEnabled")), false);
    EXPECT_FALSE(find("Appearance.ShowBackground")->property("checked").toBool());

    clickSlider(find("Appearance.VeilIntensity"), 0.25);
    const auto veil = stores.standard->doubleValue(QStringLiteral("veilIntensity"));
    ASSERT_TRUE(veil);
    EXPECT_GT(*veil, 0.1);
    EXPECT_LT(*veil, 0.4);
    EXPECT_EQ(find("Appearance.VeilValue")->property("text").toString(),
              QLocale().toString(qRound(*veil * 100)) + QLocale().percent());

    // The theme picker's card stores its style; the holographic weave has nothing to customise
    // and locks the veil while the background shows.
    click("Appearance.Theme.holographic-weave");
    EXPECT_EQ(stored("atmosphereStyle"), QStringLiteral("holographic-weave"));
    EXPECT_TRUE(find("Appearance.Theme.holographic-weave")->property("checked").toBool());
    EXPECT_FALSE(find("Appearance.Theme.customAurora")->property("checked").toBool());
    EXPECT_FALSE(find("VelmoraCustomAuroraEditor"));
    // The background is off at this point, so the veil stays free.
    EXPECT_TRUE(any("Appearance.Veil")->isEnabled());
    click("Appearance.Theme.customAurora");
    EXPECT_EQ(stored("atmosphereStyle"), QStringLiteral("customAurora"));
    EXPECT_TRUE(find("Appearance.Theme.customAurora")->property("checked").toBool());
    EXPECT_TRUE(find("VelmoraCustomAuroraEditor"));

    // The editor's switches write their keys; with the background off they are disabled.
    editor()->setGroupExpanded(QStringLiteral("motionAppearance"), true);
    editor()->setGroupExpanded(QStringLiteral("reactiveColors"), true);
    settle();
    EXPECT_EQ(stores.standard->boolean(QStringLiteral("customAuroraMotionAppearanceExpanded")), true);
    EXPECT_FALSE(find("CustomAurora.ActivityMotion")->isEnabled());
    EXPECT_FALSE(find("CustomAurora.UsagePaceColor")->isEnabled());
    click("Appearance.ShowBackground");
    EXPECT_EQ(stores.standard->boolean(QStringLiteral("auroraEnabled")), true);
    ASSERT_TRUE(find("CustomAurora.ActivityMotion")->isEnabled());
    click("CustomAurora.ActivityMotion");
    EXPECT_EQ(stores.standard->boolean(QStringLiteral("auroraActivityMotionEnabled")), false);
    click("CustomAurora.UsagePaceColor");
    EXPECT_EQ(stores.standard->boolean(QStringLiteral("auroraUsagePaceColorEnabled")), false);

    // A slider writes the whole profile's storage text.
    QQuickItem* brightness = find("CustomAurora.Slider.intensity");
    ASSERT_TRUE(brightness);
    clickSlider(test_support::findVisible(brightness, QStringLiteral("slider")), 0.9);
    const VelmoraCustomAuroraProfile profile = storedProfile();
    EXPECT_GT(profile.intensity, 100);
    EXPECT_LE(profile.intensity, 120);
    EXPECT_EQ(stored("customAuroraProfileV1"), profile.storageText());
    EXPECT_EQ(test_support::findVisible(brightness, QStringLiteral("valueText"))->property("text").toString(),
              percentText(profile.intensity));
    screenshot("atmosphere_settings_motion_group");

    // The daylight-aware switch is not part of this page.
    EXPECT_FALSE(find("Appearance.CircadianAllowance"));
}

TEST_F(AtmosphereSettings, UnreadableStoredTextsShowTheirDefaultsAndStayUntilTheUserChangesThem)
{
    struct Case {
        const char* style;
        const char* framing;
        const char* profile;
    };
    const Case cases[] = {
        {"polarVeil", "Square", "not json"},
        {"flywheel", "websitewide", "{\"version\":7}"},
        {"signalBloom", "", "[]"},
        {"lava-lamp-9", "banner ", "{\"version\":2,\"intensity\":\"bright\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        ASSERT_TRUE(stores.standard->set(QStringLiteral("atmosphereStyle"), QString::fromLatin1(c.style)));
        ASSERT_TRUE(stores.standard->set(QStringLiteral("auroraFraming"), QString::fromLatin1(c.framing)));
        ASSERT_TRUE(stores.standard->set(QStringLiteral("customAuroraProfileV1"), QString::fromLatin1(c.profile)));
        ASSERT_TRUE(stores.standard->set(QStringLiteral("veilIntensity"), 2.5));
        open();
        EXPECT_TRUE(find("Appearance.Theme.customAurora")->property("checked").toBool());
        ASSERT_TRUE(find("VelmoraCustomAuroraEditor"));
        EXPECT_EQ(editor()->previewFraming(), QStringLiteral("device"));
        EXPECT_EQ(editor()->profile(), VelmoraCustomAuroraProfile::defaultProfile());
        EXPECT_EQ(editor()->selectedStartingPointIndex(), 0);
        EXPECT_FALSE(editor()->canReset());
        EXPECT_EQ(find("Appearance.VeilValue")->property("text").toString(), QLocale().toString(100) + QLocale().percent());
        EXPECT_DOUBLE_EQ(find("Appearance.VeilIntensity")->property("value").toDouble(), 1.0);
        // Showing them rewrote nothing.
        EXPECT_EQ(stored("atmosphereStyle"), QString::fromLatin1(c.style));
        EXPECT_EQ(stored("auroraFraming"), QString::fromLatin1(c.framing));
        EXPECT_EQ(stored("customAuroraProfileV1"), QString::fromLatin1(c.profile));
        EXPECT_EQ(stores.standard->doubleValue(QStringLiteral("veilIntensity")), 2.5);

        // The veil is rewritten only by the veil, within 0...1; the other texts stay.
        clickSlider(find("Appearance.VeilIntensity"), 0.5);
        const double veil = stores.standard->doubleValue(QStringLiteral("veilIntensity")).value_or(-1);
        EXPECT_GE(veil, 0.0);
        EXPECT_LE(veil, 1.0);
        EXPECT_EQ(stored("customAuroraProfileV1"), QString::fromLatin1(c.profile));
        EXPECT_EQ(stored("atmosphereStyle"), QString::fromLatin1(c.style));
        // An edit of the aurora writes a readable profile; picking a style writes the style.
        click("CustomAurora.NewPattern");
        EXPECT_NE(stored("customAuroraProfileV1"), QString::fromLatin1(c.profile));
        EXPECT_EQ(storedProfile().seed, std::fmod(VelmoraCustomAuroraProfile::defaultProfile().seed + 137, 1000));
        EXPECT_EQ(stored("atmosphereStyle"), QString::fromLatin1(c.style));
        click("Appearance.Theme.customAurora");
        EXPECT_EQ(stored("atmosphereStyle"), QStringLiteral("customAurora"));
        EXPECT_EQ(stored("auroraFraming"), QString::fromLatin1(c.framing));
        if (c.style == std::string("polarVeil"))
            screenshot("atmosphere_settings_unreadable_texts");
    }
}

TEST_F(AtmosphereSettings, TheVeilIsDisabledOnlyWhileTheHolographicWeaveIsShown)
{
    ASSERT_TRUE(stores.standard->set(QStringLiteral("atmosphereStyle"), QStringLiteral("holographic-weave")));
    open();
    // The weave is stored and shown as such; it has no editor and the veil is locked while it
    // shows.
    VelmoraAtmosphereSettingsControlsModel model;
    model.setSettings(view.get());
    EXPECT_EQ(model.selectedStyle(), QStringLiteral("holographic-weave"));
    EXPECT_FALSE(find("VelmoraCustomAuroraEditor"));
    EXPECT_FALSE(any("Appearance.Veil")->isEnabled());
    click("Appearance.ShowBackground");
    EXPECT_TRUE(any("Appearance.Veil")->isEnabled());
    EXPECT_TRUE(model.veilEnabled());
}

TEST_F(AtmosphereSettings, WholeProfileChangesOfferOneUndoAndManualEditsDropIt)
{
    open();
    VelmoraCustomAuroraEditorModel* e = editor();
    ASSERT_TRUE(e);
    // The Payday look: the picker lists no "Custom" and Reset is disabled.
    EXPECT_EQ(e->startingPoints().size(), 4);
    EXPECT_FALSE(find("CustomAurora.Status"));

    QQuickItem* picker = find("CustomAurora.StartingPoint");
    ASSERT_TRUE(picker);
    QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 1));
    settle();
    EXPECT_EQ(storedProfile(), VelmoraCustomAuroraProfile::fromStartingPoint(VelmoraCustomAuroraStartingPoint::tide));
    EXPECT_EQ(picker->property("currentIndex").toInt(), 1);
    const QString tideTitle = title(VelmoraCustomAuroraStartingPoint::tide);
    EXPECT_EQ(picker->property("displayText").toString(), tideTitle);
    ASSERT_TRUE(find("CustomAurora.Status"));
    EXPECT_EQ(find("CustomAurora.StatusText")->property("text").toString(), QStringLiteral("Started from ") + tideTitle);

    click("CustomAurora.NewPattern");
    const VelmoraCustomAuroraProfile between = storedProfile();
    EXPECT_EQ(between.seed, std::fmod(VelmoraCustomAuroraProfile::fromStartingPoint(VelmoraCustomAuroraStartingPoint::tide).seed + 137, 1000));
    EXPECT_EQ(find("CustomAurora.StatusText")->property("text").toString(), QStringLiteral("New pattern applied"));
    // No longer a starting point's look: "Custom" comes first and is shown.
    EXPECT_EQ(e->startingPoints().size(), 5);
    EXPECT_EQ(picker->property("displayText").toString(), QStringLiteral("Custom"));
    screenshot("atmosphere_settings_editor_status");

    // Undo goes back one change only.
    click("CustomAurora.Undo");
    EXPECT_EQ(storedProfile(), VelmoraCustomAuroraProfile::fromStartingPoint(VelmoraCustomAuroraStartingPoint::tide));
    EXPECT_FALSE(find("CustomAurora.Status"));

    // Reset from the options menu, then a manual edit hides the status for good.
    click("CustomAurora.Options");
    ASSERT_TRUE(find("CustomAurora.Reset"));
    EXPECT_TRUE(find("CustomAurora.Reset")->isEnabled());
    click("CustomAurora.Reset");
    EXPECT_EQ(storedProfile(), VelmoraCustomAuroraProfile::defaultProfile());
    EXPECT_EQ(find("CustomAurora.StatusText")->property("text").toString(), QStringLiteral("Aurora reset"));
    // Back on the exact Payday profile, Reset is disabled (the menu's items exist while it is open).
    EXPECT_FALSE(e->canReset());
    click("CustomAurora.Options");
    ASSERT_TRUE(find("CustomAurora.Reset"));
    EXPECT_FALSE(find("CustomAurora.Reset")->isEnabled());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(offscreen().window(), &escape);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(offscreen().window(), &release);
    settle();
    EXPECT_FALSE(find("CustomAurora.Reset"));
    e->setGroupExpanded(QStringLiteral("advanced"), true);
    settle();
    QQuickItem* waviness = find("CustomAurora.Slider.waviness");
    ASSERT_TRUE(waviness);
    clickSlider(test_support::findVisible(waviness, QStringLiteral("slider")), 0.1);
    EXPECT_FALSE(find("CustomAurora.Status"));
    EXPECT_LT(storedProfile().waviness, VelmoraCustomAuroraProfile::defaultProfile().waviness);
    EXPECT_TRUE(e->canReset());
    // The advanced group is view state: not stored.
    EXPECT_FALSE(stores.standard->contains(QStringLiteral("customAuroraAdvancedExpanded")));
    screenshot("atmosphere_settings_advanced_group");
}

TEST_F(AtmosphereSettings, PalettePresetsPageAndApplyWhileTypedColoursAreCheckedFirst)
{
    open();
    VelmoraCustomAuroraEditorModel* e = editor();
    ASSERT_TRUE(e);
    click("CustomAurora.Colors");
    e->setGroupExpanded(QStringLiteral("colors"), true);
    settle();
    EXPECT_EQ(stores.standard->boolean(QStringLiteral("customAuroraColorsExpanded")), true);
    ASSERT_TRUE(find("CustomAurora.PresetGrid"));
    EXPECT_EQ(find("CustomAurora.PresetPage")->property("text").toString(), QStringLiteral("1 of 4"));
    EXPECT_FALSE(find("CustomAurora.PreviousPresets")->isEnabled());
    EXPECT_TRUE(find("CustomAurora.Preset.payday"));
    for (int i = 0; i < 3; ++i)
        click("CustomAurora.NextPresets");
    EXPECT_EQ(find("CustomAurora.PresetPage")->property("text").toString(), QStringLiteral("4 of 4"));
    EXPECT_FALSE(find("CustomAurora.NextPresets")->isEnabled());
    EXPECT_FALSE(find("CustomAurora.Preset.payday"));
    ASSERT_TRUE(find("CustomAurora.Preset.silverMist"));
    const VelmoraCustomAuroraProfile before = storedProfile();

    click("CustomAurora.Preset.silverMist");
    const VelmoraCustomAuroraProfile after = storedProfile();
    EXPECT_EQ(after.palette(), presetPalette(VelmoraCustomAuroraPalettePreset::silverMist));
    // Shape and motion stay.
    EXPECT_EQ(after.intensity, before.intensity);
    EXPECT_EQ(after.waviness, before.waviness);
    EXPECT_EQ(find("CustomAurora.StatusText")->property("text").toString(),
              title(VelmoraCustomAuroraPalettePreset::silverMist) + QStringLiteral(" colors applied"));
    EXPECT_TRUE(entryOf(find("CustomAurora.Preset.silverMist")).value(QStringLiteral("isSelected")).toBool());
    screenshot("atmosphere_settings_presets_last_page");

    // A typed text that is no colour is refused with the message, and nothing is written.
    const QString text = stored("customAuroraProfileV1").value_or(QString());
    for (const char* bad : {"#12345", "##123456", "12345g", "red", ""}) {
        SCOPED_TRACE(bad);
        typeColor("CustomAurora.Color.colorA", QString::fromLatin1(bad));
        EXPECT_EQ(stored("customAuroraProfileV1"), text);
        ASSERT_TRUE(find("CustomAurora.ColorEntryMessage"));
        EXPECT_EQ(find("CustomAurora.ColorEntryMessage")->property("text").toString(),
                  QStringLiteral("Enter a color as # followed by six hexadecimal digits, such as #3fd8a2."));
        EXPECT_EQ(test_support::findVisible(find("CustomAurora.Color.colorA"), QStringLiteral("text"))->property("text"),
                  after.colorA);
        // The undo point survives a refused text.
        EXPECT_TRUE(find("CustomAurora.Status"));
    }
    // The message reads in its error colour over whatever shows through the card.
    {
        const QStringList faults = testing::unreadableOverBackdrops(
            find("VelmoraAppearanceAtmosphereCard"), testing::Placement::inCard,
            {QStringLiteral("CustomAurora.ColorEntryMessage")});
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
    screenshot("atmosphere_settings_refused_colour");

    // A colour is stored at once (without its "#" or in capitals too), the status goes and the
    // message with it.
    typeColor("CustomAurora.Color.colorA", QStringLiteral("3FD8A2"));
    EXPECT_EQ(storedProfile().colorA, QStringLiteral("#3fd8a2"));
    EXPECT_FALSE(find("CustomAurora.ColorEntryMessage"));
    EXPECT_FALSE(find("CustomAurora.Status"));
    EXPECT_FALSE(entryOf(find("CustomAurora.Preset.silverMist")).value(QStringLiteral("isSelected")).toBool());
    EXPECT_EQ(entryOf(find("CustomAurora.Color.colorA")).value(QStringLiteral("color")).value<QColor>(),
              QColor(0x3f, 0xd8, 0xa2));
}

TEST_F(AtmosphereSettings, SavedProfilesAreOfferedOnlyForAReadableNonEmptyList)
{
    struct Case {
        QString list;
        bool shows;
    };
    auto tide = VelmoraCustomAuroraProfile::fromStartingPoint(VelmoraCustomAuroraStartingPoint::tide);
    tide.intensity = 66;
    const QString entries = QString::fromUtf8(
        QJsonDocument(QJsonArray{tide.storageText(), QStringLiteral("not a profile"),
                                 VelmoraCustomAuroraProfile::fromStartingPoint(VelmoraCustomAuroraStartingPoint::ember).storageText()})
            .toJson(QJsonDocument::Compact));
    const Case cases[] = {
        {QStringLiteral("[]"), false},
        {QString(), false},
        {QStringLiteral("{\"a\":1}"), false},
        {QStringLiteral("[1,2]"), false},
        {entries, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list.toStdString());
        ASSERT_TRUE(stores.standard->set(QString::fromLatin1(kSavedAuroraProfilesKey), c.list));
        open();
        EXPECT_EQ(bool(find("CustomAurora.SavedProfiles")), c.shows);
        EXPECT_EQ(bool(find("CustomAurora.SavedProfilesCaption")), c.shows);
        if (!c.shows) {
                continue;
        }
        click("CustomAurora.SavedProfiles");
        ASSERT_TRUE(find("CustomAurora.SavedProfile.2"));
        EXPECT_EQ(find("CustomAurora.SavedProfile.0")->property("text").toString(), QStringLiteral("Custom profile 1"));
        EXPECT_EQ(find("CustomAurora.SavedProfile.2")->property("text").toString(), QStringLiteral("Custom profile 3"));
        screenshot("atmosphere_settings_saved_profiles_menu");
        click("CustomAurora.SavedProfile.0");
        EXPECT_EQ(storedProfile(), VelmoraCustomAuroraProfile::sanitizing(tide));
        EXPECT_EQ(find("CustomAurora.StatusText")->property("text").toString(), QStringLiteral("Restored saved custom profile 1"));
        // An entry that cannot be read restores the Payday look and still names its place.
        click("CustomAurora.SavedProfiles");
        click("CustomAurora.SavedProfile.1");
        EXPECT_EQ(storedProfile(), VelmoraCustomAuroraProfile::defaultProfile());
        EXPECT_EQ(find("CustomAurora.StatusText")->property("text").toString(), QStringLiteral("Restored saved custom profile 2"));
        // The list itself is never changed by the editor.
        EXPECT_EQ(stores.standard->string(QString::fromLatin1(kSavedAuroraProfilesKey)), c.list);
    }
}

TEST(CustomAuroraValueTexts, SpeedAndPresetColumns)
{
    EXPECT_EQ(VelmoraCustomAuroraEditorModel::speedText(5, QLocale(QLocale::English)), QStringLiteral("5.0×"));
    EXPECT_EQ(VelmoraCustomAuroraEditorModel::speedText(0.44, QLocale(QLocale::English)), QStringLiteral("0.4×"));
    EXPECT_EQ(VelmoraCustomAuroraEditorModel::speedText(1.5, QLocale(QLocale::German)), QStringLiteral("1,5×"));
    test_support::MainWindowStores stores;
    VelmoraCustomAuroraEditorModel model(stores.standard);
    const std::pair<double, int> columns[] = {{0, 1}, {125, 1}, {126, 1}, {259, 1}, {260, 2}, {520, 3}, {NAN, 1}};
    for (const auto& [width, count] : columns)
        EXPECT_EQ(model.presetColumns(width), count) << width;
}

// The application's file chooser while it is shown.
QFileDialog* shownChooser()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget);
            dialog && dialog->isVisible() && dialog->objectName() == QStringLiteral("velmoraFolderPanel"))
            return dialog;
    }
    return nullptr;
}

// The Background half over a home of its own, where the main window's wallpaper store keeps its
// photo.
class AppearanceWallpaper : public AtmosphereSettings {
protected:
    VelmoraWallpaperStore* store() const { return qobject_cast<VelmoraWallpaperStore*>(view->wallpaperStoreObject()); }
    QString text(const char* name) const { return find(name) ? find(name)->property("text").toString() : QString(); }
    // A photo of a red left half and a blue right half, as a file of the home.
    QString writePhoto(const char* name, const char* format)
    {
        QImage image(480, 240, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.fillRect(0, 0, 240, 240, QColor(0xd0, 0x20, 0x20));
        painter.fillRect(240, 0, 240, 240, QColor(0x20, 0x40, 0xd0));
        painter.end();
        const QString path = home.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    // Waits for the import that runs, then for the preview's picture.
    void awaitImport()
    {
        ASSERT_TRUE(testing::runEventLoopUntil([&] { return !store()->isImporting(); }, std::chrono::seconds(30)))
            << "the import did not come back";
        settle();
        if (store()->hasImage()) {
            EXPECT_TRUE(testing::runEventLoopUntil([&] {
                QQuickItem* image = find("Appearance.Wallpaper.Image");
                return image && image->property("status").toInt() == 1;
            })) << "the preview's picture did not load";
        }
        settle();
    }
    void TearDown() override
    {
        if (QFileDialog* dialog = shownChooser())
            dialog->reject();
    }

    testing::TempHome home;
};

TEST_F(AppearanceWallpaper, WithoutAPhotoTheCardOffersToChooseOne)
{
    open();
    ASSERT_TRUE(store());
    EXPECT_FALSE(store()->hasImage());
    EXPECT_EQ(text("Appearance.Wallpaper.Heading"), QStringLiteral("Wallpaper"));
    EXPECT_EQ(text("Appearance.Wallpaper.Choose"), QStringLiteral("Choose image…"));
    EXPECT_TRUE(find("Appearance.Wallpaper.Choose")->isEnabled());
    for (const char* hidden : {"Appearance.Wallpaper.Preview", "Appearance.Wallpaper.ShowTheme", "Appearance.Wallpaper.Intensity",
                               "Appearance.Wallpaper.Remove", "Appearance.Wallpaper.Progress", "Appearance.Wallpaper.Message"})
        EXPECT_FALSE(find(hidden)) << hidden;
    EXPECT_EQ(text("Appearance.Wallpaper.Footnote"), QStringLiteral("Saved privately on this computer. Removing it restores your theme."));
    // Everything of the card lies inside its chrome.
    QQuickItem* card = find("VelmoraAppearanceWallpaperCard");
    const QRectF chrome = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    for (const char* name : {"Appearance.Wallpaper.Choose", "Appearance.Wallpaper.Footnote"}) {
        QQuickItem* item = find(name);
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        EXPECT_TRUE(chrome.adjusted(31, 31, -31, -31).contains(rect)) << name;
    }
    screenshot("appearance_page_wallpaper_none");
}

TEST_F(AppearanceWallpaper, APhotoChosenThroughTheCardIsTheMainWindowsWallpaper)
{
    const QString photo = writePhoto("holiday.png", "PNG");
    open();
    ASSERT_TRUE(store());
    click("Appearance.Wallpaper.Choose");
    // The card's chooser is up, and the view knows it.
    QFileDialog* chooser = shownChooser();
    ASSERT_TRUE(chooser) << "no file chooser is shown";
    EXPECT_TRUE(view->showsWallpaperPicker());
    auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setText(photo);
    static_cast<QDialog*>(chooser)->accept();
    // The chosen file reaches the store (at once or from the event loop), which prepares it.
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return store()->isImporting() || !store()->userMessage().isEmpty(); }))
        << "the chosen photo never reached the store";
    EXPECT_FALSE(view->showsWallpaperPicker());
    awaitImport();

    // The store of the main window holds it, in its folder of the home.
    EXPECT_TRUE(store()->hasWallpaper());
    EXPECT_TRUE(QFile::exists(store()->canonicalFilePath()));
    EXPECT_TRUE(store()->canonicalFilePath().startsWith(home.path())) << store()->canonicalFilePath().toStdString();
    EXPECT_TRUE(stores.standard->contains(QString::fromLatin1(VelmoraWallpaperStore::metadataKey)));
    EXPECT_EQ(text("Appearance.Wallpaper.Choose"), QStringLiteral("Replace image…"));
    for (const char* shown : {"Appearance.Wallpaper.Preview", "Appearance.Wallpaper.ShowTheme", "Appearance.Wallpaper.Remove",
                              "Appearance.Wallpaper.Message"})
        EXPECT_TRUE(find(shown)) << shown;
    EXPECT_EQ(text("Appearance.Wallpaper.Message"), QStringLiteral("Wallpaper saved on this device."));
    EXPECT_FALSE(find("Appearance.Wallpaper.Progress"));
    // The overlay is on with its intensity row; with the background off the row is disabled.
    ASSERT_TRUE(find("Appearance.Wallpaper.ShowTheme")->property("checked").toBool());
    ASSERT_TRUE(find("Appearance.Wallpaper.Intensity"));
    EXPECT_TRUE(find("Appearance.Wallpaper.Intensity")->isEnabled());
    // The preview shows the photo: red on the left, blue on the right.
    QQuickItem* preview = find("Appearance.Wallpaper.Preview");
    const QRectF area = preview->mapRectToScene(QRectF(0, 0, preview->width(), preview->height()));
    const QImage frame = offscreen().grab();
    const QColor left = frame.pixelColor(QPointF(area.left() + area.width() * 0.25, area.center().y()).toPoint());
    const QColor right = frame.pixelColor(QPointF(area.left() + area.width() * 0.75, area.center().y()).toPoint());
    EXPECT_GT(left.red(), 150) << left.name().toStdString();
    EXPECT_LT(left.blue(), 100) << left.name().toStdString();
    EXPECT_GT(right.blue(), 150) << right.name().toStdString();
    EXPECT_LT(right.red(), 100) << right.name().toStdString();
    screenshot("appearance_page_wallpaper_photo");

    click("Appearance.ShowBackground");
    EXPECT_FALSE(find("Appearance.Wallpaper.Intensity")->isEnabled());
    click("Appearance.Wallpaper.ShowTheme");
    EXPECT_FALSE(store()->overlayEnabled());
    EXPECT_FALSE(find("Appearance.Wallpaper.Intensity"));
    screenshot("appearance_page_wallpaper_photo_no_overlay");

    // The import lives in the main window's store, so the half made again shows the same photo.
    click("VelmoraAppearanceTab.Widgets");
    click("VelmoraAppearanceTab.Background");
    EXPECT_EQ(text("Appearance.Wallpaper.Choose"), QStringLiteral("Replace image…"));
    EXPECT_TRUE(find("Appearance.Wallpaper.Preview"));

    // Removing it returns the card to its first state and deletes the file.
    click("Appearance.Wallpaper.Remove");
    EXPECT_FALSE(store()->hasImage());
    EXPECT_FALSE(QFile::exists(store()->canonicalFilePath()));
    EXPECT_EQ(text("Appearance.Wallpaper.Choose"), QStringLiteral("Choose image…"));
    EXPECT_FALSE(find("Appearance.Wallpaper.Preview"));
    EXPECT_FALSE(find("Appearance.Wallpaper.Remove"));
    EXPECT_EQ(text("Appearance.Wallpaper.Message"),
              QStringLiteral("Wallpaper removed. Your existing atmosphere setting is active again."));
}

TEST_F(AppearanceWallpaper, APhotoChosenAfterLeavingTheHalfIsStillImported)
{
    const QString photo = writePhoto("later.png", "PNG");
    open();
    click("Appearance.Wallpaper.Choose");
    QFileDialog* chooser = shownChooser();
    ASSERT_TRUE(chooser) << "no file chooser is shown";
    // The chooser does not block the window: the user goes to the widgets' half, which takes the
    // card away, and picks the photo there.
    click("VelmoraAppearanceTab.Widgets");
    ASSERT_FALSE(any("VelmoraAppearanceWallpaperCard"));
    auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setText(photo);
    static_cast<QDialog*>(chooser)->accept();
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return store()->isImporting() || !store()->userMessage().isEmpty(); }))
        << "the photo chosen after the card went was dropped";
    EXPECT_FALSE(view->showsWallpaperPicker());
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return !store()->isImporting(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(store()->hasWallpaper());
    click("VelmoraAppearanceTab.Background");
    awaitImport();
    EXPECT_EQ(text("Appearance.Wallpaper.Choose"), QStringLiteral("Replace image…"));
    EXPECT_TRUE(find("Appearance.Wallpaper.Preview"));
}

TEST_F(AppearanceWallpaper, AnUnreadableFileShowsTheErrorAndKeepsThePhoto)
{
    const QString photo = writePhoto("first.jpg", "JPEG");
    const QString broken = home.filePath(QStringLiteral("broken.png"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG\r\n\x1a\n not a picture");
    }
    open();
    QMetaObject::invokeMethod(store(), "importWallpaper", Q_ARG(QString, photo));
    awaitImport();
    ASSERT_TRUE(store()->hasWallpaper());
    const QByteArray kept = [&] {
        QFile file(store()->canonicalFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(kept.isEmpty());
    QMetaObject::invokeMethod(store(), "importWallpaper", Q_ARG(QString, broken));
    awaitImport();
    EXPECT_TRUE(store()->messageIsError());
    ASSERT_TRUE(find("Appearance.Wallpaper.Message"));
    EXPECT_EQ(text("Appearance.Wallpaper.Message"), store()->userMessage());
    EXPECT_EQ(find("Appearance.Wallpaper.Message")->property("color").value<QColor>(),
              VelmoraMainWindowStyle().messageColorFor(QStringLiteral("error")));
    // The previous photo stays, on disk and on the card.
    EXPECT_TRUE(find("Appearance.Wallpaper.Preview"));
    EXPECT_EQ(text("Appearance.Wallpaper.Choose"), QStringLiteral("Replace image…"));
    QFile file(store()->canonicalFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kept);
    screenshot("appearance_page_wallpaper_refused");
}

// Started by the next test on the OpenGL scene graph: the editor's own preview of the custom
// aurora changes on screen when the brightness is edited.
TEST_F(AtmosphereSettings, DISABLED_ThePreviewFrameChangesWithAnEdit)
{
    open(QSize(552, 1500));
    ASSERT_NE(offscreen().window()->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    VelmoraCustomAuroraEditorModel* e = editor();
    ASSERT_TRUE(e);
    // The page's preview is the settings background drawn small, once its canvas is measured.
    view->setSettingsBackgroundSize(QSizeF(1000, 500));
    settle();
    QQuickItem* preview = find("CustomAurora.Preview");
    ASSERT_TRUE(preview);
    const QRectF area = preview->mapRectToScene(QRectF(0, 0, preview->width(), preview->height()));
    // The motion clock is held still by reading both frames at once after the edit settles.
    e->setValue(int(VelmoraCustomAuroraEditor::NumberField::intensity), 30);
    settle();
    const QImage dim = offscreen().grab().copy(area.toRect());
    e->setValue(int(VelmoraCustomAuroraEditor::NumberField::intensity), 120);
    settle();
    const QImage bright = offscreen().grab().copy(area.toRect());
    EXPECT_EQ(storedProfile().intensity, 120);
    double sumDim = 0, sumBright = 0, difference = 0;
    for (int y = 0; y < dim.height(); ++y) {
        for (int x = 0; x < dim.width(); ++x) {
            const QColor p = dim.pixelColor(x, y), q = bright.pixelColor(x, y);
            sumDim += p.red() + p.green() + p.blue();
            sumBright += q.red() + q.green() + q.blue();
            difference += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
        }
    }
    const double pixels = 3.0 * dim.width() * dim.height();
    std::printf("velmora-aurora-preview: dim %.1f bright %.1f difference %.1f\n", sumDim / pixels, sumBright / pixels,
                difference / pixels);
    std::fflush(stdout);
    EXPECT_GT(difference / pixels, 2);
    EXPECT_GT(sumBright, sumDim * 1.3);
    screenshot("atmosphere_settings_preview_bright");
    const QString dimPath = offscreen().saveScreenshot(QStringLiteral("atmosphere_settings_preview_dim"));
    EXPECT_TRUE(dim.save(dimPath));
}

TEST(AtmosphereSettingsOpenGl, ThePreviewFrameChangesWithAnEdit)
{
    testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << "The OpenGL scene graph is not tested: " << display.problem.toStdString();
    const auto run = testing::runSelf(QStringLiteral("AtmosphereSettings.DISABLED_ThePreviewFrameChangesWithAnEdit"),
                                      display.openGlEnvironment());
    std::printf("%s\n", run.output.toLocal8Bit().constData());
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("velmora-aurora-preview"))) << run.output.toStdString();
}

} // namespace
} // namespace velmora
