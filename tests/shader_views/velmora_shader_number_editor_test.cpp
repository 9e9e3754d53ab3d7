/*
 * Checks the number field's text conversions on their own, then the editor model that moves a
 * value between typed text, a slider and storage. The model tests keep the number in a small local
 * struct and hand the model a getter and a setter, so an accepted edit lands in the test's own
 * variable. A refused edit leaves that variable alone and sets an error text instead. Focus
 * decides whether accepted typed text stays on show or gives way to the stored value's own text.
 */
#include "VelmoraRelay/shader_views/velmora_shader_number_editor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using namespace velmora;

namespace {

TEST(ShaderNumberText, ShortestRoundTripWithoutATrailingPointZero)
{
    // One third needs sixteen digits to read back as the same double, while 0.1 needs one.
    // Negative zero loses its sign in the text.
    const std::vector<std::pair<double, const char*>> cases = {
        {2.0, "2"}, {-3.0, "-3"}, {0.5, "0.5"}, {0.1, "0.1"}, {2.25, "2.25"}, {10.05, "10.05"},
        {0.0, "0"}, {-0.0, "0"}, {100.0, "100"}, {0.001, "0.001"}, {1.0 / 3.0, "0.3333333333333333"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(shaderNumberText(value), QString::fromLatin1(text)) << value;
    // Very large and very small numbers still read back exactly.
    for (const double value : {1e300, 1e-300, -2.5e20})
        EXPECT_EQ(parseShaderNumber(shaderNumberText(value)), value) << value;
}

TEST(ShaderNumberParse, OnlyACompleteCLocaleNumber)
{
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // A digit may be missing on one side of the point, but an exponent needs its digits. The
    // optionals are compared whole, so a refused text has to give nullopt and not 0.
    const std::vector<Case> cases = {
        {"+1", 1}, {".5", 0.5}, {"5.", 5}, {"1e3", 1000}, {"-0.25", -0.25}, {"1e-3", 0.001},
        {"", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"\t1", std::nullopt},
        {"1,5", std::nullopt}, {"abc", std::nullopt}, {"1e", std::nullopt}, {"--1", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(parseShaderNumber(QString::fromLatin1(c.text)), c.value) << c.text;
    // These texts do parse, so the dereference has a value to read. Keeping them out of storage
    // falls to the editor, whose own cases refuse both.
    EXPECT_FALSE(std::isfinite(*parseShaderNumber(QStringLiteral("inf"))));
    EXPECT_TRUE(std::isnan(*parseShaderNumber(QStringLiteral("nan"))));
    // A QString carries its length, so the appended null is a second character. Parsing that
    // stopped there, as for a C string, would accept this as 1.
    EXPECT_FALSE(parseShaderNumber(QStringLiteral("1") + QChar(0)));
}

// A number behind a binding, counting the editor's writes.
struct Number {
    double value;
    int writes = 0;
    // Both functions hold this, so the struct has to outlive the editor and stay at the same
    // address; the tests declare it before the editor.
    VelmoraShaderNumberEditorModel::Binding binding()
    {
        return {[this] { return value; }, [this](double v) { value = v, ++writes; }};
    }
};

TEST(ShaderNumberEditor, ATypedTextIsStoredOnlyWhenItIsANumberInRange)
{
    struct Case {
        std::optional<double> minimum, maximum;
        double start;
        const char* typed;
        double stored;
        const char* error; // "" for none
    };
    // Both ends belong to the range, so 1 fits 0 to 1. Widening shows in the message too: starting
    // at 4 without bounds gives 0 to 4, which refuses 5 and stores 3.5.
    const std::vector<Case> cases = {
        {0.0, 1.0, 0.25, "2", 0.25, "Enter a number from 0 to 1."},
        {0.0, 1.0, 0.25, "1", 1, ""},
        {0.0, 1.0, 0.25, "", 0.25, "Enter a number from 0 to 1."},
        {0.0, 1.0, 0.25, "0,5", 0.25, "Enter a number from 0 to 1."},
        {0.0, 1.0, 0.25, "inf", 0.25, "Enter a number from 0 to 1."},
        {0.0, 1.0, 0.25, "nan", 0.25, "Enter a number from 0 to 1."},
        {0.0, 1.0, 0.25, "1e-3", 0.001, ""},
        // Without bounds the range is 0 to 1, widened to hold the value.
        {std::nullopt, std::nullopt, 0.3, "1.5", 0.3, "Enter a number from 0 to 1."},
        {std::nullopt, std::nullopt, 4, "5", 4, "Enter a number from 0 to 4."},
        {std::nullopt, std::nullopt, 4, "3.5", 3.5, ""},
        // A stored value outside the declared bounds widens them.
        {0.0, 1.0, 5, "4", 4, ""},
        {0.0, 1.0, -2, "-1", -1, ""},
        {5.0, 5.0, 5, "5", 5, ""},
        {5.0, 5.0, 5, "4", 5, "Enter a number from 5 to 5."},
    };
    for (const auto& c : cases) {
        Number number{c.start};
        // The step of 0.05 does not limit typing: 1e-3 is stored as 0.001, not rounded to a step.
        VelmoraShaderNumberEditorModel editor(QStringLiteral("Size"), number.binding(), c.minimum, c.maximum, 0.05);
        editor.setFocused(true);
        editor.editText(QString::fromLatin1(c.typed));
        EXPECT_EQ(number.value, c.stored) << c.typed;
        EXPECT_EQ(editor.error(), QString::fromLatin1(c.error)) << c.typed;
        // The first character is the terminator for an empty string, so this is true when the case
        // expects a message.
        EXPECT_EQ(editor.showsError(), *c.error != 0) << c.typed;
        EXPECT_EQ(editor.text(), QString::fromLatin1(c.typed)) << "the typed text stays while the field has focus";
    }
}

TEST(ShaderNumberEditor, TheFieldKeepsTheUsersTextAndTheLastValidValue)
{
    Number number{0.5};
    VelmoraShaderNumberEditorModel editor(QStringLiteral("Glow"), number.binding(), 0.0, 1.0, 0.01);
    EXPECT_EQ(editor.text(), u"0.5");

    // 0.50 reads as the value already stored: nothing is written, the text stays while focused.
    editor.setFocused(true);
    editor.editText(QStringLiteral("0.50"));
    EXPECT_EQ(number.writes, 0);
    EXPECT_EQ(editor.text(), u"0.50");
    // Leaving the field swaps an accepted text for the stored value's shortest form, so 0.50 turns
    // back into 0.5.
    editor.setFocused(false);
    EXPECT_EQ(editor.text(), u"0.5");

    // A refused text survives leaving the field; Return does not leave it.
    editor.setFocused(true);
    editor.editText(QString());
    // submit() gives false while the refused text stands, and true further down once the slider
    // has cleared it.
    EXPECT_FALSE(editor.submit());
    editor.setFocused(false);
    EXPECT_EQ(editor.text(), QString());
    EXPECT_TRUE(editor.showsError());
    EXPECT_EQ(number.value, 0.5);

    // The slider replaces the refused text and clears the message.
    editor.moveSlider(0.75);
    EXPECT_EQ(number.value, 0.75);
    EXPECT_EQ(editor.text(), u"0.75");
    EXPECT_FALSE(editor.showsError());
    EXPECT_TRUE(editor.submit());

    // A change from elsewhere shows at once.
    number.value = 0.2;
    // The binding is a pair of plain functions that announce nothing, so the model is told to read
    // the value again.
    editor.refresh();
    EXPECT_EQ(editor.text(), u"0.2");
}

TEST(ShaderNumberEditor, SliderRangeAndStep)
{
    struct Case {
        std::optional<double> minimum, maximum, step;
        double value;
        bool slider;
        double lower, upper, sliderStep;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A step that is zero, negative, NaN or absent comes back as 0. Equal bounds hide the slider,
    // yet the bounds and the step are still reported. The value 5 against 0 to 1 moves the upper
    // end to 5.
    const std::vector<Case> cases = {
        {0.0, 1.0, 0.05, 0.25, true, 0, 1, 0.05},
        {0.0, 1.0, 0.0, 5, true, 0, 5, 0},
        {0.0, 1.0, -1.0, 0.5, true, 0, 1, 0},
        {0.0, 1.0, nan, 0.5, true, 0, 1, 0},
        {std::nullopt, std::nullopt, std::nullopt, 0.3, true, 0, 1, 0},
        {5.0, 5.0, 0.1, 5, false, 5, 5, 0.1},
    };
    for (const auto& c : cases) {
        Number number{c.value};
        VelmoraShaderNumberEditorModel editor(QStringLiteral("Size"), number.binding(), c.minimum, c.maximum, c.step);
        EXPECT_EQ(editor.showsSlider(), c.slider) << c.value;
        EXPECT_EQ(editor.lower(), c.lower) << c.value;
        EXPECT_EQ(editor.upper(), c.upper) << c.value;
        EXPECT_EQ(editor.sliderStep(), c.sliderStep) << c.value;
    }
}

} // namespace
