#include "VelmoraRelay/app/startup/velmora_relay_main.h"
#include "VelmoraRelay/platform/process_heap.h"
#include "VelmoraRelay/web_engine/velmora_web_engine.h"

#include <QApplication>

int main(int argc, char** argv)
{
    velmora::useOneHeapForAllThreads();
    velmora::web_engine::prepareApplication();
    QApplication application(argc, argv);
    return velmora::runVelmoraRelay(application);
}
