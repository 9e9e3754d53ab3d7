#include "VelmoraRelay/app/startup/velmora_relay_main.h"
#include "VelmoraRelay/platform/process_heap.h"
#include "VelmoraRelay/platform/program_relocations.h"
#include "VelmoraRelay/platform/software_rasteriser_threads.h"
#include "VelmoraRelay/web_engine/velmora_web_engine.h"

#include <QApplication>

int main(int argc, char** argv)
{
    velmora::useOneHeapForAllThreads();
    velmora::releaseProgramRelocationTable();
    velmora::limitSoftwareRasteriserThreads(velmora::largestXScreenPixels());
    velmora::leaveOutSoftwareRasteriserLinearPath();
    // The share context is made on a thread of its own once the application object exists.
    velmora::web_engine::prepareApplication(velmora::web_engine::ShareContextMaker::aside);
    QApplication application(argc, argv);
    return velmora::runVelmoraRelay(application);
}
