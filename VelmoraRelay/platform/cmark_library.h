#pragma once

// cmark-gfm, the Markdown parser, opened the first time something reads Markdown (a task's reply
// preview): a program that reads none never maps it. Callers reach every function they use through
// cmark(), by the function's own name: cmark().cmark_parser_new(options).

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include "VelmoraRelay/platform/library_functions.h"

namespace velmora {

#define VELMORA_CMARK_FUNCTIONS(X)                                                                                     \
    X(cmark_find_syntax_extension)                                                                                     \
    X(cmark_gfm_core_extensions_ensure_registered)                                                                     \
    X(cmark_iter_free)                                                                                                 \
    X(cmark_iter_get_node)                                                                                             \
    X(cmark_iter_new)                                                                                                  \
    X(cmark_iter_next)                                                                                                 \
    X(cmark_node_first_child)                                                                                          \
    X(cmark_node_free)                                                                                                 \
    X(cmark_node_get_literal)                                                                                          \
    X(cmark_node_get_type)                                                                                             \
    X(cmark_node_next)                                                                                                 \
    X(cmark_parser_attach_syntax_extension)                                                                            \
    X(cmark_parser_feed)                                                                                               \
    X(cmark_parser_finish)                                                                                             \
    X(cmark_parser_free)                                                                                               \
    X(cmark_parser_new)

struct CmarkFunctions {
    VELMORA_CMARK_FUNCTIONS(VELMORA_LIBRARY_FUNCTION_MEMBER)
};

// The library's functions, the library opened on the first call (from any thread); one that cannot
// be opened ends the process with a message that names it (openLibraryFunctions).
const CmarkFunctions& cmark();

} // namespace velmora
