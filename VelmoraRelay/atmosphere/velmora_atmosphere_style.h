#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace velmora {

// Every background the application can draw, stored by raw value under "atmosphereStyle".
enum class VelmoraAtmosphereStyle {
    auroraPayday,
    auroraTide,
    auroraEmber,
    customAurora,
    holographicWeave,
    signalBloom,
    prismDrift,
    polarVeil,
    flywheel,
    toxicBloom,
    rollingShadows,
    magnifiedPixels,
    softPrism,
    colorStream,
    darkAndStormy1,
    lavaLamp1,
    lavaLamp2,
    lavaLamp3,
    lavaLamp4,
    lavaLamp5,
    lavaLamp6,
    watercolorOnPaper1,
    watercolorOnPaper2,
    watercolorOnPaper3,
    watercolorOnPaper4,
    watercolorOnPaper5,
    watercolorOnPaper6,
    watercolorOnPaper7,
    watercolorOnPaper8,
    watercolorOnPaper9,
    gradientGrid1,
    gradientGrid2,
    gradientGrid3,
    gradientGrid4,
    gradientGrid5,
    gradientGrid6,
    gradientGrid7,
    gradientGrid8,
    gradientGrid9,
};

// All 39 styles in declaration order, the thirty shader library styles last.
const QList<VelmoraAtmosphereStyle>& allAtmosphereStyles();
QString rawValue(VelmoraAtmosphereStyle style);
// Exact, case-sensitive match of one of the 39 raw values.
std::optional<VelmoraAtmosphereStyle> atmosphereStyle(QStringView rawValue);

// The English title and description; the localized ones look them up in the in-app language.
QString englishTitle(VelmoraAtmosphereStyle style);
QString englishSubtitle(VelmoraAtmosphereStyle style);
QString title(VelmoraAtmosphereStyle style);
QString subtitle(VelmoraAtmosphereStyle style);

// The effect id of a shader library style (its raw value); none for the nine others.
std::optional<QString> shaderEffectID(VelmoraAtmosphereStyle style);
// False only for the two retired styles, signalBloom and prismDrift.
bool isSupported(VelmoraAtmosphereStyle style);
// How a stored style is read: missing, unknown, unsupported, polarVeil and flywheel read as
// customAurora.
VelmoraAtmosphereStyle selectableStyle(const std::optional<QString>& rawValue);

// Which renderer draws a style.
struct AtmosphereBackgroundRoute {
    enum class Kind { aurora, shaderLibrary, auroraBorealis, flywheel, holographicWeave };
    Kind kind = Kind::aurora;
    // For `aurora`: one of the four aurora styles.
    VelmoraAtmosphereStyle auroraStyle = VelmoraAtmosphereStyle::customAurora;
    // For `shaderLibrary`: the effect id.
    QString effectID;
    bool operator==(const AtmosphereBackgroundRoute&) const = default;
};
AtmosphereBackgroundRoute backgroundRoute(VelmoraAtmosphereStyle style);

} // namespace velmora
