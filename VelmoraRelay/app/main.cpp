#include "VelmoraRelay/app/velmora_relay_main.h"
#include "VelmoraRelay/platform/process_heap.h"

#include <QApplication>

int main(int argc, char** argv)
{
    velmora::useOneHeapForAllThreads();
    QApplication application(argc, argv);
    return velmora::runVelmoraRelay(application);
}
