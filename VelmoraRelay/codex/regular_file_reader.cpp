#include "VelmoraRelay/codex/regular_file_reader.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace velmora {

std::optional<RegularFileReader> RegularFileReader::open(const QString& path)
{
    // A relative path would be taken against this process's working folder, which has nothing to
    // do with where the data that named it lives.
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QByteArray native = QFile::encodeName(path);
    // Anything but a regular file is refused before it is opened: even a non-blocking open of a
    // FIFO for reading releases a writer waiting in its own open. The check after the open stays
    // for a file swapped in between.
    struct stat before {};
    if (::lstat(native.constData(), &before) != 0 || !S_ISREG(before.st_mode))
        return std::nullopt;
    int fd = -1;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return RegularFileReader(fd);
}

RegularFileReader::RegularFileReader(RegularFileReader&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }

RegularFileReader& RegularFileReader::operator=(RegularFileReader&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

RegularFileReader::~RegularFileReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<std::uint64_t> RegularFileReader::size() const
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || st.st_size < 0)
        return std::nullopt;
    return std::uint64_t(st.st_size);
}

std::optional<std::uint64_t> RegularFileReader::readInto(std::uint64_t offset, std::uint64_t count, char* destination) const
{
    if (m_fd < 0 || offset > std::uint64_t(std::numeric_limits<off_t>::max()))
        return std::nullopt;
    std::uint64_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(m_fd, destination + got, size_t(count - got), off_t(offset + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += std::uint64_t(n);
    }
    return got;
}

std::optional<QByteArray> RegularFileReader::readAt(std::uint64_t offset, std::uint64_t count) const
{
    const std::uint64_t cap = std::uint64_t(std::numeric_limits<qsizetype>::max() / 2);
    if (count > cap)
        count = cap;
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    const std::optional<std::uint64_t> got = readInto(offset, count, bytes.data());
    if (!got)
        return std::nullopt;
    bytes.truncate(qsizetype(*got));
    return bytes;
}

} // namespace velmora
