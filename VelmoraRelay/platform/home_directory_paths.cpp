#include "VelmoraRelay/platform/home_directory_paths.h"

#include <QDir>

#include <pwd.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

QString standardizedPath(const QString& path)
{
    if (path.isEmpty())
        return path;
    QString clean = QDir::cleanPath(path);
    // cleanPath keeps a leading "/.." on absolute paths; the root has no parent.
    while (clean.startsWith(QStringLiteral("/../")))
        clean.remove(0, 3);
    if (clean == QStringLiteral("/.."))
        clean = QStringLiteral("/");
    return clean;
}

namespace {

// The password database's home folder of `uid`; empty when it has none.
QString passwordDatabaseHome(uid_t uid)
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    struct passwd entry {};
    struct passwd* result = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir &&
        result->pw_dir[0] != '\0')
        return QString::fromLocal8Bit(result->pw_dir);
    return {};
}

} // namespace

QSet<QString> userHomeDirectoryPaths()
{
    // $HOME as it is now; the home folder taken from it (QDir::homePath()) depends on nothing else,
    // so it is worked out again only when these bytes change.
    const QByteArray rawEnvironmentHome = qgetenv("HOME");
    const uid_t uid = getuid();

    // The password database is read once per user id (hook requests ask for every event); $HOME
    // is looked at on every call.
    struct Known {
        uid_t uid = 0;
        QByteArray rawEnvironmentHome;
        QSet<QString> paths;
    };
    static std::mutex mutex;
    static std::optional<Known> known;
    static std::optional<std::pair<uid_t, QString>> databaseHome;
    std::lock_guard lock(mutex);
    if (known && known->uid == uid && known->rawEnvironmentHome == rawEnvironmentHome)
        return known->paths;
    const QString environmentHome = QDir::homePath();
    if (!databaseHome || databaseHome->first != uid)
        databaseHome = std::pair(uid, passwordDatabaseHome(uid));
    const QString first = databaseHome->second.isEmpty() ? environmentHome : databaseHome->second;
    known = Known{uid, rawEnvironmentHome, {standardizedPath(first), standardizedPath(environmentHome)}};
    return known->paths;
}

} // namespace velmora
