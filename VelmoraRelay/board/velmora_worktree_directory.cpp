/*
 * Converts folder statuses to and from raw text and localized titles, and hashes statuses and
 * folders. The row table serves the text lookup, the reverse lookup and the list of cases, while
 * the titles come from a separate switch, so a new status needs both a row and a case.
 */
#include "VelmoraRelay/board/velmora_worktree_directory.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/raw_value_table.h"

namespace velmora {

namespace {

using Status = VelmoraProviderWorktreeDirectoryStatus;

constexpr RawValueRow<Status> kDirectoryStatusRows[] = {
    {Status::exists, "exists"},
    {Status::notFound, "notFound"},
    {Status::accessRequired, "accessRequired"},
    {Status::unavailable, "unavailable"},
};

} // namespace

size_t qHash(const VelmoraWorktreeDirectory& directory, size_t seed) noexcept
{
    // Takes in the three fields that equality compares, so equal folders hash alike.
    return qHashMulti(seed, directory.id, directory.path, directory.hasAccess);
}

QString rawValue(Status status) { return rawValueIn(kDirectoryStatusRows, status); }

std::optional<Status> fromRawValue(std::type_identity<Status>, QStringView text) { return valueForRawIn(kDirectoryStatusRows, text); }

size_t qHash(Status status, size_t seed) noexcept { return ::qHash(rawValue(status), seed); }

namespace velmora_provider_worktree_directory_status {

const QList<Status>& allCases()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const QList<Status> cases = allCasesIn(kDirectoryStatusRows);
    return cases;
}

std::optional<Status> fromRawValue(QStringView text) { return velmora::fromRawValue(std::type_identity<Status>{}, text); }

QString title(Status status)
{
    switch (status) {
    case Status::exists: return localizedText(u"Exists");
    case Status::notFound: return localizedText(u"Not found");
    case Status::accessRequired: return localizedText(u"Access required");
    case Status::unavailable: return localizedText(u"Unavailable");
    }
    // Reached only by a value outside the four enumerators, which gets a null string.
    return {};
}

} // namespace velmora_provider_worktree_directory_status

} // namespace velmora
