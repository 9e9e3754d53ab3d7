#include "VelmoraRelay/platform/cmark_library.h"
#include "VelmoraRelay/platform/library_file_names.h"

namespace velmora {

const CmarkFunctions& cmark()
{
    // The extensions' library needs the parser's own, which it brings with it: every function is
    // found through it.
    static const CmarkFunctions opened = [] {
        CmarkFunctions functions;
        openLibraryFunctions("cmark-gfm", QStringLiteral(VELMORA_CMARK_GFM_EXTENSIONS_LIBRARY),
                             {VELMORA_CMARK_FUNCTIONS(VELMORA_LIBRARY_FUNCTION_SLOT)});
        return functions;
    }();
    return opened;
}

} // namespace velmora
