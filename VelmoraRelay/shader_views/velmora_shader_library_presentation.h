#pragma once

#include "VelmoraRelay/atmosphere/atmosphere_time_accumulator.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/shader_views/velmora_shader_compiler_error.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class Clock;
class VelmoraShaderCompileCancellation;
class VelmoraShaderCompiler;
class VelmoraShaderLibraryClient;

// How the view wants its background to move.
struct VelmoraShaderLibraryPolicy {
    bool active = false;
    bool reduceMotion = false;
    bool animationEnabled = false;
    double speed = 1.0;
    bool pointerEnabled = false;
};

// The state behind one shader background on screen: which bundle the renderer holds (the effect's
// prebuilt bundle, the renderer's built-in effect of that id, or a compiled one once customised overrides have stood
// still for 150 ms), the animation clock, and frames at most one every 1/30 s at no more than 720
// pixels on the longer side. Publishes the last accepted image and the last error text. Main
// thread only; every load and stop starts a new generation, and work of an older one changes
// nothing. Nothing renders while hidden.
class VelmoraShaderLibraryPresentation : public QObject {
    Q_OBJECT
    Q_PROPERTY(QImage image READ image NOTIFY imageChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    using ClientFactory = std::function<std::shared_ptr<VelmoraShaderLibraryClient>()>;
    using ResolveResult = ShaderCompilerResult<std::optional<QString>>;
    // Resolves the bundle folder for an effect and its overrides; `done` runs on the main thread.
    using DirectoryResolver = std::function<void(const QString& effectID, const QString& overridesJSON,
                                                 std::shared_ptr<VelmoraShaderCompileCancellation> cancellation,
                                                 std::function<void(ResolveResult)> done)>;

    struct Dependencies {
        Clock* clock = nullptr;         // default: the system clock
        Scheduler* scheduler = nullptr; // default: the system scheduler
        ClientFactory makeClient;       // default: a client with the native backend
        DirectoryResolver resolveDirectory; // default: defaultDirectory() below
        VelmoraShaderCompiler* compiler = nullptr; // default: the process-wide compiler
    };

    static constexpr std::chrono::milliseconds kCompileDebounce{150};
    static constexpr double kFrameInterval = 1.0 / 30.0;
    static constexpr double kMaxPixelSide = 720;

    explicit VelmoraShaderLibraryPresentation(QObject* parent = nullptr);
    explicit VelmoraShaderLibraryPresentation(Dependencies dependencies, QObject* parent = nullptr);
    ~VelmoraShaderLibraryPresentation() override;

    QImage image() const { return m_image; }
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    bool hasError() const { return m_errorMessage.has_value(); }

    void load(const QString& effectID, const QString& overridesJSON);
    void appear(const VelmoraShaderLibraryPolicy& policy);
    void apply(const VelmoraShaderLibraryPolicy& policy);
    // One date of the view's timeline, in seconds.
    void tick(double date);
    void updateSize(const QSizeF& size);
    // A location in the view's coordinates (y downwards), or none when the pointer left.
    void updatePointer(const std::optional<QPointF>& location, const QSizeF& viewSize);
    void stop();

    // State the view and the tests read.
    bool ready() const { return m_ready; }
    bool renderFailed() const { return m_renderFailed; }
    bool visible() const { return m_visible; }
    // A frame is in flight.
    bool rendering() const { return m_rendering; }
    double seconds() const { return m_seconds; }
    double speed() const { return m_speed; }
    QPointF pointer() const { return m_pointer; }
    bool pointerActive() const { return m_pointerActive; }
    std::optional<QString> selectedEffectID() const { return m_selectedEffectID; }
    quint64 generation() const { return m_generation; }
    // Clients stopped whose close has not been seen to finish yet.
    std::size_t closingClients() const { return m_closingClients.size(); }

    // Empty overrides, or only empty "nodes" members and an empty "root": the prebuilt bundle.
    static bool usesResourceArtifact(const QString& overridesJSON);
    // The render size for a view size; none for a side that is not above zero.
    static std::optional<QSize> pixelSize(const QSizeF& size);
    // None (the renderer's built-in effect) for the prebuilt bundle, or after the debounce the
    // compiler's folder.
    void defaultDirectory(const QString& effectID, const QString& overridesJSON,
                          std::shared_ptr<VelmoraShaderCompileCancellation> cancellation,
                          std::function<void(ResolveResult)> done);

signals:
    void imageChanged();
    void errorMessageChanged();

private:
    void askForFrame();
    void drainFrames();
    void setErrorMessage(const std::optional<QString>& message);
    void loadFailed(quint64 expected, const QString& message);
    bool isStale(quint64 expected) const;
    void ensureClient();
    void releaseClosedClients();
    double uptime() const;

    Clock& m_clock;
    Scheduler& m_scheduler;
    ClientFactory m_makeClient;
    DirectoryResolver m_resolveDirectory;
    VelmoraShaderCompiler* m_compiler;

    QImage m_image;
    std::optional<QString> m_errorMessage;
    std::shared_ptr<VelmoraShaderLibraryClient> m_client;
    // A stopped client stays here, never in work queued on a thread, until its close has run: it
    // then goes on the main thread at once, or with the presentation, whichever comes first, so
    // neither a loop that has ended nor an application object that has gone keeps it alive.
    struct ClosingClient {
        std::shared_ptr<VelmoraShaderLibraryClient> client;
        std::shared_ptr<std::atomic<bool>> closed;
    };
    std::vector<ClosingClient> m_closingClients;
    quint64 m_generation = 0;
    std::optional<QString> m_selectedEffectID;
    bool m_ready = false;
    bool m_renderFailed = false;
    bool m_visible = true;
    bool m_rendering = false;
    bool m_pendingFrame = false;
    std::optional<ScheduledWork> m_delayedDrain;
    double m_lastFrameStartedUptime = -std::numeric_limits<double>::infinity();
    QSizeF m_size{0, 0};
    AtmosphereTimeAccumulator m_clockState;
    double m_seconds = 0;
    bool m_active = false;
    bool m_reduceMotion = false;
    bool m_animationEnabled = false;
    double m_speed = 1.0;
    bool m_pointerEnabled = false;
    QPointF m_pointer{0.5, 0.5};
    bool m_pointerActive = false;
    std::shared_ptr<VelmoraShaderCompileCancellation> m_loadCancellation;
};

} // namespace velmora
