/*
 * Keeps one process-wide shared pointer behind a mutex: install() swaps it and installed() returns
 * a copy, so a reader's library outlives a later swap.
 */
#include "VelmoraRelay/atmosphere/atmosphere_theme_library.h"

#include <QMutex>

namespace velmora {
namespace {

QMutex g_mutex;
std::shared_ptr<const AtmosphereThemeLibrary> g_library;

} // namespace

void AtmosphereThemeLibrary::install(std::shared_ptr<const AtmosphereThemeLibrary> library)
{
    const QMutexLocker lock(&g_mutex);
    g_library = std::move(library);
}

std::shared_ptr<const AtmosphereThemeLibrary> AtmosphereThemeLibrary::installed()
{
    const QMutexLocker lock(&g_mutex);
    return g_library;
}

} // namespace velmora
