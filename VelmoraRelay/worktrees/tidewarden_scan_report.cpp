/*
 * Decodes the scanner's JSON into typed records and interprets single fields of them. Each
 * fromJson reads its keys through a keyed decoder and reaches nested records through the
 * JsonCoding specializations, so decoding a report runs down to its smallest record. Status words
 * stay raw text in the records and become enums only when read, so an unfamiliar word does not
 * fail the decode. The decode functions keep the decoding error and leave the version unchecked,
 * while the accepted ones check the version too and reduce each failure to an empty result.
 */
#include "VelmoraRelay/worktrees/tidewarden_scan_report.h"

#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include <algorithm>
#include <array>

// The report records are read only: they take part in decoding and have no encoding form.
namespace velmora::json {
// Each specialization forwards to the record's own fromJson. C++ requires it to be declared before
// the first use that would instantiate it, so this block comes before the decoding code.
#define VELMORA_DECODE_ONLY(Type) \
    template <> \
    struct JsonCoding<tidewarden_report::Type> { \
        static tidewarden_report::Type decode(const Decoder& d) { return tidewarden_report::Type::fromJson(d); } \
    };
// A new record type that is decoded as a field, a list element or a whole document needs its line
// here.
VELMORA_DECODE_ONLY(ScannerDiagnostic)
VELMORA_DECODE_ONLY(Status)
VELMORA_DECODE_ONLY(StatusEntry)
VELMORA_DECODE_ONLY(Worktree)
VELMORA_DECODE_ONLY(VerifiedWorktree)
VELMORA_DECODE_ONLY(Repository)
VELMORA_DECODE_ONLY(VerificationRepository)
VELMORA_DECODE_ONLY(Report)
VELMORA_DECODE_ONLY(VerificationReport)
#undef VELMORA_DECODE_ONLY
} // namespace velmora::json

namespace velmora::tidewarden_report {

namespace {

// Repositories and worktrees share these keys, so both pass themselves here as DefaultBranchFacts.
// Each key is optional, and an absent one stays empty.
void decodeFacts(const json::KeyedDecoder& object, DefaultBranchFacts& facts)
{
    facts.defaultBranchRef = object.optional<QString>("defaultBranchRef");
    facts.defaultBranchHead = object.optional<QString>("defaultBranchHead");
    facts.defaultBranchStatus = object.optional<QString>("defaultBranchStatus");
    facts.defaultBranchCheckedAt = object.optional<QString>("defaultBranchCheckedAt");
    facts.defaultBranchError = object.optional<ScannerDiagnostic>("defaultBranchError");
}

} // namespace

// An absent value and an unrecognized word both read as unknown, so callers cannot tell them apart
// here and must use the raw field for that. The type_identity argument only selects the enum to
// parse into.
VelmoraDefaultBranchContainment readContainment(const std::optional<QString>& raw)
{
    if (!raw)
        return VelmoraDefaultBranchContainment::unknown;
    return fromRawValue(std::type_identity<VelmoraDefaultBranchContainment>{}, *raw).value_or(VelmoraDefaultBranchContainment::unknown);
}

VelmoraDefaultBranchStatus readDefaultBranchStatus(const std::optional<QString>& raw)
{
    if (!raw)
        return VelmoraDefaultBranchStatus::unknown;
    return fromRawValue(std::type_identity<VelmoraDefaultBranchStatus>{}, *raw).value_or(VelmoraDefaultBranchStatus::unknown);
}

// A missing or unrecognized code becomes unavailable, so a diagnostic that is present still reads
// as a problem.
VelmoraDefaultBranchDiagnostic ScannerDiagnostic::diagnostic() const
{
    if (!code)
        return VelmoraDefaultBranchDiagnostic::unavailable;
    return fromRawValue(std::type_identity<VelmoraDefaultBranchDiagnostic>{}, *code).value_or(VelmoraDefaultBranchDiagnostic::unavailable);
}

ScannerDiagnostic ScannerDiagnostic::fromJson(const json::Decoder& decoder)
{
    return {decoder.object().optional<QString>("code")};
}

// Each count may be absent on its own, and absent stays distinct from zero: a report with only
// "staged": 0 says nothing about untracked files.
Status Status::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    return {object.optional<std::int64_t>("staged"), object.optional<std::int64_t>("unstaged"), object.optional<std::int64_t>("untracked")};
}

StatusEntry StatusEntry::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    return {object.required<QString>("path"), object.optional<QString>("code")};
}

// The match is exact and case-sensitive, so "Primary" gives no tier. An unknown word gives an
// empty result, and the caller decides how to treat it.
std::optional<ScannerTier> scannerTier(QStringView text)
{
    // The array size must follow the rows. A smaller number does not compile, while a larger one
    // leaves null rows that would match an empty text.
    static const std::array<std::pair<const char16_t*, ScannerTier>, 10> tiers{{
        {u"primary", ScannerTier::primary},
        {u"wip", ScannerTier::wip},
        {u"check-first", ScannerTier::checkFirst},
        {u"push-first", ScannerTier::pushFirst},
        {u"inspection-error", ScannerTier::inspectionError},
        {u"aliased", ScannerTier::aliased},
        {u"submodule", ScannerTier::submodule},
        {u"blocked", ScannerTier::blocked},
        {u"worktree-and-branch", ScannerTier::worktreeAndBranch},
        {u"worktree-only", ScannerTier::worktreeOnly},
    }};
    for (const auto& [raw, tier] : tiers) {
        if (text == QStringView(raw))
            return tier;
    }
    return std::nullopt;
}

VelmoraDefaultBranchStatus DefaultBranchFacts::readDefaultBranchStatus() const
{
    // The qualified name is needed: inside the class, the plain name finds this member, which
    // takes no argument, and hides the free function.
    return tidewarden_report::readDefaultBranchStatus(defaultBranchStatus);
}

// A negative count is treated as not known: -1 gives an empty result, while 0 stays 0 and means
// that no unmerged commits were reported.
std::optional<std::int64_t> Worktree::unmergedCommitCount() const
{
    if (unmergedCommits && *unmergedCommits >= 0)
        return unmergedCommits;
    return std::nullopt;
}

VelmoraDefaultBranchContainment Worktree::containment() const
{
    return readContainment(defaultBranchContainment);
}

// Only the path and the tier are required. The tier is stored as text and not checked against the
// known tiers, so a report with a new tier still decodes.
Worktree Worktree::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    Worktree worktree;
    worktree.path = object.required<QString>("path");
    worktree.tier = object.required<QString>("tier");
    worktree.branch = object.optional<QString>("branch");
    worktree.upstream = object.optional<QString>("upstream");
    worktree.upstreamBranch = object.optional<QString>("upstreamBranch");
    worktree.unmergedCommits = object.optional<std::int64_t>("unmergedCommits");
    worktree.bytes = object.optional<std::int64_t>("bytes");
    worktree.githubMergeStatus = object.optional<QString>("githubMergeStatus");
    worktree.retentionVerified = object.optional<bool>("retentionVerified");
    worktree.dirty = object.optional<bool>("dirty");
    worktree.locked = object.optional<bool>("locked");
    worktree.inProgress = object.optional<QString>("inProgress");
    worktree.detached = object.optional<bool>("detached");
    worktree.head = object.optional<QString>("head");
    worktree.headFull = object.optional<QString>("headFull");
    worktree.lastCommitDate = object.optional<QString>("lastCommitDate");
    worktree.containedIn = object.optional<QString>("containedIn");
    worktree.retentionSource = object.optional<QString>("retentionSource");
    decodeFacts(object, worktree);
    // Containment and its comparison error describe this worktree's own commits against the
    // default branch, so they are read here and not with the shared facts.
    worktree.defaultBranchContainment = object.optional<QString>("defaultBranchContainment");
    worktree.defaultBranchComparisonError = object.optional<ScannerDiagnostic>("defaultBranchComparisonError");
    worktree.status = object.optional<Status>("status");
    worktree.entries = object.optional<QList<StatusEntry>>("entries");
    return worktree;
}

VelmoraDefaultBranchContainment VerifiedWorktree::containment() const
{
    return readContainment(defaultBranchContainment);
}

// Verification output needs only the path to decode. No tier is read, so this record cannot tell a
// primary checkout from another worktree.
VerifiedWorktree VerifiedWorktree::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    VerifiedWorktree worktree;
    worktree.path = object.required<QString>("path");
    worktree.headFull = object.optional<QString>("headFull");
    decodeFacts(object, worktree);
    worktree.defaultBranchContainment = object.optional<QString>("defaultBranchContainment");
    worktree.defaultBranchComparisonError = object.optional<ScannerDiagnostic>("defaultBranchComparisonError");
    return worktree;
}

// The name is the last non-empty segment: " group/tool/ " gives "tool", because the spaces are
// trimmed and the empty part after the slash is skipped. A missing repository or a lone "/" gives
// an empty name.
template <class W>
QString BasicRepository<W>::displayName() const
{
    if (!repository)
        return {};
    const QStringList parts = repository->trimmed().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

// The worktrees key must be present even when the list is empty, whereas the repository name and
// the primary path may be missing, so users of the record check those two first.
template <class W>
BasicRepository<W> BasicRepository<W>::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    BasicRepository repository;
    repository.repository = object.optional<QString>("repository");
    repository.primaryPath = object.optional<QString>("primaryPath");
    decodeFacts(object, repository);
    repository.worktrees = object.required<QList<W>>("worktrees");
    return repository;
}

// The template members are defined in this source file, so other sources can link only against the
// instantiations made here. Another worktree type needs its own line.
template struct BasicRepository<Worktree>;
template struct BasicRepository<VerifiedWorktree>;

// The version is stored but not compared, which lets activityCandidatePaths use the paths of a
// report whose version acceptedScanReport would refuse.
Report Report::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    Report report;
    report.schemaVersion = object.required<std::int64_t>("schemaVersion");
    report.repos = object.required<QList<Repository>>("repos");
    report.errors = object.optional<QStringList>("errors");
    return report;
}

VerificationReport VerificationReport::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    VerificationReport report;
    report.schemaVersion = object.required<std::int64_t>("schemaVersion");
    report.kind = object.required<QString>("kind");
    report.repos = object.required<QList<VerificationRepository>>("repos");
    return report;
}

Expected<Report, json::DecodingError> decodeScanReport(QByteArrayView bytes)
{
    return json::decodeJson<Report>(bytes);
}

Expected<VerificationReport, json::DecodingError> decodeVerificationReport(QByteArrayView bytes)
{
    return json::decodeJson<VerificationReport>(bytes);
}

std::optional<Report> acceptedScanReport(QByteArrayView bytes)
{
    auto report = decodeScanReport(bytes);
    if (!report || report->schemaVersion != supportedSchemaVersion)
        return std::nullopt;
    // Calling value() on the moved result moves the report out instead of copying its lists.
    return std::move(report).value();
}

// Exactly one repository is required because each verification run is started for a single path; a
// report with none or with two is refused, since it could not be matched to that one target.
std::optional<VerificationReport> acceptedVerificationReport(QByteArrayView bytes)
{
    auto report = decodeVerificationReport(bytes);
    if (!report || report->schemaVersion != supportedSchemaVersion || report->kind != QLatin1String(verificationKind)
        || report->repos.size() != 1)
        return std::nullopt;
    return std::move(report).value();
}

// The path is whatever stands before the first marker in the line. A marker at the very start
// leaves an empty path, which fails the slash test just as a relative one does. The result is a
// copy, so it does not depend on the line's storage.
std::optional<QString> gitCommonDirFailurePath(QStringView line)
{
    const qsizetype marker = line.indexOf(QLatin1String(gitCommonDirFailureMarker));
    if (marker < 0)
        return std::nullopt;
    const QStringView path = line.left(marker);
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return path.toString();
}

// The path and the roots are both made canonical before they are compared, and the caller gets the
// canonical path, which may differ from the reported text. With no roots nothing is granted.
std::optional<QString> grantedReportPath(const QString& reportedPath, const QStringList& roots)
{
    // C file functions stop at a null character, so a path containing one could be checked as one
    // name and opened as another.
    if (!reportedPath.startsWith(QLatin1Char('/')) || reportedPath.contains(QChar(0)))
        return std::nullopt;
    const QString path = canonicalPath(reportedPath);
    const bool inside = std::any_of(roots.begin(), roots.end(), [&](const QString& root) { return isPathWithin(path, canonicalPath(root)); });
    if (!inside)
        return std::nullopt;
    return path;
}

} // namespace velmora::tidewarden_report
