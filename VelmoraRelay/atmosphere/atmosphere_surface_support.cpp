/*
 * Answers what a background surface must know of its window and graphics, and prepares the
 * backdrop that a background draws along with itself. The window checks decide whether and how
 * often to draw: the frame interval and the shading scale take a flag for rasterising on the
 * processor, which comes from asking OpenGL for its renderer's name once per process. The backdrop
 * is a fixed table of five sorted stops, filled by `atmosphereBackdrop()` and read by
 * `atmosphereVeilAt()`, which relies on that order.
 */
#include "VelmoraRelay/atmosphere/atmosphere_surface_support.h"

#include "VelmoraRelay/atmosphere/opengl_renderer_memo.h"

#include <QColor>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSGRendererInterface>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace velmora {

AtmosphereBackdrop atmosphereBackdrop(const QColor& canvas, const QVariantList& veilStops)
{
    AtmosphereBackdrop backdrop;
    backdrop.drawn = true;
    const QColor rgb = canvas.toRgb();
    backdrop.color[0] = float(rgb.redF());
    backdrop.color[1] = float(rgb.greenF());
    backdrop.color[2] = float(rgb.blueF());
    int count = 0;
    for (const QVariant& entry : veilStops) {
        // The first five entries of the list count, before any sorting; later ones are ignored
        // even if they lie higher up.
        if (count == 5)
            break;
        const QVariantMap stop = entry.toMap();
        const QColor c = stop.value(QStringLiteral("color")).value<QColor>().toRgb();
        const double position = stop.value(QStringLiteral("position")).toDouble();
        // NaN would break the ordering comparisons below, so a position that is not finite counts
        // as the top edge.
        const float at = float(std::isfinite(position) ? position : 0.0);
        const float alpha = float(std::clamp(c.alphaF(), 0.0f, 1.0f));
        // In order of position as the page's gradient orders its stops: each goes before the first
        // one already placed that is not lower, so of stops at one position the last comes first.
        int slot = 0;
        while (slot < count && backdrop.veilAt[slot] < at)
            ++slot;
        // Shifts from the back, so that no stop is overwritten before it has been copied. With
        // stops at 0 and 0.5 placed, another at 0.5 takes slot 1 and the older one moves to slot
        // 2.
        for (int i = count; i > slot; --i) {
            backdrop.veilAt[i] = backdrop.veilAt[i - 1];
            std::copy(std::begin(backdrop.veilColor[i - 1]), std::end(backdrop.veilColor[i - 1]),
                      std::begin(backdrop.veilColor[i]));
        }
        backdrop.veilAt[slot] = at;
        backdrop.veilColor[slot][0] = float(c.redF()) * alpha;
        backdrop.veilColor[slot][1] = float(c.greenF()) * alpha;
        backdrop.veilColor[slot][2] = float(c.blueF()) * alpha;
        backdrop.veilColor[slot][3] = alpha;
        ++count;
    }
    // Unused slots repeat the last colour at the bottom edge or lower: stops at 0 and 0.8 are
    // followed by three at 1 with the colour of 0.8. Without any stop the colours stay zero, which
    // is transparent.
    for (int i = count; i < 5; ++i) {
        backdrop.veilAt[i] = count ? std::max(backdrop.veilAt[count - 1], 1.0f) : 1.0f;
        std::copy(std::begin(backdrop.veilColor[std::max(count - 1, 0)]),
                  std::end(backdrop.veilColor[std::max(count - 1, 0)]), std::begin(backdrop.veilColor[i]));
    }
    return backdrop;
}

// Finds the first stop at or below `y` and blends from the one before it. With stops at 0.2 and
// 0.6, `y` = 0.3 takes a quarter of the way.
std::array<float, 4> atmosphereVeilAt(const AtmosphereBackdrop& b, float y)
{
    const auto colour = [&b](int i) {
        return std::array<float, 4>{b.veilColor[i][0], b.veilColor[i][1], b.veilColor[i][2], b.veilColor[i][3]};
    };
    if (y <= b.veilAt[0])
        return colour(0);
    for (int i = 0; i < 4; ++i) {
        if (y <= b.veilAt[i + 1]) {
            const float span = b.veilAt[i + 1] - b.veilAt[i];
            if (!(span > 0))
                return colour(i + 1);
            const float t = (y - b.veilAt[i]) / span;
            std::array<float, 4> out;
            for (int k = 0; k < 4; ++k)
                out[k] = b.veilColor[i][k] + (b.veilColor[i + 1][k] - b.veilColor[i][k]) * t;
            return out;
        }
    }
    return colour(4);
}

bool atmosphereSceneIsSoftware(const QQuickWindow* window)
{
    return !window || !window->rendererInterface()
           || window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
}

bool atmosphereWindowShown(const QQuickWindow* window)
{
    return window && window->isVisible() && window->isExposed() && window->visibility() != QWindow::Minimized;
}

std::chrono::milliseconds atmosphereFrameInterval(double displayRefreshRate, bool softwareRasterised)
{
    // Rates of 1 or less, or not finite, count as unknown.
    const double rate = std::isfinite(displayRefreshRate) && displayRefreshRate > 1 ? displayRefreshRate : 60.0;
    const double cap = softwareRasterised ? kAtmosphereSoftwareFramesPerSecond : kAtmosphereFramesPerSecond;
    const double seconds = std::max(1.0 / rate, 1.0 / cap);
    // At 60 Hz the cap gives 33.3 ms, so 34, or 67 in software; a 20 Hz display gets 50. Rounding
    // down to 33 would exceed 30 frames a second.
    return std::chrono::milliseconds(qint64(std::ceil(seconds * 1000.0)));
}

double atmosphereShadingScale(double requested, bool softwareRasterised, QSizeF devicePixels)
{
    const double pixels = devicePixels.width() * devicePixels.height();
    // Also true for an empty or NaN size, which keeps the division below from zero.
    if (!softwareRasterised || !(pixels > 0))
        return requested;
    // The root turns a share of the area into a share of each side: 480 by 320 pixels are four
    // times the texel budget, so each side is shaded at 0.5.
    const double budget = std::sqrt(kAtmosphereSoftwareShadingTexels / pixels);
    return std::min(requested, std::max(budget, kAtmosphereSoftwareShadingScale));
}

bool openGlRendererIsSoftware(QByteArrayView rendererName)
{
    // Names carry more than the driver, such as versions, so the lower-cased name is searched for
    // each entry; new entries must be lower case.
    const QByteArray name = rendererName.toByteArray().toLower();
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"}) {
        if (name.contains(software))
            return true;
    }
    return false;
}

bool openGlDrawsInSoftware()
{
    static const bool software = [] {
        QOpenGLContext context;
        // A failure here or below is this process's answer too, since the static is set only once,
        // but it is not written to the memo.
        if (!context.create())
            return false;
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        if (!surface.isValid() || !context.makeCurrent(&surface))
            return false;
        const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
        const bool result = name && openGlRendererIsSoftware(QByteArrayView(name));
        // Released before the surface and the context go out of scope; the calling thread is left
        // with no current context.
        context.doneCurrent();
        // The next start builds its windows for this answer before any context exists.
        if (name)
            OpenGlRendererMemo::standard().remember(OpenGlRendererMemo::currentKey(), result);
        return result;
    }();
    return software;
}

// The costly question comes last: its first call makes a context, which a window on another
// graphics API never needs.
bool atmosphereSceneRasterisesInSoftware(const QQuickWindow* window)
{
    return window && window->rendererInterface()
           && window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL && openGlDrawsInSoftware();
}

// With `receiver` as the context object, the connections end when it is destroyed, so `changed`
// may capture it.
QList<QMetaObject::Connection> watchAtmosphereWindow(QQuickWindow* window, QObject* receiver,
                                                     std::function<void()> changed)
{
    if (!window)
        return {};
    return {QObject::connect(window, &QWindow::visibleChanged, receiver, changed),
            QObject::connect(window, &QWindow::visibilityChanged, receiver, changed),
            QObject::connect(window, &QWindow::activeChanged, receiver, changed)};
}

} // namespace velmora
