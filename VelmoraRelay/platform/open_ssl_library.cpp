#include "VelmoraRelay/platform/open_ssl_library.h"

#include <QByteArray>
#include <QLibrary>
#include <QtGlobal>

namespace velmora {

namespace {

static_assert(OPENSSL_VERSION_MAJOR == 3, "the library is opened by the file name of OpenSSL 3's libcrypto");

OpenSslFunctions openLibrary()
{
    // The name the program was built against; the library stays open for the life of the process.
    QLibrary library(QStringLiteral("crypto"), OPENSSL_VERSION_MAJOR);
    if (!library.load())
        qFatal("OpenSSL's libcrypto could not be opened: %s", qPrintable(library.errorString()));
    OpenSslFunctions functions;
#define VELMORA_OPEN_SSL_RESOLVE(name)                                                                                 \
    functions.name = reinterpret_cast<decltype(functions.name)>(library.resolve(#name));                               \
    if (!functions.name)                                                                                               \
        qFatal("OpenSSL's libcrypto has no %s: %s", #name, qPrintable(library.errorString()));
    VELMORA_OPEN_SSL_FUNCTIONS(VELMORA_OPEN_SSL_RESOLVE)
#undef VELMORA_OPEN_SSL_RESOLVE
    return functions;
}

} // namespace

const OpenSslFunctions& openSsl()
{
    static const OpenSslFunctions functions = openLibrary();
    return functions;
}

} // namespace velmora
