#pragma once

// C libraries that the program opens the first time something calls into them, rather than mapping
// them from its start (each one's tables are resident as soon as it is mapped): a table of the
// functions a caller needs, each a pointer of its declared type, filled when the library opens.
//
//   #define MY_FUNCTIONS(X) X(lib_open) X(lib_close)
//   struct MyFunctions { MY_FUNCTIONS(VELMORA_LIBRARY_FUNCTION_MEMBER) };
//   MyFunctions functions; openLibraryFunctions("My library", "libmy.so.1",
//       {MY_FUNCTIONS(VELMORA_LIBRARY_FUNCTION_SLOT)});

#include <QString>

#include <initializer_list>
#include <utility>

#define VELMORA_LIBRARY_FUNCTION_MEMBER(name) decltype(&::name) name = nullptr;
#define VELMORA_LIBRARY_FUNCTION_SLOT(name)                                                                            \
    std::pair<const char*, void**>{#name, reinterpret_cast<void**>(&functions.name)},

namespace velmora {

// Opens `fileName` (the library's versioned name, found as the dynamic linker finds it) for the
// rest of the process and sets each slot to the address of its function. A library that cannot be
// opened, or that lacks one of the functions, ends the process with a message naming `library`
// and the function: its callers have no way to carry on without it.
void openLibraryFunctions(const char* library, const QString& fileName,
                          std::initializer_list<std::pair<const char*, void**>> wanted);

} // namespace velmora
