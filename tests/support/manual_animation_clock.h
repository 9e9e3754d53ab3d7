#pragma once

// Drives Qt Quick animations by hand: while it exists, animations advance only when the test says
// so, by exactly the milliseconds it names, so a test can look at a moving item at a known moment
// of its animation and then at its end.

#include <QAnimationDriver>
#include <QCoreApplication>

namespace velmora::testing {

class ManualAnimationClock : public QAnimationDriver {
public:
    ManualAnimationClock() { install(); }
    ~ManualAnimationClock() override { uninstall(); }
    ManualAnimationClock(const ManualAnimationClock&) = delete;
    ManualAnimationClock& operator=(const ManualAnimationClock&) = delete;

    // Lets pending animations start (they register through queued calls), then moves time on.
    void advance(int milliseconds)
    {
        QCoreApplication::processEvents();
        m_elapsed += milliseconds;
        QAnimationDriver::advance();
        QCoreApplication::processEvents();
    }

    qint64 elapsed() const override { return m_elapsed; }

private:
    qint64 m_elapsed = 0;
};

} // namespace velmora::testing
