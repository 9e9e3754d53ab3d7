// The C interface: argument checks in their fixed order, the handle's lock and poison flag, and
// the boundary that catches every failure so that none unwinds into the caller.

#include "velmora_shader_library/shader_library.h"

#include "velmora_shader_library/library_renderer/json_text.h"
#include "velmora_shader_library/library_renderer/library_renderer.h"

#include <cstring>
#include <exception>
#include <mutex>
#include <optional>

// The object behind the C handle. The mutex guards both the poison flag and the renderer, so calls
// on one handle run one at a time, while separate handles do not block each other here.
struct vm_shader_library_renderer {
    std::mutex mutex;
    bool poisoned = false;
    library_renderer::LibraryRenderer renderer;

    explicit vm_shader_library_renderer(library_renderer::LibraryRenderer built) : renderer(std::move(built)) {}
};

namespace {

using library_renderer::LibraryRenderer;

constexpr std::uint64_t kBufferLimit = 65536;
constexpr std::uint64_t kPixelCapacityLimit = 4194304;
constexpr const char* kCaughtFailure = "internal failure caught; the native shader library operation failed";

// A failure on its way to the caller: the negative status to return and the text for the error
// buffer.
struct Failure {
    std::int32_t status;
    std::string message;
};

// A null buffer is valid only with capacity 0, and a real one needs 1..65536. Entry points test
// this first and return without writing a message when it fails, because there is then no usable
// place for one.
bool error_buffer_valid(const char* error, std::uint64_t capacity) {
    if (!error) return capacity == 0;
    return capacity >= 1 && capacity <= kBufferLimit;
}

// Needs a buffer that passed error_buffer_valid, since a capacity of 0 would wrap in the
// subtraction.
void write_error_message(char* error, std::uint64_t capacity, std::string_view message) {
    if (!error) return;
    // One byte is kept for the NUL. If the cut falls inside a UTF-8 character, it moves back to
    // that character's first byte: a two-byte character with capacity 2 starts at n = 1, finds a
    // continuation byte there and ends at n = 0, giving an empty string.
    std::size_t n = std::min<std::uint64_t>(capacity - 1, message.size());
    while (n > 0 && n < message.size() && (static_cast<unsigned char>(message[n]) & 0xC0) == 0x80) --n;
    std::memcpy(error, message.data(), n);
    error[n] = '\0';
}

void clear_error(char* error) {
    if (error) error[0] = '\0';
}

// The text in place, or the failure: NULL, no NUL within 65536 bytes, not UTF-8.
std::optional<Failure> read_text_argument(const char* text, std::string_view& out) {
    if (!text) return Failure{-1, "JSON input is null"};
    // The NUL must be among the first 65536 bytes, so the longest accepted text has 65535. The
    // result is a view of the caller's memory, which must stay unchanged while it is in use.
    const void* end = std::memchr(text, '\0', kBufferLimit);
    if (!end) return Failure{-1, "JSON input must terminate within 65536 bytes"};
    out = std::string_view(text, static_cast<const char*>(end) - text);
    if (library_renderer::utf8_error(out)) return Failure{-2, "JSON input must be UTF-8"};
    return std::nullopt;
}

// Holds a handle's lock; when the holder leaves through a failure, the handle is poisoned.
class HandleLock {
public:
    // Records how many exceptions are already in flight, so that a lock taken during some other
    // unwinding does not blame its own scope for them.
    explicit HandleLock(vm_shader_library_renderer& handle)
        : handle_(handle), lock_(handle.mutex), exceptions_(std::uncaught_exceptions()) {}
    ~HandleLock() {
        // More exceptions now than at construction means this scope is being unwound. The flag is
        // set while the mutex is still held, because members are released after this body. An
        // ordinary early return leaves the count equal and the handle usable.
        if (std::uncaught_exceptions() > exceptions_) handle_.poisoned = true;
    }
    HandleLock(const HandleLock&) = delete;
    HandleLock& operator=(const HandleLock&) = delete;
    void unlock() { lock_.unlock(); }

private:
    vm_shader_library_renderer& handle_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
};

std::optional<Failure> check_handle(vm_shader_library_renderer* handle) {
    if (!handle) return Failure{-1, "renderer handle is null"};
    return std::nullopt;
}

// Call this with the handle's lock held, because another thread may be setting the flag.
std::optional<Failure> check_poison(vm_shader_library_renderer& handle) {
    if (handle.poisoned) return Failure{-6, "renderer handle poisoned; destroy and recreate"};
    return std::nullopt;
}

// The status type is a parameter because the diagnostics call returns 64 bits and the others 32;
// each caller names it explicitly.
template <typename Status>
Status report(const Failure& failure, char* error, std::uint64_t capacity) {
    write_error_message(error, capacity, failure.message);
    return failure.status;
}

// Shared body of both create functions. The result is null on each failure, and the reason is
// given only as text. On success the caller owns the handle and must give it to
// vm_shader_library_destroy.
vm_shader_library_renderer* create(const char* argument, char* error, std::uint64_t capacity, bool directory) {
    if (!error_buffer_valid(error, capacity)) return nullptr;
    try {
        std::string_view text;
        if (auto failure = read_text_argument(argument, text)) {
            write_error_message(error, capacity, failure->message);
            return nullptr;
        }
        // The flag decides how the same checked text is read: as a directory path or as a catalog
        // id.
        auto built = directory ? LibraryRenderer::from_directory(std::string(text))
                               : LibraryRenderer::from_catalog(text);
        if (!built) {
            write_error_message(error, capacity, built.error());
            return nullptr;
        }
        // If this allocation throws, the catch below reports it and no handle is returned.
        auto* handle = new vm_shader_library_renderer(std::move(built).value());
        clear_error(error);
        return handle;
    } catch (...) {
        write_error_message(error, capacity, kCaughtFailure);
        return nullptr;
    }
}

}  // namespace

extern "C" {

std::uint32_t vm_shader_library_abi_version(void) { return 1; }

vm_shader_library_renderer* vm_shader_library_create(const char* effect_id, char* error, std::uint64_t error_capacity) {
    return create(effect_id, error, error_capacity, false);
}

vm_shader_library_renderer* vm_shader_library_create_directory(const char* directory, char* error,
                                                               std::uint64_t error_capacity) {
    return create(directory, error, error_capacity, true);
}

void vm_shader_library_destroy(vm_shader_library_renderer* renderer) {
    // Destroying null does nothing. For a real handle the mutex is not taken and goes away with
    // the object, so no other call may be using the handle now or later.
    if (!renderer) return;
    try {
        delete renderer;
    } catch (...) {
    }
}

// Returns the length of the JSON without its NUL, or a negative status. The output arguments are
// tested after the diagnostics are built, so a null or poisoned handle is reported ahead of a bad
// output buffer.
std::int64_t vm_shader_library_diagnostics_json(vm_shader_library_renderer* renderer, char* output,
                                                std::uint64_t output_capacity, char* error,
                                                std::uint64_t error_capacity) {
    if (!error_buffer_valid(error, error_capacity)) return -1;
    try {
        if (auto failure = check_handle(renderer)) return report<std::int64_t>(*failure, error, error_capacity);
        // The lock has to live inside the try block: unwinding then destroys it, poisoning the
        // handle and freeing the mutex, before the catch turns the exception into -5.
        HandleLock lock(*renderer);
        if (auto failure = check_poison(*renderer)) return report<std::int64_t>(*failure, error, error_capacity);
        library_renderer::JsonValue diagnostics = renderer->renderer.diagnostics();
        if (!output || output_capacity < 1 || output_capacity > kBufferLimit)
            return report<std::int64_t>({-1, "JSON output buffer must have capacity 1..65536"}, error, error_capacity);
        std::string json;
        library_renderer::append_json(json, diagnostics);
        std::uint64_t length = json.size();
        // The NUL needs a byte too. With capacity 10, a length of 9 fits, while a length of 10 is
        // refused with a message asking for 11. Nothing is written to the output in that case.
        if (length > kBufferLimit - 1 || length >= output_capacity)
            return report<std::int64_t>(
                {-3, "JSON output requires " + std::to_string(length + 1) + " bytes including NUL"}, error,
                error_capacity);
        std::memcpy(output, json.data(), length);
        output[length] = '\0';
        clear_error(error);
        return static_cast<std::int64_t>(length);
    } catch (...) {
        write_error_message(error, error_capacity, kCaughtFailure);
        return -5;
    }
}

std::int32_t vm_shader_library_render_rgba8(vm_shader_library_renderer* renderer, std::uint32_t width,
                                            std::uint32_t height, std::uint8_t* pixels, std::uint64_t pixels_capacity,
                                            char* error, std::uint64_t error_capacity, double app_time_seconds) {
    if (!error_buffer_valid(error, error_capacity)) return -1;
    try {
        if (!library_renderer::frame_size_valid(width, height))
            return report<std::int32_t>({-1, std::string(library_renderer::kFrameSizeError)}, error, error_capacity);
        if (!library_renderer::app_time_valid(app_time_seconds))
            return report<std::int32_t>({-1, std::string(library_renderer::kAppTimeError)}, error, error_capacity);
        // Widened to 64 bits before multiplying so that the product is not cut to 32. A 100 by 50
        // frame needs 20000 bytes.
        std::uint64_t needed = std::uint64_t(width) * height * 4;
        // A capacity above the limit is refused even when the frame itself would fit, so callers
        // cannot simply pass a larger number.
        if (!pixels || pixels_capacity > kPixelCapacityLimit)
            return report<std::int32_t>({-1, "invalid pixel output pointer or capacity"}, error, error_capacity);
        if (pixels_capacity < needed)
            return report<std::int32_t>({-3, "pixel output requires " + std::to_string(needed) + " bytes"}, error,
                                        error_capacity);
        if (auto failure = check_handle(renderer)) return report<std::int32_t>(*failure, error, error_capacity);
        library_renderer::Pixels frame;
        {
            // The lock covers only the rendering. The finished frame is moved to a local, so the
            // copy to the caller's pixels below does not hold up other threads using the handle.
            HandleLock lock(*renderer);
            if (auto failure = check_poison(*renderer)) return report<std::int32_t>(*failure, error, error_capacity);
            auto rendered = renderer->renderer.render_rgba8(width, height, app_time_seconds);
            // A render error that is returned, not thrown, gives -4 and does not poison the
            // handle.
            if (!rendered) return report<std::int32_t>({-4, rendered.error()}, error, error_capacity);
            frame = std::move(rendered).value();
        }
        std::memcpy(pixels, frame.data(), needed);
        clear_error(error);
        return 0;
    } catch (...) {
        write_error_message(error, error_capacity, kCaughtFailure);
        return -5;
    }
}

std::int32_t vm_shader_library_replace_directory(vm_shader_library_renderer* renderer, const char* directory,
                                                 char* error, std::uint64_t error_capacity) {
    if (!error_buffer_valid(error, error_capacity)) return -1;
    try {
        std::string_view path;
        // The path is tested before the handle and outside the lock, so when both are null the
        // message is about the text.
        if (auto failure = read_text_argument(directory, path)) return report<std::int32_t>(*failure, error, error_capacity);
        if (auto failure = check_handle(renderer)) return report<std::int32_t>(*failure, error, error_capacity);
        HandleLock lock(*renderer);
        if (auto failure = check_poison(*renderer)) return report<std::int32_t>(*failure, error, error_capacity);
        library_renderer::Outcome replaced = renderer->renderer.replace_directory(std::string(path));
        // A refused replacement returns -2 without setting the poison flag, so the handle still
        // accepts calls.
        if (!replaced) return report<std::int32_t>({-2, replaced.error()}, error, error_capacity);
        clear_error(error);
        return 0;
    } catch (...) {
        write_error_message(error, error_capacity, kCaughtFailure);
        return -5;
    }
}

std::int32_t vm_shader_library_set_parameters(vm_shader_library_renderer* renderer, const char* parameters_json,
                                              char* error, std::uint64_t error_capacity) {
    if (!error_buffer_valid(error, error_capacity)) return -1;
    try {
        // Here the handle and its poison flag are tested before the text, the reverse of
        // vm_shader_library_replace_directory. A poisoned handle therefore gives -6 even when the
        // JSON pointer is null.
        if (auto failure = check_handle(renderer)) return report<std::int32_t>(*failure, error, error_capacity);
        HandleLock lock(*renderer);
        if (auto failure = check_poison(*renderer)) return report<std::int32_t>(*failure, error, error_capacity);
        std::string_view text;
        if (auto failure = read_text_argument(parameters_json, text))
            return report<std::int32_t>(*failure, error, error_capacity);
        library_renderer::Outcome applied = renderer->renderer.set_parameters(text);
        if (!applied) return report<std::int32_t>({-2, applied.error()}, error, error_capacity);
        clear_error(error);
        return 0;
    } catch (...) {
        write_error_message(error, error_capacity, kCaughtFailure);
        return -5;
    }
}

}  // extern "C"
