#pragma once

// The signal bloom and prism drift backgrounds: soft glowing circles drifting over a dark
// gradient, or blurred, tilted bands of light sweeping down the frame. Their motion and light
// follow the working agents and their colours the usage pace; every shape of a frame is computed
// here and drawn in one pass.

#include "VelmoraRelay/atmosphere/atmosphere_signals.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QStringView>

#include <array>
#include <optional>

namespace velmora {

enum class OriginalAtmospherePreset { signalBloom, prismDrift };
std::optional<OriginalAtmospherePreset> originalAtmospherePreset(QStringView rawValue);

enum class OriginalAtmospherePalette { underPace, balanced, overPace };

struct OriginalAtmospherePaletteColors {
    QColor base;
    std::array<QColor, 3> accents;
};
OriginalAtmospherePaletteColors originalAtmospherePaletteColors(OriginalAtmospherePalette palette);

struct OriginalAtmosphereProfile {
    double motionRate = 0.72;
    double amplitude = 0.92;
    double luminosity = 0.94;
    OriginalAtmospherePalette palette = OriginalAtmospherePalette::balanced;

    static OriginalAtmosphereProfile fromSignals(const AtmosphereSignals& input);
    bool operator==(const OriginalAtmosphereProfile&) const = default;
};

// One band or bloom: a rounded rectangle (a circle when its corner radius is half its size) centred
// at `center`, turned by `rotationDegrees`, softened by `blurRadius`, filled with a gradient of
// two lit stops between clear ends (across a band from its leading to its trailing edge; out
// from a bloom's centre) and added to the light beneath it.
struct OriginalAtmosphereShape {
    QPointF center;
    QSizeF size;
    double cornerRadius = 0;
    double rotationDegrees = 0;
    double blurRadius = 0;
    // A bloom's radial gradient starts this far out from its centre.
    double startRadius = 0;
    bool radial = false;
    QColor first;
    QColor second;
};

// One frame at animation time `time` on a W × H frame: the background gradient (from `base` at
// the top, or the top-leading corner for blooms, to black at `endOpacity`) and the shapes in
// drawing order.
struct OriginalAtmosphereFrame {
    QColor base;
    double endOpacity = 1;
    bool diagonal = false;
    QList<OriginalAtmosphereShape> shapes;
};
OriginalAtmosphereFrame originalAtmosphereFrame(OriginalAtmospherePreset preset, const OriginalAtmosphereProfile& profile,
                                                QSizeF size, double time);

} // namespace velmora
