#pragma once

// The display name of the clean-up tool the user chose.

#include <QString>

namespace velmora {

enum class VelmoraWorktreeToolName { tidewarden, viduza };

// "Tidewarden" or "Viduza".
inline QString displayName(VelmoraWorktreeToolName name)
{
    return name == VelmoraWorktreeToolName::viduza ? QStringLiteral("Viduza") : QStringLiteral("Tidewarden");
}

} // namespace velmora
