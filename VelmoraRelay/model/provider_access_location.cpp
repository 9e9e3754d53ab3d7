/*
 * Decides whether a chosen folder is acceptable by reducing it and the default folder to resolved
 * paths and comparing these as text. Resolution asks the file system, so the answer reflects the
 * links and folders present at the time of the call.
 */
#include "VelmoraRelay/model/provider_access_location.h"

#include "VelmoraRelay/model/localized_text.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <climits>
#include <cstdlib>

namespace velmora::VelmoraProviderAccessLocation {

namespace {

// Symbolic links resolved as far as the path exists, then standardized ("." and ".." removed, no
// trailing slash).
QString resolvedStandardPath(const QString& path)
{
    QString remaining = QDir::cleanPath(path);
    QString tail;
    // Resolve the longest existing prefix and keep the missing rest as it is.
    while (!remaining.isEmpty()) {
        char resolved[PATH_MAX];
        // realpath fails when a component is missing, so the loop drops the last one and retries.
        // If only /link exists and points to /data, /link/x/y collects the tail x/y and gives
        // /data/x/y. A default folder not yet created can therefore still match.
        if (::realpath(QFile::encodeName(remaining).constData(), resolved)) {
            const QString head = QFile::decodeName(resolved);
            return QDir::cleanPath(tail.isEmpty() ? head : head + QLatin1Char('/') + tail);
        }
        const qsizetype slash = remaining.lastIndexOf(QLatin1Char('/'));
        // Only the root or a single relative name is left, so the cleaned input is returned below.
        if (slash <= 0)
            break;
        const QString component = remaining.mid(slash + 1);
        tail = tail.isEmpty() ? component : component + QLatin1Char('/') + tail;
        remaining = remaining.left(slash);
    }
    return QDir::cleanPath(path);
}

} // namespace

QString errorDescription(LocationError error)
{
    switch (error) {
    case LocationError::defaultLocationRequired:
        break;
    }
    return localizedText(u"Choose the default location, or use Choose Custom Location… from this provider’s menu.");
}

Expected<void, LocationError> requireDefaultLocation(const QUrl& chosen, const QUrl& defaultLocation, bool allowsCustom)
{
    if (!chosen.isLocalFile() || !defaultLocation.isLocalFile())
        return unexpected(LocationError::defaultLocationRequired);
    if (allowsCustom)
        return {};
    // The comparison is exact, so paths differing only in letter case can fail.
    if (resolvedStandardPath(chosen.toLocalFile()) == resolvedStandardPath(defaultLocation.toLocalFile()))
        return {};
    return unexpected(LocationError::defaultLocationRequired);
}

} // namespace velmora::VelmoraProviderAccessLocation
