#pragma once

#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QStringView>

#include <functional>
#include <memory>

namespace velmora {

// Symbol images drawn once per (name, size, colour) and handed out again: images are implicitly
// shared, so every page and card showing one symbol holds the one copy. Bounded by the bytes the
// images take (the least recently used go first); safe to use from any thread, as image providers
// may be asked off the main thread.
class VelmoraSymbolImageCache {
public:
    using Renderer = std::function<QImage(QStringView systemName, QSize size, const QColor& color)>;

    explicit VelmoraSymbolImageCache(Renderer renderer = velmora_symbol_image::render,
                                     qsizetype capacityBytes = kDefaultCapacityBytes);
    ~VelmoraSymbolImageCache();
    VelmoraSymbolImageCache(const VelmoraSymbolImageCache&) = delete;
    VelmoraSymbolImageCache& operator=(const VelmoraSymbolImageCache&) = delete;

    // The symbol's image, drawn by the renderer only when no image of this name, size and colour
    // is kept. An unmapped name gives an empty image without asking the renderer.
    QImage image(QStringView systemName, QSize size, const QColor& color);

    // The cache the views share.
    static const std::shared_ptr<VelmoraSymbolImageCache>& shared();

    // About 1,700 icons of 24 by 24.
    static constexpr qsizetype kDefaultCapacityBytes = 4 * 1024 * 1024;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace velmora
