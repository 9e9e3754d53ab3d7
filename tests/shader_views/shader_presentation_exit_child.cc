// A program that shows one shader background, leaves its event loop at a chosen moment and then
// ends: the exit tests start it and expect it to end on its own, whatever the order in which the
// presentation, its renderer's client and the application object go away.
//
//   shader_presentation_exit_child <order> <backend>
//
// order:   stop-after-loop       the loop ends first; the presentation is stopped afterwards, the
//                                application object goes before the presentation
//          stop-in-flight        stopped while a frame is in flight, the loop quits at once and the
//                                application object goes with the close still queued
//          stop-then-release     stopped while a frame is in flight; the presentation goes first
//                                and the application object after it
//          no-stop               never stopped: the application object goes with a frame in
//                                flight, the presentation after it
// backend: real                  the linked renderer and its built-in effect
//          slow                  a stand-in whose every frame takes 200 ms, so that the work
//                                queued behind a frame is still waiting when the loop ends
//
// Prints "renderer closed" once the renderer is closed and "exited" as its last line once
// everything it made is gone.

#include "VelmoraRelay/shader_views/velmora_shader_library_client.h"
#include "VelmoraRelay/shader_views/velmora_shader_library_presentation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

using namespace velmora;

namespace {

// Solid frames that take 200 ms each.
class SlowBackend final : public VelmoraShaderLibraryBackend {
public:
    ShaderLibraryResult<void> open(const QString&, const std::optional<QString>&) override { return {}; }
    ShaderLibraryResult<void> replace(const QString&) override { return {}; }
    ShaderLibraryResult<VelmoraShaderLibraryFrame> frame(int width, int height, const QString&, double) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::darkMagenta);
        return VelmoraShaderLibraryFrame{image, 200};
    }
    void close() override {}
};

// Prints "renderer closed" when the renderer it stands for is closed.
class ReportingBackend final : public VelmoraShaderLibraryBackend {
public:
    explicit ReportingBackend(std::unique_ptr<VelmoraShaderLibraryBackend> inner) : m_inner(std::move(inner)) {}
    ShaderLibraryResult<void> open(const QString& effectID, const std::optional<QString>& directory) override
    {
        return m_inner->open(effectID, directory);
    }
    ShaderLibraryResult<void> replace(const QString& directory) override { return m_inner->replace(directory); }
    ShaderLibraryResult<VelmoraShaderLibraryFrame> frame(int width, int height, const QString& parameters,
                                                         double time) override
    {
        return m_inner->frame(width, height, parameters, time);
    }
    void close() override
    {
        m_inner->close();
        std::printf("renderer closed\n");
        std::fflush(stdout);
    }

private:
    std::unique_ptr<VelmoraShaderLibraryBackend> m_inner;
};

int usage()
{
    std::fprintf(stderr, "usage: shader_presentation_exit_child stop-after-loop|stop-in-flight|stop-then-release|no-stop "
                         "real|slow\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return usage();
    const QByteArray order = argv[1];
    const QByteArray backend = argv[2];
    if ((order != "stop-after-loop" && order != "stop-in-flight" && order != "stop-then-release" && order != "no-stop")
        || (backend != "real" && backend != "slow"))
        return usage();

    auto app = std::make_unique<QCoreApplication>(argc, argv);

    VelmoraShaderLibraryPresentation::Dependencies dependencies;
    const bool slow = backend == "slow";
    dependencies.makeClient = [slow] {
        return std::make_shared<VelmoraShaderLibraryClient>([slow]() -> std::unique_ptr<VelmoraShaderLibraryBackend> {
            if (slow)
                return std::make_unique<ReportingBackend>(std::make_unique<SlowBackend>());
            return std::make_unique<ReportingBackend>(std::make_unique<VelmoraShaderLibraryNativeBackend>());
        });
    };
    auto presentation = std::make_unique<VelmoraShaderLibraryPresentation>(std::move(dependencies));
    presentation->appear(VelmoraShaderLibraryPolicy{true, false, true, 1.0, true});
    presentation->updateSize(QSizeF(320, 200));
    presentation->load(QStringLiteral("lava-lamp-1"), QString());

    QObject::connect(presentation.get(), &VelmoraShaderLibraryPresentation::errorMessageChanged, [&] {
        std::fprintf(stderr, "shader error: %s\n", qPrintable(presentation->errorMessage()));
    });

    // The view's timeline: once a first image is shown, the moment a tick starts the next frame
    // is the moment the loop ends.
    QElapsedTimer started;
    started.start();
    QTimer ticker;
    ticker.setInterval(16);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        presentation->tick(double(started.elapsed()) / 1000.0);
        if (presentation->image().isNull() || !presentation->rendering())
            return;
        ticker.stop();
        if (order != "stop-after-loop" && order != "no-stop")
            presentation->stop();
        QCoreApplication::quit();
    });
    ticker.start();
    QTimer::singleShot(std::chrono::seconds(20), [] {
        std::fprintf(stderr, "no frame in time\n");
        QCoreApplication::exit(3);
    });
    const int status = app->exec();
    if (status != 0)
        return status;

    if (order == "stop-after-loop")
        presentation->stop();
    if (order == "stop-then-release") {
        presentation.reset();
        app.reset();
    } else {
        app.reset();
        presentation.reset();
    }
    std::printf("exited\n");
    std::fflush(stdout);
    return 0;
}
