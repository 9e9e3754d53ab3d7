/*
 * Measures how full a volume is and reads the stored worktree categories from the defaults.
 * forPath() turns the block counts of statvfs into bytes, and make() checks the figures and
 * derives the used part. The category loader maps stored text to enum values through one table and
 * skips members it cannot use.
 */
#include "VelmoraRelay/worktrees/velmora_tidewarden_disk_usage.h"

#include "VelmoraRelay/platform/checked_math.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/raw_value_table.h"

#include <QFile>

#include <boost/json/value.hpp>

#include <sys/statvfs.h>

namespace velmora {

namespace {

// Serves both directions. These texts are what is stored, so changing one makes entries already
// saved under it load as nothing.
constexpr RawValueRow<VelmoraWorktreeCategory> kCategoryRows[] = {
    {VelmoraWorktreeCategory::uncategorized, "uncategorized"},
    {VelmoraWorktreeCategory::stillWorking, "stillWorking"},
    {VelmoraWorktreeCategory::readyToCommit, "readyToCommit"},
};

} // namespace

QString rawValue(VelmoraWorktreeCategory category) { return rawValueIn(kCategoryRows, category); }
std::optional<VelmoraWorktreeCategory> fromRawValue(std::type_identity<VelmoraWorktreeCategory>, QStringView text)
{
    return valueForRawIn(kCategoryRows, text);
}

std::optional<VelmoraTidewardenDiskUsage> VelmoraTidewardenDiskUsage::make(std::int64_t total, std::int64_t available)
{
    // With total 100 and available 30 the used part is 70. The checks keep it between 0 and total.
    if (total < 1 || available < 0 || available > total)
        return std::nullopt;
    return VelmoraTidewardenDiskUsage{total, total - available};
}

std::optional<VelmoraTidewardenDiskUsage> VelmoraTidewardenDiskUsage::forPath(const QString& path)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // Space kept back for the superuser is not available to the user: it counts as used.
    const auto unit = std::int64_t(info.f_frsize ? info.f_frsize : info.f_bsize);
    // For 1000 blocks of 4096 bytes with 250 available, total is 4096000, available 1024000 and
    // used 3072000. A product that overflows yields nothing instead of a wrong size.
    const auto total = checkedMul(std::int64_t(info.f_blocks), unit);
    const auto available = checkedMul(std::int64_t(info.f_bavail), unit);
    // The counts are unsigned in statvfs, so one too large for 64 signed bits turns negative in
    // the cast.
    if (!total || !available || std::int64_t(info.f_blocks) < 0 || std::int64_t(info.f_bavail) < 0)
        return std::nullopt;
    return make(*total, *available);
}

std::optional<VelmoraTidewardenDiskUsage> VelmoraTidewardenDiskUsage::current() { return forPath(QStringLiteral("/")); }

QHash<QString, VelmoraWorktreeCategory> loadWorktreeCategories(const DefaultsStore& defaults)
{
    QHash<QString, VelmoraWorktreeCategory> out;
    const auto stored = defaults.value(QString::fromLatin1(kWorktreeCategoriesDefaultsKey));
    if (!stored || !stored->is_object())
        return out;
    for (const auto& member : stored->as_object()) {
        const QString id = QString::fromUtf8(member.key().data(), qsizetype(member.key().size()));
        if (id.isEmpty() || !member.value().is_string())
            continue;
        const auto& text = member.value().as_string();
        const auto category = fromRawValue(std::type_identity<VelmoraWorktreeCategory>{},
                                           QString::fromUtf8(text.data(), qsizetype(text.size())));
        // Unknown text gives an empty optional, which equals neither value. A stored
        // "uncategorized" is dropped too, since a missing id already means that.
        if (category == VelmoraWorktreeCategory::stillWorking || category == VelmoraWorktreeCategory::readyToCommit)
            out.insert(id, *category);
    }
    return out;
}

} // namespace velmora
