/*
 * Sizes the software rasteriser's thread pool from the largest X screen and hands the choice over
 * through environment variables. largestXScreenPixels measures, softwareRasteriserThreadsFor
 * decides without touching the environment, and limitSoftwareRasteriserThreads writes the result.
 * Variables the user has already set are left alone.
 */
#include "VelmoraRelay/platform/software_rasteriser_threads.h"

#include <QByteArray>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <algorithm>

namespace velmora {

std::optional<int> softwareRasteriserThreadsFor(const char* userValue, std::optional<long long> screenPixels)
{
    if (userValue)
        return std::nullopt;
    // An unknown size is treated like a small screen.
    if (!screenPixels || *screenPixels <= kOneSoftwareRasteriserThreadPixels)
        return kSoftwareRasteriserThreads;
    if (*screenPixels <= kTwoSoftwareRasteriserThreadsPixels)
        return 2;
    // Above both limits the variable stays unset, leaving the rasteriser its own default.
    return std::nullopt;
}

std::optional<long long> largestXScreenPixels()
{
    // Qt picks X when QT_QPA_PLATFORM names no platform or names xcb first ("xcb", "xcb:options").
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return std::nullopt;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return std::nullopt;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    std::optional<long long> largest;
    if (!xcb_connection_has_error(connection)) {
        // The screens come with the connection's set-up: no request goes to the server.
        for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem; xcb_screen_next(&screen)) {
            // Widened before multiplying: 65535 x 65535 is 4294836225, too large for an int.
            const long long pixels = static_cast<long long>(screen.data->width_in_pixels) * screen.data->height_in_pixels;
            largest = std::max(largest.value_or(0), pixels);
        }
    }
    // xcb_connect returns an object even when it fails, so this runs on both paths.
    xcb_disconnect(connection);
    return largest;
}

bool limitSoftwareRasteriserThreads(std::optional<long long> screenPixels)
{
    const QByteArray user = qgetenv("LP_NUM_THREADS");
    // A variable set to nothing arrives as "", not null, and so still counts as the user's choice.
    const std::optional<int> threads =
        softwareRasteriserThreadsFor(qEnvironmentVariableIsSet("LP_NUM_THREADS") ? user.constData() : nullptr, screenPixels);
    if (!threads)
        return false;
    return qputenv("LP_NUM_THREADS", QByteArray::number(*threads));
}

bool leaveOutSoftwareRasteriserLinearPath()
{
    if (qEnvironmentVariableIsSet("LP_PERF"))
        return false;
    return qputenv("LP_PERF", QByteArray(kSoftwareRasteriserPerformanceOptions));
}

} // namespace velmora
