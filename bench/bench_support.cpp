/*
 * Supplies benchmarks with scratch files, generated text and QML, and with control over the
 * process's heap and peak memory figure. Failing to prepare files or heap settings prints a
 * message and aborts, so no figure is taken from a half-prepared run. The generated text depends
 * on the caller's random generator, which each call advances: equal generator states and arguments
 * give equal text.
 */
#include "bench_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace velmora::bench {

ScratchFolder::ScratchFolder()
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/velmora-bench-XXXXXX"));
    // The QTemporaryDir is local to the constructor and would delete the folder on leaving it; the
    // destructor takes over the removal.
    dir.setAutoRemove(false);
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        std::abort();
    }
    m_path = dir.path();
}

ScratchFolder::~ScratchFolder()
{
    QDir(m_path).removeRecursively();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // The result is not examined here: a folder that could not be made shows up as a failed open
    // below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

std::int64_t peakResidentBytes()
{
    // VmHWM follows clear_refs resets; getrusage's maximum does not.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The prefix is 6 characters long, so parsing starts right after the colon, skips blanks
        // and stops at the unit. "VmHWM: 2048 kB" gives 2048 * 1024 = 2097152 bytes.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::int64_t(std::strtoll(line.c_str() + 6, nullptr, 10)) * 1024;
    }
    // Fallback when the status file has no such line; Linux gives this maximum in KiB too.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return std::int64_t(usage.ru_maxrss) * 1024;
}

void keepFreedMemoryForFrameReadback()
{
    // A static initialiser runs once, so later calls only test the stored result.
    static const bool kept = [] {
        constexpr int kBytes = 512 * 1024 * 1024;
        // A 1280×800 image at 4 bytes a pixel takes 4096000 bytes, well below the 32 MiB from
        // which blocks may be mapped separately.
        return mallopt(M_TRIM_THRESHOLD, kBytes) == 1 && mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024) == 1;
    }();
    if (!kept) {
        std::fputs("the heap's thresholds for the frame benchmarks could not be set\n", stderr);
        std::abort();
    }
}

bool resetPeakResident()
{
    // Freed memory goes back to the system first, so that the new peak starts from what is in use.
    malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear);
}

QByteArray prose(std::mt19937& random, int length, bool mixed)
{
    static const char* const words[] = {"build", "the", "listener", "returns", "a", "value", "with", "cursor",
                                        "session", "and", "reads", "folder", "quota", "reply", "of", "tests"};
    static const char* const specials[] = {"\\\"", "\\\\", "\\n", "\\t", "caf\xc3\xa9", "\xe6\xbc\xa2\xe5\xad\x97",
                                           "\xf0\x9f\x9a\x80", "na\xc3\xafve"};
    QByteArray out;
    out.reserve(length + 16);
    // Both bounds are inclusive and must follow the arrays: 16 words, 8 specials.
    std::uniform_int_distribution<int> pick(0, 15);
    std::uniform_int_distribution<int> special(0, 7);
    std::uniform_int_distribution<int> chance(0, 19);
    // Length counts bytes, and pieces are appended whole, so the text can run up to 8 bytes past
    // it: a space and "listener" added one byte short of the end.
    while (out.size() < length) {
        if (!out.isEmpty())
            out.append(' ');
        // About one piece in 20 is special. Without mixed, no chance is drawn.
        if (mixed && chance(random) == 0)
            out.append(specials[special(random)]);
        else
            out.append(words[pick(random)]);
    }
    return out;
}

QByteArray anchorListQml(int count, int rowsInSight, const char* label, int width, int height)
{
    const QByteArray size = width > 0 && height > 0
                                ? QByteArray("    width: ") + QByteArray::number(width) + "\n    height: " + QByteArray::number(height) + "\n"
                                : QByteArray();
    // The label lands inside a quoted QML string as it is, so it must already be escaped for one.
    // Row height follows from the list: 800 high with 20 rows in sight gives 40 each.
    return QByteArray("import QtQuick\nListView {\n    id: list\n    property int rows: ") + QByteArray::number(rowsInSight) + "\n"
           + size + "    model: " + QByteArray::number(count) + "\n" + R"(    delegate: Rectangle {
        required property int index
        width: list.width
        height: list.height / list.rows
        color: "#f4f4f6"
        border.color: "#d0d0d8"
        Text { x: 12; anchors.verticalCenter: parent.verticalCenter; text: ")" + QByteArray(label) + R"( " + parent.index }
    }
}
)";
}

} // namespace velmora::bench
