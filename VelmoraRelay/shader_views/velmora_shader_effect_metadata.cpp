/*
 * Turns an effect's controls.json into a tree of layers, controls and options, or into an error
 * that says which stage failed. load checks the effect ID, finds the file among the embedded
 * resources or on disk, and passes its bytes to decode, which parses them and checks the schema
 * version and effect ID. The fromJson functions call one another through the JsonCoding
 * specialisations, since options, drivers and child controls can hold further controls to any
 * depth.
 */
#include "VelmoraRelay/shader_views/velmora_shader_effect_metadata.h"

#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/shader_views/velmora_shader_json_coding.h"
#include "VelmoraRelay/shader_views/velmora_shader_resources.h"
#include "VelmoraRelay/shader_views/velmora_shader_theme_effect.h"

#include <QFile>

#include <boost/json.hpp>

namespace velmora {
namespace {

using Controls = QList<VelmoraShaderControlMetadata>;

// The label a bare or unlabelled option shows.
QString derivedLabel(const VelmoraShaderJSONValue& value)
{
    // A string is shown as its bare text, without the quotes its JSON form would have.
    if (auto text = value.stringValue())
        return *text;
    return value.jsonText();
}

// Compares what the pointers hold, not the addresses, so two separate decodes of the same driver
// are equal. Two null pointers are equal; null and non-null are not.
template <class T>
bool sameBox(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b)
{
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

} // namespace

} // namespace velmora

// The description's records are read, never written.
#define VELMORA_DECODE_ONLY(T)                                                                  \
    template <>                                                                                 \
    struct velmora::json::JsonCoding<velmora::T> {                                              \
        static velmora::T decode(const Decoder& d) { return velmora::T::fromJson(d); }          \
    };
// These specialisations have to come before the fromJson bodies, which use them when decoding
// nested lists. A new record type that is decoded as a member needs a line here too.
VELMORA_DECODE_ONLY(VelmoraShaderControlOption)
VELMORA_DECODE_ONLY(VelmoraShaderPositionDriver)
VELMORA_DECODE_ONLY(VelmoraShaderControlMetadata)
VELMORA_DECODE_ONLY(VelmoraShaderLayerMetadata)
VELMORA_DECODE_ONLY(VelmoraShaderEffectMetadata)
#undef VELMORA_DECODE_ONLY

namespace velmora {

VelmoraShaderControlOption VelmoraShaderControlOption::fromJson(const json::Decoder& d)
{
    VelmoraShaderControlOption option;
    // Anything but an object is the value itself, so a bare "soft" gives both value and label
    // soft. An option whose value is an object must therefore be written out in full, with that
    // object under "value".
    if (!d.raw().is_object()) {
        option.value = d.decode<VelmoraShaderJSONValue>();
        option.label = derivedLabel(option.value);
        return option;
    }
    const auto o = d.object();
    option.value = o.at("value").decode<VelmoraShaderJSONValue>();
    const auto* label = o.raw().if_contains("label");
    // A label that is missing or not a string, such as 5, is replaced by the derived one and does
    // not fail the decode.
    option.label = label && label->is_string() ? o.at("label").string() : derivedLabel(option.value);
    option.defaultValue = o.optional<VelmoraShaderJSONValue>("default");
    option.parameters = o.optional<Controls>("parameters");
    option.controls = o.optional<Controls>("controls");
    return option;
}

// Defined here because the header only declares the control type, not its contents, at the point
// where it defines the option. An absent list and an empty one compare as different.
bool VelmoraShaderControlOption::operator==(const VelmoraShaderControlOption& other) const
{
    return value == other.value && label == other.label && defaultValue == other.defaultValue
        && parameters == other.parameters && controls == other.controls;
}

VelmoraShaderPositionDriver VelmoraShaderPositionDriver::fromJson(const json::Decoder& d)
{
    const auto o = d.object();
    // Filled by position, so the order must match the fields in the header.
    return {o.optional<VelmoraShaderJSONValue>("config"), o.optional<Controls>("controls")};
}

bool VelmoraShaderPositionDriver::operator==(const VelmoraShaderPositionDriver& other) const
{
    return config == other.config && controls == other.controls;
}

// Only key and kind are required; a missing or non-string label falls back to the key. Kind is
// kept as written, without a check against the known names.
VelmoraShaderControlMetadata VelmoraShaderControlMetadata::fromJson(const json::Decoder& d)
{
    const auto o = d.object();
    VelmoraShaderControlMetadata c;
    c.key = o.required<QString>("key");
    const auto* label = o.raw().if_contains("label");
    c.label = label && label->is_string() ? o.at("label").string() : c.key;
    c.kind = o.required<QString>("kind");
    // Without a "default" member, defaultValue stays as constructed. The panel uses it as the
    // value of a control the user has not changed.
    if (o.contains("default"))
        c.defaultValue = o.at("default").decode<VelmoraShaderJSONValue>();
    c.description = o.optional<QString>("description");
    c.group = o.optional<QString>("group");
    c.min = o.optional<double>("min");
    c.max = o.optional<double>("max");
    c.step = o.optional<double>("step");
    c.options = o.optional<QList<VelmoraShaderControlOption>>("options");
    c.children = o.optional<Controls>("children");
    if (auto driver = o.optional<VelmoraShaderPositionDriver>("driver"))
        c.driver = std::make_shared<const VelmoraShaderPositionDriver>(std::move(*driver));
    c.driverOptions = o.optional<QList<VelmoraShaderControlOption>>("driverOptions");
    c.minItems = o.optional<int>("minItems");
    c.maxItems = o.optional<int>("maxItems");
    c.resourceLabel = o.optional<QString>("resourceLabel");
    return c;
}

// A field added to the struct must be added here as well, or controls that differ only in it will
// count as equal. The layer and effect comparisons rest on this one through their lists.
bool VelmoraShaderControlMetadata::operator==(const VelmoraShaderControlMetadata& other) const
{
    return key == other.key && label == other.label && kind == other.kind && defaultValue == other.defaultValue
        && description == other.description && group == other.group && min == other.min && max == other.max
        && step == other.step && options == other.options && children == other.children
        && sameBox(driver, other.driver) && driverOptions == other.driverOptions && minItems == other.minItems
        && maxItems == other.maxItems && resourceLabel == other.resourceLabel;
}

VelmoraShaderLayerMetadata VelmoraShaderLayerMetadata::fromJson(const json::Decoder& d)
{
    const auto o = d.object();
    // Id and title are both strings, so swapping them here or in the struct would still compile. A
    // layer without controls has to give an empty list, because the member is required.
    return {o.required<QString>("id"), o.required<QString>("title"), o.optional<QString>("parentId"),
            o.required<Controls>("controls")};
}

// Reads the version and effect ID without judging them; decode does that.
VelmoraShaderEffectMetadata VelmoraShaderEffectMetadata::fromJson(const json::Decoder& d)
{
    const auto o = d.object();
    return {o.required<int>("schemaVersion"), o.required<QString>("effectId"),
            o.required<QList<VelmoraShaderLayerMetadata>>("layers")};
}

Expected<VelmoraShaderEffectMetadata, VelmoraShaderMetadataError>
VelmoraShaderEffectMetadata::decode(const QByteArray& bytes, const QString& effectID)
{
    using Kind = VelmoraShaderMetadataError::Kind;
    auto decoded = json::decodeJson<VelmoraShaderEffectMetadata>(bytes);
    if (!decoded)
        return unexpected(VelmoraShaderMetadataError{Kind::decodingFailed, decoded.error().description()});
    // This runs after the whole document has been decoded, so a file of another schema is reported
    // as corruptFile only if it still fits these records, and as decodingFailed otherwise. The ID
    // test catches a description that sits in the wrong effect's folder.
    if (decoded->schemaVersion != 1 || decoded->effectId != effectID)
        return unexpected(VelmoraShaderMetadataError{
            Kind::corruptFile, QStringLiteral("The controls of %1 could not be read because they are damaged.").arg(effectID)});
    return std::move(*decoded);
}

Expected<VelmoraShaderEffectMetadata, VelmoraShaderMetadataError>
VelmoraShaderEffectMetadata::load(const QString& effectID, const QString& resourceFolder)
{
    using Kind = VelmoraShaderMetadataError::Kind;
    // Built first because an unknown effect, an absent embedded resource and an absent file on
    // disk all return it.
    const VelmoraShaderMetadataError missing{Kind::fileNotFound,
                                             QStringLiteral("The controls of %1 could not be found.").arg(effectID)};
    // Tested before the path is built, so only IDs from the effect table become folder names.
    if (!VelmoraShaderThemeEffect::allIDs().contains(effectID))
        return unexpected(missing);
    const QString path = shaderEffectResourceFolder(resourceFolder, effectID) + QStringLiteral("/controls.json");
    // A leading colon marks a Qt resource path, which QFile can open but the operating system's
    // file calls cannot.
    if (path.startsWith(u':')) {
        // One of the descriptions embedded in the program.
        QFile resource(path);
        // Tested separately so that a missing resource is not reported as a read failure.
        if (!resource.exists())
            return unexpected(missing);
        if (!resource.open(QIODevice::ReadOnly))
            return unexpected(VelmoraShaderMetadataError{Kind::readFailed, resource.errorString()});
        return decode(resource.readAll(), effectID);
    }
    // A description is a few kilobytes; 16 MiB keeps a damaged resource from filling memory.
    const auto bytes = readFile(path, 16 << 20);
    if (!bytes) {
        // Only a file that does not exist counts as missing; another error, such as denied
        // permission, is reported as readFailed with its own message.
        if (bytes.error().code == ENOENT)
            return unexpected(missing);
        return unexpected(VelmoraShaderMetadataError{Kind::readFailed, bytes.error().message});
    }
    return decode(*bytes, effectID);
}

} // namespace velmora
