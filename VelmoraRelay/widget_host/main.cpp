/*
 * Makes the Qt application and returns runWidgetHost()'s result as exit code.
 */
#include "VelmoraRelay/widget_host/velmora_widget_host_main.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    return velmora::runWidgetHost(application);
}
