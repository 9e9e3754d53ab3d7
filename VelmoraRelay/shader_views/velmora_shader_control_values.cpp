/*
 * Turns edits made in the composite shader controls into new JSON values. Each function takes the
 * current value by const reference and returns a fresh one, so the caller has to store the result
 * for an edit to take effect. Reads and writes go through shaderMembers, which makes a value of
 * the wrong kind act as an empty object instead of an error. The only state carried between calls
 * is the ShaderDriverMemory the caller passes in, which lets a mode or pointer behaviour come back
 * with its earlier settings. An empty optional means there is nothing to store, and the caller
 * keeps its old value.
 */
#include "VelmoraRelay/shader_views/velmora_shader_control_values.h"

#include "VelmoraRelay/platform/json.h"

#include <boost/json.hpp>

#include <algorithm>

namespace velmora {

using Value = VelmoraShaderJSONValue;

Value::Object shaderMembers(const Value& value)
{
    const auto* members = value.objectValue();
    return members ? *members : Value::Object();
}

Value shaderChildValue(const Value& parent, const VelmoraShaderControlMetadata& child)
{
    const auto members = shaderMembers(parent);
    const auto it = members.constFind(child.key);
    // Only a missing member takes the default; a member that is present is returned as it is,
    // whatever its kind.
    return it != members.cend() ? *it : child.defaultValue;
}

Value shaderWithChildValue(const Value& parent, const QString& key, const Value& value)
{
    // A parent that is not an object is replaced here by a new object holding just this member.
    auto members = shaderMembers(parent);
    members.insert(key, value);
    return Value::object(std::move(members));
}

int shaderChoiceIndex(const std::optional<QList<VelmoraShaderControlOption>>& options, const Value& value)
{
    if (!options)
        return 0;
    for (int i = 0; i < options->size(); ++i)
        if ((*options)[i].value == value)
            return i;
    // The result 0 can mean a match on the first option or no match at all, so it cannot be used
    // to test whether the value is known.
    return 0;
}

std::optional<Value> shaderChoiceValue(const std::optional<QList<VelmoraShaderControlOption>>& options, int index)
{
    if (!options || index < 0 || index >= options->size())
        return std::nullopt;
    return (*options)[index].value;
}

// An object with no "type", or with one that is not text, counts as static just like a plain
// number.
QString shaderDrivenMode(const Value& value)
{
    const auto members = value.objectValue();
    if (members) {
        const auto it = members->constFind(QStringLiteral("type"));
        if (it != members->cend() && it->stringValue())
            return *it->stringValue();
    }
    return QString::fromUtf16(kShaderStaticMode);
}

const VelmoraShaderControlOption* shaderDriverOption(const VelmoraShaderControlMetadata& control, const QString& mode)
{
    if (!control.driverOptions)
        return nullptr;
    // The pointer returned points into the control's own option list, so it must not outlive the
    // control or a change to that list.
    for (const auto& option : *control.driverOptions)
        if (option.value.stringValue() == mode)
            return &option;
    return nullptr;
}

double shaderNumberOr(const Value& value, const Value& fallback)
{
    return value.numberValue().value_or(fallback.numberValue().value_or(0));
}

std::optional<Value> shaderChangeDrivenMode(const VelmoraShaderControlMetadata& control, const Value& value,
                                            const QString& mode, ShaderDriverMemory& memory)
{
    const QString old = shaderDrivenMode(value);
    // This runs before the new mode is looked up, so the old object is remembered even when the
    // mode turns out to be unknown and nothing is returned. A plain number is not remembered.
    if (value.objectValue())
        memory.insert(old, value);
    if (mode == kShaderStaticMode) {
        const auto members = shaderMembers(value);
        const Value outputMin = members.value(QStringLiteral("outputMin"));
        // Leaving a driven mode keeps the low end of its output range:
        // {"type":"a","outputMin":0.2} becomes 0.2. Without a numeric outputMin the control's
        // default is used, then 0.
        const double fixed = value.objectValue() && outputMin.numberValue() ? *outputMin.numberValue()
                                                                            : control.defaultValue.numberValue().value_or(0);
        return Value::number(fixed);
    }
    const auto* option = shaderDriverOption(control, mode);
    if (!option)
        return std::nullopt;
    // Remembered settings win over the option's default, so switching away and back restores the
    // user's edits.
    const Value base = memory.contains(mode) ? memory.value(mode) : option->defaultValue.value_or(Value());
    auto members = shaderMembers(base);
    // Written last so that the object names the chosen mode even if the default carries another
    // type or none.
    members.insert(QStringLiteral("type"), Value::string(mode));
    return Value::object(std::move(members));
}

bool shaderPositionFollows(const Value& value)
{
    const auto members = shaderMembers(value);
    return members.value(QStringLiteral("type")).stringValue() == QString::fromUtf16(kShaderPointerType);
}

bool shaderPositionOffersBehaviour(const VelmoraShaderControlMetadata& control, const Value& value)
{
    return shaderPositionFollows(value) || (control.driver && control.driver->config && control.driver->config->objectValue());
}

double shaderPositionAxis(const Value& value, const QString& axis)
{
    const auto members = shaderMembers(value);
    if (const auto own = members.value(axis).numberValue())
        return *own;
    // Any axis name other than "x" is read as the vertical one.
    const QString origin = axis == u"x" ? QStringLiteral("originX") : QStringLiteral("originY");
    return members.value(origin).numberValue().value_or(0.5);
}

Value shaderPositionWithAxis(const Value& value, const QString& axis, double number)
{
    auto members = shaderMembers(value);
    QString name = axis;
    // Writes to the member that shaderPositionAxis reads. With
    // {"type":"mouse-position","originX":0.3}, setting x to 0.7 changes originX; adding it under
    // "x" would leave a stale originX beside it.
    if (shaderPositionFollows(value) && !members.value(axis).numberValue())
        name = axis == u"x" ? QStringLiteral("originX") : QStringLiteral("originY");
    members.insert(name, Value::number(number));
    return Value::object(std::move(members));
}

Value shaderPositionWithBehaviour(const VelmoraShaderControlMetadata& control, const Value& value, bool follow,
                                  ShaderDriverMemory& memory)
{
    static const QString kMemoryKey = QStringLiteral("position");
    if (shaderPositionFollows(value))
        memory.insert(kMemoryKey, value);
    // The point is read before the object is rebuilt, so it stays put when the behaviour changes:
    // originX 0.3 becomes x 0.3, and the other way round.
    const double x = shaderPositionAxis(value, QStringLiteral("x"));
    const double y = shaderPositionAxis(value, QStringLiteral("y"));
    if (!follow)
        return Value::object({{QStringLiteral("x"), Value::number(x)}, {QStringLiteral("y"), Value::number(y)}});
    Value start;
    if (memory.contains(kMemoryKey))
        start = memory.value(kMemoryKey);
    else if (control.driver && control.driver->config)
        start = *control.driver->config;
    auto members = shaderMembers(start);
    members.insert(QStringLiteral("type"), Value::string(QString::fromUtf16(kShaderPointerType)));
    // The current point replaces the origin from the memory or the driver config, which may be
    // older than the user's last move.
    members.insert(QStringLiteral("originX"), Value::number(x));
    members.insert(QStringLiteral("originY"), Value::number(y));
    return Value::object(std::move(members));
}

QList<VelmoraShaderControlMetadata> shaderPointerResponseControls(const VelmoraShaderControlMetadata& control)
{
    QList<VelmoraShaderControlMetadata> shown;
    if (!control.driver || !control.driver->controls)
        return shown;
    for (const auto& child : *control.driver->controls)
        if (child.key != u"originX" && child.key != u"originY")
            shown.append(child);
    return shown;
}

int shaderColorStopsMaximum(const VelmoraShaderControlMetadata& control)
{
    // A maxItems of 12 gives 8 and one of -1 gives 0.
    return control.maxItems ? std::clamp(*control.maxItems, 0, 8) : 8;
}

int shaderColorStopsMinimum(const VelmoraShaderControlMetadata& control)
{
    // Clamping to the maximum keeps the range valid: minItems 5 with maxItems 3 gives 3.
    return control.minItems ? std::clamp(*control.minItems, 0, shaderColorStopsMaximum(control)) : 0;
}

int shaderColorStopCount(const Value& value)
{
    const auto* stops = value.arrayValue();
    return stops ? int(stops->size()) : 0;
}

Value shaderColorStopMember(const Value& value, int index, const QString& member, const Value& fallback)
{
    const auto* stops = value.arrayValue();
    if (!stops || index < 0 || index >= stops->size())
        return fallback;
    const auto* members = (*stops)[index].objectValue();
    if (!members || !members->contains(member))
        return fallback;
    return members->value(member);
}

std::optional<Value> shaderWithColorStopMember(const Value& value, int index, const QString& member,
                                               const Value& memberValue)
{
    const auto* stops = value.arrayValue();
    if (!stops || index < 0 || index >= stops->size())
        return std::nullopt;
    Value::Array list = *stops;
    // A stop that is not an object becomes one with only this member.
    list[index] = shaderWithChildValue(list[index], member, memberValue);
    return Value::array(std::move(list));
}

Value shaderWithoutColorStop(const Value& value, int index)
{
    // The result is an array even if nothing is removed, so a null value turns into an empty
    // custom list.
    Value::Array list = value.arrayValue() ? *value.arrayValue() : Value::Array();
    if (index >= 0 && index < list.size())
        list.removeAt(index);
    return Value::array(std::move(list));
}

Value shaderWithAddedColorStop(const Value& value)
{
    Value::Array list = value.arrayValue() ? *value.arrayValue() : Value::Array();
    Value color = Value::string(QStringLiteral("#ffffff"));
    if (!list.isEmpty()) {
        const auto* last = list.last().objectValue();
        if (last && last->contains(QStringLiteral("color")))
            color = last->value(QStringLiteral("color"));
    }
    // The first stop goes to 0 and later ones to 1, repeating the last stop's colour; existing
    // stops are not moved. The maximum count is not checked here.
    const double position = list.isEmpty() ? 0 : 1;
    list.append(Value::object({{QStringLiteral("color"), color}, {QStringLiteral("position"), Value::number(position)}}));
    return Value::array(std::move(list));
}

namespace {

// Unwraps a shape stored as JSON text. Text that does not parse or decode is returned unchanged
// and then yields no members.
Value shapeValue(const Value& value)
{
    if (const auto text = value.stringValue()) {
        const auto parsed = json::parse(text->toUtf8());
        if (parsed) {
            if (const auto decoded = Value::fromJson(*parsed))
                return *decoded;
        }
    }
    return value;
}

std::optional<int> firstOptionEqualTo(const VelmoraShaderControlMetadata& control, const Value& type)
{
    if (!control.options)
        return std::nullopt;
    for (int i = 0; i < control.options->size(); ++i)
        if ((*control.options)[i].value == type)
            return i;
    return std::nullopt;
}

} // namespace

Value::Object shaderShapeMembers(const Value& value) { return shaderMembers(shapeValue(value)); }

std::optional<int> shaderSelectedShape(const VelmoraShaderControlMetadata& control, const Value& value)
{
    const auto members = shaderShapeMembers(value);
    // Tells a missing type apart from an unmatched one up front, so a default-made value is never
    // compared with the options.
    if (!members.contains(QStringLiteral("type")))
        return std::nullopt;
    return firstOptionEqualTo(control, members.value(QStringLiteral("type")));
}

int shaderShapePickerIndex(const VelmoraShaderControlMetadata& control, const Value& value)
{
    return firstOptionEqualTo(control, shaderShapeMembers(value).value(QStringLiteral("type"))).value_or(0);
}

QList<VelmoraShaderControlMetadata> shaderShapeParameters(const VelmoraShaderControlOption& option)
{
    // A parameters list that is present but empty still wins over controls.
    if (option.parameters)
        return *option.parameters;
    return option.controls.value_or(QList<VelmoraShaderControlMetadata>());
}

Value shaderStoredShape(const Value& current, Value::Object shape)
{
    Value object = Value::object(std::move(shape));
    if (current.stringValue())
        return Value::string(object.jsonText());
    return object;
}

std::optional<Value> shaderChooseShape(const VelmoraShaderControlMetadata& control, const Value& value, int index)
{
    if (!control.options || index < 0 || index >= control.options->size())
        return std::nullopt;
    const Value type = (*control.options)[index].value;
    // When options share a value, the first one supplies the defaults, matching what
    // shaderSelectedShape reports afterwards. If options 1 and 3 are equal, choosing 3 uses the
    // defaults of 1. The search finds at least the chosen option itself.
    const auto& option = (*control.options)[*firstOptionEqualTo(control, type)];
    // Starts from the option's defaults alone, so members of the previous shape are dropped.
    auto members = option.defaultValue ? shaderMembers(*option.defaultValue) : Value::Object();
    members.insert(QStringLiteral("type"), type);
    return shaderStoredShape(value, std::move(members));
}

} // namespace velmora
