// The appearance settings block over a host that keeps the stored values as properties: what it
// shows for each stored style and veil, which card of the theme picker over the same host is the
// chosen one and which customisation panel goes with it, and that every write goes to the host's
// property of that setting (and no other).

#include "VelmoraRelay/atmosphere/velmora_atmosphere_settings_controls_model.h"
#include "VelmoraRelay/atmosphere/velmora_atmosphere_style.h"
#include "VelmoraRelay/atmosphere/velmora_atmosphere_theme_picker_model.h"
#include "VelmoraRelay/shader_views/velmora_shader_theme_library.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QSignalSpy>
#include <QStringList>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

// The stored settings as the main window's view offers them, with a record of every write.
class StoredAppearance : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool atmosphereEnabled MEMBER atmosphereEnabled WRITE setAtmosphereEnabled NOTIFY changed)
    Q_PROPERTY(QString atmosphereStyleRawValue MEMBER atmosphereStyleRawValue WRITE setAtmosphereStyleRawValue NOTIFY changed)
    Q_PROPERTY(QString shaderLibraryProfileRawValue MEMBER shaderLibraryProfileRawValue WRITE setShaderLibraryProfileRawValue
                   NOTIFY changed)
    Q_PROPERTY(double veilIntensity MEMBER veilIntensity WRITE setVeilIntensity NOTIFY changed)
    Q_PROPERTY(bool circadianAllowanceEnabled MEMBER circadianAllowanceEnabled WRITE setCircadianAllowanceEnabled NOTIFY changed)

public:
    bool atmosphereEnabled = true;
    QString atmosphereStyleRawValue = QStringLiteral("customAurora");
    QString shaderLibraryProfileRawValue = QStringLiteral("{}");
    double veilIntensity = 1.0;
    bool circadianAllowanceEnabled = false;
    QStringList writes;

    void setAtmosphereEnabled(bool v) { atmosphereEnabled = v; wrote(QStringLiteral("atmosphereEnabled")); }
    void setAtmosphereStyleRawValue(const QString& v) { atmosphereStyleRawValue = v; wrote(QStringLiteral("atmosphereStyle")); }
    void setShaderLibraryProfileRawValue(const QString& v) { shaderLibraryProfileRawValue = v; wrote(QStringLiteral("shaderProfile")); }
    void setVeilIntensity(double v) { veilIntensity = v; wrote(QStringLiteral("veilIntensity")); }
    void setCircadianAllowanceEnabled(bool v) { circadianAllowanceEnabled = v; wrote(QStringLiteral("circadian")); }

signals:
    void changed();

private:
    void wrote(const QString& name)
    {
        writes << name;
        emit changed();
    }
};

// The family ids of the picker's cards marked as chosen.
QStringList chosenFamilies(const VelmoraAtmosphereThemePickerModel& picker)
{
    QStringList chosen;
    for (const QVariant& row : picker.rows()) {
        for (const QVariant& card : row.toMap().value(QStringLiteral("cards")).toList()) {
            if (card.toMap().value(QStringLiteral("isSelected")).toBool())
                chosen << card.toMap().value(QStringLiteral("familyID")).toString();
        }
    }
    return chosen;
}

class AtmosphereSettingsControlsWithPicker : public ::testing::Test {
protected:
    static void SetUpTestSuite() { installShaderThemeLibrary(); }
};

TEST_F(AtmosphereSettingsControlsWithPicker, ShowsTheSelectableStyleOfTheStoredText)
{
    struct Case {
        const char* stored;
        const char* shown;
        bool editor;
        // The shader effect whose panel shows; none for the other styles.
        const char* shaderPanel;
        // The picker's chosen card; none for a style of no family.
        const char* family;
    };
    const Case cases[] = {
        {"customAurora", "customAurora", true, "", "customAurora"},
        {"polarVeil", "customAurora", true, "", "customAurora"},
        {"flywheel", "customAurora", true, "", "customAurora"},
        {"signalBloom", "customAurora", true, "", "customAurora"},
        {"", "customAurora", true, "", "customAurora"},
        {"CustomAurora", "customAurora", true, "", "customAurora"},
        {"auroraPayday", "auroraPayday", false, "", ""},
        {"auroraTide", "auroraTide", false, "", ""},
        {"holographic-weave", "holographic-weave", false, "", "holographic-weave"},
        {"lava-lamp-3", "lava-lamp-3", false, "lava-lamp-3", "lava-lamp"},
        {"toxic-bloom", "toxic-bloom", false, "toxic-bloom", "toxic-bloom"},
    };
    StoredAppearance host;
    VelmoraAtmosphereSettingsControlsModel model;
    model.setSettings(&host);
    VelmoraAtmosphereThemePickerModel picker;
    picker.setSettings(&host);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        host.atmosphereStyleRawValue = QString::fromLatin1(c.stored);
        emit host.changed();
        EXPECT_EQ(model.selectedStyle(), QString::fromLatin1(c.shown));
        EXPECT_EQ(picker.selectedStyle(), model.selectedStyle());
        EXPECT_EQ(model.showsCustomAuroraEditor(), c.editor);
        EXPECT_EQ(model.shaderEffectID(), QString::fromLatin1(c.shaderPanel));
        EXPECT_EQ(model.showsShaderCustomization(), *c.shaderPanel != 0);
        // At most one card is the chosen one; a style of no family marks none.
        const QStringList chosen = chosenFamilies(picker);
        EXPECT_EQ(chosen, *c.family ? QStringList{QString::fromLatin1(c.family)} : QStringList());
    }
    // Reading never writes.
    EXPECT_TRUE(host.writes.isEmpty());
}

TEST_F(AtmosphereSettingsControlsWithPicker, APickedThemeIsStoredAndTheBlockFollowsIt)
{
    StoredAppearance host;
    VelmoraAtmosphereSettingsControlsModel model;
    model.setSettings(&host);
    VelmoraAtmosphereThemePickerModel picker;
    picker.setSettings(&host);
    QSignalSpy changed(&model, &VelmoraAtmosphereSettingsControlsModel::changed);

    // A shader effect: its panel replaces the editor.
    picker.select(QStringLiteral("lava-lamp-2"));
    EXPECT_EQ(host.atmosphereStyleRawValue, QStringLiteral("lava-lamp-2"));
    EXPECT_GE(changed.count(), 1);
    EXPECT_FALSE(model.showsCustomAuroraEditor());
    EXPECT_EQ(model.shaderEffectID(), QStringLiteral("lava-lamp-2"));
    // Another variant of the family: the panel is for that effect.
    picker.select(QStringLiteral("lava-lamp-3"));
    EXPECT_EQ(model.shaderEffectID(), QStringLiteral("lava-lamp-3"));
    // The holographic weave: no panel, the veil locked while the background shows.
    picker.select(QStringLiteral("holographic-weave"));
    EXPECT_EQ(host.atmosphereStyleRawValue, QStringLiteral("holographic-weave"));
    EXPECT_FALSE(model.showsShaderCustomization());
    EXPECT_FALSE(model.showsCustomAuroraEditor());
    EXPECT_FALSE(model.veilEnabled());
    // Back to the Aurora: the editor returns; the lava lamp's last variant is remembered.
    picker.select(QStringLiteral("customAurora"));
    EXPECT_TRUE(model.showsCustomAuroraEditor());
    EXPECT_TRUE(model.veilEnabled());
    EXPECT_TRUE(host.shaderLibraryProfileRawValue.contains(QStringLiteral("lava-lamp-3")))
        << host.shaderLibraryProfileRawValue.toStdString();
    // Each choice wrote the profile, then the style, and nothing else.
    EXPECT_EQ(host.writes.count(QStringLiteral("atmosphereStyle")), 4);
    EXPECT_EQ(host.writes.count(QStringLiteral("shaderProfile")), 4);
    EXPECT_EQ(host.writes.size(), 8);

    // A text that names no style changes nothing.
    for (const char* refused : {"AuroraTide", "", "lava-lamp-99", "polar veil"}) {
        picker.select(QString::fromLatin1(refused));
        EXPECT_EQ(host.atmosphereStyleRawValue, QStringLiteral("customAurora")) << refused;
    }
    EXPECT_EQ(host.writes.size(), 8);
}

TEST(AtmosphereSettingsControls, TheVeilReadsAndStoresWithinZeroToOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, double> reads[] = {{0.37, 0.37}, {2.5, 1}, {-0.2, 0}, {nan, 1}, {inf, 1}, {0, 0}};
    StoredAppearance host;
    VelmoraAtmosphereSettingsControlsModel model;
    model.setSettings(&host);
    const QLocale locale;
    for (const auto& [stored, shown] : reads) {
        host.veilIntensity = stored;
        EXPECT_DOUBLE_EQ(model.veilValue(), shown) << stored;
        EXPECT_EQ(model.veilText(), locale.toString(qRound(shown * 100)) + locale.percent()) << stored;
    }
    for (const auto& [written, stored] : reads) {
        model.setVeil(written);
        EXPECT_DOUBLE_EQ(host.veilIntensity, stored) << written;
    }
}

TEST(AtmosphereSettingsControls, TheVeilIsLockedOnlyWhileTheWeaveShows)
{
    struct Case {
        const char* style;
        bool enabled;
        bool veil;
    };
    const Case cases[] = {
        {"holographic-weave", true, false},
        {"holographic-weave", false, true},
        {"customAurora", true, true},
        {"auroraTide", false, true},
    };
    StoredAppearance host;
    VelmoraAtmosphereSettingsControlsModel model;
    model.setSettings(&host);
    for (const Case& c : cases) {
        host.atmosphereStyleRawValue = QString::fromLatin1(c.style);
        host.atmosphereEnabled = c.enabled;
        EXPECT_EQ(model.veilEnabled(), c.veil) << c.style << " " << c.enabled;
    }
}

TEST(AtmosphereSettingsControls, SwitchesWriteTheirOwnSettingAndAHostChangeIsSeen)
{
    StoredAppearance host;
    VelmoraAtmosphereSettingsControlsModel model;
    QSignalSpy changed(&model, &VelmoraAtmosphereSettingsControlsModel::changed);
    // Without a host nothing is written and the defaults show.
    model.setAtmosphereEnabled(false);
    EXPECT_TRUE(model.atmosphereEnabled());
    model.setSettings(&host);
    changed.clear();
    model.setAtmosphereEnabled(false);
    model.setCircadianAllowanceEnabled(true);
    EXPECT_EQ(host.writes, (QStringList{QStringLiteral("atmosphereEnabled"), QStringLiteral("circadian")}));
    EXPECT_FALSE(model.atmosphereEnabled());
    EXPECT_TRUE(model.circadianAllowanceEnabled());
    EXPECT_EQ(changed.count(), 2);
    // Another writer's change reaches the block.
    host.setAtmosphereStyleRawValue(QStringLiteral("auroraTide"));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(model.selectedStyle(), QStringLiteral("auroraTide"));
    // A host that goes away leaves the block on its defaults.
    {
        StoredAppearance brief;
        brief.atmosphereEnabled = false;
        model.setSettings(&brief);
        EXPECT_FALSE(model.atmosphereEnabled());
    }
    EXPECT_TRUE(model.atmosphereEnabled());
    EXPECT_EQ(model.selectedStyle(), QStringLiteral("customAurora"));
}

} // namespace
} // namespace velmora

#include "velmora_atmosphere_settings_controls_test.moc"
