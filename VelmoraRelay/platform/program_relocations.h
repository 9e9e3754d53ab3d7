#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// The program's table of load-time relocations, as mapped from its file: the dynamic loader reads
// it once, before main(), to fix up the addresses in the program's data, and nothing reads it
// again (calls into shared libraries bind through a table of their own). Empty when the program
// has none, or when the table lies in a segment that can be written.
struct ProgramRelocationTable {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};
ProgramRelocationTable programRelocationTable();

// Drops the whole pages of that table from the process's resident memory; a page read again later
// would come back from the file. For a program of many classes the table is over half a megabyte
// that otherwise stays resident for the life of the process. Returns the bytes dropped.
std::size_t releaseProgramRelocationTable();

} // namespace velmora
