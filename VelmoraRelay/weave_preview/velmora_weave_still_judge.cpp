/*
 * Decides from successive readings of a page whether its picture can be taken, needs more time or
 * has failed. A reading passes three gates in order: the page is revealed, the view shows more
 * than a plain fill, and the picture has settled. The last image and the time of the first drawn
 * one carry over between calls until reset.
 */
#include "VelmoraRelay/weave_preview/velmora_weave_still_judge.h"

namespace velmora {

void VelmoraWeaveStillJudge::reset()
{
    m_last = QImage();
    m_firstDrawnMs = -1;
    m_failure.clear();
}

bool VelmoraWeaveStillJudge::plainFill(const QImage& image)
{
    if (image.isNull())
        return true;
    const QRgb first = image.pixel(0, 0);
    // Looks at every second pixel of every second row, so detail lying only between the samples
    // still counts as plain.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

VelmoraWeaveStillJudge::Verdict VelmoraWeaveStillJudge::judge(const Reading& reading)
{
    if (!reading.revealed) {
        // A page that cannot draw keeps the cover: the preview shows the cover too.
        if (reading.pageFailed) {
            m_failure = QStringLiteral("the page reported that it cannot draw");
            return Verdict::Fail;
        }
        if (reading.elapsedMs > m_limits.pageMs) {
            m_failure = QStringLiteral("the page did not report a frame");
            return Verdict::Fail;
        }
        return Verdict::Wait;
    }
    if (plainFill(reading.image)) {
        // The page said it drew, but its drawing has not come through to the view yet.
        if (reading.elapsedMs > m_limits.pageMs) {
            m_failure = QStringLiteral("the page reported a frame, but the view showed only a plain fill");
            return Verdict::Fail;
        }
        // A plain fill after a drawn image restarts the settling from the next drawn one.
        m_last = QImage();
        m_firstDrawnMs = -1;
        return Verdict::Wait;
    }
    if (m_firstDrawnMs < 0) {
        m_firstDrawnMs = reading.elapsedMs;
        m_last = reading.image;
        return Verdict::Wait;
    }
    const bool settled = reading.image == m_last;
    m_last = reading.image;
    // Takes at least two drawn readings. A page that keeps moving is taken once settleMs has
    // passed: with a limit of 300 and a first drawing at 400, that is the first reading after 700.
    if (settled || reading.elapsedMs - m_firstDrawnMs > m_limits.settleMs)
        return Verdict::Take;
    return Verdict::Wait;
}

} // namespace velmora
