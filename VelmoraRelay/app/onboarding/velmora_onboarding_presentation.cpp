/*
 * Runs a three-step onboarding whose position is a single stored text. state() parses that text on
 * each read, and goBack, skip and advance write the next step back. The store's changed signal
 * then raises the signals the screen listens to, so a write made here and one made elsewhere take
 * the same path. Replacing the store, directly or through a window view, goes through watch, which
 * moves the connection. When the screen is hidden after onboarding has finished, the memory it
 * used is released.
 */
#include "VelmoraRelay/app/onboarding/velmora_onboarding_presentation.h"

#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"

#include "VelmoraRelay/atmosphere/velmora_atmosphere_style.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/overview/velmora_overview_page.h"
#include "VelmoraRelay/overview/velmora_overview_surface_layout.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/platform/process_heap.h"
#include "VelmoraRelay/usage_views/velmora_widget_color_preview.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>

namespace velmora {

namespace {

using velmora_onboarding::storageKey;

const QString kStyleKey = QStringLiteral("atmosphereStyle");
const QString kAnimatedKey = QStringLiteral("auroraEnabled");
const QString kVeilKey = QStringLiteral("veilIntensity");
const QString kShaderProfileKey = QStringLiteral("shaderLibraryProfileV1");
const QString kCustomProfileKey = QStringLiteral("customAuroraProfileV1");

// Decides whether a store change raises appearanceChanged. A new setting read by the background or
// the picker has to be added here too, or its change would go unnoticed.
bool isAppearanceKey(const QString& key)
{
    return key == kStyleKey || key == kAnimatedKey || key == kVeilKey || key == kShaderProfileKey
           || key == kCustomProfileKey;
}

} // namespace

VelmoraOnboardingPresentation::VelmoraOnboardingPresentation(QObject* parent)
    : QObject(parent), m_defaults(DefaultsStore::standard())
{
    // The cast fails when no GUI application exists; the active flag then keeps its initial value
    // and is not followed.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        m_applicationActive = application->applicationState() == Qt::ApplicationActive;
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { setApplicationActive(state == Qt::ApplicationActive); });
    }
    // The language decides every text.
    watch();
}

VelmoraOnboardingPresentation::~VelmoraOnboardingPresentation() = default;

// Called after every replacement of m_defaults. The old connection is dropped first, otherwise the
// previous store would go on raising signals for values that are no longer read.
void VelmoraOnboardingPresentation::watch()
{
    QObject::disconnect(m_defaultsConnection);
    if (!m_defaults)
        return;
    m_defaultsConnection = connect(m_defaults.get(), &DefaultsStore::changed, this, [this](const QString& key) {
        // The step decides the title and button texts, and also whether the content behind is held
        // inactive, so one change of this key raises three signals.
        if (key == storageKey()) {
            emit stateChanged();
            emit textsChanged();
            emit activityChanged();
        } else if (key == u"appLanguage") {
            emit textsChanged();
        } else if (isAppearanceKey(key)) {
            emit appearanceChanged();
        }
    });
    // Another store may differ in step, language and appearance alike, so all four signals are
    // raised without comparing old and new values.
    emit stateChanged();
    emit textsChanged();
    emit activityChanged();
    emit appearanceChanged();
}

void VelmoraOnboardingPresentation::setDefaults(std::shared_ptr<DefaultsStore> defaults)
{
    m_defaults = std::move(defaults);
    watch();
}

void VelmoraOnboardingPresentation::setOpenSetup(std::function<void()> openSetup) { m_openSetup = std::move(openSetup); }

// Only the address is kept, so the clock must outlive this object or be replaced before it goes.
// Until one is set, showSample uses the system clock.
void VelmoraOnboardingPresentation::setClock(const Clock& clock) { m_clock = &clock; }

QObject* VelmoraOnboardingPresentation::viewObject() const { return m_view.data(); }

// Accepts any object, but one that is not a main window view counts as null. Clearing the view
// leaves the setup callback and the store from the earlier view in place; the callback holds a
// guarded pointer and does nothing once that view is destroyed.
void VelmoraOnboardingPresentation::setViewObject(QObject* view)
{
    auto* windowView = qobject_cast<VelmoraMacMainWindowView*>(view);
    if (m_view == windowView)
        return;
    m_view = windowView;
    if (windowView) {
        // Replaces a callback given earlier through setOpenSetup. The search text is cleared
        // before the section opens, so no earlier search is left standing in the settings.
        m_openSetup = [view = QPointer<VelmoraMacMainWindowView>(windowView)] {
            if (!view)
                return;
            view->setSettingsSearchText(QString());
            view->openSettingsSection(QStringLiteral("agents"));
        };
        m_defaults = windowView->standardDefaults();
        watch();
    }
    emit inputsChanged();
}

// The flag feeds embedsSetup, the title, the explanation and the button texts, so the step and
// text signals follow although the stored step has not moved.
void VelmoraOnboardingPresentation::setCollectsProviders(bool collects)
{
    if (m_collectsProviders == collects)
        return;
    m_collectsProviders = collects;
    emit inputsChanged();
    emit stateChanged();
    emit textsChanged();
}

void VelmoraOnboardingPresentation::setHasSetupContent(bool has)
{
    if (m_hasSetupContent == has)
        return;
    m_hasSetupContent = has;
    emit inputsChanged();
    emit stateChanged();
    emit textsChanged();
}

void VelmoraOnboardingPresentation::setIncomingActivityOverride(const QVariant& value)
{
    // QML hands in undefined, null or a flag; anything but a flag is none.
    const QVariant normalized = value.typeId() == QMetaType::Bool ? value : QVariant();
    // Validity is compared as well as value, so that having no override is kept apart from an
    // override of false.
    if (normalized == m_incoming && normalized.isValid() == m_incoming.isValid())
        return;
    m_incoming = normalized;
    emit activityChanged();
}

void VelmoraOnboardingPresentation::setScreenVisible(bool visible)
{
    if (m_screenVisible == visible)
        return;
    m_screenVisible = visible;
    emit activityChanged();
    // A screen hidden in the middle of a step may be shown again, so its resources are released
    // only once the stored step says onboarding is finished.
    if (!visible && !needsPresentation())
        releaseFinishedScreen();
}

void VelmoraOnboardingPresentation::releaseFinishedScreen()
{
    // The finished screen built three steps, a theme picker, a live overview and a background of
    // its own; its items go with its loader, but the engine keeps their script objects and compiled
    // types until it next collects, the window's renderer keeps the pipelines and shader programs
    // made for their materials, the image cache keeps the pictures only they showed (the theme
    // thumbnails), and the heap keeps the pages they freed. Once the items have been deleted, all
    // of it is let go, once: the onboarding does not come back in this run. The window stays
    // shown, so its scene graph stays; only what it caches is made again where the home needs it.
    // Making it again is the window's next frame: it compiles the home's pipelines and uploads its
    // pictures, and the scratch memory that takes is free again once the frame is out, scattered
    // between what stays. Those pages go back after that frame, not only before it.
    QTimer::singleShot(0, this, [this] {
        // There is an engine only if this object belongs to a QML context; without one, just the
        // window and heap steps remain.
        if (QQmlEngine* engine = qmlEngine(this)) {
            engine->collectGarbage();
            engine->trimComponentCache();
        }
        QQuickWindow* window = shownWindow();
        if (window)
            window->releaseResources();
        // Waits for another turn of the event loop, so the heap is trimmed after the work above
        // has returned. The window is held through a guarded pointer because it may be closed in
        // between.
        QTimer::singleShot(0, this, [this, window = QPointer<QQuickWindow>(window)] {
            returnFreeHeapToSystem();
            if (!window)
                return;
            // The first frame that starts from here on (on the render thread where the window
            // has one) is the one that makes things again; once it has been swapped, the heap is
            // trimmed on this thread.
            connect(window, &QQuickWindow::beforeSynchronizing, this, [this, window = window.data()] {
                // Connected only from inside beforeSynchronizing, so the swap of a frame already
                // under way cannot set it off. Queued delivery brings the trim to this object's
                // thread, and single-shot keeps both connections from firing for later frames.
                connect(window, &QQuickWindow::frameSwapped, this, [] { returnFreeHeapToSystem(); },
                        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
            }, Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
        });
    });
}

// Climbs the parent chain to the nearest visual item and returns its window, which is null while
// that item is in no window.
QQuickWindow* VelmoraOnboardingPresentation::shownWindow() const
{
    // The presentation is declared inside the window's content.
    for (QObject* at = parent(); at; at = at->parent())
        if (auto* item = qobject_cast<QQuickItem*>(at))
            return item->window();
    return nullptr;
}

void VelmoraOnboardingPresentation::setApplicationActive(bool active)
{
    if (m_applicationActive == active)
        return;
    m_applicationActive = active;
    emit activityChanged();
}

// Nothing is cached, so a refused write or a swapped store cannot leave a step here that differs
// from the stored one. A missing store and a missing key both reach stateFromRaw as nullopt.
VelmoraOnboardingState VelmoraOnboardingPresentation::state() const
{
    return velmora_onboarding::stateFromRaw(m_defaults ? m_defaults->string(storageKey()) : std::nullopt);
}

QString VelmoraOnboardingPresentation::stateRawValue() const { return velmora_onboarding::rawValue(state()); }

bool VelmoraOnboardingPresentation::needsPresentation() const { return velmora_onboarding::needsPresentation(state()); }

// While onboarding is pending the content behind is held inactive whatever was handed in: an
// incoming true gives false. Afterwards the incoming value passes through, and an invalid variant
// means no override.
QVariant VelmoraOnboardingPresentation::contentActivityOverride() const
{
    return needsPresentation() ? QVariant(false) : m_incoming;
}

// A hidden screen is inactive before anything else is considered. Then an incoming flag decides,
// and only without one does the application's own state count, so an incoming true keeps the
// screen active in a background application.
bool VelmoraOnboardingPresentation::screenActivityOverride() const
{
    if (!m_screenVisible)
        return false;
    return m_incoming.isValid() ? m_incoming.toBool() : m_applicationActive;
}

QString VelmoraOnboardingPresentation::welcomeText() const { return localizedText(u"Welcome to Velmora"); }

QString VelmoraOnboardingPresentation::titleText() const
{
    switch (state()) {
    case VelmoraOnboardingState::widgets:
        return localizedText(u"Choose widget colours");
    case VelmoraOnboardingState::connection:
        return m_collectsProviders ? localizedText(u"Set up your providers") : localizedText(u"Connect your computer");
    default:
        return localizedText(u"Choose your shader");
    }
}

QString VelmoraOnboardingPresentation::stepCounterText() const
{
    // The step number is widened to 64 bits to match the %lld in the format.
    return localizedFormat(u"Step %lld of 3", {std::int64_t(velmora_onboarding::stepNumber(state()))});
}

bool VelmoraOnboardingPresentation::embedsSetup() const
{
    return state() == VelmoraOnboardingState::connection && m_collectsProviders && m_hasSetupContent;
}

// On the connection step exactly one of embedsSetup and this is true; on the other steps both are
// false.
bool VelmoraOnboardingPresentation::showsConnectionExplanation() const
{
    return state() == VelmoraOnboardingState::connection && !embedsSetup();
}

QString VelmoraOnboardingPresentation::shaderBodyText() const
{
    return localizedText(u"Make it yours. You can change these choices in Appearance anytime.");
}

QString VelmoraOnboardingPresentation::connectionSymbol() const
{
    return m_collectsProviders ? QStringLiteral("terminal") : QStringLiteral("laptopcomputer.and.iphone");
}

QString VelmoraOnboardingPresentation::connectionExplanation() const
{
    if (!m_collectsProviders)
        return localizedText(
            u"Sign in to your Velmora account, then connect a computer from Devices. Your phone receives its activity and usage; provider access is set up on the computer.");
    return localizedText(
        u"Choose from all 13 providers in Agents. Enable the ones you use and connect task activity and usage with the existing setup controls.");
}

QString VelmoraOnboardingPresentation::connectionFootnote() const
{
    return localizedText(u"Setup is optional. You can return to Settings anytime.");
}

QString VelmoraOnboardingPresentation::backTitle() const { return localizedText(u"Back"); }

QString VelmoraOnboardingPresentation::skipTitle() const
{
    return state() == VelmoraOnboardingState::connection ? localizedText(u"Set up later") : localizedText(u"Skip");
}

// The connection titles follow the same two flags as advance: "Get started" appears exactly when
// the form is embedded and advance opens nothing further, while the other two announce the setup
// that advance opens.
QString VelmoraOnboardingPresentation::continueTitle() const
{
    if (state() != VelmoraOnboardingState::connection)
        return QStringLiteral("Continue");
    if (!m_collectsProviders)
        return QStringLiteral("Open account setup");
    return m_hasSetupContent ? localizedText(u"Get started") : QStringLiteral("Open Agents");
}

// The background draws what selectableStyle makes of the stored text, whereas
// atmosphereStyleRawValue gives the picker that text unchanged, or customAurora when nothing is
// stored.
QString VelmoraOnboardingPresentation::backgroundStyle() const
{
    return rawValue(selectableStyle(m_defaults ? m_defaults->string(kStyleKey) : std::nullopt));
}

bool VelmoraOnboardingPresentation::backgroundAnimated() const
{
    return m_defaults ? m_defaults->boolean(kAnimatedKey).value_or(true) : true;
}

// A missing value reads as 1.0, and a stored one is clamped here because the store may hold any
// number.
double VelmoraOnboardingPresentation::backgroundVeilIntensity() const
{
    return VelmoraMacMainWindowView::clampedVeilIntensity(m_defaults ? m_defaults->doubleValue(kVeilKey).value_or(1.0) : 1.0);
}

QString VelmoraOnboardingPresentation::customAuroraProfileText() const
{
    return m_defaults ? m_defaults->string(kCustomProfileKey).value_or(QString()) : QString();
}

QString VelmoraOnboardingPresentation::shaderLibraryProfileText() const
{
    // The fallback is an empty JSON object rather than an empty text, so a reader that parses it
    // still gets a valid document.
    return m_defaults ? m_defaults->string(kShaderProfileKey).value_or(QStringLiteral("{}")) : QStringLiteral("{}");
}

QString VelmoraOnboardingPresentation::atmosphereStyleRawValue() const
{
    return m_defaults ? m_defaults->string(kStyleKey).value_or(QStringLiteral("customAurora")) : QStringLiteral("customAurora");
}

void VelmoraOnboardingPresentation::setAtmosphereStyleRawValue(const QString& value) { storeSetting(kStyleKey, value); }

void VelmoraOnboardingPresentation::setShaderLibraryProfileRawValue(const QString& value)
{
    storeSetting(kShaderProfileKey, value);
}

// Raises no signal itself. After a successful write the store's changed signal leads to
// appearanceChanged through watch.
void VelmoraOnboardingPresentation::storeSetting(const QString& key, const QString& value)
{
    if (!m_defaults)
        return;
    // A refused write keeps the stored choice, which the picker and the background go on showing.
    if (auto written = m_defaults->set(key, value); !written)
        log(logCategory("velmora.app"), LogLevel::Warning, {{"event", "settingNotStored"}, {"key", key}});
}

QString VelmoraOnboardingPresentation::previewLayoutRawValue() const
{
    VelmoraOverviewSurfaceLayout layout = VelmoraOverviewSurfaceLayout::defaultLayout();
    // A span the surface does not allow leaves the layout as it is.
    layout.setSpan(VelmoraOverviewSpan::large, VelmoraSurfaceID::activeAgents);
    return layout.encodedString();
}

QColor VelmoraOnboardingPresentation::previewStrokeColor() const { return QColor::fromRgbF(1, 1, 1, 0.35f); }

QColor VelmoraOnboardingPresentation::tintColor() const { return QColor::fromRgbF(0.196f, 0.678f, 0.902f); }

// Leaves 48 units of the available width free and never goes negative: a maximum of 560 with 500
// available gives 452, and 30 available gives 0 instead of -18.
double VelmoraOnboardingPresentation::stepCardWidth(double maximumWidth, double available)
{
    return std::max(0.0, std::min(maximumWidth, available - 48));
}

// Embedded setup starts 40 units below the button row, so a row 32 high gives 72; the other steps
// need no offset.
double VelmoraOnboardingPresentation::stepContentTop(bool embedsSetup, double buttonRowHeight)
{
    return embedsSetup ? buttonRowHeight + 40 : 0;
}

double VelmoraOnboardingPresentation::previewWidth(double cardSide) { return (3 * cardSide + 24) * 1.5; }

double VelmoraOnboardingPresentation::previewScale(double cardSide) { return previewWidth(cardSide) / kPreviewPageWidth; }

// Dividing by the scale makes the page exactly kPreviewHeight tall once it is drawn scaled; at a
// scale of 0.5 it is laid out twice as high. The guard matters for card sides of -8 or less, where
// the scale is zero or negative.
double VelmoraOnboardingPresentation::previewPageHeight(double cardSide)
{
    const double scale = previewScale(cardSide);
    return scale > 0 ? kPreviewHeight / scale : kPreviewHeight;
}

// Undoes previewWidth: 486 / 1.5 - 24 = 300, a third of which is 100. Widths below 36 would give a
// negative side and return 0.
double VelmoraOnboardingPresentation::previewCardSide(double width) { return std::max(0.0, (width / 1.5 - 24) / 3); }

void VelmoraOnboardingPresentation::showSample(QObject* overviewPage) const
{
    // An object of another type, or null, is ignored, so QML may call this before the page is
    // loaded.
    auto* page = qobject_cast<VelmoraOverviewPage*>(overviewPage);
    if (!page)
        return;
    const std::int64_t now = m_clock ? m_clock->nowEpochSeconds() : SystemClock::shared().nowEpochSeconds();
    page->setSourceState(velmora_widget_color_preview::sampleContentState(now));
}

// The result of the write is dropped on purpose: state() reads the store again, so after a refused
// write, or without a store, the screen simply stays on its present step.
void VelmoraOnboardingPresentation::store(VelmoraOnboardingState state)
{
    if (m_defaults)
        (void)m_defaults->set(storageKey(), velmora_onboarding::rawValue(state));
}

void VelmoraOnboardingPresentation::goBack() { store(velmora_onboarding::backStep(state())); }

void VelmoraOnboardingPresentation::skip() { store(velmora_onboarding::skipStep(state())); }

void VelmoraOnboardingPresentation::advance()
{
    // Read before the write, because afterwards state() already gives the next step and the
    // connection test below would look at the wrong one. The new step is stored before the setup
    // opens.
    const VelmoraOnboardingState from = state();
    store(velmora_onboarding::advanceStep(from));
    // Setup continues in the settings unless the form was right here.
    if (from == VelmoraOnboardingState::connection && !(m_collectsProviders && m_hasSetupContent) && m_openSetup)
        m_openSetup();
}

} // namespace velmora

#include "moc_velmora_onboarding_presentation.cpp"
