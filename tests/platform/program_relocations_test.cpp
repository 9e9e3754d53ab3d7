#include "VelmoraRelay/platform/program_relocations.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace velmora {
namespace {

constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kBlock = 65536;

// How many of the pages from begin to end are in this process's resident memory, as the kernel's
// page map of the process says.
int residentPages(std::uintptr_t begin, std::uintptr_t end)
{
    const int map = ::open("/proc/self/pagemap", O_RDONLY);
    if (map < 0)
        return -1;
    int resident = 0;
    for (std::uintptr_t page = begin; page < end; page += kPage) {
        std::uint64_t entry = 0;
        if (::pread(map, &entry, sizeof entry, off_t(page / kPage * sizeof entry)) != sizeof entry) {
            ::close(map);
            return -1;
        }
        resident += int(entry >> 63);
    }
    ::close(map);
    return resident;
}

// This test binary is linked like the program: a position-independent executable with a table of
// relocations spanning many pages.
TEST(ProgramRelocations, TheTablesWholePagesLeaveResidentMemoryAndComeBackWhenRead)
{
    const ProgramRelocationTable table = programRelocationTable();
    ASSERT_GT(table.end - table.begin, 2 * kBlock) << "this binary has no table of relocations to release";
    const std::uintptr_t begin = (table.begin + kPage - 1) / kPage * kPage;
    const std::uintptr_t end = table.end / kPage * kPage;
    // A page read in brings its neighbours of the same 64 KiB block that the file's cache holds
    // with it: of the pages the table shares a block with other data, some may come back as soon
    // as this test reads that data.
    const std::uintptr_t blocksBegin = (table.begin + kBlock - 1) / kBlock * kBlock;
    const std::uintptr_t blocksEnd = table.end / kBlock * kBlock;
    ASSERT_GT(blocksEnd, blocksBegin) << "the table fills no block of its own";

    // Read through the table, so that every page is resident before the release.
    unsigned char sum = 0;
    for (std::uintptr_t at = table.begin; at < table.end; at += 64)
        sum ^= *reinterpret_cast<const volatile unsigned char*>(at);
    const unsigned char before = sum;
    ASSERT_EQ(residentPages(begin, end), int((end - begin) / kPage));

    EXPECT_EQ(releaseProgramRelocationTable(), end - begin);
    EXPECT_EQ(residentPages(blocksBegin, blocksEnd), 0);

    // A later reader gets the same bytes, from the file.
    sum = 0;
    for (std::uintptr_t at = table.begin; at < table.end; at += 64)
        sum ^= *reinterpret_cast<const volatile unsigned char*>(at);
    EXPECT_EQ(sum, before);
    EXPECT_EQ(residentPages(begin, end), int((end - begin) / kPage));
}

} // namespace
} // namespace velmora
