#include "VelmoraRelay/model/velmora_text_fit.h"

#include <algorithm>
#include <cmath>

#include <QStringList>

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

std::optional<int> wrappedLineCount(const QString& text, double available, const std::function<double(const QString&)>& widthOf)
{
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return 0;
    int lines = 1;
    QString line;
    for (const QString& word : words) {
        if (widthOf(word) > available)
            return std::nullopt;
        const QString longer = line + u' ' + word;
        if (line.isEmpty()) {
            line = word;
        } else if (widthOf(longer) <= available) {
            line = longer;
        } else {
            ++lines;
            line = word;
        }
    }
    return lines;
}

double fittedWrappedSize(const QString& text, const RunWidthAtSize& widthAt, double available, int lineLimit,
                         double size, double minimumScale)
{
    if (!widthAt || lineLimit < 1)
        return size;
    // The width a size needs: within the available width where the text takes at most its lines.
    const auto needed = [&](double at) {
        const auto lines = wrappedLineCount(text, available, [&](const QString& run) { return widthAt(run, at); });
        return lines && *lines <= lineLimit ? available : available + 1;
    };
    return fittedSize(needed, available, size, minimumScale);
}

} // namespace velmora::velmora_text_fit
