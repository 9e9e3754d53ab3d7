// The secure random bytes, apart from the OpenSSL functions: the kernel's generator (getrandom),
// the one OpenSSL seeds itself from. What needs only random bytes (the random file names of the
// atomic file writes, and with them the widget extension) then needs no crypto library.

#include "VelmoraRelay/platform/crypto.h"

#include <QtGlobal>

#include <sys/random.h>

#include <cerrno>

namespace velmora {

std::optional<QByteArray> trySecureRandomBytes(qsizetype count)
{
    if (count <= 0)
        return QByteArray();
    QByteArray bytes(count, Qt::Uninitialized);
    for (qsizetype done = 0; done < count;) {
        // Blocks only until the generator is first seeded; a long request may come back short
        // or be interrupted by a signal, and goes on where it stopped.
        const ssize_t got = getrandom(bytes.data() + done, std::size_t(count - done), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        done += got;
    }
    return bytes;
}

QByteArray secureRandomBytes(qsizetype count)
{
    auto bytes = trySecureRandomBytes(count);
    if (!bytes)
        qFatal("The secure random generator failed");
    return *std::move(bytes);
}

} // namespace velmora
