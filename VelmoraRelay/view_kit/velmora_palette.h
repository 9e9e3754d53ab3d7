#pragma once

// The application's named colours, the platform's named system colours, and the contrast rules
// that keep text legible on them. Every entry is made once, on first use, and shared; reading is
// safe from any thread.

#include "VelmoraRelay/platform/colour_contrast.h"

#include <QColor>
#include <QList>

#include <cstdint>

namespace velmora {

struct CodexTaskSnapshot;

// An sRGB colour from components in 0...1. A component below 0 is 0, above 1 is 1, and one that is
// not a number is 0, so that no computed fraction can make an invalid colour.
QColor srgbColor(double red, double green, double blue, double opacity = 1.0);

// The platform's named colours, in their dark-appearance values (every window here is dark).
struct VelmoraSystemColor {
    static const QColor& white();
    static const QColor& blue();
    static const QColor& green();
    static const QColor& orange();
    static const QColor& red();
    static const QColor& cyan();
    static const QColor& teal();
    static const QColor& purple();
    static const QColor& indigo();
    static const QColor& pink();
    static const QColor& mint();
};

// The named colours of the main window, its pages and the widget surfaces.
struct VelmoraPalette {
    static const QColor& canvas();
    static const QColor& panel();
    static const QColor& panelRaised();
    static const QColor& accent();
    static const QColor& blue();
    static const QColor& green();
    static const QColor& amber();
    static const QColor& violet();
    static const QColor& red();
    static const QColor& muted();
    static const QColor& rose();
    // The platform's cyan.
    static const QColor& cyan();
    // Provider tints: Codex the platform's cyan, Grok its orange.
    static const QColor& codexTint();
    static const QColor& grokTint();
    static const QColor& claudeTint();
    static const QColor& guidanceText();
    static const QColor& guidanceSecondaryText();
    static const QColor& guidanceBlue();
    static const QColor& guidanceGold();
    // The only translucent entry: opacity 0.15.
    static const QColor& guidanceHairline();
    static const QColor& guidanceSurface();
    static const QColor& guidanceAqua();
    static const QColor& guidancePeach();

    // Four colours, the first and the last equal, the second `rose()`.
    static const QList<QColor>& roseRing();

    struct Entry {
        const char* name;
        QColor color;
    };
    // Every single entry above by its name ("canvas", "panelRaised", ...), in declaration order.
    static const QList<Entry>& entries();
};

// The colour of a task's status at `now` (whole epoch seconds): the platform's white, blue, green,
// orange or red for idle, thinking, complete, requires input and error; the palette's muted colour
// while the phase is unknown or while an observation is present that is not well formed or no
// longer fresh at `now`. A task without an observation is trusted.
QColor taskStatusColor(const CodexTaskSnapshot& task, std::int64_t nowEpochSeconds);

// relativeLuminance and contrastRatio come from the platform's colour contrast.
// The minimum contrast of text against its background.
inline constexpr double kMinimumTextContrast = 4.5;
// White, or the canvas colour when that reads better, for text drawn on an opaque `background`.
QColor legibleTextColor(const QColor& background);

} // namespace velmora
