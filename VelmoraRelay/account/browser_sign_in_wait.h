#pragma once

// The wait of one browser sign-in attempt for its callback: it ends once, with the first outcome
// handed to finish() (the callback, a failure, the time-out or a cancellation); every later
// outcome is dropped. Main thread.

#include "VelmoraRelay/account/velmora_account_failure.h"

#include "VelmoraRelay/platform/expected.h"

#include <QObject>
#include <QUrl>

#include <qcoro/qcorofwd.h>

#include <chrono>
#include <optional>

namespace velmora {

class Cancellation;
class Scheduler;

class BrowserSignInWait : public QObject {
    Q_OBJECT
public:
    using Outcome = Expected<QUrl, VelmoraAccountFailure>;

    bool isFinished() const { return m_outcome.has_value(); }
    // Takes the outcome when the wait has none yet; returns whether it was taken.
    bool finish(Outcome outcome);

    // Waits for the outcome. After `timeout` on the scheduler the wait ends with `timeoutFailure`;
    // a cancellation (from any thread) ends it with the transport error `cancelled`.
    QCoro::Task<Outcome> wait(Scheduler& scheduler, std::chrono::milliseconds timeout, Cancellation* cancellation,
                              VelmoraAccountFailure timeoutFailure);

signals:
    void finished();

private:
    std::optional<Outcome> m_outcome;
};

} // namespace velmora
