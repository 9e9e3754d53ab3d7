/*
 * Computes the shapes of a background frame as a pure function of preset, profile, size and time.
 * Signals first become a profile, whose palette picks a base and three accents and whose amplitude
 * and luminosity scale drift and opacity. Nothing is kept between frames, so equal inputs give
 * equal frames.
 */
#include "VelmoraRelay/atmosphere/original_atmosphere_scene.h"

#include "VelmoraRelay/atmosphere/atmosphere_signal_measures.h"

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

// The platform's standard named colours.
const QColor kCyan = rgb(0.0, 0.75, 0.85);
const QColor kBlue = rgb(0.0, 0.48, 1.0);
const QColor kIndigo = rgb(0.35, 0.34, 0.84);
const QColor kOrange = rgb(1.0, 0.58, 0.0);
const QColor kPurple = rgb(0.69, 0.32, 0.87);

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

} // namespace

std::optional<OriginalAtmospherePreset> originalAtmospherePreset(QStringView rawValue)
{
    if (rawValue == u"signalBloom")
        return OriginalAtmospherePreset::signalBloom;
    if (rawValue == u"prismDrift")
        return OriginalAtmospherePreset::prismDrift;
    return std::nullopt;
}

OriginalAtmospherePaletteColors originalAtmospherePaletteColors(OriginalAtmospherePalette palette)
{
    switch (palette) {
    case OriginalAtmospherePalette::underPace: return {rgb(0.015, 0.10, 0.13), {kCyan, rgb(0.16, 0.88, 0.58), kBlue}};
    case OriginalAtmospherePalette::balanced: return {rgb(0.04, 0.04, 0.16), {kCyan, kIndigo, rgb(0.72, 0.28, 0.95)}};
    case OriginalAtmospherePalette::overPace: return {rgb(0.16, 0.035, 0.045), {kOrange, rgb(1.0, 0.22, 0.30), kPurple}};
    }
    // Reached only by a value outside the enumerators; the colours are then default, invalid ones.
    return {};
}

OriginalAtmosphereProfile OriginalAtmosphereProfile::fromSignals(const AtmosphereSignals& input)
{
    OriginalAtmosphereProfile p;
    // With activity motion off, the member defaults 0.72, 0.92 and 0.94 stay; the palette still
    // follows the pace. An energy of 0.5 gives 0.80, 0.95 and 0.94.
    if (input.activityMotionEnabled) {
        const double e = atmosphereActivityEnergy(input);
        p.motionRate = e >= 1 ? 1.18 : 0.42 + 0.76 * e;
        p.amplitude = e >= 1 ? 1.18 : 0.72 + 0.46 * e;
        p.luminosity = e >= 1 ? 1.06 : 0.82 + 0.24 * e;
    }
    const double t = atmospherePaceTilt(input);
    // Tilts from -0.04 to 0.04, both ends included, count as balanced, so small deviations do not
    // change the colours.
    p.palette = t > 0.04 ? OriginalAtmospherePalette::overPace
        : t < -0.04      ? OriginalAtmospherePalette::underPace
                         : OriginalAtmospherePalette::balanced;
    return p;
}

// `time` is used as given: `profile.motionRate` is not applied here.
OriginalAtmosphereFrame originalAtmosphereFrame(OriginalAtmospherePreset preset, const OriginalAtmosphereProfile& profile,
                                                QSizeF size, double time)
{
    const auto colors = originalAtmospherePaletteColors(profile.palette);
    // Wraps round the three accents, so shape 2 runs from the last accent to the first.
    const auto accent = [&](int k) { return colors.accents[std::size_t(k % 3)]; };
    const double w = size.width(), h = size.height(), a = profile.amplitude, l = profile.luminosity;
    OriginalAtmosphereFrame frame;
    frame.base = colors.base;
    if (preset == OriginalAtmospherePreset::prismDrift) {
        frame.endOpacity = 0.96;
        for (int n = 0; n <= 6; ++n) {
            const double share = n / 6.0;
            // Bands start spread over 1.9 units of phase and the later ones move faster, 0.07 to
            // 0.105 per second, so their spacing keeps changing.
            const double p = 1.9 * share + time * (0.07 + 0.035 * share);
            OriginalAtmosphereShape band;
            // The 48 minimum takes over on frames lower than about 282, where 17% of the height
            // would be thinner.
            band.size = {1.35 * w, std::max(0.17 * h, 48.0)};
            band.cornerRadius = 0.08 * h;
            band.rotationDegrees = 11 * share - 24;
            // The centre travels from 0.35 of the height above the frame to 0.35 below it, then
            // wraps, so the jump happens with the centre outside. The first band takes 1.8 / 0.07,
            // about 26 seconds. The sideways sine uses the unwrapped phase and stays continuous.
            band.center = {0.5 * w + a * w * std::sin(2.2 * p) * 0.12, 1.7 * h * std::fmod(p, 1.8) / 1.8 - 0.35 * h};
            band.blurRadius = 10 * share + 6;
            band.first = withOpacity(accent(n), l * (0.52 + 0.28 * share));
            band.second = withOpacity(accent(n + 1), l * 0.34);
            frame.shapes.append(band);
        }
    } else {
        frame.diagonal = true;
        for (int n = 0; n <= 4; ++n) {
            const double d = std::max(w, h) * (0.56 + 0.055 * n);
            // Each bloom has its own starting phase and speed, 0.18 to 0.288 per second, which
            // keeps them from moving as a group.
            const double q = 1.37 * n + time * (0.18 + 0.027 * n);
            OriginalAtmosphereShape bloom;
            bloom.radial = true;
            bloom.size = {d, d};
            bloom.cornerRadius = d / 2;
            bloom.startRadius = 2;
            // Rest positions alternate between two columns and three rows. The factor 0.73 makes
            // the vertical swing slower than the horizontal one, so the path does not close after
            // one turn.
            bloom.center = {w * (0.44 + 0.14 * (n % 2)) + a * w * std::cos(q) * 0.31,
                            h * (0.24 + 0.14 * (n % 3)) + a * h * std::sin(0.73 * q) * 0.23};
            bloom.blurRadius = 8 * n + 34;
            bloom.first = withOpacity(accent(n), l * 0.78);
            bloom.second = withOpacity(accent(n + 1), l * 0.22);
            frame.shapes.append(bloom);
        }
    }
    return frame;
}

} // namespace velmora
