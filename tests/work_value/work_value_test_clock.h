#pragma once

#include <cstdint>

// The time the work value tests present their snapshots at.
inline constexpr std::int64_t kNow = 1'790'856'000;
