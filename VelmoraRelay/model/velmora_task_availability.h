#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>
#include <type_traits>

namespace velmora {

// How current the task roster of a content state is. Declaration order is the order of all cases.
enum class VelmoraTaskAvailability {
    // The roster was observed now.
    current,
    // The roster is the last one known.
    stale,
    // No roster could be obtained.
    unavailable,
    // Reading the roster failed.
    error,
};

// The case name; it is the JSON form.
QString rawValue(VelmoraTaskAvailability availability);
// Exact, case-sensitive; any other text gives nothing.
std::optional<VelmoraTaskAvailability> fromRawValue(std::type_identity<VelmoraTaskAvailability>, QStringView text);
// Hash of the raw value text.
size_t qHash(VelmoraTaskAvailability availability, size_t seed = 0) noexcept;

namespace velmora_task_availability {

const QList<VelmoraTaskAvailability>& allCases();
std::optional<VelmoraTaskAvailability> fromRawValue(QStringView text);

} // namespace velmora_task_availability

} // namespace velmora
