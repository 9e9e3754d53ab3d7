#pragma once

// What the fuzz targets share: a property check that stops the run, and the input as bytes.

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace velmora::fuzz {

[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

inline void check(bool holds, const char* what)
{
    if (!holds)
        fail(what);
}

// A copy of the input: like every QByteArray it ends in a NUL the readers may rely on.
inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The input cut at the first line feed: what comes before it and what follows (the whole input
// and nothing when there is none).
inline std::pair<QByteArray, QByteArray> firstLine(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf('\n');
    if (end < 0)
        return {bytes, {}};
    return {bytes.left(end), bytes.mid(end + 1)};
}

} // namespace velmora::fuzz
