#include "VelmoraRelay/platform/bookmark.h"

#include "VelmoraRelay/platform/json.h"

#include <QDir>
#include <QFile>

#include <boost/json.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <climits>
#include <cstdint>
#include <optional>
#include <utility>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace bjson = boost::json;

namespace {

constexpr std::int64_t kBookmarkVersion = 1;
constexpr qsizetype kMaxBookmarkBytes = 64 * 1024;

PlatformError malformed(const QString& why)
{
    return PlatformError{QStringLiteral("The bookmark data is not usable: %1").arg(why), EINVAL};
}

std::optional<std::uint64_t> unsignedMember(const bjson::object& record, std::string_view name)
{
    const bjson::value* found = record.if_contains(name);
    if (!found)
        return std::nullopt;
    if (found->is_uint64())
        return found->get_uint64();
    if (found->is_int64() && found->get_int64() >= 0)
        return static_cast<std::uint64_t>(found->get_int64());
    return std::nullopt;
}

// What tells this file or folder apart from another one made at the same path later: device and
// inode, which a new folder often gets back right after the old one went; then the birth time
// where the file system records it, else the change time and the owner.
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::optional<std::pair<std::int64_t, std::uint32_t>> birth;
    std::pair<std::int64_t, std::uint32_t> change;
    std::uint32_t owner = 0;
};

Expected<Identity> identityOf(const QString& path);

QString statFailure(const QString& path, int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return QStringLiteral("%1 does not exist").arg(path);
    return QStringLiteral("Cannot inspect %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

Expected<Identity> identityOf(const QString& path)
{
    struct statx sx {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx)
        != 0) {
        const int error = errno;
        return unexpected(PlatformError{statFailure(path, error), error});
    }
    Identity identity;
    identity.device = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    identity.inode = sx.stx_ino;
    if (sx.stx_mask & STATX_BTIME)
        identity.birth = std::pair<std::int64_t, std::uint32_t>(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
    identity.change = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
    identity.owner = sx.stx_uid;
    return identity;
}

std::optional<std::int64_t> signedMember(const bjson::object& record, std::string_view name)
{
    const bjson::value* found = record.if_contains(name);
    if (!found)
        return std::nullopt;
    if (found->is_int64())
        return found->get_int64();
    if (found->is_uint64() && found->get_uint64() <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(found->get_uint64());
    return std::nullopt;
}

// A time member: [seconds, nanoseconds].
std::optional<std::pair<std::int64_t, std::uint32_t>> timeMember(const bjson::object& record, std::string_view name,
                                                                 bool& malformedMember)
{
    const bjson::value* found = record.if_contains(name);
    if (!found)
        return std::nullopt;
    const bjson::array* parts = found->if_array();
    if (!parts || parts->size() != 2 || !(*parts)[0].is_int64() || !(*parts)[1].is_number()) {
        malformedMember = true;
        return std::nullopt;
    }
    const bjson::value& nanoseconds = (*parts)[1];
    const std::int64_t ns = nanoseconds.is_int64() ? nanoseconds.get_int64() : -1;
    if (ns < 0 || ns > 999'999'999) {
        malformedMember = true;
        return std::nullopt;
    }
    return std::pair<std::int64_t, std::uint32_t>((*parts)[0].get_int64(), static_cast<std::uint32_t>(ns));
}

bjson::array timeValue(const std::pair<std::int64_t, std::uint32_t>& time)
{
    return bjson::array{bjson::value(time.first), bjson::value(static_cast<std::int64_t>(time.second))};
}

} // namespace

Expected<QByteArray> createBookmark(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return unexpected(PlatformError{QStringLiteral("A bookmark needs an absolute path, not \"%1\"").arg(path), EINVAL});
    const QString cleaned = QDir::cleanPath(path);
    struct stat st {};
    if (::stat(QFile::encodeName(cleaned).constData(), &st) != 0) {
        const int error = errno;
        return unexpected(PlatformError{statFailure(cleaned, error), error});
    }
    auto identity = identityOf(cleaned);
    if (!identity)
        return unexpected(identity.error());

    bjson::object record;
    record["version"] = kBookmarkVersion;
    const QByteArray utf8 = cleaned.toUtf8();
    record["path"] = std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()));
    record["device"] = static_cast<std::uint64_t>(st.st_dev);
    record["inode"] = static_cast<std::uint64_t>(st.st_ino);
    if (identity->birth) {
        record["birthTime"] = timeValue(*identity->birth);
    } else {
        record["changeTime"] = timeValue(identity->change);
        record["owner"] = static_cast<std::int64_t>(identity->owner);
    }
    // Integers and texts only: the writer cannot fail on them.
    return json::write(record).value_or(QByteArray());
}

Expected<ResolvedBookmark> resolveBookmark(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > kMaxBookmarkBytes)
        return unexpected(malformed(data.isEmpty() ? QStringLiteral("it is empty") : QStringLiteral("it is too large")));
    boost::system::error_code ec;
    bjson::parse_options options;
    options.max_depth = 4;
    const bjson::value parsed = bjson::parse(std::string_view(data.constData(), static_cast<size_t>(data.size())), ec, {}, options);
    if (ec || !parsed.is_object())
        return unexpected(malformed(QStringLiteral("it is not a JSON object")));
    const bjson::object& record = parsed.get_object();

    const bjson::value* version = record.if_contains("version");
    if (!version || !version->is_number() || version->to_number<double>() != static_cast<double>(kBookmarkVersion))
        return unexpected(malformed(QStringLiteral("unknown version")));
    const bjson::value* pathValue = record.if_contains("path");
    if (!pathValue || !pathValue->is_string())
        return unexpected(malformed(QStringLiteral("no path")));
    const bjson::string& pathText = pathValue->get_string();
    const QString path = QString::fromUtf8(pathText.data(), static_cast<qsizetype>(pathText.size()));
    if (!path.startsWith(QLatin1Char('/')) || pathText.find('\0') != bjson::string::npos)
        return unexpected(malformed(QStringLiteral("the path is not absolute")));
    const auto device = unsignedMember(record, "device");
    const auto inode = unsignedMember(record, "inode");
    if (!device || !inode)
        return unexpected(malformed(QStringLiteral("no device or inode number")));
    // Records made before these members existed hold device and inode only.
    bool badMember = false;
    const auto birth = timeMember(record, "birthTime", badMember);
    const auto change = timeMember(record, "changeTime", badMember);
    const auto owner = signedMember(record, "owner");
    if (badMember || (record.contains("owner") && (!owner || *owner < 0 || *owner > UINT32_MAX)))
        return unexpected(malformed(QStringLiteral("the identity of the item is not readable")));

    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        const int error = errno;
        return unexpected(PlatformError{statFailure(path, error), error});
    }
    auto now = identityOf(path);
    if (!now)
        return unexpected(now.error());
    bool stale = static_cast<std::uint64_t>(st.st_dev) != *device || static_cast<std::uint64_t>(st.st_ino) != *inode;
    if (birth)
        stale = stale || now->birth != birth;
    if (change)
        stale = stale || now->change != *change;
    if (owner)
        stale = stale || now->owner != static_cast<std::uint32_t>(*owner);
    return ResolvedBookmark{path, stale};
}

bool startAccessing(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (path.isEmpty() || ::stat(native.constData(), &st) != 0)
        return false;
    const int wanted = S_ISDIR(st.st_mode) ? (R_OK | X_OK) : R_OK;
    return ::faccessat(AT_FDCWD, native.constData(), wanted, AT_EACCESS) == 0;
}

void stopAccessing(const QString& path)
{
    Q_UNUSED(path);
}

} // namespace velmora
