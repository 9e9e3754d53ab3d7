#pragma once

// The last answer of the renderer probe (openGlDrawsInSoftware), kept in the program's cache so
// that a window can be built for it before any OpenGL context exists. The answer is kept with a
// key naming what chooses the renderer (the windowing platform and display, the environment that
// steers Mesa and the GL vendor libraries, the graphics devices present); under another key it is
// not used, and the probe asks again once an animation starts.

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QString>

#include <optional>

namespace velmora {

class OpenGlRendererMemo {
public:
    explicit OpenGlRendererMemo(QString path);
    // The memo in the program's cache folder.
    static OpenGlRendererMemo standard();
    // What chooses this process's OpenGL renderer, as one text.
    static QString currentKey();

    // The answer kept for `key`; none when nothing is kept, the file cannot be read, or it was
    // kept for another key.
    std::optional<bool> recall(const QString& key) const;
    // Keeps `software` for `key`, replacing the file atomically; writes nothing when it holds that
    // answer already. False when it cannot be written.
    bool remember(const QString& key, bool software) const;

    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// Whether a window about to be built on scene graph `backend` (QQuickWindow::sceneGraphBackend())
// with graphics API `api` should leave out its depth buffer for 2D content: only on OpenGL, only
// when the renderer last probed for this display and driver rasterised on the processor. There the
// depth buffer is cleared and tested at every pixel of every frame and changes no pixel; anywhere
// else the scene graph keeps it (it lets a graphics processor draw opaque content front to back).
bool windowLeavesOutDepthBuffer(const QString& backend, QSGRendererInterface::GraphicsApi api,
                                std::optional<bool> rememberedSoftware);

// Applies that to `window` from the standard memo, before its scene graph starts.
void leaveOutDepthBufferWhereSoftwareRasterises(QQuickWindow& window);

} // namespace velmora
