/*
 * Holds the per-effect settings and chosen variants of the shader library and turns them into text
 * and back. Settings go two ways: toJson writes the stored form with every field, while
 * overridesJSON writes only the node values that the presentation loads with an effect. Reading is
 * lenient, so malformed storage falls back to defaults or empty parts and is not reported. Effects
 * at their default settings have no entry, a rule kept by setSettings on edits and on reading
 * alike.
 */
#include "VelmoraRelay/shader_views/velmora_shader_library_profile.h"

#include "VelmoraRelay/platform/json.h"

#include <boost/json.hpp>

#include <cmath>

namespace velmora {
namespace {

using Value = VelmoraShaderJSONValue;
using Node = VelmoraShaderEffectSettings::Node;

// The pointer leads into `object` and holds only while that object lives unchanged; null means the
// key is absent.
const Value* member(const Value::Object& object, const char16_t* key)
{
    const auto it = object.constFind(QString::fromUtf16(key));
    return it == object.cend() ? nullptr : &*it;
}

Value nodeObject(const Node& node) { return Value::object(node); }

// An object of objects, or none when any part has another shape.
std::optional<QMap<QString, Node>> readNodes(const Value* value)
{
    if (!value || !value->objectValue())
        return std::nullopt;
    QMap<QString, Node> nodes;
    for (auto it = value->objectValue()->cbegin(); it != value->objectValue()->cend(); ++it) {
        const auto* node = it->objectValue();
        // One node of the wrong shape rejects the whole map, so a caller never gets part of it.
        if (!node)
            return std::nullopt;
        nodes.insert(it.key(), *node);
    }
    return nodes;
}

} // namespace

// The fallback is returned both when the node is unknown and when it lacks the key.
Value VelmoraShaderEffectSettings::value(const QString& nodeID, const QString& key, const Value& fallback) const
{
    const auto node = nodes.constFind(nodeID);
    if (node == nodes.cend())
        return fallback;
    const auto stored = node->constFind(key);
    return stored == node->cend() ? fallback : *stored;
}

void VelmoraShaderEffectSettings::setValue(const Value& value, const QString& nodeID, const QString& key)
{
    // Indexing creates the node if it is absent, so the first value set on it needs no
    // preparation.
    nodes[nodeID].insert(key, value);
}

// Builds the text passed on as overrides, with the root node lifted out of "nodes" into a member
// of its own. "nodes" is written even when empty, so untouched settings give {"nodes":{}}, which
// the presentation takes as the prebuilt bundle. Speed, animation and pointer switches are left
// out, so changing them does not alter this text.
QString VelmoraShaderEffectSettings::overridesJSON() const
{
    QMap<QString, Node> others = nodes;
    // Asking contains first tells a missing root from an empty one, as take returns an empty node
    // for both. Taking it also keeps it from being written again under "nodes".
    const std::optional<Node> root = others.contains(QString::fromUtf16(kRootNodeID))
        ? std::optional<Node>(others.take(QString::fromUtf16(kRootNodeID)))
        : std::nullopt;
    Value::Object nodeMembers;
    for (auto it = others.cbegin(); it != others.cend(); ++it)
        nodeMembers.insert(it.key(), nodeObject(*it));
    Value::Object overrides{{QStringLiteral("nodes"), Value::object(nodeMembers)}};
    if (root)
        overrides.insert(QStringLiteral("root"), nodeObject(*root));
    return Value::object(overrides).jsonText();
}

// Looks through the values of every node, the root included, and stops at the first that contains
// a pointer driver.
bool VelmoraShaderEffectSettings::usesPointerDriver() const
{
    for (const Node& node : nodes) {
        for (const Value& value : node) {
            if (value.containsPointerDriver())
                return true;
        }
    }
    return false;
}

// Fails only if the value is not an object. A field that is missing or of the wrong type keeps its
// default without affecting the others.
std::optional<VelmoraShaderEffectSettings> VelmoraShaderEffectSettings::fromJson(const Value& value)
{
    const auto* object = value.objectValue();
    if (!object)
        return std::nullopt;
    VelmoraShaderEffectSettings s;
    if (const auto* v = member(*object, u"animationEnabled"); v && v->boolValue())
        s.animationEnabled = *v->boolValue();
    // Stored speeds are brought into 0.25 to 2, so 5 reads as 2 and 0.1 as 0.25. This is narrower
    // than the range the presentation accepts.
    if (const auto* v = member(*object, u"speed"); v && v->numberValue())
        s.speed = std::clamp(*v->numberValue(), 0.25, 2.0); // stored numbers are finite
    if (const auto* v = member(*object, u"pointerEnabled"); v && v->boolValue())
        s.pointerEnabled = *v->boolValue();
    // A malformed "nodes" member loses all the node values, but the fields read above are kept.
    s.nodes = readNodes(member(*object, u"nodes")).value_or(QMap<QString, Node>());
    return s;
}

// Writes the nodes as they are held, with the root among them, unlike overridesJSON; fromJson
// expects this shape.
Value VelmoraShaderEffectSettings::toJson() const
{
    Value::Object nodeMembers;
    for (auto it = nodes.cbegin(); it != nodes.cend(); ++it)
        nodeMembers.insert(it.key(), nodeObject(*it));
    return Value::object({
        {QStringLiteral("animationEnabled"), Value::boolean(animationEnabled)},
        {QStringLiteral("nodes"), Value::object(nodeMembers)},
        {QStringLiteral("pointerEnabled"), Value::boolean(pointerEnabled)},
        {QStringLiteral("speed"), Value::number(speed)},
    });
}

// An effect without an entry has the default settings, so callers cannot tell it from one set to
// them explicitly.
VelmoraShaderEffectSettings VelmoraShaderLibraryProfile::settings(const QString& effectID) const
{
    return effects.value(effectID, VelmoraShaderEffectSettings::defaultSettings());
}

void VelmoraShaderLibraryProfile::setSettings(const VelmoraShaderEffectSettings& settings, const QString& effectID)
{
    // Storing the defaults removes the entry, which keeps equal profiles equal and the stored text
    // short.
    if (settings == VelmoraShaderEffectSettings::defaultSettings())
        effects.remove(effectID);
    else
        effects.insert(effectID, settings);
}

void VelmoraShaderLibraryProfile::removeSettings(const QString& effectID) { effects.remove(effectID); }

QString VelmoraShaderLibraryProfile::storageText() const
{
    // A speed JSON cannot hold makes the whole text unwritable: the empty profile's text stands in.
    for (const auto& settings : effects) {
        if (!std::isfinite(settings.speed))
            return QStringLiteral("{}");
    }
    Value::Object effectMembers;
    for (auto it = effects.cbegin(); it != effects.cend(); ++it)
        effectMembers.insert(it.key(), it->toJson());
    Value::Object variantMembers;
    for (auto it = selectedVariants.cbegin(); it != selectedVariants.cend(); ++it)
        variantMembers.insert(it.key(), Value::string(it.value()));
    json::WriteOptions options;
    // Sorted keys make the same profile give the same text each time.
    options.sortedKeys = true;
    const Value profile = Value::object({{QStringLiteral("effects"), Value::object(effectMembers)},
                                         {QStringLiteral("selectedVariants"), Value::object(variantMembers)}});
    const auto bytes = json::write(profile.toJson(), options);
    return bytes ? QString::fromUtf8(*bytes) : QStringLiteral("{}");
}

// Text that does not parse, or whose top level is not an object, gives the empty profile. The two
// members are then read independently, so a bad one leaves the other intact.
VelmoraShaderLibraryProfile VelmoraShaderLibraryProfile::fromStorageText(const QString& text)
{
    const auto parsed = json::parse(text.toUtf8());
    if (!parsed)
        return empty();
    const auto value = Value::fromJson(*parsed);
    const auto* object = value ? value->objectValue() : nullptr;
    if (!object)
        return empty();
    VelmoraShaderLibraryProfile profile;
    // One entry that is not a settings object discards every entry.
    if (const auto* effects = member(*object, u"effects"); effects && effects->objectValue()) {
        for (auto it = effects->objectValue()->cbegin(); it != effects->objectValue()->cend(); ++it) {
            auto settings = VelmoraShaderEffectSettings::fromJson(*it);
            if (!settings) {
                profile.effects.clear();
                // Leaves only this loop; the selected variants below are still read.
                break;
            }
            // An entry that reads as the defaults is kept as none, as setSettings keeps it.
            profile.setSettings(*settings, it.key());
        }
    }
    if (const auto* variants = member(*object, u"selectedVariants"); variants && variants->objectValue()) {
        for (auto it = variants->objectValue()->cbegin(); it != variants->objectValue()->cend(); ++it) {
            const auto id = it->stringValue();
            // A single variant id that is not a string discards all the variants, while the
            // effects already read stay.
            if (!id) {
                profile.selectedVariants.clear();
                break;
            }
            profile.selectedVariants.insert(it.key(), *id);
        }
    }
    return profile;
}

} // namespace velmora
