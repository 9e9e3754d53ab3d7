/*
 * Keeps three things in step: the list of placed widgets, the windows that show them and the
 * extension's current timeline. m_placed is the saved record and m_shown holds the live window and
 * view under the same id; adding, removing or resizing updates the record, then the file, then the
 * window. A timeline is requested by buildTimeline, made on a pool thread and put into use by
 * takeTimeline on the main thread. showCurrentEntry then gives the views the entry that is due and
 * sets the timer for the next. start must run before widgets are added, as it replaces m_placed
 * with the file's content.
 */
#include "VelmoraRelay/widget_host/velmora_widget_host.h"

#include "VelmoraRelay/widget_host/velmora_widget_placement.h"
#include "VelmoraRelay/widget_host/velmora_widget_window.h"

#include "VelmoraMacWidgets/velmora_mac_widget_extension.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/clock.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>
#include <limits>

namespace velmora {

namespace {

// Texts of the sizes, as the widget gallery names them.
QString sizeTitle(const QString& size)
{
    if (size == QLatin1String("small"))
        return localizedText(u"Small");
    if (size == QLatin1String("medium"))
        return localizedText(u"Medium");
    if (size == QLatin1String("large"))
        return localizedText(u"Large");
    if (size == QLatin1String("extraLarge"))
        return localizedText(u"Extra Large");
    // A size without a text of its own appears under its raw name, so its menu entry can still be
    // told apart.
    return size;
}

// The pixel size a widget window has at a size.
QSize windowSize(const QString& size)
{
    if (size == QLatin1String("medium"))
        return {364, 170};
    if (size == QLatin1String("large"))
        return {364, 382};
    if (size == QLatin1String("extraLarge"))
        return {762, 382};
    // Small, and any size not named above. The window and the room freePosition keeps for a widget
    // both take their size from here, so the two agree.
    return {170, 170};
}

// The desktop less its panels (on X11 the window manager's work area), where new widgets go.
QRect workArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the empty rectangle makes nextPosition return its inset corner, (24, 24).
    return screen ? screen->availableGeometry() : QRect();
}

// A change of the store settles for this long before a new timeline is read: the application
// writes the scope, the cache and the denials in one transaction.
constexpr int kStoreSettleMilliseconds = 50;

} // namespace

VelmoraWidgetHost::VelmoraWidgetHost(VelmoraMacWidgetExtension& extension, const Clock& clock, Options options, QObject* parent)
    : QObject(parent), m_extension(extension), m_clock(clock), m_options(std::move(options)),
      m_engine(std::make_unique<QQmlEngine>())
{
    m_entryTimer.setSingleShot(true);
    m_reloadTimer.setSingleShot(true);
    m_storeSettle.setSingleShot(true);
    m_storeSettle.setInterval(kStoreSettleMilliseconds);
    // One thread, so the host's builds run one after another and do not call the extension's
    // timeline() at the same time.
    m_pool.setMaxThreadCount(1);
    connect(&m_entryTimer, &QTimer::timeout, this, &VelmoraWidgetHost::showCurrentEntry);
    connect(&m_reloadTimer, &QTimer::timeout, this, &VelmoraWidgetHost::buildTimeline);
    connect(&m_storeSettle, &QTimer::timeout, this, [this] {
        // The watch is renewed before the build: the change may have been the store folder being
        // made, and a later write there must be noticed too.
        watchStore();
        buildTimeline();
    });
}

VelmoraWidgetHost::~VelmoraWidgetHost()
{
    // A timeline still being built is waited for; its result is dropped with the host.
    ++m_generation;
    m_pool.waitForDone();
    for (const Shown& shown : std::as_const(m_shown)) {
        // The engine is a member and is destroyed after this body, so the views made with it go
        // first.
        delete shown.view;
        delete shown.window;
    }
}

bool VelmoraWidgetHost::start()
{
    auto placed = VelmoraPlacedWidgets::load(m_options.placementsFile);
    if (!placed) {
        qWarning().noquote() << "The placed widgets cannot be read:" << placed.error().message;
        return false;
    }
    // Widgets of kinds the extension no longer has are kept in the file but not shown.
    m_placed = *placed;
    // Widgets without a place of their own go where the others leave room, in the file's order.
    for (VelmoraPlacedWidget& widget : m_placed) {
        // Each place is stored before the next search, so the next widget sees it as taken. With a
        // 1920x1080 work area at (0, 0) and nothing else placed, two small widgets get (24, 24)
        // and (24, 218), the second y being 24 + 170 + 24. These places reach the file with the
        // next save.
        if (!widget.position)
            widget.position = freePosition(widget.size);
    }
    for (const VelmoraPlacedWidget& widget : std::as_const(m_placed))
        showWidget(widget);
    watchStore();
    buildTimeline();
    return true;
}

// False can mean that there is no session bus as well as that the name is taken; runWidgetHost
// tells the two apart with isConnected.
bool VelmoraWidgetHost::registerOnSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    if (!bus.registerService(QStringLiteral("org.velmora.WidgetHost")))
        return false;
    // Exports just the slots marked Q_SCRIPTABLE, so the host's other methods cannot be called
    // over the bus.
    return bus.registerObject(QStringLiteral("/org/velmora/WidgetHost"), this, QDBusConnection::ExportScriptableSlots);
}

QString VelmoraWidgetHost::kindOf(const QString& surface) const
{
    for (const VelmoraMacWidgetDescription& widget : m_extension.widgets()) {
        if (widget.surface == surface || widget.kind == surface)
            return widget.kind;
    }
    return {};
}

bool VelmoraWidgetHost::addWidget(const QString& surface, const QString& size)
{
    const QString kind = kindOf(surface);
    const QString chosen = size.isEmpty() ? QStringLiteral("small") : size;
    const QList<VelmoraMacWidgetDescription> widgets = m_extension.widgets();
    const auto described = std::find_if(widgets.begin(), widgets.end(),
                                        [&](const VelmoraMacWidgetDescription& w) { return w.kind == kind; });
    // Both checks come before any change, so a refused request leaves the list, the file and the
    // windows as they were.
    if (described == widgets.end() || !described->sizes.contains(chosen))
        return false;
    // The place is searched before the widget joins m_placed, so it is not an obstacle to itself.
    VelmoraPlacedWidget widget{QUuid::createUuid().toString(QUuid::WithoutBraces), kind, chosen, freePosition(chosen)};
    m_placed.append(widget);
    save();
    showWidget(widget);
    showCurrentEntry();
    emit widgetsChanged();
    return true;
}

bool VelmoraWidgetHost::removeWidget(const QString& id)
{
    const auto found = std::find_if(m_placed.begin(), m_placed.end(), [&](const VelmoraPlacedWidget& w) { return w.id == id; });
    if (found == m_placed.end())
        return false;
    m_placed.erase(found);
    // The record is already gone here, so a late move signal from the window finds no entry in
    // moved and is ignored.
    save();
    hideWidget(id);
    emit widgetsChanged();
    return true;
}

bool VelmoraWidgetHost::resizeWidget(const QString& id, const QString& size)
{
    const auto found = std::find_if(m_placed.begin(), m_placed.end(), [&](const VelmoraPlacedWidget& w) { return w.id == id; });
    if (found == m_placed.end())
        return false;
    // Choosing the size the widget already has counts as success and does not rebuild its view.
    if (found->size == size)
        return true;
    const QList<VelmoraMacWidgetDescription> widgets = m_extension.widgets();
    const auto described = std::find_if(widgets.begin(), widgets.end(),
                                        [&](const VelmoraMacWidgetDescription& w) { return w.kind == found->kind; });
    if (described == widgets.end() || !described->sizes.contains(size))
        return false;
    found->size = size;
    // The replacement window opens where the old one stands now, even if the stored position
    // differs.
    if (const QQuickWindow* window = this->window(id); window && window->isVisible())
        found->position = window->position();
    const VelmoraPlacedWidget widget = *found;
    save();
    // The surface lays itself out for its size when it is made: a new view at the new size.
    hideWidget(id);
    // Must follow hideWidget: both windows use the same id in m_shown, and hiding afterwards would
    // take out the new one.
    showWidget(widget);
    showCurrentEntry();
    emit widgetsChanged();
    return true;
}

void VelmoraWidgetHost::reloadAllTimelines() { buildTimeline(); }

QQuickWindow* VelmoraWidgetHost::window(const QString& id) const
{
    const auto found = m_shown.constFind(id);
    return found == m_shown.constEnd() ? nullptr : found->window;
}

// Builds the view and window of one record and enters them in m_shown. When the extension makes no
// view for the kind and size, no window appears and the record stays in m_placed.
void VelmoraWidgetHost::showWidget(const VelmoraPlacedWidget& widget)
{
    QQuickItem* view = m_extension.createEntryView(*m_engine, widget.kind, widget.size);
    if (!view)
        return;
    auto* window = new VelmoraWidgetWindow(widget.id, m_options.desktopWindows);
    const QSize size = windowSize(widget.size);
    window->resize(size);
    // Equal minimum and maximum sizes keep the window at the size its view was made for; another
    // size goes through resizeWidget.
    window->setMinimumSize(size);
    window->setMaximumSize(size);
    const QList<VelmoraMacWidgetDescription> widgets = m_extension.widgets();
    for (const VelmoraMacWidgetDescription& described : widgets) {
        if (described.kind == widget.kind)
            window->setTitle(described.displayName);
    }
    // Set while the window is still hidden, so this placement is not reported as a move.
    window->setPosition(widget.position.value_or(freePosition(widget.size)));
    // This sets the visual parent, not an owner, which is why hideWidget and the destructor delete
    // the view and the window separately.
    view->setParentItem(window->contentItem());
    view->setSize(size);
    // The handlers keep the id rather than the record, since the list can change while the window
    // lives. Each looks the id up again and does nothing when it is gone.
    const QString id = widget.id;
    connect(window, &VelmoraWidgetWindow::clicked, this, [this, id] { openWidget(id); });
    connect(window, &VelmoraWidgetWindow::menuRequested, this, [this, id](const QPoint& at) { showMenu(id, at); });
    connect(window, &VelmoraWidgetWindow::movedByUser, this, [this, id](const QPoint& at) { moved(id, at); });
    m_shown.insert(id, {window, view});
    // The view gets its entry before the window appears. Until the first timeline arrives there is
    // none to give, and takeTimeline fills the view later.
    if (m_timeline)
        showCurrentEntry();
    window->show();
}

QPoint VelmoraWidgetHost::freePosition(const QString& size) const
{
    // Where each widget stands (its place follows the user's moves); widgets not placed yet take
    // no room.
    QList<QRect> occupied;
    // Goes by the records, not the windows, so a widget whose kind is not shown still keeps its
    // room.
    for (const VelmoraPlacedWidget& placed : m_placed) {
        if (placed.position)
            occupied.append(QRect(*placed.position, windowSize(placed.size)));
    }
    return VelmoraWidgetPlacement::nextPosition(workArea(), occupied, windowSize(size));
}

void VelmoraWidgetHost::hideWidget(const QString& id)
{
    // An unknown id yields two null pointers, and the rest then does nothing.
    const Shown shown = m_shown.take(id);
    delete shown.view;
    // Left to the event loop, so a handler of this window that is still running can return first.
    if (shown.window)
        shown.window->deleteLater();
}

void VelmoraWidgetHost::save()
{
    // A failed save is only logged. The change stays in m_placed and on the desktop, and the next
    // save writes the whole list again.
    if (auto saved = VelmoraPlacedWidgets::save(m_options.placementsFile, m_placed); !saved)
        qWarning().noquote() << "The placed widgets cannot be saved:" << saved.error().message;
}

void VelmoraWidgetHost::moved(const QString& id, const QPoint& position)
{
    const auto found = std::find_if(m_placed.begin(), m_placed.end(), [&](const VelmoraPlacedWidget& w) { return w.id == id; });
    // A window reporting the place already stored causes no write.
    if (found == m_placed.end() || found->position == position)
        return;
    found->position = position;
    save();
}

void VelmoraWidgetHost::buildTimeline()
{
    // Numbers the requests so that only the newest counts. If request 6 is made while 5 is still
    // being built, the result of 5 arrives with m_generation at 6 and takeTimeline drops it.
    const quint64 generation = ++m_generation;
    QPointer<VelmoraWidgetHost> self(this);
    VelmoraMacWidgetExtension* extension = &m_extension;
    m_pool.start([self, extension, generation] {
        std::shared_ptr<const VelmoraMacWidgetTimelineHandle> timeline = extension->timeline();
        // The pool thread hands the result to the main thread, where self is tested and
        // m_generation is read. The pointer turns null with the host, so a result delivered after
        // its end is ignored.
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, timeline] {
                if (self)
                    self->takeTimeline(generation, timeline);
            },
            Qt::QueuedConnection);
    });
}

void VelmoraWidgetHost::takeTimeline(quint64 generation, std::shared_ptr<const VelmoraMacWidgetTimelineHandle> timeline)
{
    // A build without a result is ignored as well, and the views keep the entries they have.
    if (generation != m_generation || !timeline)
        return;
    m_timeline = std::move(timeline);
    const qint64 untilReload = m_clock.now().msecsTo(m_timeline->reloadDate());
    // QTimer counts in int milliseconds, about 24.8 days at most. A date further off is cut to
    // that, and one already past becomes 0 and fires on the next turn of the event loop.
    m_reloadTimer.start(int(std::clamp<qint64>(untilReload, 0, std::numeric_limits<int>::max())));
    showCurrentEntry();
    emit timelineShown();
}

void VelmoraWidgetHost::showCurrentEntry()
{
    if (!m_timeline)
        return;
    const QList<QDateTime> dates = m_timeline->entryDates();
    if (dates.isEmpty())
        return;
    const QDateTime now = m_clock.now();
    // The last entry whose date has come; the first while none has.
    qsizetype index = 0;
    // With entries at 09:00, 09:15 and 09:30, a clock at 09:20 stops at index 1 and the timer
    // below is set to 600000 ms. At 08:50 the index stays 0. The dates must be in ascending order.
    while (index + 1 < dates.size() && dates.at(index + 1) <= now)
        ++index;
    for (const Shown& shown : std::as_const(m_shown))
        m_extension.showEntry(shown.view, *m_timeline, index);
    // If the timer fires before the next date, the index stays the same and the remaining time is
    // set again. After the last entry no timer is needed.
    if (index + 1 < dates.size())
        m_entryTimer.start(int(std::clamp<qint64>(now.msecsTo(dates.at(index + 1)), 0, std::numeric_limits<int>::max())));
    else
        m_entryTimer.stop();
}

void VelmoraWidgetHost::watchStore()
{
    const QString folder = m_extension.storeFolder();
    if (folder.isEmpty())
        return;
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        // Starting a running timer begins its wait anew, so changes at 0, 20 and 40 ms lead to one
        // build at about 90 ms.
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_storeSettle.start(); });
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { m_storeSettle.start(); });
    }
    // The store folder and its cache folder, or the nearest folder above that exists until the
    // application makes them (then the watch moves down).
    QStringList wanted;
    for (const QString& path : {folder, folder + QStringLiteral("/cache")}) {
        if (QDir(path).exists())
            wanted.append(path);
    }
    if (wanted.isEmpty()) {
        QString path = folder;
        // Cuts one path part at a time: for /a/b/c with only /a present, the watch goes on /a. A
        // path cut down to nothing is not watched.
        while (!QDir(path).exists() && path.contains(QLatin1Char('/')))
            path = path.left(path.lastIndexOf(QLatin1Char('/')));
        if (!path.isEmpty())
            wanted.append(path);
    }
    // Only the differences are applied, so folders still wanted stay watched without a break. A
    // folder the watcher dropped when it was deleted is no longer listed here and is added again
    // once it exists.
    const QStringList watched = m_watcher->directories();
    for (const QString& path : watched) {
        if (!wanted.contains(path))
            m_watcher->removePath(path);
    }
    for (const QString& path : std::as_const(wanted)) {
        if (!watched.contains(path))
            m_watcher->addPath(path);
    }
}

void VelmoraWidgetHost::openWidget(const QString& id)
{
    const auto found = m_shown.constFind(id);
    if (found == m_shown.constEnd())
        return;
    // Asked at the click, with the view as it is now, since the entry it shows changes over time.
    const QUrl url = m_extension.widgetURL(found->view);
    if (url.isEmpty())
        return;
    // Recorded before the launch, so lastOpenedURL holds the address even when the program cannot
    // be started.
    m_lastOpenedURL = url.toString();
    // The application program hands the URL to the running instance through its single-instance
    // socket, or starts as that instance.
    if (!QProcess::startDetached(m_options.applicationProgram, {m_lastOpenedURL}))
        qWarning().noquote() << "The application could not be started:" << m_options.applicationProgram;
}

void VelmoraWidgetHost::showMenu(const QString& id, const QPoint& globalPosition)
{
    const auto found = std::find_if(m_placed.cbegin(), m_placed.cend(), [&](const VelmoraPlacedWidget& w) { return w.id == id; });
    if (found == m_placed.cend())
        return;
    QStringList sizes;
    for (const VelmoraMacWidgetDescription& described : m_extension.widgets()) {
        if (described.kind == found->kind)
            sizes = described.sizes;
    }
    // popup returns at once, so the menu lives on the heap and deletes itself on closing. Its
    // actions capture the id and size by value for the same reason.
    auto* menu = new QMenu;
    menu->setObjectName(QStringLiteral("widgetMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString& size : std::as_const(sizes)) {
        QAction* action = menu->addAction(sizeTitle(size));
        action->setCheckable(true);
        action->setChecked(size == found->size);
        connect(action, &QAction::triggered, this, [this, id, size] { resizeWidget(id, size); });
    }
    menu->addSeparator();
    QAction* remove = menu->addAction(localizedText(u"Remove Widget"));
    connect(remove, &QAction::triggered, this, [this, id] { removeWidget(id); });
    menu->popup(globalPosition);
}

} // namespace velmora

#include "moc_velmora_widget_host.cpp"
