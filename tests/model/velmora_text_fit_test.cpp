// The size a one-line text is drawn at in the width it is given.

#include "VelmoraRelay/model/velmora_text_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

using velmora_text_fit::fittedSize;

TEST(TextFit, KeepsItsSizeWhereItFitsAndElseTakesTheLargestWholeSizeThatDoes)
{
    // Ten points of width per point of size, as a font sets a ten-character text.
    const auto tenPerPoint = [](double size) { return 10 * size; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* what;
        double available;
        double size;
        double minimumScale;
        double fitted;
    };
    const Row rows[] = {
        {"fits", 120, 11, 0.8, 11},
        {"exactly fits", 110, 11, 0.8, 11},
        {"a fractional size that fits stays", 120, 11.5, 0.8, 11.5},
        {"one point short", 105, 11, 0.8, 10},
        {"two points short", 95, 11, 0.8, 9},
        {"a fractional size gives way to a whole one", 110, 11.5, 0.8, 11},
        {"no less than four fifths, rounded up", 40, 11, 0.8, 9},
        {"a view that never shrinks keeps its size", 40, 11, 1, 11},
        {"a view's own least share", 40, 30, 0.65, 20},
        {"no width to fit: its size", 0, 11, 0.8, 11},
        {"a width that is not a number: its size", nan, 11, 0.8, 11},
        {"a size below two points is left alone", 1, 1.5, 0.8, 1.5},
    };
    for (const Row& row : rows)
        EXPECT_DOUBLE_EQ(fittedSize(tenPerPoint, row.available, row.size, row.minimumScale), row.fitted) << row.what;
}

TEST(TextFit, TheMeasureDecidesWhereWidthsAreNotInProportion)
{
    // Hinting widens the 10-point text: 10 points is 101 wide, 9 points 89.
    const auto hinted = [](double size) { return size == 10 ? 101.0 : 10 * size - 1; };
    EXPECT_DOUBLE_EQ(fittedSize(hinted, 100, 11), 9);
    EXPECT_DOUBLE_EQ(fittedSize(hinted, 101, 11), 10);
}

} // namespace
} // namespace velmora
