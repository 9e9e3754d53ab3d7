#include "VelmoraRelay/shader_views/velmora_shader_library_renderer_view.h"

#include "VelmoraRelay/atmosphere/atmosphere_surface_support.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/shader_views/velmora_shader_library_profile.h"
#include "VelmoraRelay/shader_views/velmora_shader_pointer_observer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

VelmoraShaderLibraryRenderer::PresentationFactory& presentationFactory()
{
    static VelmoraShaderLibraryRenderer::PresentationFactory factory;
    return factory;
}

} // namespace

bool velmoraShaderRendererActive(const std::optional<bool>& activityOverride, const VelmoraShaderWindowState& window)
{
    if (activityOverride)
        return *activityOverride;
    return window.visible && window.exposed && !window.minimized;
}

bool velmoraShaderTimelineRuns(const VelmoraShaderLibraryPolicy& policy)
{
    return policy.active && policy.animationEnabled && !policy.reduceMotion;
}

int velmoraShaderTimelineInterval(double displayRefreshRate, bool softwareRasterised)
{
    // The presentation's own limit is the backgrounds' common one.
    static_assert(VelmoraShaderLibraryPresentation::kFrameInterval == 1.0 / kAtmosphereFramesPerSecond);
    return int(atmosphereFrameInterval(displayRefreshRate, softwareRasterised).count());
}

std::optional<QString> velmoraShaderNoticeText(bool hasError, bool hasImage)
{
    if (!hasError)
        return std::nullopt;
    return hasImage ? localizedText(u"Couldn’t apply these settings. Your previous background is still shown.")
                    : localizedText(u"This background couldn’t be loaded.");
}

void VelmoraShaderLibraryRenderer::setPresentationFactoryForTesting(PresentationFactory factory)
{
    presentationFactory() = std::move(factory);
}

VelmoraShaderLibraryRenderer::VelmoraShaderLibraryRenderer(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &VelmoraShaderLibraryRenderer::tick);
    readSettings();
}

VelmoraShaderLibraryRenderer::~VelmoraShaderLibraryRenderer()
{
    if (m_presentation)
        m_presentation->stop();
}

void VelmoraShaderLibraryRenderer::setEffectID(const QString& effectID)
{
    if (m_effectID == effectID)
        return;
    m_effectID = effectID;
    readSettings();
}

void VelmoraShaderLibraryRenderer::setProfileText(const QString& text)
{
    if (m_profileText == text)
        return;
    m_profileText = text;
    readSettings();
}

QVariant VelmoraShaderLibraryRenderer::activityOverride() const
{
    return m_activityOverride ? QVariant(*m_activityOverride) : QVariant();
}

void VelmoraShaderLibraryRenderer::setActivityOverride(const QVariant& active)
{
    std::optional<bool> value;
    if (active.isValid() && !active.isNull())
        value = active.toBool();
    if (m_activityOverride == value)
        return;
    m_activityOverride = value;
    policyMayHaveChanged();
}

void VelmoraShaderLibraryRenderer::setReduceMotion(bool reduce)
{
    if (m_reduceMotion == reduce)
        return;
    m_reduceMotion = reduce;
    policyMayHaveChanged();
}

void VelmoraShaderLibraryRenderer::setPointerObserver(VelmoraShaderPointerObserver* observer)
{
    if (m_pointerObserver == observer)
        return;
    disconnect(m_pointerConnection);
    m_pointerObserver = observer;
    if (observer) {
        m_pointerConnection = connect(observer, &VelmoraShaderPointerObserver::changed, this,
                                      [this](const std::optional<QPointF>& location) {
                                          if (m_presentation && m_onScreen)
                                              m_presentation->updatePointer(location, size());
                                      });
    }
    emit pointerObserverChanged();
}

bool VelmoraShaderLibraryRenderer::active() const
{
    const QQuickWindow* w = window();
    VelmoraShaderWindowState state;
    if (w) {
        state.visible = w->isVisible();
        state.exposed = w->isExposed();
        state.minimized = w->visibility() == QWindow::Minimized;
    }
    return velmoraShaderRendererActive(m_activityOverride, state);
}

VelmoraShaderLibraryPolicy VelmoraShaderLibraryRenderer::policy() const
{
    return {active(), m_reduceMotion, m_animationEnabled, m_speed, m_pointerEnabled};
}

QColor VelmoraShaderLibraryRenderer::noticeColor() { return QColor::fromRgbF(0.16f, 0.17f, 0.19f, 0.82f); }
QColor VelmoraShaderLibraryRenderer::noticeTextColor() { return QColor::fromRgbF(1, 1, 1, 0.92f); }

std::optional<QString> VelmoraShaderLibraryRenderer::noticeTextValue() const
{
    return velmoraShaderNoticeText(m_presentation && m_presentation->hasError(), hasImage());
}

QSizeF VelmoraShaderLibraryRenderer::noticeTextSize() const
{
    const auto text = noticeTextValue();
    if (!text)
        return {0, 0};
    QFont font;
    font.setPixelSize(int(noticeFontPixelSize()));
    const QFontMetricsF metrics(font);
    // The text wraps within the view less both insets on each side.
    const double available = std::max(0.0, width() - 4 * noticeInset());
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, available, 1e6), Qt::TextWordWrap, *text);
    const double height = std::min(bounds.height(), metrics.lineSpacing() * noticeLineCount());
    return {std::ceil(std::min(bounds.width(), available)), std::ceil(height)};
}

void VelmoraShaderLibraryRenderer::readSettings()
{
    const auto settings = VelmoraShaderLibraryProfile::fromStorageText(m_profileText).settings(m_effectID);
    const QString overrides = settings.overridesJSON();
    const bool configurationChanged = overrides != m_overridesJSON;
    const bool policyChanged = settings.animationEnabled != m_animationEnabled || settings.speed != m_speed
                               || settings.pointerEnabled != m_pointerEnabled;
    m_overridesJSON = overrides;
    m_animationEnabled = settings.animationEnabled;
    m_speed = settings.speed;
    m_pointerEnabled = settings.pointerEnabled;
    emit this->configurationChanged();
    if (policyChanged)
        policyMayHaveChanged();
    // The load task is keyed by the effect and its overrides: anything else changes no bundle.
    const std::pair<QString, QString> configuration{m_effectID, m_overridesJSON};
    if (m_onScreen && m_loadedConfiguration != configuration) {
        m_loadedConfiguration = configuration;
        m_presentation->load(m_effectID, m_overridesJSON);
    }
    Q_UNUSED(configurationChanged);
}

void VelmoraShaderLibraryRenderer::onScreenChanged()
{
    const bool onScreen = window() && isVisible();
    if (onScreen == m_onScreen)
        return;
    if (onScreen)
        appear();
    else
        disappear();
}

void VelmoraShaderLibraryRenderer::appear()
{
    m_onScreen = true;
    if (!m_presentation) {
        const auto& factory = presentationFactory();
        m_presentation = factory ? factory() : std::make_unique<VelmoraShaderLibraryPresentation>();
        connect(m_presentation.get(), &VelmoraShaderLibraryPresentation::imageChanged, this,
                &VelmoraShaderLibraryRenderer::presentationImageChanged);
        connect(m_presentation.get(), &VelmoraShaderLibraryPresentation::errorMessageChanged, this,
                &VelmoraShaderLibraryRenderer::noticeChanged);
    }
    const VelmoraShaderLibraryPolicy now = policy();
    m_appliedPolicy = now;
    m_presentation->appear(now);
    m_presentation->updateSize(size());
    m_loadedConfiguration = std::pair{m_effectID, m_overridesJSON};
    m_presentation->load(m_effectID, m_overridesJSON);
    policyMayHaveChanged();
}

void VelmoraShaderLibraryRenderer::disappear()
{
    m_onScreen = false;
    m_loadedConfiguration.reset();
    if (m_presentation)
        m_presentation->stop();
    policyMayHaveChanged();
}

void VelmoraShaderLibraryRenderer::policyMayHaveChanged()
{
    const VelmoraShaderLibraryPolicy now = policy();
    if (m_onScreen && m_presentation && m_appliedPolicy) {
        const auto& a = *m_appliedPolicy;
        const bool same = a.active == now.active && a.reduceMotion == now.reduceMotion
                          && a.animationEnabled == now.animationEnabled && a.speed == now.speed
                          && a.pointerEnabled == now.pointerEnabled;
        if (!same) {
            m_appliedPolicy = now;
            m_presentation->apply(now);
        }
    }
    const bool runs = m_onScreen && velmoraShaderTimelineRuns(now);
    if (runs != m_timer.isActive()) {
        if (runs) {
            const QScreen* screen = window() ? window()->screen() : nullptr;
            m_timer.start(velmoraShaderTimelineInterval(screen ? screen->refreshRate() : 0,
                                                        atmosphereSceneRasterisesInSoftware(window())));
            tick();
        } else {
            m_timer.stop();
        }
    }
    emit policyChanged();
}

void VelmoraShaderLibraryRenderer::tick()
{
    if (!m_presentation || !m_onScreen)
        return;
    if (m_pointerObserver)
        m_pointerObserver->poll();
    m_presentation->tick(SystemClock::shared().nowSecondsSinceEpoch());
}

void VelmoraShaderLibraryRenderer::presentationImageChanged()
{
    const QImage image = m_presentation->image();
    const bool hadImage = hasImage();
    // While hidden or inactive nothing new is shown; the last image stays.
    if (image.isNull() && hadImage)
        return;
    m_shownImage = image;
    m_textureStale = true;
    if (!image.isNull())
        ++m_framesShown;
    emit imageChanged();
    if (hadImage != hasImage())
        emit noticeChanged();
    update();
}

void VelmoraShaderLibraryRenderer::watchWindow(QQuickWindow* w)
{
    for (const auto& c : std::as_const(m_windowConnections))
        disconnect(c);
    m_windowConnections.clear();
    if (w) {
        const auto refresh = [this] { policyMayHaveChanged(); };
        m_windowConnections = {connect(w, &QWindow::visibleChanged, this, refresh),
                               connect(w, &QWindow::visibilityChanged, this, refresh),
                               connect(w, &QWindow::activeChanged, this, refresh)};
    }
}

void VelmoraShaderLibraryRenderer::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        watchWindow(value.window);
        m_textureStale = true;
        onScreenChanged();
        policyMayHaveChanged();
    } else if (change == ItemVisibleHasChanged) {
        onScreenChanged();
    }
}

void VelmoraShaderLibraryRenderer::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        if (m_presentation && m_onScreen)
            m_presentation->updateSize(newGeometry.size());
        emit noticeChanged();
        update();
    }
}

void VelmoraShaderLibraryRenderer::releaseResources()
{
    m_textureStale = true;
}

QSGNode* VelmoraShaderLibraryRenderer::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    // One texture node for the view's whole life: the latest image, or a clear pixel before the first.
    auto* node = static_cast<QSGSimpleTextureNode*>(old);
    if (!node) {
        node = new QSGSimpleTextureNode;
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        m_textureStale = true;
    }
    if (m_textureStale) {
        QImage image = m_shownImage;
        if (image.isNull()) {
            image = QImage(1, 1, QImage::Format_RGBA8888_Premultiplied);
            image.fill(Qt::transparent);
        }
        if (QSGTexture* texture = window()->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel))
            node->setTexture(texture);
        m_textureStale = false;
    }
    node->setRect(boundingRect());
    return node;
}

} // namespace velmora

#include "moc_velmora_shader_library_renderer_view.cpp"
