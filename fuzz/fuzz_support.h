#pragma once

// What the fuzz targets share: a property check that stops the run, and the input as bytes.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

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

// The input cut into `count` pieces at its first `count - 1` line feeds; the last piece holds the
// rest, and pieces the input is too short for are empty.
inline QList<QByteArray> lines(const QByteArray& bytes, int count)
{
    QList<QByteArray> pieces;
    QByteArray rest = bytes;
    for (int i = 1; i < count; ++i) {
        auto [line, after] = firstLine(rest);
        pieces.push_back(line);
        rest = after;
    }
    pieces.push_back(rest);
    return pieces;
}

// A folder of this process's own, removed when it ends, for readers that take a file.
inline QString scratchFolder()
{
    static QTemporaryDir folder;
    if (!folder.isValid())
        fail("no scratch folder");
    return folder.path();
}

// Replaces the file (making its folder) with the bytes; stops the run when it cannot.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail("cannot write a scratch file");
}

inline void removeFile(const QString& path)
{
    QFile::remove(path);
}

// The application object the readers that emit or watch through Qt expect to exist.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "velmora-fuzz";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

} // namespace velmora::fuzz
