#include "VelmoraRelay/shader_views/velmora_shader_library_presentation.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/shader_views/velmora_shader_bundle_cache.h"
#include "VelmoraRelay/shader_views/velmora_shader_compiler.h"
#include "VelmoraRelay/shader_views/velmora_shader_library_client.h"
#include "VelmoraRelay/shader_views/velmora_shader_resources.h"
#include "tests/shader_views/shader_views_fixture.h"
#include "tests/support/event_loop_wait.h"
#include "tests/support/test_paths.h"
#include "tests/velmora_shader_library/gpu_test_support.h"
#include "velmora_shader_library/library_catalog/effect_catalog.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>

using namespace velmora;
using velmora::testing::runEventLoopUntil;

namespace {

// What the presentation asked of its renderer, as the backend saw it on the client's queue.
struct Log {
    std::mutex mutex;
    QStringList calls;
    QStringList parameters;
    QList<double> times;
    bool failOpen = false;

    void add(const QString& call)
    {
        std::lock_guard lock(mutex);
        calls.append(call);
    }
    QStringList snapshot()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
    int frames()
    {
        std::lock_guard lock(mutex);
        return int(std::count_if(calls.cbegin(), calls.cend(), [](const QString& c) { return c.startsWith(u"frame"); }));
    }
};

// A backend that keeps the native backend's limits (so that a clock past 1,000,000 s is refused)
// and answers with a small solid image.
class LoggingBackend final : public VelmoraShaderLibraryBackend {
public:
    explicit LoggingBackend(std::shared_ptr<Log> log) : m_log(std::move(log)) {}

    ShaderLibraryResult<void> open(const QString& effectID, const std::optional<QString>& directory) override
    {
        m_log->add(u"open "_qs + effectID + u" "_qs + directory.value_or(u"-"_qs));
        if (m_log->failOpen)
            return unexpected(VelmoraShaderLibraryError{VelmoraShaderLibraryError::Kind::native, u"no such effect"_qs});
        m_open = true;
        return {};
    }
    ShaderLibraryResult<void> replace(const QString& directory) override
    {
        m_log->add(u"replace "_qs + directory);
        return {};
    }
    ShaderLibraryResult<VelmoraShaderLibraryFrame> frame(int width, int height, const QString& parameters, double time) override
    {
        m_log->add(QStringLiteral("frame %1x%2").arg(width).arg(height));
        {
            std::lock_guard lock(m_log->mutex);
            m_log->parameters.append(parameters);
            m_log->times.append(time);
        }
        if (!VelmoraShaderLibraryNativeBackend::frameLimitsHold(width, height, time))
            return unexpected(VelmoraShaderLibraryError{VelmoraShaderLibraryError::Kind::invalidInput,
                                                        u"The shader frame dimensions or time are invalid."_qs});
        QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::darkCyan);
        return VelmoraShaderLibraryFrame{image, 0.1};
    }
    void close() override { m_log->add(u"close"_qs); }

private:
    std::shared_ptr<Log> m_log;
    bool m_open = false;
};

const VelmoraShaderLibraryPolicy kRunning{true, false, true, 1.0, true};

class PresentationTest : public ::testing::Test {
protected:
    PresentationTest() : scheduler(clock) {}

    // With `realResolver`, bundles come from the renderer's built-in effects and the compiler.
    std::unique_ptr<VelmoraShaderLibraryPresentation> make(bool realResolver = false)
    {
        VelmoraShaderLibraryPresentation::Dependencies d;
        d.clock = &clock;
        d.scheduler = &scheduler;
        d.makeClient = [this, log = log] {
            auto client =
                std::make_shared<VelmoraShaderLibraryClient>([log] { return std::make_unique<LoggingBackend>(log); });
            madeClient = client;
            return client;
        };
        if (!realResolver) {
            d.resolveDirectory = [](const QString& id, const QString&, auto, auto done) {
                done(std::optional<QString>(u"/bundles/"_qs + id));
            };
        }
        d.compiler = compiler.get();
        return std::make_unique<VelmoraShaderLibraryPresentation>(std::move(d));
    }

    // Loads, shows and sizes a presentation and waits for its first image.
    void show(VelmoraShaderLibraryPresentation& p, const QString& effect, const QSizeF& size = {300, 200})
    {
        p.appear(kRunning);
        p.updateSize(size);
        p.load(effect, {});
        ASSERT_TRUE(runEventLoopUntil([&] { return !p.image().isNull() && !p.rendering(); }));
    }

    // Advances the clock past the frame interval and lets the frame that falls due finish.
    void nextFrame(VelmoraShaderLibraryPresentation& p)
    {
        const int before = log->frames();
        clock.advance(std::chrono::milliseconds(34));
        ASSERT_TRUE(runEventLoopUntil([&] { return log->frames() > before && !p.rendering(); }));
    }

    ManualClock clock;
    ManualScheduler scheduler;
    std::shared_ptr<Log> log = std::make_shared<Log>();
    // The client made last.
    std::weak_ptr<VelmoraShaderLibraryClient> madeClient;
    QTemporaryDir caches;
    std::unique_ptr<VelmoraShaderCompiler> compiler = std::make_unique<VelmoraShaderCompiler>(
        QString::fromUtf16(kShaderCompilerScriptPath), caches.path());
};

TEST(ShaderLibraryPresentation, WhichOverridesUseThePrebuiltBundle)
{
    struct Case {
        const char* overrides;
        bool prebuilt;
    } cases[] = {
        {"  \n \t", true},
        {"{}", true},
        {R"({"root":{}})", true},
        {R"({"nodes":{}})", true},
        {R"({"nodes":{"a":{},"b":{}},"root":{}})", true},
        {R"({"nodes":{"a":{"k":1}}})", false},
        {R"({"root":{"k":1}})", false},
        {R"({"nodes":{},"speed":1})", false},
        {R"({"nodes":{"a":[]}})", false},
        {R"({"nodes":[]})", false},
        {"[]", false},
        {"not json", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VelmoraShaderLibraryPresentation::usesResourceArtifact(QString::fromUtf8(c.overrides)), c.prebuilt)
            << c.overrides;
}

TEST(ShaderLibraryPresentation, PixelSizes)
{
    const double nan = std::nan("");
    struct Case {
        QSizeF size;
        std::optional<QSize> pixels;
    } cases[] = {
        {{1440, 900}, QSize(720, 450)}, {{300, 200}, QSize(300, 200)}, {{0.4, 0.4}, QSize(1, 1)},
        {{20000, 100}, QSize(720, 4)},  {{0, 100}, std::nullopt},      {{nan, 100}, std::nullopt},
        {{100, -1}, std::nullopt},      {{720.5, 10}, QSize(720, 10)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VelmoraShaderLibraryPresentation::pixelSize(c.size), c.pixels) << c.size.width() << "x" << c.size.height();
}

TEST_F(PresentationTest, PolicyPointerAndParameters)
{
    auto p = make();
    struct SpeedCase {
        double speed, stored;
    } speeds[] = {{250, 100}, {-3, 0}, {INFINITY, 1}, {NAN, 1}, {0.5, 0.5}};
    for (const auto& c : speeds) {
        auto policy = kRunning;
        policy.speed = c.speed;
        p->apply(policy);
        EXPECT_EQ(p->speed(), c.stored) << c.speed;
    }

    p->updatePointer(QPointF(50, 150), {200, 300});
    EXPECT_EQ(p->pointer(), QPointF(0.25, 0.5));
    EXPECT_TRUE(p->pointerActive());
    p->updatePointer(std::nullopt, {200, 300});
    EXPECT_FALSE(p->pointerActive());
    EXPECT_EQ(p->pointer(), QPointF(0.25, 0.5));
    p->updatePointer(QPointF(250, -10), {200, 300});
    EXPECT_EQ(p->pointer(), QPointF(1, 0));

    show(*p, u"toxic-bloom"_qs, {20000, 100});
    EXPECT_EQ(log->snapshot().last(), u"frame 720x4");
    EXPECT_EQ(log->parameters.last(), uR"({"logicalSize":[16384,100],"pointer":[1,0],"pointerActive":true})"_qs);

    // With the pointer switched off, or reduce motion on, the pointer is never active.
    for (auto policy : {VelmoraShaderLibraryPolicy{true, false, true, 1, false}, VelmoraShaderLibraryPolicy{true, true, true, 1, true}}) {
        p->apply(policy);
        nextFrame(*p);
        EXPECT_TRUE(log->parameters.last().endsWith(u"\"pointerActive\":false}")) << log->parameters.last().toStdString();
    }
}

TEST_F(PresentationTest, FramesAreThrottledAndStaleOnesDropped)
{
    auto p = make();
    show(*p, u"toxic-bloom"_qs);
    EXPECT_EQ(log->frames(), 1);

    // A tick within 1/30 s of the last frame start waits for the interval.
    clock.advance(std::chrono::milliseconds(10));
    p->tick(1000.0);
    velmora::testing::runEventLoopFor(std::chrono::milliseconds(30));
    EXPECT_EQ(log->frames(), 1);
    clock.advance(std::chrono::milliseconds(24));
    ASSERT_TRUE(runEventLoopUntil([&] { return log->frames() == 2; }));

    // A frame whose result comes after a resize is dropped; the drain after it renders the new size.
    ASSERT_TRUE(runEventLoopUntil([&] { return log->snapshot().size() == 3 && !p->rendering(); })); // open + 2 frames
    const qint64 before = p->image().cacheKey();
    clock.advance(std::chrono::milliseconds(34));
    p->tick(1000.5);
    p->updateSize({1440, 900}); // the 300x200 frame is in flight
    clock.advance(std::chrono::milliseconds(34));
    ASSERT_TRUE(runEventLoopUntil([&] { return p->image().width() == 720; }));
    const QStringList calls = log->snapshot();
    EXPECT_EQ(calls.mid(calls.size() - 2), (QStringList{u"frame 300x200"_qs, u"frame 720x450"_qs}));
    EXPECT_NE(p->image().cacheKey(), before);
}

TEST_F(PresentationTest, ReloadsKeepTheClockAndOtherEffectsRestartIt)
{
    auto p = make();
    show(*p, u"lava-lamp-1"_qs);
    p->tick(100);
    nextFrame(*p);
    p->tick(102);
    EXPECT_EQ(p->seconds(), 2);

    p->load(u"lava-lamp-1"_qs, uR"({"nodes":{"a":{"k":1}}})"_qs);
    ASSERT_TRUE(runEventLoopUntil([&] { return p->ready(); }));
    EXPECT_EQ(log->snapshot().filter(u"replace"_qs), QStringList{u"replace /bundles/lava-lamp-1"_qs});
    EXPECT_EQ(p->seconds(), 2);

    p->load(u"lava-lamp-2"_qs, {});
    ASSERT_TRUE(runEventLoopUntil([&] { return p->ready(); }));
    EXPECT_TRUE(log->snapshot().contains(u"open lava-lamp-2 /bundles/lava-lamp-2"_qs));
    EXPECT_EQ(p->seconds(), 0);
    EXPECT_EQ(p->selectedEffectID(), u"lava-lamp-2"_qs);

    // A failed load leaves the earlier effect animating under the error.
    log->failOpen = true;
    p->load(u"gradient-grid-1"_qs, {});
    ASSERT_TRUE(runEventLoopUntil([&] { return p->hasError(); }));
    EXPECT_EQ(p->errorMessage(), u"no such effect");
    EXPECT_TRUE(p->ready());
    EXPECT_EQ(p->selectedEffectID(), u"lava-lamp-2"_qs);
}

TEST_F(PresentationTest, AClockPastTheRenderersLimitStopsDrawingUntilItRestarts)
{
    auto p = make();
    show(*p, u"lava-lamp-1"_qs);
    auto fast = kRunning;
    fast.speed = 100;
    p->apply(fast);
    p->tick(0);
    p->tick(10'001); // 1,000,100 animated seconds
    clock.advance(std::chrono::milliseconds(34));
    ASSERT_TRUE(runEventLoopUntil([&] { return p->renderFailed(); }));
    EXPECT_EQ(p->errorMessage(), u"The shader frame dimensions or time are invalid.");
    const int frames = log->frames();
    p->tick(10'002);
    clock.advance(std::chrono::milliseconds(34));
    velmora::testing::runEventLoopFor(std::chrono::milliseconds(30));
    EXPECT_EQ(log->frames(), frames);

    // The same effect keeps its clock and fails again; another effect starts at 0 and draws.
    p->load(u"lava-lamp-1"_qs, uR"({"root":{"k":1}})"_qs);
    ASSERT_TRUE(runEventLoopUntil([&] { return log->frames() == frames + 1 && p->renderFailed(); }));
    p->load(u"lava-lamp-3"_qs, {});
    ASSERT_TRUE(runEventLoopUntil([&] { return p->ready(); }));
    clock.advance(std::chrono::milliseconds(34));
    ASSERT_TRUE(runEventLoopUntil([&] { return log->frames() == frames + 2 && !p->rendering(); }));
    EXPECT_FALSE(p->renderFailed());
    EXPECT_EQ(log->times.last(), 0);
}

TEST_F(PresentationTest, StopDropsTheFrameInFlightAndClosesAfterIt)
{
    auto p = make();
    show(*p, u"toxic-bloom"_qs);
    const qint64 shown = p->image().cacheKey();
    clock.advance(std::chrono::milliseconds(34));
    p->tick(1);
    p->tick(2); // a frame starts
    p->stop();
    ASSERT_TRUE(runEventLoopUntil([&] { return log->snapshot().contains(u"close"_qs) && !p->rendering(); }));
    const QStringList calls = log->snapshot();
    EXPECT_EQ(calls.last(), u"close");
    EXPECT_EQ(calls.value(calls.size() - 2), u"frame 300x200");
    EXPECT_EQ(p->image().cacheKey(), shown);
    EXPECT_FALSE(p->selectedEffectID());
    // Once closed, the client goes on this thread.
    ASSERT_TRUE(runEventLoopUntil([&] { return p->closingClients() == 0; }));
    EXPECT_TRUE(madeClient.expired());

    // Hidden: nothing renders, whatever the clock does.
    const int frames = log->frames();
    p->tick(3);
    p->updateSize({100, 100});
    clock.advance(std::chrono::milliseconds(100));
    velmora::testing::runEventLoopFor(std::chrono::milliseconds(30));
    EXPECT_EQ(log->frames(), frames);
}

// Stopped with a frame in flight and no event loop left to run (as when the program ends): the
// client closes after that frame and is gone, its queue's thread ended, once the presentation is.
TEST_F(PresentationTest, AStoppedClientGoesWithThePresentationWithoutTheEventLoop)
{
    auto p = make();
    show(*p, u"toxic-bloom"_qs);
    clock.advance(std::chrono::milliseconds(34));
    p->tick(1);
    p->tick(2);
    ASSERT_TRUE(p->rendering());
    p->stop();
    EXPECT_EQ(p->closingClients(), 1u);
    p.reset();
    EXPECT_TRUE(madeClient.expired());
    const QStringList calls = log->snapshot();
    EXPECT_EQ(calls.last(), u"close");
    EXPECT_EQ(calls.value(calls.size() - 2), u"frame 300x200");
}

// A frame that holds its queue until the test lets it end (or a minute has passed).
struct HeldFrame {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool started = false;
    bool let = false;
    bool ended = false;

    void waitIfHeld()
    {
        std::unique_lock lock(mutex);
        if (!holding)
            return;
        started = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(60), [this] { return let; });
        ended = true;
    }
    bool hasStarted()
    {
        std::lock_guard lock(mutex);
        return started;
    }
    bool hasEnded()
    {
        std::lock_guard lock(mutex);
        return ended;
    }
    void letEnd()
    {
        std::lock_guard lock(mutex);
        let = true;
        changed.notify_all();
    }
};

class HeldFrameBackend final : public VelmoraShaderLibraryBackend {
public:
    HeldFrameBackend(std::shared_ptr<Log> log, std::shared_ptr<HeldFrame> held) : m_inner(log), m_held(std::move(held)) {}
    ShaderLibraryResult<void> open(const QString& effectID, const std::optional<QString>& directory) override
    {
        return m_inner.open(effectID, directory);
    }
    ShaderLibraryResult<void> replace(const QString& directory) override { return m_inner.replace(directory); }
    ShaderLibraryResult<VelmoraShaderLibraryFrame> frame(int width, int height, const QString& parameters, double time) override
    {
        m_held->waitIfHeld();
        return m_inner.frame(width, height, parameters, time);
    }
    void close() override { m_inner.close(); }

private:
    LoggingBackend m_inner;
    std::shared_ptr<HeldFrame> m_held;
};

// A background that goes while the program runs (its page closed, another style chosen) with a
// frame in flight, as a renderer on a loaded machine may take many seconds over one: the main
// thread goes on at once, and the renderer closes after that frame, its client let go afterwards.
TEST_F(PresentationTest, APresentationThatGoesInTheEventLoopLeavesTheFrameInFlightToItsQueue)
{
    auto held = std::make_shared<HeldFrame>();
    VelmoraShaderLibraryPresentation::Dependencies d;
    d.clock = &clock;
    d.scheduler = &scheduler;
    d.makeClient = [this, held] {
        auto client = std::make_shared<VelmoraShaderLibraryClient>(
            [log = log, held] { return std::make_unique<HeldFrameBackend>(log, held); });
        madeClient = client;
        return client;
    };
    d.resolveDirectory = [](const QString& id, const QString&, auto, auto done) { done(std::optional<QString>(u"/bundles/"_qs + id)); };
    d.compiler = compiler.get();

    // The presentation is let go from inside the loop with its client open (it goes as its view
    // does), or with the client stopped just before and still closing.
    for (const bool stoppedFirst : {false, true}) {
        SCOPED_TRACE(stoppedFirst ? "stopped first" : "not stopped");
        {
            std::lock_guard lock(held->mutex);
            held->holding = held->started = held->let = held->ended = false;
        }
        auto p = std::make_unique<VelmoraShaderLibraryPresentation>(d);
        show(*p, u"toxic-bloom"_qs);
        {
            std::lock_guard lock(held->mutex);
            held->holding = true;
        }
        clock.advance(std::chrono::milliseconds(34));
        p->tick(1);
        p->tick(2);
        ASSERT_TRUE(p->rendering());
        std::condition_variable& changed = held->changed;
        {
            std::unique_lock lock(held->mutex);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return held->started; }));
        }

        bool endedBeforeItWent = true;
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            if (stoppedFirst)
                p->stop();
            p.reset();
            endedBeforeItWent = held->hasEnded();
            loop.quit();
        });
        loop.exec();
        EXPECT_FALSE(endedBeforeItWent) << "the main thread waited for the frame in flight";

        held->letEnd();
        ASSERT_TRUE(runEventLoopUntil([&] { return madeClient.expired(); }, std::chrono::seconds(60)));
        const QStringList calls = log->snapshot();
        EXPECT_EQ(calls.last(), u"close");
        EXPECT_EQ(calls.value(calls.size() - 2), u"frame 300x200");
    }
}

TEST_F(PresentationTest, OnlyOverridesThatStandStillReachTheCompiler)
{
    auto p = make(true);
    // The prebuilt bundle first: the renderer's built-in effect, opened by its id alone.
    show(*p, u"lava-lamp-1"_qs);
    EXPECT_EQ(log->snapshot().first().toStdString(), "open lava-lamp-1 -");

    for (const char* colour : {"#110000", "#220000", "#330000"}) {
        p->load(u"lava-lamp-1"_qs, QStringLiteral(R"({"nodes":{"blob":{"color":"%1"}}})").arg(QString::fromLatin1(colour)));
        clock.advance(std::chrono::milliseconds(40));
    }
    clock.advance(std::chrono::milliseconds(150));
    ASSERT_TRUE(runEventLoopUntil([&] { return p->ready(); }));
    const QStringList bundles = QDir(caches.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(bundles.size(), 1);
    QFile snapshot(caches.path() + u"/"_qs + bundles[0] + u"/snapshot.json"_qs);
    ASSERT_TRUE(snapshot.open(QIODevice::ReadOnly));
    EXPECT_EQ(snapshot.readAll(), R"({"nodes":{"blob":{"color":"#330000"}}})");
    EXPECT_EQ(log->snapshot().filter(u"replace"_qs), QStringList{u"replace "_qs + caches.path() + u"/"_qs + bundles[0]});

    // An id the catalog does not hold (exact match only) is reported in words, and reaches no renderer.
    const int opens = int(log->snapshot().filter(u"open"_qs).size());
    for (const char* id : {"gradient-grid-10", "../lava-lamp-1", "Lava-Lamp-1", "lava-lamp-1 "}) {
        p->load(QString::fromLatin1(id), {});
        ASSERT_TRUE(runEventLoopUntil([&] { return p->hasError(); }));
        EXPECT_EQ(p->errorMessage(), u"The bundled background could not be found.");
    }
    EXPECT_EQ(log->snapshot().filter(u"open"_qs).size(), opens);
    // Back to the prebuilt bundle after a customised one: the built-in effect is opened again.
    p->load(u"lava-lamp-1"_qs, u"{\"nodes\":{}}"_qs);
    ASSERT_TRUE(runEventLoopUntil([&] { return p->ready(); }));
    EXPECT_EQ(log->snapshot().filter(u"open"_qs).last().toStdString(), "open lava-lamp-1 -");
}

// The real renderer and the bundled compiler: the built-in effect shows, then a user's change of
// one layer value (the lava lamp's background turned red) compiles, lands in the cache and shows.
TEST(ShaderLibraryPresentationRenderer, AChangedLayerValueCompilesCachesAndRenders)
{
    REQUIRE_GPU();
    QTemporaryDir caches;
    VelmoraShaderCompiler compiler(QString::fromUtf16(kShaderCompilerScriptPath), caches.path());
    VelmoraShaderLibraryPresentation::Dependencies d;
    d.compiler = &compiler;
    VelmoraShaderLibraryPresentation p(std::move(d));
    p.appear(kRunning);
    p.updateSize({320, 200});
    p.load(u"lava-lamp-1"_qs, {});
    ASSERT_TRUE(runEventLoopUntil([&] { return !p.image().isNull(); }, std::chrono::seconds(30))) << p.errorMessage().toStdString();
    const QImage prebuilt = p.image();
    EXPECT_EQ(prebuilt.size(), QSize(320, 200));

    const QString overrides = uR"({"nodes":{"node_Background_0":{"bottom":[1,0,0],"top":"#ff0000"}}})"_qs;
    p.load(u"lava-lamp-1"_qs, overrides);
    ASSERT_TRUE(runEventLoopUntil([&] { return p.ready() && p.image().cacheKey() != prebuilt.cacheKey(); },
                                  std::chrono::seconds(60)))
        << p.errorMessage().toStdString();
    const QImage compiled = p.image();
    EXPECT_FALSE(p.hasError()) << p.errorMessage().toStdString();
    const QStringList bundles = QDir(caches.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(bundles.size(), 1);
    // The cached bundle still passes validation, and holds the effect's own passes.
    VelmoraShaderBundleCache cache(caches.path());
    EXPECT_TRUE(cache.lookup(caches.path() + u"/"_qs + bundles[0]));
    const auto builtIn = library_catalog::catalog_bundle("lava-lamp-1");
    ASSERT_TRUE(builtIn.ok());
    for (const auto& [name, bytes] : builtIn.value()) {
        if (!QString::fromStdString(name).endsWith(u".wgsl"))
            continue;
        QFile pass(caches.path() + u"/"_qs + bundles[0] + u"/"_qs + QString::fromStdString(name));
        ASSERT_TRUE(pass.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(pass.readAll().toStdString(), bytes) << name;
    }

    // Not blank, and the red background shows: the frame is far redder than the built-in one.
    const auto measure = [](const QImage& image, qint64& red, qint64& blue) {
        QSet<QRgb> colours;
        red = blue = 0;
        for (int y = 0; y < image.height(); y += 10) {
            for (int x = 0; x < image.width(); x += 10) {
                const QRgb c = image.pixel(x, y);
                colours.insert(c);
                red += qRed(c);
                blue += qBlue(c);
            }
        }
        return int(colours.size());
    };
    qint64 prebuiltRed = 0, prebuiltBlue = 0, compiledRed = 0, compiledBlue = 0;
    EXPECT_GT(measure(prebuilt, prebuiltRed, prebuiltBlue), 50);
    EXPECT_GT(measure(compiled, compiledRed, compiledBlue), 50);
    EXPECT_NE(compiled, prebuilt);
    EXPECT_GT(compiledRed, prebuiltRed * 3 / 2);
    EXPECT_GT(compiledRed, 2 * compiledBlue);

    const QString out = velmora::test::binaryDirectory() + u"/test_output/shader_views"_qs;
    QDir().mkpath(out);
    prebuilt.save(out + u"/presentation_prebuilt.png"_qs);
    compiled.save(out + u"/presentation_compiled.png"_qs);
}

} // namespace
