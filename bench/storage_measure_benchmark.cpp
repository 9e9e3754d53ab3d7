// The storage measurement of one location against `du -sx` on the same generated tree of 200,000
// files (hard links, symbolic links, sparse files, nested folders), in the same run. Both walk a
// warm cache; each iteration checks that the two totals are equal.
#include "bench_support.h"

#include "VelmoraRelay/worktrees/viduza_storage_scanner.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

namespace velmora::bench {
namespace storage_measure_benchmark {

constexpr int kFiles = 200'000;
constexpr int kFilesPerFolder = 100;

struct Tree {
    ScratchFolder scratch;
    QString root;
};

// Writes the tree once per program run.
const Tree& tree()
{
    static const std::unique_ptr<Tree> made = [] {
        auto t = std::make_unique<Tree>();
        t->root = t->scratch.path() + QStringLiteral("/tree");
        std::mt19937 random(31);
        std::uniform_int_distribution<int> size(0, 6000);
        const QByteArray filler(8192, 'd');
        QString folder;
        QByteArray folderBytes;
        int made = 0;
        for (int i = 0; made < kFiles; ++i) {
            if (i % kFilesPerFolder == 0) {
                folder = QStringLiteral("%1/g%2/s%3/f%4").arg(t->root).arg(i / 20'000).arg(i / 2'000).arg(i / kFilesPerFolder);
                QDir().mkpath(folder);
                folderBytes = QFile::encodeName(folder);
            }
            const QByteArray path = folderBytes + "/n" + QByteArray::number(i);
            if (i % 97 == 0 && i > 0) {
                // A hard link to the previous file and a symbolic link to this folder's parent.
                const QByteArray previous = folderBytes + "/n" + QByteArray::number(i - 1);
                if (::link(previous.constData(), path.constData()) == 0)
                    ++made;
                ::symlink("..", (path + ".up").constData());
                ++made;
                continue;
            }
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0) {
                std::perror("storage benchmark tree");
                std::abort();
            }
            if (i % 1009 == 0) {
                ::ftruncate(fd, 4 * 1024 * 1024); // sparse: a hole with a little data at its end
                ::pwrite(fd, filler.constData(), 100, 4 * 1024 * 1024 - 100);
            } else {
                const int n = (i % 2 == 0) ? 0 : size(random);
                if (n > 0 && ::write(fd, filler.constData(), std::size_t(n)) != n)
                    std::abort();
            }
            ::close(fd);
            ++made;
        }
        return t;
    }();
    return *made;
}

std::int64_t duTotal(const QString& root)
{
    QProcess du;
    du.start(QStringLiteral("du"), {QStringLiteral("-sx"), QStringLiteral("--block-size=1"), root});
    du.waitForFinished(-1);
    const QByteArray out = du.readAllStandardOutput();
    return out.left(out.indexOf('\t')).toLongLong();
}

std::int64_t measuredTotal(const QString& root)
{
    ViduzaStorageScanner::IdentitySet identities;
    ViduzaStorageScanner::MeasureLimits limits{SystemClock::shared().monotonic() + std::chrono::hours(1), 10'000'000};
    return ViduzaStorageScanner::measure(root, limits, {}, identities).bytes;
}

void BM_StorageMeasure(benchmark::State& state)
{
    const QString root = tree().root;
    const std::int64_t expected = duTotal(root);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        bytes = measuredTotal(root);
        benchmark::DoNotOptimize(bytes);
    }
    if (bytes != expected)
        state.SkipWithError("the measured total differs from du -sx");
    state.counters["bytes"] = double(bytes);
    state.counters["files"] = kFiles;
}

void BM_DuSx(benchmark::State& state)
{
    const QString root = tree().root;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        bytes = duTotal(root);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
    state.counters["files"] = kFiles;
}

BENCHMARK(BM_StorageMeasure)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_DuSx)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace storage_measure_benchmark
} // namespace velmora::bench
