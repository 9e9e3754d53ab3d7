/*
 * Adapts the built-in shader effects to the interface the atmosphere library uses for its themes.
 * The effect list is copied once at construction, while remembered variants are parsed from the
 * profile text on each call, so no profile state is kept here. Previews are drawn on demand by a
 * renderer backend that lives for one call.
 */
#include "VelmoraRelay/shader_views/velmora_shader_theme_library.h"

#include "VelmoraRelay/atmosphere/atmosphere_theme_library.h"
#include "VelmoraRelay/shader_views/velmora_shader_library_client.h"
#include "VelmoraRelay/shader_views/velmora_shader_library_profile.h"
#include "VelmoraRelay/shader_views/velmora_shader_theme_effect.h"

namespace velmora {
namespace {

// A preview is the effect two seconds in, when every effect has left its first frame behind.
constexpr double kPreviewTime = 2.0;

class ShaderThemeLibrary final : public AtmosphereThemeLibrary {
public:
    ShaderThemeLibrary()
    {
        for (const auto& effect : VelmoraShaderThemeEffect::all())
            m_effects.append({effect.id, effect.family, effect.familyTitle, effect.variant});
    }

    const QList<Effect>& effects() const override { return m_effects; }

    QHash<QString, QString> selectedVariants(const QString& profileText) const override
    {
        return VelmoraShaderLibraryProfile::fromStorageText(profileText).selectedVariants;
    }

    // Starts from the parsed profile instead of a blank one, so that what else it holds is not
    // reset. The given map replaces the stored one whole: a family missing from it loses its
    // remembered variant.
    QString withSelectedVariants(const QString& profileText, const QHash<QString, QString>& variants) const override
    {
        auto profile = VelmoraShaderLibraryProfile::fromStorageText(profileText);
        profile.selectedVariants = variants;
        return profile.storageText();
    }

    QImage renderPreview(const QString& effectID, QSize pixels) const override
    {
        VelmoraShaderLibraryNativeBackend backend;
        if (!backend.open(effectID, std::nullopt))
            return {};
        // The logical size is half the pixel size, as on a display with a scale of 2: 400 by 300
        // pixels become [200,150], and an odd width of 401 also gives 200. The pointer is
        // inactive, so a preview does not depend on the mouse.
        const QString parameters = QStringLiteral(R"({"logicalSize":[%1,%2],"pointer":[0,0],"pointerActive":false})")
                                       .arg(pixels.width() / 2)
                                       .arg(pixels.height() / 2);
        auto frame = backend.frame(pixels.width(), pixels.height(), parameters, kPreviewTime);
        backend.close();
        return frame ? frame->image : QImage();
    }

private:
    QList<Effect> m_effects;
};

} // namespace

void installShaderThemeLibrary() { AtmosphereThemeLibrary::install(std::make_shared<ShaderThemeLibrary>()); }

} // namespace velmora
