/*
 * Exposes inherited widget values to QML as properties of an attached object. Reads and writes go
 * through the owner's VelmoraEnvironment under typed keys, and its single change signal is sorted
 * by key name into one notification per property. The speech properties are not stored here: they
 * are asked of the current reader at each call, so this object keeps a connection to that reader
 * and moves it when the reader changes.
 */
#include "VelmoraRelay/widgets/velmora_widget_environment.h"

#include "VelmoraRelay/widgets/velmora_task_reader.h"

namespace velmora {

VelmoraWidgetEnvironment::VelmoraWidgetEnvironment(QObject* owner)
    : QObject(owner), m_environment(VelmoraEnvironment::of(owner, true))
{
    // The environment is held by a QPointer, which turns null once it is destroyed, so each
    // accessor checks it again instead of relying on this test.
    if (m_environment)
        connect(m_environment, &VelmoraEnvironment::valueChanged, this, &VelmoraWidgetEnvironment::onValueChanged);
    // A reader may already be inherited at this point, and no valueChanged would announce it.
    followReader();
}

VelmoraWidgetEnvironment* VelmoraWidgetEnvironment::qmlAttachedProperties(QObject* object)
{
    return new VelmoraWidgetEnvironment(object);
}

// Keys are compared by text, and a key that is not one of these five is ignored.
void VelmoraWidgetEnvironment::onValueChanged(const QByteArray& key)
{
    if (key == VelmoraTaskListModeOverrideKey::name)
        emit taskListModeOverrideChanged();
    else if (key == VelmoraRecentTasksPresentationKey::name)
        emit recentTasksPresentationChanged();
    else if (key == VelmoraTaskTimerReferenceKey::name)
        emit taskTimerReferenceChanged();
    else if (key == VelmoraSurfaceViewsKey::name)
        emit surfaceViewsChanged();
    else if (key == VelmoraSpeechReaderKey::name) {
        // The connection moves first, so that handlers of the two signals below already find the
        // new reader followed.
        followReader();
        emit speechReaderChanged();
        // The loading task, the speaking task and the availability all come from the reader, so
        // another reader can change them without emitting anything itself.
        emit speechStateChanged();
    }
}

VelmoraTaskReader* VelmoraWidgetEnvironment::reader() const
{
    // The key holds a plain QObject, so the cast gives null for an object of another class, which
    // then counts as no reader.
    return m_environment ? qobject_cast<VelmoraTaskReader*>(m_environment->value<VelmoraSpeechReaderKey>()) : nullptr;
}

void VelmoraWidgetEnvironment::followReader()
{
    // Without this the former reader would keep notifying, and following the same reader twice
    // would emit twice. Disconnecting an empty or already ended connection does nothing.
    disconnect(m_readerConnection);
    if (VelmoraTaskReader* r = reader())
        m_readerConnection = connect(r, &VelmoraTaskReader::readerStateChanged, this,
                                     &VelmoraWidgetEnvironment::speechStateChanged);
}

QObject* VelmoraWidgetEnvironment::speechReader() const { return reader(); }

void VelmoraWidgetEnvironment::setSpeechReader(QObject* r)
{
    if (m_environment)
        m_environment->setValue<VelmoraSpeechReaderKey>(r);
}

void VelmoraWidgetEnvironment::resetSpeechReader()
{
    if (m_environment)
        m_environment->resetValue<VelmoraSpeechReaderKey>();
}

VelmoraSurfaceViews* VelmoraWidgetEnvironment::surfaceViews() const
{
    return m_environment ? m_environment->value<VelmoraSurfaceViewsKey>() : VelmoraSurfaceViewsKey::defaultValue();
}

void VelmoraWidgetEnvironment::setSurfaceViews(VelmoraSurfaceViews* views)
{
    if (m_environment)
        m_environment->setValue<VelmoraSurfaceViewsKey>(views);
}

void VelmoraWidgetEnvironment::resetSurfaceViews()
{
    if (m_environment)
        m_environment->resetValue<VelmoraSurfaceViewsKey>();
}

QString VelmoraWidgetEnvironment::speechLoadingTaskID() const
{
    const VelmoraTaskReader* r = reader();
    return r ? r->loadingTaskID() : QString();
}

QString VelmoraWidgetEnvironment::speechSpeakingTaskID() const
{
    const VelmoraTaskReader* r = reader();
    return r ? r->speakingTaskID() : QString();
}

bool VelmoraWidgetEnvironment::readAloudAvailable() const
{
    const VelmoraTaskReader* r = reader();
    return r && r->readAloudAvailable();
}

void VelmoraWidgetEnvironment::readTaskAloud(const QString& taskID)
{
    if (VelmoraTaskReader* r = reader())
        r->readTaskAloud(taskID);
}

void VelmoraWidgetEnvironment::stopReading()
{
    if (VelmoraTaskReader* r = reader())
        r->stopReading();
}

namespace {

// QML's undefined arrives as an invalid variant and its null as a valid one that is null; both
// count as none.
bool isNone(const QVariant& value) { return !value.isValid() || value.isNull(); }

} // namespace

QVariant VelmoraWidgetEnvironment::taskListModeOverride() const
{
    const auto mode = m_environment ? m_environment->value<VelmoraTaskListModeOverrideKey>()
                                    : VelmoraTaskListModeOverrideKey::defaultValue();
    // An invalid variant reads as undefined in QML.
    return mode ? QVariant(rawValue(*mode)) : QVariant();
}

void VelmoraWidgetEnvironment::setTaskListModeOverride(const QVariant& mode)
{
    if (!m_environment)
        return;
    if (isNone(mode)) {
        // Storing an empty optional differs from resetting: below an ancestor set to "pinned",
        // this gives undefined, while a reset gives "pinned" again.
        m_environment->setValue<VelmoraTaskListModeOverrideKey>(std::nullopt);
        return;
    }
    // A text that names no mode leaves the earlier value in place.
    if (const auto tab = velmora_tracked_chats_tab::fromRawValue(mode.toString()))
        m_environment->setValue<VelmoraTaskListModeOverrideKey>(*tab);
}

void VelmoraWidgetEnvironment::resetTaskListModeOverride()
{
    if (m_environment)
        m_environment->resetValue<VelmoraTaskListModeOverrideKey>();
}

QString VelmoraWidgetEnvironment::recentTasksPresentation() const
{
    return rawValue(m_environment ? m_environment->value<VelmoraRecentTasksPresentationKey>()
                                  : VelmoraRecentTasksPresentationKey::defaultValue());
}

void VelmoraWidgetEnvironment::setRecentTasksPresentation(const QString& presentation)
{
    if (!m_environment)
        return;
    // The type_identity argument picks the overload for this enum, since the text alone could not.
    if (const auto value = fromRawValue(std::type_identity<VelmoraRecentTasksPresentation>{}, presentation))
        m_environment->setValue<VelmoraRecentTasksPresentationKey>(*value);
}

void VelmoraWidgetEnvironment::resetRecentTasksPresentation()
{
    if (m_environment)
        m_environment->resetValue<VelmoraRecentTasksPresentationKey>();
}

QVariant VelmoraWidgetEnvironment::taskTimerReference() const
{
    const auto reference = m_environment ? m_environment->value<VelmoraTaskTimerReferenceKey>()
                                         : VelmoraTaskTimerReferenceKey::defaultValue();
    return reference ? QVariant(*reference) : QVariant();
}

void VelmoraWidgetEnvironment::setTaskTimerReference(const QVariant& reference)
{
    if (!m_environment)
        return;
    if (isNone(reference)) {
        m_environment->setValue<VelmoraTaskTimerReferenceKey>(std::nullopt);
        return;
    }
    const QDateTime date = reference.toDateTime();
    // A value that does not convert to a date comes out invalid and changes nothing, rather than
    // clearing the reference.
    if (date.isValid())
        m_environment->setValue<VelmoraTaskTimerReferenceKey>(date);
}

void VelmoraWidgetEnvironment::resetTaskTimerReference()
{
    if (m_environment)
        m_environment->resetValue<VelmoraTaskTimerReferenceKey>();
}

} // namespace velmora

#include "moc_velmora_widget_environment.cpp"
