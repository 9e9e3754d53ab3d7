/*
 * Checks the native backend and the client that drives it on a queue thread of its own. Most tests
 * give the backend a table of lambdas instead of the renderer's C functions; the lambdas log to
 * the Recorder behind g_recorder, so a test can compare the exact order of calls. Client results
 * arrive through callbacks, which await turns into a blocking return. The two tests at the end
 * draw with the real renderer, checking pixels, error texts and the heap left in use.
 */
#include "VelmoraRelay/shader_views/velmora_shader_library_client.h"

#include "tests/velmora_shader_library/gpu_test_support.h"
#include "tests/velmora_shader_library/shader_bundle_fixture.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

using namespace velmora;

namespace {

// A C interface that records its calls, for the rules the backend keeps on its own side.
struct Recorder {
    // record() locks because client tests reach the lambdas from the queue's thread. Tests may
    // read the calls without the lock once a future or the client's destructor has put the queue's
    // work behind them.
    std::mutex mutex;
    QStringList calls;
    uint32_t version = 1;
    bool failCreate = false;
    QString createError = QStringLiteral("unknown shader library effect ID x");
    // Any value but 0 makes render return it with an empty error text and leave the pixels
    // untouched.
    int32_t renderStatus = 0;
    // Kept to compare addresses between frames; the buffers belong to the backend.
    std::vector<uint8_t*> renderBuffers;
    // Starts at 1 because a null handle is how the create functions report failure.
    int nextHandle = 1;

    void record(const QString& call)
    {
        std::lock_guard lock(mutex);
        calls.append(call);
    }
};

// The lambdas below capture nothing and receive no context argument, so this is how they find the
// running test's recorder.
Recorder* g_recorder = nullptr;

// The handle is a counter value cast to a pointer and must not be dereferenced. Its number is what
// the log shows: the first renderer made in a test is "1", the next "2".
vm_shader_library_renderer* fakeHandle()
{
    return reinterpret_cast<vm_shader_library_renderer*>(std::intptr_t(g_recorder->nextHandle++));
}

QString handleName(vm_shader_library_renderer* r) { return QString::number(reinterpret_cast<std::intptr_t>(r)); }

void writeError(char* error, const QString& text)
{
    // The extra byte copied is the terminating NUL, so an empty text still writes a valid empty C
    // string.
    const QByteArray bytes = text.toUtf8();
    std::memcpy(error, bytes.constData(), std::size_t(bytes.size()) + 1);
}

// Entries are matched by position, so they must keep the order of the interface's members. The
// version function logs nothing, which lets a test expect an empty log even after the backend has
// asked for the version.
const ShaderLibraryInterface kRecordingInterface{
    [] { return g_recorder->version; },
    [](const char* id, char* error, uint64_t) -> vm_shader_library_renderer* {
        // Logged before the failure check, so a refused create also takes a place in the log.
        g_recorder->record(u"create "_qs + QString::fromUtf8(id));
        if (g_recorder->failCreate) {
            writeError(error, g_recorder->createError);
            return nullptr;
        }
        return fakeHandle();
    },
    [](const char* directory, char* error, uint64_t) -> vm_shader_library_renderer* {
        g_recorder->record(u"createDirectory "_qs + QString::fromUtf8(directory));
        if (g_recorder->failCreate) {
            writeError(error, g_recorder->createError);
            return nullptr;
        }
        return fakeHandle();
    },
    [](vm_shader_library_renderer* r) { g_recorder->record(u"destroy "_qs + handleName(r)); },
    [](vm_shader_library_renderer* r, uint32_t w, uint32_t h, uint8_t* pixels, uint64_t capacity, char* error,
       uint64_t, double) -> int32_t {
        // The capacity is logged in bytes, four for each pixel: a 4x4 frame gives "render 2 4x4
        // 64" for handle 2.
        g_recorder->record(QStringLiteral("render %1 %2x%3 %4").arg(handleName(r)).arg(w).arg(h).arg(capacity));
        g_recorder->renderBuffers.push_back(pixels);
        if (g_recorder->renderStatus != 0) {
            writeError(error, QString());
            return g_recorder->renderStatus;
        }
        std::memset(pixels, 0x80, capacity);
        return 0;
    },
    [](vm_shader_library_renderer* r, const char* directory, char* error, uint64_t) -> int32_t {
        g_recorder->record(u"replace "_qs + handleName(r) + u' ' + QString::fromUtf8(directory));
        return 0;
    },
    [](vm_shader_library_renderer* r, const char* json, char*, uint64_t) -> int32_t {
        // The JSON itself is not logged; these tests look at whether and when parameters are sent.
        g_recorder->record(u"parameters "_qs + handleName(r));
        return 0;
    },
};

class RecordingBackendTest : public ::testing::Test {
protected:
    void SetUp() override { g_recorder = &recorder; }
    // Backends made in a test body are gone by now. Their destroy call needs the recorder, so one
    // that outlived the body would reach a null pointer.
    void TearDown() override { g_recorder = nullptr; }

    Recorder recorder;
};

// Success gives an empty string, so comparing with an expected error text also fails when the call
// went through by mistake.
QString errorOf(const ShaderLibraryResult<void>& result) { return result ? QString() : result.error().message; }
template <class T>
QString errorOf(const ShaderLibraryResult<T>& result)
{
    return result ? QString() : result.error().message;
}

TEST_F(RecordingBackendTest, RefusedFrameLimitsMakeNoCall)
{
    VelmoraShaderLibraryNativeBackend backend(kRecordingInterface);
    ASSERT_TRUE(backend.open(QStringLiteral("toxic-bloom"), std::nullopt));
    const double inf = std::numeric_limits<double>::infinity();
    // Both the sides and the area are limited. 4096x256 is 1,048,576 pixels and passes; 4096x257
    // is 1,052,672 and is refused although neither side exceeds 4096; 10x4097 is small but has too
    // long a side. The time may be exactly 1,000,000 but not more, and -0.0 passes because it
    // compares equal to 0.
    struct Case {
        int width, height;
        double time;
        bool accepted;
    } cases[] = {
        {4096, 256, 0, true},     {4096, 257, 0, false},       {0, 10, 0, false},      {10, 4097, 0, false},
        {1, 1, 1'000'000, true},  {1, 1, 1'000'000.5, false},  {1, 1, -0.001, false},  {1, 1, inf, false},
        {1, 1, std::nan(""), false}, {1, 1, -0.0, true},
    };
    for (const Case& c : cases) {
        // Drops the create call, or the previous case's calls, so that the log holds this frame's
        // alone.
        recorder.calls.clear();
        const auto frame = backend.frame(c.width, c.height, QStringLiteral("{}"), c.time);
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " at " << c.time);
        EXPECT_EQ(bool(frame), c.accepted) << errorOf(frame).toStdString();
        if (!c.accepted) {
            EXPECT_EQ(errorOf(frame), u"The shader frame dimensions or time are invalid.");
            EXPECT_EQ(frame.error().kind, VelmoraShaderLibraryError::Kind::invalidInput);
            // Not even the parameters may be sent: the limits are checked before anything crosses
            // into the C interface.
            EXPECT_TRUE(recorder.calls.isEmpty()) << recorder.calls.join(u", ").toStdString();
        } else {
            EXPECT_EQ(frame->image.width(), c.width);
            EXPECT_EQ(frame->image.height(), c.height);
        }
    }
}

TEST_F(RecordingBackendTest, InputTextLimits)
{
    // The limit counts UTF-8 bytes, not QString characters. The last case is short but holds a
    // NUL: passed as a C string it would end there, and the renderer would see just "{}".
    struct Case {
        QString text;
        bool accepted;
    } cases[] = {
        {QString(65535, u'a'), true},
        {QString(65536, u'a'), false},
        // 21,845 three-byte characters are 65,535 bytes; one more ASCII byte reaches the limit.
        {QString(21845, QChar(0x4E2D)), true},
        {QString(21845, QChar(0x4E2D)) + u'a', false},
        {QStringLiteral("{}") + QChar(u'\0') + QStringLiteral("x"), false},
    };
    for (const Case& c : cases) {
        // The static check and frame() are tested on the same text, so the two cannot drift apart.
        EXPECT_EQ(VelmoraShaderLibraryNativeBackend::checkInput(c.text).has_value(), c.accepted) << c.text.size();
        VelmoraShaderLibraryNativeBackend backend(kRecordingInterface);
        ASSERT_TRUE(backend.open(QStringLiteral("toxic-bloom"), std::nullopt));
        // With the create call cleared, the first entry of an accepted frame is its parameters
        // call.
        recorder.calls.clear();
        const auto frame = backend.frame(2, 2, c.text, 0);
        if (!c.accepted) {
            EXPECT_EQ(errorOf(frame), u"The shader input is too large or contains invalid text.");
            EXPECT_TRUE(recorder.calls.isEmpty());
        } else {
            EXPECT_TRUE(recorder.calls.value(0).startsWith(u"parameters "));
        }
    }
}

TEST_F(RecordingBackendTest, SecondOpenDestroysTheFirstOnlyAfterItsSuccessorExists)
{
    VelmoraShaderLibraryNativeBackend backend(kRecordingInterface);
    ASSERT_TRUE(backend.open(QStringLiteral("toxic-bloom"), std::nullopt));
    ASSERT_TRUE(backend.open(QStringLiteral("lava-lamp-1"), QStringLiteral("/bundles/lava")));
    // The destroy comes last, so there is a renderer to fall back on for as long as the second
    // create may fail.
    EXPECT_EQ(recorder.calls, (QStringList{u"create toxic-bloom"_qs, u"createDirectory /bundles/lava"_qs, u"destroy 1"_qs}));

    // A failed open keeps the renderer that was open: frames still come from it.
    recorder.failCreate = true;
    recorder.calls.clear();
    const auto failed = backend.open(QStringLiteral("x"), std::nullopt);
    EXPECT_EQ(errorOf(failed), recorder.createError);
    EXPECT_EQ(failed.error().kind, VelmoraShaderLibraryError::Kind::native);
    ASSERT_TRUE(backend.frame(4, 4, QStringLiteral("{}"), 1));
    // Entry 0 is the refused "create x". Handle 2 shows that the frame came from the second
    // renderer, which the failed open left in place.
    EXPECT_EQ(recorder.calls.value(1), u"parameters 2");
    EXPECT_EQ(recorder.calls.value(2), u"render 2 4x4 64");

    // An empty error text becomes the fixed one.
    recorder.createError.clear();
    EXPECT_EQ(errorOf(backend.open(QStringLiteral("x"), std::nullopt)), u"The shader could not be rendered.");
    // Renderer 2 is still open, so the frame gets as far as render and fails on its status. The
    // lambda leaves the error text empty, which brings up the same fixed text.
    recorder.renderStatus = -4;
    EXPECT_EQ(errorOf(backend.frame(4, 4, QStringLiteral("{}"), 1)), u"The shader could not be rendered.");
}

TEST_F(RecordingBackendTest, UnsupportedVersionCallsNoCreate)
{
    recorder.version = 2;
    VelmoraShaderLibraryNativeBackend backend(kRecordingInterface);
    const auto opened = backend.open(QStringLiteral("toxic-bloom"), QStringLiteral("/x"));
    EXPECT_EQ(errorOf(opened), u"This shader renderer version is unsupported.");
    EXPECT_EQ(opened.error().kind, VelmoraShaderLibraryError::Kind::native);
    // The version is checked before either way of creating, by id or by directory.
    EXPECT_TRUE(recorder.calls.isEmpty());
}

TEST_F(RecordingBackendTest, PixelBufferIsReusedWhileTheSizeStays)
{
    VelmoraShaderLibraryNativeBackend backend(kRecordingInterface);
    ASSERT_TRUE(backend.open(QStringLiteral("toxic-bloom"), std::nullopt));
    ASSERT_TRUE(backend.frame(8, 4, QStringLiteral("{}"), 0));
    ASSERT_TRUE(backend.frame(8, 4, QStringLiteral("{}"), 0));
    ASSERT_TRUE(backend.frame(3, 5, QStringLiteral("{}"), 0));
    ASSERT_EQ(recorder.renderBuffers.size(), 3u);
    EXPECT_EQ(recorder.renderBuffers[0], recorder.renderBuffers[1]);
    // The size is checked here rather than a changed address, since a new allocation may land at
    // the old one. 3x5 pixels of four bytes make 60.
    EXPECT_EQ(backend.pixelBufferSize(), 3u * 5u * 4u);
    EXPECT_EQ(recorder.calls.last(), u"render 1 3x5 60");
}

// Runs one client call and waits for its result, which arrives on the client's queue.
template <class T, class Call>
ShaderLibraryResult<T> await(Call&& call)
{
    // The callback refers to this local promise, which is sound because get() keeps the function
    // from returning until a result is set. Call it from the test's thread: on the client's queue
    // it would block the very work it waits for.
    std::promise<ShaderLibraryResult<T>> promise;
    auto future = promise.get_future();
    call([&promise](ShaderLibraryResult<T> result) { promise.set_value(std::move(result)); });
    return future.get();
}

TEST_F(RecordingBackendTest, ClientCreatesTheBackendLazilyAndRefusesEverythingOnceClosed)
{
    // Counts the factory's calls. It stays 0 after construction, becomes 1 with the first request,
    // even one that fails for want of an open renderer, and must not rise again.
    int made = 0;
    VelmoraShaderLibraryClient client([&made] {
        ++made;
        return std::make_unique<VelmoraShaderLibraryNativeBackend>(kRecordingInterface);
    });
    EXPECT_EQ(client.queueLabel(), u"app.velmora.relay.shader-library");
    EXPECT_EQ(made, 0);
    auto replaced = await<void>([&](auto done) { client.replace(QStringLiteral("/b"), done); });
    EXPECT_EQ(errorOf(replaced), u"The shader renderer has not been initialized.");
    EXPECT_EQ(made, 1);
    auto framed = await<VelmoraShaderLibraryFrame>([&](auto done) { client.frame(2, 2, u"{}"_qs, 0, done); });
    EXPECT_EQ(errorOf(framed), u"The shader renderer has not been initialized.");

    ASSERT_TRUE(await<void>([&](auto done) { client.open(u"toxic-bloom"_qs, std::nullopt, done); }));
    ASSERT_TRUE(await<void>([&](auto done) { client.replace(u"/b"_qs, done); }));
    // The completion of close() carries no result, so await does not fit here.
    std::promise<void> closed;
    client.close([&closed] { closed.set_value(); });
    closed.get_future().get();
    EXPECT_TRUE(recorder.calls.contains(u"destroy 1"_qs));

    const QString closedText = u"The shader renderer is closed."_qs;
    EXPECT_EQ(errorOf(await<void>([&](auto done) { client.open(u"toxic-bloom"_qs, std::nullopt, done); })), closedText);
    EXPECT_EQ(errorOf(await<void>([&](auto done) { client.replace(u"/b"_qs, done); })), closedText);
    EXPECT_EQ(errorOf(await<VelmoraShaderLibraryFrame>([&](auto done) { client.frame(2, 2, u"{}"_qs, 0, done); })),
              closedText);
    // Requests after close are refused without making a second backend.
    EXPECT_EQ(made, 1);
}

TEST_F(RecordingBackendTest, ReleasingTheClientDestroysTheRendererAfterTheWorkQueuedBeforeIt)
{
    // Declared outside the client's scope because the callback may run as late as the client's
    // destructor.
    std::promise<ShaderLibraryResult<VelmoraShaderLibraryFrame>> frame;
    {
        VelmoraShaderLibraryClient client(
            [] { return std::make_unique<VelmoraShaderLibraryNativeBackend>(kRecordingInterface); });
        client.open(u"toxic-bloom"_qs, std::nullopt, {});
        client.frame(2, 2, u"{}"_qs, 0, [&frame](auto result) { frame.set_value(std::move(result)); });
    }
    EXPECT_TRUE(frame.get_future().get());
    // Nothing waits for the destroy call explicitly: the client's destructor must have finished it
    // before this line reads the log. The 2x2 frame takes 16 bytes.
    EXPECT_EQ(recorder.calls, (QStringList{u"create toxic-bloom"_qs, u"parameters 1"_qs, u"render 1 2x2 16"_qs,
                                           u"destroy 1"_qs}));
}

// A renderer keeps state in the thread that drives it (the GL context made current there is
// released by the thread's own teardown). Once the client has gone that teardown is over, so that
// the program may end and unload the renderer's libraries at once; it is slowed here so that a
// client that returned before it would be seen doing so.
struct ThreadStateSeen {
    // Written on the queue's thread and read on the test's, hence atomic.
    std::atomic<bool> released{false};
};

struct SlowThreadState {
    // Null until a frame has run on the thread; the destructor then has nothing to report.
    ThreadStateSeen* seen = nullptr;
    ~SlowThreadState()
    {
        if (!seen)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        seen->released.store(true);
    }
};

// Draws a plain black image and touches no renderer. What matters is the thread-local object that
// frame() leaves on the queue's thread.
class ThreadStateBackend final : public VelmoraShaderLibraryBackend {
public:
    explicit ThreadStateBackend(ThreadStateSeen* seen) : m_seen(seen) {}
    ShaderLibraryResult<void> open(const QString&, const std::optional<QString>&) override { return {}; }
    ShaderLibraryResult<void> replace(const QString&) override { return {}; }
    ShaderLibraryResult<VelmoraShaderLibraryFrame> frame(int width, int height, const QString&, double) override
    {
        // Constructed when a thread first gets here and destroyed when that thread exits. Draining
        // the queue is therefore not enough to set the flag; the thread itself must have ended.
        thread_local SlowThreadState state;
        state.seen = m_seen;
        QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::black);
        return VelmoraShaderLibraryFrame{image, 0};
    }
    // Does nothing, so that the flag can come from the thread's end alone.
    void close() override {}

private:
    ThreadStateSeen* m_seen;
};

TEST(ShaderLibraryClientTeardown, ReleasingTheClientReturnsOnceItsQueuesThreadStateIsReleased)
{
    // Kept when the check fails: the queue's thread may still write to it.
    auto* seen = new ThreadStateSeen;
    {
        VelmoraShaderLibraryClient client([seen] { return std::make_unique<ThreadStateBackend>(seen); });
        client.open(u"toxic-bloom"_qs, std::nullopt, {});
        client.frame(2, 2, u"{}"_qs, 0, {});
    }
    EXPECT_TRUE(seen->released.load());
    if (seen->released.load())
        delete seen;
}

// A callback that holds the client's last reference lets it go on the client's own queue: the
// renderer is destroyed there and then, the work queued behind finds the client closed, and the
// queue's thread still ends and is freed.
TEST_F(RecordingBackendTest, AClientReleasedInItsOwnCallbackClosesAndItsQueueEnds)
{
    auto client = std::make_shared<VelmoraShaderLibraryClient>(
        [] { return std::make_unique<VelmoraShaderLibraryNativeBackend>(kRecordingInterface); });
    // The shared pointer is moved into the frame callback below, so the test goes on through this
    // plain one while that callback holds the client alive.
    VelmoraShaderLibraryClient* raw = client.get();
    std::promise<QThread*> queueThread;
    std::promise<void> released;
    // A shared future can be copied, which keeps the callback that captures it copyable too.
    std::shared_future<void> release = released.get_future().share();
    std::promise<QString> after;
    raw->open(u"toxic-bloom"_qs, std::nullopt, [&queueThread](auto) { queueThread.set_value(QThread::currentThread()); });
    raw->frame(2, 2, u"{}"_qs, 0, [client = std::move(client), release](auto) mutable {
        // Holds the queue until the test has connected to the thread's destroyed signal and queued
        // another frame.
        release.wait();
        client.reset();
    });

    QThread* thread = queueThread.get_future().get();
    std::promise<void> threadGone;
    // Without a context object the lambda runs directly in whichever thread destroys the QThread,
    // so no event loop is needed here.
    QObject::connect(thread, &QObject::destroyed, [&threadGone] { threadGone.set_value(); });
    raw->frame(2, 2, u"{}"_qs, 0, [&after](auto result) { after.set_value(errorOf(result)); });
    // From here on the callback may destroy the client, so raw must not be used below this line.
    released.set_value();

    EXPECT_EQ(after.get_future().get(), u"The shader renderer is closed.");
    // The wait is bounded so that a thread that is never freed fails the test instead of hanging
    // it.
    EXPECT_EQ(threadGone.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    std::lock_guard lock(recorder.mutex);
    // Two frames were requested but one was rendered: the second met a closed client and made no
    // call.
    EXPECT_EQ(recorder.calls, (QStringList{u"create toxic-bloom"_qs, u"parameters 1"_qs, u"render 1 2x2 16"_qs,
                                           u"destroy 1"_qs}));
}

// The real renderer: a bundle made here renders its uv gradient through the client.
TEST(ShaderLibraryClientRenderer, RendersABundleFolderAndReportsRefusalsInWords)
{
    REQUIRE_GPU();
    QTemporaryDir dir;
    const auto bundle = std::filesystem::path(dir.path().toStdString()) / "uv";
    shader_fixture::write_directory(bundle, shader_fixture::files());
    VelmoraShaderLibraryClient client;

    // The folder does not exist while the id is a plausible effect. The open must fail rather than
    // fall back to the id.
    const auto missing = await<void>([&](auto done) { client.open(u"toxic-bloom"_qs, dir.path() + u"/none"_qs, done); });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, VelmoraShaderLibraryError::Kind::native);
    EXPECT_FALSE(missing.error().message.isEmpty());

    // The same client is used again, so a failed first open must not leave it unusable.
    ASSERT_TRUE(await<void>([&](auto done) { client.open(u"toxic-bloom"_qs, QString::fromStdString(bundle.string()), done); }));
    const auto frame = await<VelmoraShaderLibraryFrame>(
        [&](auto done) { client.frame(64, 32, u"{\"logicalSize\":[64,32],\"pointer\":[0.5,0.5],\"pointerActive\":false}"_qs, 0.5, done); });
    ASSERT_TRUE(frame) << errorOf(frame).toStdString();
    EXPECT_EQ(frame->image.size(), QSize(64, 32));
    EXPECT_GE(frame->renderMilliseconds, 0);
    // Red follows u from left to right, green follows v.
    EXPECT_LT(qRed(frame->image.pixel(1, 16)), 30);
    // At pixel centres u is about 1.5/64 at x = 1 and 62.5/64 at x = 62, so red should lie near 6
    // and 249. The bounds of 30 and 200 leave room for rounding.
    EXPECT_GT(qRed(frame->image.pixel(62, 16)), 200);
    // Row 1 must be darker in green than row 30, so an image delivered upside down fails here.
    EXPECT_LT(qGreen(frame->image.pixel(32, 1)), qGreen(frame->image.pixel(32, 30)));

    const auto refused = await<VelmoraShaderLibraryFrame>([&](auto done) { client.frame(4, 4, u"{\"speed\":1}"_qs, 0, done); });
    EXPECT_EQ(errorOf(refused), u"unknown parameter field");
    // A refused parameter text must not spoil the renderer: the next valid frame still draws.
    EXPECT_TRUE(await<VelmoraShaderLibraryFrame>([&](auto done) { client.frame(4, 4, u"{}"_qs, 0, done); }));
}

// Clients come and go with the backgrounds they draw (a window shown again, another theme picked),
// each on a queue thread of its own. A client that has gone leaves nothing of its renderer behind:
// on a GPU driven through EGL (Mesa's llvmpipe here) the context the renderer left current on the
// queue's thread, with its compiled shaders and its targets, stayed allocated after the thread
// ended, some megabytes for every client.
TEST(ShaderLibraryClientRenderer, ClientsThatHaveGoneLeaveNoneOfTheirRenderersMemoryBehind)
{
    REQUIRE_GPU();
    // The client is local, so its renderer and its queue's thread are gone when the lambda
    // returns. A failed ASSERT leaves the lambda, not the test.
    const auto drawAndGo = [] {
        VelmoraShaderLibraryClient client;
        const auto opened = await<void>([&](auto done) { client.open(u"lava-lamp-3"_qs, std::nullopt, done); });
        ASSERT_TRUE(opened) << errorOf(opened).toStdString();
        for (int frame = 0; frame < 3; ++frame) {
            const auto drawn = await<VelmoraShaderLibraryFrame>([&](auto done) {
                client.frame(360, 240, u"{\"logicalSize\":[360,240],\"pointer\":[0.5,0.5],\"pointerActive\":false}"_qs,
                             frame / 30.0, done);
            });
            ASSERT_TRUE(drawn) << errorOf(drawn).toStdString();
        }
    };
    // The first client also meets what the driver sets up once for the process.
    drawAndGo();
    ::malloc_trim(0);
    // Counts heap bytes in use, so freed memory that malloc still keeps does not look like a leak.
    const std::size_t before = ::mallinfo2().uordblks;
    for (int round = 0; round < 4; ++round)
        drawAndGo();
    ::malloc_trim(0);
    const std::size_t after = ::mallinfo2().uordblks;
    // The allowance is 2 MiB for all four rounds together, 512 KiB for each client, well below the
    // megabytes that a context left behind would add every time.
    EXPECT_LT(after, before + 2 * 1024 * 1024) << "heap in use " << before << " -> " << after << " bytes";
}

} // namespace
