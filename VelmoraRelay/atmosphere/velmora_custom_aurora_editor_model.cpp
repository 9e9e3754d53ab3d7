/*
 * Presents the custom aurora editor to its view: it turns the stored profile text into lists and
 * maps of labels, colours, icons and values, and turns the view's actions into edits. Actions go
 * to the editor object, whose binding parses the settings text on each read and stores new text on
 * each write; `changed` is then emitted so that the derived values are read again. Saved profiles
 * and the state of three groups come from the defaults store instead. The preset page, the
 * advanced group's state and the colour entry message live only in this object.
 */
#include "VelmoraRelay/atmosphere/velmora_custom_aurora_editor_model.h"

#include "VelmoraRelay/atmosphere/aurora_payday_framing.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include <QLocale>

#include <cmath>

namespace velmora {
namespace {

using Color = VelmoraCustomAuroraEditor::ColorField;
using Number = VelmoraCustomAuroraEditor::NumberField;

// One slider as a table row. `from`, `to` and `step` are in the units of the stored number; `text`
// says how that number is turned into what the user reads.
struct SliderRow {
    Number field;
    const char* title;
    double from;
    double to;
    double step;
    // `percent` fields are stored as the number shown, so 20 reads "20%". The hundredths forms are
    // stored as fractions, so 0.2 also reads "20%".
    enum class Text { percent, hundredthsPercent, signedHundredthsPercent, speed } text;
    const char* hint;
    const char* objectName;
};

// Row order is display order. The limits are only handed to the view: `setValue` does not compare
// against them and leaves range rules to the profile's sanitising.
constexpr SliderRow kMotionSliders[] = {
    {Number::intensity, "Brightness", 20, 120, 1, SliderRow::Text::percent,
     "Adjusts how strongly the Aurora glows behind the dashboard.", "CustomAurora.Slider.intensity"},
    {Number::height, "Curtain height", 50, 200, 1, SliderRow::Text::percent,
     "Changes how far the Aurora curtains extend vertically.", "CustomAurora.Slider.height"},
    {Number::speed, "Flow speed", 0.4, 5, 0.1, SliderRow::Text::speed,
     "Changes the ambient motion speed before agent activity is applied.", "CustomAurora.Slider.speed"},
};

// The two position rows are stored as fractions, hence steps of 0.01, which is one percent in the
// text. Their text form must stay a hundredths form, or 0.5 would be rounded to a whole percent.
constexpr SliderRow kAdvancedSliders[] = {
    {Number::rayDensity, "Ray detail", 6, 60, 1, SliderRow::Text::percent,
     "Controls the number and definition of rays inside each curtain.", "CustomAurora.Slider.rayDensity"},
    {Number::waviness, "Waviness", 10, 110, 1, SliderRow::Text::percent,
     "Controls how strongly the curtains bend and ripple.", "CustomAurora.Slider.waviness"},
    {Number::balance, "Color spread", 10, 90, 1, SliderRow::Text::percent,
     "Changes how the five selected colors spread through the curtains.", "CustomAurora.Slider.balance"},
    {Number::centerX, "Horizontal position", 0.2, 0.8, 0.01, SliderRow::Text::hundredthsPercent,
     "Moves the center of the Aurora from left to right.", "CustomAurora.Slider.centerX"},
    {Number::centerY, "Vertical position", -0.08, 0.35, 0.01, SliderRow::Text::signedHundredthsPercent,
     "Moves the base of the Aurora up or down.", "CustomAurora.Slider.centerY"},
};

// For a vertical position, 0.35 becomes 35 and reads "+35%", while -0.08 reads "-8%". Only the
// speed text depends on the user's locale.
QString valueText(const SliderRow& row, double value)
{
    switch (row.text) {
    case SliderRow::Text::percent: return percentText(value);
    case SliderRow::Text::hundredthsPercent: return percentText(value * 100);
    case SliderRow::Text::signedHundredthsPercent: return signedPercentText(value * 100);
    case SliderRow::Text::speed: return VelmoraCustomAuroraEditorModel::speedText(value, QLocale());
    }
    return {};
}

QColor colorOfText(QStringView text)
{
    // A text the reader cannot read shows as white.
    const auto rgb = rgbComponents(text);
    return rgb ? QColor::fromRgbF(float((*rgb)[0]), float((*rgb)[1]), float((*rgb)[2])) : QColor(Qt::white);
}

// Works on its own copy, so the accent and secondary colours it is given keep their opacity.
QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace

VelmoraCustomAuroraEditorModel::VelmoraCustomAuroraEditorModel(QObject* parent)
    : VelmoraCustomAuroraEditorModel(nullptr, parent)
{
}

// Without a store the standard one is used. The binding captures `this`, so the editor may be used
// only while this model lives; its functions run when an edit or a read asks for them, not during
// construction.
VelmoraCustomAuroraEditorModel::VelmoraCustomAuroraEditorModel(std::shared_ptr<DefaultsStore> defaults, QObject* parent)
    : QObject(parent),
      m_defaults(defaults ? std::move(defaults) : DefaultsStore::standard()),
      m_editor(VelmoraCustomAuroraEditor::ProfileBinding{[this] { return profile(); },
                                                         [this](const VelmoraCustomAuroraProfile& p) { writeProfile(p); }})
{
    // The store is shared, so these keys can also change from elsewhere. Filtering by key spares a
    // full refresh for unrelated defaults, and any further key this model reads has to be added
    // here. Passing `this` as context ends the connection with the model, even when the store
    // lives on.
    connect(m_defaults.get(), &DefaultsStore::changed, this, [this](const QString& key) {
        if (key == QLatin1String(kColorsExpandedKey) || key == QLatin1String(kReactiveColorsExpandedKey)
            || key == QLatin1String(kMotionAppearanceExpandedKey) || key == QLatin1String(kSavedAuroraProfilesKey))
            emit changed();
    });
}

VelmoraCustomAuroraEditorModel::~VelmoraCustomAuroraEditorModel() = default;

// The slot is passed by name as text, so renaming `onSettingsChanged` means changing this string
// too; the compiler will not notice a mismatch.
void VelmoraCustomAuroraEditorModel::setSettings(QObject* settings)
{
    if (m_host.object() == settings)
        return;
    m_host.setObject(settings, this, "onSettingsChanged()");
    emit settingsChanged();
    emit changed();
}

// Relays a change in the settings object as a full refresh, since which setting changed is not
// passed along.
void VelmoraCustomAuroraEditorModel::onSettingsChanged() { emit changed(); }

// The accent is used by the preset cards alone, for the selected fill, the border and the check
// icon. An equal colour is ignored, so a repeated assignment causes no refresh.
void VelmoraCustomAuroraEditorModel::setAccentColor(const QColor& color)
{
    if (m_accent == color)
        return;
    m_accent = color;
    emit changed();
}

void VelmoraCustomAuroraEditorModel::setSecondaryColor(const QColor& color)
{
    if (m_secondary == color)
        return;
    m_secondary = color;
    emit changed();
}

// Nothing is cached: each call parses the text again, so a profile changed elsewhere in the
// settings shows at the next read.
VelmoraCustomAuroraProfile VelmoraCustomAuroraEditorModel::profile() const
{
    // Never fails: an unreadable or missing text reads as the Payday starting profile, and the
    // stored text stays as it is until the user edits the aurora.
    return VelmoraCustomAuroraProfile::fromStorageText(m_host.read(AppearanceSettingsHost::customAuroraProfile).toString());
}

// Emits nothing itself; the action that caused the write emits `changed` once the editor is done,
// when the undo point and status text are settled as well.
void VelmoraCustomAuroraEditorModel::writeProfile(const VelmoraCustomAuroraProfile& profile)
{
    m_host.write(AppearanceSettingsHost::customAuroraProfile, profile.storageText());
}

QString VelmoraCustomAuroraEditorModel::heading() const { return localizedText(u"Customize"); }
QUrl VelmoraCustomAuroraEditorModel::headingIcon() const { return velmora_symbol_image::url(u"paintpalette.fill"); }
QString VelmoraCustomAuroraEditorModel::startingPointTitle() const { return localizedText(u"Preset"); }
QString VelmoraCustomAuroraEditorModel::startingPointHint() const
{
    return localizedText(u"Replaces colors, shape, brightness, and motion with a built-in preset.");
}

// The "Custom" entry exists only while the profile matches no starting point, and it comes first.
// Positions therefore shift: index 0 is the first starting point when there is a match, and
// "Custom" when there is none.
QVariantList VelmoraCustomAuroraEditorModel::startingPoints() const
{
    QVariantList entries;
    if (m_editor.selectedStartingPointID().isEmpty()) {
        entries << QVariantMap{{QStringLiteral("id"), QString()},
                               {QStringLiteral("title"), localizedText(u"Custom")},
                               {QStringLiteral("objectName"), QStringLiteral("CustomAurora.StartingPoint.custom")}};
    }
    for (const auto point : allStartingPoints()) {
        entries << QVariantMap{{QStringLiteral("id"), rawValue(point)},
                               {QStringLiteral("title"), title(point)},
                               {QStringLiteral("objectName"), QStringLiteral("CustomAurora.StartingPoint.") + rawValue(point)}};
    }
    return entries;
}

// Has to agree with the order in `startingPoints`. With no match, 0 is the "Custom" entry; with a
// match that entry is absent, so the place in the list of starting points needs no offset.
int VelmoraCustomAuroraEditorModel::selectedStartingPointIndex() const
{
    const QString id = m_editor.selectedStartingPointID();
    if (id.isEmpty())
        return 0;
    const auto point = startingPoint(id);
    return point ? int(allStartingPoints().indexOf(*point)) : 0;
}

QString VelmoraCustomAuroraEditorModel::newPatternLabel() const { return localizedText(u"New pattern"); }
QUrl VelmoraCustomAuroraEditorModel::newPatternIcon() const { return velmora_symbol_image::url(u"sparkles"); }
QString VelmoraCustomAuroraEditorModel::customizationMenuLabel() const { return localizedText(u"Customization options"); }
QUrl VelmoraCustomAuroraEditorModel::customizationMenuIcon() const { return velmora_symbol_image::url(u"ellipsis"); }
QString VelmoraCustomAuroraEditorModel::resetLabel() const { return localizedText(u"Reset"); }
QString VelmoraCustomAuroraEditorModel::caption() const
{
    return localizedText(u"Choose a preset, then customize its colors, shape, and motion.");
}

// A key that was never stored reads as "[]", an empty list, which also hides the section through
// `showsSavedProfiles`.
QStringList VelmoraCustomAuroraEditorModel::savedProfileTexts() const
{
    return savedAuroraProfileTexts(m_defaults->string(QString::fromLatin1(kSavedAuroraProfilesKey)).value_or(QStringLiteral("[]")));
}

bool VelmoraCustomAuroraEditorModel::showsSavedProfiles() const { return !savedProfileTexts().isEmpty(); }
QString VelmoraCustomAuroraEditorModel::savedProfilesTitle() const { return localizedText(u"Saved custom profiles"); }
QString VelmoraCustomAuroraEditorModel::savedProfilesCaption() const
{
    return localizedText(u"Your custom settings from before preset migration are saved here.");
}

// `index` is what `restoreSavedProfile` expects and counts from zero, as does the object name;
// only the title counts from one. The first entry is thus "Custom profile 1" with index 0.
QVariantList VelmoraCustomAuroraEditorModel::savedProfiles() const
{
    QVariantList entries;
    const auto texts = savedProfileTexts();
    for (int i = 0; i < texts.size(); ++i) {
        entries << QVariantMap{
            {QStringLiteral("title"), localizedFormat(u"Custom profile %@", {QString::number(i + 1)})},
            {QStringLiteral("index"), i},
            {QStringLiteral("objectName"), QStringLiteral("CustomAurora.SavedProfile.") + QString::number(i)},
        };
    }
    return entries;
}

// A missing or unknown framing falls back to `device`, so the view receives the name of a framing
// that exists.
QString VelmoraCustomAuroraEditorModel::previewFraming() const
{
    const auto framing = auroraPaydayFraming(m_host.read(AppearanceSettingsHost::auroraFraming).toString());
    return rawValue(framing.value_or(AuroraPaydayFraming::device));
}

// Writes the parsed profile out again instead of passing on the stored text, so an unreadable text
// previews as the profile the controls show.
QString VelmoraCustomAuroraEditorModel::previewProfileText() const { return profile().storageText(); }

// The chevron follows `expanded`, so the two cannot disagree. `symbol` is read as Latin-1, which
// suits plain ASCII symbol names only.
QVariantMap VelmoraCustomAuroraEditorModel::group(const QString& title, const char* symbol, bool expanded) const
{
    return {{QStringLiteral("title"), title},
            {QStringLiteral("icon"), velmora_symbol_image::url(QString::fromLatin1(symbol))},
            {QStringLiteral("chevron"), velmora_symbol_image::url(expanded ? u"chevron.down" : u"chevron.right")},
            {QStringLiteral("expanded"), expanded}};
}

// A group whose state was never stored starts collapsed; the other two stored groups follow the
// same rule.
QVariantMap VelmoraCustomAuroraEditorModel::colorsGroup() const
{
    return group(localizedText(u"Colors"), "paintpalette",
                 m_defaults->boolean(QString::fromLatin1(kColorsExpandedKey)).value_or(false));
}

QVariantMap VelmoraCustomAuroraEditorModel::reactiveColorsGroup() const
{
    return group(localizedText(u"Reactive colors"), "gauge.with.dots.needle.33percent",
                 m_defaults->boolean(QString::fromLatin1(kReactiveColorsExpandedKey)).value_or(false));
}

QVariantMap VelmoraCustomAuroraEditorModel::motionAppearanceGroup() const
{
    return group(localizedText(u"Motion & appearance"), "slider.horizontal.3",
                 m_defaults->boolean(QString::fromLatin1(kMotionAppearanceExpandedKey)).value_or(false));
}

// Unlike the other three groups, this one takes its state from a member, so it is forgotten when
// the model goes.
QVariantMap VelmoraCustomAuroraEditorModel::advancedGroup() const
{
    return group(localizedText(u"Advanced"), "slider.horizontal.3", m_showsAdvancedControls);
}

// `field` is the number the view hands back to `setColorText`, so it must remain the plain enum
// value. `text` keeps the profile's spelling; only the accessible value is put in capitals.
QVariantMap VelmoraCustomAuroraEditorModel::colorEntry(Color field, const QString& label, const QString& name) const
{
    const QString text = m_editor.colorText(field);
    return {{QStringLiteral("field"), int(field)},
            {QStringLiteral("label"), label},
            {QStringLiteral("text"), text},
            {QStringLiteral("color"), colorOfText(text)},
            {QStringLiteral("accessibleValue"), text.toUpper()},
            {QStringLiteral("objectName"), name}};
}

// Labels count from 1 and field numbers from 0: "Color 3" is colorB with field 2.
QVariantList VelmoraCustomAuroraEditorModel::curtainColors() const
{
    // The colour labels are shown as they are.
    return {colorEntry(Color::colorA, QStringLiteral("Color 1"), QStringLiteral("CustomAurora.Color.colorA")),
            colorEntry(Color::warmColor, QStringLiteral("Color 2"), QStringLiteral("CustomAurora.Color.warmColor")),
            colorEntry(Color::colorB, QStringLiteral("Color 3"), QStringLiteral("CustomAurora.Color.colorB")),
            colorEntry(Color::violetColor, QStringLiteral("Color 4"), QStringLiteral("CustomAurora.Color.violetColor")),
            colorEntry(Color::colorC, QStringLiteral("Color 5"), QStringLiteral("CustomAurora.Color.colorC"))};
}

// These carry the field numbers 5 to 7, following on from the five curtain colours.
QVariantList VelmoraCustomAuroraEditorModel::responseColors() const
{
    return {colorEntry(Color::overPaceColor, QStringLiteral("Over-pace response"),
                       QStringLiteral("CustomAurora.Color.overPaceColor")),
            colorEntry(Color::underPaceColor, QStringLiteral("Under-pace response"),
                       QStringLiteral("CustomAurora.Color.underPaceColor")),
            colorEntry(Color::coolPaceColor, QStringLiteral("Cool response"),
                       QStringLiteral("CustomAurora.Color.coolPaceColor"))};
}

QString VelmoraCustomAuroraEditorModel::presetsHint() const
{
    return localizedText(u"Shows palettes that replace colors while preserving shape and motion.");
}

// Builds the cards of the current page only, so a selected preset on another page does not appear
// here. Selection is worked out from the profile's colours, not remembered, and disappears as soon
// as a colour is edited away from the preset.
QVariantList VelmoraCustomAuroraEditorModel::presetCards() const
{
    QVariantList cards;
    for (const auto preset : VelmoraCustomAuroraEditor::presetsOnPage(m_presetPage)) {
        const auto palette = presetPalette(preset);
        const bool selected = m_editor.isPresetSelected(preset);
        // The order is from lower glow to upper glow, with the curtain colour in the middle.
        const QVariantList swatches{colorOfText(palette.lowerGlow), colorOfText(palette.warmRibbon),
                                    colorOfText(palette.curtain), colorOfText(palette.violetRibbon),
                                    colorOfText(palette.upperGlow)};
        // A selected card gets a faint accent fill and a solid accent border of width 2; the
        // others use the secondary colour at low opacity and width 1. The check icon is included
        // for unselected cards too, so `isSelected` decides whether it applies.
        cards << QVariantMap{
            {QStringLiteral("rawValue"), rawValue(preset)},
            {QStringLiteral("title"), title(preset)},
            {QStringLiteral("subtitle"), subtitle(preset)},
            {QStringLiteral("swatches"), swatches},
            {QStringLiteral("isSelected"), selected},
            {QStringLiteral("fill"), selected ? withAlpha(m_accent, 0.15) : withAlpha(m_secondary, 0.08)},
            {QStringLiteral("border"), selected ? m_accent : withAlpha(m_secondary, 0.18)},
            {QStringLiteral("borderWidth"), selected ? 2 : 1},
            {QStringLiteral("checkIcon"), velmora_symbol_image::url(u"checkmark.circle.fill", m_accent)},
            {QStringLiteral("accessibleName"), localizedFormat(u"%@ color preset", {title(preset)})},
            {QStringLiteral("accessibleValue"), selected ? localizedText(u"Selected") : localizedText(u"Not selected")},
            {QStringLiteral("objectName"), QStringLiteral("CustomAurora.Preset.") + rawValue(preset)},
        };
    }
    return cards;
}

// The page is stored from zero and shown from one: page 0 of three reads "1 of 3".
QString VelmoraCustomAuroraEditorModel::presetPageText() const
{
    return localizedFormat(u"%@ of %@", {QString::number(m_presetPage + 1),
                                         QString::number(VelmoraCustomAuroraEditor::presetPageCount())});
}

QString VelmoraCustomAuroraEditorModel::presetPageAccessibleText() const
{
    return localizedFormat(u"Preset page %@ of %@", {QString::number(m_presetPage + 1),
                                                     QString::number(VelmoraCustomAuroraEditor::presetPageCount())});
}

bool VelmoraCustomAuroraEditorModel::canShowPreviousPresets() const { return m_presetPage > 0; }
// The last page has index count - 1, so with three pages this holds on pages 0 and 1. With no
// presets the count is 0 and it is false at once.
bool VelmoraCustomAuroraEditorModel::canShowNextPresets() const
{
    return m_presetPage < VelmoraCustomAuroraEditor::presetPageCount() - 1;
}
QString VelmoraCustomAuroraEditorModel::previousLabel() const { return localizedText(u"Previous"); }
QString VelmoraCustomAuroraEditorModel::nextLabel() const { return localizedText(u"Next"); }

// A setting that was never stored counts as on. The validity check is needed because an invalid
// variant converts to false, which would look like a choice to switch it off.
bool VelmoraCustomAuroraEditorModel::switchesEnabled() const
{
    const QVariant value = m_host.read(AppearanceSettingsHost::atmosphereEnabled);
    return value.isValid() ? value.toBool() : true;
}

// Unset means on, as with the atmosphere switch; only a stored value can turn it off.
bool VelmoraCustomAuroraEditorModel::usagePaceColorEnabled() const
{
    const QVariant value = m_host.read(AppearanceSettingsHost::usagePaceColorEnabled);
    return value.isValid() ? value.toBool() : true;
}

QString VelmoraCustomAuroraEditorModel::usagePaceColorLabel() const { return localizedText(u"Color by usage pace"); }
QString VelmoraCustomAuroraEditorModel::usagePaceCaption() const
{
    return localizedText(u"Used when Color by usage pace is on.");
}

bool VelmoraCustomAuroraEditorModel::activityMotionEnabled() const
{
    const QVariant value = m_host.read(AppearanceSettingsHost::activityMotionEnabled);
    return value.isValid() ? value.toBool() : true;
}

QString VelmoraCustomAuroraEditorModel::activityMotionLabel() const { return localizedText(u"Respond to agent activity"); }

namespace {

// Takes the table by reference to an array so that its length is deduced and both tables can share
// the loop. The value is passed on as stored, not clamped to the row's range. `field` is the
// number `setValue` takes back.
template <std::size_t N>
QVariantList slidersOf(const SliderRow (&rows)[N], const VelmoraCustomAuroraEditor& editor)
{
    QVariantList sliders;
    for (const SliderRow& row : rows) {
        const double value = editor.value(row.field);
        sliders << QVariantMap{
            {QStringLiteral("field"), int(row.field)},
            {QStringLiteral("title"), localizedText(QString::fromUtf8(row.title))},
            {QStringLiteral("value"), value},
            {QStringLiteral("from"), row.from},
            {QStringLiteral("to"), row.to},
            {QStringLiteral("step"), row.step},
            {QStringLiteral("valueText"), valueText(row, value)},
            {QStringLiteral("hint"), QString::fromUtf8(row.hint)},
            {QStringLiteral("objectName"), QString::fromLatin1(row.objectName)},
        };
    }
    return sliders;
}

} // namespace

QVariantList VelmoraCustomAuroraEditorModel::motionSliders() const { return slidersOf(kMotionSliders, m_editor); }
QVariantList VelmoraCustomAuroraEditorModel::advancedSliders() const { return slidersOf(kAdvancedSliders, m_editor); }

// Empty while there is no undo point, so a manual edit clears the text as well.
QString VelmoraCustomAuroraEditorModel::statusText() const { return m_editor.actionStatus().value_or(QString()); }
QUrl VelmoraCustomAuroraEditorModel::statusIcon() const { return velmora_symbol_image::url(u"checkmark.circle.fill"); }
QString VelmoraCustomAuroraEditorModel::undoLabel() const { return localizedText(u"Undo"); }
QString VelmoraCustomAuroraEditorModel::undoHint() const
{
    return localizedText(u"Restores the custom Aurora from before the last preset, reset, or new pattern.");
}

QString VelmoraCustomAuroraEditorModel::speedText(double value, const QLocale& locale)
{
    return locale.toString(value, 'f', 1) + QStringLiteral("×");
}

// Emits even for an identifier the editor ignores; the refresh then shows the unchanged profile.
void VelmoraCustomAuroraEditorModel::selectStartingPoint(const QString& id)
{
    m_editor.selectStartingPoint(id);
    emit changed();
}

// The index refers to the list as it stands before the change, including a leading "Custom" entry,
// so the identifier is looked up before anything is written. Choosing "Custom" passes an empty
// identifier, which changes nothing.
void VelmoraCustomAuroraEditorModel::selectStartingPointAt(int index)
{
    const QVariantList entries = startingPoints();
    if (index < 0 || index >= entries.size())
        return;
    selectStartingPoint(entries[index].toMap().value(QStringLiteral("id")).toString());
}

// Cards are at least 126 wide with gaps of 8. Since n cards have one gap fewer, n * 126 + (n - 1)
// * 8 must fit, which gives (width + 8) / 134. A width of 394 gives 402 / 134 = 3 columns, and 393
// gives 2. Narrow or negative widths still give one column.
int VelmoraCustomAuroraEditorModel::presetColumns(double width) const
{
    // Converting an infinite or undefined number to int has no defined result, so such widths are
    // caught first.
    if (!std::isfinite(width))
        return 1;
    return std::max(1, int(std::floor((width + 8) / (126 + 8))));
}

void VelmoraCustomAuroraEditorModel::applyNewPattern()
{
    m_editor.applyNewPattern();
    emit changed();
}

// Without this check, resetting a profile that already is the default would replace a useful undo
// point with one that restores the same profile.
void VelmoraCustomAuroraEditorModel::resetToDefault()
{
    if (!m_editor.canReset())
        return;
    m_editor.resetToDefault();
    emit changed();
}

// The index is checked against a freshly read list, because the stored list may have changed since
// the view was built.
void VelmoraCustomAuroraEditorModel::restoreSavedProfile(int index)
{
    const auto texts = savedProfileTexts();
    if (index < 0 || index >= texts.size())
        return;
    m_editor.restoreSavedProfile(texts[index], index);
    emit changed();
}

// With no undo point the editor does nothing, and the refresh is harmless.
void VelmoraCustomAuroraEditorModel::undoLastAction()
{
    m_editor.undoLastAction();
    emit changed();
}

// A name that is no preset leaves the profile, the undo point and the view as they are.
void VelmoraCustomAuroraEditorModel::applyPalettePreset(const QString& text)
{
    const auto preset = palettePreset(text);
    if (!preset)
        return;
    m_editor.applyPalettePreset(*preset);
    emit changed();
}

// Paging leaves the profile and its undo point alone. The check keeps the page from going below 0,
// where the editor would return no cards.
void VelmoraCustomAuroraEditorModel::showPreviousPresets()
{
    if (!canShowPreviousPresets())
        return;
    --m_presetPage;
    emit changed();
}

// Stops at the last page, so that the page text cannot count past the number of pages.
void VelmoraCustomAuroraEditorModel::showNextPresets()
{
    if (!canShowNextPresets())
        return;
    ++m_presetPage;
    emit changed();
}

// Maps the view's group names to defaults keys; "advanced" has no key and only sets the member. An
// unknown name changes nothing but still causes a refresh. The result of storing is dropped
// deliberately, so a failed write goes unreported here.
void VelmoraCustomAuroraEditorModel::setGroupExpanded(const QString& name, bool expanded)
{
    const char* key = name == u"colors"             ? kColorsExpandedKey
                      : name == u"reactiveColors"   ? kReactiveColorsExpandedKey
                      : name == u"motionAppearance" ? kMotionAppearanceExpandedKey
                                                    : nullptr;
    if (key)
        (void)m_defaults->set(QString::fromLatin1(key), expanded);
    else if (name == u"advanced")
        m_showsAdvancedControls = expanded;
    emit changed();
}

// Returns true only when the colour was handed to the editor. A refused text leaves the profile
// and the undo point untouched and sets the message; a field number outside the enum returns false
// without one.
bool VelmoraCustomAuroraEditorModel::setColorText(int field, const QString& text)
{
    // The check relies on colorA and coolPaceColor being the first and last enumerators. Without
    // it, a stray number such as 8 would fall through to colorA in the editor and overwrite that
    // colour.
    if (field < int(Color::colorA) || field > int(Color::coolPaceColor))
        return false;
    const auto hex = normalizedHexColor(text.trimmed());
    if (!hex) {
        m_colorEntryMessage = localizedText(u"Enter a color as # followed by six hexadecimal digits, such as #3fd8a2.");
        emit changed();
        return false;
    }
    // Removes the message left by an earlier refused entry before the refresh below.
    m_colorEntryMessage.clear();
    m_editor.setColor(Color(field), QColor(*hex));
    emit changed();
    return true;
}

// An unknown field would otherwise end up changing `balance`, the editor's fallback.
void VelmoraCustomAuroraEditorModel::setValue(int field, double value)
{
    if (field < int(Number::balance) || field > int(Number::waviness))
        return;
    // Refused before the editor is called, since even an edit with a meaningless number would cost
    // the user the undo point.
    if (!std::isfinite(value))
        return;
    m_editor.setValue(Number(field), value);
    emit changed();
}

// Emits nothing here: the refresh is left to the settings object's own change signal, which
// arrives through `onSettingsChanged`. The profile and its undo point are not involved.
void VelmoraCustomAuroraEditorModel::setUsagePaceColorEnabled(bool enabled)
{
    m_host.write(AppearanceSettingsHost::usagePaceColorEnabled, enabled);
}

void VelmoraCustomAuroraEditorModel::setActivityMotionEnabled(bool enabled)
{
    m_host.write(AppearanceSettingsHost::activityMotionEnabled, enabled);
}

} // namespace velmora

#include "moc_velmora_custom_aurora_editor_model.cpp"
