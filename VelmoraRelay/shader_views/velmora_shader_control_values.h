#pragma once

#include "VelmoraRelay/shader_views/velmora_shader_effect_metadata.h"
#include "VelmoraRelay/shader_views/velmora_shader_json_value.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace velmora {

// How the composite shader editors shape the JSON value of one control. Each function takes the
// value as it is now and gives the value to store; the editors own no values of their own beyond
// the remembered objects of `ShaderDriverMemory`.

using ShaderDriverMemory = QMap<QString, VelmoraShaderJSONValue>;

// The members of an object value; empty for anything else.
VelmoraShaderJSONValue::Object shaderMembers(const VelmoraShaderJSONValue& value);
// A member control's value inside its parent: the parent's member named by the child's key, else
// the child's default.
VelmoraShaderJSONValue shaderChildValue(const VelmoraShaderJSONValue& parent, const VelmoraShaderControlMetadata& child);
// The parent with that one member replaced; other members travel along unchanged.
VelmoraShaderJSONValue shaderWithChildValue(const VelmoraShaderJSONValue& parent, const QString& key,
                                            const VelmoraShaderJSONValue& value);

// A choice among options: the first option equal to the value (position 0 when none is); the
// option's value for a position within the list.
int shaderChoiceIndex(const std::optional<QList<VelmoraShaderControlOption>>& options,
                      const VelmoraShaderJSONValue& value);
std::optional<VelmoraShaderJSONValue> shaderChoiceValue(const std::optional<QList<VelmoraShaderControlOption>>& options,
                                                        int index);

// A number driven by time or the pointer: "static" for a plain value, else the object's "type".
inline constexpr char16_t kShaderStaticMode[] = u"static";
QString shaderDrivenMode(const VelmoraShaderJSONValue& value);
// The driver option whose value is the text `mode`.
const VelmoraShaderControlOption* shaderDriverOption(const VelmoraShaderControlMetadata& control, const QString& mode);
// The fixed number shown: the value, else a numeric default, else 0.
double shaderNumberOr(const VelmoraShaderJSONValue& value, const VelmoraShaderJSONValue& fallback);
// The behaviour picker moved to `mode`: the object left is remembered under its mode; none when
// nothing is stored.
std::optional<VelmoraShaderJSONValue> shaderChangeDrivenMode(const VelmoraShaderControlMetadata& control,
                                                             const VelmoraShaderJSONValue& value, const QString& mode,
                                                             ShaderDriverMemory& memory);

// A position, static {"x","y"} or following the pointer {"type":"mouse-position","originX",...}.
inline constexpr char16_t kShaderPointerType[] = u"mouse-position";
bool shaderPositionFollows(const VelmoraShaderJSONValue& value);
bool shaderPositionOffersBehaviour(const VelmoraShaderControlMetadata& control, const VelmoraShaderJSONValue& value);
// "x" or "y" of the point: the axis member, else the origin member, else 0.5.
double shaderPositionAxis(const VelmoraShaderJSONValue& value, const QString& axis);
VelmoraShaderJSONValue shaderPositionWithAxis(const VelmoraShaderJSONValue& value, const QString& axis, double number);
VelmoraShaderJSONValue shaderPositionWithBehaviour(const VelmoraShaderControlMetadata& control,
                                                   const VelmoraShaderJSONValue& value, bool follow,
                                                   ShaderDriverMemory& memory);
// The pointer-response controls shown while following (never the origin members).
QList<VelmoraShaderControlMetadata> shaderPointerResponseControls(const VelmoraShaderControlMetadata& control);

// Colour stops: null keeps the layer's colours, an array is the custom list, anything else is an
// empty list.
int shaderColorStopsMaximum(const VelmoraShaderControlMetadata& control);
int shaderColorStopsMinimum(const VelmoraShaderControlMetadata& control);
int shaderColorStopCount(const VelmoraShaderJSONValue& value);
VelmoraShaderJSONValue shaderColorStopMember(const VelmoraShaderJSONValue& value, int index, const QString& member,
                                             const VelmoraShaderJSONValue& fallback);
// None when the value holds no stop at `index`.
std::optional<VelmoraShaderJSONValue> shaderWithColorStopMember(const VelmoraShaderJSONValue& value, int index,
                                                                const QString& member,
                                                                const VelmoraShaderJSONValue& memberValue);
VelmoraShaderJSONValue shaderWithoutColorStop(const VelmoraShaderJSONValue& value, int index);
VelmoraShaderJSONValue shaderWithAddedColorStop(const VelmoraShaderJSONValue& value);

// A shape: an object (or its JSON text in a string) whose "type" is one option's value.
VelmoraShaderJSONValue::Object shaderShapeMembers(const VelmoraShaderJSONValue& value);
std::optional<int> shaderSelectedShape(const VelmoraShaderControlMetadata& control, const VelmoraShaderJSONValue& value);
int shaderShapePickerIndex(const VelmoraShaderControlMetadata& control, const VelmoraShaderJSONValue& value);
QList<VelmoraShaderControlMetadata> shaderShapeParameters(const VelmoraShaderControlOption& option);
// The new shape object in the form the value is stored in (object, or JSON text when the value is
// text).
VelmoraShaderJSONValue shaderStoredShape(const VelmoraShaderJSONValue& current, VelmoraShaderJSONValue::Object shape);
std::optional<VelmoraShaderJSONValue> shaderChooseShape(const VelmoraShaderControlMetadata& control,
                                                        const VelmoraShaderJSONValue& value, int index);

} // namespace velmora
