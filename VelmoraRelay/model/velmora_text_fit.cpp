#include "VelmoraRelay/model/velmora_text_fit.h"

#include <algorithm>
#include <cmath>

namespace velmora::velmora_text_fit {

double fittedSize(const WidthAtSize& widthAt, double available, double size, double minimumScale)
{
    if (!widthAt || !(size > 0) || !std::isfinite(size) || !(available > 0) || !std::isfinite(available))
        return size;
    const double natural = widthAt(size);
    if (!(natural > available) || size < 2)
        return size;
    const double least = std::min(std::ceil(size * std::clamp(minimumScale, 0.0, 1.0)), std::floor(size));
    double fitted = std::floor(size);
    if (fitted == size)
        --fitted;
    while (fitted > least && widthAt(fitted) > available)
        --fitted;
    return std::max(fitted, least);
}

} // namespace velmora::velmora_text_fit
