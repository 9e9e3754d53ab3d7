#pragma once

// What the widget extension offers the program that hosts it, in Qt types only: the host knows
// nothing of the extension's records. The host loads the plug-in, asks for the bundle, makes one
// entry view per placed widget, runs the timelines the extension builds (each entry at its date,
// a new timeline at the reload date or when the application asks) and opens the widget URL on a
// click.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtPlugin>

#include <memory>

class QQmlEngine;
class QQuickItem;

namespace velmora {

// One registered widget.
struct VelmoraMacWidgetDescription {
    QString kind;
    // The catalog surface's raw identifier ("weekly-usage", ...).
    QString surface;
    QString displayName;
    QString description;
    // "small", "medium", "large", "extraLarge": the sizes it can be placed at.
    QStringList sizes;
};

// A timeline the extension built; its entries stay inside the extension. Safe to hand between
// threads: the host builds it off its main thread and shows it on that thread.
class VelmoraMacWidgetTimelineHandle {
public:
    virtual ~VelmoraMacWidgetTimelineHandle() = default;
    // Ascending; the first is the moment the timeline was built.
    virtual QList<QDateTime> entryDates() const = 0;
    virtual QDateTime reloadDate() const = 0;
};

class VelmoraMacWidgetExtension {
public:
    virtual ~VelmoraMacWidgetExtension() = default;

    // The widgets in bundle order, their texts in the application language.
    virtual QList<VelmoraMacWidgetDescription> widgets() const = 0;
    // Reads the published state for every entry of the next hour. Any thread; blocks on file reads.
    virtual std::shared_ptr<const VelmoraMacWidgetTimelineHandle> timeline() const = 0;
    // The view of a placed widget of a kind at a size, made in the engine; it draws the
    // placeholder sample until an entry is shown. Null for a kind or size the bundle lacks.
    virtual QQuickItem* createEntryView(QQmlEngine& engine, const QString& kind, const QString& size) = 0;
    // Draws one entry of the timeline (an index into its entryDates()).
    virtual void showEntry(QQuickItem* view, const VelmoraMacWidgetTimelineHandle& timeline, qsizetype index) = 0;
    // What a click on the view opens.
    virtual QUrl widgetURL(QQuickItem* view) const = 0;
    // The folder the application writes the published state into: a change there means a new
    // timeline. Empty when there is none.
    virtual QString storeFolder() const = 0;
};

} // namespace velmora

#define VelmoraMacWidgetExtension_iid "app.velmora.VelmoraMacWidgets.Extension/1"
Q_DECLARE_INTERFACE(velmora::VelmoraMacWidgetExtension, VelmoraMacWidgetExtension_iid)
