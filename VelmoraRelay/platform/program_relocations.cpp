#include "VelmoraRelay/platform/program_relocations.h"

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

namespace velmora {

namespace {

int readMainProgram(dl_phdr_info* info, size_t, void* data)
{
    auto* table = static_cast<ProgramRelocationTable*>(data);
    std::uintptr_t address = 0;
    std::size_t size = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type != PT_DYNAMIC)
            continue;
        const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
        for (; entry->d_tag != DT_NULL; ++entry) {
            if (entry->d_tag == DT_RELA)
                address = entry->d_un.d_ptr;
            else if (entry->d_tag == DT_RELASZ)
                size = entry->d_un.d_val;
        }
    }
    // The C library stores the table's address either as linked or already moved by the load
    // address, depending on whether the program's dynamic section can be written.
    if (address != 0 && address < info->dlpi_addr)
        address += info->dlpi_addr;
    if (address == 0 || size == 0)
        return 1;
    // Dropped pages come back from the file as it is: only a table in a segment nobody can write
    // (so none of its pages holds a change of this process's own) is given.
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (address >= start && address + size <= start + segment.p_filesz) {
            if ((segment.p_flags & PF_W) == 0)
                *table = {address, address + size};
            break;
        }
    }
    return 1; // The first object is the program itself; the shared libraries are not ours to touch.
}

} // namespace

ProgramRelocationTable programRelocationTable()
{
    ProgramRelocationTable table;
    dl_iterate_phdr(readMainProgram, &table);
    return table;
}

std::size_t releaseProgramRelocationTable()
{
    const ProgramRelocationTable table = programRelocationTable();
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Only the pages the table fills: those it shares hold other read-only data in use.
    const std::uintptr_t begin = (table.begin + page - 1) / page * page;
    const std::uintptr_t end = table.end / page * page;
    if (end <= begin)
        return 0;
    // The pages are clean copies of the file, so dropping them loses nothing.
    if (::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED) != 0)
        return 0;
    return end - begin;
}

} // namespace velmora
