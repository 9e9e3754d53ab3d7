/*
 * Draws a heading whose first word is a hollow band around its letters and whose optional second
 * word is solid. Changes of text, height or pixel ratio lead to prepareOutline(), which lays out
 * the glyphs and hands the costly path clipping to a pooled thread. paint() fetches the result
 * through a shared future, doing the clipping itself if no thread has begun it. Measuring and
 * painting use the same fonts and spacing constants, so the two must change together.
 */
#include "VelmoraRelay/overview/velmora_outlined_masthead.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickWindow>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <future>

namespace velmora {

namespace velmora_outlined_masthead {

namespace {

// Title and suffix both start from this font, so they differ only in letter spacing.
QFont baseFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(32);
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

QFont titleFont()
{
    QFont font = baseFont();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    return font;
}

QFont suffixFont() { return baseFont(); }

double strokeWidth(double devicePixelRatio)
{
    // Written as a negation so that a ratio that is not a number also gives 1. Above that, 1.25
    // gives 0.8 and 2 gives 2/3, since half a point would be less; from 1.5 upwards the result
    // stays 2/3.
    if (!(devicePixelRatio > 1))
        return 1;
    return std::max(1 / devicePixelRatio, 2.0 / 3.0);
}

QString accessibleLabel(const QString& title, const std::optional<QString>& solidSuffix)
{
    return solidSuffix ? title + u' ' + *solidSuffix : title;
}

QPainterPath hollowOutline(const QPainterPath& glyphs, double stroke)
{
    QPainterPath dilated;
    // The shifted copies overlap. With the default odd-even rule, areas covered twice would become
    // holes; winding fill unites them.
    dilated.setFillRule(Qt::WindingFill);
    for (const double dy : {-stroke, 0.0, stroke}) {
        for (const double dx : {-stroke, 0.0, stroke}) {
            if (dx == 0 && dy == 0)
                continue;
            dilated.addPath(glyphs.translated(dx, dy));
        }
    }
    return dilated.simplified().subtracted(glyphs.simplified());
}

} // namespace velmora_outlined_masthead

// The title's hollow outline for one title, font, stroke and place of the glyphs in the item.
// Worked out once, by whichever comes first: the pooled thread, or a paint that needs it before the
// pool has got to it (so a busy pool never holds up a frame).
struct VelmoraOutlinedMasthead::Outline {
    QString title;
    QFont font;
    double stroke = 0;
    QPointF origin;
    QPainterPath glyphs;
    std::atomic<bool> claimed = false;
    std::promise<QPainterPath> promise;
    std::shared_future<QPainterPath> path = promise.get_future().share();

    // May be called from several threads. The exchange lets exactly one caller fill the promise,
    // since a second set_value would throw. A caller that loses returns at once, perhaps before
    // the path is ready, so readers must wait on the future.
    void work()
    {
        if (!claimed.exchange(true))
            promise.set_value(velmora_outlined_masthead::hollowOutline(glyphs, stroke));
    }
};

VelmoraOutlinedMasthead::VelmoraOutlinedMasthead(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    relayout();
}

void VelmoraOutlinedMasthead::setTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    relayout();
    emit contentChanged();
}

QVariant VelmoraOutlinedMasthead::solidSuffixVariant() const
{
    return m_solidSuffix ? QVariant(*m_solidSuffix) : QVariant();
}

void VelmoraOutlinedMasthead::setSolidSuffixVariant(const QVariant& suffix)
{
    // Undefined and null from QML both mean no suffix, while an empty string counts as one and
    // still widens the item.
    const std::optional<QString> value = suffix.isValid() && !suffix.isNull() ? std::optional(suffix.toString()) : std::nullopt;
    if (m_solidSuffix == value)
        return;
    m_solidSuffix = value;
    relayout();
    emit contentChanged();
}

QString VelmoraOutlinedMasthead::accessibleLabel() const
{
    return velmora_outlined_masthead::accessibleLabel(m_title, m_solidSuffix);
}

double VelmoraOutlinedMasthead::strokeWidth() const { return velmora_outlined_masthead::strokeWidth(m_devicePixelRatio); }

// Measures the texts and derives the implicit size. A title 100 wide with a suffix 60 wide gives
// 100 + 8 + 60 + 6 = 174. The title width is kept because paint() places the suffix after it.
void VelmoraOutlinedMasthead::relayout()
{
    using namespace velmora_outlined_masthead;
    const QFontMetricsF title(titleFont());
    const QFontMetricsF suffix(suffixFont());
    m_titleWidth = title.horizontalAdvance(m_title);
    double width = m_titleWidth;
    double height = title.height();
    if (m_solidSuffix) {
        width += kSpacing + suffix.horizontalAdvance(*m_solidSuffix);
        height = std::max(height, suffix.height());
    }
    // The outline reaches one stroke beyond the glyphs.
    setImplicitSize(width + 2 * kPadding + 2, height + 2 * kPadding);
    // Needed even though a new implicit height may already have reached geometryChange(): a title
    // can change without changing the height. If the outline is already current, this returns
    // early.
    prepareOutline();
    update();
}

// With an item height of 44, a font height of 40 and an ascent of 30, the baseline lies at 2 + 30
// = 32.
QPointF VelmoraOutlinedMasthead::titleOrigin() const
{
    using namespace velmora_outlined_masthead;
    const QFontMetricsF metrics(titleFont());
    // Vertically centred in the row, 2 points in from every side plus the outline's reach.
    return {kPadding + 1, (height() - metrics.height()) / 2 + metrics.ascent()};
}

void VelmoraOutlinedMasthead::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // The origin depends on the height but not on the width, so a wider item keeps its outline.
    if (newGeometry.height() != oldGeometry.height())
        prepareOutline();
}

void VelmoraOutlinedMasthead::prepareOutline()
{
    using namespace velmora_outlined_masthead;
    const QFont font = titleFont();
    const double stroke = strokeWidth();
    const QPointF origin = titleOrigin();
    if (m_outline && m_outline->title == m_title && m_outline->font == font && m_outline->stroke == stroke
        && m_outline->origin == origin)
        return;
    // The glyphs are laid out here, on this thread's fonts, as the item's texts are measured; only
    // the path clipping moves.
    auto outline = std::make_shared<Outline>();
    // All inputs are filled in before the outline is shared with the pool and are not changed
    // afterwards; a new title or stroke gets a new object.
    outline->title = m_title;
    outline->font = font;
    outline->stroke = stroke;
    outline->origin = origin;
    outline->glyphs.addText(origin, font, m_title);
    // The pooled job holds its own reference, so an outline replaced here, or one whose item is
    // destroyed, lives until its job has run.
    m_outline = outline;
    // An empty title has no glyphs to clip, so a pooled job would gain nothing.
    if (m_title.isEmpty())
        outline->work();
    else
        QThreadPool::globalInstance()->start([outline = std::move(outline)] { outline->work(); });
}

void VelmoraOutlinedMasthead::itemChange(ItemChange change, const ItemChangeData& value)
{
    // Entering a window can change the ratio too, so both changes are handled. An item taken out
    // of its window falls back to 1.
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) {
        const double ratio = change == ItemDevicePixelRatioHasChanged ? value.realValue
                             : value.window                           ? value.window->effectiveDevicePixelRatio()
                                                                      : 1.0;
        if (ratio != m_devicePixelRatio) {
            // Stored before the signal, because strokeWidth() is worked out from it when handlers
            // read it.
            m_devicePixelRatio = ratio;
            emit strokeWidthChanged();
            prepareOutline();
            update();
        }
    }
    QQuickPaintedItem::itemChange(change, value);
}

void VelmoraOutlinedMasthead::paint(QPainter* painter)
{
    using namespace velmora_outlined_masthead;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::white);
    // Usually finds the outline current. The work() call then runs the clipping here if it is
    // still unclaimed; otherwise get() waits for the thread that claimed it.
    prepareOutline();
    m_outline->work();
    painter->drawPath(m_outline->path.get());
    if (m_solidSuffix) {
        const QFont suffix = suffixFont();
        const QFontMetricsF suffixMetrics(suffix);
        const double suffixBaseline = (height() - suffixMetrics.height()) / 2 + suffixMetrics.ascent();
        painter->setFont(suffix);
        // Text is drawn with the pen, which was switched off for the filled outline.
        painter->setPen(Qt::white);
        painter->drawText(QPointF(kPadding + 1 + m_titleWidth + kSpacing, suffixBaseline), *m_solidSuffix);
    }
}

} // namespace velmora

#include "moc_velmora_outlined_masthead.cpp"
