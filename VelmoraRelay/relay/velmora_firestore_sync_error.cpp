/*
 * Decides which feed failures count against the signed-in identity and words each failure in the
 * application language. Both answers depend on `kind` first: `status` matters for `rejected`
 * alone, `message` for `identity` alone.
 */
#include "VelmoraRelay/relay/velmora_firestore_sync_error.h"

#include "VelmoraRelay/relay/velmora_relay_authorization_error.h"

#include "VelmoraRelay/model/localized_text.h"

namespace velmora {

bool VelmoraFirestoreSyncError::rejectsIdentity() const
{
    // A `rejected` with status 500 gives false, and so does another kind even if it carries 401.
    return kind == Kind::rejected && (status == 401 || status == 403 || status == 410);
}

QString VelmoraFirestoreSyncError::localizedDescription() const
{
    switch (kind) {
    case Kind::rejected:
        return localizedFormat(u"Couldn’t connect to cloud sync (HTTP %@). Try again.", {QString::number(status)});
    case Kind::unavailable:
        return localizedText(u"Cloud sync is unavailable. Try connecting again.");
    case Kind::projectMismatch:
        return localizedText(u"Cloud sync configuration does not match this app.");
    case Kind::suspended:
        return VelmoraRelayAuthorizationError::suspended().localizedDescription();
    case Kind::cancelled:
        return localizedText(u"The request was cancelled.");
    case Kind::identity:
        return message;
    }
    // Reached only by a `kind` outside the enumeration, since each enumerator returns above.
    return localizedText(u"Cloud sync is unavailable. Try connecting again.");
}

} // namespace velmora
