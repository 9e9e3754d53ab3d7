#pragma once

// The clean-up vocabulary of the worktree scanner: the bucket it sorts a worktree into, the evidence
// it gives for that (bucket, label, note) and the clean-up stage that the review rules assign.

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <type_traits>

namespace boost::json {
class value;
}
namespace velmora::json {
class Decoder;
class CodingUserInfo;
} // namespace velmora::json

namespace velmora {

// Where the scanner puts a worktree. Declaration order is the order of all cases.
enum class VelmoraBoardBucket {
    readyIfUnused,
    review,
    checkFirst,
    pushFirst,
    blocked,
    primaryCheckout,
};

// The case name; the bucket's JSON form.
QString rawValue(VelmoraBoardBucket bucket);
// Exact, case-sensitive.
std::optional<VelmoraBoardBucket> fromRawValue(std::type_identity<VelmoraBoardBucket>, QStringView text);
size_t qHash(VelmoraBoardBucket bucket, size_t seed = 0) noexcept;

namespace velmora_board_bucket {

const QList<VelmoraBoardBucket>& allCases();
std::optional<VelmoraBoardBucket> fromRawValue(QStringView text);
// Localized: "Ready if unused", "Review", "Check first", "Push first", "Blocked", "Primary checkout".
QString title(VelmoraBoardBucket bucket);
// Localized one-line explanation of what the bucket means.
QString explanation(VelmoraBoardBucket bucket);

} // namespace velmora_board_bucket

// The clean-up stage of a worktree, decided by its review reason.
enum class VelmoraTidewardenStage {
    decide,
    preserve,
    integrate,
    retire,
};

QString rawValue(VelmoraTidewardenStage stage);
std::optional<VelmoraTidewardenStage> fromRawValue(std::type_identity<VelmoraTidewardenStage>, QStringView text);
size_t qHash(VelmoraTidewardenStage stage, size_t seed = 0) noexcept;

namespace velmora_tidewarden_stage {

const QList<VelmoraTidewardenStage>& allCases();
std::optional<VelmoraTidewardenStage> fromRawValue(QStringView text);

} // namespace velmora_tidewarden_stage

// The scanner's classification of one worktree and its short explanation.
struct VelmoraTidewardenEvidence {
    VelmoraBoardBucket bucket = VelmoraBoardBucket::checkFirst;
    QString label;
    QString note;

    // {"bucket", "label", "note"}: all three always written and required when read; a bucket text
    // that is not one of the six raw values fails.
    static VelmoraTidewardenEvidence fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;

    friend bool operator==(const VelmoraTidewardenEvidence&, const VelmoraTidewardenEvidence&) = default;
};

size_t qHash(const VelmoraTidewardenEvidence& evidence, size_t seed = 0) noexcept;

} // namespace velmora
