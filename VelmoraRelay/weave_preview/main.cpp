// velmora-weave-preview: draws the still pictures of the program's theme picker (the frozen
// holographic weave, and the stills of the built-in shader effects) and sends them back over the
// socket at descriptor 3 (a socket pair the program made), then leaves when the program closes its
// end. It has no window the user sees and takes no focus.

#include "VelmoraRelay/atmosphere/velmora_holographic_weave_preview_protocol.h"
#include "VelmoraRelay/shader_views/velmora_shader_theme_library.h"
#include "VelmoraRelay/web_engine/velmora_web_engine.h"
#include "VelmoraRelay/weave_preview/velmora_effect_still_renderer.h"
#include "VelmoraRelay/weave_preview/velmora_weave_still_renderer.h"

#include <QGuiApplication>
#include <QLocalSocket>
#include <QQuickWindow>

#include <cstdio>
#include <sys/stat.h>

int main(int argc, char** argv)
{
    using namespace velmora;
    using namespace velmora::holographic_weave_preview;
    constexpr int kSocket = 3;
    struct stat info {};
    if (fstat(kSocket, &info) != 0 || !S_ISSOCK(info.st_mode)) {
        std::fputs("velmora-weave-preview: started without its socket\n", stderr);
        return 2;
    }
    // The software scene graph when the program draws with it, else OpenGL, which the render
    // control draws into a framebuffer of its own.
    if (qEnvironmentVariable("QT_QUICK_BACKEND") == QStringLiteral("software")) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    } else {
        qunsetenv("QT_QUICK_BACKEND");
        qunsetenv("QSG_RHI_BACKEND");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    }
    web_engine::prepareApplication();
    QGuiApplication application(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);

    QLocalSocket socket;
    if (!socket.setSocketDescriptor(kSocket)) {
        std::fputs("velmora-weave-preview: the socket cannot be used\n", stderr);
        return 2;
    }
    installShaderThemeLibrary();
    const auto deliver = [&socket](const Reply& reply) {
        socket.write(encode(reply));
        socket.flush();
    };
    VelmoraWeaveStillRenderer renderer(deliver);
    VelmoraEffectStillRenderer effects(deliver);
    MessageReader reader;
    QObject::connect(&socket, &QLocalSocket::readyRead, &application, [&] {
        if (!reader.append(socket.readAll())) {
            application.exit(3);
            return;
        }
        while (auto payload = reader.next()) {
            const auto request = decodeRequest(*payload);
            if (!request) {
                std::fputs("velmora-weave-preview: a malformed request\n", stderr);
                application.exit(3);
                return;
            }
            if (request->effectID.isEmpty())
                renderer.enqueue(*request);
            else
                effects.enqueue(*request);
        }
    });
    QObject::connect(&socket, &QLocalSocket::disconnected, &application, [&] { application.exit(0); });
    if (socket.state() != QLocalSocket::ConnectedState)
        return 0;
    return application.exec();
}
