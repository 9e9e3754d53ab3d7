/*
 * Translates a framing to its stored text and back, and to an aspect ratio. Parsing compares
 * against rawValue() for each listed framing, so reading and writing share one set of names.
 */
#include "VelmoraRelay/atmosphere/aurora_payday_framing.h"

namespace velmora {

QString rawValue(AuroraPaydayFraming framing)
{
    switch (framing) {
    case AuroraPaydayFraming::device: return QStringLiteral("device");
    case AuroraPaydayFraming::square: return QStringLiteral("square");
    case AuroraPaydayFraming::landscape: return QStringLiteral("landscape");
    case AuroraPaydayFraming::banner: return QStringLiteral("banner");
    case AuroraPaydayFraming::websiteWide: return QStringLiteral("websiteWide");
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return QStringLiteral("device");
}

const QList<AuroraPaydayFraming>& allAuroraPaydayFramings()
{
    // The parser walks this list, so a new framing missing here could be stored but not read back.
    static const QList<AuroraPaydayFraming> all = {AuroraPaydayFraming::device, AuroraPaydayFraming::square,
                                                   AuroraPaydayFraming::landscape, AuroraPaydayFraming::banner,
                                                   AuroraPaydayFraming::websiteWide};
    return all;
}

std::optional<AuroraPaydayFraming> auroraPaydayFraming(QStringView text)
{
    for (AuroraPaydayFraming framing : allAuroraPaydayFramings()) {
        if (rawValue(framing) == text)
            return framing;
    }
    return std::nullopt;
}

float framingAspect(AuroraPaydayFraming framing, double width, double height)
{
    switch (framing) {
    // The floor also keeps the division away from zero: 0 × 500 gives 1/500 = 0.002.
    case AuroraPaydayFraming::device:
        // A side below 1 (or one that is not a number) counts as 1.
        return static_cast<float>((width >= 1 ? width : 1.0) / (height >= 1 ? height : 1.0));
    case AuroraPaydayFraming::square: return 1.0f;
    case AuroraPaydayFraming::landscape: return 4.0f / 3.0f;
    case AuroraPaydayFraming::banner: return 16.0f / 9.0f;
    case AuroraPaydayFraming::websiteWide: return 2.0f;
    }
    return 1.0f;
}

} // namespace velmora
