#pragma once

// Real folder trees for the storage measurement tests: files with real contents, hard links,
// symbolic links and sparse files, and the `du -sx` total of a tree for comparison.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

namespace velmora::testing {

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file of `logicalSize` bytes with only `written` bytes of data at its end.
inline void writeSparse(const QString& path, qint64 logicalSize, const QByteArray& tail)
{
    QDir().mkpath(QFileInfo(path).path());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, logicalSize), 0);
    ASSERT_EQ(::pwrite(fd, tail.constData(), std::size_t(tail.size()), logicalSize - tail.size()), tail.size());
    ::close(fd);
}

inline void hardLink(const QString& existing, const QString& link)
{
    QDir().mkpath(QFileInfo(link).path());
    ASSERT_EQ(::link(QFile::encodeName(existing).constData(), QFile::encodeName(link).constData()), 0);
}

inline void symbolicLink(const QString& target, const QString& link)
{
    QDir().mkpath(QFileInfo(link).path());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// Allocated bytes of one entry, without following a link.
inline std::int64_t allocatedBytes(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return std::int64_t(st.st_blocks) * 512;
}

// `du -sx --block-size=1 <path>`: the allocated bytes of the tree as du counts them.
inline std::optional<std::int64_t> duBytes(const QString& path)
{
    QProcess du;
    du.start(QStringLiteral("du"), {QStringLiteral("-sx"), QStringLiteral("--block-size=1"), path});
    if (!du.waitForFinished(-1) || du.exitCode() != 0)
        return std::nullopt;
    const QByteArray out = du.readAllStandardOutput();
    bool ok = false;
    const qint64 value = out.left(out.indexOf('\t')).toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

// A mixed tree: nested folders, small and large files, hard links inside the tree, symbolic links
// to files, folders and outside the tree, a dangling link, sparse files and empty folders.
inline void makeMixedTree(const QString& root, const QString& outside)
{
    QByteArray chunk(1000, 'x');
    for (int d = 0; d < 6; ++d) {
        for (int f = 0; f < 12; ++f)
            writeBytes(QStringLiteral("%1/d%2/sub%3/f%4.txt").arg(root).arg(d).arg(f % 3).arg(f), chunk.repeated(1 + f * d));
    }
    writeBytes(root + QStringLiteral("/big.bin"), QByteArray(3 * 1024 * 1024 + 17, 'b'));
    hardLink(root + QStringLiteral("/big.bin"), root + QStringLiteral("/d1/big-link.bin"));
    hardLink(root + QStringLiteral("/big.bin"), root + QStringLiteral("/d2/sub0/big-link2.bin"));
    writeSparse(root + QStringLiteral("/sparse.img"), 64 * 1024 * 1024, QByteArray(5000, 's'));
    writeSparse(root + QStringLiteral("/d3/sparse2.img"), 8 * 1024 * 1024, QByteArray(10, 't'));
    writeBytes(outside + QStringLiteral("/outside.bin"), QByteArray(2 * 1024 * 1024, 'o'));
    symbolicLink(outside + QStringLiteral("/outside.bin"), root + QStringLiteral("/link-out"));
    symbolicLink(outside, root + QStringLiteral("/link-out-folder"));
    symbolicLink(QStringLiteral("d0"), root + QStringLiteral("/link-in-folder"));
    symbolicLink(QStringLiteral("/nonexistent/target/path/that/is/long/enough/to/need/a/block/") + QString(80, QLatin1Char('x')),
                 root + QStringLiteral("/dangling"));
    hardLink(outside + QStringLiteral("/outside.bin"), root + QStringLiteral("/d4/hard-from-outside.bin"));
    QDir().mkpath(root + QStringLiteral("/empty/a/b/c"));
}

} // namespace velmora::testing
