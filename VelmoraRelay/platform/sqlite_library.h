#pragma once

// SQLite, opened the first time something reads a database (the agents' state and credential
// stores): a program that reads none never maps the library. Callers reach every SQLite function
// they use through sqlite(), by the function's own name: sqlite().sqlite3_step(statement).

#include <sqlite3.h>

#include "VelmoraRelay/platform/library_functions.h"

namespace velmora {

#define VELMORA_SQLITE_FUNCTIONS(X)                                                                                    \
    X(sqlite3_bind_text)                                                                                               \
    X(sqlite3_busy_timeout)                                                                                            \
    X(sqlite3_clear_bindings)                                                                                          \
    X(sqlite3_close)                                                                                                   \
    X(sqlite3_column_bytes)                                                                                            \
    X(sqlite3_column_int64)                                                                                            \
    X(sqlite3_column_text)                                                                                             \
    X(sqlite3_column_type)                                                                                             \
    X(sqlite3_exec)                                                                                                    \
    X(sqlite3_finalize)                                                                                                \
    X(sqlite3_open_v2)                                                                                                 \
    X(sqlite3_prepare_v2)                                                                                              \
    X(sqlite3_reset)                                                                                                   \
    X(sqlite3_step)

struct SqliteFunctions {
    VELMORA_SQLITE_FUNCTIONS(VELMORA_LIBRARY_FUNCTION_MEMBER)
};

// The library's functions, the library opened on the first call (from any thread); one that cannot
// be opened ends the process with a message that names it (openLibraryFunctions).
const SqliteFunctions& sqlite();

} // namespace velmora
