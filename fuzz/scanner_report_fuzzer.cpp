// Feeds arbitrary bytes to the readers of the worktree scanner's reports (scan and verification)
// and of its error lines, and checks: no crash or undefined behaviour; an accepted report decodes
// too; an accepted verification report names exactly one repository; a checkout path read from
// an error line is absolute.

#include "VelmoraRelay/worktrees/tidewarden_scan_report.h"
#include "fuzz_support.h"

using namespace velmora;
namespace report = velmora::tidewarden_report;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 256 * 1024)
        return 0;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    if (report::acceptedScanReport(bytes))
        fuzz::check(report::decodeScanReport(bytes).has_value(), "an accepted scan report that does not decode");
    if (const auto verification = report::acceptedVerificationReport(bytes)) {
        fuzz::check(verification->repos.size() == 1, "a verification report of another number of repositories");
        fuzz::check(report::decodeVerificationReport(bytes).has_value(), "an accepted verification report that does not decode");
    }
    const QString line = QString::fromUtf8(bytes);
    if (const auto path = report::gitCommonDirFailurePath(line))
        fuzz::check(path->startsWith(u'/'), "a checkout path that is not absolute");
    return 0;
}
