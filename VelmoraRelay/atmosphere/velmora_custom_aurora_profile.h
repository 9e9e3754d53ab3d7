#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

namespace velmora {

class DefaultsStore;

// The eight colours a profile can take over at once, with the legacy-palette flag.
struct VelmoraCustomAuroraPalette {
    QString lowerGlow;
    QString warmRibbon;
    QString curtain;
    QString violetRibbon;
    QString upperGlow;
    QString overPace;
    QString underPace;
    QString coolPace;
    std::optional<bool> usesLegacyPalette;
    bool operator==(const VelmoraCustomAuroraPalette&) const = default;
};

// The 24 built-in palettes, in the order the editor shows them.
enum class VelmoraCustomAuroraPalettePreset {
    payday, tide, ember, metallic, auroraClassic, polarNight, oceanGlass, solarFlare, violetStorm, arcticMint,
    sunsetNeon, roseQuartz, electricLime, deepSpace, glacier, emberBloom, cyberpunk, moonlit, tropical, amethyst,
    copperSky, iceAndFire, forestLight, silverMist,
};
const QList<VelmoraCustomAuroraPalettePreset>& allPalettePresets();
QString rawValue(VelmoraCustomAuroraPalettePreset preset);
std::optional<VelmoraCustomAuroraPalettePreset> palettePreset(QStringView rawValue);
QString englishTitle(VelmoraCustomAuroraPalettePreset preset);
QString title(VelmoraCustomAuroraPalettePreset preset);
QString subtitle(VelmoraCustomAuroraPalettePreset preset);
VelmoraCustomAuroraPalette presetPalette(VelmoraCustomAuroraPalettePreset preset);

// The four starting looks of the editor.
enum class VelmoraCustomAuroraStartingPoint { payday, tide, ember, metallic };
const QList<VelmoraCustomAuroraStartingPoint>& allStartingPoints();
QString rawValue(VelmoraCustomAuroraStartingPoint point);
std::optional<VelmoraCustomAuroraStartingPoint> startingPoint(QStringView rawValue);
QString englishTitle(VelmoraCustomAuroraStartingPoint point);
QString title(VelmoraCustomAuroraStartingPoint point);

// The user's own aurora: colours, shape and motion. Every profile passes through the normalising
// constructor before it is stored or drawn, so a renderer only sees values within fixed bounds.
struct VelmoraCustomAuroraProfile {
    int version = 2;
    std::optional<bool> usesLegacyPalette;
    QString colorA;
    QString warmColor;
    QString colorB;
    QString violetColor;
    QString colorC;
    QString overPaceColor;
    QString underPaceColor;
    QString coolPaceColor;
    double balance = 0;
    double centerX = 0;
    double centerY = 0;
    double height = 0;
    double intensity = 0;
    double rayDensity = 0;
    double seed = 0;
    double speed = 0;
    double waviness = 0;

    // Doubles compare numerically.
    bool operator==(const VelmoraCustomAuroraProfile&) const = default;

    // The twelve fields of the first stored layout.
    struct LegacyVersionOne {
        QString colorA, colorB, colorC;
        double balance = 0, centerX = 0, centerY = 0, height = 0, intensity = 0, rayDensity = 0, seed = 0,
               speed = 0, waviness = 0;
    };

    // The Payday starting profile: the default of a fresh installation and of every reader.
    static const VelmoraCustomAuroraProfile& defaultProfile();
    // A copy of the starting profile with its preset's palette applied again.
    static VelmoraCustomAuroraProfile fromStartingPoint(VelmoraCustomAuroraStartingPoint point);
    // The normalised profile: version 2, valid colours, every number within its bounds; anything
    // unreadable takes the Payday value of its field. A version other than 2 gives the default.
    static VelmoraCustomAuroraProfile sanitizing(const VelmoraCustomAuroraProfile& profile);
    static VelmoraCustomAuroraProfile fromLegacy(const LegacyVersionOne& legacy);
    // Never fails: an unreadable text gives the default profile.
    static VelmoraCustomAuroraProfile fromStorageText(QStringView text);

    // Compact JSON with sorted keys of the normalised profile; empty when it cannot be encoded.
    QString storageText() const;
    // Normalised, with the eight colours and the flag replaced by the palette's, normalised again.
    VelmoraCustomAuroraProfile applying(const VelmoraCustomAuroraPalette& palette) const;
    // The eight colours and the flag as a palette.
    VelmoraCustomAuroraPalette palette() const;

    // Turns a retired fixed aurora style in `store` into the custom aurora with the matching look,
    // setting the user's current custom profile aside first.
    static void migrateAuroraPresetStyle(DefaultsStore& store);
};

// Keys of the standard defaults.
inline constexpr char kCustomAuroraProfileKey[] = "customAuroraProfileV1";
inline constexpr char kSavedAuroraProfilesKey[] = "customAuroraProfilesBeforePresetMigrationV1";

// The stored list of set-aside profile texts; anything but a JSON array of texts gives none.
QStringList savedAuroraProfileTexts(QStringView text);

// "#" and six lower-case hexadecimal digits, from the same digits with or without one "#".
std::optional<QString> normalizedHexColor(QStringView text);
// Red, green and blue, each 0 to 1.
std::optional<std::array<double, 3>> rgbComponents(QStringView hex);
// The colour as "#rrggbb" in sRGB; `fallback` when it has no sRGB form.
QString hexString(const QColor& color, const QString& fallback);

} // namespace velmora
