#pragma once

namespace velmora {

// The side, in pixels, of the texture atlas Qt Quick packs the small images of a window into when
// it draws with the graphics hardware (OpenGL, Vulkan), unless the user sized the atlas.
//
// Qt sizes the atlas for the window, the next power of two of its width and height and at least
// 512 (1024x1024 for a 960x640 window, 4 MiB of texture), and makes the whole texture with the
// first image. The program's windows put only icons into it, a few kilobytes of pixels. An image
// larger than half the side gets a texture of its own, as do the images that no longer fit: they
// draw the same, in a batch of their own. The software scene graph has no atlas.
inline constexpr int kTextureAtlasSide = 256;

// Sets QSG_ATLAS_WIDTH and QSG_ATLAS_HEIGHT to kTextureAtlasSide when the environment holds none
// of the atlas's variables (those two and QSG_ATLAS_SIZE_LIMIT): any of them the user set, even an
// empty one, leaves the atlas to the user. Qt reads them when a window's graphics are made, so this
// is called in main(), before the application object exists; the program's children inherit them.
// Returns whether it set them.
bool keepTextureAtlasSmall();

} // namespace velmora
