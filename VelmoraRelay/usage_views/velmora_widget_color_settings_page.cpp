/*
 * Backs the settings page for the widget colours: palettes shown in pages, one picker per colour,
 * and a live preview on sample data. Free functions convert fields and picked colours and do the
 * paging arithmetic; the page object joins them to the store. Colours are read from the store at
 * each query instead of being cached. Presets, pickers and the reset all go through `apply`, which
 * checks, saves and signals, while buttons, wheel and drag turn pages through `setPalettePage`,
 * which clamps.
 */
#include "VelmoraRelay/usage_views/velmora_widget_color_settings_page.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/model/velmora_surface_id.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/usage_views/codex_usage_surface_view_model.h"
#include "VelmoraRelay/usage_views/velmora_widget_color_preview.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"
#include "VelmoraRelay/widgets/velmora_widget_color_settings.h"

#include <QLoggingCategory>

#include <cmath>

namespace velmora {

// The look of a selectable tile, shared by the palettes here and the bar finishes. Unselected
// tiles multiply the secondary text's opacity of 0.6 into the fill and border, giving 0.048 and
// 0.108.
VelmoraWidgetTileChrome VelmoraWidgetTileChrome::of(bool selected)
{
    QColor accent = VelmoraPalette::accent();
    if (selected) {
        QColor fill = accent;
        // Only the copy is made translucent; the border keeps the accent as it is.
        fill.setAlphaF(0.15f);
        return {fill, accent, 2};
    }
    return {srgbColor(1, 1, 1, 0.6 * 0.08), srgbColor(1, 1, 1, 0.6 * 0.18), 1};
}

QVariantMap VelmoraWidgetTileChrome::toMap() const
{
    return {{QStringLiteral("fill"), fill},
            {QStringLiteral("border"), border},
            {QStringLiteral("borderWidth"), borderWidth}};
}

QVariantMap velmoraWidgetSettingsStyles()
{
    const QColor secondary = srgbColor(1, 1, 1, 0.6);
    return {
        {QStringLiteral("text"), VelmoraSystemColor::white()},
        {QStringLiteral("secondaryText"), secondary},
        {QStringLiteral("accent"), VelmoraPalette::accent()},
        {QStringLiteral("controlFill"), srgbColor(1, 1, 1, 0.08)},
        {QStringLiteral("controlBorder"), srgbColor(1, 1, 1, 0.18)},
        {QStringLiteral("checkmarkSymbol"), velmora_symbol_image::url(u"checkmark.circle.fill", VelmoraPalette::accent())},
        {QStringLiteral("optionsSymbol"), velmora_symbol_image::url(u"ellipsis", secondary)},
    };
}

namespace velmora_widget_color_settings_page {

namespace {

// The fields `colorField` searches. One missing from this list could not be found by its text.
constexpr ColorField kFields[] = {ColorField::usage, ColorField::overPace, ColorField::pace, ColorField::resetLine};

} // namespace

// These texts identify a field to the view and come back through `colorField`, so they are kept
// apart from the visible labels.
QString rawValue(ColorField field)
{
    switch (field) {
    case ColorField::usage:
        return QStringLiteral("usage");
    case ColorField::overPace:
        return QStringLiteral("overPace");
    case ColorField::pace:
        return QStringLiteral("pace");
    case ColorField::resetLine:
        return QStringLiteral("resetLine");
    }
    return {};
}

// Compares against `rawValue`, so both directions share one spelling. The match is exact and
// case-sensitive, and an empty or unknown text gives no field.
std::optional<ColorField> colorField(QStringView text)
{
    for (const ColorField field : kFields) {
        if (rawValue(field) == text)
            return field;
    }
    return std::nullopt;
}

QString label(ColorField field)
{
    // Shown as written, in every language.
    switch (field) {
    case ColorField::usage:
        return QStringLiteral("Usage");
    case ColorField::overPace:
        return QStringLiteral("Over pace");
    case ColorField::pace:
        return QStringLiteral("Pace line");
    case ColorField::resetLine:
        return QStringLiteral("Reset line");
    }
    return {};
}

// Returns a reference into the given record, so a caller can assign to the chosen colour; it lives
// only as long as that record. The reset line leaves the switch and is served by the final return,
// which gives the function a result on every path.
std::uint32_t& value(VelmoraWidgetColorPreferences& preferences, ColorField field)
{
    switch (field) {
    case ColorField::usage:
        return preferences.usage;
    case ColorField::overPace:
        return preferences.overPace;
    case ColorField::pace:
        return preferences.pace;
    case ColorField::resetLine:
        break;
    }
    return preferences.resetLine;
}

std::uint32_t value(const VelmoraWidgetColorPreferences& preferences, ColorField field)
{
    // The cast reuses the mapping above; nothing is written through it, and the colour is returned
    // by value.
    return value(const_cast<VelmoraWidgetColorPreferences&>(preferences), field);
}

// Maps a channel of 0 ... 1 to a byte. NaN and negative values become 0, values above 1 become
// 255, and 0.5 gives 127.5, which rounds to 128.
int pickedByte(double channel)
{
    if (std::isnan(channel) || channel < 0)
        return 0;
    // The limit comes before the multiplication, so a huge or infinite channel does not reach the
    // conversion to int, where it would be undefined.
    return int(std::round(std::min(channel, 1.0) * 255));
}

// Packs a colour as 0xRRGGBB and drops its alpha: red 1, green 0.5 and blue 0 give 0xFF8000. An
// invalid colour gives no value.
std::optional<std::uint32_t> pickedValue(const QColor& color)
{
    if (!color.isValid())
        return std::nullopt;
    // Colours held in another form, such as HSV, are converted first so that the channels read
    // below are red, green and blue.
    const QColor srgb = color.toRgb();
    if (!srgb.isValid())
        return std::nullopt;
    return (std::uint32_t(pickedByte(srgb.redF())) << 16) | (std::uint32_t(pickedByte(srgb.greenF())) << 8)
           | std::uint32_t(pickedByte(srgb.blueF()));
}

// Rounds up, so a single preset beyond a full page opens another page; no presets give 0 pages.
int pageCount(qsizetype presetCount) { return int((presetCount + kPageSize - 1) / kPageSize); }

// The presets of a zero-based page. The last page may be shorter, and a page outside the range is
// empty.
QList<VelmoraWidgetColorScheme> pagePresets(const QList<VelmoraWidgetColorScheme>& presets, int page)
{
    if (page < 0)
        return {};
    // Widened before multiplying, so a large page number does not overflow an int.
    const qsizetype start = qsizetype(page) * kPageSize;
    if (start >= presets.size())
        return {};
    return presets.mid(start, kPageSize);
}

// The zero-based page a scheme stands on, or nothing when it is not among the presets, as with
// `custom` in the standard list.
std::optional<int> pageOf(const QList<VelmoraWidgetColorScheme>& presets, VelmoraWidgetColorScheme scheme)
{
    const qsizetype position = presets.indexOf(scheme);
    if (position < 0)
        return std::nullopt;
    return int(position / kPageSize);
}

QList<VelmoraWidgetColorScheme> standardPresets()
{
    QList<VelmoraWidgetColorScheme> presets = velmora_widget_color_scheme::allCases();
    // `custom` marks colours picked by hand and has no palette of its own to offer.
    presets.removeAll(VelmoraWidgetColorScheme::custom);
    return presets;
}

// Dragging left by at least the distance turns to the next page, dragging right to the previous
// one, and a shorter drag stays. At the last of three pages, index 2, a further left drag gives 3
// and is clamped back to 2. With no pages the result is 0.
int pageAfterDrag(int page, int count, double translationX)
{
    int next = page;
    if (translationX <= -kDragDistance)
        next = page + 1;
    else if (translationX >= kDragDistance)
        next = page - 1;
    return std::clamp(next, 0, std::max(count - 1, 0));
}

} // namespace velmora_widget_color_settings_page

namespace page = velmora_widget_color_settings_page;

namespace {

// The picker every new page opens; none until the program installs its colour dialog.
VelmoraWidgetColorSettingsPage::ColorPresenter& installedPresenter()
{
    // Created at first use, so a presenter can be installed before any page exists. Pages copy it
    // when constructed, and a later installation leaves existing pages with their copy.
    static VelmoraWidgetColorSettingsPage::ColorPresenter presenter;
    return presenter;
}

} // namespace

void VelmoraWidgetColorSettingsPage::installColorPresenter(ColorPresenter presenter)
{
    installedPresenter() = std::move(presenter);
}

VelmoraWidgetColorSettingsPage::VelmoraWidgetColorSettingsPage(QObject* parent)
    : VelmoraWidgetColorSettingsPage(VelmoraWidgetColorPreferences::sharedSuite(), SystemClock::shared(), parent)
{
}

// The colour settings are built from `m_store` because the parameter has already been moved from,
// so `m_store` must stay declared before `m_colors`. The preview time is read from the clock once,
// which keeps the sample data fixed for the life of the page.
VelmoraWidgetColorSettingsPage::VelmoraWidgetColorSettingsPage(std::shared_ptr<DefaultsStore> store, const Clock& clock,
                                                               QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_colors(std::make_unique<VelmoraWidgetColorSettings>(m_store)),
      m_colorKey(VelmoraWidgetColorPreferences::storageKey()),
      m_styleKey(velmora_weekly_budget_bar_style::storageKey()), m_previewEpochSeconds(clock.nowEpochSeconds()),
      m_presets(page::standardPresets()), m_presenter(installedPresenter())
{
    if (m_store) {
        // Another view, the finish picker or a reload of the suite may change what is stored.
        connect(m_store.get(), &DefaultsStore::changed, this, [this](const QString& key) {
            // The bar finish counts too, since the preview is drawn in it.
            if (key == m_colorKey || key == m_styleKey)
                emit changed();
        });
    }
}

VelmoraWidgetColorSettingsPage::~VelmoraWidgetColorSettingsPage() = default;

QString VelmoraWidgetColorSettingsPage::raw() const
{
    return m_store ? m_store->string(m_colorKey).value_or(QString()) : QString();
}

QString VelmoraWidgetColorSettingsPage::barStyleRaw() const
{
    return m_store ? m_store->string(m_styleKey).value_or(QString()) : QString();
}

QString VelmoraWidgetColorSettingsPage::previewBarStyle() const
{
    return velmora::rawValue(velmora_widget_color_preview::previewBarStyle(barStyleRaw()));
}

QString VelmoraWidgetColorSettingsPage::headerTitle() const { return localizedText(u"Widget appearance"); }
QString VelmoraWidgetColorSettingsPage::widgetHint() const
{
    return localizedText(u"Click a widget in Overview to change its settings.");
}

QString VelmoraWidgetColorSettingsPage::optionsAccessibilityLabel() const { return localizedText(u"Widget color options"); }
QString VelmoraWidgetColorSettingsPage::resetTitle() const { return localizedText(u"Reset to Original"); }
QString VelmoraWidgetColorSettingsPage::previousTitle() const { return localizedText(u"Previous"); }
QString VelmoraWidgetColorSettingsPage::nextTitle() const { return localizedText(u"Next"); }

QString VelmoraWidgetColorSettingsPage::previousAccessibilityLabel() const
{
    return localizedText(u"Previous widget palettes");
}

QString VelmoraWidgetColorSettingsPage::nextAccessibilityLabel() const { return localizedText(u"Next widget palettes"); }

int VelmoraWidgetColorSettingsPage::pageCount() const { return page::pageCount(m_presets.size()); }

QString VelmoraWidgetColorSettingsPage::pageText() const
{
    // The page index starts at 0 and the text at 1, so index 0 of three pages reads as 1 of 3.
    return localizedFormat(u"%@ of %@", {QString::number(m_palettePage + 1), QString::number(pageCount())});
}

QString VelmoraWidgetColorSettingsPage::pageAccessibilityText() const
{
    return localizedFormat(u"Widget palette page %@ of %@",
                           {QString::number(m_palettePage + 1), QString::number(pageCount())});
}

// Decodes the stored record anew at each call. Without a store or a stored text the decoder is
// handed no value and decides what stands in.
VelmoraWidgetColorPreferences VelmoraWidgetColorSettingsPage::stored() const
{
    return VelmoraWidgetColorPreferences::decoded(m_store ? m_store->string(m_colorKey) : std::nullopt);
}

// Builds the tiles of the current palette page only. The stored scheme is read once before the
// loop, so one list reflects one stored state.
QVariantList VelmoraWidgetColorSettingsPage::pagePresets() const
{
    const VelmoraWidgetColorScheme storedScheme = stored().scheme;
    QVariantList list;
    for (const VelmoraWidgetColorScheme scheme : page::pagePresets(m_presets, m_palettePage)) {
        const VelmoraWidgetColorPreferences preset = VelmoraWidgetColorPreferences::preset(scheme);
        // After a colour was picked by hand the stored scheme is `custom`, so no standard palette
        // is highlighted.
        const bool selected = scheme == storedScheme;
        const QString title = velmora_widget_color_scheme::title(scheme);
        QVariantList swatches;
        // The reset line has no swatch because a palette leaves it unchanged. The swatches show
        // the legible form of each colour, as the pickers do.
        for (const std::uint32_t colour : {preset.usage, preset.overPace, preset.pace})
            swatches << VelmoraWidgetColorPreferences::color(VelmoraWidgetColorPreferences::legibleColorValue(colour));
        list << QVariantMap{
            {QStringLiteral("id"), velmora::rawValue(scheme)},
            {QStringLiteral("objectName"), QStringLiteral("WidgetColors.Preset.") + velmora::rawValue(scheme)},
            {QStringLiteral("title"), title},
            {QStringLiteral("swatches"), swatches},
            {QStringLiteral("selected"), selected},
            {QStringLiteral("chrome"), VelmoraWidgetTileChrome::of(selected).toMap()},
            {QStringLiteral("accessibilityLabel"), localizedFormat(u"%@ widget color preset", {title})},
            {QStringLiteral("accessibilityValue"),
             selected ? localizedText(u"Selected") : localizedText(u"Not selected")},
            {QStringLiteral("accessibilityHint"), localizedText(u"Applies Usage, Over pace, and Pace marker colors.")},
        };
    }
    return list;
}

QVariantList VelmoraWidgetColorSettingsPage::pickers() const
{
    QVariantList list;
    for (const ColorField field : {ColorField::usage, ColorField::overPace, ColorField::pace, ColorField::resetLine}) {
        list << QVariantMap{
            {QStringLiteral("field"), page::rawValue(field)},
            {QStringLiteral("objectName"), QStringLiteral("WidgetColors.Picker.") + page::rawValue(field)},
            {QStringLiteral("label"), page::label(field)},
            {QStringLiteral("color"), pickerColor(field)},
        };
    }
    return list;
}

int VelmoraWidgetColorSettingsPage::previewSurfaceID() const { return int(VelmoraSurfaceID::dailyBudget); }

int VelmoraWidgetColorSettingsPage::previewFamily() const
{
    // The family number is the position of the medium size in the list of all sizes, so it follows
    // that list's order.
    return int(velmora_home_widget_size::allCases().indexOf(VelmoraHomeWidgetSize::medium));
}

double VelmoraWidgetColorSettingsPage::previewHeight() const
{
    return velmora_widget_color_preview::kWeeklyBudgetPreviewHeight;
}

double VelmoraWidgetColorSettingsPage::previewCornerRadius() const
{
    return velmora_widget_color_preview::kWeeklyBudgetPreviewCornerRadius;
}

QColor VelmoraWidgetColorSettingsPage::previewBackground() const
{
    return velmora_widget_color_preview::weeklyBudgetPreviewBackground();
}

QColor VelmoraWidgetColorSettingsPage::controlTextColor(bool enabled) const
{
    return enabled ? VelmoraSystemColor::white() : srgbColor(1, 1, 1, 0.35);
}

QColor VelmoraWidgetColorSettingsPage::controlBorderColor(bool focused) const
{
    return focused ? VelmoraPalette::accent() : srgbColor(1, 1, 1, 0.18);
}

// Returns to the first page, because the old page may not exist in the new list, and signals even
// when the list is the same.
void VelmoraWidgetColorSettingsPage::setPresets(const QList<VelmoraWidgetColorScheme>& presets)
{
    m_presets = presets;
    m_palettePage = 0;
    emit changed();
}

QColor VelmoraWidgetColorSettingsPage::pickerColor(ColorField field) const
{
    return VelmoraWidgetColorPreferences::color(
        VelmoraWidgetColorPreferences::legibleColorValue(page::value(stored(), field)));
}

// Changes one colour of the stored record and leaves the others. The new record is only a copy
// until `apply` accepts it, so a refused colour leaves the stored ones untouched.
void VelmoraWidgetColorSettingsPage::setPickerColor(const QColor& color, ColorField field)
{
    // An invalid colour, which Qt's colour dialog returns when cancelled, ends here without a
    // message or a signal.
    const std::optional<std::uint32_t> picked = page::pickedValue(color);
    if (!picked)
        return;
    VelmoraWidgetColorPreferences record = stored();
    page::value(record, field) = *picked;
    // The mix no longer matches a named palette, so the scheme is changed together with the
    // colour.
    record.scheme = VelmoraWidgetColorScheme::custom;
    apply(record);
}

// The one way colours are saved on this page. The result is true only once the record is stored;
// both failures return false and still signal, so the view goes back to the stored colours.
bool VelmoraWidgetColorSettingsPage::apply(const VelmoraWidgetColorPreferences& preferences)
{
    if (!preferences.hasDistinctPaceColors()) {
        // The message stays until a later attempt passes this check. Turning pages does not clear
        // it.
        m_validationMessage =
            localizedText(u"Choose a more distinct color so Usage, Over pace, and Pace marker remain distinguishable.");
        // The pickers show the stored colours again.
        emit changed();
        return false;
    }
    // Cleared before saving, so a failed write leaves no stale advice about distinct colours; that
    // failure is only logged.
    m_validationMessage.reset();
    // Stores, then asks the widget host to reload; the suite's change notice redraws the page.
    if (auto saved = m_colors->save(preferences); !saved) {
        qCWarning(logCategory("velmora.widgets")) << "The widget colours could not be stored:" << saved.error().message;
        emit changed();
        return false;
    }
    // Signals on its own account as well, because a cleared message is not part of the store's
    // change notice.
    emit changed();
    return true;
}

// Takes over the palette's colours and its scheme, then submits them to the same distinctness
// check as a picked colour.
void VelmoraWidgetColorSettingsPage::applyPreset(VelmoraWidgetColorScheme scheme)
{
    VelmoraWidgetColorPreferences record = VelmoraWidgetColorPreferences::preset(scheme);
    // A palette never changes the reset line.
    record.resetLine = stored().resetLine;
    apply(record);
}

void VelmoraWidgetColorSettingsPage::applyPreset(const QString& schemeRawValue)
{
    if (const auto scheme = velmora_widget_color_scheme::fromRawValue(schemeRawValue))
        applyPreset(*scheme);
}

void VelmoraWidgetColorSettingsPage::setPickerColor(const QString& field, const QColor& color)
{
    if (const auto known = page::colorField(field))
        setPickerColor(color, *known);
}

void VelmoraWidgetColorSettingsPage::setColorPresenter(ColorPresenter presenter)
{
    // An empty presenter restores the one installed for the program at this moment, which may
    // itself be empty; choosing a colour then does nothing.
    m_presenter = presenter ? std::move(presenter) : installedPresenter();
}

// Opens the colour dialog on the colour now shown for the field. An unknown field name is ignored.
void VelmoraWidgetColorSettingsPage::choosePickerColor(const QString& field)
{
    const auto known = page::colorField(field);
    if (!known || !m_presenter)
        return;
    const ColorField chosen = *known;
    // The dialog may answer after the page has been destroyed, so the callback holds a QPointer,
    // which becomes null then, and its own copy of the field.
    m_presenter(pickerColor(chosen), page::label(chosen), [page = QPointer(this), chosen](const QColor& color) {
        if (page)
            page->setPickerColor(color, chosen);
    });
}

// Unlike a palette, this replaces the reset line as well, since the defaults are applied as a
// whole record.
void VelmoraWidgetColorSettingsPage::resetToOriginal()
{
    apply(VelmoraWidgetColorPreferences::defaults());
    // Runs whether or not the colours were saved, and signals again only if the page really
    // changes.
    setPalettePage(0);
}

// Every page turn ends here, so callers may pass an index one or more pages out of range. Turning
// past either end changes nothing and sends no signal.
void VelmoraWidgetColorSettingsPage::setPalettePage(int newPage)
{
    // With no presets the upper bound would be -1, below the lower one, which std::clamp does not
    // allow; the inner maximum keeps it at 0.
    const int clamped = std::clamp(newPage, 0, std::max(pageCount() - 1, 0));
    if (clamped == m_palettePage)
        return;
    m_palettePage = clamped;
    emit changed();
}

void VelmoraWidgetColorSettingsPage::showPreviousPage() { setPalettePage(m_palettePage - 1); }
void VelmoraWidgetColorSettingsPage::showNextPage() { setPalettePage(m_palettePage + 1); }
void VelmoraWidgetColorSettingsPage::showFirstPage() { setPalettePage(0); }
void VelmoraWidgetColorSettingsPage::showLastPage() { setPalettePage(pageCount() - 1); }

// Gathers wheel movement until it makes whole notches, so fine-grained wheels and touchpads do not
// turn a page at every event. Three deltas of half a notch turn nothing, then one page, then
// nothing with half a notch kept.
void VelmoraWidgetColorSettingsPage::turnWheel(int angleDeltaX, int angleDeltaY)
{
    // Vertical wheels scroll down for the next page; horizontal ones (and tilted wheels) scroll right.
    const int delta = angleDeltaY != 0 ? -angleDeltaY : angleDeltaX;
    if (delta == 0)
        return;
    // A change of direction discards the part gathered so far; otherwise the first movement back
    // would only cancel it.
    if ((delta > 0) != (m_wheelRemainder > 0))
        m_wheelRemainder = 0;
    m_wheelRemainder += delta;
    // Integer division truncates toward zero, so both directions behave alike: one and a half
    // notches back give -1 and leave minus half a notch.
    const int notches = m_wheelRemainder / page::kWheelNotch;
    if (notches == 0)
        return;
    // Whole notches are used up even when the page is already the last, so scrolling on at an end
    // builds up nothing to undo.
    m_wheelRemainder -= notches * page::kWheelNotch;
    setPalettePage(m_palettePage + notches);
}

void VelmoraWidgetColorSettingsPage::endDrag(double translationX)
{
    setPalettePage(page::pageAfterDrag(m_palettePage, pageCount(), translationX));
}

// Turns to the page that holds the stored palette. When it is on none, as with `custom`, the
// current page stays.
void VelmoraWidgetColorSettingsPage::syncPalettePage()
{
    if (const auto shown = page::pageOf(m_presets, stored().scheme))
        setPalettePage(*shown);
}

// Fills a usage surface with the sample data. An object of another type, or null, is ignored, and
// the surface is only used during the call.
void VelmoraWidgetColorSettingsPage::attachPreview(QObject* usageSurfaceViewModel) const
{
    auto* surface = qobject_cast<CodexUsageSurfaceViewModel*>(usageSurfaceViewModel);
    if (!surface)
        return;
    const std::int64_t now = m_previewEpochSeconds;
    surface->setContentState(velmora_widget_color_preview::sampleContentState(now));
    // The surface gets the same time the samples were built for, so ages and countdowns in the
    // preview stay consistent with the data.
    surface->setReferenceEpochSeconds(now);
    surface->setResetSignal(velmora_widget_color_preview::sampleResetSignal(now));
    // Clears the credits instead of passing sample ones, so none from an earlier use remain on the
    // surface.
    surface->setResetCredits(std::nullopt);
}

} // namespace velmora

#include "moc_velmora_widget_color_settings_page.cpp"
