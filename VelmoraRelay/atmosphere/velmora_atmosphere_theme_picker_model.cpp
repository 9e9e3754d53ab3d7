/*
 * Builds the theme picker's cards and variant chips as plain maps for QML, and stores the theme
 * the user picks. Styles are grouped into families: the custom aurora, the families of the
 * installed theme library, and the holographic weave where its page is present. rows() combines
 * these with the stored style and the remembered variants, two cards to a row, and opens a variant
 * panel under the selected family. select() records the variants in the shader profile before it
 * writes the style. Without a library the picker still works, with the library's families left
 * out.
 */
#include "VelmoraRelay/atmosphere/velmora_atmosphere_theme_picker_model.h"

#include "VelmoraRelay/atmosphere/velmora_atmosphere_style.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

#include <QFileInfo>
#include <QVariantMap>

#include <algorithm>

namespace velmora {

using S = VelmoraAtmosphereStyle;

namespace {

const QColor kSelectedCyan = QColor::fromRgbF(0.0f, 0.75f, 0.85f);

QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }

// Returns a copy of the effect, or nothing when no library is installed or the id belongs to a
// style without a library effect, such as customAurora. Callers use the empty result to tell the
// two kinds of style apart.
std::optional<AtmosphereThemeLibrary::Effect> effectOf(const QString& id)
{
    if (const auto library = AtmosphereThemeLibrary::installed()) {
        for (const auto& effect : library->effects()) {
            if (effect.id == id)
                return effect;
        }
    }
    return std::nullopt;
}

QString variationsText(qsizetype count)
{
    // The count is widened to 64 bits to match the %lld in the format text.
    return localizedFormat(u"%lld variations", {FormatArgument(std::int64_t(count))});
}

} // namespace

VelmoraAtmosphereThemePickerModel::VelmoraAtmosphereThemePickerModel(QObject* parent)
    : QObject(parent)
{
}

QList<VelmoraAtmosphereThemePickerModel::Family> VelmoraAtmosphereThemePickerModel::families()
{
    QList<Family> list{{QStringLiteral("customAurora"), localizedText(u"Aurora"), {S::customAurora}}};
    if (const auto library = AtmosphereThemeLibrary::installed()) {
        const auto& effects = library->effects();
        for (const auto& head : effects) {
            // The effect with variant 1 opens its family, supplies the title and fixes the
            // family's place in the picker. A family without such an effect gets no card.
            if (head.variant != 1)
                continue;
            Family family{head.family, localizedText(head.familyTitle), {}};
            // Searches the whole list again, so a family's effects need not stand next to each
            // other; its styles keep the library's order.
            for (const auto& effect : effects) {
                if (effect.family != head.family)
                    continue;
                // A library effect with no matching style is skipped, as it could not be stored as
                // the chosen style.
                if (const auto style = atmosphereStyle(effect.id))
                    family.styles << *style;
            }
            // Dropping a family left without styles keeps the rule that each listed family has at
            // least one, on which preferredStyle() and rows() depend when they take the first.
            if (!family.styles.isEmpty())
                list << family;
        }
    }
    if (offersHolographicWeave())
        list << Family{QStringLiteral("holographic-weave"), localizedText(u"Holographic Weave"), {S::holographicWeave}};
    return list;
}

QString VelmoraAtmosphereThemePickerModel::familyID(S style)
{
    const QString raw = rawValue(style);
    // A style without a library effect is its own family. Its raw value is the id families() gives
    // the custom aurora and the holographic weave, so the comparison in rows() works for them too.
    const auto effect = effectOf(raw);
    return effect ? effect->family : raw;
}

// Finds the remembered variant of a family, but accepts it only if the library still lists that id
// in the same family. Otherwise the family's first effect in library order is returned, and
// nothing for a family the library does not have.
std::optional<QString> VelmoraAtmosphereThemePickerModel::selectedVariantID(const QString& family,
                                                                          const QHash<QString, QString>& variants)
{
    const auto library = AtmosphereThemeLibrary::installed();
    if (!library)
        return std::nullopt;
    std::optional<QString> first;
    const auto stored = variants.constFind(family);
    for (const auto& effect : library->effects()) {
        if (effect.family != family)
            continue;
        // The end test must come first, since the iterator cannot be dereferenced when the family
        // has no remembered variant.
        if (stored != variants.cend() && effect.id == *stored)
            return effect.id;
        if (!first)
            first = effect.id;
    }
    return first;
}

// Chooses the style a family's card stands for: the selected style if it belongs to the family,
// then the remembered variant, then the first style. With lava-lamp-3 selected its family shows
// lava-lamp-3, even if the profile remembers lava-lamp-5. The family must not be empty.
S VelmoraAtmosphereThemePickerModel::preferredStyle(const Family& family, S selected,
                                                    const QHash<QString, QString>& selectedVariants)
{
    if (family.styles.contains(selected))
        return selected;
    if (const auto id = selectedVariantID(family.id, selectedVariants)) {
        if (const auto style = atmosphereStyle(*id))
            return *style;
    }
    return family.styles.first();
}

bool VelmoraAtmosphereThemePickerModel::offersHolographicWeave()
{
    // Cutting the first three characters turns "qrc:/qt/..." into ":/qt/...", the form in which
    // QFileInfo finds a resource. The weave is thus offered only when its page is built into the
    // program.
    return QFileInfo::exists(holographicWeaveSource().toString().mid(3));
}

QUrl VelmoraAtmosphereThemePickerModel::holographicWeaveSource()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Atmosphere/VelmoraHolographicWeaveBackground.qml"));
}

void VelmoraAtmosphereThemePickerModel::setSettings(QObject* settings)
{
    if (m_host.object() == settings)
        return;
    // The slot's name is plain text here, so it has to be kept in step with the method below by
    // hand.
    m_host.setObject(settings, this, "onSettingsChanged()");
    emit settingsChanged();
    emit changed();
}

void VelmoraAtmosphereThemePickerModel::onSettingsChanged() { emit changed(); }

void VelmoraAtmosphereThemePickerModel::setAccessibilityPrefix(const QString& prefix)
{
    if (m_prefix == prefix)
        return;
    m_prefix = prefix;
    // The prefix begins the object names of cards, chips and panels, so the rows have to be read
    // again.
    emit changed();
}

void VelmoraAtmosphereThemePickerModel::setShowsHeading(bool shows)
{
    if (m_showsHeading == shows)
        return;
    m_showsHeading = shows;
    emit changed();
}

void VelmoraAtmosphereThemePickerModel::setShowsSelectedDescription(bool shows)
{
    if (m_showsDescription == shows)
        return;
    m_showsDescription = shows;
    emit changed();
}

void VelmoraAtmosphereThemePickerModel::setAvailableWidth(double width)
{
    // A layout pass that reports the same width again stops here and does not refresh the picker.
    if (m_width == width)
        return;
    m_width = width;
    emit changed();
}

S VelmoraAtmosphereThemePickerModel::selected() const
{
    const QVariant value = m_host.read(AppearanceSettingsHost::atmosphereStyle);
    // The result has already passed selectableStyle(), so the picker never treats a retired style,
    // polarVeil or flywheel as the current one.
    return selectableStyle(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
}

QHash<QString, QString> VelmoraAtmosphereThemePickerModel::storedVariants() const
{
    const auto library = AtmosphereThemeLibrary::installed();
    // The library is what reads the profile text, so without one no variants are remembered and
    // families fall back to their first style.
    if (!library)
        return {};
    return library->selectedVariants(m_host.read(AppearanceSettingsHost::shaderLibraryProfile).toString());
}

QString VelmoraAtmosphereThemePickerModel::heading() const { return localizedText(u"Theme"); }
QString VelmoraAtmosphereThemePickerModel::selectedStyle() const { return rawValue(selected()); }
QString VelmoraAtmosphereThemePickerModel::selectedFamilyID() const { return familyID(selected()); }
QString VelmoraAtmosphereThemePickerModel::selectedDescription() const { return subtitle(selected()); }

QString VelmoraAtmosphereThemePickerModel::customAuroraProfileText() const
{
    return m_host.read(AppearanceSettingsHost::customAuroraProfile).toString();
}

// Two cards share the width left after the gap between them. A width smaller than the gap would
// give a negative result and is held at 0.
double VelmoraAtmosphereThemePickerModel::cardWidth() const { return std::max(0.0, (m_width - spacing()) / 2); }

// Works out the whole picker from one reading of the stored style and variants, so that cards,
// panel and chips of one result agree with each other. Nothing is cached between calls.
QVariantList VelmoraAtmosphereThemePickerModel::rows() const
{
    const S current = selected();
    const QString currentFamily = familyID(current);
    const QHash<QString, QString> variants = storedVariants();
    const QList<Family> all = families();
    const auto previewKind = [](S style) {
        // The weave has no shader effect and would pass for an aurora below, so it is tested
        // first. After that lavaLamp1 gives "thumbnail" and customAurora gives "aurora".
        if (style == S::holographicWeave)
            return QStringLiteral("holographicWeave");
        return shaderEffectID(style) ? QStringLiteral("thumbnail") : QStringLiteral("aurora");
    };
    QVariantList rows;
    // Five families give rows starting at 0, 2 and 4. The last holds a single card and asks for a
    // filler in the second place; the start index also serves as the row's key.
    for (qsizetype start = 0; start < all.size(); start += 2) {
        QVariantList cards;
        std::optional<Family> panelFamily;
        for (qsizetype i = start; i < std::min(start + 2, all.size()); ++i) {
            const Family& family = all[i];
            const bool isSelected = family.id == currentFamily;
            const S preferred = preferredStyle(family, current, variants);
            const qsizetype count = family.styles.size();
            // A family with one style gets no panel, as there is nothing to choose between.
            if (isSelected && count >= 2 && !panelFamily)
                panelFamily = family;
            // The object names are built from the family's first style and not from the preferred
            // one, so they stay the same when another variant is chosen. With the prefix "Picker"
            // the aurora card's badge is "Picker.customAurora.Badge".
            cards << QVariantMap{
                {QStringLiteral("familyID"), family.id},
                {QStringLiteral("title"), family.title},
                {QStringLiteral("objectName"), m_prefix + u'.' + rawValue(family.styles.first())},
                {QStringLiteral("previewObjectName"), m_prefix + u'.' + rawValue(family.styles.first()) + QStringLiteral(".Preview")},
                {QStringLiteral("badgeObjectName"), m_prefix + u'.' + rawValue(family.styles.first()) + QStringLiteral(".Badge")},
                {QStringLiteral("hitAreaObjectName"), m_prefix + u'.' + rawValue(family.styles.first()) + QStringLiteral(".HitArea")},
                {QStringLiteral("previewKind"), previewKind(preferred)},
                {QStringLiteral("previewStyle"), rawValue(preferred)},
                {QStringLiteral("effectID"), shaderEffectID(preferred).value_or(QString())},
                {QStringLiteral("isSelected"), isSelected},
                {QStringLiteral("showsBadge"), count >= 2},
                {QStringLiteral("badgeText"), count >= 2 ? variationsText(count) : QString()},
                {QStringLiteral("symbol"), isSelected ? velmora_symbol_image::url(u"checkmark.circle.fill", kSelectedCyan)
                                                      : velmora_symbol_image::url(u"circle", secondaryText())},
                {QStringLiteral("borderColor"), isSelected ? kSelectedCyan : white(0.14)},
                {QStringLiteral("borderWidth"), isSelected ? 2 : 1},
                {QStringLiteral("accessibleName"), family.title},
                {QStringLiteral("accessibleValue"), isSelected ? localizedText(u"Selected") : QString()},
                {QStringLiteral("accessibleHint"),
                 count == 1 ? subtitle(preferred) : QString::number(count) + QStringLiteral(" variations")},
            };
        }
        // A row without a panel still carries a panel map with the same six keys, so QML bindings
        // find a value of the expected type and not undefined.
        QVariantMap row{{QStringLiteral("key"), int(start)},
                        {QStringLiteral("cards"), cards},
                        {QStringLiteral("showsFiller"), cards.size() == 1},
                        {QStringLiteral("showsPanel"), panelFamily.has_value()},
                        {QStringLiteral("panel"), QVariantMap{{QStringLiteral("objectName"), QString()},
                                                              {QStringLiteral("counterObjectName"), QString()},
                                                              {QStringLiteral("title"), QString()},
                                                              {QStringLiteral("counterText"), QString()},
                                                              {QStringLiteral("selectedIndex"), 0},
                                                              {QStringLiteral("chips"), QVariantList()}}}};
        if (panelFamily) {
            const auto effect = effectOf(rawValue(current));
            // The counter shows the variant number the library gives the effect, while the chips
            // are numbered by their position in the family. A current effect with variant 3 in a
            // family of six reads "3 / 6".
            const int selectedNumber = effect ? effect->variant : 1;
            QVariantList chips;
            int selectedIndex = 0;
            // Exactly the chip of the current style is marked. selectedIndex counts from 0 while
            // the number on the chip counts from 1 and is padded to two digits: index 2 shows
            // "03".
            for (qsizetype n = 0; n < panelFamily->styles.size(); ++n) {
                const S style = panelFamily->styles[n];
                const bool isSelected = style == current;
                if (isSelected)
                    selectedIndex = int(n);
                chips << QVariantMap{
                    {QStringLiteral("rawValue"), rawValue(style)},
                    {QStringLiteral("objectName"), m_prefix + QStringLiteral(".Variant.") + rawValue(style)},
                    {QStringLiteral("numberObjectName"), m_prefix + QStringLiteral(".Variant.") + rawValue(style) + QStringLiteral(".Number")},
                    {QStringLiteral("hitAreaObjectName"), m_prefix + QStringLiteral(".Variant.") + rawValue(style) + QStringLiteral(".HitArea")},
                    {QStringLiteral("previewKind"), previewKind(style)},
                    {QStringLiteral("effectID"), shaderEffectID(style).value_or(QString())},
                    {QStringLiteral("isSelected"), isSelected},
                    {QStringLiteral("numberText"), QStringLiteral("%1").arg(n + 1, 2, 10, QLatin1Char('0'))},
                    {QStringLiteral("showsCheckmark"), isSelected},
                    {QStringLiteral("textColor"), isSelected ? kSelectedCyan : secondaryText()},
                    {QStringLiteral("borderColor"), isSelected ? kSelectedCyan : white(0.15)},
                    {QStringLiteral("borderWidth"), isSelected ? 2 : 1},
                    {QStringLiteral("accessibleName"), title(style)},
                    {QStringLiteral("accessibleValue"), isSelected ? localizedText(u"Selected") : QString()},
                };
            }
            // Replaces the empty panel put in above, because inserting under an existing key
            // overwrites its value.
            row.insert(QStringLiteral("panel"),
                       QVariantMap{{QStringLiteral("objectName"), m_prefix + QStringLiteral(".Variants.") + panelFamily->id},
                                   {QStringLiteral("counterObjectName"),
                                    m_prefix + QStringLiteral(".Variants.") + panelFamily->id + QStringLiteral(".Counter")},
                                   {QStringLiteral("selectedIndex"), selectedIndex},
                                   {QStringLiteral("title"), panelFamily->title},
                                   {QStringLiteral("counterText"),
                                    localizedFormat(u"%lld / %lld", {FormatArgument(std::int64_t(selectedNumber)),
                                                                     FormatArgument(std::int64_t(panelFamily->styles.size()))})},
                                   {QStringLiteral("chips"), chips}});
        }
        rows << row;
    }
    return rows;
}

void VelmoraAtmosphereThemePickerModel::select(const QString& raw)
{
    const auto chosen = atmosphereStyle(raw);
    // An unknown text is ignored before anything is written, so the stored theme stays as it was.
    if (!chosen)
        return;
    // Has to be read before the style is written below; afterwards the variant being left could no
    // longer be found out.
    const S current = selected();
    if (const auto library = AtmosphereThemeLibrary::installed()) {
        const QString text = m_host.read(AppearanceSettingsHost::shaderLibraryProfile).toString();
        // Starts from the variants already remembered, so families not involved in this change
        // keep theirs.
        QHash<QString, QString> variants = library->selectedVariants(text);
        // The variant being left is remembered first, so the chosen one wins within one family.
        if (const auto left = effectOf(rawValue(current)))
            variants.insert(left->family, left->id);
        // Going from lava-lamp-2 to gradient-grid-4 remembers both, each under its family. Going
        // from lava-lamp-2 to lava-lamp-5 overwrites the entry just made, and lava-lamp-5 remains.
        // A style without a library effect adds no entry.
        if (const auto picked = effectOf(raw))
            variants.insert(picked->family, picked->id);
        m_host.write(AppearanceSettingsHost::shaderLibraryProfile, library->withSelectedVariants(text, variants));
    }
    // Written last, so the profile already remembers the chosen variant when the new style takes
    // effect. It is written without a library too, which keeps the aurora and the weave
    // selectable.
    m_host.write(AppearanceSettingsHost::atmosphereStyle, raw);
}

QColor VelmoraAtmosphereThemePickerModel::clearColor() { return QColor(Qt::transparent); }
// The fills and texts of the picker are white at different opacities, so they take on the tone of
// whatever lies behind them.
QColor VelmoraAtmosphereThemePickerModel::cardFill() { return white(0.05); }
QColor VelmoraAtmosphereThemePickerModel::panelFill() { return white(0.035); }
QColor VelmoraAtmosphereThemePickerModel::badgeFill() { return QColor::fromRgbF(0, 0, 0, 0.5f); }
QColor VelmoraAtmosphereThemePickerModel::primaryText() { return white(0.92); }
// Also used by rows() for the empty circle on unselected cards and for the text of unselected
// chips.
QColor VelmoraAtmosphereThemePickerModel::secondaryText() { return white(0.6); }
QColor VelmoraAtmosphereThemePickerModel::badgeTextColor() { return white(1); }
QUrl VelmoraAtmosphereThemePickerModel::chipCheckmark() { return velmora_symbol_image::url(u"checkmark", kSelectedCyan); }

} // namespace velmora

#include "moc_velmora_atmosphere_theme_picker_model.cpp"
