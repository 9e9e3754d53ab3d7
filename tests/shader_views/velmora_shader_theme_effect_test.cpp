/*
 * Holds the table of shader theme effects to its naming rules and to the code that has to agree
 * with it: the atmosphere styles, the renderer's built-in catalog and the localized texts. The
 * tests walk the whole table through all() and allIDs(), look up single rows with effect(), and
 * resolve a family's chosen variant with selectedEffectID(). They share no state and can run in
 * any order. Adding or renaming an effect means updating the counts and family lists here as well
 * as the catalog and the translations.
 */
#include "VelmoraRelay/shader_views/velmora_shader_theme_effect.h"

#include "VelmoraRelay/atmosphere/velmora_atmosphere_style.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "velmora_shader_library/library_catalog/effect_catalog.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>

using namespace velmora;

namespace {

TEST(VelmoraShaderThemeEffect, TableFollowsItsNamingRules)
{
    const auto& all = VelmoraShaderThemeEffect::all();
    ASSERT_EQ(all.size(), 30);
    const QStringList& ids = VelmoraShaderThemeEffect::allIDs();
    // The set drops repeats, so a duplicate among thirty ids would leave fewer than 30.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 30);
    EXPECT_EQ(ids.first(), u"toxic-bloom");
    EXPECT_EQ(ids.last(), u"gradient-grid-9");

    QHash<QString, int> variants;
    for (const auto& e : all) {
        SCOPED_TRACE(e.id.toStdString());
        // A family not seen yet starts at 0 in the hash, so its first row counts as 1; the third
        // lava-lamp row must therefore carry variant 3.
        const int count = ++variants[e.family];
        EXPECT_EQ(e.variant, count); // 1 upwards in table order, no gaps
        // Only the families with several variants show the number, in both id and title: variant 4
        // of lava-lamp is "lava-lamp-4".
        const bool numbered = e.family == u"lava-lamp" || e.family == u"watercolor-on-paper" || e.family == u"gradient-grid";
        if (numbered) {
            EXPECT_EQ(e.id, e.family + u"-"_qs + QString::number(e.variant));
            EXPECT_EQ(e.title, e.familyTitle + u" "_qs + QString::number(e.variant));
        } else {
            // dark-and-stormy has a single variant, yet its id ends in -1 while its title stays
            // unnumbered.
            EXPECT_EQ(e.id, e.family == u"dark-and-stormy" ? u"dark-and-stormy-1"_qs : e.family);
            EXPECT_EQ(e.title, e.familyTitle);
        }
        EXPECT_EQ(e.pointer, e.family == u"rolling-shadows" || e.family == u"soft-prism" || e.family == u"dark-and-stormy"
                                 || e.family == u"watercolor-on-paper");
        // Every effect is one of the shader library's background styles.
        const auto style = atmosphereStyle(e.id);
        // Must stop the test here, since the next lines dereference the style. They then check
        // that id to style to id comes back unchanged.
        ASSERT_TRUE(style.has_value());
        EXPECT_EQ(shaderEffectID(*style), e.id);
        EXPECT_EQ(englishTitle(*style), e.title);
    }
    // The counters now hold each family's size: six families of one, plus 6 + 9 + 9, make the 30
    // rows.
    EXPECT_EQ(variants, (QHash<QString, int>{{u"toxic-bloom"_qs, 1}, {u"rolling-shadows"_qs, 1}, {u"magnified-pixels"_qs, 1},
                                             {u"soft-prism"_qs, 1}, {u"color-stream"_qs, 1}, {u"dark-and-stormy"_qs, 1},
                                             {u"lava-lamp"_qs, 6}, {u"watercolor-on-paper"_qs, 9}, {u"gradient-grid"_qs, 9}}));
    EXPECT_EQ(VelmoraShaderThemeEffect::effect(u"color-stream"_qs)->description,
              u"Wide ribbons of cyan, violet and pink flow across a dark canvas.");
}

// Every effect of the table is one the renderer holds built in, and the renderer holds no other.
TEST(VelmoraShaderThemeEffect, TableHoldsTheRenderersBuiltInEffects)
{
    std::vector<std::string> table;
    for (const QString& id : VelmoraShaderThemeEffect::allIDs())
        table.push_back(id.toStdString());
    std::vector<std::string> catalog = library_catalog::catalog_effect_ids();
    // Sorting both sides leaves table order out of the comparison, while comparing vectors still
    // catches a repeated id.
    std::sort(table.begin(), table.end());
    std::sort(catalog.begin(), catalog.end());
    EXPECT_EQ(table, catalog);
    for (const std::string& id : table)
        EXPECT_TRUE(library_catalog::catalog_bundle(id).ok()) << id;
}

TEST(VelmoraShaderThemeEffect, LookupIsExact)
{
    const auto lava = VelmoraShaderThemeEffect::effect(u"lava-lamp-4"_qs);
    ASSERT_TRUE(lava.has_value());
    EXPECT_EQ(lava->family, u"lava-lamp");
    EXPECT_EQ(lava->variant, 4);
    // A family name is no id by itself when the id carries a number, and case matters.
    EXPECT_FALSE(VelmoraShaderThemeEffect::effect(u"dark-and-stormy"_qs));
    EXPECT_FALSE(VelmoraShaderThemeEffect::effect(u"LAVA-LAMP-4"_qs));
}

TEST(VelmoraShaderThemeEffect, SelectedVariantResolution)
{
    struct Case {
        const char* family;
        // Maps a family to the id of the effect chosen in it.
        QHash<QString, QString> selected;
        std::optional<QString> expected;
    } cases[] = {
        {"gradient-grid", {{u"gradient-grid"_qs, u"gradient-grid-7"_qs}}, u"gradient-grid-7"_qs},
        // Another family's effect under this family's key is ignored.
        {"lava-lamp", {{u"lava-lamp"_qs, u"gradient-grid-7"_qs}}, u"lava-lamp-1"_qs},
        {"lava-lamp", {{u"lava-lamp"_qs, u"lava-lamp-9"_qs}}, u"lava-lamp-1"_qs},
        {"dark-and-stormy", {}, u"dark-and-stormy-1"_qs},
        {"watercolor-on-paper", {{u"gradient-grid"_qs, u"gradient-grid-2"_qs}}, u"watercolor-on-paper-1"_qs},
        {"aurora", {{u"aurora"_qs, u"lava-lamp-2"_qs}}, std::nullopt},
    };
    // A choice counts only if it names an effect of the same family; otherwise variant 1 is used.
    // lava-lamp-9 falls back because that family ends at 6, and aurora has no rows, so it yields
    // nothing even with a valid id stored under it.
    for (const auto& c : cases)
        EXPECT_EQ(VelmoraShaderThemeEffect::selectedEffectID(QString::fromLatin1(c.family), c.selected), c.expected)
            << c.family;
}

// Every title, family title and description is translated in each of the five other tables.
TEST(VelmoraShaderThemeEffect, TextsAreTranslated)
{
    QSet<QString> keys;
    for (const auto& e : VelmoraShaderThemeEffect::all())
        keys << e.title << e.familyTitle << e.description;
    for (const auto language : {VelmoraLanguage::simplifiedChinese, VelmoraLanguage::japanese, VelmoraLanguage::korean, VelmoraLanguage::thai,
                                VelmoraLanguage::vietnamese}) {
        for (const QString& key : keys) {
            const QString text = localizedText(key, language);
            EXPECT_FALSE(text.isEmpty()) << key.toStdString();
            // A lookup that handed back the English key would pass the check for empty text, so
            // the two are compared as well.
            EXPECT_NE(text, key) << key.toStdString() << " in language " << int(language);
        }
    }
    for (const QString& key : keys)
        EXPECT_EQ(localizedText(key, VelmoraLanguage::english), key);
}

} // namespace
