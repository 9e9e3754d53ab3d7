#pragma once

#include "VelmoraRelay/platform/expected.h"

#include <QString>

class QUrl;

namespace velmora {

// The check that a folder the user picked for an agent provider is that provider's default
// location, used by the folder-access code of the provider integrations after a choice.
namespace VelmoraProviderAccessLocation {

enum class LocationError {
    defaultLocationRequired,
};

// The localized description of the error.
QString errorDescription(LocationError error);

// Succeeds when both URLs are file URLs and either custom locations are allowed or the two paths,
// each with symbolic links resolved and standardized, are the same text. A URL that is not a file
// URL fails even when custom locations are allowed.
Expected<void, LocationError> requireDefaultLocation(const QUrl& chosen, const QUrl& defaultLocation, bool allowsCustom);

} // namespace VelmoraProviderAccessLocation

} // namespace velmora
