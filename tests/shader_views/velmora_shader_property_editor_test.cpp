/*
 * Checks the property editor model, which is built from a control's JSON description and a binding
 * to its stored JSON value. The control's kind picks the editor, and the model then offers a
 * number editor, a picker or child editors. An edit in a child ends up in the parent's stored
 * value, so the tests compare the parent's whole JSON after such a step. Counting the setter calls
 * separates showing a value, which writes nothing, from editing it.
 */
#include "VelmoraRelay/shader_views/velmora_shader_property_editor.h"

#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <vector>

using namespace velmora;
using Value = VelmoraShaderJSONValue;

namespace {

VelmoraShaderControlMetadata editorControlOf(const char* text)
{
    const auto tree = json::parse(QByteArray(text));
    EXPECT_TRUE(tree) << text;
    return VelmoraShaderControlMetadata::fromJson(json::Decoder(*tree));
}

Value editorParsed(const char* text)
{
    const auto tree = json::parse(QByteArray(text));
    // ASSERT_TRUE works only in functions that return void, so a failed parse is recorded here and
    // the caller gets a default Value.
    EXPECT_TRUE(tree) << text;
    return tree ? Value::fromJson(*tree).value_or(Value()) : Value();
}

// A control's value as the panel holds it, counting writes.
struct Stored {
    // Left at its default this is a null value, which the kind and toggle cases start from.
    Value value;
    int writes = 0;
    // The functions refer back to this struct, so it has to outlive the editors bound to it.
    // Counting in the setter also catches a write that stores an equal value.
    VelmoraShaderPropertyEditorModel::Binding binding()
    {
        return {[this] { return value; }, [this](const Value& v) { value = v, ++writes; }};
    }
};

TEST(ShaderPropertyEditor, TheKindPicksTheEditorAndTheDescriptionShowsUnderIt)
{
    struct Case {
        const char* control;
        const char* editor;
        bool description;
    };
    // An empty driverOptions list counts as none, so the control stays a plain number. A resource
    // turns into a choice once it has an option. Kinds are matched by case, which makes "Number"
    // unavailable. A description is hidden when empty, and for a shape even when it has text.
    const std::vector<Case> cases = {
        {R"({"key":"k","label":"L","kind":"number","description":"d"})", "number", true},
        {R"({"key":"k","label":"L","kind":"number","driverOptions":[],"description":"d"})", "number", true},
        {R"({"key":"k","label":"L","kind":"number","driverOptions":[{"value":"time","label":"Time"}]})", "drivenNumber", false},
        {R"({"key":"k","label":"L","kind":"bool","description":""})", "bool", false},
        {R"({"key":"k","label":"L","kind":"color","description":"d"})", "color", true},
        {R"({"key":"k","label":"L","kind":"position","description":"d"})", "position", true},
        {R"({"key":"k","label":"L","kind":"select","description":"d"})", "choice", true},
        {R"({"key":"k","label":"L","kind":"color-stops","description":"d"})", "colorStops", true},
        {R"({"key":"k","label":"L","kind":"shape","description":"d"})", "shape", false},
        {R"({"key":"k","label":"L","kind":"object","description":"d"})", "object", true},
        {R"({"key":"k","label":"L","kind":"resource","options":[{"value":"a","label":"A"}]})", "choice", false},
        {R"({"key":"k","label":"L","kind":"resource","options":[]})", "resource", false},
        {R"({"key":"k","label":"L","kind":"Number","description":"d"})", "unavailable", true},
        {R"({"key":"k","label":"L","kind":"toggle"})", "unavailable", false},
    };
    for (const auto& c : cases) {
        Stored stored;
        VelmoraShaderPropertyEditorModel editor(editorControlOf(c.control), stored.binding());
        EXPECT_EQ(editor.editorKind(), QString::fromLatin1(c.editor)) << c.control;
        EXPECT_EQ(editor.showsDescription(), c.description) << c.control;
        // Building the model and asking what it shows must not touch storage.
        EXPECT_EQ(stored.writes, 0) << c.control;
    }
    Stored stored;
    VelmoraShaderPropertyEditorModel resource(editorControlOf(R"({"key":"k","label":"Logo","kind":"resource"})"), stored.binding());
    // The label is put in lower case inside this text, while the unavailable text below begins
    // with it and keeps its capital.
    EXPECT_EQ(resource.resourceText(), u"Velmora logo");
    VelmoraShaderPropertyEditorModel toggle(editorControlOf(R"({"key":"k","label":"Toggle","kind":"toggle"})"), stored.binding());
    EXPECT_EQ(toggle.unavailableText(), u"Toggle customization is unavailable.");
}

TEST(ShaderPropertyEditor, PlainKindsShowFallbacksAndWriteOnlyOnAnEdit)
{
    // A number stored as text shows its numeric default; the first edit stores a number.
    Stored text{Value::string(QStringLiteral("big"))};
    VelmoraShaderPropertyEditorModel number(editorControlOf(R"({"key":"k","label":"Size","kind":"number","default":0.4})"),
                                            text.binding());
    // The text "big" is no number, so the control's default of 0.4 stands in for it without being
    // stored.
    EXPECT_EQ(number.number()->value(), 0.4);
    number.number()->editText(QStringLiteral("0.6"));
    EXPECT_EQ(text.value, Value::number(0.6));

    // A toggle whose value and default are null shows off; turning it on stores true.
    Stored flag;
    VelmoraShaderPropertyEditorModel toggle(editorControlOf(R"({"key":"k","label":"On","kind":"bool","default":null})"),
                                            flag.binding());
    EXPECT_FALSE(toggle.boolValue());
    toggle.setBoolValue(true);
    EXPECT_EQ(flag.value, Value::boolean(true));

    // A choice whose value matches no option shows the first and writes nothing until a pick.
    Stored choice{Value::string(QStringLiteral("gone"))};
    VelmoraShaderPropertyEditorModel select(
        editorControlOf(R"({"key":"k","label":"Mode","kind":"select","options":[{"value":1,"label":"One"},{"value":3.0,"label":"Three"}]})"),
        choice.binding());
    EXPECT_EQ(select.pickerIndex(), 0);
    EXPECT_EQ(select.pickerLabels(), (QStringList{u"One"_qs, u"Three"_qs}));
    // With two options, index 5 is out of range: the pick is ignored and the stored "gone" stays.
    select.pick(5);
    EXPECT_EQ(choice.writes, 0);
    select.pick(1);
    EXPECT_EQ(choice.value, Value::number(3));
    EXPECT_EQ(select.pickerIndex(), 1);
}

TEST(ShaderPropertyEditor, ADrivenNumberSwapsItsEditorsWithItsBehaviour)
{
    Stored stored{Value::number(0.3)};
    VelmoraShaderPropertyEditorModel editor(
        editorControlOf(R"({"key":"size","label":"Size","kind":"number","default":0.4,"min":0,"max":1,
          "driverOptions":[{"value":"time","label":"Time","default":{"outputMin":0.2,"rate":1},
                            "controls":[{"key":"rate","label":"Rate","kind":"number","default":1,"max":4}]},
                           {"value":7,"label":"Odd"}]})"),
        stored.binding());
    EXPECT_EQ(editor.pickerTitle(), u"Size behavior");
    // The fixed entry is put in front of the driver options, so the option at position n in the
    // control's list sits at picker index n + 1.
    EXPECT_EQ(editor.pickerLabels(), (QStringList{u"Fixed value"_qs, u"Time"_qs, u"Odd"_qs}));
    EXPECT_EQ(editor.pickerIndex(), 0);
    ASSERT_TRUE(editor.number());
    EXPECT_TRUE(editor.childEditors().isEmpty());

    editor.pick(1);
    // The option's default object becomes the new value, with the option's own value added as its
    // type. The keys come out sorted, so the expected text does not depend on the order of
    // insertion.
    EXPECT_EQ(stored.value.jsonText(), R"({"outputMin":0.2,"rate":1,"type":"time"})");
    EXPECT_EQ(editor.pickerIndex(), 1);
    EXPECT_FALSE(editor.number());
    // Picking a driver replaces the number editor with one child editor for each entry in its
    // controls, here just the rate.
    ASSERT_EQ(editor.childEditors().size(), 1);
    // The value 3 fits the rate's maximum of 4. It replaces that one member, and outputMin stays
    // although no control names it.
    editor.childEditors()[0]->number()->editText(QStringLiteral("3"));
    EXPECT_EQ(stored.value.jsonText(), R"({"outputMin":0.2,"rate":3,"type":"time"})");

    // A picked entry whose option value is not a text changes nothing.
    const int writes = stored.writes;
    editor.pick(2);
    EXPECT_EQ(stored.writes, writes);

    editor.pick(0);
    // The fixed number is the driver's outputMin of 0.2, neither the 0.3 stored before the driver
    // was picked nor the control's default of 0.4.
    EXPECT_EQ(stored.value, Value::number(0.2));
    ASSERT_TRUE(editor.number());
    // Storage now holds the bare number 0.2, so the edited rate of 3 has to come from what the
    // editor itself remembers. The option's default would bring back a rate of 1.
    editor.pick(1);
    EXPECT_EQ(stored.value.jsonText(), R"({"outputMin":0.2,"rate":3,"type":"time"})") << "the driver comes back as it was left";
    // An object without a type: fixed in the picker, and no parameter editors.
    stored.value = editorParsed(R"({"rate":2})");
    // The value was assigned past the setter, so the editor has to be told to read it again.
    editor.refresh();
    EXPECT_EQ(editor.pickerIndex(), 0);
    // Picker index 0 does not promise a number editor; code that uses number() has to test it
    // first.
    EXPECT_FALSE(editor.number());
    EXPECT_TRUE(editor.childEditors().isEmpty());
}

TEST(ShaderPropertyEditor, CompositeMembersKeepEverythingElse)
{
    // An object's child edits its member; members no child names travel along.
    Stored object{editorParsed(R"({"x":1,"extra":"keep"})")};
    VelmoraShaderPropertyEditorModel group(
        editorControlOf(R"({"key":"v","label":"Vector","kind":"object","children":[
          {"key":"x","label":"X","kind":"number"},{"key":"y","label":"Y","kind":"number","default":0.5}]})"),
        object.binding());
    EXPECT_TRUE(group.showsGroup());
    EXPECT_FALSE(group.groupExpanded());
    // A collapsed group lists no children, so the size check has to come after toggleGroup().
    EXPECT_TRUE(group.groupChildren().isEmpty());
    group.toggleGroup();
    ASSERT_EQ(group.groupChildren().size(), 2);
    // The stored object has no y, so the child shows its default of 0.5. The member is added to
    // the object by the edit that follows.
    EXPECT_EQ(group.childEditors()[1]->number()->value(), 0.5);
    group.childEditors()[1]->number()->editText(QStringLiteral("0.75"));
    EXPECT_EQ(object.value.jsonText(), R"({"extra":"keep","x":1,"y":0.75})");

    // A shape stored as text stays text with sorted keys; a new shape starts from its default.
    Stored shape{Value::string(QStringLiteral(R"({"type":"star","points":5,"note":1})"))};
    VelmoraShaderPropertyEditorModel shapes(
        editorControlOf(R"({"key":"s","label":"Shape","kind":"shape","options":[
          {"value":"circle","label":"Circle","default":{"radius":0.5}},
          {"value":"star","label":"Star","parameters":[{"key":"points","label":"Points","kind":"number","default":5,"max":12}]}]})"),
        shape.binding());
    // The type inside the stored text selects the option: "star" is the second one, at index 1.
    // Unlike a driven number's picker, this one has no extra entry in front.
    EXPECT_EQ(shapes.pickerIndex(), 1);
    ASSERT_EQ(shapes.childEditors().size(), 1);
    shapes.childEditors()[0]->number()->editText(QStringLiteral("7"));
    // The comparison is with a string value, so writing back a JSON object would fail. The note
    // member, which no parameter names, is kept.
    EXPECT_EQ(shape.value, Value::string(QStringLiteral(R"({"note":1,"points":7,"type":"star"})")));
    shapes.pick(0);
    // Picking another shape starts over, unlike editing a parameter: points and note are gone, and
    // the circle's default radius is joined by its type. The value is still stored as text.
    EXPECT_EQ(shape.value, Value::string(QStringLiteral(R"({"radius":0.5,"type":"circle"})")));
    // The circle option lists no parameters, so the star's child editor must be gone after the
    // pick.
    EXPECT_TRUE(shapes.childEditors().isEmpty());
}

} // namespace
