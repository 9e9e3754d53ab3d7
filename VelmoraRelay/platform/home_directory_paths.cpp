#include "VelmoraRelay/platform/home_directory_paths.h"

#include <QDir>

#include <pwd.h>
#include <unistd.h>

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

QSet<QString> userHomeDirectoryPaths()
{
    const QString environmentHome = QDir::homePath();

    QString first;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    struct passwd entry {};
    struct passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir &&
        result->pw_dir[0] != '\0')
        first = QString::fromLocal8Bit(result->pw_dir);
    else
        first = environmentHome;

    return {standardizedPath(first), standardizedPath(environmentHome)};
}

} // namespace velmora
