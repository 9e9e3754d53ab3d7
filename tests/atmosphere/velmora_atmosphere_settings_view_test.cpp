// The appearance settings block and the custom aurora editor on screen, over a host that keeps
// the stored values as properties and a defaults file of their own: each control writes its
// setting, unreadable stored texts show as their defaults and stay until changed, the editor
// refuses a typed text that is no colour and keeps the last one, and whole-profile changes offer
// one undo. A frame of the editor's preview after an edit differs from the one before, on the
// OpenGL scene graph under Xvfb. Screenshots go to the build's screenshots folder.

#include "VelmoraRelay/atmosphere/velmora_custom_aurora_editor_model.h"
#include "VelmoraRelay/atmosphere/velmora_custom_aurora_profile.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/shader_views/velmora_shader_theme_library.h"

#include "support/qml_offscreen.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QJSValue>
#include <QLocale>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <memory>

namespace velmora {
namespace {

using testing::QmlOffscreen;

// The stored appearance settings as the main window's view offers them (empty texts read as
// "nothing stored", as the view reports them).
class Host : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool atmosphereEnabled MEMBER atmosphereEnabled NOTIFY changed)
    Q_PROPERTY(QString atmosphereStyleRawValue MEMBER atmosphereStyleRawValue NOTIFY changed)
    Q_PROPERTY(QString auroraFramingRawValue MEMBER auroraFramingRawValue NOTIFY changed)
    Q_PROPERTY(QString customAuroraProfileRawValue MEMBER customAuroraProfileRawValue NOTIFY changed)
    Q_PROPERTY(QString shaderLibraryProfileRawValue MEMBER shaderLibraryProfileRawValue NOTIFY changed)
    Q_PROPERTY(bool auroraActivityMotionEnabled MEMBER auroraActivityMotionEnabled NOTIFY changed)
    Q_PROPERTY(bool auroraUsagePaceColorEnabled MEMBER auroraUsagePaceColorEnabled NOTIFY changed)
    Q_PROPERTY(bool circadianAllowanceEnabled MEMBER circadianAllowanceEnabled NOTIFY changed)
    Q_PROPERTY(double veilIntensity MEMBER veilIntensity NOTIFY changed)

public:
    // MEMBER properties without a WRITE function: a write from QML changes the field and emits
    // changed if the value differs. An assignment from C++ is silent, so a test that changes a
    // field after the scene is loaded must emit changed itself.
    bool atmosphereEnabled = true;
    QString atmosphereStyleRawValue = QStringLiteral("customAurora");
    QString auroraFramingRawValue = QStringLiteral("device");
    // Starts as a null string, which lets a test tell "nothing was written" from "the default
    // profile was written".
    QString customAuroraProfileRawValue;
    QString shaderLibraryProfileRawValue = QStringLiteral("{}");
    bool auroraActivityMotionEnabled = true;
    bool auroraUsagePaceColorEnabled = true;
    bool circadianAllowanceEnabled = false;
    double veilIntensity = 1.0;

signals:
    // One signal serves all the properties, so a change of one setting makes the bindings on the
    // others evaluate again too.
    void changed();
};

// The palette the controls are drawn in, as the main window's style gives it.
class Style : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor divider READ divider CONSTANT)

public:
    QColor text() const { return QColor(0xf2, 0xf2, 0xf7); }
    QColor secondaryText() const { return QColor(0xae, 0xae, 0xb2); }
    QColor accent() const { return QColor(0x0a, 0x84, 0xff); }
    QColor divider() const { return QColor(0x48, 0x48, 0x4a); }
    // Invokable because the controls pass an argument: a disabled control gets a dimmer grey here
    // and an opacity of 0.4 below.
    Q_INVOKABLE QColor controlText(bool enabled) const { return enabled ? text() : QColor(0x63, 0x63, 0x66); }
    Q_INVOKABLE double enabledOpacity(bool enabled) const { return enabled ? 1 : 0.4; }
    Q_INVOKABLE QColor messageColorFor(const QString&) const { return QColor(0xff, 0x45, 0x3a); }
};

// Both required properties must be given when the scene is loaded, under exactly these names, or
// the root item is not created. The block spans x 16 to 536, which leaves 16 on each side of a
// window 552 wide; the preset test checks against these numbers.
constexpr char kSettingsScene[] = R"(
import QtQuick
import Velmora.Atmosphere
Rectangle {
    required property QtObject host
    required property QtObject appearanceStyle
    color: "#1c1c1e"
    VelmoraAtmosphereSettingsControls {
        x: 16
        y: 16
        width: 520
        settings: host
        style: appearanceStyle
    }
}
)";

// Returns an item's "entry" property as a map. A null item gives an empty map, in which every
// lookup yields an invalid value that reads as false.
QVariantMap entryOf(QQuickItem* item)
{
    const QVariant value = item ? item->property("entry") : QVariant();
    // A JavaScript object held in a QML var property can arrive wrapped in a QJSValue, which toMap
    // on the variant does not unpack, so it is converted first.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant().toMap();
    return value.toMap();
}

// The first visible item of a name below `item`, popups included from the content item.
QQuickItem* findVisible(QQuickItem* item, const QString& name)
{
    // Accepting null lets calls be nested: a search inside an item that was not found simply finds
    // nothing.
    if (!item)
        return nullptr;
    // isVisible also takes the ancestors into account, so an item in a closed group does not match
    // even if its own flag is set. A hidden item of the right name does not end the search.
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findVisible(child, name))
            return found;
    }
    return nullptr;
}

// Runs the settings block in an offscreen window against the fixture's host, style and defaults
// file. A test may set the host's fields first, then calls open, and after that finds, clicks and
// reads items by object name.
class AtmosphereSettingsView : public ::testing::Test {
protected:
    static void SetUpTestSuite() { installShaderThemeLibrary(); }
    AtmosphereSettingsView()
        : defaults(std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json"))))
    {
        // The override comes before open, so the scene reads its defaults from this store. The
        // language is fixed to English because the tests compare whole English texts.
        DefaultsStore::overrideStandard(defaults);
        (void)defaults->set(QStringLiteral("appLanguage"), QStringLiteral("en"));
    }
    ~AtmosphereSettingsView() override
    {
        // The scene goes first, while the host, the style and the overriding store it may use are
        // still there. Only then is the override withdrawn, so that it does not reach into later
        // tests.
        offscreenHolder.reset();
        DefaultsStore::overrideStandard(nullptr);
    }

    // Tall enough for the theme picker's six rows above the editor with its groups open.
    void open(QSize size = QSize(552, 2800))
    {
        // The symbol images are installed on the engine before the source is loaded, because items
        // may ask for an image as soon as they are created.
        offscreenHolder = std::make_unique<QmlOffscreen>();
        velmora_symbol_image::install(offscreen().engine());
        // The ASSERT macros need a function that returns void and leave only that function, which
        // is why the helpers that use them return nothing.
        ASSERT_TRUE(offscreen().loadSource(kSettingsScene, {{QStringLiteral("host"), QVariant::fromValue<QObject*>(&host)},
                                                    {QStringLiteral("appearanceStyle"), QVariant::fromValue<QObject*>(&style)}},
                                           size))
            << offscreen().errors().join(u'\n').toStdString();
        settle();
    }
    // Valid only after open, since before that the holder is empty.
    QmlOffscreen& offscreen() const { return *offscreenHolder; }
    void settle()
    {
        // Handling one event can post others, such as queued calls and deferred deletions, so a
        // single pass might leave work behind.
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
        // Drawing a frame also brings the layout up to date, so positions worked out after this
        // are the current ones.
        offscreen().grab();
    }
    // Null means absent or hidden alike, so EXPECT_FALSE(find(...)) holds in both cases.
    QQuickItem* find(const char* name) const
    {
        return findVisible(offscreen().window()->contentItem(), QString::fromLatin1(name));
    }
    QQuickItem* any(const char* name) const { return offscreen().find(QString::fromLatin1(name)); }
    void clickAt(QPointF at)
    {
        // The events go to the window, not to the item, so the window's own hit testing decides
        // who receives them: an item that is covered or outside the window is not clicked. The
        // last button argument is the state after the event, hence left for the press and none for
        // the release.
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, at, offscreen().window()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier,
                              QPointingDevice::primaryPointingDevice());
            QCoreApplication::sendEvent(offscreen().window(), &event);
        }
        settle();
    }
    void click(const char* name)
    {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << name;
        // The centre is worked out at the moment of the click, because an earlier click may have
        // opened a group and moved the items below it.
        clickAt(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
    }
    // Clicks at a share of the slider's width. The handle's size can shift the resulting value a
    // little, so the tests check a range: a click at 0.25 has to store something between 0.1 and
    // 0.4.
    void clickSlider(QQuickItem* slider, double fraction)
    {
        ASSERT_TRUE(slider);
        clickAt(slider->mapToScene(QPointF(slider->width() * fraction, slider->height() / 2)));
    }
    // Gives the model behind the editor item, or null if there is no such item or its property
    // holds another type.
    VelmoraCustomAuroraEditorModel* editor() const
    {
        QQuickItem* item = any("VelmoraCustomAuroraEditor");
        return item ? item->property("model").value<VelmoraCustomAuroraEditorModel*>() : nullptr;
    }
    // Parsed from the host's text and not taken from the editor, so a check on it proves that the
    // edit was really written.
    VelmoraCustomAuroraProfile storedProfile() const
    {
        return VelmoraCustomAuroraProfile::fromStorageText(host.customAuroraProfileRawValue);
    }
    void typeColor(const char* field, const QString& text)
    {
        QQuickItem* input = findVisible(find(field), QStringLiteral("text"));
        ASSERT_TRUE(input) << field;
        // Setting the property replaces the text without key events and does not emit
        // editingFinished, so the signal is emitted by hand to make the field commit.
        input->setProperty("text", text);
        QMetaObject::invokeMethod(input, "editingFinished");
        settle();
    }
    void screenshot(const char* name)
    {
        settle();
        EXPECT_FALSE(offscreen().saveScreenshot(QString::fromLatin1(name)).isEmpty()) << name;
    }

    // The order matters: the constructor passes dir's path to the store, and host and style are
    // declared before the scene's holder so that they outlive the scene, which has only raw
    // pointers to them.
    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults;
    Host host;
    Style style;
    std::unique_ptr<QmlOffscreen> offscreenHolder;
};

// One scene runs through the whole test, so each step starts from the state the previous ones
// left.
TEST_F(AtmosphereSettingsView, EachControlWritesItsSetting)
{
    open();
    EXPECT_TRUE(find("Appearance.ShowBackground")->property("checked").toBool());
    EXPECT_TRUE(find("Appearance.Theme.customAurora")->property("checked").toBool());
    ASSERT_TRUE(find("VelmoraCustomAuroraEditor"));
    EXPECT_FALSE(find("Appearance.CircadianAllowance"));
    // Showing the defaults writes nothing.
    EXPECT_TRUE(host.customAuroraProfileRawValue.isEmpty());
    screenshot("atmosphere_controls_default");

    click("Appearance.ShowBackground");
    EXPECT_FALSE(host.atmosphereEnabled);
    EXPECT_FALSE(find("Appearance.ShowBackground")->property("checked").toBool());
    // Another writer turns it on again: the switch follows.
    host.atmosphereEnabled = true;
    emit host.changed();
    settle();
    EXPECT_TRUE(find("Appearance.ShowBackground")->property("checked").toBool());

    clickSlider(find("Appearance.VeilIntensity"), 0.25);
    EXPECT_GT(host.veilIntensity, 0.1);
    EXPECT_LT(host.veilIntensity, 0.4);
    // The expected text is built from the value the host now holds, since the click does not hit
    // an exact number. A stored 0.25 would show as 25 and the locale's percent sign.
    EXPECT_EQ(find("Appearance.VeilValue")->property("text").toString(),
              QLocale().toString(qRound(host.veilIntensity * 100)) + QLocale().percent());

    // The picker's cards choose the style; a shader style has no aurora editor.
    click("Appearance.Theme.toxic-bloom");
    EXPECT_EQ(host.atmosphereStyleRawValue, QStringLiteral("toxic-bloom"));
    EXPECT_TRUE(find("Appearance.Theme.toxic-bloom")->property("checked").toBool());
    EXPECT_FALSE(find("Appearance.Theme.customAurora")->property("checked").toBool());
    EXPECT_FALSE(find("VelmoraCustomAuroraEditor"));
    // A family of variants opens its strip under its row; a chip picks the variant.
    click("Appearance.Theme.lava-lamp-1");
    // No variant is remembered in the empty profile "{}", so the family's card stands for its
    // first one.
    EXPECT_EQ(host.atmosphereStyleRawValue, QStringLiteral("lava-lamp-1"));
    ASSERT_TRUE(find("Appearance.Theme.Variants.lava-lamp"));
    click("Appearance.Theme.Variant.lava-lamp-4");
    EXPECT_EQ(host.atmosphereStyleRawValue, QStringLiteral("lava-lamp-4"));
    EXPECT_TRUE(find("Appearance.Theme.Variant.lava-lamp-4")->property("checked").toBool());
    // The variant is also kept in the profile, apart from the style, so the family's choice
    // outlasts a switch to another theme.
    EXPECT_TRUE(host.shaderLibraryProfileRawValue.contains(QStringLiteral("lava-lamp-4")));
    click("Appearance.Theme.customAurora");
    EXPECT_EQ(host.atmosphereStyleRawValue, QStringLiteral("customAurora"));
    EXPECT_FALSE(find("Appearance.Theme.Variants.lava-lamp"));
    ASSERT_TRUE(find("VelmoraCustomAuroraEditor"));

    // The group has to be opened before the switch inside it can be found. Its open state goes to
    // the defaults store, not to the host.
    click("CustomAurora.MotionAppearance");
    EXPECT_EQ(defaults->boolean(QStringLiteral("customAuroraMotionAppearanceExpanded")), true);
    click("CustomAurora.ActivityMotion");
    EXPECT_FALSE(host.auroraActivityMotionEnabled);
    EXPECT_FALSE(find("CustomAurora.ActivityMotion")->property("checked").toBool());
    QQuickItem* brightness = find("CustomAurora.Slider.intensity");
    ASSERT_TRUE(brightness);
    clickSlider(findVisible(brightness, QStringLiteral("slider")), 0.9);
    const VelmoraCustomAuroraProfile profile = storedProfile();
    // The slider's range goes beyond 100, so a click near its right end must give more than 100
    // percent.
    EXPECT_GT(profile.intensity, 100);
    // Parsing the stored text and writing it out again must give the same text, so the editor
    // stores the profile's own form.
    EXPECT_EQ(host.customAuroraProfileRawValue, profile.storageText());
    EXPECT_EQ(findVisible(brightness, QStringLiteral("valueText"))->property("text").toString(), percentText(profile.intensity));
    // The same slider item is still there after the edit, so a drag keeps it.
    EXPECT_EQ(find("CustomAurora.Slider.intensity"), brightness);

    click("CustomAurora.ReactiveColors");
    click("CustomAurora.UsagePaceColor");
    EXPECT_FALSE(host.auroraUsagePaceColorEnabled);
    // With the background off both switches are disabled; the sliders are not.
    click("Appearance.ShowBackground");
    // Both switches were visible and clickable a moment ago, so it is the background setting alone
    // that disables them.
    EXPECT_FALSE(find("CustomAurora.UsagePaceColor")->isEnabled());
    EXPECT_FALSE(find("CustomAurora.ActivityMotion")->isEnabled());
    EXPECT_TRUE(findVisible(brightness, QStringLiteral("slider"))->isEnabled());
    screenshot("atmosphere_controls_groups_open");
}

TEST_F(AtmosphereSettingsView, UnreadableStoredTextsShowTheirDefaultsUntilChanged)
{
    // Set before open, so the first reading already meets these values and no change signal is
    // needed. The texts name no selectable style, no framing and no profile, and the number is out
    // of range.
    host.atmosphereStyleRawValue = QStringLiteral("polarVeil");
    host.auroraFramingRawValue = QStringLiteral("Square");
    host.customAuroraProfileRawValue = QStringLiteral("not json");
    host.veilIntensity = 2.5;
    open();
    EXPECT_TRUE(find("Appearance.Theme.customAurora")->property("checked").toBool());
    ASSERT_TRUE(find("VelmoraCustomAuroraEditor"));
    EXPECT_EQ(editor()->previewFraming(), QStringLiteral("device"));
    EXPECT_EQ(editor()->profile(), VelmoraCustomAuroraProfile::defaultProfile());
    // The veil of 2.5 is clamped to 1 for display, giving 100 percent, while the host keeps 2.5 as
    // checked below.
    EXPECT_EQ(find("Appearance.VeilValue")->property("text").toString(), QLocale().toString(100) + QLocale().percent());
    EXPECT_DOUBLE_EQ(find("Appearance.VeilIntensity")->property("value").toDouble(), 1.0);
    EXPECT_EQ(host.atmosphereStyleRawValue, QStringLiteral("polarVeil"));
    EXPECT_EQ(host.customAuroraProfileRawValue, QStringLiteral("not json"));
    EXPECT_EQ(host.veilIntensity, 2.5);
    screenshot("atmosphere_controls_unreadable_texts");

    clickSlider(find("Appearance.VeilIntensity"), 0.5);
    // A click writes a value within the range; the other unreadable settings must stay as they
    // are, because each control writes only its own.
    EXPECT_GE(host.veilIntensity, 0.0);
    EXPECT_LE(host.veilIntensity, 1.0);
    EXPECT_EQ(host.customAuroraProfileRawValue, QStringLiteral("not json"));
    EXPECT_EQ(host.atmosphereStyleRawValue, QStringLiteral("polarVeil"));
    click("CustomAurora.NewPattern");
    // A new pattern adds 137 to the seed and wraps at 1000, so a seed of 900 would become 37. The
    // sum starts from the default profile's seed because "not json" reads as that profile.
    EXPECT_EQ(storedProfile().seed, std::fmod(VelmoraCustomAuroraProfile::defaultProfile().seed + 137, 1000));
    EXPECT_EQ(host.atmosphereStyleRawValue, QStringLiteral("polarVeil"));
    EXPECT_EQ(host.auroraFramingRawValue, QStringLiteral("Square"));
}

TEST_F(AtmosphereSettingsView, TypedColoursAreRefusedWithAMessageAndTheLastColourStays)
{
    open();
    click("CustomAurora.Colors");
    ASSERT_TRUE(find("CustomAurora.Color.colorA"));
    // A preset is applied first so that there is a stored profile and a status line, both of which
    // the refused texts must leave alone.
    click("CustomAurora.Preset.ember");
    const VelmoraCustomAuroraProfile applied = storedProfile();
    ASSERT_TRUE(find("CustomAurora.Status"));
    // Five digits, a doubled sign, a letter that is no hexadecimal digit, a colour name and an
    // empty text.
    for (const char* bad : {"#12345", "##123456", "12345g", "red", ""}) {
        SCOPED_TRACE(bad);
        typeColor("CustomAurora.Color.colorA", QString::fromLatin1(bad));
        EXPECT_EQ(storedProfile(), applied);
        ASSERT_TRUE(find("CustomAurora.ColorEntryMessage"));
        EXPECT_EQ(find("CustomAurora.ColorEntryMessage")->property("text").toString(),
                  QStringLiteral("Enter a color as # followed by six hexadecimal digits, such as #3fd8a2."));
        // The field itself must go back to the last accepted colour, not keep the refused text
        // beside the message.
        EXPECT_EQ(findVisible(find("CustomAurora.Color.colorA"), QStringLiteral("text"))->property("text").toString(),
                  applied.colorA);
        EXPECT_TRUE(find("CustomAurora.Status"));
    }
    screenshot("atmosphere_controls_refused_colour");
    // The leading sign may be left out and capitals are accepted; what is stored has the sign and
    // small letters.
    typeColor("CustomAurora.Color.colorA", QStringLiteral("3FD8A2"));
    EXPECT_EQ(storedProfile().colorA, QStringLiteral("#3fd8a2"));
    EXPECT_FALSE(storedProfile().usesLegacyPalette.has_value());
    EXPECT_FALSE(find("CustomAurora.ColorEntryMessage"));
    // An accepted colour clears the refusal message and also the preset's status, since the
    // palette is no longer the one that was applied.
    EXPECT_FALSE(find("CustomAurora.Status"));
    EXPECT_EQ(entryOf(find("CustomAurora.Color.colorA")).value(QStringLiteral("color")).value<QColor>(), QColor(0x3f, 0xd8, 0xa2));
    EXPECT_FALSE(entryOf(find("CustomAurora.Preset.ember")).value(QStringLiteral("isSelected")).toBool());
}

TEST_F(AtmosphereSettingsView, PresetPagesStatusAndUndo)
{
    open();
    click("CustomAurora.Colors");
    // Starting on page 1 of 4, three clicks reach the last page. Each end disables the button that
    // would lead past it.
    EXPECT_EQ(find("CustomAurora.PresetPage")->property("text").toString(), QStringLiteral("1 of 4"));
    EXPECT_FALSE(find("CustomAurora.PreviousPresets")->isEnabled());
    for (int i = 0; i < 3; ++i)
        click("CustomAurora.NextPresets");
    EXPECT_EQ(find("CustomAurora.PresetPage")->property("text").toString(), QStringLiteral("4 of 4"));
    EXPECT_FALSE(find("CustomAurora.NextPresets")->isEnabled());
    ASSERT_TRUE(find("CustomAurora.Preset.silverMist"));
    click("CustomAurora.NewPattern");
    // Taken after a new pattern, so this profile differs from the one at the start. The undo below
    // must therefore go back exactly one change, not to the beginning.
    const VelmoraCustomAuroraProfile between = storedProfile();
    click("CustomAurora.Preset.silverMist");
    EXPECT_EQ(storedProfile().palette(), presetPalette(VelmoraCustomAuroraPalettePreset::silverMist));
    // A preset replaces the colours only; the pattern's seed has to survive it.
    EXPECT_EQ(storedProfile().seed, between.seed);
    EXPECT_EQ(find("CustomAurora.StatusText")->property("text").toString(),
              title(VelmoraCustomAuroraPalettePreset::silverMist) + QStringLiteral(" colors applied"));
    EXPECT_TRUE(entryOf(find("CustomAurora.Preset.silverMist")).value(QStringLiteral("isSelected")).toBool());
    screenshot("atmosphere_controls_presets_last_page");
    // Everything stays within the block's 520 points, the typed colours' fields included.
    for (const char* name : {"VelmoraCustomAuroraEditor", "CustomAurora.Undo", "CustomAurora.NextPresets",
                             "CustomAurora.NewPattern", "CustomAurora.Options", "CustomAurora.Color.colorC"}) {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << name;
        // In scene coordinates, so nested items can be compared with the block's edges at 16 and
        // 536. The extra 0.5 allows for fractional layout positions.
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        EXPECT_GE(rect.left(), 16) << name;
        EXPECT_LE(rect.right(), 16 + 520 + 0.5) << name;
    }
    // Undo returns to the profile between the two changes.
    click("CustomAurora.Undo");
    EXPECT_EQ(storedProfile(), between);
    EXPECT_FALSE(find("CustomAurora.Status"));
}

// Started by the next test on the OpenGL scene graph.
TEST_F(AtmosphereSettingsView, DISABLED_ThePreviewFrameChangesWithAnEdit)
{
    // The DISABLED_ prefix keeps this test out of an ordinary run, where the scene graph may be
    // the software one; the check below fails if it is started that way.
    open(QSize(552, 1500));
    ASSERT_NE(offscreen().window()->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    VelmoraCustomAuroraEditorModel* e = editor();
    ASSERT_TRUE(e);
    QQuickItem* preview = find("CustomAurora.Preview");
    ASSERT_TRUE(preview);
    // Worked out once and used for both frames, so the same part of the window is compared.
    const QRect area = preview->mapRectToScene(QRectF(0, 0, preview->width(), preview->height())).toRect();
    // Set through the model because the comparison needs exact intensities, 30 and then 120, which
    // a click on the slider would not give.
    e->setValue(int(VelmoraCustomAuroraEditor::NumberField::intensity), 30);
    settle();
    const QImage dim = offscreen().grab().copy(area);
    screenshot("atmosphere_controls_preview_dim");
    e->setValue(int(VelmoraCustomAuroraEditor::NumberField::intensity), 120);
    settle();
    const QImage bright = offscreen().grab().copy(area);
    screenshot("atmosphere_controls_preview_bright");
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
    // Three channel values per pixel: an area of 200 by 100 has 60000. Dividing by this makes the
    // figures averages on the 0 to 255 scale, independent of the preview's size.
    const double values = 3.0 * dim.width() * dim.height();
    std::printf("velmora-aurora-preview: dim %.1f bright %.1f difference %.1f\n", sumDim / values, sumBright / values,
                difference / values);
    // The parent process searches the output for the line printed above, so it is flushed at once.
    std::fflush(stdout);
    // The mean difference shows that the picture changed at all. The sum ties the change to the
    // higher intensity: a dim average of 40 needs a bright one above 52.
    EXPECT_GT(difference / values, 2);
    EXPECT_GT(sumBright, sumDim * 1.3);
}

TEST(AtmosphereSettingsViewOpenGl, ThePreviewFrameChangesWithAnEdit)
{
    // Stays alive until the end of the test, because the child process draws on this display.
    // Without a usable display the test is skipped and does not fail.
    testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << "The OpenGL scene graph is not tested: " << display.problem.toStdString();
    // Runs this same program again for the one disabled test, because the scene graph's backend is
    // settled per process. The text must match that test's full name, so renaming either means
    // changing both.
    const auto run = testing::runSelf(QStringLiteral("AtmosphereSettingsView.DISABLED_ThePreviewFrameChangesWithAnEdit"),
                                      display.openGlEnvironment());
    std::printf("%s\n", run.output.toLocal8Bit().constData());
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The exit code alone is not enough, since a run whose filter matches no test can also end
    // with 0. The printed marker proves that the frames were compared.
    EXPECT_TRUE(run.output.contains(QStringLiteral("velmora-aurora-preview"))) << run.output.toStdString();
}

} // namespace
} // namespace velmora

#include "velmora_atmosphere_settings_view_test.moc"
