#pragma once

#include <cstdint>

// The time the overview tests present their snapshots at.
inline constexpr std::int64_t kNow = 1'700'000'000;
