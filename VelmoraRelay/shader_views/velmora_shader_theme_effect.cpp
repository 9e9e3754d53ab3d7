/*
 * Expands a short table of effect families into one entry per variant and answers lookups on the
 * result. The list is built on the first call of all() and is not changed afterwards; allIDs(),
 * effect() and selectedEffectID() all read that one list. Its texts stay in English and go through
 * localizedText() only when a localized getter is called, so the table itself does not depend on
 * the language.
 */
#include "VelmoraRelay/shader_views/velmora_shader_theme_effect.h"

#include "VelmoraRelay/model/localized_text.h"

namespace velmora {
namespace {

// One row of the source table. `variants` has to be at least 1, because a row with 0 would add no
// effect and its family would be unknown to lookups.
struct Family {
    const char* id;
    const char* title;
    int variants;
    const char* description;
    bool pointer;
};

// The nine families in table order; a family of one variant names its effect with its own id and
// title, except Dark and Stormy, whose one effect is numbered.
const Family kFamilies[] = {
    {"toxic-bloom", "Toxic Bloom", 1, "Liquid blooms of lime and turquoise soften into flowing color.", false},
    {"rolling-shadows", "Rolling Shadows", 1, "Soft blue and pink light rolls through deep shadows.", true},
    {"magnified-pixels", "Magnified Pixels", 1,
     "The Velmora mark refracts colorful light through a magnified pixel grid.", false},
    {"soft-prism", "Soft Prism", 1, "A glass Velmora mark floats over colorful waves and gentle ripples.", true},
    {"color-stream", "Color Stream", 1, "Wide ribbons of cyan, violet and pink flow across a dark canvas.", false},
    {"dark-and-stormy", "Dark and Stormy", 1, "Deep blue light, drifting particles and a quiet cinematic grain.", true},
    {"lava-lamp", "Lava Lamp", 6, "Soft liquid shapes in six luminous colourways.", false},
    {"watercolor-on-paper", "Watercolor on Paper", 9, "Flowing washes of colour with a tactile paper finish.", true},
    {"gradient-grid", "Gradient Grid", 9, "Sweeping gradients and a fine grid in nine colourways.", false},
};

QList<VelmoraShaderThemeEffect> buildTable()
{
    QList<VelmoraShaderThemeEffect> table;
    for (const Family& f : kFamilies) {
        const QString family = QString::fromLatin1(f.id);
        const QString familyTitle = QString::fromUtf8(f.title);
        for (int variant = 1; variant <= f.variants; ++variant) {
            const bool numbered = f.variants > 1;
            // With 6 variants, "lava-lamp" gives "lava-lamp-1" to "lava-lamp-6", titled "Lava Lamp
            // 1" to "Lava Lamp 6". "dark-and-stormy" gives the id "dark-and-stormy-1" but keeps
            // its title without a number, and "soft-prism" keeps both as they are. Ids are matched
            // exactly, so changing this rule would orphan ids that were stored earlier.
            const QString id = numbered || family == u"dark-and-stormy" ? family + u'-' + QString::number(variant) : family;
            const QString title = numbered ? familyTitle + u' ' + QString::number(variant) : familyTitle;
            table.append({id, family, familyTitle, title, variant, QString::fromUtf8(f.description), f.pointer});
        }
    }
    return table;
}

} // namespace

QString VelmoraShaderThemeEffect::localizedTitle() const { return localizedText(title); }
QString VelmoraShaderThemeEffect::localizedFamilyTitle() const { return localizedText(familyTitle); }
QString VelmoraShaderThemeEffect::localizedDescription() const { return localizedText(description); }

const QList<VelmoraShaderThemeEffect>& VelmoraShaderThemeEffect::all()
{
    // Built once, on first use; callers may hold the returned reference, since the list lives as
    // long as the program.
    static const QList<VelmoraShaderThemeEffect> table = buildTable();
    return table;
}

const QStringList& VelmoraShaderThemeEffect::allIDs()
{
    static const QStringList ids = [] {
        QStringList list;
        for (const auto& effect : all())
            list.append(effect.id);
        return list;
    }();
    return ids;
}

std::optional<VelmoraShaderThemeEffect> VelmoraShaderThemeEffect::effect(const QString& id)
{
    for (const auto& effect : all()) {
        if (effect.id == id)
            return effect;
    }
    return std::nullopt;
}

std::optional<QString> VelmoraShaderThemeEffect::selectedEffectID(const QString& family,
                                                                  const QHash<QString, QString>& selectedVariants)
{
    const auto chosen = selectedVariants.constFind(family);
    if (chosen != selectedVariants.constEnd()) {
        // The stored choice is only a hint: it may name an effect that does not exist or one of
        // another family. For "lava-lamp", a choice of "gradient-grid-2" is passed over and the
        // result is "lava-lamp-1", the first entry of that family.
        const auto named = effect(*chosen);
        if (named && named->family == family)
            return named->id;
    }
    for (const auto& effect : all()) {
        if (effect.family == family)
            return effect.id;
    }
    return std::nullopt;
}

} // namespace velmora
