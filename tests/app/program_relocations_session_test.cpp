// The real program, its window open on the overview on an X server of its own with a private
// session bus: none of the whole blocks of its table of load-time relocations is resident. Runs as
// the ctest entry "app_program_relocations_session" (VELMORA_PROGRAM_RELOCATIONS_SESSION set);
// elsewhere it is skipped.
#include "program_session.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <optional>

using velmora::testing::ProgramSession;
using velmora::testing::probeItems;
using velmora::testing::waitForCondition;

namespace {

constexpr std::uint64_t kRelocationPageSize = 4096;
constexpr std::uint64_t kRelocationBlock = 65536;

struct RelocationRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// The table's place in the program's file, as the addresses the program is linked at.
std::optional<RelocationRange> programFileRelocationTable(const QString& program)
{
    QFile file(program);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    Elf64_Ehdr header;
    if (bytes.size() < qsizetype(sizeof header))
        return std::nullopt;
    std::memcpy(&header, bytes.constData(), sizeof header);
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        const std::uint64_t at = header.e_phoff + std::uint64_t(i) * header.e_phentsize;
        if (at + sizeof segment > std::uint64_t(bytes.size()))
            return std::nullopt;
        std::memcpy(&segment, bytes.constData() + at, sizeof segment);
        if (segment.p_type != PT_DYNAMIC)
            continue;
        RelocationRange table;
        std::uint64_t size = 0;
        for (std::uint64_t entryAt = segment.p_offset; entryAt + sizeof(Elf64_Dyn) <= segment.p_offset + segment.p_filesz;
             entryAt += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            std::memcpy(&entry, bytes.constData() + entryAt, sizeof entry);
            if (entry.d_tag == DT_RELA)
                table.begin = entry.d_un.d_ptr;
            else if (entry.d_tag == DT_RELASZ)
                size = entry.d_un.d_val;
        }
        table.end = table.begin + size;
        return table;
    }
    return std::nullopt;
}

// Where the process mapped the start of the program's file.
std::optional<std::uint64_t> programLoadAddress(qint64 pid, const QString& program)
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

// How many pages from begin to end are resident in the process, as its page map says.
int residentProgramPages(qint64 pid, std::uint64_t begin, std::uint64_t end)
{
    QFile pagemap(QStringLiteral("/proc/%1/pagemap").arg(pid));
    if (!pagemap.open(QIODevice::ReadOnly))
        return -1;
    int resident = 0;
    for (std::uint64_t page = begin; page < end; page += kRelocationPageSize) {
        std::uint64_t entry = 0;
        if (!pagemap.seek(qint64(page / kRelocationPageSize * sizeof entry)) || pagemap.read(reinterpret_cast<char*>(&entry), sizeof entry) != sizeof entry)
            return -1;
        resident += int(entry >> 63);
    }
    return resident;
}

} // namespace

TEST(ProgramRelocationsSession, TheRunningProgramKeepsNoneOfItsRelocationTableResident)
{
    if (!qEnvironmentVariableIsSet("VELMORA_PROGRAM_RELOCATIONS_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_program_relocations_session";
    ProgramSession session(QStringLiteral("overview"));
    if (!session.problem.isEmpty())
        GTEST_SKIP() << session.problem.toStdString();
    ASSERT_TRUE(session.placeWindow(960, 640)) << "no main window: " << session.programLog().toStdString();
    ASSERT_TRUE(waitForCondition([&] { return !probeItems(session.probePath, QStringLiteral("usageSurface")).isEmpty(); }))
        << "the overview does not show: " << session.programLog().toStdString();

    const QString program =
        QFileInfo(velmora::test::binaryDirectory() + QStringLiteral("/VelmoraRelay/app/velmora-relay")).canonicalFilePath();
    const std::optional<RelocationRange> table = programFileRelocationTable(program);
    ASSERT_TRUE(table) << "no table of relocations in " << program.toStdString();
    const std::optional<std::uint64_t> base = programLoadAddress(session.programID(), program);
    ASSERT_TRUE(base) << "the program's file is not mapped";
    // A page read in brings its neighbours of the same 64 KiB block that the file's cache holds
    // with it, so the pages the table shares a block with other data may come back: the blocks the
    // table fills must stay out.
    const std::uint64_t begin = *base + (table->begin + kRelocationBlock - 1) / kRelocationBlock * kRelocationBlock;
    const std::uint64_t end = *base + table->end / kRelocationBlock * kRelocationBlock;
    ASSERT_GE(end, begin + 2 * kRelocationBlock) << "the program's table of relocations is too small to show anything";
    EXPECT_EQ(residentProgramPages(session.programID(), begin, end), 0);
}
