/*
 * Builds the colours from clamped components and chooses colours for text and for task status. The
 * macro below turns each of its lines into an accessor with one function-local static, so later
 * calls return a reference to the same object. Entries made from other entries, such as two of the
 * provider tints, go through the accessors, so they do not depend on the order in which static
 * objects are initialised. The ring and the list of entries are built the same way and hold copies
 * of the colours.
 */
#include "VelmoraRelay/view_kit/velmora_palette.h"

#include "VelmoraRelay/model/codex_task_snapshot.h"


namespace velmora {

namespace {

// The first test is negated so that a NaN, for which every comparison is false, also takes the
// zero branch. So -0.2 and NaN give 0, 0.4 stays 0.4, and 1.3 or infinity gives 1.
double unitComponent(double value)
{
    if (!(value > 0)) // below 0 and not a number
        return 0;
    return value < 1 ? value : 1;
}

// Takes components in 0...255 and leaves the opacity at 1. Dividing by 255.0 keeps the division in
// floating point: 132 becomes about 0.518, where an integer division would give 0.
QColor bytes(int red, int green, int blue) { return srgbColor(red / 255.0, green / 255.0, blue / 255.0); }

} // namespace

// Each component, the opacity included, is clamped on its own, so one value out of range leaves
// the others as they were. The narrowing to float comes after the clamp.
QColor srgbColor(double red, double green, double blue, double opacity)
{
    return QColor::fromRgbF(float(unitComponent(red)), float(unitComponent(green)), float(unitComponent(blue)),
                            float(unitComponent(opacity)));
}

// Function-local statics: each is made exactly once, also when first uses race on several threads.
#define VELMORA_COLOR(owner, name, ...)                                                                            \
    const QColor& owner::name()                                                                                    \
    {                                                                                                              \
        static const QColor color = __VA_ARGS__;                                                                   \
        return color;                                                                                              \
    }

// Each line defines an accessor declared in the header. A new single colour of the palette also
// needs its row in `entries()`, which is kept by hand.
VELMORA_COLOR(VelmoraSystemColor, white, bytes(255, 255, 255))
VELMORA_COLOR(VelmoraSystemColor, blue, bytes(10, 132, 255))
VELMORA_COLOR(VelmoraSystemColor, green, bytes(48, 209, 88))
VELMORA_COLOR(VelmoraSystemColor, orange, bytes(255, 159, 10))
VELMORA_COLOR(VelmoraSystemColor, red, bytes(255, 69, 58))
VELMORA_COLOR(VelmoraSystemColor, cyan, bytes(100, 210, 255))
VELMORA_COLOR(VelmoraSystemColor, teal, bytes(64, 200, 224))
VELMORA_COLOR(VelmoraSystemColor, purple, bytes(191, 90, 242))
VELMORA_COLOR(VelmoraSystemColor, indigo, bytes(94, 92, 230))
VELMORA_COLOR(VelmoraSystemColor, pink, bytes(255, 55, 95))
VELMORA_COLOR(VelmoraSystemColor, mint, bytes(102, 212, 207))

VELMORA_COLOR(VelmoraPalette, canvas, srgbColor(0.02, 0.024, 0.032))
VELMORA_COLOR(VelmoraPalette, panel, srgbColor(0.071, 0.082, 0.106))
VELMORA_COLOR(VelmoraPalette, panelRaised, srgbColor(0.098, 0.118, 0.149))
VELMORA_COLOR(VelmoraPalette, accent, srgbColor(0.208, 0.784, 0.957))
VELMORA_COLOR(VelmoraPalette, blue, srgbColor(0.184, 0.549, 1.0))
VELMORA_COLOR(VelmoraPalette, green, srgbColor(0.188, 0.82, 0.345))
VELMORA_COLOR(VelmoraPalette, amber, srgbColor(1.0, 0.624, 0.039))
VELMORA_COLOR(VelmoraPalette, violet, srgbColor(0.749, 0.353, 0.949))
VELMORA_COLOR(VelmoraPalette, red, srgbColor(1.0, 0.271, 0.227))
VELMORA_COLOR(VelmoraPalette, muted, srgbColor(0.388, 0.416, 0.459))
VELMORA_COLOR(VelmoraPalette, rose, srgbColor(1.0, 0.23, 0.28))
VELMORA_COLOR(VelmoraPalette, cyan, VelmoraSystemColor::cyan())
VELMORA_COLOR(VelmoraPalette, codexTint, VelmoraSystemColor::cyan())
VELMORA_COLOR(VelmoraPalette, grokTint, VelmoraSystemColor::orange())
VELMORA_COLOR(VelmoraPalette, claudeTint, srgbColor(0.88, 0.46, 0.34))
VELMORA_COLOR(VelmoraPalette, guidanceText, bytes(245, 244, 252))
VELMORA_COLOR(VelmoraPalette, guidanceSecondaryText, bytes(206, 203, 222))
VELMORA_COLOR(VelmoraPalette, guidanceBlue, bytes(73, 163, 255))
VELMORA_COLOR(VelmoraPalette, guidanceGold, bytes(239, 208, 119))
VELMORA_COLOR(VelmoraPalette, guidanceHairline, srgbColor(229 / 255.0, 233 / 255.0, 255 / 255.0, 0.15))
VELMORA_COLOR(VelmoraPalette, guidanceSurface, bytes(23, 27, 35))
VELMORA_COLOR(VelmoraPalette, guidanceAqua, bytes(97, 223, 235))
VELMORA_COLOR(VelmoraPalette, guidancePeach, bytes(255, 179, 115))

#undef VELMORA_COLOR

const QList<QColor>& VelmoraPalette::roseRing()
{
    // The lambda runs once, on the first call. Naming `deep` lets both ends of the ring share one
    // value, so they stay equal when it is edited.
    static const QList<QColor> ring = [] {
        const QColor deep = srgbColor(0.86, 0.1, 0.18);
        return QList<QColor>{deep, rose(), srgbColor(1.0, 0.39, 0.38), deep};
    }();
    return ring;
}

const QList<VelmoraPalette::Entry>& VelmoraPalette::entries()
{
    // Building the list calls every accessor in it, so the first call also makes the entries not
    // used until then. The names point to string literals, which live as long as the program.
    // `roseRing()` has no row, being a list and not a single colour.
    static const QList<Entry> all{
        {"canvas", canvas()},
        {"panel", panel()},
        {"panelRaised", panelRaised()},
        {"accent", accent()},
        {"blue", blue()},
        {"green", green()},
        {"amber", amber()},
        {"violet", violet()},
        {"red", red()},
        {"muted", muted()},
        {"rose", rose()},
        {"cyan", cyan()},
        {"codexTint", codexTint()},
        {"grokTint", grokTint()},
        {"claudeTint", claudeTint()},
        {"guidanceText", guidanceText()},
        {"guidanceSecondaryText", guidanceSecondaryText()},
        {"guidanceBlue", guidanceBlue()},
        {"guidanceGold", guidanceGold()},
        {"guidanceHairline", guidanceHairline()},
        {"guidanceSurface", guidanceSurface()},
        {"guidanceAqua", guidanceAqua()},
        {"guidancePeach", guidancePeach()},
    };
    return all;
}

// Compares the two ratios with each other and not with `kMinimumTextContrast`, so the better
// candidate is returned even where neither reaches that minimum. A tie goes to white. On a white
// background white has the lowest possible ratio, so the canvas colour is returned.
QColor legibleTextColor(const QColor& background)
{
    const QColor& light = VelmoraSystemColor::white();
    const QColor& dark = VelmoraPalette::canvas();
    return contrastRatio(background, light) >= contrastRatio(background, dark) ? light : dark;
}

// The order of the checks matters: freshness is tested before the phase chooses a colour. A task
// in the error phase with a stale observation is therefore muted, while the same task without an
// observation is red.
QColor taskStatusColor(const CodexTaskSnapshot& task, std::int64_t nowEpochSeconds)
{
    if (task.phase == CodexTaskPhase::unknown)
        return VelmoraPalette::muted();
    // A task without an observation is trusted; one with an observation only while it is fresh.
    if (task.observation && !task.observation->isFresh(nowEpochSeconds))
        return VelmoraPalette::muted();
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a newly added phase.
    switch (task.phase) {
    case CodexTaskPhase::idle: return VelmoraSystemColor::white();
    case CodexTaskPhase::thinking: return VelmoraSystemColor::blue();
    case CodexTaskPhase::complete: return VelmoraSystemColor::green();
    case CodexTaskPhase::requiresInput: return VelmoraSystemColor::orange();
    case CodexTaskPhase::error: return VelmoraSystemColor::red();
    case CodexTaskPhase::unknown: break;
    }
    // Also reached by a value that matches no enumerator, so each path returns a colour.
    return VelmoraPalette::muted();
}

} // namespace velmora
