/*
 * Turns the values of a running playback into the control bar's texts, symbols and width. A setter
 * that really changes an input emits both signals, and the getters work their results out afresh,
 * so no derived value can go stale. The elapsed time is the stored seconds plus the clock's
 * distance from the resume time; tick() only prompts views to read it again. The free functions
 * hold the number formatting and the speed cycle.
 */
#include "VelmoraRelay/speech/velmora_speech_playback_panel_model.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_container_chrome.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace velmora {

namespace {

// The rate shown as 1×. It has to equal the playback manager's kBaseRate and the default of
// m_rate, or labels and real speed drift apart.
constexpr double kBaseRate = 0.45;
constexpr double kWholeSpeedTolerance = 0.05;
// Multiples of the base rate, in ascending order: nextSpeechRate() takes the first one that is
// larger.
constexpr std::array<double, 4> kSpeedCycle{0.8, 1.0, 1.2, 1.4};

qint64 wholeSeconds(double seconds)
{
    const double whole = std::floor(seconds);
    // Rounds down, so 59.9 is still 59, and the shown and spoken texts change at the same moment.
    return whole < 0 ? 0 : qint64(whole);
}

} // namespace

QString speechRateLabel(double rate)
{
    const double m = rate / kBaseRate;
    const double w = std::round(m);
    // A rate of 0.46 is 1.02 times the base and reads "1×"; 0.54 is 1.2 times, too far from 1, and
    // keeps its fraction digit.
    if (std::abs(w - m) < kWholeSpeedTolerance)
        return QString::number(qint64(w)) + QChar(0x00D7);
    return QLocale::system().toString(m, 'f', 1) + QChar(0x00D7);
}

QString speechElapsedText(double seconds)
{
    const qint64 s = wholeSeconds(seconds);
    // The seconds are padded to two digits: 65 gives "1:05" and 3605 gives "60:05".
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
}

QString speechElapsedSpokenText(double seconds)
{
    const qint64 s = wholeSeconds(seconds);
    if (s > 59)
        return QStringLiteral("%1 minutes, %2 seconds").arg(s / 60).arg(s % 60);
    return QStringLiteral("%1 seconds").arg(s);
}

double nextSpeechRate(double storedRate)
{
    // The added tolerance keeps a stored speed from being chosen again when the division lands
    // just below its multiple. From 0.45 the bound is 1.05, so 1.2 follows, a rate of 0.54.
    const double m = storedRate / kBaseRate + kWholeSpeedTolerance;
    for (const double multiplier : kSpeedCycle) {
        if (multiplier > m)
            return multiplier * kBaseRate;
    }
    // Reached from 1.4× (bound 1.45) or anything faster: the cycle starts over at 0.8×, a rate of
    // 0.36.
    return kSpeedCycle.front() * kBaseRate;
}

// The clock is set from the start, so elapsed() can use it without a null check.
VelmoraSpeechPlaybackPanelModel::VelmoraSpeechPlaybackPanelModel(QObject* parent)
    : QObject(parent), m_clock(&SystemClock::shared())
{
}

// The return leaves the calling setter itself, so an unchanged value emits nothing and code placed
// after the macro would be skipped.
#define VELMORA_SET_PANEL_INPUT(member, value)                                                                         \
    do {                                                                                                               \
        if ((member) == (value))                                                                                       \
            return;                                                                                                    \
        (member) = (value);                                                                                            \
        emit inputsChanged();                                                                                          \
        emit elapsedChanged();                                                                                         \
    } while (false)

void VelmoraSpeechPlaybackPanelModel::setTitle(const QString& title) { VELMORA_SET_PANEL_INPUT(m_title, title); }
void VelmoraSpeechPlaybackPanelModel::setPaused(bool paused) { VELMORA_SET_PANEL_INPUT(m_isPaused, paused); }
void VelmoraSpeechPlaybackPanelModel::setElapsedBeforeCurrentRun(double seconds)
{
    VELMORA_SET_PANEL_INPUT(m_elapsedBeforeCurrentRun, seconds);
}
void VelmoraSpeechPlaybackPanelModel::setResumedAt(const QDateTime& at) { VELMORA_SET_PANEL_INPUT(m_resumedAt, at); }
void VelmoraSpeechPlaybackPanelModel::setRate(double rate) { VELMORA_SET_PANEL_INPUT(m_rate, rate); }
void VelmoraSpeechPlaybackPanelModel::setAvailableWidth(double width) { VELMORA_SET_PANEL_INPUT(m_availableWidth, width); }

double VelmoraSpeechPlaybackPanelModel::panelWidth() const
{
    // An offer of 1000 gives 620, and a negative one gives 0.
    return std::clamp(m_availableWidth, 0.0, maximumWidth());
}

#undef VELMORA_SET_PANEL_INPUT

void VelmoraSpeechPlaybackPanelModel::setClock(const Clock& clock)
{
    // Only the address is kept, so the clock must outlive this model or be replaced first.
    m_clock = &clock;
    emit elapsedChanged();
}

// Nothing is counted here, so a late or missed tick delays the label but adds no error to the
// time.
void VelmoraSpeechPlaybackPanelModel::tick() { emit elapsedChanged(); }

double VelmoraSpeechPlaybackPanelModel::elapsed() const
{
    double run = 0;
    // An invalid resume time means no run is in progress; m_isPaused is not consulted. With 12
    // seconds stored and a resume 3.5 seconds ago the result is 15.5, shown as "0:15". A clock set
    // back before the resume time counts as 0.
    if (m_resumedAt.isValid())
        run = std::max(0.0, (m_clock->nowEpochMilliseconds() - m_resumedAt.toMSecsSinceEpoch()) / 1000.0);
    return m_elapsedBeforeCurrentRun + run;
}

QString VelmoraSpeechPlaybackPanelModel::elapsedText() const { return speechElapsedText(elapsed()); }

QString VelmoraSpeechPlaybackPanelModel::elapsedAccessibleName() const
{
    return localizedFormat(u"Elapsed %@", {speechElapsedSpokenText(elapsed())});
}

QString VelmoraSpeechPlaybackPanelModel::rateAccessibleName() const
{
    return localizedFormat(u"Playback speed %@", {rateText()});
}

QString VelmoraSpeechPlaybackPanelModel::rateAccessibleHint() const
{
    return localizedText(u"Cycles through playback speeds");
}

QUrl VelmoraSpeechPlaybackPanelModel::playPauseSymbol() const
{
    // The symbol shows what a press will do, not the present state: play while paused, pause while
    // speaking.
    return velmora_symbol_image::url(m_isPaused ? u"play.fill" : u"pause.fill", textColor());
}

QString VelmoraSpeechPlaybackPanelModel::playPauseAccessibleName() const
{
    return m_isPaused ? QStringLiteral("Resume spoken response") : QStringLiteral("Pause spoken response");
}

QString VelmoraSpeechPlaybackPanelModel::accessibleName() const
{
    return localizedFormat(u"Spoken response controls for %@", {m_title});
}

// The 15 in these symbols and in the accessible names only labels the step; the model does no
// seeking itself.
QUrl VelmoraSpeechPlaybackPanelModel::backSymbol() const { return velmora_symbol_image::url(u"gobackward.15", textColor()); }
QUrl VelmoraSpeechPlaybackPanelModel::forwardSymbol() const
{
    return velmora_symbol_image::url(u"goforward.15", textColor());
}
QUrl VelmoraSpeechPlaybackPanelModel::closeSymbol() const { return velmora_symbol_image::url(u"xmark", textColor()); }

// No backdrop blur in the scene graph: the material is its tint, outlined in white at 15 %.
QColor VelmoraSpeechPlaybackPanelModel::fillColor() const { return velmora_container_chrome::ultraThinMaterialColor(); }
QColor VelmoraSpeechPlaybackPanelModel::outlineColor() const { return QColor::fromRgbF(1, 1, 1, 0.15f); }
QColor VelmoraSpeechPlaybackPanelModel::textColor() const { return QColor(Qt::white); }

} // namespace velmora

#include "moc_velmora_speech_playback_panel_model.cpp"
