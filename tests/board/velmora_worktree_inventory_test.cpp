/*
 * Checks worktree records, repository summaries and the inventory that holds them, from
 * construction through JSON and back. The make() functions normalise what they are given: they cut
 * texts, drop unusable values, remove repeats and correct counts. Decoding differs by type, since
 * a worktree is taken as written while summaries and inventories are normalised again on reading.
 * Worktree details are shared between copies and must still act as independent values. Local
 * folder paths stay in memory and must not reach the JSON, so a round trip equals the original
 * only once those paths are cleared.
 */
#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/platform/json_coding.h"

#include "board/board_fixtures.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>
#include <limits>

using namespace velmora;
using test_support::worktree;

namespace {

// Four emoji joined by three zero-width joiners: one visible character, but 11 UTF-16 units. A cut
// that counted units would split it.
const QString kFamily = QStringLiteral("👨‍👩‍👧‍👦");

// Takes a Latin-1 character, so n is both the number of characters and the number of UTF-16 units,
// and size() can be used to check a cut.
QString repeated(char c, qsizetype n) { return QString(n, QLatin1Char(c)); }

// Keeps the list order, so comparing the result checks the order of the worktrees as well as which
// ones remain.
QStringList inventoryIds(const QList<VelmoraWorktree>& worktrees)
{
    QStringList out;
    for (const auto& w : worktrees)
        out << w.id;
    return out;
}

// The total is what the caller claims. Normalising can raise it, so tests pass small or large
// totals on purpose and then read back the corrected one.
VelmoraWorktreeInventory inventoryOf(QList<VelmoraWorktree> worktrees, std::int64_t total)
{
    return VelmoraWorktreeInventory::make({
        .state = VelmoraWorktreeInventory::State::ready,
        .worktrees = std::move(worktrees),
        .totalWorktreeCount = total,
        .message = QStringLiteral("Scanned."),
    });
}

// Every details field present: the head and tip 40 digits, checked and contained.
VelmoraWorktreeDetails verifiedDetails()
{
    VelmoraWorktreeDetails d;
    d.head = repeated('a', 40);
    // Differs from the head but has the same length. Containment is about ancestry, so the two
    // commits need not be equal, only comparable in form.
    d.defaultBranchHead = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    d.defaultBranchRef = QStringLiteral("refs/remotes/origin/main");
    d.defaultBranchStatus = VelmoraDefaultBranchStatus::checked;
    d.defaultBranchContainment = VelmoraDefaultBranchContainment::contained;
    d.defaultBranchCheckedAt = QStringLiteral("2025-03-01T09:30:00.250Z");
    return d;
}

} // namespace

TEST(VelmoraWorktreeTest, InitialiserCutsTextsByCharacters)
{
    VelmoraWorktree fields = worktree("w1");
    // Far longer than any of the text limits and still expected back whole. Worktrees are told
    // apart by id, so cutting it could make two of them look the same.
    fields.id = repeated('i', 300);
    fields.name = repeated('n', 100);
    // 95 letters and the family make 96 characters, but 106 UTF-16 units. The limit counts
    // characters, so the family stays and "tail" goes.
    fields.repositoryID = repeated('r', 95) + kFamily + QStringLiteral("tail");
    // Exactly at the limit of 96 and therefore unchanged, while the inspection issue below is one
    // character over its limit of 240 and loses that one.
    fields.repository = repeated('p', 96);
    fields.branch = repeated('b', 170);
    fields.location = repeated('l', 250);
    fields.inspectionIssue = repeated('x', 241);
    const VelmoraWorktree w = VelmoraWorktree::make(fields);
    EXPECT_EQ(w.id, fields.id);
    EXPECT_EQ(w.name, repeated('n', 96));
    // The emoji family is one character and stays whole as the 96th.
    EXPECT_EQ(*w.repositoryID, repeated('r', 95) + kFamily);
    EXPECT_EQ(w.repository, fields.repository);
    EXPECT_EQ(*w.branch, repeated('b', 160));
    EXPECT_EQ(w.location, repeated('l', 240));
    EXPECT_EQ(*w.inspectionIssue, repeated('x', 240));

    // Absent optional fields must stay absent and not turn into empty texts or lists, because
    // absence is later visible in the JSON.
    VelmoraWorktree absent = worktree("w2");
    const VelmoraWorktree kept = VelmoraWorktree::make(absent);
    EXPECT_FALSE(kept.repositoryID);
    EXPECT_FALSE(kept.branch);
    EXPECT_FALSE(kept.inspectionIssue);
    EXPECT_FALSE(kept.sizeAncestorIDs);
}

TEST(VelmoraWorktreeTest, InitialiserKeepsOnlyUsableSizes)
{
    struct Row {
        std::optional<std::int64_t> given;
        std::optional<std::int64_t> kept;
    };
    // The largest size kept is 2^53 - 1, up to which a double holds every whole number exactly.
    // One more, or any negative number, makes the size absent; it is not clamped, since a clamped
    // size would look like a measured one. Zero is a real size and stays.
    const Row rows[] = {
        {0, 0},
        {9'007'199'254'740'991, 9'007'199'254'740'991},
        {9'007'199'254'740'992, std::nullopt},
        {-1, std::nullopt},
        {std::numeric_limits<std::int64_t>::min(), std::nullopt},
        {std::numeric_limits<std::int64_t>::max(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Row& r : rows) {
        VelmoraWorktree fields = worktree("w");
        fields.sizeBytes = r.given;
        // The -42 merely labels the row without a size in a failure message; no row uses it as a
        // value.
        EXPECT_EQ(VelmoraWorktree::make(fields).sizeBytes, r.kept) << r.given.value_or(-42);
    }
}

TEST(VelmoraWorktreeTest, InitialiserCleansSizeAncestors)
{
    VelmoraWorktree fields = worktree("self");
    // The second "b" and the worktree's own id go, and the rest keep their order without being
    // sorted: b, a, b, self, c becomes b, a, c.
    fields.sizeAncestorIDs = QStringList{"b", "a", "b", "self", "c"};
    EXPECT_EQ(*VelmoraWorktree::make(fields).sizeAncestorIDs, (QStringList{"b", "a", "c"}));

    QStringList many;
    for (int i = 0; i < 600; ++i)
        many << QStringLiteral("ancestor-%1").arg(i);
    // Repeats and the own id before the cut do not use up places.
    fields.sizeAncestorIDs = QStringList{"self", "ancestor-0", "ancestor-0"} + many;
    // Cleaning has to come before the cut to 500. Cutting first would keep "self", two extra
    // "ancestor-0" and ancestors 0 to 496, and cleaning would then leave 497 ids where 500 are
    // expected.
    const QStringList kept = *VelmoraWorktree::make(fields).sizeAncestorIDs;
    EXPECT_EQ(kept, many.mid(0, 500));

    // A list that is empty, or becomes empty once the own id is gone, stays present. Absent and
    // empty are different states, so cleaning must not merge them.
    fields.sizeAncestorIDs = QStringList{};
    ASSERT_TRUE(VelmoraWorktree::make(fields).sizeAncestorIDs);
    EXPECT_TRUE(VelmoraWorktree::make(fields).sizeAncestorIDs->isEmpty());
    fields.sizeAncestorIDs = QStringList{"self"};
    ASSERT_TRUE(VelmoraWorktree::make(fields).sizeAncestorIDs);
    EXPECT_TRUE(VelmoraWorktree::make(fields).sizeAncestorIDs->isEmpty());
}

TEST(VelmoraWorktreeTest, DecodingTakesTheJsonAsItStands)
{
    // 200 characters, more than the 96 that make() would keep. Together with the negative size and
    // the repeated own id it shows that decoding a worktree does not go through make().
    const QString longName = repeated('n', 200);
    const QByteArray text = R"({"id":"w1","name":")" + longName.toUtf8()
                            + R"(","repository":"relay","location":"projects/w1","isDetached":false,)"
                              R"("isDirty":true,"isLocked":false,"sizeBytes":-5,"sizeAncestorIDs":["w1","w1"]})";
    const VelmoraWorktree w = json::decodeJson<VelmoraWorktree>(text).value();
    EXPECT_EQ(w.name, longName);
    EXPECT_EQ(w.sizeBytes, -5);
    EXPECT_EQ(*w.sizeAncestorIDs, (QStringList{"w1", "w1"}));
    EXPECT_TRUE(w.isDirty);

    // These seven keys are required. Each is removed in turn from an otherwise valid object, so
    // the error path has to name exactly the missing key.
    for (const char* key : {"id", "name", "repository", "location", "isDetached", "isDirty", "isLocked"}) {
        auto object = test_support::encodedObject(worktree("w1"));
        object.erase(key);
        const auto result = json::decodeValue<VelmoraWorktree>(object);
        ASSERT_FALSE(result) << key;
        EXPECT_EQ(result.error().path(), QLatin1String(key));
    }
}

TEST(VelmoraWorktreeTest, FullWorktreeRoundTripsAndWritesOnlyPresentKeys)
{
    VelmoraWorktree w = worktree("w1", VelmoraBoardBucket::review);
    w.repositoryID = QStringLiteral("repo-1");
    w.branch = QStringLiteral("feature/board");
    // Zero, false and empty values are set on purpose in this record. They count as present, must
    // be written, and must not come back as absent.
    w.unmergedCommits = 0;
    w.sizeBytes = 4096;
    w.sizeAncestorIDs = QStringList{"w0"};
    // A null string inside a present optional. It still compares equal after the round trip
    // because QString treats null and empty as equal.
    w.inspectionIssue = QString();
    VelmoraWorktreeDetails d = verifiedDetails();
    d.lastCommitDate = QStringLiteral("2025-02-28");
    d.worktreeCreatedAtEpochSeconds = 1'700'000'000;
    d.lastFileChangeAtEpochSeconds = 1'700'000'100;
    d.upstream = QStringLiteral("origin/feature/board");
    d.retentionRef = QStringLiteral("refs/heads/feature/board");
    d.retentionSource = QStringLiteral("branch");
    d.stagedCount = 1;
    d.unstagedCount = 2;
    d.untrackedCount = 3;
    // The third value is absent, so the entry is written with three keys: its path, a staged count
    // of 1 and an untracked count of 4.
    d.submoduleChanges = QList<VelmoraSubmoduleChange>{{QStringLiteral("vendor/lib"), 1, std::nullopt, 4}};
    d.taskTitles = QStringList{"Fix the board"};
    d.taskCount = 1;
    d.scannerTier = QStringLiteral("worktree-only");
    d.inProgress = QStringLiteral("rebase");
    d.retentionVerified = true;
    d.activityStatus = VelmoraWorktreeActivityStatus::inactive;
    d.activeProcessCount = 0;
    d.activeTaskCount = 0;
    d.codexQuietPeriodPending = false;
    // Sits beside a status of checked, which would not count as verified evidence. Encoding does
    // not judge such combinations; it writes what is there.
    d.defaultBranchDiagnostic = VelmoraDefaultBranchDiagnostic::shallowHistory;
    w.details = d;

    const QByteArray written = json::encodeJson(w).value();
    EXPECT_EQ(json::decodeJson<VelmoraWorktree>(written).value(), w);
    const auto details = test_support::encodedObject(w).at("details").as_object();
    // Six fields come from verifiedDetails() and twenty are set above, which makes 26. A field
    // added to the details needs to be set here and counted, or its encoding goes untested.
    EXPECT_EQ(details.size(), 26u);
    EXPECT_EQ(details.at("defaultBranchDiagnostic").as_string(), "shallow-history");
    EXPECT_EQ(details.at("submoduleChanges").as_array().at(0).as_object().size(), 3u);

    const auto plain = test_support::encodedObject(worktree("w2"));
    // A plain worktree writes just the seven required keys, with no nulls for the absent ones.
    EXPECT_EQ(plain.size(), 7u);
    EXPECT_EQ(json::encodeJson(VelmoraWorktreeDetails{}).value(), "{}");
    EXPECT_EQ(json::decodeJson<VelmoraWorktreeDetails>("{}").value(), VelmoraWorktreeDetails{});
}

// The stored form of a worktree with details, byte for byte: reading it back gives an equal
// record, and writing that record again gives the same bytes.
TEST(VelmoraWorktreeTest, StoredFormWithDetailsIsStable)
{
    VelmoraWorktree w = worktree("w1", VelmoraBoardBucket::review);
    w.branch = QStringLiteral("feature/board");
    w.sizeBytes = 4096;
    VelmoraWorktreeDetails d;
    d.head = repeated('a', 40);
    // A count of zero, to show in the bytes below that it is written while the unset counts leave
    // no trace.
    d.stagedCount = 0;
    d.submoduleChanges = QList<VelmoraSubmoduleChange>{{QStringLiteral("vendor/lib"), 1, std::nullopt, 4}};
    d.taskTitles = QStringList{"Fix the board"};
    d.defaultBranchStatus = VelmoraDefaultBranchStatus::notRequested;
    d.codexQuietPeriodPending = false;
    w.details = d;
    w.inspectionIssue = QStringLiteral("partial");

    // Both the key order and the absence of spaces are part of the stored form. The inspection
    // issue comes last and the details stand before the evidence, whatever order the fields were
    // assigned in. Renaming or moving a key breaks this comparison.
    const QByteArray expected =
        R"({"id":"w1","name":"w1","repository":"relay","branch":"feature/board","location":"projects/w1",)"
        R"("isDetached":false,"isDirty":false,"isLocked":false,"sizeBytes":4096,"details":{"head":")"
        + repeated('a', 40).toUtf8()
        + R"(","stagedCount":0,"submoduleChanges":[{"path":"vendor/lib","stagedCount":1,"untrackedCount":4}],)"
          R"("taskTitles":["Fix the board"],"defaultBranchStatus":"not-requested","codexQuietPeriodPending":false},)"
          R"("evidence":{"bucket":"review","label":"label","note":"note"},"inspectionIssue":"partial"})";
    const QByteArray written = json::encodeJson(w).value();
    EXPECT_EQ(written, expected);
    const VelmoraWorktree read = json::decodeJson<VelmoraWorktree>(written).value();
    EXPECT_EQ(read, w);
    // Equal records must hash alike even though one was built field by field and the other was
    // read, with details held in separate objects.
    EXPECT_EQ(qHash(read), qHash(w));
    EXPECT_EQ(json::encodeJson(read).value(), expected);

    // An inventory writes its worktrees the same way.
    const QByteArray inventory = json::encodeJson(inventoryOf({w, worktree("w2")}, 2)).value();
    // Searches for the same bytes inside the larger text, so nesting must not change how a
    // worktree is written.
    EXPECT_TRUE(inventory.contains(expected)) << inventory.constData();
    EXPECT_EQ(json::decodeJson<VelmoraWorktreeInventory>(inventory).value().worktrees.at(0), w);
}

// Copies of a worktree share their details until one of them changes them: the change never shows
// in another copy, and records holding equal details compare, hash and write as equal whether or
// not they share them.
TEST(VelmoraWorktreeTest, DetailsBehaveAsAValueAcrossCopies)
{
    VelmoraWorktree original = worktree("w1", VelmoraBoardBucket::review);
    original.details = verifiedDetails();
    original.details.edit().stagedCount = 1;
    // Taken before any copy exists, as the reference for showing later that edits made through
    // copies left this record alone.
    const QByteArray originalBytes = json::encodeJson(original).value();

    VelmoraWorktree changed = original;
    // edit() gives write access and must first separate this copy from the one it shares with.
    // Without that step the original would also show 7.
    changed.details.edit().stagedCount = 7;
    EXPECT_EQ(original.details->stagedCount, 1);
    EXPECT_EQ(changed.details->stagedCount, 7);
    EXPECT_NE(changed, original);
    EXPECT_EQ(json::encodeJson(original).value(), originalBytes);
    EXPECT_EQ(json::decodeJson<VelmoraWorktree>(json::encodeJson(changed).value()).value(), changed);

    // Given its own copy and the same values again: equal to the original, as if never shared.
    VelmoraWorktree rewritten = original;
    rewritten.details.edit().stagedCount = 1;
    // Compares addresses, not values: the copy now has its own details although the same number
    // was written. The checks after it show that this separation cannot be noticed through
    // equality, hash or JSON.
    EXPECT_NE(&*rewritten.details, &*original.details);
    EXPECT_EQ(rewritten, original);
    EXPECT_EQ(qHash(rewritten), qHash(original));
    EXPECT_EQ(json::encodeJson(rewritten).value(), originalBytes);

    // Lets go of the details in this copy alone. The original keeps its own, and the cleared
    // record equals one that never had any.
    VelmoraWorktree cleared = original;
    cleared.details.reset();
    EXPECT_TRUE(original.details);
    EXPECT_NE(cleared, original);
    EXPECT_EQ(cleared, worktree("w1", VelmoraBoardBucket::review));

    // Changing absent details makes them present, with only the changed field.
    VelmoraWorktree bare = worktree("w2");
    bare.details.edit().untrackedCount = 3;
    VelmoraWorktreeDetails expected;
    expected.untrackedCount = 3;
    EXPECT_EQ(*bare.details, expected);
    EXPECT_EQ(test_support::encodedObject(bare).at("details"), test_support::jsonValue(R"({"untrackedCount":3})"));

    // A list copied before one of its worktrees changes keeps the worktree as it was.
    const QList<VelmoraWorktree> before{original, bare};
    // Two levels of sharing are involved, the list's and the details'. Writing through after[0]
    // has to separate both, or the change would appear in the earlier list.
    QList<VelmoraWorktree> after = before;
    after[0].details.edit().activeTaskCount = 2;
    EXPECT_EQ(before[0], original);
    // The original never had an active task count, so a value here would mean that the edit
    // reached the shared details.
    EXPECT_FALSE(before[0].details->activeTaskCount);
    EXPECT_EQ(after[0].details->activeTaskCount, 2);
    EXPECT_EQ(after[1], bare);
}

TEST(VelmoraWorktreeTest, DetailsRefuseUnknownEnumerationTexts)
{
    // The first and fourth texts use the camel-case names from the code where the JSON form has
    // hyphens. The others have an unknown word, a capital letter, a number given as text, and a
    // submodule entry without its path. One bad value is enough to refuse the details as a whole.
    for (const char* text : {R"({"defaultBranchStatus":"notRequested"})", R"({"defaultBranchContainment":"yes"})",
                             R"({"activityStatus":"Active"})", R"({"defaultBranchDiagnostic":"sandboxAccess"})",
                             R"({"taskCount":"3"})", R"({"submoduleChanges":[{"stagedCount":1}]})"}) {
        EXPECT_FALSE(json::decodeJson<VelmoraWorktreeDetails>(QByteArray(text))) << text;
    }
}

TEST(VelmoraWorktreeTest, EnumerationRawStrings)
{
    EXPECT_EQ(rawValue(VelmoraDefaultBranchStatus::notRequested), u"not-requested");
    EXPECT_EQ(rawValue(VelmoraDefaultBranchContainment::notContained), u"not-contained");
    EXPECT_EQ(rawValue(VelmoraDefaultBranchDiagnostic::comparisonFailed), u"comparison-failed");
    // Each text goes to its value and back, so two values with swapped spellings would not pass
    // unless both directions were swapped alike.
    const char* statuses[] = {"checked", "skipped", "unavailable", "not-requested", "unknown"};
    for (const char* raw : statuses)
        EXPECT_EQ(rawValue(*fromRawValue(std::type_identity<VelmoraDefaultBranchStatus>{}, QString::fromLatin1(raw))),
                  QLatin1String(raw));
    // The type_identity argument selects the enumeration to read, as the text alone cannot;
    // "unknown" and "unavailable", for instance, are valid in more than one of them.
    for (const char* raw : {"contained", "not-contained", "unknown"})
        EXPECT_TRUE(fromRawValue(std::type_identity<VelmoraDefaultBranchContainment>{}, QString::fromLatin1(raw)));
    for (const char* raw : {"active", "inactive", "unavailable"})
        EXPECT_TRUE(fromRawValue(std::type_identity<VelmoraWorktreeActivityStatus>{}, QString::fromLatin1(raw)));
    EXPECT_FALSE(fromRawValue(std::type_identity<VelmoraDefaultBranchContainment>{}, u"notContained"));
    // The inventory states keep camel case, as in "notConfigured", unlike the hyphenated spellings
    // of the default-branch enumerations.
    for (const char* raw : {"ready", "scanning", "notConfigured", "failed"})
        EXPECT_TRUE(fromRawValue(std::type_identity<VelmoraWorktreeInventory::State>{}, QString::fromLatin1(raw)));
    EXPECT_FALSE(fromRawValue(std::type_identity<VelmoraWorktreeInventory::State>{}, u"paused"));
}

TEST(VelmoraWorktreeTest, DiagnosticFailureTexts)
{
    struct Row {
        const char* raw;
        const char* text;
    };
    // In the order of allCases(), because rows and cases are paired by index. A new diagnostic
    // needs its row at the matching place.
    const Row rows[] = {
        {"timeout", "The live default-branch check timed out."},
        {"authentication", "Git could not authenticate to the repository remote."},
        {"network", "The repository remote could not be reached."},
        {"sandbox-access", "Repository access prevented the live default-branch check."},
        {"remote-unavailable", "The remote default branch is unavailable."},
        {"missing-origin", "This repository has no origin remote to verify."},
        {"invalid-response", "The scanner returned incomplete or inconsistent verification evidence."},
        {"git-failed", "Git could not complete the live default-branch check."},
        {"invalid-head", "The scanner did not provide a full worktree commit ID."},
        {"missing-object", "The verified remote commit is not available for local comparison."},
        {"shallow-history", "Shallow history prevents a complete ancestry comparison."},
        {"comparison-failed", "Git could not compare this worktree with the verified default branch."},
        {"unavailable", "Live default-branch verification is unavailable."},
    };
    const auto& cases = velmora_default_branch_diagnostic::allCases();
    // Guards the indexing in the loop: with unequal counts, cases[i] could run past its end.
    ASSERT_EQ(cases.size(), qsizetype(std::size(rows)));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].raw);
        EXPECT_EQ(rawValue(cases[qsizetype(i)]), QLatin1String(rows[i].raw));
        EXPECT_EQ(fromRawValue(std::type_identity<VelmoraDefaultBranchDiagnostic>{}, QString::fromLatin1(rows[i].raw)),
                  cases[qsizetype(i)]);
        EXPECT_EQ(velmora_default_branch_diagnostic::failureText(cases[qsizetype(i)]), QLatin1String(rows[i].text));
    }
}

TEST(VelmoraWorktreeTest, CommitObjectIDs)
{
    const QString forty = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    struct Row {
        std::optional<QString> text;
        bool expected;
    };
    // Accepted are 40 or 64 lower-case hexadecimal digits that are not all zero. The second row
    // reaches 64 by adding the first 24 digits to the 40. Lengths 39 and 41, a capital letter, a
    // space, a letter beyond f and absent text are refused. The accented letter and the emoji show
    // that neither a count of characters nor one of UTF-16 units is enough by itself.
    const Row rows[] = {
        {forty, true},
        {forty + forty.left(24), true},
        {QString(forty).replace(3, 1, u'A'), false},
        {repeated('0', 40), false},
        {repeated('0', 64), false},
        {forty.left(39), false},
        {forty + u'a', false},
        {QString(forty).replace(0, 1, u' '), false},
        {QString(forty).replace(0, 1, u'g'), false},
        // Forty characters but more than forty UTF-8 bytes.
        {QString(forty).replace(0, 1, QStringLiteral("é")), false},
        // Forty UTF-16 units, 39 characters: one outside the basic plane.
        {forty.left(38) + QStringLiteral("\U0001F600"), false},
        {forty.left(62) + QStringLiteral("\U0001F600"), false},
        {QString(), false},
        {std::nullopt, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(isCommitObjectID(r.text), r.expected) << r.text.value_or(QStringLiteral("<absent>")).toStdString();

    // Zero here is the digit "0", not a null byte, so "0000" has no other byte and "0001" has one.
    // Empty text has no bytes and gives false, and an accented letter counts as non-zero.
    EXPECT_FALSE(containsNonZeroByte(u""));
    EXPECT_FALSE(containsNonZeroByte(u"0000"));
    EXPECT_TRUE(containsNonZeroByte(u"0001"));
    EXPECT_TRUE(containsNonZeroByte(u"é"));
}

TEST(VelmoraWorktreeTest, VerifiedDefaultBranchEvidence)
{
    using Change = std::function<void(VelmoraWorktreeDetails&)>;
    struct Row {
        const char* name;
        Change change;
        bool expected;
    };
    // Each row after the first changes one aspect of a complete record, so a false result can be
    // traced to that aspect. Both contained and notContained pass: verified means that the answer
    // is known, not that it is favourable. Head and tip may both have 64 digits, but 40 against 64
    // fails. A diagnostic spoils the evidence even when everything else is in place.
    const Row rows[] = {
        {"complete", [](auto&) {}, true},
        {"not contained", [](auto& d) { d.defaultBranchContainment = VelmoraDefaultBranchContainment::notContained; }, true},
        {"offset time", [](auto& d) { d.defaultBranchCheckedAt = QStringLiteral("2025-03-01T09:30:00+01:00"); }, true},
        {"both 64 digits",
         [](auto& d) {
             d.head = repeated('b', 64);
             d.defaultBranchHead = repeated('c', 64);
         },
         true},
        {"40 and 64 digits", [](auto& d) { d.defaultBranchHead = repeated('c', 64); }, false},
        {"containment unknown", [](auto& d) { d.defaultBranchContainment = VelmoraDefaultBranchContainment::unknown; }, false},
        {"containment absent", [](auto& d) { d.defaultBranchContainment.reset(); }, false},
        {"blank ref", [](auto& d) { d.defaultBranchRef = QStringLiteral(" \n"); }, false},
        {"absent ref", [](auto& d) { d.defaultBranchRef.reset(); }, false},
        {"date only", [](auto& d) { d.defaultBranchCheckedAt = QStringLiteral("2025-03-01"); }, false},
        {"time over 40 characters",
         [](auto& d) { d.defaultBranchCheckedAt = QStringLiteral("2025-03-01T09:30:00.25000000000000000000Z"); }, false},
        {"time absent", [](auto& d) { d.defaultBranchCheckedAt.reset(); }, false},
        {"status skipped", [](auto& d) { d.defaultBranchStatus = VelmoraDefaultBranchStatus::skipped; }, false},
        {"status absent", [](auto& d) { d.defaultBranchStatus.reset(); }, false},
        {"diagnostic", [](auto& d) { d.defaultBranchDiagnostic = VelmoraDefaultBranchDiagnostic::timeout; }, false},
        {"upper-case head", [](auto& d) { d.head = repeated('A', 40); }, false},
        {"tip absent", [](auto& d) { d.defaultBranchHead.reset(); }, false},
    };
    for (const Row& r : rows) {
        // Built anew for every row, so that one row's change cannot carry over into the next.
        VelmoraWorktreeDetails d = verifiedDetails();
        r.change(d);
        EXPECT_EQ(d.hasVerifiedDefaultBranchEvidence(), r.expected) << r.name;
    }
}

TEST(VelmoraRepositorySummaryTest, CutsTextsAndKeepsTheLocalPathLocal)
{
    const VelmoraRepositorySummary r = VelmoraRepositorySummary::make({
        .id = repeated('i', 200),
        .displayName = repeated('d', 97),
        .remoteIdentity = repeated('r', 170),
        .localPrimaryPath = QStringLiteral("/home/dev/relay"),
    });
    // The limits are 96 characters for the id and the display name and 160 for the remote
    // identity. The local path comes through make() unchanged.
    EXPECT_EQ(r.id.size(), 96);
    EXPECT_EQ(r.displayName.size(), 96);
    EXPECT_EQ(r.remoteIdentity.size(), 160);
    EXPECT_EQ(r.localPrimaryPath, QStringLiteral("/home/dev/relay"));

    const QByteArray written = json::encodeJson(r).value();
    // Looks for part of the path in the whole text, which would find it under any key.
    EXPECT_FALSE(written.contains("/home/dev")) << written.toStdString();
    const VelmoraRepositorySummary read = json::decodeJson<VelmoraRepositorySummary>(written).value();
    EXPECT_FALSE(read.localPrimaryPath);
    EXPECT_NE(read, r);
    // Clearing the path is the one change needed to match what was read, so no other field was
    // lost on the way.
    VelmoraRepositorySummary withoutPath = r;
    withoutPath.localPrimaryPath.reset();
    EXPECT_EQ(read, withoutPath);

    // Reading a summary cuts its texts as make() does, in contrast to a worktree, whose long name
    // is kept when decoded.
    const QByteArray longID = R"({"id":")" + repeated('i', 200).toUtf8() + R"(","displayName":"d","remoteIdentity":"r"})";
    EXPECT_EQ(json::decodeJson<VelmoraRepositorySummary>(longID).value().id.size(), 96);
}

TEST(VelmoraWorktreeInventoryTest, InitialiserKeepsTheFirstOfEachID)
{
    VelmoraWorktree a = worktree("A");
    VelmoraWorktree b = worktree("B");
    VelmoraWorktree aAgain = worktree("A");
    aAgain.name = QStringLiteral("second A");
    // Three worktrees with two distinct ids and a claimed total of 1. The repeat is dropped, the
    // total is raised to the two that remain, and nothing counts as missing.
    const VelmoraWorktreeInventory inv = inventoryOf({a, b, aAgain}, 1);
    EXPECT_EQ(inventoryIds(inv.worktrees), (QStringList{"A", "B"}));
    EXPECT_EQ(inv.worktrees[0].name, u"A");
    EXPECT_EQ(inv.totalWorktreeCount, 2);
    EXPECT_FALSE(inv.isTruncated);

    // A flag that is already set survives, even where the counts give no sign of missing
    // worktrees. The caller may know of a cut that the numbers do not show.
    const VelmoraWorktreeInventory flagged = VelmoraWorktreeInventory::make({
        .worktrees = {a, b, aAgain}, .totalWorktreeCount = 1, .isTruncated = true});
    EXPECT_TRUE(flagged.isTruncated);

    const auto repo = [](const char* id, const char* name) {
        return VelmoraRepositorySummary::make({QLatin1String(id), QLatin1String(name), QStringLiteral("remote")});
    };
    const VelmoraWorktreeInventory repos =
        VelmoraWorktreeInventory::make({.repositories = {repo("r1", "one"), repo("r2", "two"), repo("r1", "again")}});
    // Stops here on a wrong count, since the next lines index both entries. Repositories follow
    // the same rule as worktrees: the first "r1" stays and the later one is dropped.
    ASSERT_EQ(repos.repositories.size(), 2);
    EXPECT_EQ(repos.repositories[0].displayName, u"one");
    EXPECT_EQ(repos.repositories[1].id, u"r2");
}

TEST(VelmoraWorktreeInventoryTest, InitialiserRemovesPrimaryCheckouts)
{
    // P is taken out of the list and counted as excluded. The claimed total of 3 stays, and
    // because two listed worktrees are fewer than 3 the inventory is marked truncated.
    const VelmoraWorktreeInventory inv = inventoryOf(
        {worktree("A", VelmoraBoardBucket::review), worktree("P", VelmoraBoardBucket::primaryCheckout), worktree("N")},
        3);
    EXPECT_EQ(inventoryIds(inv.worktrees), (QStringList{"A", "N"}));
    EXPECT_EQ(inv.excludedPrimaryCount, 1);
    EXPECT_EQ(inv.totalWorktreeCount, 3);
    EXPECT_TRUE(inv.isTruncated);

    const VelmoraWorktreeInventory two = inventoryOf(
        {worktree("A", VelmoraBoardBucket::review), worktree("P", VelmoraBoardBucket::primaryCheckout)}, 2);
    // Same rule with smaller numbers: one listed against a total of 2. Removing a primary checkout
    // is by itself enough to set the flag.
    EXPECT_EQ(inventoryIds(two.worktrees), (QStringList{"A"}));
    EXPECT_EQ(two.excludedPrimaryCount, 1);
    EXPECT_EQ(two.totalWorktreeCount, 2);
    EXPECT_TRUE(two.isTruncated);

    // A given count at the 64-bit limit stays there instead of wrapping round.
    const VelmoraWorktreeInventory saturated = VelmoraWorktreeInventory::make(
        {.worktrees = {worktree("P", VelmoraBoardBucket::primaryCheckout)},
         .excludedPrimaryCount = std::numeric_limits<std::int64_t>::max()});
    EXPECT_EQ(saturated.excludedPrimaryCount, std::numeric_limits<std::int64_t>::max());

    // A repeated id counts once, even when the repeat is a primary checkout.
    const VelmoraWorktreeInventory repeat =
        inventoryOf({worktree("A"), worktree("A", VelmoraBoardBucket::primaryCheckout)}, 1);
    EXPECT_EQ(inventoryIds(repeat.worktrees), (QStringList{"A"}));
    EXPECT_EQ(repeat.excludedPrimaryCount, 0);
}

TEST(VelmoraWorktreeInventoryTest, InitialiserClampsCounts)
{
    struct Row {
        std::int64_t scanIssues, folderAccess, expectedScanIssues, expectedFolderAccess;
    };
    // Negative counts become 0 first, and then the scan issues are raised to at least the number
    // of folders that need access. So 1 and 3 become 3 and 3, whereas 7 and 2 already fit and
    // stay.
    const Row rows[] = {{1, 3, 3, 3}, {-5, -2, 0, 0}, {7, 2, 7, 2}, {-1, 0, 0, 0}};
    for (const Row& r : rows) {
        const auto inv = VelmoraWorktreeInventory::make({
            .rootsCount = -3,
            .generatedAtEpochSeconds = -10,
            .excludedPrimaryCount = -4,
            .outsideRootCount = -1,
            .scanIssueCount = r.scanIssues,
            .folderAccessRequiredCount = r.folderAccess,
            .totalWorktreeCount = -8,
        });
        EXPECT_EQ(inv.scanIssueCount, r.expectedScanIssues);
        EXPECT_EQ(inv.folderAccessRequiredCount, r.expectedFolderAccess);
        EXPECT_EQ(inv.rootsCount, 0);
        EXPECT_EQ(inv.generatedAtEpochSeconds, 0);
        EXPECT_EQ(inv.excludedPrimaryCount, 0);
        EXPECT_EQ(inv.outsideRootCount, 0);
        // With no worktrees and a total clamped from -8 to 0 the list is complete, so the
        // truncation flag must stay off.
        EXPECT_EQ(inv.totalWorktreeCount, 0);
        EXPECT_FALSE(inv.isTruncated);
    }
}

TEST(VelmoraWorktreeInventoryTest, AuthorizationPathsAreAbsoluteStandardUniqueAndSorted)
{
    // Paths are cleaned before repeats are removed: "/work/src/../code" and "/work/code/" both
    // become "/work/code", and the two spellings of "/work/b" also fall together. Relative and
    // empty entries are dropped, not resolved against some current folder.
    const auto inv = VelmoraWorktreeInventory::make({.localAuthorizationDirectoryPaths = {
        "/work/src/../code", "relative/path", "/work/code/", "/work/b", "./x", "", "/work/./b/", "/z/\U0001F600",
        "/z/\uFFFD"}});
    // U+FFFD sorts before the emoji by code point, though not by UTF-16 unit.
    EXPECT_EQ(inv.localAuthorizationDirectoryPaths,
              (QStringList{"/work/b", "/work/code", QStringLiteral("/z/\uFFFD"), QStringLiteral("/z/\U0001F600")}));
}

TEST(VelmoraWorktreeInventoryTest, MessageIsCutEverywhere)
{
    const QString long400 = repeated('m', 400);
    const auto inv = VelmoraWorktreeInventory::make({.message = long400});
    EXPECT_EQ(inv.message, repeated('m', 320));

    // sanitized() takes a new message and must apply the limit of 320 itself, as this text has not
    // been through make().
    const auto scanning = inventoryOf({worktree("A")}, 1).sanitized(VelmoraWorktreeInventory::State::scanning, long400);
    EXPECT_EQ(scanning.message, repeated('m', 320));
    EXPECT_EQ(scanning.state, VelmoraWorktreeInventory::State::scanning);
    EXPECT_EQ(inventoryIds(scanning.worktrees), (QStringList{"A"}));

    auto object = test_support::encodedObject(inv);
    // The long text is put in after encoding, because make() had already cut the message. This way
    // decoding meets one that is over the limit.
    object["message"] = long400.toStdString();
    EXPECT_EQ(json::decodeValue<VelmoraWorktreeInventory>(object).value().message, repeated('m', 320));
}

TEST(VelmoraWorktreeInventoryTest, SanitizedChangesOnlyStateAndMessage)
{
    VelmoraWorktree w = worktree("A", VelmoraBoardBucket::blocked);
    w.sizeBytes = 10;
    // The source has a primary checkout, a total above the listed count and a local path, all of
    // which are values that building the inventory anew could change or lose.
    const auto ready = VelmoraWorktreeInventory::make({
        .state = VelmoraWorktreeInventory::State::ready,
        .repositories = {VelmoraRepositorySummary::make({"r", "relay", "github.com/dev/relay", "/home/dev/relay"})},
        .worktrees = {w, worktree("P", VelmoraBoardBucket::primaryCheckout)},
        .rootsCount = 2,
        .generatedAtEpochSeconds = 1'700'000'000,
        .outsideRootCount = 4,
        .scanIssueCount = 1,
        .folderAccessRequiredCount = 1,
        .localAuthorizationDirectoryPaths = {"/home/dev/work"},
        .totalWorktreeCount = 9,
        .message = QStringLiteral("Found 1 worktree."),
    });
    const auto failed = ready.sanitized(VelmoraWorktreeInventory::State::failed, QStringLiteral("The scan failed."));
    // Copies the source and changes two fields, so the comparison covers every other field that
    // equality looks at, local paths included.
    VelmoraWorktreeInventory expected = ready;
    expected.state = VelmoraWorktreeInventory::State::failed;
    expected.message = QStringLiteral("The scan failed.");
    EXPECT_EQ(failed, expected);
    // The checkout was counted when the source was built and is no longer in the list. The count
    // must be carried over, neither reset nor raised.
    EXPECT_EQ(failed.excludedPrimaryCount, 1);
    EXPECT_EQ(ready.state, VelmoraWorktreeInventory::State::ready);
}

TEST(VelmoraWorktreeInventoryTest, JsonFormKeysDefaultsAndRefusals)
{
    const auto inv = VelmoraWorktreeInventory::make({
        .state = VelmoraWorktreeInventory::State::ready,
        .worktrees = {worktree("A", VelmoraBoardBucket::review)},
        .rootsCount = 1,
        .folderAccessRequiredCount = 2,
        .localAuthorizationDirectoryPaths = {"/home/dev/secret-folder"},
        .totalWorktreeCount = 1,
        .message = QStringLiteral("ok"),
    });
    const QByteArray written = json::encodeJson(inv).value();
    // The folder count is written but the folder paths are not, so a reader learns how many need
    // access and not where they are.
    EXPECT_FALSE(written.contains("secret-folder")) << written.toStdString();
    std::vector<std::string> keys;
    for (const auto& member : test_support::encodedObject(inv))
        keys.emplace_back(member.key());
    // Compares the order too. The two issue counts come after the message, and no key stands for
    // the local paths.
    EXPECT_EQ(keys, (std::vector<std::string>{"state", "repositories", "worktrees", "rootsCount",
                                              "generatedAtEpochSeconds", "excludedPrimaryCount", "outsideRootCount",
                                              "totalWorktreeCount", "isTruncated", "message", "scanIssueCount",
                                              "folderAccessRequiredCount"}));

    // Decoding drops the local paths: equal again only without them.
    const auto read = json::decodeJson<VelmoraWorktreeInventory>(written).value();
    EXPECT_TRUE(read.localAuthorizationDirectoryPaths.isEmpty());
    EXPECT_NE(read, inv);
    VelmoraWorktreeInventory withoutPaths = inv;
    withoutPaths.localAuthorizationDirectoryPaths.clear();
    EXPECT_EQ(read, withoutPaths);
    // Hashes must agree wherever equality does, under the same seed, also for an inventory that
    // was decoded.
    EXPECT_EQ(qHash(read, 5), qHash(withoutPaths, 5));

    // These three keys may be missing and then mean an empty list or zero. Both counts are removed
    // together because decoding raises the scan issues to the folder count: with that left at 2,
    // the result would not be 0.
    auto minimal = test_support::encodedObject(inv);
    minimal.erase("repositories");
    minimal.erase("scanIssueCount");
    minimal.erase("folderAccessRequiredCount");
    const auto defaults = json::decodeValue<VelmoraWorktreeInventory>(minimal).value();
    EXPECT_TRUE(defaults.repositories.isEmpty());
    EXPECT_EQ(defaults.scanIssueCount, 0);
    EXPECT_EQ(defaults.folderAccessRequiredCount, 0);

    // The other nine of the twelve keys are required, including those that would have an obvious
    // default such as isTruncated.
    for (const char* key : {"state", "worktrees", "rootsCount", "generatedAtEpochSeconds", "excludedPrimaryCount",
                            "outsideRootCount", "totalWorktreeCount", "isTruncated", "message"}) {
        auto object = test_support::encodedObject(inv);
        object.erase(key);
        EXPECT_FALSE(json::decodeValue<VelmoraWorktreeInventory>(object)) << key;
    }
    auto paused = test_support::encodedObject(inv);
    paused["state"] = "paused";
    EXPECT_FALSE(json::decodeValue<VelmoraWorktreeInventory>(paused));
    auto badWorktree = test_support::encodedObject(inv);
    // A capital letter makes the bucket unknown. One bad worktree refuses the whole inventory, and
    // the error path leads through the list index down to the exact key.
    badWorktree["worktrees"].as_array()[0].as_object()["evidence"].as_object()["bucket"] = "Review";
    const auto failure = json::decodeValue<VelmoraWorktreeInventory>(badWorktree);
    ASSERT_FALSE(failure);
    EXPECT_EQ(failure.error().path(), u"worktrees[0].evidence.bucket");
}

TEST(VelmoraWorktreeInventoryTest, DecodingNormalisesWhatItReads)
{
    // Built to need several corrections at once: a repeated id, a primary checkout, a negative
    // root count, a total below what is listed, and fewer scan issues than folders needing access.
    const char* text = R"({"state":"ready","worktrees":[
        {"id":"A","name":"a","repository":"r","location":"p/a","isDetached":false,"isDirty":false,"isLocked":false},
        {"id":"A","name":"again","repository":"r","location":"p/a","isDetached":false,"isDirty":false,"isLocked":false},
        {"id":"P","name":"p","repository":"r","location":"p/p","isDetached":false,"isDirty":false,"isLocked":false,
         "evidence":{"bucket":"primaryCheckout","label":"l","note":"n"}}],
        "rootsCount":-1,"generatedAtEpochSeconds":5,"excludedPrimaryCount":0,"outsideRootCount":0,
        "totalWorktreeCount":0,"isTruncated":false,"message":"m","scanIssueCount":0,"folderAccessRequiredCount":4})";
    const auto inv = json::decodeJson<VelmoraWorktreeInventory>(QByteArray(text)).value();
    EXPECT_EQ(inventoryIds(inv.worktrees), (QStringList{"A"}));
    // The text says 0 and the removed checkout adds 1, as in make(). The scan issues likewise rise
    // from 0 to 4 and the total from 0 to the one listed worktree.
    EXPECT_EQ(inv.excludedPrimaryCount, 1);
    EXPECT_EQ(inv.rootsCount, 0);
    EXPECT_EQ(inv.scanIssueCount, 4);
    EXPECT_EQ(inv.totalWorktreeCount, 1);
}

TEST(VelmoraWorktreeInventoryTest, EqualityAndHashCoverEveryField)
{
    const auto base = inventoryOf({worktree("A")}, 1);
    using Change = std::function<void(VelmoraWorktreeInventory&)>;
    // One change for each field, to a value the base does not have. They write to the fields
    // directly and so bypass make(), which is why a folder count of 3 can stand beside no scan
    // issues. A new field needs a line here.
    const Change changes[] = {
        [](auto& i) { i.state = VelmoraWorktreeInventory::State::failed; },
        [](auto& i) { i.repositories << VelmoraRepositorySummary{"r", "n", "i", std::nullopt}; },
        [](auto& i) { i.worktrees[0].isDirty = true; },
        [](auto& i) { i.rootsCount = 3; },
        [](auto& i) { i.generatedAtEpochSeconds = 3; },
        [](auto& i) { i.excludedPrimaryCount = 3; },
        [](auto& i) { i.outsideRootCount = 3; },
        [](auto& i) { i.scanIssueCount = 3; },
        [](auto& i) { i.folderAccessRequiredCount = 3; },
        [](auto& i) { i.localAuthorizationDirectoryPaths << "/x"; },
        [](auto& i) { i.totalWorktreeCount = 3; },
        [](auto& i) { i.isTruncated = true; },
        [](auto& i) { i.message = QStringLiteral("other"); },
    };
    // Starts with the hash of the base, so a change that leaves the hash as it was adds nothing
    // and shows up in the final count.
    QSet<size_t> hashes{qHash(base, 1)};
    for (const Change& change : changes) {
        VelmoraWorktreeInventory other = base;
        change(other);
        EXPECT_NE(other, base);
        hashes.insert(qHash(other, 1));
    }
    // The base and thirteen changes must give fourteen different hashes. Several counts are set to
    // the same 3, so a hash that ignored which field holds a value would also fail here.
    EXPECT_EQ(hashes.size(), qsizetype(std::size(changes)) + 1);
}
