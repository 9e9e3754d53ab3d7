#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

// One of the thirty built-in shader effects. Its id is also its background style's raw value, the
// renderer catalog's id and the name of its folder among the shader resources; the variants of one
// family are numbered looks of one effect, of which the user picks one.
struct VelmoraShaderThemeEffect {
    QString id;
    QString family;
    QString familyTitle;
    QString title;
    int variant = 1;
    QString description;
    bool pointer = false;

    // The titles and description in the in-app language (the English texts are the keys).
    QString localizedTitle() const;
    QString localizedFamilyTitle() const;
    QString localizedDescription() const;

    bool operator==(const VelmoraShaderThemeEffect&) const = default;

    // The thirty effects in table order; lookups take the first match in it.
    static const QList<VelmoraShaderThemeEffect>& all();
    static const QStringList& allIDs();
    // Exact, case-sensitive.
    static std::optional<VelmoraShaderThemeEffect> effect(const QString& id);
    // The family's chosen variant when `selectedVariants` names one of its own effects, else its
    // first variant; none for a family the table does not know.
    static std::optional<QString> selectedEffectID(const QString& family, const QHash<QString, QString>& selectedVariants);
};

} // namespace velmora
