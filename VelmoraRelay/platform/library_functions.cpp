#include "VelmoraRelay/platform/library_functions.h"

#include <QLibrary>
#include <QtGlobal>

namespace velmora {

void openLibraryFunctions(const char* library, const QString& fileName,
                          std::initializer_list<std::pair<const char*, void**>> wanted)
{
    // The library stays open: a QLibrary going out of scope does not unload it.
    QLibrary opened(fileName);
    if (!opened.load())
        qFatal("%s (%s) could not be opened: %s", library, qPrintable(fileName), qPrintable(opened.errorString()));
    for (const auto& [name, slot] : wanted) {
        const QFunctionPointer function = opened.resolve(name);
        if (!function)
            qFatal("%s (%s) has no %s: %s", library, qPrintable(fileName), name, qPrintable(opened.errorString()));
        *slot = reinterpret_cast<void*>(function);
    }
}

} // namespace velmora
