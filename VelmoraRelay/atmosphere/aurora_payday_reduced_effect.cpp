#include "VelmoraRelay/atmosphere/aurora_payday_reduced_effect.h"

#include "VelmoraRelay/atmosphere/aurora_payday_parameters.h"
#include "VelmoraRelay/atmosphere/aurora_payday_surface.h"

#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <QVector2D>
#include <QVector4D>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace velmora {
namespace {

// One triangle over the whole target; the aurora's point coordinates run from the top left, and
// the first row of the texture is the one the scene graph shows at the item's top.
constexpr char kVertexBody[] = R"(
out vec2 texCoord;
void main()
{
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
    texCoord = corner;
}
)";

// The native surface's uniforms as plain uniforms, then the shared aurora, then the same call the
// colour effects make (opacity is the scene graph's, applied when the texture is drawn).
constexpr char kFragmentHead[] = R"(
in vec2 texCoord;
out vec4 fragColor;
uniform vec2 resolution;
uniform float time;
uniform float aspect;
uniform vec4 slot0;
uniform vec4 slot1;
uniform vec4 slot2;
uniform vec4 slot3;
uniform vec4 slot4;
uniform float balance;
uniform vec2 center;
uniform float height;
uniform float intensity;
uniform float rayDensity;
uniform float seed;
uniform float waviness;
uniform int usesPalette;
)";

constexpr char kFragmentMain[] = R"(
void main()
{
    fragColor = auroraColor(texCoord * resolution, resolution, time, aspect, usesPalette != 0,
                            slot0, slot1, slot2, slot3, slot4, balance, center, height, intensity,
                            rayDensity, seed, waviness);
}
)";

QByteArray versionLine(const QOpenGLContext& context)
{
    if (context.isOpenGLES())
        return QByteArrayLiteral("#version 300 es\nprecision highp float;\nprecision highp int;\n");
    return QByteArrayLiteral("#version 140\n");
}

QVector4D slotOf(const AuroraPaydayNativeUniforms& u, int index)
{
    const auto& s = u.colorSlots[index];
    return {s[0], s[1], s[2], s[3]};
}

// Lives on the render thread with the scene graph's node: the texture, the program that fills it,
// and the uniforms copied from the surface at the last synchronisation. The texture is filled just
// before the window's frame is recorded, so the frame shows what was synchronised into it.
class ReducedAuroraNode final : public QObject, public QSGSimpleTextureNode {
public:
    ReducedAuroraNode(QQuickWindow* window, AuroraPaydayReducedEffect* item)
        : m_window(window)
        , m_item(item)
    {
        connect(window, &QQuickWindow::beforeRendering, this, &ReducedAuroraNode::render, Qt::DirectConnection);
    }

    ~ReducedAuroraNode() override
    {
        delete texture();
        if (m_vao)
            m_vao->destroy();
    }

    // Called while the main thread waits: takes the picture to draw and keeps the texture at
    // `pixels`. Only a changed picture or size is drawn again.
    void synchronise(const AuroraPaydayNativeUniforms& uniforms, QSize pixels, const QRectF& rect)
    {
        if (!m_fbo || m_fbo->size() != pixels) {
            QSGTexture* old = texture();
            m_fbo = std::make_unique<QOpenGLFramebufferObject>(pixels);
            setTexture(QNativeInterface::QSGOpenGLTexture::fromNative(m_fbo->texture(), m_window, pixels,
                                                                       QQuickWindow::TextureHasAlphaChannel));
            delete old;
            m_pending = true;
        }
        setFiltering(QSGTexture::Linear);
        setRect(rect);
        if (m_pending || std::memcmp(&uniforms, &m_uniforms, sizeof uniforms) != 0) {
            m_uniforms = uniforms;
            m_pending = true;
            markDirty(QSGNode::DirtyMaterial);
        }
    }

private:
    bool build(QOpenGLContext& context)
    {
        QFile common(QStringLiteral(":/velmora/atmosphere/shaders/aurora_common.glsl"));
        if (!common.open(QIODevice::ReadOnly)) {
            qWarning("The aurora's shared shader is missing from the resources");
            return false;
        }
        const QByteArray version = versionLine(context);
        auto program = std::make_unique<QOpenGLShaderProgram>();
        if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, version + kVertexBody)
            || !program->addShaderFromSourceCode(QOpenGLShader::Fragment,
                                                 version + kFragmentHead + common.readAll() + kFragmentMain)
            || !program->link()) {
            qWarning("The reduced aurora's program does not build: %s", qPrintable(program->log()));
            return false;
        }
        m_program = std::move(program);
        // A core profile draws nothing without a vertex array object, even one without buffers.
        if (context.format().profile() == QSurfaceFormat::CoreProfile || context.isOpenGLES()) {
            m_vao = std::make_unique<QOpenGLVertexArrayObject>();
            m_vao->create();
        }
        return true;
    }

    void render()
    {
        if (!m_pending || !m_fbo || m_failed)
            return;
        m_pending = false;
        QOpenGLContext* context = QOpenGLContext::currentContext();
        if (!context)
            return;
        m_window->beginExternalCommands();
        QQuickOpenGLUtils::resetOpenGLState();
        if (m_program || build(*context)) {
            QOpenGLFunctions* gl = context->functions();
            m_fbo->bind();
            gl->glViewport(0, 0, m_fbo->width(), m_fbo->height());
            gl->glDisable(GL_BLEND);
            gl->glDisable(GL_DEPTH_TEST);
            gl->glDisable(GL_SCISSOR_TEST);
            gl->glDisable(GL_CULL_FACE);
            m_program->bind();
            const AuroraPaydayNativeUniforms& u = m_uniforms;
            m_program->setUniformValue("resolution", QVector2D(u.resolution[0], u.resolution[1]));
            m_program->setUniformValue("time", u.time);
            m_program->setUniformValue("aspect", u.aspect);
            m_program->setUniformValue("slot0", slotOf(u, 0));
            m_program->setUniformValue("slot1", slotOf(u, 1));
            m_program->setUniformValue("slot2", slotOf(u, 2));
            m_program->setUniformValue("slot3", slotOf(u, 3));
            m_program->setUniformValue("slot4", slotOf(u, 4));
            m_program->setUniformValue("balance", u.balance);
            m_program->setUniformValue("center", QVector2D(u.center[0], u.center[1]));
            m_program->setUniformValue("height", u.height);
            m_program->setUniformValue("intensity", u.intensity);
            m_program->setUniformValue("rayDensity", u.rayDensity);
            m_program->setUniformValue("seed", u.seed);
            m_program->setUniformValue("waviness", u.waviness);
            m_program->setUniformValue("usesPalette", GLint(u.usesPalette));
            if (m_vao)
                m_vao->bind();
            gl->glDrawArrays(GL_TRIANGLES, 0, 3);
            if (m_vao)
                m_vao->release();
            m_program->release();
            m_fbo->bindDefault();
        } else {
            // Without its program the effect would show nothing: the surface goes back to shading
            // every pixel with the scene graph's own colour effect.
            m_failed = true;
            QMetaObject::invokeMethod(
                m_item.data(),
                [item = m_item] {
                    if (item && item->surface())
                        item->surface()->setEffectResolutionScale(1.0);
                },
                Qt::QueuedConnection);
        }
        QQuickOpenGLUtils::resetOpenGLState();
        m_window->endExternalCommands();
    }

    QQuickWindow* m_window;
    QPointer<AuroraPaydayReducedEffect> m_item;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    std::unique_ptr<QOpenGLVertexArrayObject> m_vao;
    AuroraPaydayNativeUniforms m_uniforms{};
    bool m_pending = true;
    bool m_failed = false;
};

} // namespace

AuroraPaydayReducedEffect::AuroraPaydayReducedEffect(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

AuroraPaydayReducedEffect::~AuroraPaydayReducedEffect() = default;

void AuroraPaydayReducedEffect::setSurface(AuroraPaydaySurface* surface)
{
    if (m_surface == surface)
        return;
    for (const auto& c : std::as_const(m_surfaceConnections))
        disconnect(c);
    m_surfaceConnections.clear();
    m_surface = surface;
    if (surface) {
        // Every change of the picture is one redraw of the texture, in the frame that shows it.
        // A hidden effect asks for nothing.
        const auto redraw = [this] {
            if (isVisible())
                update();
        };
        m_surfaceConnections = {
            connect(surface, &AuroraPaydaySurface::effectTimeChanged, this, redraw),
            connect(surface, &AuroraPaydaySurface::effectChanged, this, redraw),
            connect(surface, &AuroraPaydaySurface::inputsChanged, this, redraw),
        };
    }
    emit surfaceChanged();
    update();
}

void AuroraPaydayReducedEffect::setResolutionScale(double scale)
{
    scale = std::clamp(std::isfinite(scale) ? scale : 1.0, 0.1, 1.0);
    if (m_resolutionScale == scale)
        return;
    m_resolutionScale = scale;
    emit resolutionScaleChanged();
    update();
}

QSize AuroraPaydayReducedEffect::textureSize(QSizeF devicePixels, double resolutionScale)
{
    return {std::max(1, int(std::ceil(devicePixels.width() * resolutionScale))),
            std::max(1, int(std::ceil(devicePixels.height() * resolutionScale)))};
}

void AuroraPaydayReducedEffect::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged && value.boolValue)
        update();
}

void AuroraPaydayReducedEffect::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode* AuroraPaydayReducedEffect::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    QQuickWindow* w = window();
    const bool openGl = w && w->rendererInterface()
        && w->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL;
    if (!openGl || !m_surface || width() <= 0 || height() <= 0) {
        delete old;
        return nullptr;
    }
    auto* node = static_cast<ReducedAuroraNode*>(old);
    if (!node)
        node = new ReducedAuroraNode(w, this);
    // The aurora is laid out in the item's points, as the colour effect lays it out; only the
    // number of pixels it is shaded at changes.
    node->synchronise(m_surface->nativeUniforms(size()),
                      textureSize(size() * w->effectiveDevicePixelRatio(), m_resolutionScale), boundingRect());
    return node;
}

} // namespace velmora

#include "moc_aurora_payday_reduced_effect.cpp"
