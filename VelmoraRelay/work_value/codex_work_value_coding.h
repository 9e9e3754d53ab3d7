#pragma once

// Small helpers shared by the work value records' .cpp files. Not for use outside them.

#include <cmath>
#include <optional>

namespace velmora::work_value_coding {

// Decoded records only hold finite numbers; one made in code might not. A required amount that
// JSON cannot hold is written as 0, so that the record can always be written.
inline double writable(double value) { return std::isfinite(value) ? value : 0.0; }

// An optional amount that JSON cannot hold is left out.
inline std::optional<double> writable(const std::optional<double>& value)
{
    if (value && !std::isfinite(*value))
        return std::nullopt;
    return value;
}

} // namespace velmora::work_value_coding
