#pragma once

#include <QHashFunctions>

#include <cstddef>
#include <optional>

namespace velmora {

// Feeds a presence flag (as an int), then the value when there is one.
template <class T>
size_t hashOptional(size_t seed, const std::optional<T>& value) noexcept
{
    seed = qHashMulti(seed, int(value.has_value()));
    return value ? qHashMulti(seed, *value) : seed;
}

} // namespace velmora
