/*
 * Checks the functions that read a shader control's stored JSON value for an editor and turn an
 * edit into a new value. Each test decodes controls and values from JSON text, applies one or more
 * edits and compares the resulting JSON text, where the members of the expected objects stand in
 * sorted key order. An edit hands back its result, so a sequence must feed each result into the
 * next call. What lasts between mode changes is a ShaderDriverMemory, passed by the test to every
 * step that shares it; a new memory starts without remembered objects.
 */
#include "VelmoraRelay/shader_views/velmora_shader_control_values.h"

#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <vector>

using namespace velmora;
using Value = VelmoraShaderJSONValue;

namespace {

// A text that does not parse is reported with EXPECT, since a fatal ASSERT cannot be used in a
// function that returns a value. The caller then gets a default Value, which compares equal to
// JSON null.
Value parsed(const char* text)
{
    const auto tree = json::parse(QByteArray(text));
    EXPECT_TRUE(tree) << text;
    return tree ? Value::fromJson(*tree).value_or(Value()) : Value();
}

VelmoraShaderControlMetadata controlOf(const char* text)
{
    const auto tree = json::parse(QByteArray(text));
    EXPECT_TRUE(tree) << text;
    return VelmoraShaderControlMetadata::fromJson(json::Decoder(*tree));
}

// An absent result becomes the bare word none. A JSON string keeps its quotes in jsonText, so the
// two cannot be mixed up in a comparison.
std::string textOf(const std::optional<Value>& value) { return value ? value->jsonText().toStdString() : "none"; }

// The control's default 0.4 and the time driver's outputMin 0.1 differ, so a fixed number shows
// which of the two it came from. The other options cover a missing default and a value that is a
// number instead of a text.
constexpr char kDriven[] = R"({"key":"size","label":"Size","kind":"number","default":0.4,
  "driverOptions":[
    {"value":"time","label":"Time","default":{"speed":1,"outputMin":0.1},
     "controls":[{"key":"speed","label":"Speed","kind":"number","default":1}]},
    {"value":"bare","label":"Bare"},
    {"value":7,"label":"Not a text"}]})";

TEST(ShaderDrivenNumber, ChangingBehaviourRemembersEachDriversObject)
{
    const auto control = controlOf(kDriven);
    ShaderDriverMemory memory;
    // Fixed -> time: the option's default with its type; the fixed number is not remembered.
    auto value = shaderChangeDrivenMode(control, Value::number(0.7), QStringLiteral("time"), memory);
    // The 0.7 is not carried into outputMin, which stays at the option's 0.1.
    EXPECT_EQ(textOf(value), R"({"outputMin":0.1,"speed":1,"type":"time"})");
    EXPECT_TRUE(memory.isEmpty());
    // Edit a parameter, go back to fixed: the fixed number is the driver's outputMin.
    value = shaderWithChildValue(*value, QStringLiteral("speed"), Value::number(3));
    // Leaving the time driver puts its object, now with speed 3, into the memory under "time". The
    // next switch to "time" reads it back instead of the option's default speed 1.
    value = shaderChangeDrivenMode(control, *value, QStringLiteral("static"), memory);
    EXPECT_EQ(textOf(value), "0.1");
    // And to time again: the parameters as they were left.
    value = shaderChangeDrivenMode(control, *value, QStringLiteral("time"), memory);
    EXPECT_EQ(textOf(value), R"({"outputMin":0.1,"speed":3,"type":"time"})");
    // An option without an object default starts as just its type.
    value = shaderChangeDrivenMode(control, *value, QStringLiteral("bare"), memory);
    EXPECT_EQ(textOf(value), R"({"type":"bare"})");
    // A mode no option names changes nothing but still remembers what was left.
    EXPECT_EQ(textOf(shaderChangeDrivenMode(control, *value, QString(), memory)), "none");
    EXPECT_EQ(memory.value(QStringLiteral("bare")).jsonText(), R"({"type":"bare"})");
}

TEST(ShaderDrivenNumber, ModesAndFixedNumbers)
{
    const auto control = controlOf(kDriven);
    // A value counts as driven when it is an object whose "type" is a text. A plain number, an
    // object without a type, a type of 3 and the bare text "time" are read as fixed.
    const std::vector<std::pair<const char*, const char*>> modes = {
        {"0.3", "static"}, {R"({"type":"time"})", "time"}, {R"({"speed":2})", "static"}, {R"({"type":3})", "static"},
        {R"("time")", "static"}};
    for (const auto& [value, mode] : modes)
        EXPECT_EQ(shaderDrivenMode(parsed(value)), QString::fromLatin1(mode)) << value;
    // Leaving an object without a numeric outputMin for fixed gives the control's default.
    ShaderDriverMemory memory;
    EXPECT_EQ(textOf(shaderChangeDrivenMode(control, parsed(R"({"type":"time"})"), QStringLiteral("static"), memory)),
              "0.4");
    // The first number found wins: the value itself, then the fallback, then 0 when neither holds
    // a number.
    EXPECT_EQ(shaderNumberOr(Value::string(QStringLiteral("x")), Value::number(0.4)), 0.4);
    EXPECT_EQ(shaderNumberOr(Value::string(QStringLiteral("x")), Value()), 0);
}

// The driver's config names neither a type nor an origin, so those members in the results below
// are added by the switch. One of its controls edits originX, which the response list has to
// filter out.
constexpr char kPosition[] = R"({"key":"centre","label":"Centre","kind":"position","default":null,
  "driver":{"config":{"smoothing":0.5},
            "controls":[{"key":"originX","label":"X","kind":"number","default":0},
                        {"key":"smoothing","label":"Smoothing","kind":"number","default":0.5}]}})";

TEST(ShaderPosition, ThePointCarriesOverBothWaysAndMemoryBringsBackTheResponse)
{
    const auto control = controlOf(kPosition);
    ShaderDriverMemory memory;
    auto value = shaderPositionWithBehaviour(control, parsed(R"({"x":0.2,"y":0.7})"), true, memory);
    // The point moves from x and y to originX and originY, smoothing comes from the driver's
    // config and the type is added.
    EXPECT_EQ(value.jsonText(), R"({"originX":0.2,"originY":0.7,"smoothing":0.5,"type":"mouse-position"})");
    // 0.9 differs from the config's 0.5, which lets the last switch below show whether memory or
    // config supplied the smoothing.
    value = shaderWithChildValue(value, QStringLiteral("smoothing"), Value::number(0.9));
    value = shaderPositionWithAxis(value, QStringLiteral("x"), 0.4); // through the origin
    value = shaderPositionWithBehaviour(control, value, false, memory);
    EXPECT_EQ(value.jsonText(), R"({"x":0.4,"y":0.7})");
    value = shaderPositionWithAxis(value, QStringLiteral("y"), 0.1);
    value = shaderPositionWithBehaviour(control, value, true, memory);
    // The remembered object supplies smoothing 0.9, but the current point overrides its origin:
    // originY is the newly edited 0.1, not the 0.7 held when the pointer response was left.
    EXPECT_EQ(value.jsonText(), R"({"originX":0.4,"originY":0.1,"smoothing":0.9,"type":"mouse-position"})");
    // Origin members never show under the pointer response.
    const auto shown = shaderPointerResponseControls(control);
    // Of the two driver controls originX is dropped and smoothing stays. A fatal check is needed
    // because the next line indexes the list.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].key, u"smoothing");
}

TEST(ShaderPosition, AxesAndBehaviourChoice)
{
    const auto withDriver = controlOf(kPosition);
    const auto plain = controlOf(R"({"key":"p","label":"P","kind":"position","default":null})");
    // A config that is a number does not count as a driver, so this control behaves like the plain
    // one in the table below.
    const auto scalarConfig = controlOf(R"({"key":"p","label":"P","kind":"position","default":null,"driver":{"config":3}})");
    struct Case {
        const char* value;
        double x, y;
        bool offersWithDriver, offersPlain, offersScalarConfig;
    };
    // Each axis is resolved by itself: its own member first, then the origin member, then 0.5. In
    // the last row x is 0.8 although originX is 0.3, and y has neither member, so it is 0.5. The
    // behaviour choice is offered when the control has an object config or when the value already
    // follows the pointer.
    const std::vector<Case> cases = {
        {"null", 0.5, 0.5, true, false, false},
        {"4", 0.5, 0.5, true, false, false},
        {R"({"x":0.2,"y":0.7})", 0.2, 0.7, true, false, false},
        {R"({"type":"mouse-position","originX":0.3,"originY":0.6})", 0.3, 0.6, true, true, true},
        {R"({"type":"mouse-position","x":0.8,"originX":0.3})", 0.8, 0.5, true, true, true},
    };
    for (const auto& c : cases) {
        const Value v = parsed(c.value);
        EXPECT_EQ(shaderPositionAxis(v, QStringLiteral("x")), c.x) << c.value;
        EXPECT_EQ(shaderPositionAxis(v, QStringLiteral("y")), c.y) << c.value;
        EXPECT_EQ(shaderPositionOffersBehaviour(withDriver, v), c.offersWithDriver) << c.value;
        EXPECT_EQ(shaderPositionOffersBehaviour(plain, v), c.offersPlain) << c.value;
        EXPECT_EQ(shaderPositionOffersBehaviour(scalarConfig, v), c.offersScalarConfig) << c.value;
    }
    // Not an object: moving one axis stores only that axis; a following value with its own "x"
    // is edited through "x".
    EXPECT_EQ(shaderPositionWithAxis(Value(), QStringLiteral("x"), 0.3).jsonText(), R"({"x":0.3})");
    EXPECT_EQ(shaderPositionWithAxis(parsed(R"({"type":"mouse-position","x":0.8})"), QStringLiteral("x"), 0.1).jsonText(),
              R"({"type":"mouse-position","x":0.1})");
    // Without a driver config, following remembers the earlier object with the current point.
    ShaderDriverMemory memory;
    // Leaving the pointer gives x 0.3 and y 0.5, the latter because originY is missing. The member
    // k is kept in memory and returns below together with the edited point 0.9 and 0.5.
    auto value = shaderPositionWithBehaviour(plain, parsed(R"({"type":"mouse-position","originX":0.3,"k":1})"), false, memory);
    value = shaderPositionWithAxis(value, QStringLiteral("x"), 0.9);
    EXPECT_EQ(shaderPositionWithBehaviour(plain, value, true, memory).jsonText(),
              R"({"k":1,"originX":0.9,"originY":0.5,"type":"mouse-position"})");
}

TEST(ShaderColorStops, LimitsAndEdits)
{
    struct Limits {
        const char* control;
        int maximum, minimum;
    };
    // The maximum is held between 0 and 8, and the minimum between 0 and that maximum. So maxItems
    // 12 gives 8, -2 gives 0, and minItems 9 with maxItems 4 gives 4.
    const std::vector<Limits> limits = {
        {R"({"key":"s","label":"S","kind":"color-stops"})", 8, 0},
        {R"({"key":"s","label":"S","kind":"color-stops","maxItems":12})", 8, 0},
        {R"({"key":"s","label":"S","kind":"color-stops","maxItems":0,"minItems":3})", 0, 0},
        {R"({"key":"s","label":"S","kind":"color-stops","maxItems":-2,"minItems":-1})", 0, 0},
        {R"({"key":"s","label":"S","kind":"color-stops","maxItems":4,"minItems":9})", 4, 4},
        {R"({"key":"s","label":"S","kind":"color-stops","minItems":2})", 8, 2},
    };
    for (const auto& l : limits) {
        const auto control = controlOf(l.control);
        EXPECT_EQ(shaderColorStopsMaximum(control), l.maximum) << l.control;
        EXPECT_EQ(shaderColorStopsMinimum(control), l.minimum) << l.control;
    }

    // The first stop is white at 0, the next copies the last colour at 1.
    Value value = shaderWithAddedColorStop(Value());
    EXPECT_EQ(value.jsonText(), R"([{"color":"#ffffff","position":0}])");
    // The index names an existing stop, so the optional holds a value. Red instead of the initial
    // white makes the copied colour visible in the next stop.
    value = *shaderWithColorStopMember(value, 0, QStringLiteral("color"), Value::string(QStringLiteral("#ff0000")));
    value = shaderWithAddedColorStop(value);
    EXPECT_EQ(value.jsonText(), R"([{"color":"#ff0000","position":0},{"color":"#ff0000","position":1}])");
    // Removing a stop leaves the positions of the others alone: the remaining one stays at 1
    // although it is now first.
    EXPECT_EQ(shaderWithoutColorStop(value, 0).jsonText(), R"([{"color":"#ff0000","position":1}])");
    // A text is an empty list that cannot be edited until a stop is added; a stop that is not an
    // object becomes one holding the edited member.
    const Value text = Value::string(QStringLiteral("stops"));
    EXPECT_EQ(shaderColorStopCount(text), 0);
    EXPECT_FALSE(shaderWithColorStopMember(text, 0, QStringLiteral("position"), Value::number(1)));
    EXPECT_EQ(shaderWithAddedColorStop(text).jsonText(), R"([{"color":"#ffffff","position":0}])");
    EXPECT_EQ(textOf(shaderWithColorStopMember(parsed("[3]"), 0, QStringLiteral("position"), Value::number(0.5))),
              R"([{"position":0.5}])");
    // The last argument is returned when the stop lacks the member.
    EXPECT_EQ(shaderColorStopMember(parsed(R"([{"position":0.5}])"), 0, QStringLiteral("color"),
                                    Value::string(QStringLiteral("#ffffff"))),
              Value::string(QStringLiteral("#ffffff")));
    // The copied colour is the last stop's member, whatever it holds.
    EXPECT_EQ(shaderWithAddedColorStop(parsed(R"([{"color":5}])")).jsonText(), R"([{"color":5},{"color":5,"position":1}])");
}

// The circle lists its editors under "parameters" and the star under "controls". The third option
// has a null value and neither list, and the fourth repeats the star's value without a default.
constexpr char kShape[] = R"({"key":"shape","label":"Shape","kind":"shape","default":null,"options":[
  {"value":"circle","label":"Circle","default":{"radius":0.5},"parameters":[{"key":"radius","label":"Radius","kind":"number","default":0.5}]},
  {"value":"star","label":"Star","default":{"points":5},"controls":[{"key":"points","label":"Points","kind":"number","default":5}]},
  {"value":null,"label":"None"},
  {"value":"star","label":"Star again"}]})";

TEST(ShaderShape, SelectionAndStoredForm)
{
    const auto control = controlOf(kShape);
    // The picker needs some index to show, so it is a plain int, while selected is empty when no
    // option really matches the value.
    struct Case {
        Value value;
        int picker;
        std::optional<int> selected;
    };
    // Without a type the picker shows the null option at 2, yet nothing is selected. An unknown
    // type such as "square" matches no option and the picker falls back to 0.
    const std::vector<Case> cases = {
        {Value::string(QStringLiteral(R"({"type":"star","points":6})")), 1, 1},
        {parsed(R"({"type":"circle"})"), 0, 0},
        {Value::string(QStringLiteral("not json")), 2, std::nullopt}, // a missing type counts as null
        {parsed(R"({"radius":1})"), 2, std::nullopt},
        {parsed(R"({"type":"square"})"), 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shaderShapePickerIndex(control, c.value), c.picker) << c.value.jsonText().toStdString();
        EXPECT_EQ(shaderSelectedShape(control, c.value), c.selected) << c.value.jsonText().toStdString();
    }
    // A text stays text (sorted keys); an object stays an object; a new shape starts from its
    // option's default, and "Star again" finds the first star.
    auto members = shaderShapeMembers(cases[0].value);
    members.insert(QStringLiteral("points"), Value::number(7));
    // The earlier value decides the stored form. This one was a text, so the edited members are
    // written back as JSON inside a string.
    EXPECT_EQ(shaderStoredShape(cases[0].value, members), Value::string(QStringLiteral(R"({"points":7,"type":"star"})")));
    EXPECT_EQ(textOf(shaderChooseShape(control, cases[1].value, 3)), R"({"points":5,"type":"star"})");
    // The value being replaced was a text, so the new shape is stored as text too, hence the
    // escaped quotes in its JSON form.
    EXPECT_EQ(textOf(shaderChooseShape(control, cases[2].value, 0)), R"("{\"radius\":0.5,\"type\":\"circle\"}")");
    EXPECT_EQ(textOf(shaderChooseShape(control, cases[1].value, 2)), R"({"type":null})");
    // Four options give the indexes 0 to 3, so 4 yields no value.
    EXPECT_EQ(textOf(shaderChooseShape(control, cases[1].value, 4)), "none");
    EXPECT_EQ(shaderShapeParameters((*control.options)[1]).size(), 1);
    EXPECT_EQ(shaderShapeParameters((*control.options)[2]).size(), 0);
}

TEST(ShaderChoice, FirstEqualOptionAndPositionsWithinTheList)
{
    const auto control = controlOf(R"({"key":"m","label":"Mode","kind":"select","default":1,
      "options":[{"value":1,"label":"One"},{"value":3.0,"label":"Three"},{"value":3,"label":"Three again"}]})");
    // 3.0 and 3 compare equal as numbers, so the earlier option at 1 is found. The text "3" equals
    // neither and gives 0, as does a control without options.
    EXPECT_EQ(shaderChoiceIndex(control.options, Value::number(3)), 1);
    EXPECT_EQ(shaderChoiceIndex(control.options, Value::string(QStringLiteral("3"))), 0);
    EXPECT_EQ(shaderChoiceIndex(std::nullopt, Value::number(3)), 0);
    EXPECT_EQ(textOf(shaderChoiceValue(control.options, 2)), "3");
    // Unlike the index lookup, which falls back to 0, reading a value at a position outside the
    // list gives nothing, so a bad index cannot turn into the first option.
    EXPECT_EQ(textOf(shaderChoiceValue(control.options, 3)), "none");
    EXPECT_EQ(textOf(shaderChoiceValue(control.options, -1)), "none");
    EXPECT_EQ(textOf(shaderChoiceValue(std::nullopt, 0)), "none");
}

TEST(ShaderChildValues, EditingOneMemberKeepsTheOthers)
{
    const auto child = controlOf(R"({"key":"a","label":"A","kind":"number","default":2})");
    // The control's default of 2 replaces a missing member. A member that is present and null is
    // returned as null.
    EXPECT_EQ(shaderChildValue(parsed(R"({"b":1})"), child), Value::number(2));
    EXPECT_EQ(shaderChildValue(parsed(R"({"a":null})"), child), Value());
    EXPECT_EQ(shaderWithChildValue(parsed(R"({"b":1,"type":"x"})"), QStringLiteral("a"), Value::number(5)).jsonText(),
              R"({"a":5,"b":1,"type":"x"})");
    // A value that is not an object has no members to keep, so the result is a new object holding
    // just the edited one.
    EXPECT_EQ(shaderWithChildValue(Value::number(1), QStringLiteral("a"), Value::number(5)).jsonText(), R"({"a":5})");
}

} // namespace
