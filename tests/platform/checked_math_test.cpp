/*
 * Checks 64-bit integer arithmetic at the edges of its range, in a form that gives no result on
 * overflow and one that stops at the nearest end, along with two conversions built on the same
 * rule. Some cases are verified at compile time, which also proves the functions usable in
 * constant expressions. The rest are tables run through parameterized tests, where each arithmetic
 * row exercises both forms with the same operands.
 */
#include "VelmoraRelay/platform/checked_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace velmora {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::nullopt_t kNoResult = std::nullopt;

// Usable in constant expressions.
static_assert(checkedAdd(kMax, 1) == std::nullopt);
static_assert(checkedMul(3, 4) == 12);
static_assert(saturatingSub(kMin, 1) == kMin);
// Gives -2 and not -3: the fraction is cut off, not rounded down.
static_assert(int64FromDouble(-2.5) == -2);

enum class Op { Add, Sub, Mul };

struct ArithmeticCase {
    Op op;
    std::int64_t a;
    std::int64_t b;
    // Empty when the exact result does not fit. Otherwise it equals the saturated value, as both
    // forms must agree within the range.
    std::optional<std::int64_t> checked;
    std::int64_t saturated;
};

// GoogleTest finds this by the type of its argument, so it must stay in the namespace of
// ArithmeticCase. A failing row then reads as "add(2, 3)" instead of a dump of bytes.
void PrintTo(const ArithmeticCase& c, std::ostream* os)
{
    *os << (c.op == Op::Add ? "add(" : c.op == Op::Sub ? "sub(" : "mul(") << c.a << ", " << c.b << ")";
}

class CheckedArithmetic : public ::testing::TestWithParam<ArithmeticCase> {};

TEST_P(CheckedArithmetic, RefusesOrSaturatesOnOverflow)
{
    const ArithmeticCase& c = GetParam();
    switch (c.op) {
    case Op::Add:
        EXPECT_EQ(checkedAdd(c.a, c.b), c.checked);
        EXPECT_EQ(saturatingAdd(c.a, c.b), c.saturated);
        break;
    case Op::Sub:
        EXPECT_EQ(checkedSub(c.a, c.b), c.checked);
        EXPECT_EQ(saturatingSub(c.a, c.b), c.saturated);
        break;
    case Op::Mul:
        EXPECT_EQ(checkedMul(c.a, c.b), c.checked);
        EXPECT_EQ(saturatingMul(c.a, c.b), c.saturated);
        break;
    }
}

// The range has one more negative value than positive ones, so 0 - kMin and kMin * -1 overflow
// while -1 - kMin is exactly kMax. Saturation follows the sign of the true result: kMin * -1 stops
// at kMax, kMin * 2 at kMin. 3037000499 is the largest number whose square still fits.
INSTANTIATE_TEST_SUITE_P(Table, CheckedArithmetic, ::testing::Values(
    ArithmeticCase{Op::Add, 2, 3, 5, 5},
    ArithmeticCase{Op::Add, kMax, 0, kMax, kMax},
    ArithmeticCase{Op::Add, kMax, 1, kNoResult, kMax},
    ArithmeticCase{Op::Add, kMax, kMax, kNoResult, kMax},
    ArithmeticCase{Op::Add, kMin, -1, kNoResult, kMin},
    ArithmeticCase{Op::Add, kMin, kMin, kNoResult, kMin},
    ArithmeticCase{Op::Add, kMin, kMax, -1, -1},
    ArithmeticCase{Op::Add, kMax - 5, 5, kMax, kMax},
    ArithmeticCase{Op::Sub, 2, 3, -1, -1},
    ArithmeticCase{Op::Sub, kMin, 1, kNoResult, kMin},
    ArithmeticCase{Op::Sub, kMin, 0, kMin, kMin},
    ArithmeticCase{Op::Sub, 0, kMin, kNoResult, kMax},
    ArithmeticCase{Op::Sub, -1, kMin, kMax, kMax},
    ArithmeticCase{Op::Sub, kMax, -1, kNoResult, kMax},
    ArithmeticCase{Op::Sub, kMax, kMax, 0, 0},
    ArithmeticCase{Op::Sub, 0, kMax, kMin + 1, kMin + 1},
    ArithmeticCase{Op::Mul, 3, -4, -12, -12},
    ArithmeticCase{Op::Mul, kMax, 1, kMax, kMax},
    ArithmeticCase{Op::Mul, kMax, 2, kNoResult, kMax},
    ArithmeticCase{Op::Mul, kMax, -1, kMin + 1, kMin + 1},
    ArithmeticCase{Op::Mul, kMin, -1, kNoResult, kMax},
    ArithmeticCase{Op::Mul, -1, kMin, kNoResult, kMax},
    ArithmeticCase{Op::Mul, kMin, 1, kMin, kMin},
    ArithmeticCase{Op::Mul, kMin, 0, 0, 0},
    ArithmeticCase{Op::Mul, kMin, 2, kNoResult, kMin},
    ArithmeticCase{Op::Mul, -2, kMax, kNoResult, kMin},
    ArithmeticCase{Op::Mul, 3037000499, 3037000499, 9223372030926249001, 9223372030926249001},
    ArithmeticCase{Op::Mul, 3037000500, 3037000500, kNoResult, kMax},
    ArithmeticCase{Op::Mul, -3037000500, 3037000500, kNoResult, kMin}));

TEST(CheckedSecondsToMilliseconds, Boundaries)
{
    EXPECT_EQ(checkedSecondsToMilliseconds(0), 0);
    EXPECT_EQ(checkedSecondsToMilliseconds(-1), -1000);
    // The division drops the remainder, so this is the last whole second that fits:
    // 9223372036854775 seconds become 9223372036854775000, which is 807 below kMax. One second
    // more overflows, and the negative side mirrors this.
    EXPECT_EQ(checkedSecondsToMilliseconds(kMax / 1000), kMax / 1000 * 1000);
    EXPECT_EQ(checkedSecondsToMilliseconds(kMax / 1000 + 1), kNoResult);
    EXPECT_EQ(checkedSecondsToMilliseconds(kMin / 1000), kMin / 1000 * 1000);
    EXPECT_EQ(checkedSecondsToMilliseconds(kMin / 1000 - 1), kNoResult);
    EXPECT_EQ(checkedSecondsToMilliseconds(kMax), kNoResult);
}

struct DoubleCase {
    double value;
    std::optional<std::int64_t> expected;
};

void PrintTo(const DoubleCase& c, std::ostream* os) { *os << c.value; }

class Int64FromDouble : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(Int64FromDouble, TruncatesTowardZeroWithinRange)
{
    EXPECT_EQ(int64FromDouble(GetParam().value), GetParam().expected);
}

// 2^63, one more than kMax and exactly representable as a double.
constexpr double kTwo63 = 9223372036854775808.0;

// The limits are not symmetric: -2^63 is a valid result, 2^63 is not. Just below 2^63 doubles lie
// 1024 apart, so the largest accepted input is 2^63 - 1024. Converting kMax to double rounds it up
// to 2^63, so a test of the form "value <= kMax" done in doubles would wrongly let that value
// pass. Infinities and NaN give no result.
INSTANTIATE_TEST_SUITE_P(Table, Int64FromDouble, ::testing::Values(
    DoubleCase{0.0, 0},
    DoubleCase{-0.0, 0},
    DoubleCase{1.9, 1},
    DoubleCase{-1.9, -1},
    DoubleCase{0.999999, 0},
    DoubleCase{-0.999999, 0},
    DoubleCase{4.9e-324, 0},
    DoubleCase{9007199254740993.0, 9007199254740992},  // the double nearest 2^53 + 1
    DoubleCase{-kTwo63, kMin},                          // exactly representable
    DoubleCase{std::nextafter(kTwo63, 0.0), 9223372036854774784},
    DoubleCase{std::nextafter(-kTwo63, 0.0), -9223372036854774784},
    DoubleCase{kTwo63, kNoResult},                          // the double that INT64_MAX rounds to
    DoubleCase{static_cast<double>(kMax), kNoResult},
    DoubleCase{std::nextafter(-kTwo63, -1e300), kNoResult},
    DoubleCase{1e300, kNoResult},
    DoubleCase{-1e300, kNoResult},
    DoubleCase{std::numeric_limits<double>::infinity(), kNoResult},
    DoubleCase{-std::numeric_limits<double>::infinity(), kNoResult},
    DoubleCase{std::numeric_limits<double>::quiet_NaN(), kNoResult},
    DoubleCase{-std::numeric_limits<double>::quiet_NaN(), kNoResult}));

} // namespace
} // namespace velmora
