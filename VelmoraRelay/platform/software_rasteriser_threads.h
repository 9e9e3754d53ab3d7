#pragma once

namespace velmora {

// The number of threads Mesa's software rasteriser (llvmpipe) draws with in this program, unless
// the user chose one through LP_NUM_THREADS.
//
// By default llvmpipe starts one rasteriser thread per core and hands each frame out to all of
// them in tiles. The program's frames are a window of flat layers and one soft background: a
// frame is a few milliseconds of pixels, and with a thread per core most of its processor time
// went to waking, handing out and waiting for the threads rather than to the pixels. One thread
// draws the same frames, pixel for pixel, in a fraction of that time, well within the background's
// frame interval.
inline constexpr int kSoftwareRasteriserThreads = 1;

// Sets LP_NUM_THREADS to kSoftwareRasteriserThreads when the environment does not name a number
// already. Only Mesa's software rasterisers read it (llvmpipe and the Vulkan one built on it);
// a hardware driver ignores it, so it is set whatever the driver turns out to be, which is known
// only once the driver has loaded. Mesa reads it once per display connection, which the
// application object may already open, so this is called first thing in main(), before the
// application object exists; the program's children inherit it.
// Returns whether it set the variable.
bool limitSoftwareRasteriserThreads();

// The LP_PERF options the program gives Mesa's software rasteriser unless the user named some.
// llvmpipe draws some 2D frames (blended quads with no depth test) on a "linear" path of its own
// instead of its tiled rasteriser. For the program's frames, a full-window soft background under
// translucent layers, that path costs more processor time than the tiled one; the tiled one draws
// them under a level off on average, more only at the edges of the sharpest rays and glyphs.
inline constexpr char kSoftwareRasteriserPerformanceOptions[] = "no_linear";

// Sets LP_PERF to kSoftwareRasteriserPerformanceOptions when the environment holds no LP_PERF at
// all: any value the user set, even an empty one, is theirs, whatever options it names. The same
// rules as for the thread count hold: only Mesa's software rasterisers read it, and it is read
// when the driver loads, so this is called first thing in main(). Returns whether it set it.
bool leaveOutSoftwareRasteriserLinearPath();

} // namespace velmora
