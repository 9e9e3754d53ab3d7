#pragma once

// Parsing a tree that is read once and dropped: every node of it comes from one growing block
// that is freed when the last value sharing it goes (a value moved out of the tree keeps the
// block alive). Far fewer allocations than parse(), the same results and errors.

#include "VelmoraRelay/platform/json.h"

namespace velmora::json {

Expected<boost::json::value, ParseError> parseTransient(QByteArrayView text, const ParseOptions& options = {});

} // namespace velmora::json
