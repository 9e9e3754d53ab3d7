#pragma once

// The desktop widget host: shows every placed widget of the widget extension in a small window of
// its own on the desktop and keeps it current.
//
// On X11 each window is frameless, stays below normal windows and is kept off the task bar and
// the pager; on Wayland, where a client cannot place itself, it is a normal small window. A
// left-button drag moves a widget; a click opens the application at the widget's URL (the
// application program forwards it to the running instance through its single-instance socket);
// the context menu changes the size or removes the widget. Every change is written to the placed
// widgets file at once.
//
// The host runs the extension's timeline: each entry is shown at its date, and a new timeline is
// built at the reload date, when the application calls ReloadAllTimelines on the session bus
// ("org.velmora.WidgetHost") and when the store folder changes. Timelines are built off the main
// thread; one superseded by a newer request is dropped.

#include "VelmoraRelay/widget_host/velmora_placed_widgets.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <memory>

class QFileSystemWatcher;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace velmora {

class Clock;
class VelmoraMacWidgetExtension;
class VelmoraMacWidgetTimelineHandle;

class VelmoraWidgetHost : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velmora.WidgetHost")

public:
    struct Options {
        QString placementsFile;
        // The program a click runs with the widget's URL.
        QString applicationProgram;
        // Frameless, below the other windows and off the task bar (X11); a normal window otherwise.
        bool desktopWindows = true;
    };

    VelmoraWidgetHost(VelmoraMacWidgetExtension& extension, const Clock& clock, Options options, QObject* parent = nullptr);
    ~VelmoraWidgetHost() override;

    // Reads the placed widgets, shows them and starts the first timeline. False (with the reason
    // logged) when the placed widgets file cannot be read.
    bool start();
    // Registers "org.velmora.WidgetHost" on the session bus; false when another host holds it.
    bool registerOnSessionBus();

    // Places a widget of a surface (its raw identifier, such as "active-agents", or a widget kind) at a size
    // ("small" unless given). False for a surface no widget shows or a size it does not offer.
    bool addWidget(const QString& surface, const QString& size);
    bool removeWidget(const QString& id);
    bool resizeWidget(const QString& id, const QString& size);
    // Asks for a new timeline now.
    void reloadAllTimelines();

    const QList<VelmoraPlacedWidget>& placedWidgets() const { return m_placed; }
    QQuickWindow* window(const QString& id) const;
    // The kind of a surface (or the kind given); empty when no widget shows it.
    QString kindOf(const QString& surface) const;
    // The application was asked to open this URL.
    QString lastOpenedURL() const { return m_lastOpenedURL; }

public slots:
    // The D-Bus interface.
    Q_SCRIPTABLE void ReloadAllTimelines() { reloadAllTimelines(); }
    Q_SCRIPTABLE bool AddWidget(const QString& surface, const QString& size) { return addWidget(surface, size); }

signals:
    // A timeline was shown (tests wait for it).
    void timelineShown();
    void widgetsChanged();

private:
    struct Shown {
        QQuickWindow* window = nullptr;
        QQuickItem* view = nullptr;
    };

    void showWidget(const VelmoraPlacedWidget& widget);
    void hideWidget(const QString& id);
    // Where a new widget of a size goes: in the work area, clear of the widgets placed so far.
    QPoint freePosition(const QString& size) const;
    void save();
    void buildTimeline();
    void takeTimeline(quint64 generation, std::shared_ptr<const VelmoraMacWidgetTimelineHandle> timeline);
    void showCurrentEntry();
    void watchStore();
    void openWidget(const QString& id);
    void showMenu(const QString& id, const QPoint& globalPosition);
    void moved(const QString& id, const QPoint& position);

    VelmoraMacWidgetExtension& m_extension;
    const Clock& m_clock;
    Options m_options;
    std::unique_ptr<QQmlEngine> m_engine;
    QList<VelmoraPlacedWidget> m_placed;
    QHash<QString, Shown> m_shown;
    std::shared_ptr<const VelmoraMacWidgetTimelineHandle> m_timeline;
    quint64 m_generation = 0;
    QTimer m_entryTimer;
    QTimer m_reloadTimer;
    QTimer m_storeSettle;
    QFileSystemWatcher* m_watcher = nullptr;
    QString m_lastOpenedURL;
    // Builds the timelines; waited for before the host goes, so no build outlives the extension.
    QThreadPool m_pool;
};

} // namespace velmora
