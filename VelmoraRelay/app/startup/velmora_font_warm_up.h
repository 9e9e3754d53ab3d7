#pragma once

#include <memory>

class QThread;

namespace velmora {

// Fills Qt's font database on a thread of its own while the main thread builds the window.
//
// The first text the window lays out would otherwise read the configuration and the font list of
// fontconfig on the main thread (about 10 ms here) and work out the fallback families of the
// interface font (a few more): both end up in the font database, which Qt shares between threads
// behind its own lock. A text laid out on the main thread while this runs waits on that lock and
// then finds the database filled, or fills it itself if it got there first: either way it is the
// same database and the same font.
//
// What stays on the main thread is per thread in Qt and cannot be shared: each thread loads its
// own font engines and glyphs.
//
// Start it once the application object exists. The destructor waits for the thread, so the object
// is destroyed before the application object.
class VelmoraFontWarmUp final {
public:
    VelmoraFontWarmUp();
    ~VelmoraFontWarmUp();

    VelmoraFontWarmUp(const VelmoraFontWarmUp&) = delete;
    VelmoraFontWarmUp& operator=(const VelmoraFontWarmUp&) = delete;

    // Waits until the database is filled.
    void wait();

private:
    std::unique_ptr<QThread> m_thread;
};

} // namespace velmora
