/*
 * Fills one process-wide table of libcrypto's functions and hands out references to it.
 */
#include "VelmoraRelay/platform/open_ssl_library.h"
#include "VelmoraRelay/platform/library_file_names.h"

namespace velmora {

const OpenSslFunctions& openSsl()
{
    // A function-local static is initialised once, even when several threads arrive together.
    static const OpenSslFunctions opened = [] {
        OpenSslFunctions functions;
        openLibraryFunctions("OpenSSL's libcrypto", QStringLiteral(VELMORA_OPEN_SSL_CRYPTO_LIBRARY),
                             {VELMORA_OPEN_SSL_FUNCTIONS(VELMORA_LIBRARY_FUNCTION_SLOT)});
        return functions;
    }();
    return opened;
}

} // namespace velmora
