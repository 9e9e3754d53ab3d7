#include "VelmoraRelay/shader_views/velmora_shader_library_client.h"

#include "VelmoraRelay/platform/serial_queue.h"
#include "velmora_shader_library/shader_library.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QThread>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace velmora {
namespace {

using LibraryKind = VelmoraShaderLibraryError::Kind;

constexpr char16_t kUnsupportedVersion[] = u"This shader renderer version is unsupported.";
constexpr char16_t kInvalidText[] = u"The shader input is too large or contains invalid text.";
constexpr char16_t kNotInitialized[] = u"The shader renderer has not been initialized.";
constexpr char16_t kInvalidFrame[] = u"The shader frame dimensions or time are invalid.";
constexpr char16_t kNotRendered[] = u"The shader could not be rendered.";
constexpr char16_t kNotDisplayed[] = u"The shader image could not be displayed.";

// Lets go of what the GPU driver keeps for the calling thread once no renderer is left on it. On a
// GPU reached through EGL (Mesa's llvmpipe among them) the renderer's context stays current on the
// thread that drew with it after the renderer is destroyed, and EGL keeps a current context alive,
// with its compiled shaders, targets and driver memory, even once its thread has ended: some
// megabytes for every renderer a queue ever held. Only our own worker threads are released: the
// main thread may hold the toolkit's own context. Nothing happens where EGL is not loaded.
void releaseGpuDriverThreadState()
{
    if (const QCoreApplication* application = QCoreApplication::instance();
        application && QThread::currentThread() == application->thread())
        return;
    void* egl = ::dlopen("libEGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!egl)
        return;
    using ReleaseThread = unsigned (*)();
    if (auto release = reinterpret_cast<ReleaseThread>(::dlsym(egl, "eglReleaseThread")))
        release();
    ::dlclose(egl);
}

template <class T>
ShaderLibraryResult<T> failure(LibraryKind kind, const char16_t* message)
{
    return unexpected(VelmoraShaderLibraryError{kind, QString::fromUtf16(message)});
}

} // namespace

const ShaderLibraryInterface& ShaderLibraryInterface::real()
{
    static const ShaderLibraryInterface table{
        vm_shader_library_abi_version,  vm_shader_library_create,           vm_shader_library_create_directory,
        vm_shader_library_destroy,      vm_shader_library_render_rgba8,     vm_shader_library_replace_directory,
        vm_shader_library_set_parameters,
    };
    return table;
}

VelmoraShaderLibraryNativeBackend::VelmoraShaderLibraryNativeBackend(const ShaderLibraryInterface& interface)
    : m_interface(interface), m_errors(kErrorCapacity, 0)
{
}

VelmoraShaderLibraryNativeBackend::~VelmoraShaderLibraryNativeBackend() { close(); }

std::optional<QByteArray> VelmoraShaderLibraryNativeBackend::checkInput(const QString& text)
{
    if (text.contains(QChar(u'\0')))
        return std::nullopt;
    QByteArray bytes = text.toUtf8();
    if (bytes.size() >= qsizetype(kErrorCapacity))
        return std::nullopt;
    return bytes; // QByteArray keeps a NUL after its last byte
}

bool VelmoraShaderLibraryNativeBackend::frameLimitsHold(int width, int height, double time)
{
    const bool sizeHolds = width >= 1 && width <= 4096 && height >= 1 && height <= 4096
        && qint64(width) * qint64(height) <= 1'048'576;
    const bool timeHolds = std::isfinite(time) && time >= 0 && time <= 1'000'000; // -0.0 >= 0 holds
    return sizeHolds && timeHolds;
}

VelmoraShaderLibraryError VelmoraShaderLibraryNativeBackend::nativeError() const
{
    const std::size_t length = ::strnlen(m_errors.data(), m_errors.size());
    QString text = QString::fromUtf8(m_errors.data(), qsizetype(length));
    if (text.isEmpty())
        text = QString::fromUtf16(kNotRendered);
    return {LibraryKind::native, text};
}

ShaderLibraryResult<void> VelmoraShaderLibraryNativeBackend::open(const QString& effectID,
                                                                  const std::optional<QString>& directory)
{
    if (m_interface.abiVersion() != 1)
        return failure<void>(LibraryKind::native, kUnsupportedVersion);
    const auto text = checkInput(directory ? *directory : effectID);
    if (!text)
        return failure<void>(LibraryKind::invalidInput, kInvalidText);
    vm_shader_library_renderer* created = directory
        ? m_interface.createDirectory(text->constData(), m_errors.data(), kErrorCapacity)
        : m_interface.create(text->constData(), m_errors.data(), kErrorCapacity);
    if (!created)
        return unexpected(nativeError());
    // The renderer that was open goes only once its successor exists.
    if (m_handle)
        m_interface.destroy(m_handle);
    m_handle = created;
    return {};
}

ShaderLibraryResult<void> VelmoraShaderLibraryNativeBackend::replace(const QString& directory)
{
    if (!m_handle)
        return failure<void>(LibraryKind::invalidInput, kNotInitialized);
    const auto text = checkInput(directory);
    if (!text)
        return failure<void>(LibraryKind::invalidInput, kInvalidText);
    if (m_interface.replaceDirectory(m_handle, text->constData(), m_errors.data(), kErrorCapacity) != 0)
        return unexpected(nativeError());
    return {};
}

ShaderLibraryResult<VelmoraShaderLibraryFrame>
VelmoraShaderLibraryNativeBackend::frame(int width, int height, const QString& parametersJSON, double time)
{
    using Frame = VelmoraShaderLibraryFrame;
    if (!m_handle)
        return failure<Frame>(LibraryKind::invalidInput, kNotInitialized);
    if (!frameLimitsHold(width, height, time))
        return failure<Frame>(LibraryKind::invalidInput, kInvalidFrame);
    const auto parameters = checkInput(parametersJSON);
    if (!parameters)
        return failure<Frame>(LibraryKind::invalidInput, kInvalidText);
    if (m_interface.setParameters(m_handle, parameters->constData(), m_errors.data(), kErrorCapacity) != 0)
        return unexpected(nativeError());

    const std::size_t byteCount = std::size_t(width) * std::size_t(height) * 4;
    if (m_pixels.size() != byteCount)
        m_pixels = std::vector<uint8_t>(byteCount, 0);

    const auto t0 = std::chrono::steady_clock::now();
    const int32_t status = m_interface.renderRGBA8(m_handle, uint32_t(width), uint32_t(height), m_pixels.data(),
                                                   byteCount, m_errors.data(), kErrorCapacity, time);
    if (status != 0)
        return unexpected(nativeError());
    const auto t1 = std::chrono::steady_clock::now();

    // The image owns a copy, so the buffer is free for the next frame at once.
    QImage image(m_pixels.data(), width, height, width * 4, QImage::Format_RGBA8888_Premultiplied);
    QImage owned = image.copy();
    if (owned.isNull())
        return failure<Frame>(LibraryKind::native, kNotDisplayed);
    owned.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return Frame{std::move(owned), std::chrono::duration<double, std::milli>(t1 - t0).count()};
}

void VelmoraShaderLibraryNativeBackend::close()
{
    if (m_handle) {
        m_interface.destroy(m_handle);
        releaseGpuDriverThreadState();
    }
    m_handle = nullptr;
    m_pixels = {};
}

void VelmoraShaderLibraryClient::Storage::close()
{
    if (backend)
        backend->close();
    backend.reset();
    closed = true;
}

VelmoraShaderLibraryClient::VelmoraShaderLibraryClient(BackendFactory makeBackend)
    : m_queue(std::make_unique<SerialQueue>(QStringLiteral(".shader-library"))),
      m_storage(std::make_shared<Storage>()),
      m_makeBackend(makeBackend ? std::move(makeBackend)
                                : BackendFactory([] { return std::make_unique<VelmoraShaderLibraryNativeBackend>(); }))
{
}

VelmoraShaderLibraryClient::~VelmoraShaderLibraryClient()
{
    if (m_queue->isCurrent()) {
        // The last holder was a callback running on the queue itself, and a queue cannot wait for
        // its own thread. Nothing else runs on the queue meanwhile, so the renderer closes here;
        // the work still queued finds the client closed, and another thread waits for the queue's
        // thread to end and frees it.
        m_storage->close();
        std::thread([queue = std::move(m_queue)]() mutable { queue.reset(); }).detach();
        return;
    }
    m_queue->async([storage = m_storage] { storage->close(); });
    // The queue runs what was queued before (the close included) as it stops.
    m_queue.reset();
    // After the application object has gone the queue ran nothing more: the renderer closes
    // here, now that the queue's thread has ended.
    if (!m_storage->closed)
        m_storage->close();
}

QString VelmoraShaderLibraryClient::queueLabel() const { return m_queue->label(); }

template <class T>
void VelmoraShaderLibraryClient::perform(std::function<ShaderLibraryResult<T>(VelmoraShaderLibraryBackend&)> body,
                                         std::function<void(ShaderLibraryResult<T>)> done)
{
    m_queue->async([storage = m_storage, factory = m_makeBackend, body = std::move(body), done = std::move(done)] {
        ShaderLibraryResult<T> result = [&]() -> ShaderLibraryResult<T> {
            if (storage->closed)
                return failure<T>(LibraryKind::invalidInput, kClosedMessage);
            if (!storage->backend)
                storage->backend = factory();
            return body(*storage->backend);
        }();
        if (done)
            done(std::move(result));
    });
}

void VelmoraShaderLibraryClient::open(const QString& effectID, const std::optional<QString>& directory,
                                      std::function<void(ShaderLibraryResult<void>)> done)
{
    perform<void>([effectID, directory](VelmoraShaderLibraryBackend& b) { return b.open(effectID, directory); },
                  std::move(done));
}

void VelmoraShaderLibraryClient::replace(const QString& directory, std::function<void(ShaderLibraryResult<void>)> done)
{
    perform<void>([directory](VelmoraShaderLibraryBackend& b) { return b.replace(directory); }, std::move(done));
}

void VelmoraShaderLibraryClient::frame(int width, int height, const QString& parametersJSON, double time,
                                       std::function<void(ShaderLibraryResult<VelmoraShaderLibraryFrame>)> done)
{
    perform<VelmoraShaderLibraryFrame>(
        [=](VelmoraShaderLibraryBackend& b) { return b.frame(width, height, parametersJSON, time); }, std::move(done));
}

void VelmoraShaderLibraryClient::close(std::function<void()> done)
{
    m_queue->async([storage = m_storage, done = std::move(done)] {
        storage->close();
        if (done)
            done();
    });
}

} // namespace velmora
