#pragma once

// Decides, reading by reading, when the preview helper's picture of the frozen weave page may be
// taken. The page reports through its bridge that it has drawn; its drawing reaches the view's
// composited frame on the web engine's own schedule, which on a loaded machine can be seconds
// later, and until then the view shows a plain fill. So a picture is taken only from readings after
// the report that show more than a plain fill: once two such readings in a row agree, or once they
// have kept changing for the settle limit. A page that never reports, or whose drawing never comes
// through, fails at the page limit (the preview keeps its cover), never with a plain fill.

#include <QImage>
#include <QString>

namespace velmora {

class VelmoraWeaveStillJudge {
public:
    enum class Verdict { Wait, Take, Fail };

    struct Reading {
        // Whether the page has reported a drawn frame, or that it cannot draw.
        bool revealed = false;
        bool pageFailed = false;
        // The view as drawn at this reading.
        QImage image;
        // Since the page was made.
        qint64 elapsedMs = 0;
    };

    struct Limits {
        qint64 pageMs = 45000;
        qint64 settleMs = 3000;
    };

    VelmoraWeaveStillJudge() = default;
    explicit VelmoraWeaveStillJudge(Limits limits) : m_limits(limits) {}

    // Forgets the readings of an earlier page.
    void reset();
    Verdict judge(const Reading& reading);
    // After Take: the picture to send.
    const QImage& picture() const { return m_last; }
    // After Fail: why, for the helper's log.
    const QString& failure() const { return m_failure; }

    // Whether every sampled pixel has the colour of the first.
    static bool plainFill(const QImage& image);

private:
    Limits m_limits;
    QImage m_last;
    qint64 m_firstDrawnMs = -1;
    QString m_failure;
};

} // namespace velmora
