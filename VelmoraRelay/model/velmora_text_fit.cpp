/*
 * Finds the font size at which a text fits a width, on one line or wrapped over a limited number
 * of lines. The caller supplies the measuring function, and sizes are tried downwards in whole
 * steps to a floor set by the minimum scale. The wrapped case reuses the single-line search by
 * turning "takes few enough lines" into a width.
 */
#include "VelmoraRelay/model/velmora_text_fit.h"

#include <algorithm>
#include <cmath>

#include <QStringList>
#include <QTextBoundaryFinder>

namespace velmora::velmora_text_fit {

double fittedSize(const WidthAtSize& widthAt, double available, double size, double minimumScale)
{
    // The negated comparisons also catch NaN, which would pass a plain `size <= 0` test.
    if (!widthAt || !(size > 0) || !std::isfinite(size) || !(available > 0) || !std::isfinite(available))
        return size;
    const double natural = widthAt(size);
    if (!(natural > available) || size < 2)
        return size;
    // Size 17 at scale 0.5 gives 9, from 8.5 rounded up. For 12.5 at scale 1 the cap lowers 13 to
    // 12, so the floor never exceeds the starting size.
    const double least = std::min(std::ceil(size * std::clamp(minimumScale, 0.0, 1.0)), std::floor(size));
    double fitted = std::floor(size);
    if (fitted == size)
        --fitted;
    // The floor itself is not measured: it is returned even if the text is still too wide there.
    while (fitted > least && widthAt(fitted) > available)
        --fitted;
    return std::max(fitted, least);
}

QStringList lineBreakRuns(const QString& text)
{
    QStringList runs;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype from = 0;
    while (breaks.toNextBoundary() != -1) {
        const qsizetype at = breaks.position();
        if (at > from)
            runs << text.mid(from, at - from);
        from = at;
    }
    if (from < text.size())
        runs << text.mid(from);
    return runs;
}

std::optional<int> wrappedLineCount(const QString& text, double available, const std::function<double(const QString&)>& widthOf)
{
    // A line is measured without the spaces it ends with (they hang past its end).
    const auto widthOfLine = [&](const QString& line) {
        qsizetype end = line.size();
        while (end > 0 && line.at(end - 1).isSpace())
            --end;
        return widthOf(line.first(end));
    };
    int lines = 0;
    QString line;
    for (const QString& run : lineBreakRuns(text)) {
        if (run.trimmed().isEmpty() && line.isEmpty())
            continue;
        // A run cannot be split, so one too wide for a line means no wrapping fits, whatever the
        // line limit.
        if (widthOfLine(run) > available)
            return std::nullopt;
        if (line.isEmpty()) {
            ++lines;
            line = run;
        } else if (widthOfLine(line + run) <= available) {
            // With one unit per character and 5 available, "ab cd ef" joins "ab " and "cd " (5
            // without the end space), then puts "ef" on line two.
            line += run;
        } else {
            ++lines;
            line = run;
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
        // Only which side of `available` the value falls on matters to `fittedSize`. Blank text
        // takes 0 lines and so fits.
        return lines && *lines <= lineLimit ? available : available + 1;
    };
    return fittedSize(needed, available, size, minimumScale);
}

} // namespace velmora::velmora_text_fit
