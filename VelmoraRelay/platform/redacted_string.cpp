/*
 * Forms the redacted text from the type name alone and routes the debug and stream output through
 * it, so the object's value is never read.
 */
#include "VelmoraRelay/platform/redacted_string.h"

#include <QDebug>

#include <ostream>

namespace velmora {

QString redactedDescription(QStringView typeName)
{
    return typeName.toString() + QStringLiteral("(<redacted>)");
}

QString RedactedString::description()
{
    return redactedDescription(u"RedactedString");
}

VELMORA_DEFINE_REDACTED_DEBUG(RedactedString)

namespace detail {

QDebug writeRedacted(QDebug debug, QStringView typeName)
{
    // Restores the caller's quoting and spacing on return.
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << redactedDescription(typeName);
    return debug;
}

std::ostream& writeRedacted(std::ostream& stream, QStringView typeName)
{
    return stream << redactedDescription(typeName).toStdString();
}

} // namespace detail

} // namespace velmora
