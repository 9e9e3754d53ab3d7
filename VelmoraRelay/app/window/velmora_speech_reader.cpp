/*
 * Connects the task list, the main window view and the speech playback manager for reading replies
 * aloud. A read starts in readTaskAloud(), which copies the task, takes the voice and rate from
 * the view and gives the manager a loader that fetches the text from the model. Playback commands
 * go straight to the manager, and its changes come back merged into readerStateChanged. The
 * manager is made in the constructor and used without null checks, while the model and the view
 * are checked before use.
 */
#include "VelmoraRelay/app/window/velmora_speech_reader.h"

#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/speech/codex_speech_models.h"
#include "VelmoraRelay/speech/velmora_speech_engine.h"
#include "VelmoraRelay/speech/mac_speech_playback_manager.h"
#include "VelmoraRelay/speech/velmora_speech_playback_panel_model.h"

namespace velmora {

VelmoraSpeechReader::VelmoraSpeechReader(RelayViewModel* model, VelmoraMacMainWindowView* view, const Clock& clock,
                                         std::shared_ptr<VelmoraSpeechSynthesizer> synthesizer, QObject* parent)
    : VelmoraTaskReader(parent),
      m_model(model),
      m_view(view),
      m_synthesizer(synthesizer ? std::move(synthesizer) : std::make_shared<LoadedSpeechSynthesizer>())
{
    // The voice list is built afresh at each lookup, not kept from construction.
    m_manager = std::make_unique<MacSpeechPlaybackManager>(
        m_synthesizer,
        [](const QString& identifier) { return ResolvedSpeechVoice::resolve(identifier, LoadedSpeechVoices()); },
        clock);
    // Six separate manager signals become one, so listeners read the whole state again instead of
    // tracking single values.
    for (const auto signal :
         {&MacSpeechPlaybackManager::loadingTaskIDChanged, &MacSpeechPlaybackManager::speakingTaskIDChanged,
          &MacSpeechPlaybackManager::playbackTitleChanged, &MacSpeechPlaybackManager::isPlaybackPausedChanged,
          &MacSpeechPlaybackManager::playbackElapsedBeforeCurrentRunChanged,
          &MacSpeechPlaybackManager::playbackResumedAtChanged})
        connect(m_manager.get(), signal, this, &VelmoraTaskReader::readerStateChanged);
    // The panel sits higher while the overview's edit bar shows; the rest of the view's changes
    // are none of the reader's.
    if (m_view) {
        // The lambda is mutable because it carries the last seen value from call to call. If the
        // edit bar's state reads false, false, true against a start of false, only the third call
        // emits.
        connect(m_view, &VelmoraMacMainWindowView::derivedChanged, this, [this, editing = m_view->showsOverviewEditBar()]() mutable {
            if (!m_view || m_view->showsOverviewEditBar() == editing)
                return;
            // The values are known to differ here, so flipping the copy is the same as storing the
            // current one.
            editing = !editing;
            emit readerStateChanged();
        });
        // Reading is offered for this computer's replies only.
        connect(m_view, &VelmoraMacMainWindowView::shownComputerChanged, this, [this, remote = m_view->showsRemoteComputer()]() mutable {
            if (!m_view || m_view->showsRemoteComputer() == remote)
                return;
            remote = !remote;
            emit readerStateChanged();
        });
    }
}

VelmoraSpeechReader::~VelmoraSpeechReader() = default;

QObject* VelmoraSpeechReader::managerObject() const { return m_manager.get(); }

QString VelmoraSpeechReader::loadingTaskID() const { return m_manager->loadingTaskIDText(); }
QString VelmoraSpeechReader::speakingTaskID() const { return m_manager->speakingTaskIDText(); }

// Only this computer's replies are read, while this computer is shown, and only where there is a
// sound output to read them on.
bool VelmoraSpeechReader::readAloudAvailable() const
{
    // A missing view counts as showing this computer, but a missing model means there is nothing
    // to read.
    return m_model && !(m_view && m_view->showsRemoteComputer()) && m_manager->speechAvailable();
}

void VelmoraSpeechReader::readTaskAloud(const QString& taskID)
{
    // The view is required here, since the voice, the code block setting and the rate are all read
    // from it.
    if (!m_model || !m_view || m_view->showsRemoteComputer())
        return;
    const QList<CodexTaskSnapshot>& tasks = m_model->tasks();
    const auto task = std::find_if(tasks.cbegin(), tasks.cend(), [&](const CodexTaskSnapshot& t) { return t.id == taskID; });
    // An id that is no longer in the list is ignored without a message.
    if (task == tasks.cend())
        return;
    // The loader may run after this call has returned, so it holds a guarded pointer that turns
    // null with the model, and a copy of the task that does not depend on the list.
    QPointer<RelayViewModel> model = m_model;
    const CodexTaskSnapshot snapshot = *task;
    // Finished reads are cleared when the next one starts, not as they end, so the list does not
    // grow with each read.
    m_reads.remove_if([](const QCoro::Task<>& read) { return read.isReady(); });
    // The loader is a coroutine whose captures live in the lambda object, not in the coroutine's
    // frame. The lambda therefore has to stay alive until the document has arrived.
    m_reads.push_back(m_manager->readAloud(
        snapshot, m_view->speechVoiceIdentifier(), m_view->describeCodeBlocks(),
        [model, snapshot]() -> QCoro::Task<std::shared_ptr<const CodexSpeechDocument>> {
            if (!model)
                co_return std::shared_ptr<const CodexSpeechDocument>();
            co_return co_await model->speechDocument(snapshot);
        },
        m_view->speechRate()));
}

void VelmoraSpeechReader::stopReading() { m_manager->stop(); }
void VelmoraSpeechReader::togglePause() { m_manager->togglePause(); }
void VelmoraSpeechReader::seekBackward() { m_manager->seek(-15); }
void VelmoraSpeechReader::seekForward() { m_manager->seek(15); }

void VelmoraSpeechReader::cycleRate()
{
    if (!m_view)
        return;
    const double rate = nextSpeechRate(m_view->speechRate());
    // Stored in the view as well as given to the manager: the manager call serves the current
    // playback, and the next readTaskAloud() takes its rate from the view. Without a view the rate
    // stays as it is.
    m_view->setSpeechRate(rate);
    m_manager->setRate(rate);
}

bool VelmoraSpeechReader::showsPanel() const { return m_manager->hasPlayback(); }
QString VelmoraSpeechReader::playbackTitle() const { return m_manager->playbackTitleText(); }
bool VelmoraSpeechReader::isPaused() const { return m_manager->isPlaybackPaused(); }
double VelmoraSpeechReader::elapsedBeforeCurrentRun() const { return m_manager->playbackElapsedBeforeCurrentRun(); }
QDateTime VelmoraSpeechReader::resumedAt() const { return m_manager->playbackResumedAtValue(); }

double VelmoraSpeechReader::panelAvailableWidth(double columnWidth) const
{
    // A column narrower than the two side insets gives 0, not a negative width.
    return std::max(columnWidth - 2 * kPanelSideInset, 0.0);
}

double VelmoraSpeechReader::panelY(bool shown, double columnHeight, double panelHeight) const
{
    // A hidden panel has its top at the column's bottom edge, just out of the column. In a column
    // 640 high, a panel of 60 sits at 640 when hidden and at 580 less the bottom inset when shown.
    if (!shown)
        return columnHeight;
    // The constructor emits readerStateChanged when this value flips, which tells callers to ask
    // for the position again.
    const bool editing = m_view && m_view->showsOverviewEditBar();
    return columnHeight - panelHeight - (editing ? kPanelBottomInsetWhileEditing : kPanelBottomInset);
}

} // namespace velmora

#include "moc_velmora_speech_reader.cpp"
