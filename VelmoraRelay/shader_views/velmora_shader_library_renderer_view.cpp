/*
 * Draws one shader effect as a page background and decides when it loads, moves and stops. Setters
 * and window or item changes lead to `readSettings`, `onScreenChanged` or `policyMayHaveChanged`,
 * which pass the outcome to the presentation and start or stop the timer. The timer's ticks drive
 * the presentation, its image signal stores the picture and asks for a repaint, and
 * `updatePaintNode` turns the picture into a texture node, with or without the page's backdrop.
 * `m_onScreen` gates the calls into the presentation, which is made on first appearance and kept
 * afterwards.
 */
#include "VelmoraRelay/shader_views/velmora_shader_library_renderer_view.h"

#include "VelmoraRelay/atmosphere/atmosphere_surface_support.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/shader_views/velmora_shader_library_profile.h"
#include "VelmoraRelay/shader_views/velmora_shader_pointer_observer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace velmora {
namespace {

// An empty function means the default presentation. The factory is read when a renderer first
// appears, so replacing it leaves presentations already made as they are.
VelmoraShaderLibraryRenderer::PresentationFactory& presentationFactory()
{
    static VelmoraShaderLibraryRenderer::PresentationFactory factory;
    return factory;
}

// The picture with the page's backdrop: the canvas colour under it and the veil over it, in one
// opaque pass (shaders/shader_backdrop.*). The veil rides on the geometry, a strip of rows at the
// top and bottom edges and at every stop, each with the veil's colour at its height: the veil is
// linear between its stops, so the rows give it exactly.
struct BackdropVertex {
    // `x` and `y` are in the item's coordinates, `u` and `v` in the texture's. The member order is
    // a contract with `backdropAttributes`: eight floats, with position at byte 0, texture
    // coordinates at 8 and veil at 16.
    float x, y, u, v;
    float veil[4];
};

// The set and its array are static because a geometry keeps a reference to its attribute set and
// must not outlive it.
const QSGGeometry::AttributeSet& backdropAttributes()
{
    static const QSGGeometry::Attribute attributes[] = {
        QSGGeometry::Attribute::createWithAttributeType(0, 2, QSGGeometry::FloatType, QSGGeometry::PositionAttribute),
        QSGGeometry::Attribute::createWithAttributeType(1, 2, QSGGeometry::FloatType, QSGGeometry::TexCoordAttribute),
        QSGGeometry::Attribute::createWithAttributeType(2, 4, QSGGeometry::FloatType, QSGGeometry::ColorAttribute),
    };
    static const QSGGeometry::AttributeSet set = {3, sizeof(BackdropVertex), attributes};
    return set;
}

// Carries what the shader needs beyond the vertices. The scene graph compares materials to decide
// what may be drawn together, so a new field that changes the look also belongs in `compare`.
class BackdropMaterial final : public QSGMaterial {
public:
    QSGMaterialType* type() const override
    {
        // The address of this static is the type's identity: nodes of this material share one
        // shader because they return the same pointer.
        static QSGMaterialType type;
        return &type;
    }
    QSGMaterialShader* createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial* other) const override
    {
        // The scene graph compares materials of equal `type()`, which is what makes this cast
        // valid.
        const auto* o = static_cast<const BackdropMaterial*>(other);
        if (texture != o->texture)
            return texture < o->texture ? -1 : 1;
        return std::memcmp(canvas, o->canvas, sizeof canvas);
    }

    // Owned by the node.
    QSGTexture* texture = nullptr;
    // Red, green, blue and alpha. Alpha stays 1, since the pass is drawn without blending.
    float canvas[4] = {0, 0, 0, 1};
};

// Feeds the compiled shader pair. The byte offsets and the sampler binding used below have to
// match the declarations in the shader sources.
class BackdropShader final : public QSGMaterialShader {
public:
    BackdropShader()
    {
        setShaderFileName(VertexStage, QStringLiteral(":/velmora/shader_views/shaders/shader_backdrop.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/velmora/shader_views/shaders/shader_backdrop.frag.qsb"));
    }

    // The uniform block: the matrix (0), the opacity (64) and the canvas colour (80).
    bool updateUniformData(RenderState& state, QSGMaterial* newMaterial, QSGMaterial*) override
    {
        QByteArray* buffer = state.uniformData();
        Q_ASSERT(buffer->size() >= 96);
        if (state.isMatrixDirty())
            std::memcpy(buffer->data(), state.combinedMatrix().constData(), 64);
        // The opacity takes bytes 64 to 67. A four-float vector must start on a multiple of 16, so
        // bytes 68 to 79 stay unused and the colour begins at 80, ending at 96.
        if (state.isOpacityDirty()) {
            const float opacity = state.opacity();
            std::memcpy(buffer->data() + 64, &opacity, 4);
        }
        // The render state has no dirty flag for the canvas colour, so it is copied on each call,
        // and the result is true to have the block uploaded.
        std::memcpy(buffer->data() + 80, static_cast<BackdropMaterial*>(newMaterial)->canvas, 16);
        return true;
    }

    void updateSampledImage(RenderState& state, int binding, QSGTexture** texture, QSGMaterial* newMaterial,
                            QSGMaterial*) override
    {
        if (binding != 1)
            return;
        // The pending upload has to be committed here, before the draw, or the picture's pixels
        // would not have reached the graphics device.
        QSGTexture* picture = static_cast<BackdropMaterial*>(newMaterial)->texture;
        if (picture)
            picture->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
        *texture = picture;
    }
};

QSGMaterialShader* BackdropMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new BackdropShader;
}

// Holds its geometry and material as members. The node's ownership flags are left unset, so the
// base class does not try to delete them.
class BackdropNode final : public QSGGeometryNode {
public:
    BackdropNode() : m_geometry(backdropAttributes(), 0)
    {
        m_geometry.setDrawingMode(QSGGeometry::DrawTriangleStrip);
        setGeometry(&m_geometry);
        setMaterial(&m_material);
    }
    ~BackdropNode() override { delete m_material.texture; }

    void setTexture(QSGTexture* texture)
    {
        // The node takes ownership and frees the texture it replaces. The argument must not be
        // null, as the next line uses it.
        delete std::exchange(m_material.texture, texture);
        texture->setFiltering(QSGTexture::Linear);
        markDirty(DirtyMaterial);
    }

    // Rebuilds the strip for the given rectangle. Call it after `setTexture`, because the texture
    // coordinates come from the current texture.
    void update(const QRectF& rect, const AtmosphereBackdrop& backdrop)
    {
        float canvas[4] = {backdrop.color[0], backdrop.color[1], backdrop.color[2], 1};
        if (std::memcmp(canvas, m_material.canvas, sizeof canvas) != 0) {
            std::memcpy(m_material.canvas, canvas, sizeof canvas);
            markDirty(DirtyMaterial);
        }
        // The top and bottom edges and every stop between them, in order of height; a stop that
        // shares its height with another makes a row of no height, where the veil steps.
        std::vector<std::pair<float, std::array<float, 4>>> rows{{0.0f, atmosphereVeilAt(backdrop, 0.0f)}};
        // Stops outside 0..1 get no row of their own; `atmosphereVeilAt` supplies the colours at
        // the two edges. The strip therefore has two to seven rows, that is 4 to 14 vertices.
        for (int i = 0; i < 5; ++i) {
            const float at = backdrop.veilAt[i];
            if (at >= 0 && at <= 1)
                rows.push_back({at, {backdrop.veilColor[i][0], backdrop.veilColor[i][1], backdrop.veilColor[i][2],
                                     backdrop.veilColor[i][3]}});
        }
        rows.push_back({1.0f, atmosphereVeilAt(backdrop, 1.0f)});
        // The sort must be stable: a stop at 0 stays after the top edge's row, a stop at 1 before
        // the bottom edge's, and stops of equal height keep their given order, which fixes the
        // direction of a step.
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // The picture may fill just a part of its texture, so the coordinates run over that part
        // instead of assuming 0..1.
        const QRectF source = m_material.texture ? m_material.texture->normalizedTextureSubRect() : QRectF(0, 0, 1, 1);
        if (m_geometry.vertexCount() != int(rows.size() * 2))
            m_geometry.allocate(int(rows.size() * 2));
        auto* vertex = static_cast<BackdropVertex*>(m_geometry.vertexData());
        // Two vertices a row, left then right, as a triangle strip expects. With a rectangle from
        // 0 to 800 and a stop at 0.25, the row lies at y = 200 and, for a full texture, v = 0.25.
        for (const auto& [at, veil] : rows) {
            const float y = float(rect.top() + at * rect.height());
            const float v = float(source.top() + at * source.height());
            *vertex++ = {float(rect.left()), y, float(source.left()), v, {veil[0], veil[1], veil[2], veil[3]}};
            *vertex++ = {float(rect.right()), y, float(source.right()), v, {veil[0], veil[1], veil[2], veil[3]}};
        }
        markDirty(DirtyGeometry);
    }

private:
    QSGGeometry m_geometry;
    BackdropMaterial m_material;
};

} // namespace

// The override wins both ways: true keeps the effect active in a minimised window, false stops it
// in a visible one.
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

// A refresh rate of 0 is what the caller passes when there is no screen.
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

// The presentation is missing if the renderer never came on screen.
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

// An undefined or null value clears the override, which differs from false: cleared lets the
// window decide, false forces the effect to be inactive.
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

// The old connection is dropped first, so a replaced observer no longer moves the pointer. Reports
// are forwarded with the view's size at that moment, and are ignored while the view is off screen.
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

// Besides the repaint, this can change `drawsBackdrop`, in which case `updatePaintNode` swaps the
// kind of node.
void VelmoraShaderLibraryRenderer::setBackdropOffered(bool offered)
{
    if (m_backdropOffered == offered)
        return;
    m_backdropOffered = offered;
    emit backdropChanged();
    update();
}

void VelmoraShaderLibraryRenderer::setBackdropColor(const QColor& color)
{
    if (m_backdropColor == color)
        return;
    m_backdropColor = color;
    emit backdropChanged();
    update();
}

void VelmoraShaderLibraryRenderer::setVeilStops(const QVariantList& stops)
{
    if (m_veilStops == stops)
        return;
    m_veilStops = stops;
    emit backdropChanged();
    update();
}

bool VelmoraShaderLibraryRenderer::drawsBackdrop() const
{
    // The software scene graph draws no shader of ours.
    return m_backdropOffered && window() && !atmosphereSceneIsSoftware(window());
}

// Without a window the three states stay false, so the result is inactive unless an override says
// otherwise.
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
    // Filled by position. Several members are bools, so reordering the policy's fields would still
    // compile here and swap their meanings.
    return {active(), m_reduceMotion, m_animationEnabled, m_speed, m_pointerEnabled};
}

QColor VelmoraShaderLibraryRenderer::noticeColor() { return QColor::fromRgbF(0.16f, 0.17f, 0.19f, 0.82f); }
QColor VelmoraShaderLibraryRenderer::noticeTextColor() { return QColor::fromRgbF(1, 1, 1, 0.92f); }

std::optional<QString> VelmoraShaderLibraryRenderer::noticeTextValue() const
{
    return velmoraShaderNoticeText(m_presentation && m_presentation->hasError(), hasImage());
}

// Measures the notice for its box. For a view 200 wide the text gets 200 - 4 * 8 = 168; adding the
// inner insets makes the box at most 184, which leaves 8 on either side. In a view narrower than
// 32 the available width is held at 0.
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
    // The height of 1e6 stands for no limit; the cap of three lines is applied afterwards.
    // Rounding up keeps fractions of a pixel from clipping the text.
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, available, 1e6), Qt::TextWordWrap, *text);
    const double height = std::min(bounds.height(), metrics.lineSpacing() * noticeLineCount());
    return {std::ceil(std::min(bounds.width(), available)), std::ceil(height)};
}

// Derives the overrides and the policy's inputs from the profile text and the effect. The new
// values are stored before any signal goes out, so a handler reads them and not the old ones.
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
    // Sent even if the overrides are the same, because `effectID` and `profileText` notify through
    // this signal too.
    emit this->configurationChanged();
    if (policyChanged)
        policyMayHaveChanged();
    // The load task is keyed by the effect and its overrides: anything else changes no bundle.
    const std::pair<QString, QString> configuration{m_effectID, m_overridesJSON};
    // A change of speed from 1 to 1.5 goes through the policy above and loads nothing, while a
    // changed control value alters the overrides and loads again. Off screen nothing is loaded;
    // `appear` does it later.
    if (m_onScreen && m_loadedConfiguration != configuration) {
        m_loadedConfiguration = configuration;
        m_presentation->load(m_effectID, m_overridesJSON);
    }
    Q_UNUSED(configurationChanged);
}

// Turns the two conditions, having a window and being visible, into one transition, so `appear`
// and `disappear` alternate however often this is called.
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
    // The policy is recorded as applied before it is handed over, so the call to
    // `policyMayHaveChanged` at the end finds no difference and is left with starting the timer.
    const VelmoraShaderLibraryPolicy now = policy();
    m_appliedPolicy = now;
    m_presentation->appear(now);
    // Size and policy go in before the load, so they are known when it begins.
    m_presentation->updateSize(size());
    m_loadedConfiguration = std::pair{m_effectID, m_overridesJSON};
    m_presentation->load(m_effectID, m_overridesJSON);
    policyMayHaveChanged();
}

// Stops the work but keeps the presentation and the last image, so that image can be drawn at once
// on return. With `m_onScreen` false, the final call stops the timer.
void VelmoraShaderLibraryRenderer::disappear()
{
    m_onScreen = false;
    m_loadedConfiguration.reset();
    if (m_presentation)
        m_presentation->stop();
    policyMayHaveChanged();
}

// The one place that applies a changed policy and runs the timer; call it after changing anything
// `policy` reads. Repeated calls are harmless to the presentation, which hears of a policy only
// when a field differs.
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
    // Acting on a difference alone keeps a running timer from being restarted, which would put off
    // its next tick.
    if (runs != m_timer.isActive()) {
        if (runs) {
            const QScreen* screen = window() ? window()->screen() : nullptr;
            m_timer.start(velmoraShaderTimelineInterval(screen ? screen->refreshRate() : 0,
                                                        atmosphereSceneRasterisesInSoftware(window())));
            // The first frame is asked for now instead of after a full interval.
            tick();
        } else {
            m_timer.stop();
        }
    }
    emit policyChanged();
}

// The observer is polled before the presentation moves on, so a report made during the poll counts
// for this frame.
void VelmoraShaderLibraryRenderer::tick()
{
    if (!m_presentation || !m_onScreen)
        return;
    if (m_pointerObserver)
        m_pointerObserver->poll();
    m_presentation->tick(SystemClock::shared().nowSecondsSinceEpoch());
}

// Once an image has been shown, `hasImage` stays true, since a null one is then dropped. This is
// what lets a later failure say that the previous background is still shown.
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
    // The notice's wording depends on whether there is an image, so the first one changes it.
    if (hadImage != hasImage())
        emit noticeChanged();
    update();
}

// Replaces the connections to the former window, whose changes would otherwise still reach this
// item. A null window just clears them. The handlers take no values: `active` reads the window's
// state afresh.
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
        // The window is null when the item leaves its scene.
        watchWindow(value.window);
        // A texture belongs to the window it was created for, so the picture must be uploaded
        // again.
        m_textureStale = true;
        // `drawsBackdrop` depends on the window's kind of scene graph.
        emit backdropChanged();
        onScreenChanged();
        // `onScreenChanged` returns early if the view's state is the same, as for a hidden item,
        // yet the new window may still change `active`.
        policyMayHaveChanged();
    } else if (change == ItemVisibleHasChanged) {
        onScreenChanged();
    }
}

void VelmoraShaderLibraryRenderer::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move changes neither the picture's size nor the notice's wrapping.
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

// Runs in the scene graph's synchronisation step, while the main thread is blocked when rendering
// has its own thread, so members can be read here without a lock.
QSGNode* VelmoraShaderLibraryRenderer::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    // One node for as long as the backdrop is drawn or not: the latest image (a clear pixel before
    // the first), alone or with the page's backdrop.
    const bool withBackdrop = drawsBackdrop();
    // The kind of node must be settled before the static casts below, which rely on it.
    if (old && (dynamic_cast<BackdropNode*>(old) != nullptr) != withBackdrop) {
        delete old;
        old = nullptr;
    }
    // A new node has no texture, so one is made even if the image has not changed.
    if (!old)
        m_textureStale = true;
    QSGTexture* texture = nullptr;
    if (m_textureStale) {
        QImage image = m_shownImage;
        // The clear pixel gives the node a valid texture from the start; with the backdrop, the
        // canvas and veil can thus be drawn before the first image arrives.
        if (image.isNull()) {
            image = QImage(1, 1, QImage::Format_RGBA8888_Premultiplied);
            image.fill(Qt::transparent);
        }
        // Uploading happens only for a stale texture; a resize or a new veil reuses the one the
        // node holds.
        texture = window()->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel);
        m_textureStale = false;
    }
    if (withBackdrop) {
        auto* node = static_cast<BackdropNode*>(old);
        if (!node)
            node = new BackdropNode;
        if (texture)
            node->setTexture(texture);
        node->update(boundingRect(), atmosphereBackdrop(m_backdropColor, m_veilStops));
        return node;
    }
    auto* node = static_cast<QSGSimpleTextureNode*>(old);
    if (!node) {
        node = new QSGSimpleTextureNode;
        // The node frees its texture when it is replaced or the node is deleted, as `BackdropNode`
        // does for its own.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
    }
    if (texture)
        node->setTexture(texture);
    node->setRect(boundingRect());
    return node;
}

} // namespace velmora

#include "moc_velmora_shader_library_renderer_view.cpp"
