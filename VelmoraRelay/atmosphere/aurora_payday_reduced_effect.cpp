#include "VelmoraRelay/atmosphere/aurora_payday_reduced_effect.h"

#include "VelmoraRelay/atmosphere/aurora_payday_parameters.h"
#include "VelmoraRelay/atmosphere/atmosphere_surface_support.h"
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
#include <QVariantMap>
#include <QVector2D>
#include <QVector3D>
#include <QVector4D>

#include <algorithm>
#include <array>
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

// The native surface's uniforms as plain uniforms, then the shared aurora, then the colour
// effects' picture (opacity is the scene graph's, applied when the texture is drawn): in one pass,
// or with the curtains' edges of each column read from the first pass's row of texels.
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
uniform int drawsBackdrop;
uniform vec3 backdrop;
uniform float veilAt[5];
uniform float veilScale[4];
uniform vec4 veilColor[5];
#ifdef CURTAIN_BASES_FROM_TEXTURE
uniform sampler2D curtainBases;
#endif
)";

// The veil at `y` (0 at the top edge, 1 at the bottom), premultiplied: linear between its stops
// and held beyond the first and the last, as the scene graph draws a vertical gradient. The stops
// are in order of position and `veilScale` holds the reciprocal of each span (a very large number
// for a span of nothing), so each span moves the colour from its first stop to its second as `y`
// crosses it and leaves it as it is elsewhere: the same colour as picking the span `y` lies in,
// without a branch or an indexed read per texel.
constexpr char kFragmentMain[] = R"(
vec4 veilAtHeight(float y)
{
    vec4 veil = veilColor[0];
    for (int i = 0; i < 4; ++i)
        veil = mix(veil, veilColor[i + 1], clamp((y - veilAt[i]) * veilScale[i], 0.0, 1.0));
    return veil;
}

#ifdef CURTAIN_BASES_PASS
// One row of texels: the curtains' lower edges over each column of the picture.
void main()
{
    fragColor = vec4(auroraCurtainBases(texCoord.x * resolution.x, resolution, time, aspect, center, seed, waviness),
                     1.0);
}
#else
void main()
{
#ifdef CURTAIN_BASES_FROM_TEXTURE
    vec3 bases = texelFetch(curtainBases, ivec2(int(gl_FragCoord.x), 0), 0).rgb;
#else
    vec3 bases = auroraCurtainBases(texCoord.x * resolution.x, resolution, time, aspect, center, seed, waviness);
#endif
    vec4 aurora = auroraColorOverBases(texCoord * resolution, resolution, time, aspect, AURORA_USES_PALETTE,
                                       slot0, slot1, slot2, slot3, slot4, balance, center, height, intensity,
                                       rayDensity, seed, bases);
    if (drawsBackdrop != 0) {
        vec3 under = aurora.rgb + backdrop * (1.0 - aurora.a);
        vec4 veil = veilAtHeight(texCoord.y);
        fragColor = vec4(veil.rgb + under * (1.0 - veil.a), 1.0);
    } else {
        fragColor = aurora;
    }
}
#endif
)";

QByteArray versionLine(const QOpenGLContext& context)
{
    if (context.isOpenGLES())
        return QByteArrayLiteral("#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n");
    return QByteArrayLiteral("#version 140\n");
}

// The colour slot `index` as the programs read it: a palette's OKLCh colours in OKLab, converted
// once here instead of at every texel (the programs define AURORA_PALETTE_IN_OKLAB).
QVector4D slotOf(const AuroraPaydayNativeUniforms& u, int index)
{
    const auto& s = u.colorSlots[index];
    if (u.usesPalette == 0)
        return {s[0], s[1], s[2], s[3]};
    return {s[0], s[1] * std::cos(s[2]), s[1] * std::sin(s[2]), s[3]};
}

// The reciprocal of each span between two of the veil's stops; a span of nothing gets a number
// large enough to step at its position.
std::array<float, 4> veilScales(const AtmosphereBackdrop& b)
{
    std::array<float, 4> scales{};
    for (int i = 0; i < 4; ++i) {
        const float span = b.veilAt[i + 1] - b.veilAt[i];
        scales[std::size_t(i)] = span > 0 ? 1.0f / span : 1e30f;
    }
    return scales;
}

} // namespace

// The backdrop drawn with the aurora, as the render thread takes it: colours premultiplied.
using ReducedAuroraBackdrop = AtmosphereBackdrop;

namespace {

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
    // A texture that holds the whole backdrop is opaque and drawn without blending.
    void synchronise(const AuroraPaydayNativeUniforms& uniforms, const ReducedAuroraBackdrop& backdrop, QSize pixels,
                     const QRectF& rect)
    {
        const bool opaque = backdrop.drawn;
        if (!m_fbo || m_fbo->size() != pixels || opaque != m_opaque) {
            QSGTexture* old = texture();
            if (!m_fbo || m_fbo->size() != pixels)
                m_fbo = std::make_unique<QOpenGLFramebufferObject>(pixels);
            setTexture(QNativeInterface::QSGOpenGLTexture::fromNative(
                m_fbo->texture(), m_window, pixels,
                opaque ? QQuickWindow::CreateTextureOptions()
                   : QQuickWindow::CreateTextureOptions(QQuickWindow::TextureHasAlphaChannel)));
            delete old;
            // The node's texture materials do not blend at full opacity by themselves: the aurora
            // alone is translucent and blends over what is under it.
            material()->setFlag(QSGMaterial::Blending, !opaque);
            opaqueMaterial()->setFlag(QSGMaterial::Blending, !opaque);
            m_opaque = opaque;
            m_pending = true;
        }
        setFiltering(QSGTexture::Linear);
        setRect(rect);
        if (m_pending || std::memcmp(&uniforms, &m_uniforms, sizeof uniforms) != 0 || !(backdrop == m_backdrop)) {
            m_uniforms = uniforms;
            m_backdrop = backdrop;
            m_pending = true;
            markDirty(QSGNode::DirtyMaterial);
        }
    }

private:
    // A program of the aurora's fragment shader with `defines` (one of the passes, or none: the
    // whole aurora in one pass), or none when it does not build.
    std::unique_ptr<QOpenGLShaderProgram> program(QOpenGLContext& context, const QByteArray& defines)
    {
        const QByteArray version = versionLine(context);
        auto program = std::make_unique<QOpenGLShaderProgram>();
        if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, version + kVertexBody)
            || !program->addShaderFromSourceCode(QOpenGLShader::Fragment,
                                                 version + defines + QByteArrayLiteral("#define AURORA_PALETTE_IN_OKLAB\n")
                                                     + kFragmentHead + m_common + kFragmentMain)
            || !program->link()) {
            qWarning("The reduced aurora's program does not build: %s", qPrintable(program->log()));
            return nullptr;
        }
        return program;
    }

    // The define that chooses the palette's colours or the three colours: each program leaves out
    // the other's colours (a rasteriser that shades many texels at once would work out both where
    // the choice came with the uniforms).
    static QByteArray paletteDefine(bool palette)
    {
        return palette ? QByteArrayLiteral("#define AURORA_USES_PALETTE true\n")
                       : QByteArrayLiteral("#define AURORA_USES_PALETTE false\n");
    }

    // The aurora's program for the palette or for the three colours, built the first time a
    // picture in those colours is drawn: a style keeps to one of the two, and each program the
    // driver holds costs it megabytes. Where the program reading the curtains' edges from their
    // row does not build, the aurora goes back to one pass.
    QOpenGLShaderProgram* colourProgram(QOpenGLContext& context, bool palette)
    {
        if (!m_programs[palette]) {
            m_programs[palette] = program(context, m_colourDefines + paletteDefine(palette));
            if (!m_programs[palette] && m_basesProgram) {
                useOnePass();
                m_programs[palette] = program(context, paletteDefine(palette));
            }
        }
        return m_programs[palette].get();
    }

    // The aurora in one pass, where the curtains' edges cannot be kept in a texture: the colour
    // programs built so far read them from there, and are built again when next drawn.
    void useOnePass()
    {
        m_basesProgram.reset();
        m_basesTarget.reset();
        m_programs[false].reset();
        m_programs[true].reset();
        m_colourDefines.clear();
    }

    // Two passes where it can: the curtains' lower edges depend on the column alone, so a first
    // pass works them out once per column into a row of float texels, and the second reads them
    // for every texel of its column instead of working them out again.
    bool build(QOpenGLContext& context)
    {
        QFile common(QStringLiteral(":/velmora/atmosphere/shaders/aurora_common.glsl"));
        if (!common.open(QIODevice::ReadOnly)) {
            qWarning("The aurora's shared shader is missing from the resources");
            return false;
        }
        m_common = common.readAll();
        m_basesProgram = program(context, QByteArrayLiteral("#define CURTAIN_BASES_PASS\n"));
        m_colourDefines = m_basesProgram ? QByteArrayLiteral("#define CURTAIN_BASES_FROM_TEXTURE\n") : QByteArray();
        // A core profile draws nothing without a vertex array object, even one without buffers.
        if (context.format().profile() == QSurfaceFormat::CoreProfile || context.isOpenGLES()) {
            m_vao = std::make_unique<QOpenGLVertexArrayObject>();
            m_vao->create();
        }
        m_built = true;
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
        const bool built = m_built || build(*context);
        if (built && m_basesProgram && !curtainBasesTarget())
            useOnePass();
        if (QOpenGLShaderProgram* chosen = built ? colourProgram(*context, m_uniforms.usesPalette != 0) : nullptr) {
            QOpenGLShaderProgram& colours = *chosen;
            QOpenGLFunctions* gl = context->functions();
            gl->glDisable(GL_BLEND);
            gl->glDisable(GL_DEPTH_TEST);
            gl->glDisable(GL_SCISSOR_TEST);
            gl->glDisable(GL_CULL_FACE);
            if (m_vao)
                m_vao->bind();
            if (m_basesProgram) {
                m_basesTarget->bind();
                gl->glViewport(0, 0, m_basesTarget->width(), 1);
                m_basesProgram->bind();
                setUniforms(*m_basesProgram);
                gl->glDrawArrays(GL_TRIANGLES, 0, 3);
                m_basesProgram->release();
            }
            m_fbo->bind();
            gl->glViewport(0, 0, m_fbo->width(), m_fbo->height());
            colours.bind();
            setUniforms(colours);
            if (m_basesProgram) {
                gl->glActiveTexture(GL_TEXTURE0);
                gl->glBindTexture(GL_TEXTURE_2D, m_basesTarget->texture());
                colours.setUniformValue("curtainBases", 0);
            }
            gl->glDrawArrays(GL_TRIANGLES, 0, 3);
            if (m_basesProgram)
                gl->glBindTexture(GL_TEXTURE_2D, 0);
            colours.release();
            if (m_vao)
                m_vao->release();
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

    // The row of the curtains' edges, one texel per column of the picture, made when the picture's
    // width changes; none where the context cannot draw into float texels.
    QOpenGLFramebufferObject* curtainBasesTarget()
    {
        const QSize size(m_fbo->width(), 1);
        if (!m_basesTarget || m_basesTarget->size() != size) {
            m_basesTarget = std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::NoAttachment,
                                                                       GL_TEXTURE_2D, GL_RGBA32F);
            if (!m_basesTarget->isValid()) {
                m_basesTarget.reset();
                return nullptr;
            }
            // Read texel by texel: nothing is filtered.
            QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
            gl->glBindTexture(GL_TEXTURE_2D, m_basesTarget->texture());
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl->glBindTexture(GL_TEXTURE_2D, 0);
        }
        return m_basesTarget.get();
    }

    void setUniforms(QOpenGLShaderProgram& program)
    {
        const AuroraPaydayNativeUniforms& u = m_uniforms;
        program.setUniformValue("resolution", QVector2D(u.resolution[0], u.resolution[1]));
        program.setUniformValue("time", u.time);
        program.setUniformValue("aspect", u.aspect);
        program.setUniformValue("slot0", slotOf(u, 0));
        program.setUniformValue("slot1", slotOf(u, 1));
        program.setUniformValue("slot2", slotOf(u, 2));
        program.setUniformValue("slot3", slotOf(u, 3));
        program.setUniformValue("slot4", slotOf(u, 4));
        program.setUniformValue("balance", u.balance);
        program.setUniformValue("center", QVector2D(u.center[0], u.center[1]));
        program.setUniformValue("height", u.height);
        program.setUniformValue("intensity", u.intensity);
        program.setUniformValue("rayDensity", u.rayDensity);
        program.setUniformValue("seed", u.seed);
        program.setUniformValue("waviness", u.waviness);
        program.setUniformValue("usesPalette", GLint(u.usesPalette));
        const ReducedAuroraBackdrop& b = m_backdrop;
        program.setUniformValue("drawsBackdrop", GLint(b.drawn ? 1 : 0));
        program.setUniformValue("backdrop", QVector3D(b.color[0], b.color[1], b.color[2]));
        program.setUniformValueArray("veilAt", b.veilAt, 5, 1);
        const std::array<float, 4> scales = veilScales(b);
        program.setUniformValueArray("veilScale", scales.data(), 4, 1);
        program.setUniformValueArray("veilColor", &b.veilColor[0][0], 5, 4);
    }

    QQuickWindow* m_window;
    QPointer<AuroraPaydayReducedEffect> m_item;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
    QByteArray m_common;
    // What the colour programs define for the curtains' edges: read from their row, or none.
    QByteArray m_colourDefines;
    std::unique_ptr<QOpenGLShaderProgram> m_programs[2];
    std::unique_ptr<QOpenGLShaderProgram> m_basesProgram;
    std::unique_ptr<QOpenGLFramebufferObject> m_basesTarget;
    std::unique_ptr<QOpenGLVertexArrayObject> m_vao;
    AuroraPaydayNativeUniforms m_uniforms{};
    ReducedAuroraBackdrop m_backdrop;
    bool m_opaque = false;
    bool m_pending = true;
    bool m_built = false;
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

void AuroraPaydayReducedEffect::setDrawsBackdrop(bool draws)
{
    if (m_drawsBackdrop == draws)
        return;
    m_drawsBackdrop = draws;
    emit backdropChanged();
    update();
}

void AuroraPaydayReducedEffect::setBackdropColor(const QColor& color)
{
    if (m_backdropColor == color)
        return;
    m_backdropColor = color;
    emit backdropChanged();
    update();
}

void AuroraPaydayReducedEffect::setVeilStops(const QVariantList& stops)
{
    if (m_veilStops == stops)
        return;
    m_veilStops = stops;
    emit backdropChanged();
    update();
}

QSize AuroraPaydayReducedEffect::textureSize(QSizeF devicePixels, double resolutionScale)
{
    return {std::max(1, int(std::ceil(devicePixels.width() * resolutionScale))),
            std::max(1, int(std::ceil(devicePixels.height() * resolutionScale)))};
}

QSize AuroraPaydayReducedEffect::shadedTextureSize() const
{
    const QQuickWindow* w = window();
    const double ratio = w ? w->effectiveDevicePixelRatio() : 1.0;
    const bool software = m_surface && m_surface->softwareRasterised();
    const QSizeF pixels = size() * ratio;
    return textureSize(pixels, atmosphereShadingScale(m_resolutionScale, software, pixels));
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
    ReducedAuroraBackdrop backdrop;
    if (m_drawsBackdrop)
        backdrop = atmosphereBackdrop(m_backdropColor, m_veilStops);
    node->synchronise(m_surface->nativeUniforms(size()), backdrop, shadedTextureSize(), boundingRect());
    return node;
}

} // namespace velmora

#include "moc_aurora_payday_reduced_effect.cpp"
