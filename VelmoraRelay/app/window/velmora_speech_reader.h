#pragma once

// The main window's reader of replies: its one playback manager, the read-aloud action the task
// rows call (with the stored voice, describe-code switch and speed, and the coordinator's speech
// document of the task), the speed cycle of the playback panel, and where the panel sits.

#include "VelmoraRelay/widgets/velmora_task_reader.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>

#include <list>
#include <memory>

namespace velmora {

class Clock;
class MacSpeechPlaybackManager;
class RelayViewModel;
class VelmoraMacMainWindowView;
class VelmoraSpeechSynthesizer;

class VelmoraSpeechReader final : public VelmoraTaskReader {
    Q_OBJECT
    Q_PROPERTY(QObject* manager READ managerObject CONSTANT)
    Q_PROPERTY(bool showsPanel READ showsPanel NOTIFY readerStateChanged)
    Q_PROPERTY(QString playbackTitle READ playbackTitle NOTIFY readerStateChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY readerStateChanged)
    Q_PROPERTY(double elapsedBeforeCurrentRun READ elapsedBeforeCurrentRun NOTIFY readerStateChanged)
    Q_PROPERTY(QDateTime resumedAt READ resumedAt NOTIFY readerStateChanged)

public:
    static constexpr double kPanelSideInset = 20;
    static constexpr double kPanelBottomInset = 20;
    static constexpr double kPanelBottomInsetWhileEditing = 84;

    // The real engine when `synthesizer` is null.
    VelmoraSpeechReader(RelayViewModel* model, VelmoraMacMainWindowView* view, const Clock& clock,
                        std::shared_ptr<VelmoraSpeechSynthesizer> synthesizer = nullptr, QObject* parent = nullptr);
    ~VelmoraSpeechReader() override;

    MacSpeechPlaybackManager& manager() const { return *m_manager; }
    QObject* managerObject() const;

    QString loadingTaskID() const override;
    QString speakingTaskID() const override;
    bool readAloudAvailable() const override;
    Q_INVOKABLE void readTaskAloud(const QString& taskID) override;
    Q_INVOKABLE void stopReading() override;

    bool showsPanel() const;
    QString playbackTitle() const;
    bool isPaused() const;
    double elapsedBeforeCurrentRun() const;
    QDateTime resumedAt() const;

    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void seekBackward();
    Q_INVOKABLE void seekForward();
    // The next speed of the cycle, stored under "speechRate" and then given to the playback.
    Q_INVOKABLE void cycleRate();

    // Where the panel sits in a column of this size: inset at the sides, and at the bottom (more
    // while the overview is being edited, above its edit bar); below the column while hidden.
    Q_INVOKABLE double panelAvailableWidth(double columnWidth) const;
    Q_INVOKABLE double panelY(bool shown, double columnHeight, double panelHeight) const;
    Q_INVOKABLE double panelOpacity(bool shown) const { return shown ? 1 : 0; }

private:
    QPointer<RelayViewModel> m_model;
    QPointer<VelmoraMacMainWindowView> m_view;
    std::shared_ptr<VelmoraSpeechSynthesizer> m_synthesizer;
    std::unique_ptr<MacSpeechPlaybackManager> m_manager;
    // Reads still waiting for their documents.
    std::list<QCoro::Task<>> m_reads;
};

} // namespace velmora
