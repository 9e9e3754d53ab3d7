#pragma once

#include "VelmoraRelay/reset_views/reset_drawing.h"

namespace velmora::reset_views_test {

// Every character half the point size wide; ascent 0.8 and descent 0.2 of the size. Weight has
// no effect, so every width can be worked out by hand.
inline ResetTextMeasure fixedTextMeasure()
{
    return [](const QString& text, double pointSize, int) {
        return ResetTextMetrics{0.5 * pointSize * text.size(), 0.8 * pointSize, 0.2 * pointSize};
    };
}

} // namespace velmora::reset_views_test
