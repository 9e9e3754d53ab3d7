/*
 * Builds the application's paths from the environment and prepares the group container. Base
 * folders come first, the application's folders are appended to them and file names to those, so a
 * changed variable moves everything beneath it. The path functions just return strings and do not
 * tell whether anything exists there; only ensureAppGroupContainer() creates folders or changes
 * modes.
 */
#include "VelmoraRelay/platform/app_paths.h"

#include "VelmoraRelay/platform/atomic_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

QString absoluteFromEnvironment(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    // The XDG rules say a relative value is invalid and must be ignored.
    if (value.startsWith(QLatin1Char('/')))
        return value;
    return {};
}

// "/srv/cfg//" becomes "/srv/cfg", while a lone "/" is kept rather than emptied.
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QString AppPaths::homeDirectory()
{
    const QString home = absoluteFromEnvironment("HOME");
    if (!home.isEmpty())
        return withoutTrailingSlash(home);
    // An unset, empty or relative HOME leads here. The entry is null when the user has no record,
    // and the root folder is then the last resort.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return withoutTrailingSlash(QFile::decodeName(entry->pw_dir));
    return QStringLiteral("/");
}

QString AppPaths::xdgBaseFromEnvironment(const char* variable)
{
    const QString xdg = absoluteFromEnvironment(variable);
    return xdg.isEmpty() ? xdg : withoutTrailingSlash(xdg);
}

QString AppPaths::configHome()
{
    const QString xdg = xdgBaseFromEnvironment("XDG_CONFIG_HOME");
    return xdg.isEmpty() ? homeDirectory() + QStringLiteral("/.config") : xdg;
}

QString AppPaths::dataHome()
{
    const QString xdg = xdgBaseFromEnvironment("XDG_DATA_HOME");
    return xdg.isEmpty() ? homeDirectory() + QStringLiteral("/.local/share") : xdg;
}

QString AppPaths::cacheHome()
{
    const QString xdg = xdgBaseFromEnvironment("XDG_CACHE_HOME");
    return xdg.isEmpty() ? homeDirectory() + QStringLiteral("/.cache") : xdg;
}

QString AppPaths::configDirectory()
{
    return configHome() + QStringLiteral("/velmora");
}

QString AppPaths::applicationSupportDirectory()
{
    return dataHome() + QStringLiteral("/velmora");
}

QString AppPaths::appGroupContainerDirectory()
{
    return applicationSupportDirectory() + QStringLiteral("/group");
}

Expected<QString> AppPaths::ensureAppGroupContainer()
{
    const QString container = appGroupContainerDirectory();
    // Missing parents get 0700 as well, but a folder that already exists keeps its mode, so the
    // mode is checked again below.
    if (auto made = createDirectories(container, 0700); !made)
        return unexpected(made.error());

    const QByteArray native = QFile::encodeName(container);
    struct stat st {};
    // lstat looks at the entry itself. createDirectories() follows links, so a link to a folder
    // passes there but is refused here as not a folder.
    if (::lstat(native.constData(), &st) != 0) {
        // Saved at once, since building the message may change errno.
        const int error = errno;
        return unexpected(PlatformError{
            QStringLiteral("Cannot inspect the app-group container %1: %2").arg(container, QString::fromLocal8Bit(std::strerror(error))),
            error});
    }
    if (!S_ISDIR(st.st_mode))
        return unexpected(PlatformError{QStringLiteral("The app-group container %1 is not a folder").arg(container), ENOTDIR});
    if (st.st_uid != ::geteuid())
        return unexpected(PlatformError{QStringLiteral("The app-group container %1 belongs to another user").arg(container), EPERM});
    // The mask includes the setuid, setgid and sticky bits, so 02700 is reset just as 0755 is.
    if ((st.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
        const int error = errno;
        return unexpected(PlatformError{
            QStringLiteral("Cannot restrict the app-group container %1: %2").arg(container, QString::fromLocal8Bit(std::strerror(error))),
            error});
    }
    return container;
}

QString AppPaths::standardDefaultsFile()
{
    return configDirectory() + QStringLiteral("/defaults.json");
}

QString AppPaths::appGroupDefaultsFile()
{
    return appGroupContainerDirectory() + QStringLiteral("/group-defaults.json");
}

QString AppPaths::suitesDirectory()
{
    return configDirectory() + QStringLiteral("/suites");
}

QString AppPaths::suiteDefaultsFile(const QString& name)
{
    return suitesDirectory() + QLatin1Char('/') + name + QStringLiteral(".json");
}

QString AppPaths::appGroupTransactionLockFile()
{
    return appGroupContainerDirectory() + QStringLiteral("/transaction.lock");
}

// The length counts UTF-16 units, which equal characters here because the loop admits ASCII alone.
// "a.b-1" passes; ".b", "a/b" and an empty name do not.
bool AppPaths::isSafeFileName(const QString& name)
{
    if (name.isEmpty() || name.size() > 128 || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
            || u == u'.' || u == u'_' || u == u'-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace velmora
