#pragma once

// Checks of a loaded view's texts: every visible Text item below a container paints inside that
// container's rectangle, and keeps the minimum contrast against the background colour the view's
// model gives for it. Each check returns one line per fault (the text, its object name and what is
// wrong), empty when every text passes, so that a test prints every fault at once.

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

class QQuickItem;

namespace velmora::testing {

// The visible Text items below `root` (the root included), in tree order.
QList<QQuickItem*> visibleTexts(QQuickItem* root);

// The rectangle a Text item paints its text in, in `container`'s coordinates: its content size
// placed by its alignments inside the item (a text wider than its item without eliding sticks out).
QRectF paintedTextRect(QQuickItem* text, QQuickItem* container);

// The texts below `container` that paint outside its rectangle (by more than half a point).
QStringList textsOutside(QQuickItem* container);

// The pairs of texts below `container` that paint over each other (by more than a point each way).
QStringList overlappingTexts(QQuickItem* container);

// The texts below `container` that `control` (an item drawn over it) paints over: its rectangle,
// or the disc inscribed in it when `round`, reaching more than a point into a text's painted
// rectangle.
QStringList textsUnder(QQuickItem* container, QQuickItem* control, bool round = false);

// The texts below `container` that are elided ("Daily Token Usa…"), but for those whose view says
// their rule cuts them at their end (a `cutsAtEnd` property that is true).
QStringList elidedTexts(QQuickItem* container);

// The texts below `container` set in more than one line that hold a word (a run the layout does not
// break, lineBreakRuns) wider than their line,
// at the size they are drawn at: such a word is broken inside it ("announce" over "ment") or sticks
// out of its text.
QStringList wordsWiderThanTheirLine(QQuickItem* container);

// The colour behind a text: the filled Rectangles under its centre among its ancestors up to
// `root` and the siblings drawn before them, nearest on top, down to the first opaque one, composed
// over `fallback`; `fallback` without one.
QColor backgroundUnder(QQuickItem* text, QQuickItem* root, const QColor& fallback);

// The texts below `root` whose colour, with the opacity of the item and of its ancestors up to
// `root`, keeps less than `minimum` contrast against `background` (composed over `under`).
// Each text is measured against the fill behind it (backgroundUnder), `background` where there is
// none; `backgroundFor` may give another one for a text, or an invalid colour for that.
QStringList textsBelowContrast(QQuickItem* root, const QColor& background, double minimum = 4.5,
                               const QColor& under = Qt::black,
                               const std::function<QColor(QQuickItem*)>& backgroundFor = {});

} // namespace velmora::testing
