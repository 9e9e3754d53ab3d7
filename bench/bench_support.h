#pragma once

// Helpers shared by the benchmark programs: generated data in a temporary folder and the peak
// memory of the process.

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string_view>

namespace velmora::bench {

// A folder under the system's temporary folder, removed with everything in it on destruction.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// Writes `bytes` to `path` (creating its folder); aborts the program when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);

// Peak resident memory of the process so far, in bytes.
std::int64_t peakResidentBytes();
// Starts a new peak at the current resident memory (Linux: /proc/self/clear_refs), so that the
// next peakResidentBytes() measures what came after; false when the system does not allow it.
bool resetPeakResident();

// The frame benchmarks read every frame back into fresh images of several MiB (grabWindow, and its
// copy turned the right way up). With the C library's default thresholds, whether those pages stay
// with the heap or go back to the system after each frame, to be faulted in again by the next,
// depends on what else the heap and the thread's arena hold, which differs between a page and its
// anchor: measured up to 12 ms a frame on one side only. From the first call the process keeps
// freed memory for reuse and takes large blocks from the heap, so that the readback costs the same
// on both sides. Process-wide: tools/bench.sh runs the frame benchmarks in a process of their own.
void keepFreedMemoryForFrameReadback();

// Calls `visit(line)` for each line of `bytes` (split at line feeds, the line feed left out).
template <typename Visit>
void forEachLine(const QByteArray& bytes, Visit visit)
{
    std::string_view rest(bytes.constData(), std::size_t(bytes.size()));
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        visit(rest.substr(0, lf));
        if (lf == std::string_view::npos)
            return;
        rest.remove_prefix(lf + 1);
    }
}

// The pages' anchor in QML: a ListView of `count` rectangles with a line of text each
// ("<label> <index>"), `rowsInSight` of them in its height; the list is `width` × `height` when
// both are given, otherwise its host sizes it.
QByteArray anchorListQml(int count, int rowsInSight, const char* label, int width = 0, int height = 0);

// Text of `length` characters made of words, with some JSON-escaped and non-ASCII characters
// when `mixed` is set (quotes, backslashes, line feeds, accented letters, CJK, an emoji).
QByteArray prose(std::mt19937& random, int length, bool mixed);

// The baseline of the coordinator's figures: a copy of the tasks sorted stably by update time,
// newest first.
template <typename Task>
QList<Task> copySortedByUpdateTime(const QList<Task>& tasks)
{
    QList<Task> sorted = tasks;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Task& a, const Task& b) { return a.updatedAtEpochSeconds > b.updatedAtEpochSeconds; });
    return sorted;
}

} // namespace velmora::bench
