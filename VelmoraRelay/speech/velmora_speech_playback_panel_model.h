#pragma once

// The texts, symbols and measures of the control bar of a reply being read aloud: play or
// pause, the elapsed playing time, the speed, 15-second steps and close. The host fills it from
// the playback manager's published values; the elapsed label is recomputed once a second by the
// view's timer while the panel is shown, from the injected clock.

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <algorithm>

namespace velmora {

class Clock;

// "1×" for a whole multiple of the base rate 0.45 (within 0.05), else one fraction digit in the
// user's locale ("1.2×", "0,8×").
QString speechRateLabel(double rate);
// "m:ss" of the whole seconds (minutes not wrapped into hours); a negative time is 0:00.
QString speechElapsedText(double seconds);
// "42 seconds", "1 minutes, 5 seconds".
QString speechElapsedSpokenText(double seconds);
// The speed after `storedRate` in the cycle 0.8×, 1×, 1.2×, 1.4× of the base rate.
double nextSpeechRate(double storedRate);

class VelmoraSpeechPlaybackPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY inputsChanged)
    Q_PROPERTY(bool isPaused READ isPaused WRITE setPaused NOTIFY inputsChanged)
    Q_PROPERTY(double elapsedBeforeCurrentRun READ elapsedBeforeCurrentRun WRITE setElapsedBeforeCurrentRun NOTIFY
                   inputsChanged)
    Q_PROPERTY(QDateTime resumedAt READ resumedAt WRITE setResumedAt NOTIFY inputsChanged)
    Q_PROPERTY(double rate READ rate WRITE setRate NOTIFY inputsChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedChanged)
    Q_PROPERTY(QString elapsedAccessibleName READ elapsedAccessibleName NOTIFY elapsedChanged)
    Q_PROPERTY(QString rateText READ rateText NOTIFY inputsChanged)
    Q_PROPERTY(QString rateAccessibleName READ rateAccessibleName NOTIFY inputsChanged)
    Q_PROPERTY(QString rateAccessibleHint READ rateAccessibleHint CONSTANT)
    Q_PROPERTY(QUrl playPauseSymbol READ playPauseSymbol NOTIFY inputsChanged)
    Q_PROPERTY(QString playPauseAccessibleName READ playPauseAccessibleName NOTIFY inputsChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY inputsChanged)
    Q_PROPERTY(QUrl backSymbol READ backSymbol CONSTANT)
    Q_PROPERTY(QUrl forwardSymbol READ forwardSymbol CONSTANT)
    Q_PROPERTY(QUrl closeSymbol READ closeSymbol CONSTANT)
    Q_PROPERTY(QString backAccessibleName READ backAccessibleName CONSTANT)
    Q_PROPERTY(QString forwardAccessibleName READ forwardAccessibleName CONSTANT)
    Q_PROPERTY(QString closeAccessibleName READ closeAccessibleName CONSTANT)
    // Measures of the bar.
    Q_PROPERTY(double spacing READ spacing CONSTANT)
    Q_PROPERTY(double margin READ margin CONSTANT)
    Q_PROPERTY(double maximumWidth READ maximumWidth CONSTANT)
    Q_PROPERTY(double buttonSide READ buttonSide CONSTANT)
    Q_PROPERTY(double symbolSide READ symbolSide CONSTANT)
    Q_PROPERTY(double rateMinimumWidth READ rateMinimumWidth CONSTANT)
    Q_PROPERTY(double elapsedMinimumWidth READ elapsedMinimumWidth CONSTANT)
    Q_PROPERTY(double cornerRadius READ cornerRadius CONSTANT)
    Q_PROPERTY(double labelPixelSize READ labelPixelSize CONSTANT)
    Q_PROPERTY(QColor fillColor READ fillColor CONSTANT)
    Q_PROPERTY(QColor outlineColor READ outlineColor CONSTANT)
    Q_PROPERTY(QColor textColor READ textColor CONSTANT)
    // The panel's height: a button and the vertical margins.
    Q_PROPERTY(double panelHeight READ panelHeight CONSTANT)
    // The width the host offers, and what the panel takes of it (at most 620).
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY inputsChanged)
    Q_PROPERTY(double panelWidth READ panelWidth NOTIFY inputsChanged)
    Q_PROPERTY(double rowWidth READ rowWidth NOTIFY inputsChanged)

public:
    explicit VelmoraSpeechPlaybackPanelModel(QObject* parent = nullptr);

    const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    bool isPaused() const { return m_isPaused; }
    void setPaused(bool paused);
    double elapsedBeforeCurrentRun() const { return m_elapsedBeforeCurrentRun; }
    void setElapsedBeforeCurrentRun(double seconds);
    const QDateTime& resumedAt() const { return m_resumedAt; }
    void setResumedAt(const QDateTime& at);
    double rate() const { return m_rate; }
    void setRate(double rate);
    double availableWidth() const { return m_availableWidth; }
    void setAvailableWidth(double width);
    double panelWidth() const;
    double rowWidth() const { return std::max(panelWidth() - 2 * margin(), 0.0); }

    // The playing time at the clock's current time.
    double elapsed() const;
    QString elapsedText() const;
    QString elapsedAccessibleName() const;
    QString rateText() const { return speechRateLabel(m_rate); }
    QString rateAccessibleName() const;
    QString rateAccessibleHint() const;
    QUrl playPauseSymbol() const;
    QString playPauseAccessibleName() const;
    QString accessibleName() const;
    QUrl backSymbol() const;
    QUrl forwardSymbol() const;
    QUrl closeSymbol() const;
    QString backAccessibleName() const { return QStringLiteral("Go back 15 seconds"); }
    QString forwardAccessibleName() const { return QStringLiteral("Go forward 15 seconds"); }
    QString closeAccessibleName() const { return QStringLiteral("Close spoken response"); }

    static constexpr double spacing() { return 4; }
    static constexpr double margin() { return 8; }
    static constexpr double maximumWidth() { return 620; }
    static constexpr double buttonSide() { return 44; }
    static constexpr double symbolSide() { return 19; }
    static constexpr double rateMinimumWidth() { return 34; }
    static constexpr double elapsedMinimumWidth() { return 44; }
    static constexpr double cornerRadius() { return 28; }
    static constexpr double labelPixelSize() { return 15; }
    static constexpr double panelHeight() { return buttonSide() + 2 * margin(); }
    QColor fillColor() const;
    QColor outlineColor() const;
    QColor textColor() const;

    void setClock(const Clock& clock);
    // Recomputes the elapsed label; the view calls it once a second while the panel is shown.
    Q_INVOKABLE void tick();

signals:
    void inputsChanged();
    void elapsedChanged();

private:
    QString m_title;
    bool m_isPaused = false;
    double m_elapsedBeforeCurrentRun = 0;
    QDateTime m_resumedAt;
    double m_rate = 0.45;
    double m_availableWidth = maximumWidth();
    const Clock* m_clock;
};

} // namespace velmora
