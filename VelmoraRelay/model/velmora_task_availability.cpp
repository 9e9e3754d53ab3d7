#include "VelmoraRelay/model/velmora_task_availability.h"

namespace velmora {

namespace {

struct AvailabilityRow {
    VelmoraTaskAvailability availability;
    const char* text;
};

constexpr AvailabilityRow kRows[] = {
    {VelmoraTaskAvailability::current, "current"},
    {VelmoraTaskAvailability::stale, "stale"},
    {VelmoraTaskAvailability::unavailable, "unavailable"},
    {VelmoraTaskAvailability::error, "error"},
};

} // namespace

QString rawValue(VelmoraTaskAvailability availability)
{
    return QString::fromLatin1(kRows[static_cast<int>(availability)].text);
}

std::optional<VelmoraTaskAvailability> fromRawValue(std::type_identity<VelmoraTaskAvailability>, QStringView text)
{
    for (const auto& r : kRows) {
        if (text == QLatin1String(r.text))
            return r.availability;
    }
    return std::nullopt;
}

size_t qHash(VelmoraTaskAvailability availability, size_t seed) noexcept
{
    return ::qHash(rawValue(availability), seed);
}

namespace velmora_task_availability {

const QList<VelmoraTaskAvailability>& allCases()
{
    static const QList<VelmoraTaskAvailability> cases = [] {
        QList<VelmoraTaskAvailability> out;
        for (const auto& r : kRows)
            out << r.availability;
        return out;
    }();
    return cases;
}

std::optional<VelmoraTaskAvailability> fromRawValue(QStringView text)
{
    return velmora::fromRawValue(std::type_identity<VelmoraTaskAvailability>{}, text);
}

} // namespace velmora_task_availability

} // namespace velmora
