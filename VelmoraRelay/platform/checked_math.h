#pragma once

// Overflow-checked and saturating 64-bit integer arithmetic, and a refusing conversion from double.
// Everything here is constexpr and header-only; nothing allocates or throws.

#include <cstdint>
#include <limits>
#include <optional>

namespace velmora {

// a + b, or none when the exact result does not fit in int64.
constexpr std::optional<std::int64_t> checkedAdd(std::int64_t a, std::int64_t b) noexcept
{
    std::int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result))
        return std::nullopt;
    return result;
}

// a - b, or none when the exact result does not fit in int64.
constexpr std::optional<std::int64_t> checkedSub(std::int64_t a, std::int64_t b) noexcept
{
    std::int64_t result = 0;
    if (__builtin_sub_overflow(a, b, &result))
        return std::nullopt;
    return result;
}

// a * b, or none when the exact result does not fit in int64.
constexpr std::optional<std::int64_t> checkedMul(std::int64_t a, std::int64_t b) noexcept
{
    std::int64_t result = 0;
    if (__builtin_mul_overflow(a, b, &result))
        return std::nullopt;
    return result;
}

// a + b clamped to [INT64_MIN, INT64_MAX].
constexpr std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) noexcept
{
    if (const auto sum = checkedAdd(a, b))
        return *sum;
    // Overflow is only possible when both operands have the same sign.
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// a - b clamped to [INT64_MIN, INT64_MAX].
constexpr std::int64_t saturatingSub(std::int64_t a, std::int64_t b) noexcept
{
    if (const auto difference = checkedSub(a, b))
        return *difference;
    // Overflow means a and -b share a sign: b < 0 pushes upwards, b >= 0 downwards.
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// a * b clamped to [INT64_MIN, INT64_MAX].
constexpr std::int64_t saturatingMul(std::int64_t a, std::int64_t b) noexcept
{
    if (const auto product = checkedMul(a, b))
        return *product;
    return (a < 0) == (b < 0) ? std::numeric_limits<std::int64_t>::max()
                              : std::numeric_limits<std::int64_t>::min();
}

// seconds * 1000, or none when that does not fit in int64.
constexpr std::optional<std::int64_t> checkedSecondsToMilliseconds(std::int64_t seconds) noexcept
{
    return checkedMul(seconds, 1000);
}

// The value truncated toward zero, or none for NaN, infinities and values whose truncation does not
// fit in int64. The accepted range is [-2^63, 2^63): -2^63 is exactly representable as a double,
// while 2^63 (the double nearest INT64_MAX) is already out of range.
constexpr std::optional<std::int64_t> int64FromDouble(double value) noexcept
{
    constexpr double kTwoToThe63 = 9223372036854775808.0;
    // NaN fails both comparisons, so it is refused here as well.
    if (!(value >= -kTwoToThe63 && value < kTwoToThe63))
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

} // namespace velmora
