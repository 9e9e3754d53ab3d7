#include "VelmoraRelay/platform/bookmark.h"

#include <QDir>
#include <QFile>

#include <boost/json.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace json = boost::json;

namespace {

constexpr std::int64_t kBookmarkVersion = 1;
constexpr qsizetype kMaxBookmarkBytes = 64 * 1024;

PlatformError malformed(const QString& why)
{
    return PlatformError{QStringLiteral("The bookmark data is not usable: %1").arg(why), EINVAL};
}

std::optional<std::uint64_t> unsignedMember(const json::object& record, std::string_view name)
{
    const json::value* found = record.if_contains(name);
    if (!found)
        return std::nullopt;
    if (found->is_uint64())
        return found->get_uint64();
    if (found->is_int64() && found->get_int64() >= 0)
        return static_cast<std::uint64_t>(found->get_int64());
    return std::nullopt;
}

QString statFailure(const QString& path, int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return QStringLiteral("%1 does not exist").arg(path);
    return QStringLiteral("Cannot inspect %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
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

    json::object record;
    record["version"] = kBookmarkVersion;
    const QByteArray utf8 = cleaned.toUtf8();
    record["path"] = std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()));
    record["device"] = static_cast<std::uint64_t>(st.st_dev);
    record["inode"] = static_cast<std::uint64_t>(st.st_ino);
    const std::string text = json::serialize(record);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

Expected<ResolvedBookmark> resolveBookmark(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > kMaxBookmarkBytes)
        return unexpected(malformed(data.isEmpty() ? QStringLiteral("it is empty") : QStringLiteral("it is too large")));
    boost::system::error_code ec;
    json::parse_options options;
    options.max_depth = 4;
    const json::value parsed = json::parse(std::string_view(data.constData(), static_cast<size_t>(data.size())), ec, {}, options);
    if (ec || !parsed.is_object())
        return unexpected(malformed(QStringLiteral("it is not a JSON object")));
    const json::object& record = parsed.get_object();

    const json::value* version = record.if_contains("version");
    if (!version || !version->is_number() || version->to_number<double>() != static_cast<double>(kBookmarkVersion))
        return unexpected(malformed(QStringLiteral("unknown version")));
    const json::value* pathValue = record.if_contains("path");
    if (!pathValue || !pathValue->is_string())
        return unexpected(malformed(QStringLiteral("no path")));
    const json::string& pathText = pathValue->get_string();
    const QString path = QString::fromUtf8(pathText.data(), static_cast<qsizetype>(pathText.size()));
    if (!path.startsWith(QLatin1Char('/')) || pathText.find('\0') != json::string::npos)
        return unexpected(malformed(QStringLiteral("the path is not absolute")));
    const auto device = unsignedMember(record, "device");
    const auto inode = unsignedMember(record, "inode");
    if (!device || !inode)
        return unexpected(malformed(QStringLiteral("no device or inode number")));

    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        const int error = errno;
        return unexpected(PlatformError{statFailure(path, error), error});
    }
    const bool stale = static_cast<std::uint64_t>(st.st_dev) != *device || static_cast<std::uint64_t>(st.st_ino) != *inode;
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
