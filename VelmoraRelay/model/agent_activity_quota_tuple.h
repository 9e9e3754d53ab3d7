#pragma once

// The compact form of a quota window: a positional JSON array of eight values
// [id, label, usedFraction, resetAtEpochSeconds, usedAmount, totalAmount, unit, expiresAtEpochSeconds]
// with absent optionals as null, used in the usage of the published content state.
//
// The reader is strict (see isReadable). The writer produces only tuples that the reader accepts:
// it leaves control characters out of the label, cuts the label to its limit at a character
// boundary, and writes no tuple that would still be refused (see writtenWindow), so that one bad
// quota can never make a whole published state unreadable.

#include "VelmoraRelay/model/agent_usage_quota_window.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <limits>
#include <optional>

namespace boost::json {
class value;
}
namespace velmora::json {
class Decoder;
class CodingUserInfo;
} // namespace velmora::json

namespace velmora {

struct AgentActivityQuotaTuple {
    // Limits of a readable compact form.
    static constexpr qsizetype kMaximumTuplesPerSnapshot = 12;
    static constexpr qsizetype kMaximumIdLength = 64;
    static constexpr qsizetype kMaximumLabelUtf16Units = 80;
    static constexpr std::int64_t kMinimumEpochSeconds = 1;
    static constexpr std::int64_t kMaximumEpochSeconds = 9'999'999'999;
    static constexpr double kMaximumTotalAmount = 1'000'000'000;
    static constexpr double kAmountFractionTolerance = 0.000001;
    // The label limit of a tuple that was read: writing it again never cuts its label.
    static constexpr std::int64_t kUnlimitedLabel = std::numeric_limits<std::int64_t>::max();

    AgentUsageQuotaWindow value;
    // The largest label length, in Unicode scalars. A negative limit is a caller error and is
    // taken as 0.
    std::int64_t labelLimit = kUnlimitedLabel;

    bool operator==(const AgentActivityQuotaTuple&) const = default;

    // The label as a tuple carries it: without control characters (general category Cc) and
    // leading byte order marks (U+FEFF, which reading UTF-8 would drop), lone surrogates as "?"
    // (their UTF-8 form), cut to the longest run of whole characters (grapheme clusters) that has
    // at most `limit` Unicode scalars and at most 80 UTF-16 code units. So it reads back exactly
    // as written. May be empty.
    static QString compactLabel(QStringView label, std::int64_t limit);

    // Whether a window passes every check of the tuple reader: an id of 1 to 64 ASCII letters,
    // digits, "_", "." and "-"; a label of 1 to 80 UTF-16 code units without U+0000-U+001F and
    // U+007F; a finite used share from 0 to 1; reset and expiry times, when present, from 1 to
    // 9999999999; and either no amounts and no unit, or all three with a finite used amount
    // 0 <= used <= total, 0 < total <= 1000000000 and a used share within 0.000001 of used / total.
    static bool isReadable(const AgentUsageQuotaWindow& window);

    // The window as this tuple is written (its label made compact), or none when the reader would
    // refuse it even so; such a tuple is left out of a written snapshot.
    std::optional<AgentUsageQuotaWindow> writtenWindow() const;

    // The eight-element array of writtenWindow(); none when there is nothing readable to write.
    std::optional<boost::json::value> toJson(const json::CodingUserInfo& userInfo) const;

    // Reads and checks one tuple. Fails with "Quota tuple requires eight fields" when the array
    // does not have eight elements, with the decoder's standard error for an element of the wrong
    // type, and with "Invalid compact quota tuple" when a check of isReadable fails; all at the
    // tuple's own path. The label limit of the result is kUnlimitedLabel.
    static AgentActivityQuotaTuple fromJson(const json::Decoder& decoder);

    // The tuples written for a list of quota windows with one label limit: the readable ones in
    // order, without a repeated id (the first one is kept), at most 12.
    struct CompactList {
        QList<AgentUsageQuotaWindow> windows;
        // At least one written label differs from the window's own label.
        bool labelsCompacted = false;
    };
    static CompactList compactList(const QList<AgentUsageQuotaWindow>& windows, std::int64_t labelLimit);

    // The snapshot-level rule of the reader: at most 12 tuples, no id repeated.
    static bool hasReadableCountAndIdentity(const QList<AgentUsageQuotaWindow>& windows);
};

} // namespace velmora
