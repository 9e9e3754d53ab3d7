#pragma once

// What the background surfaces that draw themselves share: whether their window can show them,
// whether its scene graph draws shaders at all, how often they draw, and a quad whose material
// copies one uniform block of the surface's own, followed by the scene graph's matrix and opacity.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMetaObject>
#include <QQuickWindow>
#include <QRectF>
#include <QSizeF>
#include <QSGGeometryNode>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QVariantList>

#include <array>

#include <chrono>
#include <cstring>
#include <functional>

namespace velmora {

// True without a window or scene graph, and for the software scene graph, which draws no shader.
bool atmosphereSceneIsSoftware(const QQuickWindow* window);
// The window is shown, exposed and not minimised.
bool atmosphereWindowShown(const QQuickWindow* window);
// Calls `changed` on `receiver` whenever the window is shown, hidden, minimised or activated.
QList<QMetaObject::Connection> watchAtmosphereWindow(QQuickWindow* window, QObject* receiver,
                                                     std::function<void()> changed);

// The animated backgrounds draw at most 30 frames a second; 15 where the processor rasterises
// every frame of the window (each frame redraws the whole window, its text and its cards, not only
// the background). Their motion is slow and soft, so half the frames still read as continuous.
inline constexpr double kAtmosphereFramesPerSecond = 30;
inline constexpr double kAtmosphereSoftwareFramesPerSecond = 15;
// The time between two frames of an animated background on a display of `displayRefreshRate`
// frames a second (60 when unknown): never less than 1/30 s (1/15 s when `softwareRasterised`),
// nor than one refresh, whole milliseconds rounded up.
std::chrono::milliseconds atmosphereFrameInterval(double displayRefreshRate, bool softwareRasterised);

// Where the processor rasterises the window, an aurora shaded into a smaller texture and stretched
// (a reduced colour effect) is shaded at fewer pixels than asked: there its shading is most of a
// frame's work. The curtains are broad and soft, and what keeps their look is the number of texels
// across them, not the share of the window: the texture keeps about the texels of a 960 by 640
// window shaded at a quarter (240 by 160), and never less than a quarter of the device pixels on
// each side of a larger window.
inline constexpr double kAtmosphereSoftwareShadingTexels = 240.0 * 160.0;
inline constexpr double kAtmosphereSoftwareShadingScale = 0.25;
// The share of the device pixels on each side a reduced colour effect over `devicePixels` asked
// for `requested` is shaded at: `requested`; when `softwareRasterised`, no more than the share
// that gives kAtmosphereSoftwareShadingTexels, and never below kAtmosphereSoftwareShadingScale.
double atmosphereShadingScale(double requested, bool softwareRasterised, QSizeF devicePixels);

// Whether an OpenGL renderer of that name (GL_RENDERER) rasterises on the processor: Mesa's
// llvmpipe, softpipe and swrast, SwiftShader.
bool openGlRendererIsSoftware(QByteArrayView rendererName);
// Whether OpenGL in this process rasterises on the processor. Asked once, of a context of its own
// made on the first call; main thread only. False when no context can be made. The answer is kept
// in the renderer memo (opengl_renderer_memo.h) for the windows of the next start.
bool openGlDrawsInSoftware();
// The window's scene graph draws with OpenGL rasterised on the processor.
bool atmosphereSceneRasterisesInSoftware(const QQuickWindow* window);

// The page's backdrop where a background draws it with itself: the opaque canvas colour under the
// background and the vertical veil over it, colours premultiplied. The veil has five stops from the
// top edge (0) to the bottom edge (1); between two stops it is linear, above the first and below
// the last it holds that stop's colour.
struct AtmosphereBackdrop {
    bool drawn = false;
    float color[3] = {0, 0, 0};
    float veilAt[5] = {0, 0, 0, 0, 0};
    float veilColor[5][4] = {};
    bool operator==(const AtmosphereBackdrop&) const = default;
};
// The backdrop of `canvas` and the page's veil stops (maps {position, color} as the page's gradient
// takes them), in the gradient's order of position: fewer than five stops hold the last one to the
// bottom edge; none is no veil.
AtmosphereBackdrop atmosphereBackdrop(const QColor& canvas, const QVariantList& veilStops);
// The veil's premultiplied colour at `y` (0 at the top edge, 1 at the bottom).
std::array<float, 4> atmosphereVeilAt(const AtmosphereBackdrop& backdrop, float y);

// A material whose shader (the `.qsb` files named by `Shaders::vertex` and `Shaders::fragment`)
// reads `Block` first, then the matrix and the opacity.
template <class Block, class Shaders>
class AtmosphereBlockMaterial final : public QSGMaterial {
public:
    static constexpr int kMatrixOffset = sizeof(Block);
    static constexpr int kOpacityOffset = kMatrixOffset + 64;

    AtmosphereBlockMaterial() { setFlag(Blending); }
    QSGMaterialType* type() const override
    {
        static QSGMaterialType type;
        return &type;
    }
    QSGMaterialShader* createShader(QSGRendererInterface::RenderMode) const override { return new Shader; }
    int compare(const QSGMaterial* other) const override
    {
        return std::memcmp(&block, &static_cast<const AtmosphereBlockMaterial*>(other)->block, sizeof block);
    }

    Block block{};

private:
    class Shader final : public QSGMaterialShader {
    public:
        Shader()
        {
            setShaderFileName(VertexStage, QString::fromLatin1(Shaders::vertex));
            setShaderFileName(FragmentStage, QString::fromLatin1(Shaders::fragment));
        }

        bool updateUniformData(RenderState& state, QSGMaterial* newMaterial, QSGMaterial*) override
        {
            QByteArray* buffer = state.uniformData();
            Q_ASSERT(buffer->size() >= kOpacityOffset + 4);
            const auto* material = static_cast<AtmosphereBlockMaterial*>(newMaterial);
            std::memcpy(buffer->data(), &material->block, sizeof material->block);
            if (state.isMatrixDirty())
                std::memcpy(buffer->data() + kMatrixOffset, state.combinedMatrix().constData(), 64);
            if (state.isOpacityDirty()) {
                const float opacity = state.opacity();
                std::memcpy(buffer->data() + kOpacityOffset, &opacity, 4);
            }
            return true;
        }
    };
};

// The quad over `rect` drawn with `block`: `old` reused (or made), its geometry and block updated.
template <class Material, class Block>
QSGNode* atmosphereBlockQuad(QSGNode* old, const QRectF& rect, const Block& block)
{
    auto* node = static_cast<QSGGeometryNode*>(old);
    if (!node) {
        node = new QSGGeometryNode;
        node->setGeometry(new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4));
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new Material);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    QSGGeometry::updateTexturedRectGeometry(node->geometry(), rect, QRectF(0, 0, 1, 1));
    node->markDirty(QSGNode::DirtyGeometry);
    static_cast<Material*>(node->material())->block = block;
    node->markDirty(QSGNode::DirtyMaterial);
    return node;
}

} // namespace velmora
