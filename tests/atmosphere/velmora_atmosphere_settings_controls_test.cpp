// The appearance settings block over a host that keeps the stored values as properties: what it
// shows for each stored style and veil, which styles it offers, and that every write goes to the
// host's property of that setting (and no other).

#include "VelmoraRelay/atmosphere/velmora_atmosphere_settings_controls_model.h"
#include "VelmoraRelay/atmosphere/velmora_atmosphere_style.h"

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
    Q_PROPERTY(double veilIntensity MEMBER veilIntensity WRITE setVeilIntensity NOTIFY changed)
    Q_PROPERTY(bool circadianAllowanceEnabled MEMBER circadianAllowanceEnabled WRITE setCircadianAllowanceEnabled NOTIFY changed)

public:
    bool atmosphereEnabled = true;
    QString atmosphereStyleRawValue = QStringLiteral("customAurora");
    double veilIntensity = 1.0;
    bool circadianAllowanceEnabled = false;
    QStringList writes;

    void setAtmosphereEnabled(bool v) { atmosphereEnabled = v; wrote(QStringLiteral("atmosphereEnabled")); }
    void setAtmosphereStyleRawValue(const QString& v) { atmosphereStyleRawValue = v; wrote(QStringLiteral("atmosphereStyle")); }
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

TEST(AtmosphereSettingsControls, ShowsTheSelectableStyleOfTheStoredText)
{
    struct Case {
        const char* stored;
        const char* shown;
        bool editor;
    };
    const Case cases[] = {
        {"customAurora", "customAurora", true},  {"polarVeil", "customAurora", true},
        {"flywheel", "customAurora", true},      {"signalBloom", "customAurora", true},
        {"", "customAurora", true},              {"CustomAurora", "customAurora", true},
        {"auroraPayday", "auroraPayday", false}, {"auroraTide", "auroraTide", false},
        {"holographic-weave", "holographic-weave", false}, {"lava-lamp-3", "lava-lamp-3", false},
    };
    StoredAppearance host;
    VelmoraAtmosphereSettingsControlsModel model;
    model.setSettings(&host);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        host.atmosphereStyleRawValue = QString::fromLatin1(c.stored);
        emit host.changed();
        EXPECT_EQ(model.selectedStyle(), QString::fromLatin1(c.shown));
        EXPECT_EQ(model.showsCustomAuroraEditor(), c.editor);
        int selected = 0;
        for (const QVariant& option : model.styleOptions())
            selected += option.toMap().value(QStringLiteral("isSelected")).toBool() ? 1 : 0;
        // A style the picker does not offer yet is shown by none of its options.
        const auto style = atmosphereStyle(QString::fromLatin1(c.shown));
        EXPECT_EQ(selected, VelmoraAtmosphereSettingsControlsModel::pickerStyles().contains(*style) ? 1 : 0);
    }
    // Reading never writes.
    EXPECT_TRUE(host.writes.isEmpty());
}

TEST(AtmosphereSettingsControls, OffersTheSelectableStylesThatAreDrawnAndStoresOnlyThose)
{
    using S = VelmoraAtmosphereStyle;
    EXPECT_EQ(VelmoraAtmosphereSettingsControlsModel::pickerStyles(),
              (QList<S>{S::auroraPayday, S::auroraTide, S::auroraEmber, S::customAurora}));
    StoredAppearance host;
    VelmoraAtmosphereSettingsControlsModel model;
    model.setSettings(&host);
    QSignalSpy changed(&model, &VelmoraAtmosphereSettingsControlsModel::changed);
    model.chooseStyle(QStringLiteral("auroraEmber"));
    EXPECT_EQ(host.atmosphereStyleRawValue, QStringLiteral("auroraEmber"));
    EXPECT_EQ(changed.count(), 1);
    for (const char* refused : {"polarVeil", "signalBloom", "lava-lamp-3", "AuroraTide", ""}) {
        model.chooseStyle(QString::fromLatin1(refused));
        EXPECT_EQ(host.atmosphereStyleRawValue, QStringLiteral("auroraEmber")) << refused;
    }
    EXPECT_EQ(host.writes, QStringList{QStringLiteral("atmosphereStyle")});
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
