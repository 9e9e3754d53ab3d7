#pragma once

#include "VelmoraRelay/model/velmora_language.h"

#include <QLocale>

namespace velmora {

// The locale of the application language, which the usage views format dates and numbers in.
inline QLocale applicationLocale() { return velmora_language::locale(velmora_language::current()); }

} // namespace velmora
