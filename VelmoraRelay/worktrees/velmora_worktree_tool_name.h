#pragma once

// The display name of the clean-up tool the user chose.

#include <QString>
#include <QStringView>

namespace velmora {

enum class VelmoraWorktreeToolName { tidewarden, viduza };

// "Tidewarden" or "Viduza".
inline QString displayName(VelmoraWorktreeToolName name)
{
    return name == VelmoraWorktreeToolName::viduza ? QStringLiteral("Viduza") : QStringLiteral("Tidewarden");
}

// The stored choice ("worktreeToolDisplayName"): the Tidewarden name only for exactly "tidewarden",
// "viduza" for every other text.
inline VelmoraWorktreeToolName worktreeToolNameFromStoredText(QStringView text)
{
    return text == u"tidewarden" ? VelmoraWorktreeToolName::tidewarden : VelmoraWorktreeToolName::viduza;
}

// How the clean-up page lays out its stage buckets, stored under "tidewardenBucketLayout".
enum class VelmoraTidewardenBucketLayout { list, row };

// Row only for exactly "row", list for every other text.
inline VelmoraTidewardenBucketLayout tidewardenBucketLayoutFromStoredText(QStringView text)
{
    return text == u"row" ? VelmoraTidewardenBucketLayout::row : VelmoraTidewardenBucketLayout::list;
}

} // namespace velmora
