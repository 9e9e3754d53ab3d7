#pragma once

// A bundle's files: "manifest.json" and every data file its manifest names, read from a bundle
// directory without ever leaving it.

#include "velmora_shader_library/library_renderer/manifest_reader.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace library_renderer {

// Resource name ("manifest.json", "pass-0.wgsl") to the file's bytes.
using BundleFiles = std::map<std::string, std::string>;

inline constexpr std::uint64_t kManifestByteLimit = 4194304;
inline constexpr std::uint64_t kResourceByteLimit = 33554432;
inline constexpr std::uint64_t kBundleByteLimit = 67108864;

// The segments of a plain relative resource name ("a//b/./c" gives a, b, c), or nothing when
// the name is empty, begins with "/" or with a "." segment, or has a ".." segment.
std::optional<std::vector<std::string>> plain_relative_segments(std::string_view name);

// Whether `path` is `root` or lies below it, comparing whole segments of two canonical paths.
bool path_within(std::string_view root, std::string_view path);

// An open bundle directory: its canonical path and a descriptor every resource is opened beneath.
class BundleDirectory {
public:
    static ReadResult<BundleDirectory> open(const std::string& path);
    BundleDirectory(BundleDirectory&& other) noexcept;
    BundleDirectory& operator=(BundleDirectory&& other) noexcept;
    BundleDirectory(const BundleDirectory&) = delete;
    BundleDirectory& operator=(const BundleDirectory&) = delete;
    ~BundleDirectory();

    const std::string& root() const { return root_; }

    // The bytes of one resource: a regular file inside the bundle of at most `limit` bytes.
    ReadResult<std::string> read_resource(std::string_view name, std::uint64_t limit) const;

private:
    BundleDirectory(std::string root, int fd) : root_(std::move(root)), fd_(fd) {}
    std::string root_;
    int fd_ = -1;
};

// "manifest.json" and every file its manifest names, within the size limits.
ReadResult<BundleFiles> read_bundle_directory(const std::string& path);

}  // namespace library_renderer
