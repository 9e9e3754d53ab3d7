#include "VelmoraRelay/model/agent_activity_quota_tuple.h"

#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/text_cuts.h"

#include <boost/json.hpp>

#include <QSet>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr std::size_t kTupleLength = 8;

// Unicode scalars; a lone surrogate counts as one.
qsizetype scalarCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

// A cut never keeps half of a surrogate pair. (Qt's grapheme boundaries fall between every code
// unit of a text that holds Thai, pairs included.) The text cut here has no lone surrogates of its
// own, so a high surrogate at the end is the first half of a pair that the cut split.
QString withoutSplitPair(QString prefix)
{
    if (!prefix.isEmpty() && prefix.back().isHighSurrogate())
        prefix.chop(1);
    return prefix;
}

bool isIdCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_'
           || u == u'.' || u == u'-';
}

bool isReadableId(const QString& id)
{
    return !id.isEmpty() && id.size() <= AgentActivityQuotaTuple::kMaximumIdLength
           && std::all_of(id.cbegin(), id.cend(), isIdCharacter);
}

bool isReadableLabel(const QString& label)
{
    if (label.isEmpty() || label.size() > AgentActivityQuotaTuple::kMaximumLabelUtf16Units)
        return false;
    // Surrogate halves lie far above these, so code units can be tested one by one.
    return std::none_of(label.cbegin(), label.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

bool isReadableTime(const std::optional<std::int64_t>& time)
{
    return !time || (*time >= AgentActivityQuotaTuple::kMinimumEpochSeconds
                     && *time <= AgentActivityQuotaTuple::kMaximumEpochSeconds);
}

bool hasReadableAmounts(const AgentUsageQuotaWindow& w)
{
    if (!w.usedAmount && !w.totalAmount && !w.unit)
        return true;
    if (!w.usedAmount || !w.totalAmount || !w.unit)
        return false;
    const double used = *w.usedAmount;
    const double total = *w.totalAmount;
    // Written so that NaN fails every comparison.
    if (!std::isfinite(used) || !(used >= 0) || !(used <= total) || !(total > 0)
        || !(total <= AgentActivityQuotaTuple::kMaximumTotalAmount))
        return false;
    return std::fabs(w.usedFraction - used / total) <= AgentActivityQuotaTuple::kAmountFractionTolerance;
}

template <class T>
boost::json::value encodeOrNull(const std::optional<T>& value, const json::CodingUserInfo& userInfo)
{
    return value ? json::encodeValue(*value, userInfo) : boost::json::value(nullptr);
}

} // namespace

namespace {

// The label in the form the reader gets back, before any cut: no control characters, no leading
// byte order mark (reading UTF-8 drops it), and lone surrogates as "?" (their UTF-8 form).
QString transportedLabel(QStringView label)
{
    QString text = removeControlCharacters(label);
    qsizetype marks = 0;
    while (marks < text.size() && text[marks] == QChar(0xFEFF))
        ++marks;
    return QString::fromUtf8(QStringView(text).mid(marks).toUtf8());
}

} // namespace

QString AgentActivityQuotaTuple::compactLabel(QStringView label, std::int64_t limit)
{
    const qsizetype scalarLimit = qsizetype(std::max<std::int64_t>(limit, 0));
    const QString text = transportedLabel(label);
    const QString bounded = withoutSplitPair(truncateToUtf16Units(text, kMaximumLabelUtf16Units));
    if (scalarCount(bounded) <= scalarLimit)
        return bounded;
    // Each character holds at least one scalar, so no more than `scalarLimit` characters fit.
    for (qsizetype characters = std::min(graphemeCount(bounded), scalarLimit); characters > 0; --characters) {
        QString prefix = withoutSplitPair(prefixGraphemes(bounded, characters));
        if (scalarCount(prefix) <= scalarLimit)
            return prefix;
    }
    return {};
}

bool AgentActivityQuotaTuple::isReadable(const AgentUsageQuotaWindow& w)
{
    return isReadableId(w.id) && isReadableLabel(w.label) && std::isfinite(w.usedFraction) && w.usedFraction >= 0
           && w.usedFraction <= 1 && isReadableTime(w.resetAtEpochSeconds) && isReadableTime(w.expiresAtEpochSeconds)
           && hasReadableAmounts(w);
}

std::optional<AgentUsageQuotaWindow> AgentActivityQuotaTuple::writtenWindow() const
{
    AgentUsageQuotaWindow written = value;
    written.label = compactLabel(value.label, labelLimit);
    if (!isReadable(written))
        return std::nullopt;
    return written;
}

std::optional<boost::json::value> AgentActivityQuotaTuple::toJson(const json::CodingUserInfo& userInfo) const
{
    const auto w = writtenWindow();
    if (!w)
        return std::nullopt;
    boost::json::array tuple(userInfo.storage());
    tuple.reserve(kTupleLength);
    tuple.push_back(json::makeString(w->id, userInfo.storage()));
    tuple.push_back(json::makeString(w->label, userInfo.storage()));
    tuple.push_back(boost::json::value(w->usedFraction));
    tuple.push_back(encodeOrNull(w->resetAtEpochSeconds, userInfo));
    tuple.push_back(encodeOrNull(w->usedAmount, userInfo));
    tuple.push_back(encodeOrNull(w->totalAmount, userInfo));
    tuple.push_back(encodeOrNull(w->unit, userInfo));
    tuple.push_back(encodeOrNull(w->expiresAtEpochSeconds, userInfo));
    return boost::json::value(std::move(tuple));
}

AgentActivityQuotaTuple AgentActivityQuotaTuple::fromJson(const json::Decoder& decoder)
{
    const json::UnkeyedDecoder a = decoder.array();
    if (a.size() != kTupleLength)
        decoder.failCorrupted(QStringLiteral("Quota tuple requires eight fields"));
    AgentActivityQuotaTuple tuple;
    AgentUsageQuotaWindow& w = tuple.value;
    w.id = a.at(0).decode<QString>();
    w.label = a.at(1).decode<QString>();
    w.usedFraction = a.at(2).decode<double>();
    w.resetAtEpochSeconds = a.at(3).decode<std::optional<std::int64_t>>();
    w.usedAmount = a.at(4).decode<std::optional<double>>();
    w.totalAmount = a.at(5).decode<std::optional<double>>();
    w.unit = a.at(6).decode<std::optional<AgentUsageQuotaUnit>>();
    w.expiresAtEpochSeconds = a.at(7).decode<std::optional<std::int64_t>>();
    if (!isReadable(w))
        decoder.failCorrupted(QStringLiteral("Invalid compact quota tuple"));
    tuple.labelLimit = kUnlimitedLabel;
    return tuple;
}

AgentActivityQuotaTuple::CompactList AgentActivityQuotaTuple::compactList(const QList<AgentUsageQuotaWindow>& windows,
                                                                          std::int64_t labelLimit)
{
    CompactList out;
    QSet<QString> ids;
    for (const AgentUsageQuotaWindow& window : windows) {
        if (out.windows.size() >= kMaximumTuplesPerSnapshot)
            break;
        auto written = AgentActivityQuotaTuple{window, labelLimit}.writtenWindow();
        if (!written || ids.contains(written->id))
            continue;
        ids.insert(written->id);
        // Shortened means text was cut; characters the label cannot carry are not a cut.
        if (written->label != transportedLabel(window.label))
            out.labelsCompacted = true;
        out.windows << *written;
    }
    return out;
}

bool AgentActivityQuotaTuple::hasReadableCountAndIdentity(const QList<AgentUsageQuotaWindow>& windows)
{
    if (windows.size() > kMaximumTuplesPerSnapshot)
        return false;
    QSet<QString> ids;
    for (const auto& w : windows) {
        if (ids.contains(w.id))
            return false;
        ids.insert(w.id);
    }
    return true;
}

} // namespace velmora
