/*
 * Loads a bundle directory into memory, keeping each read beneath the directory and within a size
 * limit. The directory is opened once and held as a canonical path with a descriptor; each
 * resource name is then split, resolved, compared with that root and opened again relative to the
 * descriptor. The manifest is read and parsed first, since it supplies the names of the other
 * files. Failures come back as text, and the first one ends the load.
 */
#include "velmora_shader_library/library_renderer/bundle_files.h"

#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

namespace library_renderer {
namespace {

std::string system_text(int error) { return std::strerror(error); }

// Empty segments are dropped, so "/a//b/" gives a and b, and "/" gives none. The views borrow from
// the path's storage, which must outlive them.
std::vector<std::string_view> split_segments(std::string_view path) {
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) segments.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

// Owns one descriptor and closes it on each way out of read_resource. A negative value is held but
// not closed, and copying is barred because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens `relative` (a path without links, as a canonical path's tail is) beneath `root_fd`.
// Any link met on the way, one swapped in since the path was resolved included, refuses the open.
int open_beneath(int root_fd, const std::vector<std::string_view>& segments) {
    // The segments are joined without a leading slash, because the path has to be relative to the
    // root descriptor.
    std::string relative;
    for (std::string_view segment : segments) {
        if (!relative.empty()) relative += '/';
        relative += segment;
    }
    open_how how{};
    // O_NONBLOCK keeps the open from waiting on a pipe with no writer; the file type is tested
    // only after the open.
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, root_fd, relative.c_str(), &how, sizeof how);
    // Only ENOSYS, a kernel without this call, leads to the fallback. Any other error is the
    // answer, and errno is left for the caller to read.
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);

    // Without openat2: one component at a time, none of them a link.
    int current = root_fd;
    // Each step opens one name relative to the directory before it, then closes that directory
    // unless it is the caller's root. For x/y/z, x and y are opened as directories and z for
    // reading.
    for (std::size_t i = 0; i < segments.size(); ++i) {
        std::string segment(segments[i]);
        bool last = i + 1 == segments.size();
        int flags = O_CLOEXEC | O_NOFOLLOW | (last ? O_RDONLY | O_NOCTTY | O_NONBLOCK : O_PATH | O_DIRECTORY);
        int next = ::openat(current, segment.c_str(), flags);
        // Saved because the close below may overwrite errno, which the caller uses to choose its
        // message.
        int saved = errno;
        if (current != root_fd) ::close(current);
        if (next < 0) {
            errno = saved;
            return -1;
        }
        current = next;
    }
    return current;
}

}  // namespace

std::optional<std::vector<std::string>> plain_relative_segments(std::string_view name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    std::vector<std::string> segments;
    bool first = true;
    for (std::string_view segment : split_segments(name)) {
        if (segment == "..") return std::nullopt;
        if (segment == ".") {
            // A leading dot is refused, while later ones are skipped: "./a" gives nothing, "a/./b"
            // gives a and b.
            if (first) return std::nullopt;
            continue;
        }
        first = false;
        segments.emplace_back(segment);
    }
    // Only separators and dots after the first segment were given: "a" alone is fine, "./" is not.
    if (segments.empty()) return std::nullopt;
    return segments;
}

// Whole segments are compared because a text prefix would mislead: "/data/bundle2" starts with
// "/data/bundle" but is not below it. A root of "/" has no segments, so it contains every absolute
// path.
bool path_within(std::string_view root, std::string_view path) {
    auto root_segments = split_segments(root);
    auto path_segments = split_segments(path);
    if (path_segments.size() < root_segments.size()) return false;
    for (std::size_t i = 0; i < root_segments.size(); ++i) {
        if (root_segments[i] != path_segments[i]) return false;
    }
    return true;
}

ReadResult<BundleDirectory> BundleDirectory::open(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return ReadResult<BundleDirectory>::failure(system_text(errno));
    std::string root(resolved);
    std::free(resolved);
    // O_PATH gives a descriptor that can serve as the base for later opens but cannot itself be
    // read from.
    int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return ReadResult<BundleDirectory>::failure(system_text(errno));
    return BundleDirectory(std::move(root), fd);
}

BundleDirectory::BundleDirectory(BundleDirectory&& other) noexcept
    : root_(std::move(other.root_)), fd_(other.fd_) {
    // Without this, both objects would close the same descriptor.
    other.fd_ = -1;
}

BundleDirectory& BundleDirectory::operator=(BundleDirectory&& other) noexcept {
    // Moving an object onto itself would otherwise close the descriptor it is about to keep.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        root_ = std::move(other.root_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

BundleDirectory::~BundleDirectory() {
    if (fd_ >= 0) ::close(fd_);
}

ReadResult<std::string> BundleDirectory::read_resource(std::string_view name, std::uint64_t limit) const {
    using Result = ReadResult<std::string>;
    const std::string refused = "invalid or oversized bundle resource " + std::string(name);
    // A file the system cannot open or read is named with the system's reason.
    auto unreadable = [&](int error) {
        return Result::failure("cannot read bundle resource " + std::string(name) + ": " + system_text(error));
    };
    auto segments = plain_relative_segments(name);
    if (!segments) return Result::failure("invalid relative bundle resource " + std::string(name));

    std::string joined = root_;
    for (const std::string& segment : *segments) joined += "/" + segment;
    // Resolving follows links, so a link inside the bundle is accepted when its end also lies
    // inside. What is opened later is the resolved path, which has no links left.
    char* resolved = ::realpath(joined.c_str(), nullptr);
    if (!resolved) return unreadable(errno);
    std::string canonical(resolved);
    std::free(resolved);
    if (!path_within(root_, canonical)) return Result::failure(refused);

    auto canonical_segments = split_segments(canonical);
    // Drops the root's segments: root /srv/b and file /srv/b/x/y leave x and y. The containment
    // test above guarantees there are enough segments to skip.
    std::vector<std::string_view> below(canonical_segments.begin() + split_segments(root_).size(),
                                        canonical_segments.end());
    // The name resolved to the root itself. This must stop here, since the fallback in
    // open_beneath would return the root descriptor for an empty list and Descriptor would then
    // close it.
    if (below.empty()) return Result::failure(refused);
    Descriptor file(open_beneath(fd_, below));
    if (file.get() < 0) {
        // A link or an escape where the canonical path had none: the bundle changed under us.
        if (errno == ELOOP || errno == EXDEV) return Result::failure(refused);
        return unreadable(errno);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return unreadable(errno);
    // Directories, pipes and devices are refused here, and an oversized file is refused before its
    // buffer is allocated.
    if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > limit) return Result::failure(refused);

    // Read at most one byte past the limit, so a file that grows meanwhile is still refused.
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    for (;;) {
        // A full buffer does not prove the end of the file, so one more byte is offered. A steady
        // 10-byte file fills 10, grows the buffer to 11, reads 0 and is cut back to 10. With a
        // limit of 10, an eleventh byte fills the buffer and is refused on the next turn.
        if (filled == bytes.size()) {
            if (bytes.size() > limit) return Result::failure(refused);
            bytes.resize(bytes.size() + 1);
        }
        ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return unreadable(errno);
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    if (bytes.size() > limit) return Result::failure(refused);
    return bytes;
}

ReadResult<BundleFiles> read_bundle_directory(const std::string& path) {
    using Result = ReadResult<BundleFiles>;
    auto directory = BundleDirectory::open(path);
    if (!directory) return Result::failure(directory.error());
    auto manifest_bytes = directory.value().read_resource("manifest.json", kManifestByteLimit);
    if (!manifest_bytes) return Result::failure(manifest_bytes.error());
    auto manifest = parse_manifest(manifest_bytes.value());
    if (!manifest) return Result::failure(manifest.error());

    BundleFiles files;
    files.emplace("manifest.json", std::move(manifest_bytes).value());
    // These pointers lead into the decoded manifest, which must stay alive and unchanged until the
    // loop has read them all.
    std::vector<const std::string*> names;
    const Manifest& m = manifest.value();
    names.push_back(&m.uniform.file);
    for (const Pass& pass : m.passes) names.push_back(&pass.file);
    for (const TextureSpec& texture : m.textures)
        if (texture.file) names.push_back(&*texture.file);
    for (const ComputeSpec& kernel : m.computeKernels) names.push_back(&kernel.file);
    for (const BufferSpec& buffer : m.buffers) names.push_back(&buffer.file);
    for (const std::string* name : names) {
        auto bytes = directory.value().read_resource(*name, kResourceByteLimit);
        if (!bytes) return Result::failure(bytes.error());
        // A name listed twice is read twice but kept once. Keys keep the manifest's spelling, so
        // "a/b" and "a//b" are separate entries and both count toward the total.
        files.insert_or_assign(*name, std::move(bytes).value());
    }
    std::uint64_t total = 0;
    for (const auto& [name, bytes] : files) total += bytes.size();
    if (total > kBundleByteLimit) return Result::failure("bundle exceeds 64 MiB");
    return files;
}

}  // namespace library_renderer
