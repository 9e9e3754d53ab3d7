#pragma once

// The clock a view model draws by. Inside an item tree that sets a drawn moment
// (VelmoraEnvironment.drawnMoment, a preview's fixed moment) it stands still at that moment;
// elsewhere it is the model's own clock (the system clock, or the one a test hands in). The
// model owns one, reads every time it draws through it, and redraws when told that the moment in
// effect changed (set, moved on a minute, taken away, or the model's item moved to another tree).
//
// The view model is made by QML as a child of an item of the tree; the clock finds that item the
// first time it is read after the model has its parent, or on the next turn of the event loop.

#include "VelmoraRelay/platform/clock.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <limits>
#include <optional>

namespace velmora {

class VelmoraEnvironment;

class VelmoraDrawingClock final : public QObject, public Clock {
    Q_OBJECT

public:
    // `owner` is the view model; `moved` runs (on the GUI thread) whenever the drawn moment in
    // effect at the owner changes.
    VelmoraDrawingClock(QObject* owner, std::function<void()> moved);
    ~VelmoraDrawingClock() override;

    qint64 nowEpochMilliseconds() const override;
    Monotonic monotonic() const override;

    // The clock read while no drawn moment is in effect; null for the system clock. Not owned.
    void setBase(const Clock* clock);
    const Clock& base() const;
    // The drawn moment in effect, whole epoch seconds; none when the model draws at the present.
    std::optional<qint64> drawnMoment() const;
    // Whether a drawn moment holds the clock still: the model's own minute timeline then has
    // nothing to move.
    bool isStill() const { return drawnMoment().has_value(); }

private:
    // Finds the owner's tree when the owner has its parent; true once it is followed.
    bool follow() const;
    void readMoment();

    QObject* m_owner;
    std::function<void()> m_moved;
    const Clock* m_base = nullptr;
    mutable QPointer<VelmoraEnvironment> m_environment;
    // Read before the tree was found: the first drawing may have been at the wrong moment.
    mutable std::atomic<bool> m_readUnfollowed{false};
    // Epoch seconds, or kNone; read from any thread.
    static constexpr qint64 kNone = std::numeric_limits<qint64>::min();
    std::atomic<qint64> m_moment{kNone};
};

} // namespace velmora
