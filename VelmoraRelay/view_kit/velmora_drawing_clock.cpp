#include "VelmoraRelay/view_kit/velmora_drawing_clock.h"

#include "VelmoraRelay/view_kit/velmora_environment.h"

#include <QThread>

namespace velmora {

VelmoraDrawingClock::VelmoraDrawingClock(QObject* owner, std::function<void()> moved)
    : QObject(owner), m_owner(owner), m_moved(std::move(moved))
{
    // QML gives the owner its parent after making it: look for the tree once that has happened.
    QMetaObject::invokeMethod(this, [this] { (void)follow(); }, Qt::QueuedConnection);
}

VelmoraDrawingClock::~VelmoraDrawingClock() = default;

bool VelmoraDrawingClock::follow() const
{
    if (m_environment)
        return true;
    if (!m_owner || !m_owner->parent() || QThread::currentThread() != thread())
        return false;
    auto* self = const_cast<VelmoraDrawingClock*>(this);
    // The owner's own environment inherits from its item and hears of every change above it.
    m_environment = VelmoraEnvironment::of(m_owner, true);
    connect(m_environment, &VelmoraEnvironment::valueChanged, self, [self](const QByteArray& key) {
        if (key == VelmoraDrawnMomentKey::name)
            self->readMoment();
    });
    self->m_moment = m_environment->value<VelmoraDrawnMomentKey>().value_or(kNone);
    // A model that drew before it found its tree draws again at the tree's moment.
    if (m_readUnfollowed.exchange(false) && m_moment.load() != kNone)
        QMetaObject::invokeMethod(self, [self] { if (self->m_moved) self->m_moved(); }, Qt::QueuedConnection);
    return true;
}

void VelmoraDrawingClock::readMoment()
{
    const qint64 moment = m_environment ? m_environment->value<VelmoraDrawnMomentKey>().value_or(kNone) : kNone;
    if (moment == m_moment.load())
        return;
    m_moment = moment;
    if (m_moved)
        m_moved();
}

qint64 VelmoraDrawingClock::nowEpochMilliseconds() const
{
    if (!follow())
        m_readUnfollowed = true;
    const qint64 moment = m_moment.load();
    return moment == kNone ? base().nowEpochMilliseconds() : moment * 1000;
}

Clock::Monotonic VelmoraDrawingClock::monotonic() const { return base().monotonic(); }

void VelmoraDrawingClock::setBase(const Clock* clock) { m_base = clock; }

const Clock& VelmoraDrawingClock::base() const { return m_base ? *m_base : SystemClock::shared(); }

std::optional<qint64> VelmoraDrawingClock::drawnMoment() const
{
    if (!follow())
        m_readUnfollowed = true;
    const qint64 moment = m_moment.load();
    return moment == kNone ? std::nullopt : std::optional(moment);
}

} // namespace velmora

#include "moc_velmora_drawing_clock.cpp"
