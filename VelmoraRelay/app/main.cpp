#include "VelmoraRelay/app/velmora_relay_main.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    return velmora::runVelmoraRelay(application);
}
