/*
 * Turns scanned git worktrees into bounded values and JSON, and decides whether their
 * default-branch evidence holds together. Tables pair enum values with raw strings, and the
 * conversions in both directions, the enum hashes and the failure sentences all read from them. A
 * producer passes filled fields to `make` for trimming, while `fromJson` fills the same fields
 * directly, so limits hold only for values that went through `make`. Decoding, encoding and
 * hashing spell out their fields by hand and have to be kept in step with the structs. Apart from
 * the constant tables and one cached list, no state is shared.
 */
#include "VelmoraRelay/board/velmora_worktree.h"

#include "VelmoraRelay/platform/device_context_digest.h"
#include "VelmoraRelay/platform/hash_support.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/raw_value_table.h"
#include "VelmoraRelay/platform/rfc3339.h"
#include "VelmoraRelay/platform/text_cuts.h"

#include <QSet>

#include <algorithm>

namespace velmora {

namespace {

// Read in both directions, by `rawValue` and by `fromRawValue`, so a changed string alters what is
// written and what is recognised at the same time. Text stored earlier under the old string would
// then no longer match.
constexpr RawValueRow<VelmoraWorktreeActivityStatus> kActivityRows[] = {
    {VelmoraWorktreeActivityStatus::active, "active"},
    {VelmoraWorktreeActivityStatus::inactive, "inactive"},
    {VelmoraWorktreeActivityStatus::unavailable, "unavailable"},
};

// "unavailable" and "unknown" also occur as raw strings of other enums here. A raw string
// therefore identifies a value only together with its enum type.
constexpr RawValueRow<VelmoraDefaultBranchStatus> kStatusRows[] = {
    {VelmoraDefaultBranchStatus::checked, "checked"},
    {VelmoraDefaultBranchStatus::skipped, "skipped"},
    {VelmoraDefaultBranchStatus::unavailable, "unavailable"},
    {VelmoraDefaultBranchStatus::notRequested, "not-requested"},
    {VelmoraDefaultBranchStatus::unknown, "unknown"},
};

constexpr RawValueRow<VelmoraDefaultBranchContainment> kContainmentRows[] = {
    {VelmoraDefaultBranchContainment::contained, "contained"},
    {VelmoraDefaultBranchContainment::notContained, "not-contained"},
    {VelmoraDefaultBranchContainment::unknown, "unknown"},
};

// One diagnostic with its raw string and its sentence for people. Both pointers refer to string
// literals, so nothing here owns or frees them.
struct DiagnosticRow {
    VelmoraDefaultBranchDiagnostic value;
    const char* text;
    const char* failureText;
};

// Holds one row for each of the 13 enumerators. Row order is also the order of `allCases`. A new
// enumerator needs a row, otherwise its raw string and sentence come out empty and `allCases`
// omits it. Both texts are read as Latin-1, so they must stay within that character set.
constexpr DiagnosticRow kDiagnostics[] = {
    {VelmoraDefaultBranchDiagnostic::timeout, "timeout", "The live default-branch check timed out."},
    {VelmoraDefaultBranchDiagnostic::authentication, "authentication",
     "Git could not authenticate to the repository remote."},
    {VelmoraDefaultBranchDiagnostic::network, "network", "The repository remote could not be reached."},
    {VelmoraDefaultBranchDiagnostic::sandboxAccess, "sandbox-access",
     "Repository access prevented the live default-branch check."},
    {VelmoraDefaultBranchDiagnostic::remoteUnavailable, "remote-unavailable",
     "The remote default branch is unavailable."},
    {VelmoraDefaultBranchDiagnostic::missingOrigin, "missing-origin",
     "This repository has no origin remote to verify."},
    {VelmoraDefaultBranchDiagnostic::invalidResponse, "invalid-response",
     "The scanner returned incomplete or inconsistent verification evidence."},
    {VelmoraDefaultBranchDiagnostic::gitFailed, "git-failed", "Git could not complete the live default-branch check."},
    {VelmoraDefaultBranchDiagnostic::invalidHead, "invalid-head",
     "The scanner did not provide a full worktree commit ID."},
    {VelmoraDefaultBranchDiagnostic::missingObject, "missing-object",
     "The verified remote commit is not available for local comparison."},
    {VelmoraDefaultBranchDiagnostic::shallowHistory, "shallow-history",
     "Shallow history prevents a complete ancestry comparison."},
    {VelmoraDefaultBranchDiagnostic::comparisonFailed, "comparison-failed",
     "Git could not compare this worktree with the verified default branch."},
    {VelmoraDefaultBranchDiagnostic::unavailable, "unavailable", "Live default-branch verification is unavailable."},
};

// Finds the row by linear search. The pointer leads into the constant table and stays valid for
// the whole run; it is null for a value that has no row, which callers must check before use.
const DiagnosticRow* diagnosticRow(VelmoraDefaultBranchDiagnostic value)
{
    for (const auto& row : kDiagnostics) {
        if (row.value == value)
            return &row;
    }
    return nullptr;
}

// Cuts a text that may be absent. Absence is passed on as absence, so a missing branch does not
// turn into an empty one.
std::optional<QString> cutOptional(const std::optional<QString>& text, qsizetype characters)
{
    if (!text)
        return std::nullopt;
    return prefixGraphemes(*text, characters);
}

// Nothing but white space and line breaks (Unicode separators, tab, line feed ... carriage return,
// next line).
bool isBlank(QStringView text)
{
    // `all_of` is true for an empty range, so the empty text counts as blank as well.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

} // namespace

QString rawValue(VelmoraWorktreeActivityStatus value) { return rawValueIn(kActivityRows, value); }
QString rawValue(VelmoraDefaultBranchStatus value) { return rawValueIn(kStatusRows, value); }
QString rawValue(VelmoraDefaultBranchContainment value) { return rawValueIn(kContainmentRows, value); }

QString rawValue(VelmoraDefaultBranchDiagnostic value)
{
    const DiagnosticRow* row = diagnosticRow(value);
    return row ? QString::fromLatin1(row->text) : QString();
}

// The first parameter carries no data. Overloads cannot differ by return type alone, so this tag
// selects the enum: "unavailable" gives an activity status here and a branch status or a
// diagnostic through the other overloads.
std::optional<VelmoraWorktreeActivityStatus> fromRawValue(std::type_identity<VelmoraWorktreeActivityStatus>, QStringView text)
{
    return valueForRawIn(kActivityRows, text);
}

std::optional<VelmoraDefaultBranchStatus> fromRawValue(std::type_identity<VelmoraDefaultBranchStatus>, QStringView text)
{
    return valueForRawIn(kStatusRows, text);
}

std::optional<VelmoraDefaultBranchContainment> fromRawValue(std::type_identity<VelmoraDefaultBranchContainment>,
                                                            QStringView text)
{
    return valueForRawIn(kContainmentRows, text);
}

std::optional<VelmoraDefaultBranchDiagnostic> fromRawValue(std::type_identity<VelmoraDefaultBranchDiagnostic>,
                                                           QStringView text)
{
    for (const auto& row : kDiagnostics) {
        // An exact, case-sensitive comparison: "timeout" matches the first row, while "Timeout"
        // runs through the whole table and yields no value.
        if (text == QLatin1String(row.text))
            return row.value;
    }
    return std::nullopt;
}

// These hashes go through the raw string, not the enumerator's number, so reordering the
// enumerators leaves them unchanged for a given seed. The leading `::` names Qt's global `qHash`
// for strings rather than the overloads of this namespace.
size_t qHash(VelmoraWorktreeActivityStatus value, size_t seed) noexcept { return ::qHash(rawValue(value), seed); }
size_t qHash(VelmoraDefaultBranchStatus value, size_t seed) noexcept { return ::qHash(rawValue(value), seed); }
size_t qHash(VelmoraDefaultBranchContainment value, size_t seed) noexcept { return ::qHash(rawValue(value), seed); }
size_t qHash(VelmoraDefaultBranchDiagnostic value, size_t seed) noexcept { return ::qHash(rawValue(value), seed); }

namespace velmora_default_branch_diagnostic {

const QList<VelmoraDefaultBranchDiagnostic>& allCases()
{
    // Built from the table on the first call and kept for the rest of the run, which makes the
    // returned reference safe to hold. C++ guarantees that the initialisation happens once even
    // when several threads make the first call.
    static const QList<VelmoraDefaultBranchDiagnostic> cases = [] {
        QList<VelmoraDefaultBranchDiagnostic> out;
        for (const auto& row : kDiagnostics)
            out << row.value;
        return out;
    }();
    return cases;
}

// Looks the sentence up by value; a value without a row gives an empty string.
QString failureText(VelmoraDefaultBranchDiagnostic diagnostic)
{
    const DiagnosticRow* row = diagnosticRow(diagnostic);
    return row ? QString::fromLatin1(row->failureText) : QString();
}

} // namespace velmora_default_branch_diagnostic

bool containsNonZeroByte(QStringView text)
{
    // Every byte of a non-ASCII character's UTF-8 form is not "0", so code units serve.
    for (const QChar c : text) {
        // Stops at the first character other than "0": "0000" runs to the end and gives false,
        // "00a0" gives true at its third character.
        if (c != u'0')
            return true;
    }
    return false;
}

bool isCommitObjectID(const std::optional<QString>& text)
{
    // Absence is settled first, because the lines below dereference the optional.
    if (!text)
        return false;
    // Digits alone are ASCII, one UTF-8 byte each: their count is the text's length.
    if (containsNonLowercaseHexDigit(*text))
        return false;
    // This count is only meaningful after the digit check above. Git's null id, 40 zeros, has a
    // permitted length and is refused by the last condition alone; the empty text fails on its
    // length.
    const qsizetype bytes = text->size();
    return (bytes == 40 || bytes == 64) && containsNonZeroByte(*text);
}

// ---- VelmoraSubmoduleChange ----

VelmoraSubmoduleChange VelmoraSubmoduleChange::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    VelmoraSubmoduleChange change;
    // The path identifies the change and must be there, whereas a count may be missing. A missing
    // count stays distinct from a count of 0, and `toJson` keeps that difference by leaving the
    // key out.
    change.path = object.required<QString>("path");
    change.stagedCount = object.optional<std::int64_t>("stagedCount");
    change.unstagedCount = object.optional<std::int64_t>("unstagedCount");
    change.untrackedCount = object.optional<std::int64_t>("untrackedCount");
    return change;
}

boost::json::value VelmoraSubmoduleChange::toJson(const json::CodingUserInfo& userInfo) const
{
    return json::ObjectEncoder(userInfo)
        .put("path", path)
        .putIfPresent("stagedCount", stagedCount)
        .putIfPresent("unstagedCount", unstagedCount)
        .putIfPresent("untrackedCount", untrackedCount)
        .take();
}

size_t qHash(const VelmoraSubmoduleChange& change, size_t seed) noexcept
{
    // The seed runs through the fields in a fixed order, so the same number held as staged or as
    // unstaged feeds a different step. The fields are those the defaulted equality compares, so
    // equal changes hash alike.
    seed = qHashMulti(seed, change.path);
    seed = hashOptional(seed, change.stagedCount);
    seed = hashOptional(seed, change.unstagedCount);
    return hashOptional(seed, change.untrackedCount);
}

// ---- VelmoraWorktreeDetails ----

bool VelmoraWorktreeDetails::hasVerifiedDefaultBranchEvidence() const
{
    // An empty optional is unequal to any value, so a missing status is refused here together with
    // the other outcomes.
    if (defaultBranchStatus != VelmoraDefaultBranchStatus::checked)
        return false;
    if (!isCommitObjectID(head) || !isCommitObjectID(defaultBranchHead))
        return false;
    // Both are hexadecimal digits alone, so their lengths are their UTF-8 byte counts.
    if (head->size() != defaultBranchHead->size())
        return false;
    if (!defaultBranchRef || isBlank(*defaultBranchRef))
        return false;
    // The order matters: presence is tested before the text is dereferenced, and the length limit
    // is applied before the parser sees the text.
    if (!defaultBranchCheckedAt || graphemeCount(*defaultBranchCheckedAt) > 40
        || !parseRfc3339(QStringView(*defaultBranchCheckedAt)))
        return false;
    // Absent and `unknown` both fail, since each differs from the two definite answers.
    // `notContained` passes: the evidence can be complete and still say that the commit is not in
    // the default branch, so callers must read the containment separately.
    if (defaultBranchContainment != VelmoraDefaultBranchContainment::contained
        && defaultBranchContainment != VelmoraDefaultBranchContainment::notContained)
        return false;
    // A diagnostic next to an otherwise complete result contradicts it, so its mere presence
    // refuses the evidence.
    return !defaultBranchDiagnostic;
}

// Copies the fields without cross-checking them, so contradictory combinations can be decoded;
// `hasVerifiedDefaultBranchEvidence` is where they are judged. The key strings must equal those in
// `toJson`, or a field is lost on a round trip.
VelmoraWorktreeDetails VelmoraWorktreeDetails::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    VelmoraWorktreeDetails d;
    d.head = o.optional<QString>("head");
    d.lastCommitDate = o.optional<QString>("lastCommitDate");
    d.worktreeCreatedAtEpochSeconds = o.optional<std::int64_t>("worktreeCreatedAtEpochSeconds");
    d.lastFileChangeAtEpochSeconds = o.optional<std::int64_t>("lastFileChangeAtEpochSeconds");
    d.upstream = o.optional<QString>("upstream");
    d.retentionRef = o.optional<QString>("retentionRef");
    d.retentionSource = o.optional<QString>("retentionSource");
    d.stagedCount = o.optional<std::int64_t>("stagedCount");
    d.unstagedCount = o.optional<std::int64_t>("unstagedCount");
    d.untrackedCount = o.optional<std::int64_t>("untrackedCount");
    d.submoduleChanges = o.optional<QList<VelmoraSubmoduleChange>>("submoduleChanges");
    d.taskTitles = o.optional<QStringList>("taskTitles");
    d.taskCount = o.optional<std::int64_t>("taskCount");
    d.scannerTier = o.optional<QString>("scannerTier");
    d.inProgress = o.optional<QString>("inProgress");
    d.retentionVerified = o.optional<bool>("retentionVerified");
    d.defaultBranchRef = o.optional<QString>("defaultBranchRef");
    d.defaultBranchStatus = o.optional<VelmoraDefaultBranchStatus>("defaultBranchStatus");
    d.defaultBranchContainment = o.optional<VelmoraDefaultBranchContainment>("defaultBranchContainment");
    d.activityStatus = o.optional<VelmoraWorktreeActivityStatus>("activityStatus");
    d.activeProcessCount = o.optional<std::int64_t>("activeProcessCount");
    d.activeTaskCount = o.optional<std::int64_t>("activeTaskCount");
    d.codexQuietPeriodPending = o.optional<bool>("codexQuietPeriodPending");
    d.defaultBranchHead = o.optional<QString>("defaultBranchHead");
    d.defaultBranchCheckedAt = o.optional<QString>("defaultBranchCheckedAt");
    d.defaultBranchDiagnostic = o.optional<VelmoraDefaultBranchDiagnostic>("defaultBranchDiagnostic");
    return d;
}

// An absent field leaves no key, while a present 0, false or empty list is still written, so
// decoding can tell "not known" from "none".
boost::json::value VelmoraWorktreeDetails::toJson(const json::CodingUserInfo& userInfo) const
{
    return json::ObjectEncoder(userInfo)
        .putIfPresent("head", head)
        .putIfPresent("lastCommitDate", lastCommitDate)
        .putIfPresent("worktreeCreatedAtEpochSeconds", worktreeCreatedAtEpochSeconds)
        .putIfPresent("lastFileChangeAtEpochSeconds", lastFileChangeAtEpochSeconds)
        .putIfPresent("upstream", upstream)
        .putIfPresent("retentionRef", retentionRef)
        .putIfPresent("retentionSource", retentionSource)
        .putIfPresent("stagedCount", stagedCount)
        .putIfPresent("unstagedCount", unstagedCount)
        .putIfPresent("untrackedCount", untrackedCount)
        .putIfPresent("submoduleChanges", submoduleChanges)
        .putIfPresent("taskTitles", taskTitles)
        .putIfPresent("taskCount", taskCount)
        .putIfPresent("scannerTier", scannerTier)
        .putIfPresent("inProgress", inProgress)
        .putIfPresent("retentionVerified", retentionVerified)
        .putIfPresent("defaultBranchRef", defaultBranchRef)
        .putIfPresent("defaultBranchStatus", defaultBranchStatus)
        .putIfPresent("defaultBranchContainment", defaultBranchContainment)
        .putIfPresent("activityStatus", activityStatus)
        .putIfPresent("activeProcessCount", activeProcessCount)
        .putIfPresent("activeTaskCount", activeTaskCount)
        .putIfPresent("codexQuietPeriodPending", codexQuietPeriodPending)
        .putIfPresent("defaultBranchHead", defaultBranchHead)
        .putIfPresent("defaultBranchCheckedAt", defaultBranchCheckedAt)
        .putIfPresent("defaultBranchDiagnostic", defaultBranchDiagnostic)
        .take();
}

// Covers the same fields as the defaulted equality. A new field left out here would only cause
// more collisions, but a hashed value that equality ignores would break lookups in hash
// containers.
size_t qHash(const VelmoraWorktreeDetails& d, size_t seed) noexcept
{
    seed = hashOptional(seed, d.head);
    seed = hashOptional(seed, d.lastCommitDate);
    seed = hashOptional(seed, d.worktreeCreatedAtEpochSeconds);
    seed = hashOptional(seed, d.lastFileChangeAtEpochSeconds);
    seed = hashOptional(seed, d.upstream);
    seed = hashOptional(seed, d.retentionRef);
    seed = hashOptional(seed, d.retentionSource);
    seed = hashOptional(seed, d.stagedCount);
    seed = hashOptional(seed, d.unstagedCount);
    seed = hashOptional(seed, d.untrackedCount);
    seed = hashOptional(seed, d.submoduleChanges);
    seed = hashOptional(seed, d.taskTitles);
    seed = hashOptional(seed, d.taskCount);
    seed = hashOptional(seed, d.scannerTier);
    seed = hashOptional(seed, d.inProgress);
    seed = hashOptional(seed, d.retentionVerified);
    seed = hashOptional(seed, d.defaultBranchRef);
    seed = hashOptional(seed, d.defaultBranchStatus);
    seed = hashOptional(seed, d.defaultBranchContainment);
    seed = hashOptional(seed, d.activityStatus);
    seed = hashOptional(seed, d.activeProcessCount);
    seed = hashOptional(seed, d.activeTaskCount);
    seed = hashOptional(seed, d.codexQuietPeriodPending);
    seed = hashOptional(seed, d.defaultBranchHead);
    seed = hashOptional(seed, d.defaultBranchCheckedAt);
    return hashOptional(seed, d.defaultBranchDiagnostic);
}

// ---- VelmoraWorktree ----

VelmoraWorktree VelmoraWorktree::make(VelmoraWorktree fields)
{
    VelmoraWorktree w = std::move(fields);
    // Limits count user-perceived characters, not code units: a letter with a combining accent
    // counts as one, so a name cut to 96 can have a larger `size()`.
    w.name = prefixGraphemes(w.name, maxNameCharacters);
    w.repositoryID = cutOptional(w.repositoryID, maxNameCharacters);
    w.repository = prefixGraphemes(w.repository, maxNameCharacters);
    w.branch = cutOptional(w.branch, maxBranchCharacters);
    w.location = prefixGraphemes(w.location, maxLocationCharacters);
    // The issue text shares the limit of the location.
    w.inspectionIssue = cutOptional(w.inspectionIssue, maxLocationCharacters);
    // An out-of-range size becomes unknown instead of being clamped: 0 and 9007199254740991 stay,
    // -1 and 9007199254740992 are dropped. The upper limit is the largest integer up to which a
    // double, as many JSON readers use, holds every integer exactly.
    if (w.sizeBytes && (*w.sizeBytes < 0 || *w.sizeBytes > maxSizeBytes))
        w.sizeBytes.reset();
    if (w.sizeAncestorIDs) {
        QStringList kept;
        QSet<QString> seen;
        for (const QString& ancestor : std::as_const(*w.sizeAncestorIDs)) {
            // Tests the kept entries, not the ones read, so repeats and the worktree's own id do
            // not use up the 500 places.
            if (kept.size() == maxSizeAncestorIDs)
                break;
            // With own id "a", the list b, a, b, c becomes b, c: the first occurrence wins and the
            // order is preserved. The comparison needs the full id, which is why this function
            // leaves the id uncut.
            if (ancestor == w.id || seen.contains(ancestor))
                continue;
            seen.insert(ancestor);
            kept << ancestor;
        }
        w.sizeAncestorIDs = std::move(kept);
    }
    return w;
}

// A size of -1 or a repeated ancestor id in the JSON survives decoding. Code that depends on the
// limits has to pass the result through `make`.
VelmoraWorktree VelmoraWorktree::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    VelmoraWorktree w;
    w.id = o.required<QString>("id");
    w.name = o.required<QString>("name");
    w.repositoryID = o.optional<QString>("repositoryID");
    w.repository = o.required<QString>("repository");
    w.branch = o.optional<QString>("branch");
    w.location = o.required<QString>("location");
    // The three flags default to false in the struct but are required here, so a missing flag is
    // not quietly read as a clean, unlocked worktree.
    w.isDetached = o.required<bool>("isDetached");
    w.isDirty = o.required<bool>("isDirty");
    w.isLocked = o.required<bool>("isLocked");
    w.unmergedCommits = o.optional<std::int64_t>("unmergedCommits");
    w.sizeBytes = o.optional<std::int64_t>("sizeBytes");
    w.sizeAncestorIDs = o.optional<QStringList>("sizeAncestorIDs");
    w.details = o.optional<VelmoraWorktreeDetails>("details");
    w.evidence = o.optional<VelmoraTidewardenEvidence>("evidence");
    w.inspectionIssue = o.optional<QString>("inspectionIssue");
    return w;
}

boost::json::value VelmoraWorktree::toJson(const json::CodingUserInfo& userInfo) const
{
    // Held in a variable, unlike in the other encoders, because the chain is interrupted for the
    // details.
    json::ObjectEncoder encoder(userInfo);
    encoder.put("id", id)
        .put("name", name)
        .putIfPresent("repositoryID", repositoryID)
        .put("repository", repository)
        .putIfPresent("branch", branch)
        .put("location", location)
        .put("isDetached", isDetached)
        .put("isDirty", isDirty)
        .put("isLocked", isLocked)
        .putIfPresent("unmergedCommits", unmergedCommits)
        .putIfPresent("sizeBytes", sizeBytes)
        .putIfPresent("sizeAncestorIDs", sizeAncestorIDs);
    // `details` is a `SharedOptional`, not a `std::optional`, so its presence is tested here and
    // the value itself handed over.
    if (details)
        encoder.put("details", *details);
    return encoder.putIfPresent("evidence", evidence)
        .putIfPresent("inspectionIssue", inspectionIssue)
        .take();
}

// Follows the declaration order, with plain fields going through `qHashMulti` and optional ones
// through `hashOptional`. The details and evidence are included, so editing either changes the
// hash; a worktree used as a hash key must not be modified in place.
size_t qHash(const VelmoraWorktree& w, size_t seed) noexcept
{
    seed = qHashMulti(seed, w.id, w.name);
    seed = hashOptional(seed, w.repositoryID);
    seed = qHashMulti(seed, w.repository);
    seed = hashOptional(seed, w.branch);
    seed = qHashMulti(seed, w.location, w.isDetached, w.isDirty, w.isLocked);
    seed = hashOptional(seed, w.unmergedCommits);
    seed = hashOptional(seed, w.sizeBytes);
    seed = hashOptional(seed, w.sizeAncestorIDs);
    seed = hashOptional(seed, w.details);
    seed = hashOptional(seed, w.evidence);
    return hashOptional(seed, w.inspectionIssue);
}

} // namespace velmora
