/*
 * Turns the clean-up buckets and stages into text and back, words the buckets for display, and
 * reads, writes and hashes the evidence that carries a bucket. One table per enum serves both
 * directions of the conversion and the list of cases, so each name is spelled in one place. The
 * per-enum namespaces give callers a lookup without the tag argument, which passes straight on to
 * the tagged one.
 */
#include "VelmoraRelay/board/velmora_board_bucket.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/raw_value_table.h"

namespace velmora {

namespace {

// These names are also the JSON form, so changing one makes evidence written earlier fail to read.
// The rows follow the enum's declaration order, the order promised for allCases(). A new bucket
// needs a row here and a case in both switches below.
constexpr RawValueRow<VelmoraBoardBucket> kBucketRows[] = {
    {VelmoraBoardBucket::readyIfUnused, "readyIfUnused"},
    {VelmoraBoardBucket::review, "review"},
    {VelmoraBoardBucket::checkFirst, "checkFirst"},
    {VelmoraBoardBucket::pushFirst, "pushFirst"},
    {VelmoraBoardBucket::blocked, "blocked"},
    {VelmoraBoardBucket::primaryCheckout, "primaryCheckout"},
};

constexpr RawValueRow<VelmoraTidewardenStage> kStageRows[] = {
    {VelmoraTidewardenStage::decide, "decide"},
    {VelmoraTidewardenStage::preserve, "preserve"},
    {VelmoraTidewardenStage::integrate, "integrate"},
    {VelmoraTidewardenStage::retire, "retire"},
};

} // namespace

QString rawValue(VelmoraBoardBucket bucket) { return rawValueIn(kBucketRows, bucket); }

// C++ cannot overload on the return type alone, so the empty tag argument selects the enum; the
// stage's function below differs in its parameters only by that tag.
std::optional<VelmoraBoardBucket> fromRawValue(std::type_identity<VelmoraBoardBucket>, QStringView text)
{
    return valueForRawIn(kBucketRows, text);
}

// Hashes the name instead of the enum's number, so for one seed the hash stays the same when
// enumerators are reordered.
size_t qHash(VelmoraBoardBucket bucket, size_t seed) noexcept { return ::qHash(rawValue(bucket), seed); }

namespace velmora_board_bucket {

const QList<VelmoraBoardBucket>& allCases()
{
    static const QList<VelmoraBoardBucket> cases = allCasesIn(kBucketRows);
    return cases;
}

std::optional<VelmoraBoardBucket> fromRawValue(QStringView text)
{
    return velmora::fromRawValue(std::type_identity<VelmoraBoardBucket>{}, text);
}

QString title(VelmoraBoardBucket bucket)
{
    switch (bucket) {
    case VelmoraBoardBucket::readyIfUnused: return localizedText(u"Ready if unused");
    case VelmoraBoardBucket::review: return localizedText(u"Review");
    case VelmoraBoardBucket::checkFirst: return localizedText(u"Check first");
    case VelmoraBoardBucket::pushFirst: return localizedText(u"Push first");
    case VelmoraBoardBucket::blocked: return localizedText(u"Blocked");
    case VelmoraBoardBucket::primaryCheckout: return localizedText(u"Primary checkout");
    }
    // Reached only by a value outside the enum, such as one cast from a number; it gives a null
    // string. The switch has no default, which lets the compiler warn when a new bucket has no
    // title.
    return {};
}

QString explanation(VelmoraBoardBucket bucket)
{
    switch (bucket) {
    case VelmoraBoardBucket::readyIfUnused:
        return localizedText(u"Recoverable state is proven; confirm no active task still uses it");
    case VelmoraBoardBucket::review:
        return localizedText(u"Removal may be supported, but the retained work or result needs review");
    case VelmoraBoardBucket::checkFirst:
        return localizedText(u"Available evidence is incomplete; nothing is assumed disposable");
    case VelmoraBoardBucket::pushFirst: return localizedText(u"Work is not yet proven safely retained upstream");
    case VelmoraBoardBucket::blocked:
        return localizedText(u"Active work or a blocking condition makes closure unsafe");
    case VelmoraBoardBucket::primaryCheckout:
        return localizedText(u"The primary checkout is retained and never proposed for removal");
    }
    return {};
}

} // namespace velmora_board_bucket

QString rawValue(VelmoraTidewardenStage stage) { return rawValueIn(kStageRows, stage); }

std::optional<VelmoraTidewardenStage> fromRawValue(std::type_identity<VelmoraTidewardenStage>, QStringView text)
{
    return valueForRawIn(kStageRows, text);
}

size_t qHash(VelmoraTidewardenStage stage, size_t seed) noexcept { return ::qHash(rawValue(stage), seed); }

namespace velmora_tidewarden_stage {

const QList<VelmoraTidewardenStage>& allCases()
{
    static const QList<VelmoraTidewardenStage> cases = allCasesIn(kStageRows);
    return cases;
}

std::optional<VelmoraTidewardenStage> fromRawValue(QStringView text)
{
    return velmora::fromRawValue(std::type_identity<VelmoraTidewardenStage>{}, text);
}

} // namespace velmora_tidewarden_stage

VelmoraTidewardenEvidence VelmoraTidewardenEvidence::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    VelmoraTidewardenEvidence evidence;
    // A missing bucket fails the read; the member's default of checkFirst does not stand in for
    // it.
    evidence.bucket = object.required<VelmoraBoardBucket>("bucket");
    evidence.label = object.required<QString>("label");
    evidence.note = object.required<QString>("note");
    return evidence;
}

boost::json::value VelmoraTidewardenEvidence::toJson(const json::CodingUserInfo& userInfo) const
{
    return json::ObjectEncoder(userInfo).put("bucket", bucket).put("label", label).put("note", note).take();
}

size_t qHash(const VelmoraTidewardenEvidence& evidence, size_t seed) noexcept
{
    // Mixes in the same three fields that the defaulted equality compares, as equal evidence must
    // have equal hashes.
    return qHashMulti(seed, evidence.bucket, evidence.label, evidence.note);
}

} // namespace velmora
