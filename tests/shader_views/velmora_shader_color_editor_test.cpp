/*
 * Drives the colour editor's model without a view. A pair of functions, one that reads and one
 * that writes, ties each model to a local JSON value, so a test sees both what the editor shows
 * and what it stores. Colours come in as stored values, picked colours or typed text, and what is
 * written back is a lower-case, six-digit hex string with a leading #.
 */
#include "VelmoraRelay/shader_views/velmora_shader_color_editor.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velmora;
using Value = VelmoraShaderJSONValue;

namespace {

// A value that is not a string reads as white in both forms. A malformed string is shown white
// too, but its own text is still read out in capitals. Three digits are widened and gain a #, so
// "abc" reads "#AABBCC", while "ff0000" stays without one.
TEST(ShaderColorEditor, ShownColourAndWhatAssistiveTechnologyReads)
{
    struct Case {
        Value value;
        QColor shown;
        const char* accessible;
    };
    const QColor white(Qt::white);
    const std::vector<Case> cases = {
        {Value(), white, "#FFFFFF"},
        {Value::number(3), white, "#FFFFFF"},
        {Value::boolean(true), white, "#FFFFFF"},
        {Value::array({Value::number(0.1), Value::number(0.2), Value::number(0.3)}), white, "#FFFFFF"},
        {Value::object({}), white, "#FFFFFF"},
        {Value::string(QStringLiteral("#ABC")), QColor(0xaa, 0xbb, 0xcc), "#AABBCC"},
        {Value::string(QStringLiteral("abc")), QColor(0xaa, 0xbb, 0xcc), "#AABBCC"},
        {Value::string(QStringLiteral("ff0000")), QColor(0xff, 0, 0), "FF0000"},
        {Value::string(QStringLiteral("#1f8aff")), QColor(0x1f, 0x8a, 0xff), "#1F8AFF"},
        {Value::string(QStringLiteral("#12345")), white, "#12345"},
        {Value::string(QStringLiteral("#1234567")), white, "#1234567"},
        {Value::string(QStringLiteral("#11223344")), white, "#11223344"},
        {Value::string(QStringLiteral("gggggg")), white, "GGGGGG"},
    };
    for (const auto& c : cases) {
        Value stored = c.value;
        int writes = 0;
        VelmoraShaderColorEditorModel editor(QStringLiteral("Top"), {[&] { return stored; }, [&](const Value&) { ++writes; }});
        // Comparing rgb() brings both colours to eight bits a channel, so the way a QColor was
        // built does not matter.
        EXPECT_EQ(editor.color().rgb(), c.shown.rgb()) << c.value.jsonText().toStdString();
        EXPECT_EQ(editor.accessibleValue(), QString::fromLatin1(c.accessible)) << c.value.jsonText().toStdString();
        EXPECT_EQ(writes, 0) << "nothing is written until the user picks";
    }
}

TEST(ShaderColorEditor, PickingStoresLowerCaseHexOfTheSrgbColour)
{
    struct Case {
        QColor picked;
        const char* stored;
    };
    // A channel is scaled to 255 and rounded: 0.25 gives 63.75, so 64, which is 40 in hex.
    const std::vector<Case> cases = {
        {QColor(0, 255, 0), "#00ff00"},
        {QColor::fromRgbF(0.5f, 0.f, 1.f), "#8000ff"}, // 127.5 rounds up
        {QColor::fromRgbF(1.4f, -0.2f, 0.25f), "#ff0040"}, // clamped per channel
        {QColor(0x12, 0x34, 0x56, 0x10), "#123456"}, // no opacity
        {QColor(), "#aabbcc"}, // no sRGB form: the current text, written out
    };
    for (const auto& c : cases) {
        // Starting from the short form makes the write for an invalid colour visible, since "abc"
        // comes back as "#aabbcc".
        Value stored = Value::string(QStringLiteral("abc"));
        VelmoraShaderColorEditorModel editor(QStringLiteral("Top"), {[&] { return stored; }, [&](const Value& v) { stored = v; }});
        editor.pick(c.picked);
        EXPECT_EQ(stored, Value::string(QString::fromLatin1(c.stored))) << c.stored;
    }
}

TEST(ShaderColorEditor, ATypedTextThatIsNoColourIsRefusedAndTheColourStays)
{
    Value stored = Value::string(QStringLiteral("#102030"));
    VelmoraShaderColorEditorModel editor(QStringLiteral("Top"), {[&] { return stored; }, [&](const Value& v) { stored = v; }});
    // Nothing is cut or looked up to make a text fit: a colour name that QColor knows, such as
    // red, is refused like a wrong number of digits.
    for (const char* refused : {"", "#12345", "red", "#1122334", "#11223344", "gggggg"}) {
        editor.enterText(QString::fromLatin1(refused));
        EXPECT_TRUE(editor.showsError()) << refused;
        EXPECT_EQ(stored, Value::string(QStringLiteral("#102030"))) << refused;
        // The refused text is not kept; the editor goes back to the stored one.
        EXPECT_EQ(editor.text(), u"#102030") << refused;
    }
    // An accepted text clears the error and is stored in the same form as a picked colour, with
    // the # added.
    editor.enterText(QStringLiteral("FFAA00"));
    EXPECT_FALSE(editor.showsError());
    EXPECT_EQ(stored, Value::string(QStringLiteral("#ffaa00")));
    EXPECT_EQ(editor.text(), u"#ffaa00");
}

} // namespace
