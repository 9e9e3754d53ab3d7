#pragma once

#include <optional>

namespace velmora {

// The number of threads Mesa's software rasteriser (llvmpipe) draws with in this program, unless
// the user chose one through LP_NUM_THREADS.
//
// By default llvmpipe starts one rasteriser thread per core and hands each frame out to all of
// them in tiles. The program's frames are a window of flat layers and one soft background: a
// frame is a few milliseconds of pixels, and with a thread per core most of its processor time
// went to waking, handing out and waiting for the threads rather than to the pixels. One thread
// draws the same frames, pixel for pixel, in a fraction of that time, well within the background's
// frame interval, for a window up to about 1920x1200 pixels. A larger window needs more: at
// 2560x1440 one thread falls behind the background's frame rate and two keep it, and above about
// 2560x1600 the program leaves the count to Mesa.
//
// Mesa reads the count once, when the first OpenGL context is made, which is in the application
// object's constructor, so it cannot follow the window: it is chosen for the largest window the
// display can hold, the size of its largest screen.
inline constexpr int kSoftwareRasteriserThreads = 1;
// The largest screens, in pixels, that one and two threads draw in time.
inline constexpr long long kOneSoftwareRasteriserThreadPixels = 1920LL * 1200;
inline constexpr long long kTwoSoftwareRasteriserThreadsPixels = 2560LL * 1600;

// The count to put into LP_NUM_THREADS, given what the environment holds there (`userValue`,
// null when it is unset) and the pixels of the display's largest screen (none when unknown: no X
// display, or another platform). Empty when the variable is to be left as it is: the user set it
// (any value, even an empty one, which Mesa reads as its default), or the screen is too large for
// two threads, where Mesa's own default applies. An unknown screen gets kSoftwareRasteriserThreads.
std::optional<int> softwareRasteriserThreadsFor(const char* userValue, std::optional<long long> screenPixels);

// The pixels (width x height) of the largest screen of the X display the program is about to
// open, read from the connection's set-up: a screen's root window spans all its monitors, so it
// is an upper bound of the largest window. None when the platform is not X (QT_QPA_PLATFORM names
// another), DISPLAY is unset, or the display cannot be opened. It opens a connection of its own
// and closes it again, so it can run before the application object exists.
std::optional<long long> largestXScreenPixels();

// Sets LP_NUM_THREADS to the count softwareRasteriserThreadsFor() chooses for the environment's
// value and `screenPixels`. Only Mesa's software rasterisers read it (llvmpipe and the Vulkan one
// built on it); a hardware driver ignores it, so it is set whatever the driver turns out to be,
// which is known only once the driver has loaded. Mesa reads it once per display connection, which
// the application object may already open, so this is called first thing in main(), before the
// application object exists; the program's children inherit it.
// Returns whether it set the variable.
bool limitSoftwareRasteriserThreads(std::optional<long long> screenPixels = std::nullopt);

// The LP_PERF options the program gives Mesa's software rasteriser unless the user named some.
// llvmpipe draws some 2D frames (blended quads with no depth test) on a "linear" rasteriser of its
// own instead of its tiled one; "no_rast_linear" leaves that path out. (Mesa's "no_linear" is
// another switch: it samples every texture with nearest filtering, which stretches the
// atmospheres' reduced pictures into blocks and draws smooth images and text unsmoothed.)
inline constexpr char kSoftwareRasteriserPerformanceOptions[] = "no_rast_linear";

// Sets LP_PERF to kSoftwareRasteriserPerformanceOptions when the environment holds no LP_PERF at
// all: any value the user set, even an empty one, is theirs, whatever options it names. The same
// rules as for the thread count hold: only Mesa's software rasterisers read it, and it is read
// when the driver loads, so this is called first thing in main(). Returns whether it set it.
bool leaveOutSoftwareRasteriserLinearPath();

} // namespace velmora
