#include "VelmoraRelay/platform/sqlite_library.h"
#include "VelmoraRelay/platform/library_file_names.h"

namespace velmora {

const SqliteFunctions& sqlite()
{
    static const SqliteFunctions opened = [] {
        SqliteFunctions functions;
        openLibraryFunctions("SQLite", QStringLiteral(VELMORA_SQLITE_LIBRARY),
                             {VELMORA_SQLITE_FUNCTIONS(VELMORA_LIBRARY_FUNCTION_SLOT)});
        return functions;
    }();
    return opened;
}

} // namespace velmora
