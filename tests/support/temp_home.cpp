#include "support/temp_home.h"

#include <QDir>

#include <cstdlib>

namespace velmora::testing {

TempHome::TempHome()
    : m_saved{{"HOME", false, {}}, {"XDG_CONFIG_HOME", false, {}}, {"XDG_DATA_HOME", false, {}}, {"XDG_CACHE_HOME", false, {}}}
{
    for (auto& s : m_saved) {
        s.had = qEnvironmentVariableIsSet(s.name);
        s.value = qgetenv(s.name);
    }
    const QString root = m_dir.path();
    QDir(root).mkpath(QStringLiteral(".config"));
    QDir(root).mkpath(QStringLiteral(".local/share"));
    QDir(root).mkpath(QStringLiteral(".cache"));
    qputenv("HOME", root.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/.cache")).toLocal8Bit());
}

TempHome::~TempHome()
{
    for (auto& s : m_saved) {
        if (s.had)
            qputenv(s.name, s.value);
        else
            qunsetenv(s.name);
    }
}

} // namespace velmora::testing
