#pragma once

#include "VelmoraRelay/platform/expected.h"

#include <QString>

namespace velmora {

// Where the application keeps its files. Every function reads the environment when it is called
// (nothing is cached), so a test that moves HOME or the XDG folders sees the new places at once.
class AppPaths {
public:
    // $XDG_CONFIG_HOME when it is set to an absolute path, else ~/.config.
    static QString configHome();
    // $XDG_DATA_HOME when it is set to an absolute path, else ~/.local/share.
    static QString dataHome();
    // $XDG_CACHE_HOME when it is set to an absolute path, else ~/.cache.
    static QString cacheHome();
    // The value of an XDG base-folder variable when it is an absolute path (without a trailing
    // slash), else empty: the XDG rules say a relative value is invalid and must be ignored.
    static QString xdgBaseFromEnvironment(const char* variable);
    // The home folder: $HOME, else the password database entry of the current user.
    static QString homeDirectory();

    // configHome/velmora: the defaults domain and its suites.
    static QString configDirectory();
    // dataHome/velmora.
    static QString applicationSupportDirectory();
    // dataHome/velmora/group: files shared with the widget extension.
    static QString appGroupContainerDirectory();

    // Creates the app-group container (and missing parents) with mode 0700 and returns its path.
    // An existing container is tightened to 0700; one that is not a folder or belongs to another
    // user is an error.
    static Expected<QString> ensureAppGroupContainer();

    // configHome/velmora/defaults.json.
    static QString standardDefaultsFile();
    // <container>/group-defaults.json.
    static QString appGroupDefaultsFile();
    // configHome/velmora/suites.
    static QString suitesDirectory();
    // configHome/velmora/suites/<name>.json; the name is not checked here (see isSafeFileName).
    static QString suiteDefaultsFile(const QString& name);
    // <container>/transaction.lock.
    static QString appGroupTransactionLockFile();

    // A name that can stand alone as one file name: 1 to 128 characters of A-Z, a-z, 0-9, ".",
    // "_" and "-", not starting with "." (so never ".", ".." or a hidden file).
    static bool isSafeFileName(const QString& name);
};

} // namespace velmora
