#include "VelmoraRelay/app/startup/velmora_relay_main.h"

#include "VelmoraRelay/platform/velmora_item_probe.h"
#include "VelmoraRelay/app/startup/velmora_font_warm_up.h"
#include "VelmoraRelay/app/startup/velmora_relay_app.h"
#include "VelmoraRelay/app/startup/velmora_single_instance.h"
#include "VelmoraRelay/app/startup/velmora_termination_signals.h"

#include "VelmoraRelay/platform/reverse_domain.h"
#include "VelmoraRelay/shader_views/velmora_shader_theme_library.h"
#include "VelmoraRelay/web_engine/velmora_web_engine.h"

#include <QApplication>

namespace velmora {

int runVelmoraRelay(QApplication& application)
{
    QApplication::setApplicationName(QStringLiteral("velmora-relay"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora Relay"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_APP_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("velmora.app"));
    QApplication::setDesktopFileName(QString::fromLatin1(kBundleIdentifier));
    // The application lives in the tray: closing the main window only hides it.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = application.arguments().mid(1);
    VelmoraSingleInstance instance;
    switch (instance.start(arguments)) {
    case VelmoraSingleInstance::Role::forwarded:
        return 0;
    case VelmoraSingleInstance::Role::unanswered:
        return 1;
    case VelmoraSingleInstance::Role::primary:
    case VelmoraSingleInstance::Role::standalone:
        break;
    }
    // The OpenGL driver loads and the share context is made while the window is built.
    web_engine::ShareContextAside shareContext;
    // The window's first text finds the font database filled, or waits for it.
    VelmoraFontWarmUp fonts;

    VelmoraTerminationSignals termination;
    QObject::connect(&termination, &VelmoraTerminationSignals::terminationRequested, &application,
                     [] { QCoreApplication::quit(); });

    installShaderThemeLibrary();
    VelmoraRelayApp relay(arguments);
    QObject::connect(&instance, &VelmoraSingleInstance::argumentsReceived, &relay,
                     &VelmoraRelayApp::handleForwardedArguments);
    relay.launch();
    VelmoraItemProbe::startIfAsked(&relay);
    return application.exec();
}

} // namespace velmora
