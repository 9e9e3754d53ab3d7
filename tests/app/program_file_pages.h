#pragma once

// The pages of the program's own file in a running process: where the process mapped the file's
// start, and how many pages of a range of it are resident (its page map), for the tests that check
// which parts of the file stay resident.

#include <QFile>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora::testing {

constexpr std::uint64_t kProgramPageSize = 4096;

// Where the process mapped the start of the program's file.
inline std::optional<std::uint64_t> programLoadAddress(qint64 pid, const QString& program)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[2].toULongLong(nullptr, 16) == 0 && QString::fromLocal8Bit(fields[5]) == program)
            return fields[0].split('-')[0].toULongLong(nullptr, 16);
    }
    return std::nullopt;
}

// How many pages from the page holding begin to end are resident in the process, as its page map
// says; -1 when the map cannot be read.
inline int residentProgramPages(qint64 pid, std::uint64_t begin, std::uint64_t end)
{
    QFile pagemap(QStringLiteral("/proc/%1/pagemap").arg(pid));
    if (!pagemap.open(QIODevice::ReadOnly))
        return -1;
    int resident = 0;
    for (std::uint64_t page = begin / kProgramPageSize * kProgramPageSize; page < end; page += kProgramPageSize) {
        std::uint64_t entry = 0;
        if (!pagemap.seek(qint64(page / kProgramPageSize * sizeof entry))
            || pagemap.read(reinterpret_cast<char*>(&entry), sizeof entry) != sizeof entry)
            return -1;
        resident += int(entry >> 63);
    }
    return resident;
}

} // namespace velmora::testing
