#pragma once

// What the theme picker takes from the shader library, which is built above this library: its
// built-in effects in table order, the variants the user last chose per family as kept in the
// stored shader library profile, and a still picture of an effect. The shader library installs
// its table once at start-up (installShaderThemeLibrary()); until it has, the picker offers the
// Aurora and the Holographic Weave alone.

#include <QHash>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>

namespace velmora {

class AtmosphereThemeLibrary {
public:
    struct Effect {
        QString id;
        QString family;
        // English; the picker looks it up in the in-app language.
        QString familyTitle;
        int variant = 1;
        bool operator==(const Effect&) const = default;
    };

    virtual ~AtmosphereThemeLibrary() = default;
    virtual const QList<Effect>& effects() const = 0;
    // The profile's family → effect id map, and the profile text with that map replaced and
    // everything else kept.
    virtual QHash<QString, QString> selectedVariants(const QString& profileText) const = 0;
    virtual QString withSelectedVariants(const QString& profileText, const QHash<QString, QString>& variants) const = 0;
    // A still frame of the effect at `pixels`; a null image when it cannot be drawn. Blocking and
    // callable from any thread.
    virtual QImage renderPreview(const QString& effectID, QSize pixels) const = 0;

    static void install(std::shared_ptr<const AtmosphereThemeLibrary> library);
    // The installed library; none before one is.
    static std::shared_ptr<const AtmosphereThemeLibrary> installed();
};

} // namespace velmora
