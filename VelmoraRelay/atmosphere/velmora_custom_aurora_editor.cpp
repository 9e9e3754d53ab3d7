/*
 * Edits a custom aurora profile that lives elsewhere: an operation reads a whole copy through the
 * binding, changes it and writes it back, so nothing is cached here apart from the undo point.
 * Whole-profile changes pass through `applyProfile`, which records the profile they replace
 * together with a status text. Edits of a single colour or number bypass it, discard that record
 * first and write a sanitised profile. The helpers at the top turn a field name into a pointer
 * into such a copy, so that reading and writing share one mapping.
 */
#include "VelmoraRelay/atmosphere/velmora_custom_aurora_editor.h"

#include <cmath>

namespace velmora {
namespace {

using Point = VelmoraCustomAuroraStartingPoint;
using Preset = VelmoraCustomAuroraPalettePreset;

// The pointer leads into the caller's profile and is good only while that object lives, so callers
// pass a named local copy.
QString* colorOf(VelmoraCustomAuroraProfile& p, VelmoraCustomAuroraEditor::ColorField field)
{
    using F = VelmoraCustomAuroraEditor::ColorField;
    switch (field) {
    case F::colorA: return &p.colorA;
    case F::warmColor: return &p.warmColor;
    case F::colorB: return &p.colorB;
    case F::violetColor: return &p.violetColor;
    case F::colorC: return &p.colorC;
    case F::overPaceColor: return &p.overPaceColor;
    case F::underPaceColor: return &p.underPaceColor;
    case F::coolPaceColor: return &p.coolPaceColor;
    }
    // Reached only by a number cast to the enum that names no field; it then lands on colorA,
    // which is why callers that take plain numbers must check the range first.
    return &p.colorA;
}

double* numberOf(VelmoraCustomAuroraProfile& p, VelmoraCustomAuroraEditor::NumberField field)
{
    using F = VelmoraCustomAuroraEditor::NumberField;
    switch (field) {
    case F::balance: return &p.balance;
    case F::centerX: return &p.centerX;
    case F::centerY: return &p.centerY;
    case F::height: return &p.height;
    case F::intensity: return &p.intensity;
    case F::rayDensity: return &p.rayDensity;
    case F::speed: return &p.speed;
    case F::waviness: return &p.waviness;
    }
    return &p.balance;
}

Preset presetOf(Point point)
{
    switch (point) {
    case Point::payday: return Preset::payday;
    case Point::tide: return Preset::tide;
    case Point::ember: return Preset::ember;
    case Point::metallic: return Preset::metallic;
    }
    return Preset::payday;
}

} // namespace

VelmoraCustomAuroraEditor::VelmoraCustomAuroraEditor(ProfileBinding profile)
    : m_profile(std::move(profile))
{
}

// The old profile must be read before the write replaces it. A second action overwrites the first
// undo point, so undo goes back one step only.
void VelmoraCustomAuroraEditor::applyProfile(const VelmoraCustomAuroraProfile& profile, const QString& status)
{
    m_profileBeforeAction = m_profile.read();
    m_profile.write(profile);
    m_actionStatus = status;
}

// The write comes first because dropping the undo point destroys the profile being restored.
// Nothing is recorded for a redo.
void VelmoraCustomAuroraEditor::undoLastAction()
{
    if (!m_profileBeforeAction)
        return;
    m_profile.write(*m_profileBeforeAction);
    dropUndoPoint();
}

void VelmoraCustomAuroraEditor::dropUndoPoint()
{
    m_profileBeforeAction.reset();
    m_actionStatus.reset();
}

// Both sides are sanitised before comparing, so differences that sanitising removes do not turn a
// starting point into a custom look. The first match in list order wins.
QString VelmoraCustomAuroraEditor::selectedStartingPointID() const
{
    const auto current = VelmoraCustomAuroraProfile::sanitizing(m_profile.read());
    for (Point point : allStartingPoints()) {
        const auto look = VelmoraCustomAuroraProfile::fromStartingPoint(point).applying(presetPalette(presetOf(point)));
        if (VelmoraCustomAuroraProfile::sanitizing(look) == current)
            return rawValue(point);
    }
    return {};
}

void VelmoraCustomAuroraEditor::selectStartingPoint(const QString& id)
{
    const auto point = startingPoint(id);
    if (!point)
        return;
    applyProfile(VelmoraCustomAuroraProfile::fromStartingPoint(*point), QStringLiteral("Started from ") + title(*point));
}

// The seed steps by 137 and wraps at 1000: 900 becomes 1037 and then 37. As 137 and 1000 share no
// factor, whole-number seeds run through 1000 different values before one repeats.
void VelmoraCustomAuroraEditor::applyNewPattern()
{
    auto profile = VelmoraCustomAuroraProfile::sanitizing(m_profile.read());
    profile.seed = std::fmod(profile.seed + 137, 1000);
    applyProfile(profile, QStringLiteral("New pattern applied"));
}

void VelmoraCustomAuroraEditor::resetToDefault()
{
    applyProfile(VelmoraCustomAuroraProfile::fromStartingPoint(Point::payday), QStringLiteral("Aurora reset"));
}

bool VelmoraCustomAuroraEditor::canReset() const
{
    return m_profile.read() != VelmoraCustomAuroraProfile::fromStartingPoint(Point::payday);
}

// `index` counts from zero and serves only the status text, where index 0 reads as profile 1.
void VelmoraCustomAuroraEditor::restoreSavedProfile(const QString& text, int index)
{
    applyProfile(VelmoraCustomAuroraProfile::fromStorageText(text),
                 QStringLiteral("Restored saved custom profile ") + QString::number(index + 1));
}

void VelmoraCustomAuroraEditor::applyPalettePreset(VelmoraCustomAuroraPalettePreset preset)
{
    applyProfile(m_profile.read().applying(presetPalette(preset)), title(preset) + QStringLiteral(" colors applied"));
}

bool VelmoraCustomAuroraEditor::isPresetSelected(VelmoraCustomAuroraPalettePreset preset) const
{
    return m_profile.read().palette() == presetPalette(preset);
}

QString VelmoraCustomAuroraEditor::colorText(ColorField field) const
{
    auto profile = m_profile.read();
    return *colorOf(profile, field);
}

// The undo point goes first: undoing the earlier action after this edit would throw the edit away
// too. The flag is unset rather than made false, and the palette comparison takes it into account.
void VelmoraCustomAuroraEditor::setColor(ColorField field, const QColor& color)
{
    dropUndoPoint();
    auto profile = m_profile.read();
    profile.usesLegacyPalette.reset();
    QString* text = colorOf(profile, field);
    *text = hexString(color, *text);
    m_profile.write(VelmoraCustomAuroraProfile::sanitizing(profile));
}

double VelmoraCustomAuroraEditor::value(NumberField field) const
{
    auto profile = m_profile.read();
    return *numberOf(profile, field);
}

// What is stored is the sanitised profile, so reading the field back may give another number than
// the one passed in.
void VelmoraCustomAuroraEditor::setValue(NumberField field, double value)
{
    dropUndoPoint();
    auto profile = m_profile.read();
    *numberOf(profile, field) = value;
    m_profile.write(VelmoraCustomAuroraProfile::sanitizing(profile));
}

// Division rounded up: 12 presets give 17 / 6 = 2 pages, 13 give 18 / 6 = 3, and none give 0.
int VelmoraCustomAuroraEditor::presetPageCount() { return int((allPalettePresets().size() + 5) / 6); }

// Page 1 starts at index 6. `mid` cuts at the end of the list, so the last page may be short and a
// page beyond it is empty.
QList<VelmoraCustomAuroraPalettePreset> VelmoraCustomAuroraEditor::presetsOnPage(int page)
{
    if (page < 0)
        return {};
    return allPalettePresets().mid(qsizetype(page) * 6, 6);
}

QString percentText(double value) { return QString::number(std::round(value), 'f', 0) + QStringLiteral("%"); }

// The sign is chosen from the rounded number: 0.4 gives "0%" without a plus, 0.6 gives "+1%".
// Negative values bring their own minus, as in "-8%".
QString signedPercentText(double value)
{
    const double rounded = std::round(value);
    return (rounded >= 1 ? QStringLiteral("+") : QString()) + percentText(value);
}

} // namespace velmora
