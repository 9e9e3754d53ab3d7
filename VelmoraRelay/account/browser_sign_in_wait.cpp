/*
 * Turns the competing ends of a browser sign-in into one result. The callback, the timer and the
 * cancellation handler all go through finish(), which stores the first outcome and signals it. The
 * waiting coroutine wakes on that signal, removes its timer and handler, and returns the stored
 * outcome.
 */
#include "VelmoraRelay/account/browser_sign_in_wait.h"

#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/scheduler.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QMetaObject>
#include <QPointer>


namespace velmora {

bool BrowserSignInWait::finish(Outcome outcome)
{
    if (m_outcome)
        return false;
    // Stored before the signal, because a waiter resumed by it reads m_outcome.
    m_outcome.emplace(std::move(outcome));
    emit finished();
    return true;
}

QCoro::Task<BrowserSignInWait::Outcome> BrowserSignInWait::wait(Scheduler& scheduler, std::chrono::milliseconds timeout,
                                                               Cancellation* cancellation,
                                                               VelmoraAccountFailure timeoutFailure)
{
    // An outcome that came before the wait began is returned at once, with no timer or handler set
    // up.
    if (!m_outcome) {
        ScheduledWork timer = scheduler.schedule(timeout, this, [this, timeoutFailure] { finish(unexpected(timeoutFailure)); });
        int cancelHandler = -1;
        if (cancellation) {
            // The handler may run on another thread: the finish is posted to this object's thread,
            // and the posting is dropped when the object has gone.
            QPointer<BrowserSignInWait> self(this);
            cancelHandler = cancellation->onCancel([self] {
                QObject* target = self.data();
                if (!target)
                    return;
                QMetaObject::invokeMethod(
                    target,
                    [self] {
                        if (self)
                            self->finish(unexpected(VelmoraAccountTransportError{VelmoraAccountTransportError::Kind::cancelled}));
                    },
                    Qt::QueuedConnection);
            });
        }
        // The signal isn't repeated, so awaiting it after the outcome is set would never resume.
        if (!m_outcome)
            co_await qCoro(this, &BrowserSignInWait::finished);
        timer.cancel();
        if (cancellation && cancelHandler > 0)
            cancellation->removeHandler(cancelHandler);
    }
    // Returns a copy: m_outcome stays set, so isFinished() remains true and later outcomes are
    // still refused.
    co_return *m_outcome;
}

} // namespace velmora

#include "moc_browser_sign_in_wait.cpp"
