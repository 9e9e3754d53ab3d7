/*
 * Decides whether and where the shelf window is shown, and keeps the settings that steer it.
 * Setters store a change, announce it and place the shelf at once, while changes in the published
 * state, the screens or the defaults store queue one placement for later. Both ways end in
 * updatePlacement(), which hides the window or computes a layout, fills the view model, moves the
 * window and shows it. The window is created the first time it is needed and then reused. The same
 * layout computation is open to callers that only want to preview the shelf.
 */
#include "VelmoraRelay/notch_shelf/notch_shelf_controller.h"

#include "VelmoraRelay/published_state/velmora_published_state.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/notch_shelf/notch_shelf_view_model.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace velmora {

namespace {

Q_LOGGING_CATEGORY(lcNotchShelf, "velmora.notchshelf")

// The _NET_WM_WINDOW_TYPE the xcb platform gives a window with this property (its dock type):
// a dock stays above normal windows on every desktop and is never given focus by the window manager.
constexpr int kX11DockWindowType = 0x4;

// Adds "no task bar entry" and "not in pagers" to the window's _NET_WM_STATE. Qt keeps the states it
// finds when it maps a window and adds its own (above the others), and a window manager drops them
// when the window is withdrawn: so this runs before every show. Does nothing off X11.
void keepOutOfTaskBars(QWindow* window)
{
    // The native interface is null when Qt runs on a platform other than xcb, which ends the
    // function below.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    // Each lookup waits for the X server's answer. The 0 asks the server to create the name if it
    // does not exist yet. The reply is allocated by xcb and has to be released with free().
    const auto atom = [connection](std::string_view name) -> xcb_atom_t {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.data()), nullptr);
        const xcb_atom_t result = reply ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return result;
    };
    const xcb_atom_t state = atom("_NET_WM_STATE");
    // winId() creates the native window if there is none yet, so the property can be written
    // before the first show.
    const xcb_window_t id = xcb_window_t(window->winId());
    QList<xcb_atom_t> states;
    // The limit of 1024 counts 32-bit units, so up to 1024 atoms are read.
    if (xcb_get_property_reply_t* reply =
            xcb_get_property_reply(connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr)) {
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            // The length is in bytes and an atom takes four, so a value of 8 bytes gives 2 atoms.
            // They are copied because the reply is freed just below.
            states = QList<xcb_atom_t>(values, values + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    // States already present are not added twice, so calling this before every show does not grow
    // the list.
    for (const xcb_atom_t skip : {atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER")}) {
        if (skip != XCB_ATOM_NONE && !states.contains(skip))
            states.append(skip);
    }
    // Replaces the whole property, which is why the states found were read first: writing only the
    // two new ones would drop the rest.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, std::uint32_t(states.size()),
                        states.constData());
    // xcb buffers requests; this sends them now instead of leaving them in the queue.
    xcb_flush(connection);
}

// With a serial number the id names the monitor itself, as maker/model/serial, and does not depend
// on the output it is plugged into. Without one the screen's name has to do. These ids are what
// the saved display is compared with, so changing the format would orphan a stored choice.
QString screenIdentifier(const QScreen* screen)
{
    if (!screen->serialNumber().isEmpty())
        return screen->manufacturer() + QLatin1Char('/') + screen->model() + QLatin1Char('/') + screen->serialNumber();
    return screen->name();
}

QString screenName(const QScreen* screen)
{
    const QString model = screen->model().trimmed();
    // The name is for display only, and two monitors of one model share it; the id tells them
    // apart.
    return model.isEmpty() ? screen->name() : model;
}

} // namespace

VelmoraPublishedState* NotchShelfController::publishedState() const
{
    return m_state;
}

// The system clock is a shared object that this class does not own, so its pointer gets a deleter
// that does nothing. The screen source is set among the initializers because the body already asks
// it for the displays.
NotchShelfController::NotchShelfController(VelmoraPublishedState* state, std::shared_ptr<DefaultsStore> defaults,
                                           QQmlEngine* engine, std::function<void()> openAuroraCanvas, QObject* parent)
    : QObject(parent),
      m_state(state),
      m_defaults(std::move(defaults)),
      m_engine(engine),
      m_openAuroraCanvas(std::move(openAuroraCanvas)),
      m_screens(&NotchShelfController::currentScreens),
      m_clock(std::shared_ptr<Clock>(&SystemClock::shared(), [](Clock*) { })),
      m_canPlace(platformCanPlaceWindows())
{
    m_shelfModel = new NotchShelfViewModel(this);
    m_shelfModel->setPublishedState(state);
    // Loaded before the first placement is queued, so that placement already uses the stored
    // switch, sides and display.
    loadStoredSettings();
    refreshAvailableDisplays();
    if (m_state) {
        // The placement reads the connection, the tasks (their digits) and the usage (its width).
        connect(m_state, &VelmoraPublishedState::connectionsChanged, this, &NotchShelfController::schedulePlacement);
        connect(m_state, &VelmoraPublishedState::tasksChanged, this, &NotchShelfController::schedulePlacement);
        connect(m_state, &VelmoraPublishedState::usageChanged, this, &NotchShelfController::schedulePlacement);
    }
    // The display list is renewed at once, so pickers follow straight away, while the placement
    // waits in the queue with any others.
    const auto screensChanged = [this] {
        refreshAvailableDisplays();
        schedulePlacement();
    };
    const auto watchScreen = [this, screensChanged](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, screensChanged);
        connect(screen, &QScreen::availableGeometryChanged, this, screensChanged);
    };
    // Screens present now are watched here and later ones as they are added; without both, a
    // resolution change on one of them would leave the shelf where it was.
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [watchScreen, screensChanged](QScreen* screen) {
        watchScreen(screen);
        screensChanged();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, screensChanged);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, screensChanged);
    // A change of the selected provider alters the usage wing; the shelf settings are not read again.
    if (m_defaults)
        connect(m_defaults.get(), &DefaultsStore::changed, this, &NotchShelfController::schedulePlacement);
    // Queued, so the first placement runs from the event loop, after construction has finished.
    schedulePlacement();
}

NotchShelfController::~NotchShelfController() = default;

QList<NotchShelfScreen> NotchShelfController::currentScreens()
{
    QList<QScreen*> screens = QGuiApplication::screens();
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        // Moves the primary screen to the front and keeps the others in their order, so screens B,
        // A, C with A as primary become A, B, C.
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    QList<NotchShelfScreen> result;
    for (const QScreen* screen : screens) {
        NotchShelfScreen s;
        s.id = screenIdentifier(screen);
        s.name = screenName(screen);
        s.frame = screen->geometry();
        s.availableFrame = screen->availableGeometry();
        s.devicePixelRatio = screen->devicePixelRatio();
        result.append(s);
    }
    return result;
}

bool NotchShelfController::platformCanPlaceWindows()
{
    // Under Wayland a client cannot choose where its window goes; XWayland runs the xcb platform.
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

void NotchShelfController::setScreenSource(ScreenSource source)
{
    m_screens = std::move(source);
    // The list is refreshed before placing, so listeners hear of the new displays before the shelf
    // moves.
    refreshAvailableDisplays();
    updatePlacement();
}

void NotchShelfController::setClock(std::shared_ptr<Clock> clock)
{
    m_clock = clock;
    // The view model gets the same clock, so that what it draws and the layout computed here go by
    // one time.
    m_shelfModel->setClock(std::move(clock));
}

void NotchShelfController::setCanPlaceShelf(bool canPlace)
{
    m_canPlace = canPlace;
    emit settingsChanged();
    updatePlacement();
}

void NotchShelfController::loadStoredSettings()
{
    if (!m_defaults)
        return;
    // The values are set without announcing a change. A missing switch counts as off.
    m_isEnabled = m_defaults->boolean(kEnabledKey).value_or(false);
    // Each side tests only for the value that is not its default, so missing or unknown text gives
    // usage on the left and tasks on the right.
    m_left = m_defaults->string(kLeftKey) == QStringLiteral("taskBeacons") ? NotchShelfComplication::taskBeacons
                                                                            : NotchShelfComplication::usageBudget;
    m_right = m_defaults->string(kRightKey) == QStringLiteral("usageBudget") ? NotchShelfComplication::usageBudget
                                                                              : NotchShelfComplication::taskBeacons;
    m_selectedDisplayID = m_defaults->string(kDisplayKey).value_or(QString());
}

void NotchShelfController::persistSettings()
{
    if (!m_defaults)
        return;
    // A failed write is logged and nothing more: the new value stays in effect for this run.
    const auto report = [](const Expected<void>& result) {
        if (!result)
            qCWarning(lcNotchShelf) << "cannot store the notch shelf settings:" << result.error().message;
    };
    report(m_defaults->set(kEnabledKey, m_isEnabled));
    report(m_defaults->set(kLeftKey, rawValue(m_left)));
    // The display id is not written here; setSavedDisplayID() stores it on its own.
    report(m_defaults->set(kRightKey, rawValue(m_right)));
}

void NotchShelfController::setEnabled(bool enabled)
{
    // Without a way to place the shelf the switch stays off.
    if (!m_canPlace || enabled == m_isEnabled)
        return;
    m_isEnabled = enabled;
    persistSettings();
    emit settingsChanged();
    updatePlacement();
}

void NotchShelfController::setLeftComplication(NotchShelfComplication complication)
{
    // Choosing the current value again returns before any store write, signal or placement.
    if (complication == m_left)
        return;
    m_left = complication;
    persistSettings();
    emit settingsChanged();
    updatePlacement();
}

void NotchShelfController::setRightComplication(NotchShelfComplication complication)
{
    if (complication == m_right)
        return;
    m_right = complication;
    persistSettings();
    emit settingsChanged();
    updatePlacement();
}

void NotchShelfController::setLeftComplicationRawValue(const QString& raw)
{
    // Text that names no complication leaves the setting as it is.
    if (const auto complication = notchShelfComplicationFromRawValue(raw))
        setLeftComplication(*complication);
}

void NotchShelfController::setRightComplicationRawValue(const QString& raw)
{
    if (const auto complication = notchShelfComplicationFromRawValue(raw))
        setRightComplication(*complication);
}

void NotchShelfController::setSavedDisplayID(const QString& id)
{
    // The id is not checked against the connected displays, so a display that is away can stay
    // chosen. Unlike the other setters, this one stores and announces even an unchanged value.
    m_selectedDisplayID = id;
    if (m_defaults) {
        if (const auto result = m_defaults->set(kDisplayKey, id); !result)
            qCWarning(lcNotchShelf) << "cannot store the notch shelf display:" << result.error().message;
    }
    emit settingsChanged();
    updatePlacement();
}

QVariantList NotchShelfController::availableDisplayList() const
{
    QVariantList list;
    for (const auto& display : m_displays)
        list.append(QVariantMap{{QStringLiteral("id"), display.id}, {QStringLiteral("name"), display.name}});
    return list;
}

QString NotchShelfController::placementUnavailableReason() const
{
    if (m_canPlace)
        return {};
    return localizedText(u"This Wayland session does not let the shelf place itself at the top of the screen. Start Velmora Relay in an X11 session or with XWayland to use the notch shelf.");
}

bool NotchShelfController::shelfShown() const { return m_panel && m_panel->isVisible(); }


QQuickView* NotchShelfController::shelfWindow() const { return m_panel.get(); }

AgentProvider NotchShelfController::selectedProvider() const
{
    if (!m_defaults)
        return AgentProvider::codex;
    // Read from the store on every call instead of being cached, so a placement queued by a store
    // change sees the new provider. Missing or unknown text falls back to codex.
    return fromRawValue(std::type_identity<AgentProvider>(), m_defaults->string(kProviderKey).value_or(QString())).value_or(AgentProvider::codex);
}

void NotchShelfController::refreshAvailableDisplays()
{
    QList<Display> displays;
    for (const auto& screen : m_screens()) {
        // A screen without an id is left out, since an empty saved id already means Automatic.
        if (!screen.id.isEmpty())
            displays.append(Display{screen.id, screen.name});
    }
    // Geometry changes come through here too, but they leave ids and names alone and so announce
    // nothing.
    if (displays == m_displays)
        return;
    m_displays = displays;
    emit displaysChanged();
}

// Works from the screens, the usage and the tasks as they are at the call and changes nothing. It
// does not look at the switch or the connection, so a preview can have a layout while the real
// shelf is hidden. The result is empty when no screen area is found.
std::optional<NotchShelfLayout> NotchShelfController::currentLayout() const
{
    const auto areas = notch_shelf::notchAreas(m_screens(), m_selectedDisplayID);
    if (!areas)
        return std::nullopt;
    std::optional<double> weekUsed;
    // One reading of the clock serves the usage, the task state and the digit count, so they
    // cannot fall on different sides of a time limit.
    std::int64_t now = m_clock->nowEpochSeconds();
    VelmoraContentState beacons;
    if (m_state) {
        const CodexUsageSnapshot usage = m_state->usage(selectedProvider(), now);
        for (const auto& window : usage.windows) {
            if (window.horizon == CodexUsageHorizon::week) {
                // The first weekly window decides. With none, the value stays empty, which is not
                // the same as 0 used.
                weekUsed = window.usedFraction;
                break;
            }
        }
        beacons = VelmoraContentState(m_state->tasks(), m_state->tasks());
        beacons.generatedAtEpochSeconds = now;
    }
    const bool threeDigits = notch_shelf::usageNeedsThreeDigits(weekUsed);
    const int digits = notch_shelf::beaconCountDigits(beacons, now);
    // Both wings get both measures, because either side can be set to either complication.
    return notch_shelf::layout(areas->first, areas->second, notch_shelf::wingWidth(m_left, threeDigits, digits),
                               notch_shelf::wingWidth(m_right, threeDigits, digits));
}

void NotchShelfController::schedulePlacement()
{
    // Bursts of announcements place once, after the last of them has been applied.
    if (m_placementQueued)
        return;
    m_placementQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the placement runs, so a change announced during it can queue another
            // one instead of being lost.
            m_placementQueued = false;
            updatePlacement();
        },
        Qt::QueuedConnection);
}

// Safe to repeat: it brings the window into line with the current state whatever was shown before.
// Any missing condition hides the shelf, and the window is asked for only after a layout exists,
// so a shelf that is never shown creates none.
void NotchShelfController::updatePlacement()
{
    if (!isEnabled() || !m_state || !m_state->connections().isConnected)
        return hide();
    const auto layout = currentLayout();
    if (!layout)
        return hide();
    QQuickView* panel = shelfPanel();
    if (!panel)
        return hide();
    // The model is filled before the window is moved and shown, so that it does not appear with
    // the previous content.
    m_shelfModel->setComplications(m_left, m_right);
    m_shelfModel->setSelectedProvider(rawValue(selectedProvider()));
    m_shelfModel->setLayout(layout);
    m_shelfModel->refresh();
    // Rounds outward to whole pixels so no part of the layout is cut off: a left edge of 10.4 with
    // a width of 100.2 becomes 10 to 111, which is 101 wide.
    const QRect frame = layout->frame.toAlignedRect();
    panel->setGeometry(frame);
    // The mask is made from the window's size, so it has to be set again whenever the geometry is.
    panel->setMask(notch_shelf::inputMask(frame.size()));
    // Worked out before the stored layout is replaced and the window shown; after either step the
    // comparison would miss the change.
    const bool changed = !panel->isVisible() || m_shownLayout != layout;
    m_shownLayout = layout;
    if (!panel->isVisible()) {
        keepOutOfTaskBars(panel);
        panel->show();
    }
    // Done on every placement, even an unchanged one, to bring the shelf back above windows that
    // were raised since.
    panel->raise();
    if (changed)
        emit placementChanged();
}

void NotchShelfController::hide()
{
    // Announces only a real change from shown to hidden. The window is kept for the next show.
    if (m_panel && m_panel->isVisible()) {
        m_panel->hide();
        emit placementChanged();
    }
}

QQuickView* NotchShelfController::shelfPanel()
{
    if (m_panel)
        return m_panel.get();
    if (!m_engine)
        return nullptr;
    // Held in a local until loading has succeeded. A failure destroys it and leaves the member
    // empty, so the next placement tries again.
    auto panel = std::make_unique<QQuickView>(m_engine, nullptr);
    panel->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                    | Qt::NoDropShadowWindowHint);
    // Set while the view is still being prepared, ahead of the show that puts it on screen.
    panel->setProperty("_q_xcb_wm_window_type", kX11DockWindowType);
    panel->setTitle(QStringLiteral("Velmora notch shelf"));
    panel->setColor(Qt::transparent);
    panel->setResizeMode(QQuickView::SizeRootObjectToView);
    // Has to come before setSource(), which creates the root object and applies these properties
    // to it.
    panel->setInitialProperties({{QStringLiteral("shelfModel"), QVariant::fromValue(m_shelfModel)}});
    panel->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/NotchShelf/NotchShelf.qml")));
    if (panel->status() != QQuickView::Ready || !panel->rootObject()) {
        for (const auto& error : panel->errors())
            qCWarning(lcNotchShelf) << error.toString();
        return nullptr;
    }
    // Connected by name because the signal belongs to the QML root object and has no C++
    // declaration to point to. The names are matched at run time, so renaming either end still
    // compiles but breaks the tap.
    connect(panel->rootObject(), SIGNAL(tapped()), this, SLOT(openCanvasFromShelf()));
    m_panel = std::move(panel);
    return m_panel.get();
}

void NotchShelfController::openCanvasFromShelf()
{
    // Calling an empty std::function throws, so a controller built without this callback ignores
    // the tap.
    if (m_openAuroraCanvas)
        m_openAuroraCanvas();
}

} // namespace velmora

#include "moc_notch_shelf_controller.cpp"
