#pragma once

// Values that a view passes down to everything inside it, the way surfaces drawn in the style of
// widgets pass their margins and header size down their item trees. Set on any item with the
// attached property (`VelmoraEnvironment.widgetMargins: VelmoraGeometry.edgeInsets(8, 12, 8, 12)`),
// read on any item inside it (`VelmoraEnvironment.widgetMargins.top`): an item reads the value of
// the nearest item at or above it that set one, through the window that holds the item tree, or
// the key's default when none did. Readers are told when that value changes, whether it is set
// again, an ancestor between them takes over, or the item moves to another parent.
//
// Each value is stored under a key: a type with `Value`, `name` and `defaultValue()`. C++ code reads
// and writes by key (`value<Key>()`, `VelmoraEnvironment::valueFor<Key>(item)`).

#include "VelmoraRelay/view_kit/edge_insets.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

// The margins of a widget-style surface: 16 points on each edge unless a view sets others.
struct VelmoraWidgetMarginsKey {
    using Value = EdgeInsets;
    static constexpr const char* name = "widgetMargins";
    static Value defaultValue() { return EdgeInsets::uniform(16); }
};

// The point size of a widget-style surface's header: none unless a view sets one.
struct VelmoraWidgetHeaderPointSizeKey {
    using Value = std::optional<double>;
    static constexpr const char* name = "widgetHeaderPointSize";
    static Value defaultValue() { return std::nullopt; }
};

// Whether the animated backgrounds inside may run: true lets them animate, false pauses them;
// absent (the default) leaves the decision to whether the application is active. The main
// window's atmosphere host sets it from its window's activity.
struct VelmoraAtmosphereActivityOverrideKey {
    using Value = std::optional<bool>;
    static constexpr const char* name = "atmosphereActivityOverride";
    static Value defaultValue() { return std::nullopt; }
};

// Whether the window that shows the view is on screen (visible, not minimized, the application
// not hidden); absent when unknown. Set by the main window's atmosphere host.
struct VelmoraMacWindowPresentedKey {
    using Value = std::optional<bool>;
    static constexpr const char* name = "macWindowPresented";
    static Value defaultValue() { return std::nullopt; }
};

// Whether motion should be kept to a minimum (the reduce-motion accessibility setting): animated
// state changes then apply at once. Off unless a view above sets it.
struct VelmoraReduceMotionKey {
    using Value = bool;
    static constexpr const char* name = "reduceMotion";
    static Value defaultValue() { return false; }
};

// The moment the views inside draw for, in whole epoch seconds; absent (the default) draws at the
// clock's present. A host that previews surfaces at a moment of its own (the Surfaces page's minute
// timeline) sets it; view models read it through their VelmoraDrawingClock.
struct VelmoraDrawnMomentKey {
    using Value = std::optional<qint64>;
    static constexpr const char* name = "drawnMoment";
    static Value defaultValue() { return std::nullopt; }
};

class VelmoraEnvironment : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("VelmoraEnvironment is an attached property, as in VelmoraEnvironment.widgetMargins.")
    QML_ATTACHED(VelmoraEnvironment)
    // RESET (assigning undefined in QML) goes back to the inherited value.
    Q_PROPERTY(velmora::EdgeInsets widgetMargins READ widgetMargins WRITE setWidgetMargins RESET resetWidgetMargins
                   NOTIFY widgetMarginsChanged)
    // A number, or undefined for none. Assigning a number sets it for the subtree, null sets none
    // for the subtree (hiding an ancestor's size), undefined goes back to the inherited value.
    Q_PROPERTY(QVariant widgetHeaderPointSize READ widgetHeaderPointSize WRITE setWidgetHeaderPointSize RESET
                   resetWidgetHeaderPointSize NOTIFY widgetHeaderPointSizeChanged)
    // true, false, or undefined for absent (assigning null or undefined goes back to inheriting).
    Q_PROPERTY(QVariant atmosphereActivityOverride READ atmosphereActivityOverride WRITE
                   setAtmosphereActivityOverride RESET resetAtmosphereActivityOverride NOTIFY
                       atmosphereActivityOverrideChanged)
    Q_PROPERTY(QVariant macWindowPresented READ macWindowPresented WRITE setMacWindowPresented RESET
                   resetMacWindowPresented NOTIFY macWindowPresentedChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion RESET resetReduceMotion NOTIFY
                   reduceMotionChanged)
    // Whole epoch seconds (a fraction is dropped), or undefined for the clock's present. Assigning
    // null or undefined goes back to the inherited moment.
    Q_PROPERTY(QVariant drawnMoment READ drawnMoment WRITE setDrawnMoment RESET resetDrawnMoment NOTIFY
                   drawnMomentChanged)

public:
    explicit VelmoraEnvironment(QObject* owner);
    ~VelmoraEnvironment() override;

    // The object's environment; made when `create` is true and it has none yet. QML's attached
    // property and C++ share the one environment of an object. GUI thread only.
    static VelmoraEnvironment* of(QObject* object, bool create = true);
    static VelmoraEnvironment* qmlAttachedProperties(QObject* object);

    // The value in effect at this object.
    template <class Key>
    typename Key::Value value() const
    {
        const QVariant v = effective(Key::name);
        return v.isValid() ? v.value<typename Key::Value>() : Key::defaultValue();
    }
    // Sets the value for this object and everything inside it.
    template <class Key>
    void setValue(const typename Key::Value& value)
    {
        setOwn(Key::name, QVariant::fromValue(value));
    }
    // Takes the value from above again.
    template <class Key>
    void resetValue()
    {
        resetOwn(Key::name);
    }
    // Whether this object itself sets the value.
    template <class Key>
    bool setsValue() const
    {
        return m_own.contains(QByteArray(Key::name));
    }

    // The value in effect at any object, whether or not it has an environment of its own.
    template <class Key>
    static typename Key::Value valueFor(const QObject* object)
    {
        const VelmoraEnvironment* environment = nearest(object);
        return environment ? environment->value<Key>() : Key::defaultValue();
    }

    EdgeInsets widgetMargins() const { return value<VelmoraWidgetMarginsKey>(); }
    void setWidgetMargins(const EdgeInsets& margins) { setValue<VelmoraWidgetMarginsKey>(margins); }
    void resetWidgetMargins() { resetValue<VelmoraWidgetMarginsKey>(); }

    QVariant widgetHeaderPointSize() const;
    void setWidgetHeaderPointSize(const QVariant& pointSize);
    void resetWidgetHeaderPointSize() { resetValue<VelmoraWidgetHeaderPointSizeKey>(); }

    QVariant atmosphereActivityOverride() const;
    void setAtmosphereActivityOverride(const QVariant& active);
    void resetAtmosphereActivityOverride() { resetValue<VelmoraAtmosphereActivityOverrideKey>(); }

    QVariant macWindowPresented() const;
    void setMacWindowPresented(const QVariant& presented);
    void resetMacWindowPresented() { resetValue<VelmoraMacWindowPresentedKey>(); }

    bool reduceMotion() const { return value<VelmoraReduceMotionKey>(); }
    void setReduceMotion(bool reduce) { setValue<VelmoraReduceMotionKey>(reduce); }
    void resetReduceMotion() { resetValue<VelmoraReduceMotionKey>(); }

    QVariant drawnMoment() const;
    void setDrawnMoment(const QVariant& epochSeconds);
    void resetDrawnMoment() { resetValue<VelmoraDrawnMomentKey>(); }

    // The environment this one inherits from, if any.
    VelmoraEnvironment* inherited() const { return m_inherited; }

signals:
    void widgetMarginsChanged();
    void widgetHeaderPointSizeChanged();
    void atmosphereActivityOverrideChanged();
    void macWindowPresentedChanged();
    void reduceMotionChanged();
    void drawnMomentChanged();
    // The value of the key in effect here may have changed.
    void valueChanged(const QByteArray& key);

private:
    QVariant effective(const char* key) const;
    void setOwn(const char* key, const QVariant& value);
    void resetOwn(const char* key);
    void announce(const QByteArray& key);
    void announceAll();
    void onInheritedValueChanged(const QByteArray& key);
    // Finds the nearest environment above and watches the way up to it.
    void relink();
    // Tells the nearest environments inside the owner to link again (a new one sits between them
    // and the one they inherit from).
    void relinkInner();

    static const VelmoraEnvironment* nearest(const QObject* object);

    QObject* m_owner;
    QHash<QByteArray, QVariant> m_own;
    QPointer<VelmoraEnvironment> m_inherited;
    QList<QMetaObject::Connection> m_watches;
};

} // namespace velmora
