#pragma once

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/shader_views/velmora_shader_json_value.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

namespace json {
class Decoder;
}

struct VelmoraShaderControlMetadata;

// One choice of a choice, resource or driven control. Written either as an object or as the bare
// value; the label defaults to the value's text (a string) or its JSON text.
struct VelmoraShaderControlOption {
    VelmoraShaderJSONValue value;
    QString label;
    std::optional<VelmoraShaderJSONValue> defaultValue;
    std::optional<QList<VelmoraShaderControlMetadata>> parameters;
    std::optional<QList<VelmoraShaderControlMetadata>> controls;

    static VelmoraShaderControlOption fromJson(const json::Decoder& d);
    bool operator==(const VelmoraShaderControlOption&) const;
};

// How a position control can be driven.
struct VelmoraShaderPositionDriver {
    std::optional<VelmoraShaderJSONValue> config;
    std::optional<QList<VelmoraShaderControlMetadata>> controls;

    static VelmoraShaderPositionDriver fromJson(const json::Decoder& d);
    bool operator==(const VelmoraShaderPositionDriver&) const;
};

// One control of a layer; its `key` names its value inside the layer's node.
struct VelmoraShaderControlMetadata {
    QString key;
    QString label;
    // "number", "bool", "color", "color-stops", "select", "resource", "position", "shape", "object".
    QString kind;
    VelmoraShaderJSONValue defaultValue;
    std::optional<QString> description;
    std::optional<QString> group;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> step;
    std::optional<QList<VelmoraShaderControlOption>> options;
    std::optional<QList<VelmoraShaderControlMetadata>> children;
    // Boxed: a driver nests controls of its own.
    std::shared_ptr<const VelmoraShaderPositionDriver> driver;
    std::optional<QList<VelmoraShaderControlOption>> driverOptions;
    std::optional<int> minItems;
    std::optional<int> maxItems;
    std::optional<QString> resourceLabel;

    static VelmoraShaderControlMetadata fromJson(const json::Decoder& d);
    bool operator==(const VelmoraShaderControlMetadata& other) const;
};

// One layer of an effect; its `id` names the node its values are stored under.
struct VelmoraShaderLayerMetadata {
    QString id;
    QString title;
    std::optional<QString> parentId;
    QList<VelmoraShaderControlMetadata> controls;

    static VelmoraShaderLayerMetadata fromJson(const json::Decoder& d);
    bool operator==(const VelmoraShaderLayerMetadata&) const = default;
};

// Why an effect's controls description could not be loaded.
struct VelmoraShaderMetadataError {
    enum class Kind { fileNotFound, readFailed, decodingFailed, corruptFile };
    Kind kind = Kind::fileNotFound;
    QString message;
};

// The controls description of one effect, "controls.json" in its resource folder.
struct VelmoraShaderEffectMetadata {
    int schemaVersion = 1;
    QString effectId;
    QList<VelmoraShaderLayerMetadata> layers;

    static VelmoraShaderEffectMetadata fromJson(const json::Decoder& d);
    bool operator==(const VelmoraShaderEffectMetadata&) const = default;

    // Only built-in effects are looked up; the description must be schema 1 and name the effect.
    static Expected<VelmoraShaderEffectMetadata, VelmoraShaderMetadataError> load(const QString& effectID,
                                                                                   const QString& resourceFolder);
    // The same checks on a description's bytes.
    static Expected<VelmoraShaderEffectMetadata, VelmoraShaderMetadataError> decode(const QByteArray& bytes,
                                                                                     const QString& effectID);
};

} // namespace velmora
