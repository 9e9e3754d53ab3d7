#pragma once

#include "VelmoraRelay/shader_views/velmora_shader_json_value.h"

#include <QHash>
#include <QMap>
#include <QString>

namespace velmora {

// The user's choices for one built-in shader effect: its motion, whether it follows the pointer,
// and the control values set in its layers (node id -> control key -> value). Only values the
// user set are held; a control without one shows its description's default.
struct VelmoraShaderEffectSettings {
    using Node = QMap<QString, VelmoraShaderJSONValue>;

    // The node whose values travel as "root" in the overrides.
    static constexpr char16_t kRootNodeID[] = u"$root";

    bool animationEnabled = true;
    double speed = 1.0;
    bool pointerEnabled = true;
    QMap<QString, Node> nodes;

    static VelmoraShaderEffectSettings defaultSettings() { return {}; }

    VelmoraShaderJSONValue value(const QString& nodeID, const QString& key, const VelmoraShaderJSONValue& fallback) const;
    void setValue(const VelmoraShaderJSONValue& value, const QString& nodeID, const QString& key);

    // {"nodes":{...every node but "$root"...}} plus "root" when a "$root" node exists; compact,
    // keys sorted.
    QString overridesJSON() const;
    // Whether a control value anywhere holds a pointer driver.
    bool usesPointerDriver() const;

    // Lenient: missing or mistyped members take their defaults; the speed is read back within
    // 0.25..2. None only for a value that is not an object.
    static std::optional<VelmoraShaderEffectSettings> fromJson(const VelmoraShaderJSONValue& value);
    VelmoraShaderJSONValue toJson() const;

    bool operator==(const VelmoraShaderEffectSettings&) const = default;
};

// Every effect's settings and the variant chosen in each effect family, stored as text under
// "shaderLibraryProfileV1". Reading never fails: an unreadable text is the empty profile. `effects`
// never holds an entry equal to the default settings.
struct VelmoraShaderLibraryProfile {
    static constexpr char16_t kStorageKey[] = u"shaderLibraryProfileV1";

    QMap<QString, VelmoraShaderEffectSettings> effects;
    QHash<QString, QString> selectedVariants;

    static VelmoraShaderLibraryProfile empty() { return {}; }

    VelmoraShaderEffectSettings settings(const QString& effectID) const;
    void setSettings(const VelmoraShaderEffectSettings& settings, const QString& effectID);
    void removeSettings(const QString& effectID);

    QString storageText() const;
    static VelmoraShaderLibraryProfile fromStorageText(const QString& text);

    bool operator==(const VelmoraShaderLibraryProfile&) const = default;
};

} // namespace velmora
