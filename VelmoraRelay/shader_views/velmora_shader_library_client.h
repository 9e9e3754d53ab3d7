#pragma once

#include "VelmoraRelay/platform/expected.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct vm_shader_library_renderer;

namespace velmora {

class SerialQueue;

// A refusal of the client itself (`invalidInput`) or a failure reported by or around the
// renderer's C interface (`native`). The text shown is the message alone.
struct VelmoraShaderLibraryError {
    enum class Kind { invalidInput, native };
    Kind kind = Kind::native;
    QString message;

    QString localizedDescription() const { return message; }
    bool operator==(const VelmoraShaderLibraryError&) const = default;
};

// One rendered frame: the RGBA image and the milliseconds spent inside the render call alone.
struct VelmoraShaderLibraryFrame {
    QImage image;
    double renderMilliseconds = 0;
};

template <class T>
using ShaderLibraryResult = Expected<T, VelmoraShaderLibraryError>;

// The renderer's C interface as one table of functions, so that the backend's own rules (the order
// of create and destroy, the checks made before any call, the reuse of its buffers) can be watched
// through a recording table. `real()` is the linked renderer.
struct ShaderLibraryInterface {
    uint32_t (*abiVersion)();
    vm_shader_library_renderer* (*create)(const char* effectID, char* error, uint64_t capacity);
    vm_shader_library_renderer* (*createDirectory)(const char* directory, char* error, uint64_t capacity);
    void (*destroy)(vm_shader_library_renderer* renderer);
    int32_t (*renderRGBA8)(vm_shader_library_renderer* renderer, uint32_t width, uint32_t height, uint8_t* pixels,
                           uint64_t capacity, char* error, uint64_t errorCapacity, double time);
    int32_t (*replaceDirectory)(vm_shader_library_renderer* renderer, const char* directory, char* error,
                                uint64_t capacity);
    int32_t (*setParameters)(vm_shader_library_renderer* renderer, const char* json, char* error,
                             uint64_t capacity);

    static const ShaderLibraryInterface& real();
};

// What the client drives: one renderer at a time.
class VelmoraShaderLibraryBackend {
public:
    virtual ~VelmoraShaderLibraryBackend() = default;
    // The renderer's built-in effect when `directory` is none, else the bundle in that folder.
    virtual ShaderLibraryResult<void> open(const QString& effectID, const std::optional<QString>& directory) = 0;
    virtual ShaderLibraryResult<void> replace(const QString& directory) = 0;
    virtual ShaderLibraryResult<VelmoraShaderLibraryFrame> frame(int width, int height, const QString& parametersJSON,
                                                                 double time) = 0;
    virtual void close() = 0;
};

// The only caller of the C interface: turns its statuses and error texts into
// VelmoraShaderLibraryError and its RGBA pixels into images. Not thread-safe: the client calls it
// from its queue alone.
class VelmoraShaderLibraryNativeBackend final : public VelmoraShaderLibraryBackend {
public:
    static constexpr uint64_t kErrorCapacity = 65536;

    explicit VelmoraShaderLibraryNativeBackend(const ShaderLibraryInterface& interface = ShaderLibraryInterface::real());
    ~VelmoraShaderLibraryNativeBackend() override;

    ShaderLibraryResult<void> open(const QString& effectID, const std::optional<QString>& directory) override;
    ShaderLibraryResult<void> replace(const QString& directory) override;
    ShaderLibraryResult<VelmoraShaderLibraryFrame> frame(int width, int height, const QString& parametersJSON,
                                                         double time) override;
    void close() override;

    // A text the C interface may take: no NUL and fewer than 65,536 UTF-8 bytes; its bytes with
    // the terminating NUL, or none.
    static std::optional<QByteArray> checkInput(const QString& text);
    // Frame sizes and times the renderer accepts.
    static bool frameLimitsHold(int width, int height, double time);

    bool holdsRenderer() const { return m_handle != nullptr; }
    // The pixel buffer's address and size (tests watch its reuse).
    const uint8_t* pixelBuffer() const { return m_pixels.data(); }
    std::size_t pixelBufferSize() const { return m_pixels.size(); }

private:
    VelmoraShaderLibraryError nativeError() const;

    const ShaderLibraryInterface& m_interface;
    vm_shader_library_renderer* m_handle = nullptr;
    std::vector<char> m_errors;
    std::vector<uint8_t> m_pixels;
};

// Owns at most one renderer and runs every call on it on one private serial queue, one at a time
// in the order the calls were made. Each call hands its result to `done` on that queue (never on
// the caller's thread): callers hop back to their own thread themselves. The backend is made by
// the factory on the queue, by the first call that needs one. Closed is final.
//
// Destroying the client queues the close behind the work already queued and waits until that has
// run and the queue's thread has ended; after the application object has gone (when the queue
// runs nothing more) it waits for the call in flight alone and closes the renderer itself. A
// client whose last reference goes inside one of its own callbacks closes the renderer at once
// instead, and its queue's thread ends on its own.
class VelmoraShaderLibraryClient {
public:
    using BackendFactory = std::function<std::unique_ptr<VelmoraShaderLibraryBackend>()>;

    explicit VelmoraShaderLibraryClient(BackendFactory makeBackend = {});
    ~VelmoraShaderLibraryClient();
    VelmoraShaderLibraryClient(const VelmoraShaderLibraryClient&) = delete;
    VelmoraShaderLibraryClient& operator=(const VelmoraShaderLibraryClient&) = delete;

    void open(const QString& effectID, const std::optional<QString>& directory,
              std::function<void(ShaderLibraryResult<void>)> done);
    void replace(const QString& directory, std::function<void(ShaderLibraryResult<void>)> done);
    void frame(int width, int height, const QString& parametersJSON, double time,
               std::function<void(ShaderLibraryResult<VelmoraShaderLibraryFrame>)> done);
    // Destroys the renderer; `done` (optional) runs once that has happened.
    void close(std::function<void()> done = {});

    QString queueLabel() const;

    static constexpr char16_t kClosedMessage[] = u"The shader renderer is closed.";

private:
    struct Storage {
        std::unique_ptr<VelmoraShaderLibraryBackend> backend;
        bool closed = false;
        void close();
    };

    template <class T>
    void perform(std::function<ShaderLibraryResult<T>(VelmoraShaderLibraryBackend&)> body,
                 std::function<void(ShaderLibraryResult<T>)> done);

    std::unique_ptr<SerialQueue> m_queue;
    std::shared_ptr<Storage> m_storage;
    BackendFactory m_makeBackend;
};

} // namespace velmora
