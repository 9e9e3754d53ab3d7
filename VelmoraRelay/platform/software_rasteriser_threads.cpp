#include "VelmoraRelay/platform/software_rasteriser_threads.h"

#include <QByteArray>
#include <QtGlobal>

namespace velmora {

bool limitSoftwareRasteriserThreads()
{
    // A value the user set, even an empty one (which Mesa reads as its default), is theirs.
    if (qEnvironmentVariableIsSet("LP_NUM_THREADS"))
        return false;
    return qputenv("LP_NUM_THREADS", QByteArray::number(kSoftwareRasteriserThreads));
}

bool leaveOutSoftwareRasteriserLinearPath()
{
    if (qEnvironmentVariableIsSet("LP_PERF"))
        return false;
    return qputenv("LP_PERF", QByteArray(kSoftwareRasteriserPerformanceOptions));
}

} // namespace velmora
