/*
 * Keeps one shader background rendered for a view by driving a client that opens effect bundles
 * and returns images. A load first resolves a bundle folder, or none for a built-in effect, then
 * opens it in the client, and success marks the state ready and asks for a frame. Ticks, size
 * changes, policy changes and loads all funnel into one pending flag, which is drained to at most
 * one frame in flight. Results come back through the main thread and count only if their
 * generation is still current, so load and stop need only raise that number to disown earlier
 * work. Clients are closed behind their queued work and released afterwards.
 */
#include "VelmoraRelay/shader_views/velmora_shader_library_presentation.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/main_thread.h"
#include "VelmoraRelay/shader_views/velmora_shader_compiler.h"
#include "VelmoraRelay/shader_views/velmora_shader_library_client.h"
#include "velmora_shader_library/library_catalog/effect_catalog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <boost/json.hpp>

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

using Kind = VelmoraShaderCompilerError::Kind;

bool isEmptyObject(const boost::json::value& v) { return v.is_object() && v.get_object().empty(); }

bool isBuiltInEffect(const QString& effectID)
{
    // Read from the catalog once, on the first call, and reused for the life of the process.
    static const std::vector<std::string> ids = library_catalog::catalog_effect_ids();
    const std::string id = effectID.toStdString();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Clients of presentations that went while the event loop ran, each kept until its close has run
// on its own queue. A client's last reference blocks the thread that drops it until the queue has
// finished what it holds, and a frame in flight may take many seconds on a loaded machine: here it
// is dropped on the main thread only once the queue is idle. Main thread only.
struct RetiredClient {
    std::shared_ptr<VelmoraShaderLibraryClient> client;
    std::shared_ptr<std::atomic<bool>> closed;
};

std::vector<RetiredClient>& retiredClients()
{
    // Allocated once and never deleted, so no static destructor drops clients at exit; the
    // application's post routine empties the list instead.
    static auto* clients = new std::vector<RetiredClient>;
    return *clients;
}

void releaseRetiredClients(bool all)
{
    // Taken out of the list before they go, so that the list is whole whatever their going runs.
    std::vector<RetiredClient> gone;
    auto& clients = retiredClients();
    for (auto it = clients.begin(); it != clients.end();) {
        // The acquire pairs with the release store in the close callback. With `all` set the flag
        // is ignored and clients still closing go too.
        if (all || it->closed->load(std::memory_order_acquire)) {
            gone.push_back(std::move(*it));
            it = clients.erase(it);
        } else {
            ++it;
        }
    }
}

void retire(std::shared_ptr<VelmoraShaderLibraryClient> client)
{
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        // As the application object goes the clients still kept go too, their queues stopped as
        // every queue is then.
        qAddPostRoutine([] {
            // Post routines run once for an application object, so the flag is lowered to let a
            // later retire register again under a new one.
            hooked = false;
            releaseRetiredClients(true);
        });
    }
    // Queued behind the close (and everything) already waiting on the client's queue.
    auto closed = std::make_shared<std::atomic<bool>>(false);
    // The callback captures the flag and not the client; a client reference held here could become
    // the last one and be dropped on the client's own queue.
    client->close([closed] {
        closed->store(true, std::memory_order_release);
        runOnMainThread([] { releaseRetiredClients(false); });
    });
    retiredClients().push_back({std::move(client), std::move(closed)});
}

} // namespace

VelmoraShaderLibraryPresentation::VelmoraShaderLibraryPresentation(QObject* parent)
    : VelmoraShaderLibraryPresentation(Dependencies{}, parent)
{
}

// Each dependency left null falls back to the shared or default one. The clock, scheduler and
// compiler are borrowed and must outlive the presentation.
VelmoraShaderLibraryPresentation::VelmoraShaderLibraryPresentation(Dependencies d, QObject* parent)
    : QObject(parent),
      m_clock(d.clock ? *d.clock : SystemClock::shared()),
      m_scheduler(d.scheduler ? *d.scheduler : SystemScheduler::shared()),
      m_makeClient(d.makeClient ? std::move(d.makeClient)
                                : ClientFactory([] { return std::make_shared<VelmoraShaderLibraryClient>(); })),
      m_resolveDirectory(std::move(d.resolveDirectory)),
      m_compiler(d.compiler)
{
    if (!m_resolveDirectory) {
        m_resolveDirectory = [this](const QString& effectID, const QString& overrides, auto cancellation, auto done) {
            defaultDirectory(effectID, overrides, std::move(cancellation), std::move(done));
        };
    }
}

VelmoraShaderLibraryPresentation::~VelmoraShaderLibraryPresentation()
{
    // Cancelled before the members go, since the delayed work captures a bare `this`.
    if (m_delayedDrain)
        m_delayedDrain->cancel();
    if (m_loadCancellation)
        m_loadCancellation->cancel();
    // Gone while the event loop runs (its view closed, another style chosen), the presentation
    // leaves its clients to close behind their work; outside the loop (the program ending) they go
    // with it, their queues' threads ended.
    if (QCoreApplication::instance() && !QCoreApplication::closingDown() && QThread::currentThread()->loopLevel() > 0) {
        if (m_client)
            retire(std::exchange(m_client, nullptr));
        for (ClosingClient& closing : m_closingClients)
            retire(std::move(closing.client));
        m_closingClients.clear();
    }
}

double VelmoraShaderLibraryPresentation::uptime() const
{
    return std::chrono::duration<double>(m_clock.monotonic()).count();
}

void VelmoraShaderLibraryPresentation::ensureClient()
{
    if (!m_client)
        m_client = m_makeClient();
}

// Work is stale once the view is hidden or a later load or stop has raised the generation.
// Callbacks take the number at their start and ask here before touching state.
bool VelmoraShaderLibraryPresentation::isStale(quint64 expected) const
{
    return !m_visible || m_generation != expected;
}

void VelmoraShaderLibraryPresentation::setErrorMessage(const std::optional<QString>& message)
{
    // No message and an empty message count as different here, although errorMessage() returns an
    // empty string for both.
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

// Tells overrides that change nothing from those that need compiling. Blank text, {} and
// {"nodes":{"a":{}}} give true; {"nodes":{"a":{"x":1}}}, an unknown member or text that does not
// parse gives false and so takes the compiler's path.
bool VelmoraShaderLibraryPresentation::usesResourceArtifact(const QString& overridesJSON)
{
    if (overridesJSON.trimmed().isEmpty())
        return true;
    const auto parsed = json::parse(overridesJSON.toUtf8());
    if (!parsed || !parsed->is_object())
        return false;
    for (const auto& member : parsed->get_object()) {
        if (member.key() == "root") {
            if (!isEmptyObject(member.value()))
                return false;
        } else if (member.key() == "nodes") {
            if (!member.value().is_object())
                return false;
            for (const auto& node : member.value().get_object()) {
                if (!isEmptyObject(node.value()))
                    return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

// Shrinks to the limit but never enlarges, keeping the aspect ratio up to rounding. 1920x1080 has
// scale 720/1920 = 0.375 and gives 720x405; 400x300 stays as it is.
std::optional<QSize> VelmoraShaderLibraryPresentation::pixelSize(const QSizeF& size)
{
    const double w = size.width(), h = size.height();
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
        return std::nullopt;
    const double scale = std::min(kMaxPixelSide / std::max(w, h), 1.0);
    // A very thin view would round to zero: 2000x1 scales to 720x0.36, and the short side is
    // raised to 1.
    const auto side = [scale](double v) { return std::max(1, int(std::round(v * scale))); };
    return QSize(side(w), side(h));
}

// The prebuilt path calls `done` before returning, while the compiled path calls it later, so
// callers must have their state ready before they call.
void VelmoraShaderLibraryPresentation::defaultDirectory(const QString& effectID, const QString& overridesJSON,
                                                        std::shared_ptr<VelmoraShaderCompileCancellation> cancellation,
                                                        std::function<void(ResolveResult)> done)
{
    if (usesResourceArtifact(overridesJSON)) {
        // The prebuilt bundle is the renderer's own built-in effect: no folder to open.
        if (isBuiltInEffect(effectID))
            return done(std::optional<QString>());
        return done(unexpected(VelmoraShaderCompilerError{Kind::invalidArtifact,
                                                          QStringLiteral("The bundled background could not be found.")}));
    }
    VelmoraShaderCompiler* compiler = m_compiler ? m_compiler : &VelmoraShaderCompiler::shared();
    m_scheduler.schedule(kCompileDebounce, this, [compiler, effectID, overridesJSON, cancellation, done] {
        // A newer load or a stop during the wait has cancelled this token, so a burst of edits
        // within 150 ms starts the compiler only for the last one.
        if (cancellation->isCancelled())
            return done(unexpected(VelmoraShaderCompilerError{Kind::cancelled, QString()}));
        compiler->compile(effectID, overridesJSON, cancellation, [done](ShaderCompilerResult<QString> result) {
            runOnMainThread([done, result = std::move(result)]() {
                if (result)
                    done(std::optional<QString>(*result));
                else
                    done(unexpected(result.error()));
            });
        });
    });
}

// Starts a new generation and gives up the previous load. The generation, token and ready flag are
// all set before the resolver is called, because it may answer at once. The last image stays in
// place while the new bundle is prepared.
void VelmoraShaderLibraryPresentation::load(const QString& effectID, const QString& overridesJSON)
{
    m_visible = true;
    ensureClient();
    const quint64 expected = ++m_generation;
    if (m_loadCancellation)
        m_loadCancellation->cancel();
    m_loadCancellation = std::make_shared<VelmoraShaderCompileCancellation>();
    const auto cancellation = m_loadCancellation;
    // Holds back new frames until the bundle is applied or the load fails; requests made meanwhile
    // stay pending.
    m_ready = false;
    setErrorMessage(std::nullopt);

    QPointer<VelmoraShaderLibraryPresentation> self(this);
    m_resolveDirectory(effectID, overridesJSON, cancellation, [self, expected, effectID, cancellation](ResolveResult resolved) {
        // Passing this check also means that no stop has run since the load began, so the client
        // made there is still the one in `m_client`.
        if (!self || self->isStale(expected) || cancellation->isCancelled())
            return;
        if (!resolved) {
            // A cancelled compile is not a failure to show, so it ends without an error text.
            if (resolved.error().kind != Kind::cancelled)
                self->loadFailed(expected, resolved.error().localizedDescription());
            return;
        }
        const std::optional<QString> directory = *resolved;
        auto applied = [self, expected, effectID, cancellation](ShaderLibraryResult<void> opened) {
            runOnMainThread([self, expected, effectID, cancellation, opened = std::move(opened)] {
                if (!self || self->isStale(expected) || cancellation->isCancelled())
                    return;
                if (!opened)
                    return self->loadFailed(expected, opened.error().localizedDescription());
                // Another effect starts its animation from zero. New overrides for the same effect
                // keep the accumulated time, so the motion does not jump back.
                if (self->m_selectedEffectID != effectID) {
                    self->m_clockState = AtmosphereTimeAccumulator();
                    self->m_seconds = 0;
                }
                self->m_selectedEffectID = effectID;
                self->m_ready = true;
                // Nothing else clears this flag, so after a failed frame rendering resumes only
                // once a load succeeds.
                self->m_renderFailed = false;
                self->askForFrame();
            });
        };
        // The selected id is set only after a successful open, so a match means this client
        // already holds the effect and its bundle can be swapped. Going back to the prebuilt
        // bundle has no folder and uses open even for the same effect.
        if (self->m_selectedEffectID == effectID && directory)
            self->m_client->replace(*directory, applied);
        else
            self->m_client->open(effectID, directory, applied);
    });
}

// Publishes the error and, if an effect was loaded before, undoes the ready flag that load
// lowered. Without an earlier effect nothing becomes ready and no frame is asked for.
void VelmoraShaderLibraryPresentation::loadFailed(quint64 expected, const QString& message)
{
    if (isStale(expected))
        return;
    setErrorMessage(message);
    // An earlier effect still loaded keeps animating unless its frames had failed.
    if (m_selectedEffectID) {
        m_ready = !m_renderFailed;
        if (!m_renderFailed)
            askForFrame();
    }
}

// Makes the view visible and ensures a client, but loads nothing: after a stop the ready flag is
// down, so the frame asked for here waits until a load succeeds.
void VelmoraShaderLibraryPresentation::appear(const VelmoraShaderLibraryPolicy& policy)
{
    m_visible = true;
    ensureClient();
    apply(policy);
}

void VelmoraShaderLibraryPresentation::apply(const VelmoraShaderLibraryPolicy& policy)
{
    m_clockState.pause();
    m_active = policy.active;
    m_reduceMotion = policy.reduceMotion;
    m_animationEnabled = policy.animationEnabled;
    // Speed is held to 0 through 100, so 250 becomes 100 and -1 becomes 0. NaN or infinity becomes
    // 1, as clamp gives no usable result for NaN.
    m_speed = std::isfinite(policy.speed) ? std::clamp(policy.speed, 0.0, 100.0) : 1.0;
    m_pointerEnabled = policy.pointerEnabled;
    // A policy that does not animate still needs this request, because tick asks for frames only
    // while animating.
    askForFrame();
}

// Advances the animation clock and asks for a frame only when the policy is active and animating.
// The clock is told of the date even when it should stand still, with the running argument false.
void VelmoraShaderLibraryPresentation::tick(double date)
{
    const bool animates = m_animationEnabled && !m_reduceMotion;
    m_clockState.advance(date, m_speed, m_visible && m_active && animates);
    m_seconds = m_clockState.animatedTime;
    if (m_active && animates)
        askForFrame();
}

void VelmoraShaderLibraryPresentation::updateSize(const QSizeF& size)
{
    // The sides are compared exactly, since QSizeF's own equality is fuzzy and would treat a tiny
    // change as none.
    if (size.width() == m_size.width() && size.height() == m_size.height())
        return;
    m_size = size;
    askForFrame();
}

// Stores the pointer as a fraction of the view, clamped to its edges: (300, 50) in a 200x100 view
// becomes (1.0, 0.5). When it leaves, the last position is kept and only the active flag falls. No
// frame is asked for; the next one rendered carries the change.
void VelmoraShaderLibraryPresentation::updatePointer(const std::optional<QPointF>& location, const QSizeF& viewSize)
{
    if (location && viewSize.width() > 0 && viewSize.height() > 0) {
        m_pointer = QPointF(std::clamp(location->x() / viewSize.width(), 0.0, 1.0),
                            std::clamp(location->y() / viewSize.height(), 0.0, 1.0));
        m_pointerActive = true;
    } else {
        m_pointerActive = false;
    }
}

// Hides the background and disowns all work under way. The image, the error text and `m_rendering`
// are left as they are; a frame in flight still lowers that last flag itself, and until it does a
// following load gets no frame started.
void VelmoraShaderLibraryPresentation::stop()
{
    m_visible = false;
    ++m_generation;
    m_ready = false;
    m_selectedEffectID.reset();
    m_pendingFrame = false;
    if (m_delayedDrain)
        m_delayedDrain->cancel();
    m_delayedDrain.reset();
    if (m_loadCancellation)
        m_loadCancellation->cancel();
    m_loadCancellation.reset();
    m_clockState.pause();
    // Taking the client out first lets the next load or appear make a new one while this one is
    // still closing.
    if (auto client = std::exchange(m_client, nullptr)) {
        // Closed behind the work already queued; the close's callback holds only a flag and a
        // weak pointer, so the client's last reference stays on this thread.
        releaseClosedClients();
        auto closed = std::make_shared<std::atomic<bool>>(false);
        QPointer<VelmoraShaderLibraryPresentation> self(this);
        client->close([closed, self] {
            closed->store(true, std::memory_order_release);
            runOnMainThread([self] {
                if (self)
                    self->releaseClosedClients();
            });
        });
        m_closingClients.push_back({std::move(client), std::move(closed)});
    }
}

void VelmoraShaderLibraryPresentation::releaseClosedClients()
{
    // A client whose close has run waits at most for the end of that close's callback.
    std::erase_if(m_closingClients,
                  [](const ClosingClient& c) { return c.closed->load(std::memory_order_acquire); });
}

// Requests merge into one flag, so ten made during a render lead to one further frame, drawn with
// the state of that later moment.
void VelmoraShaderLibraryPresentation::askForFrame()
{
    m_pendingFrame = true;
    drainFrames();
}

// Starts at most one frame, and only when every condition holds. It can be called at any moment on
// the main thread: each early return leaves the pending flag set, so the request is served by a
// later drain.
void VelmoraShaderLibraryPresentation::drainFrames()
{
    const auto pixels = pixelSize(m_size);
    if (!m_visible || !m_active || !m_ready || m_rendering || !m_pendingFrame || m_renderFailed || !pixels || !m_client)
        return;
    // With the last start at 10.000 s and now 10.010 s, about 0.0233 s remain, rounded up to a 24
    // ms wait. The initial start time of minus infinity lets the first frame through at once.
    const double delay = m_lastFrameStartedUptime + kFrameInterval - uptime();
    if (delay > 0) {
        if (!m_delayedDrain) {
            const auto wait = std::chrono::milliseconds(qint64(std::ceil(delay * 1000)));
            m_delayedDrain = m_scheduler.schedule(wait, this, [this] {
                // Emptied before draining, so that a wake that comes slightly early can schedule
                // another wait.
                m_delayedDrain.reset();
                drainFrames();
            });
        }
        return;
    }
    // Lowered before the render starts, so a request arriving while the frame is in flight raises
    // it again and is drained when that frame ends.
    m_pendingFrame = false;
    m_rendering = true;
    m_lastFrameStartedUptime = uptime();

    const bool pointerActive = m_active && m_animationEnabled && m_pointerEnabled && !m_reduceMotion && m_pointerActive;
    // The size sent here is the view's own, with each side capped at 16384, not the reduced pixel
    // size passed to the client separately.
    boost::json::object parameters{
        {"logicalSize", {std::min(m_size.width(), 16384.0), std::min(m_size.height(), 16384.0)}},
        {"pointer", {m_pointer.x(), m_pointer.y()}},
        {"pointerActive", pointerActive},
    };
    json::WriteOptions sorted;
    sorted.sortedKeys = true;
    const auto text = json::write(parameters, sorted);
    const quint64 generation = m_generation;
    const QSizeF size = m_size;
    QPointer<VelmoraShaderLibraryPresentation> self(this);
    const auto finished = [self, generation, size](ShaderLibraryResult<VelmoraShaderLibraryFrame> frame) {
        runOnMainThread([self, generation, size, frame = std::move(frame)] {
            if (!self)
                return;
            // A frame for an older generation or a former size is dropped, along with its error.
            // The size change has already asked for its replacement.
            const bool current = self->m_visible && self->m_generation == generation && self->m_size == size;
            if (current && frame) {
                self->m_image = frame->image;
                emit self->imageChanged();
            } else if (current) {
                self->setErrorMessage(frame.error().localizedDescription());
                // Stops further drains, so a broken effect reports its error once and not on each
                // tick.
                self->m_renderFailed = true;
            }
            // Lowered for stale results as well; otherwise one discarded frame would block all
            // later ones.
            self->m_rendering = false;
            if (self->m_pendingFrame)
                self->drainFrames();
        });
    };
    if (!text) {
        // Sent through the normal completion so that the error is published and `m_rendering`,
        // already raised, is lowered again.
        finished(unexpected(VelmoraShaderLibraryError{VelmoraShaderLibraryError::Kind::invalidInput, text.error().message}));
        return;
    }
    m_client->frame(pixels->width(), pixels->height(), QString::fromUtf8(*text), m_seconds, finished);
}

} // namespace velmora

#include "moc_velmora_shader_library_presentation.cpp"
