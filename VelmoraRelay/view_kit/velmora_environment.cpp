/*
 * Resolves values that views inherit down an object tree. An object's environment is found through
 * a shared registry, and a lookup climbs the m_inherited chain until an environment holds the key.
 * Constructing one registers it, links it to the nearest environment above, then makes the nearest
 * ones below link to it. Changes flow downward: valueChanged is passed on by each inheriting
 * environment that does not hold the key itself. Moves and destruction along the upward path
 * trigger a new link, which announces the known keys if the source differs.
 */
#include "VelmoraRelay/view_kit/velmora_environment.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <cmath>

namespace velmora {

namespace {

// The environment of each object that has one. Environments live on the GUI thread.
QHash<const QObject*, VelmoraEnvironment*>& registry()
{
    static QHash<const QObject*, VelmoraEnvironment*> environments;
    return environments;
}

// Every key that was ever set, so that a move to another parent can announce them all.
QSet<QByteArray>& knownKeys()
{
    static QSet<QByteArray> keys{QByteArray(VelmoraWidgetMarginsKey::name),
                                 QByteArray(VelmoraWidgetHeaderPointSizeKey::name),
                                 QByteArray(VelmoraAtmosphereActivityOverrideKey::name),
                                 QByteArray(VelmoraMacWindowPresentedKey::name),
                                 QByteArray(VelmoraReduceMotionKey::name),
                                 QByteArray(VelmoraDrawnMomentKey::name)};
    return keys;
}

VelmoraEnvironment* existing(const QObject* object) { return registry().value(object, nullptr); }

// The next object up: the parent item, then the window that shows the tree, then the QObject parent.
QObject* above(const QObject* object)
{
    // The visual parent wins over the QObject parent, since the two can differ. A window's content
    // item has no parent item, so the climb steps to the window there.
    if (const auto* item = qobject_cast<const QQuickItem*>(object)) {
        if (QQuickItem* parent = item->parentItem())
            return parent;
        if (QQuickWindow* window = item->window(); window && window->contentItem() == item)
            return window;
        return item->parent();
    }
    return object->parent();
}

} // namespace

VelmoraEnvironment::VelmoraEnvironment(QObject* owner) : QObject(owner), m_owner(owner)
{
    // Order matters: the environments below find this one through the registry, and when they
    // announce their new source, readers must already reach the values above through m_inherited.
    registry().insert(owner, this);
    relink();
    relinkInner();
}

VelmoraEnvironment::~VelmoraEnvironment()
{
    // The owner may already be partly destroyed here, so m_owner serves only as a lookup key and
    // is not dereferenced.
    if (registry().value(m_owner) == this)
        registry().remove(m_owner);
    for (const auto& watch : std::as_const(m_watches))
        disconnect(watch);
}

VelmoraEnvironment* VelmoraEnvironment::of(QObject* object, bool create)
{
    if (!object)
        return nullptr;
    if (VelmoraEnvironment* environment = existing(object))
        return environment;
    // The new environment registers itself and becomes a child of the object, so later calls
    // return the same one and it dies with the object.
    return create ? new VelmoraEnvironment(object) : nullptr;
}

VelmoraEnvironment* VelmoraEnvironment::qmlAttachedProperties(QObject* object) { return of(object, true); }

const VelmoraEnvironment* VelmoraEnvironment::nearest(const QObject* object)
{
    for (const QObject* o = object; o; o = above(o)) {
        if (const VelmoraEnvironment* environment = existing(o))
            return environment;
    }
    return nullptr;
}

QVariant VelmoraEnvironment::effective(const char* key) const
{
    const QByteArray name(key);
    // Presence in m_own decides, not content: a stored "none" ends the climb and hides a size of
    // 13 set above. An invalid result means nobody set the key, and value() then uses the default.
    for (const VelmoraEnvironment* e = this; e; e = e->m_inherited) {
        const auto it = e->m_own.constFind(name);
        if (it != e->m_own.constEnd())
            return *it;
    }
    return {};
}

void VelmoraEnvironment::setOwn(const char* key, const QVariant& value)
{
    const QByteArray name(key);
    knownKeys().insert(name);
    // Compared with the value in effect, inherited ones included: storing true below an ancestor's
    // true is silent, yet still shields this subtree from later changes above.
    const QVariant before = effective(key);
    m_own.insert(name, value);
    if (before != value)
        announce(name);
}

void VelmoraEnvironment::resetOwn(const char* key)
{
    const QByteArray name(key);
    if (!m_own.contains(name))
        return;
    // Removing an own true above which an ancestor also says true announces nothing; if the
    // ancestor says false, listeners are told.
    const QVariant before = effective(key);
    m_own.remove(name);
    if (before != effective(key))
        announce(name);
}

QVariant VelmoraEnvironment::widgetHeaderPointSize() const
{
    const auto size = value<VelmoraWidgetHeaderPointSizeKey>();
    return size ? QVariant(*size) : QVariant();
}

void VelmoraEnvironment::setWidgetHeaderPointSize(const QVariant& pointSize)
{
    // null (and an empty variant) set "none" for the subtree; anything numeric sets the size.
    if (!pointSize.isValid() || pointSize.isNull()) {
        setValue<VelmoraWidgetHeaderPointSizeKey>(std::nullopt);
        return;
    }
    // Input that does not convert to a number leaves the present value as it was.
    bool ok = false;
    const double size = pointSize.toDouble(&ok);
    if (ok)
        setValue<VelmoraWidgetHeaderPointSizeKey>(size);
}

namespace {

// Absent becomes an invalid QVariant, which QML sees as undefined.
QVariant optionalBoolVariant(std::optional<bool> value) { return value ? QVariant(*value) : QVariant(); }

} // namespace

QVariant VelmoraEnvironment::atmosphereActivityOverride() const
{
    return optionalBoolVariant(value<VelmoraAtmosphereActivityOverrideKey>());
}

void VelmoraEnvironment::setAtmosphereActivityOverride(const QVariant& active)
{
    // Unlike the header size, null here stores nothing and returns to inheriting.
    if (!active.isValid() || active.isNull())
        resetValue<VelmoraAtmosphereActivityOverrideKey>();
    else
        setValue<VelmoraAtmosphereActivityOverrideKey>(active.toBool());
}

QVariant VelmoraEnvironment::macWindowPresented() const
{
    return optionalBoolVariant(value<VelmoraMacWindowPresentedKey>());
}

void VelmoraEnvironment::setMacWindowPresented(const QVariant& presented)
{
    if (!presented.isValid() || presented.isNull())
        resetValue<VelmoraMacWindowPresentedKey>();
    else
        setValue<VelmoraMacWindowPresentedKey>(presented.toBool());
}

QVariant VelmoraEnvironment::drawnMoment() const
{
    const auto moment = value<VelmoraDrawnMomentKey>();
    return moment ? QVariant(double(*moment)) : QVariant();
}

void VelmoraEnvironment::setDrawnMoment(const QVariant& epochSeconds)
{
    bool ok = false;
    // Null leaves `ok` false, so it takes the same reset path as text that is no number, NaN and
    // infinity.
    const double seconds = epochSeconds.isNull() ? 0 : epochSeconds.toDouble(&ok);
    if (!ok || !std::isfinite(seconds)) {
        resetValue<VelmoraDrawnMomentKey>();
        return;
    }
    // Rounds toward the earlier second on both sides of zero: 12.9 gives 12 and -0.5 gives -1.
    setValue<VelmoraDrawnMomentKey>(qint64(std::floor(seconds)));
}

void VelmoraEnvironment::announce(const QByteArray& key)
{
    if (key == VelmoraWidgetMarginsKey::name)
        emit widgetMarginsChanged();
    else if (key == VelmoraWidgetHeaderPointSizeKey::name)
        emit widgetHeaderPointSizeChanged();
    else if (key == VelmoraAtmosphereActivityOverrideKey::name)
        emit atmosphereActivityOverrideChanged();
    else if (key == VelmoraMacWindowPresentedKey::name)
        emit macWindowPresentedChanged();
    else if (key == VelmoraReduceMotionKey::name)
        emit reduceMotionChanged();
    else if (key == VelmoraDrawnMomentKey::name)
        emit drawnMomentChanged();
    // Sent for every key, including those without a signal of their own; inheriting environments
    // and C++ listeners depend on it.
    emit valueChanged(key);
}

void VelmoraEnvironment::announceAll()
{
    // Keys held here are announced too, so a listener may be told of a value that stayed the same.
    for (const QByteArray& key : std::as_const(knownKeys()))
        announce(key);
}

void VelmoraEnvironment::onInheritedValueChanged(const QByteArray& key)
{
    // A value of our own hides every change above.
    if (!m_own.contains(key))
        announce(key);
}

void VelmoraEnvironment::relink()
{
    for (const auto& watch : std::as_const(m_watches))
        disconnect(watch);
    m_watches.clear();

    VelmoraEnvironment* found = nullptr;
    for (QObject* o = m_owner; o; o = above(o)) {
        // The owner's moves are watched, but its own environment is skipped, or it would inherit
        // from itself. The climb stops before watching the object whose environment is found: that
        // environment follows its own way up.
        if (o != m_owner) {
            if (VelmoraEnvironment* environment = existing(o)) {
                found = environment;
                break;
            }
        }
        // A move anywhere on the way up may change where the values come from.
        if (auto* item = qobject_cast<QQuickItem*>(o)) {
            m_watches << connect(item, &QQuickItem::parentChanged, this, &VelmoraEnvironment::relink);
            m_watches << connect(item, &QQuickItem::windowChanged, this, &VelmoraEnvironment::relink);
        }
        // Queued so that the new climb runs after the destruction under way has finished, not
        // through a half-destroyed object.
        m_watches << connect(o, &QObject::destroyed, this, [this](QObject* gone) {
            // The owner going away takes this environment with it; anything above: look again.
            if (gone != m_owner)
                QMetaObject::invokeMethod(this, &VelmoraEnvironment::relink, Qt::QueuedConnection);
        });
    }

    const bool moved = found != m_inherited;
    // Replaced before announcing, because listeners read back through it. Finding the same
    // environment again only renews the watches.
    m_inherited = found;
    if (found) {
        m_watches << connect(found, &VelmoraEnvironment::valueChanged, this,
                             &VelmoraEnvironment::onInheritedValueChanged);
        m_watches << connect(found, &QObject::destroyed, this, [this] {
            QMetaObject::invokeMethod(this, &VelmoraEnvironment::relink, Qt::QueuedConnection);
        });
    }
    if (moved)
        announceAll();
}

void VelmoraEnvironment::relinkInner()
{
    // Depth first below the owner, stopping at the first environment of each branch: those deeper
    // inherit from it and are not affected.
    QList<QObject*> pending;
    const auto pushChildren = [&pending](QObject* o) {
        if (auto* item = qobject_cast<QQuickItem*>(o)) {
            for (QQuickItem* child : item->childItems())
                pending << child;
        } else if (auto* window = qobject_cast<QQuickWindow*>(o)) {
            pending << window->contentItem();
        }
        // Item children are left out here because an item's place follows its visual parent;
        // environments are attachments, not places in the tree.
        for (QObject* child : o->children()) {
            if (!qobject_cast<QQuickItem*>(child) && !qobject_cast<VelmoraEnvironment*>(child))
                pending << child;
        }
    };
    pushChildren(m_owner);
    QSet<QObject*> seen;
    while (!pending.isEmpty()) {
        // An object can be reached by more than one route, and a window may give a null content
        // item; both are skipped.
        QObject* o = pending.takeLast();
        if (!o || seen.contains(o))
            continue;
        seen.insert(o);
        if (VelmoraEnvironment* environment = existing(o)) {
            // Its relink climbs up to this environment and announces, which carries the change to
            // those deeper.
            if (environment->m_inherited != this)
                environment->relink();
            continue;
        }
        pushChildren(o);
    }
}

} // namespace velmora

#include "moc_velmora_environment.cpp"
