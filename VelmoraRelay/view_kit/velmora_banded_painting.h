#pragma once

// Painting a large picture in horizontal bands. Qt's raster engine hands a fill whose spans (row
// pieces) number 96 or more to its GUI thread pool in pieces and waits for all of them, so one
// repaint of a chart a few hundred pixels tall wakes the painting thread hundreds of times. Painted
// once per band of a few device rows, each time clipped to that band, no fill carries that many
// spans and the whole picture is painted on the calling thread. A clip to whole device pixels
// leaves every pixel's coverage as it is: the banded picture is the same, pixel for pixel.

#include <QRect>

#include <functional>

class QPainter;
class QRectF;

namespace velmora {

// The height of a band, in device rows, for a painter that scales its coordinates by `scale`
// (the device pixel ratio), or 0 where the picture is painted whole. The spans of a row are its
// runs of one coverage: the edge of a shape that runs almost level covers each pixel of a row by a
// different amount, and those edges are longer in pixels the finer the device, so the bands are
// lower there: 16 rows at a ratio of 1, 11 at 1.5. Every band rasterises again each shape that
// reaches into it, whole, so on finer devices the bands' cost outgrows the pool's: a large chart
// took about as long banded as whole at a ratio of 1, and six times as long at 2 (eight-row
// bands). Above a ratio of 1.5 the picture is painted whole.
int paintBandRows(double scale);

// How many device pixels one unit of the painter's coordinates spans (the larger of its two
// axes): the device pixel ratio, times the painter's own scale.
double deviceScale(const QPainter& painter);

// Runs `paint` once for every band of device rows that `area` (in the painter's coordinates)
// covers within the painter's device and its current clip, with the painter clipped to that band
// in addition to its clip, and gives it the band in device pixels. Bands are `bandRows` high, or
// paintBandRows() of the painter's scale when it is 0 (one band for all when that is 0 too). The painter's state is the same before and
// after every run. `paint` must not replace the clip (it intersects its own clips with it).
void paintInBands(QPainter& painter, const QRectF& area, const std::function<void(const QRect& deviceBand)>& paint,
                  int bandRows = 0);

} // namespace velmora
