#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

// A read-only handle on a regular file, for paths that come from outside data (the Codex state
// database names its rollout files). Opening never blocks and never follows a symbolic link as the
// last path component; a relative path, a folder, FIFO, socket or device is refused before anything is read.
class RegularFileReader {
public:
    // None when the path cannot be opened or is not a regular file.
    static std::optional<RegularFileReader> open(const QString& path);

    RegularFileReader(RegularFileReader&& other) noexcept;
    RegularFileReader& operator=(RegularFileReader&& other) noexcept;
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;
    ~RegularFileReader();

    // The file's current size, or none when it cannot be measured.
    std::optional<std::uint64_t> size() const;
    // Up to `count` bytes from `offset` (fewer at the end of the file); none on a read error.
    std::optional<QByteArray> readAt(std::uint64_t offset, std::uint64_t count) const;
    // Reads up to `count` bytes from `offset` into `destination`; the number read (fewer at the end
    // of the file), or none on a read error.
    std::optional<std::uint64_t> readInto(std::uint64_t offset, std::uint64_t count, char* destination) const;

private:
    explicit RegularFileReader(int fd) : m_fd(fd) { }
    int m_fd = -1;
};

} // namespace velmora
