/*
 * Converts task roster availability to and from its text through one table, which also supplies
 * the list of cases, so the three cannot drift apart.
 */
#include "VelmoraRelay/model/velmora_task_availability.h"

#include "VelmoraRelay/platform/raw_value_table.h"

namespace velmora {

namespace {

// These texts are the JSON form: changing one makes values already written under the old text
// unreadable.
constexpr RawValueRow<VelmoraTaskAvailability> kTaskAvailabilityRows[] = {
    {VelmoraTaskAvailability::current, "current"},
    {VelmoraTaskAvailability::stale, "stale"},
    {VelmoraTaskAvailability::unavailable, "unavailable"},
    {VelmoraTaskAvailability::error, "error"},
};

} // namespace

QString rawValue(VelmoraTaskAvailability availability) { return rawValueIn(kTaskAvailabilityRows, availability); }

std::optional<VelmoraTaskAvailability> fromRawValue(std::type_identity<VelmoraTaskAvailability>, QStringView text)
{
    return valueForRawIn(kTaskAvailabilityRows, text);
}

size_t qHash(VelmoraTaskAvailability availability, size_t seed) noexcept
{
    // Hashing goes through the text, so the result depends on the spelling in the table and not on
    // the enumerator's number.
    return ::qHash(rawValue(availability), seed);
}

namespace velmora_task_availability {

const QList<VelmoraTaskAvailability>& allCases()
{
    // Filled once on first use; callers share this list by reference.
    static const QList<VelmoraTaskAvailability> cases = allCasesIn(kTaskAvailabilityRows);
    return cases;
}

std::optional<VelmoraTaskAvailability> fromRawValue(QStringView text)
{
    return velmora::fromRawValue(std::type_identity<VelmoraTaskAvailability>{}, text);
}

} // namespace velmora_task_availability

} // namespace velmora
