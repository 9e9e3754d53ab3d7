#pragma once

// Why a content-state publication happened: which parts of the picture changed against the base
// state it was compared with, and where it came from. A diagnostic record for the sync trace; it
// is never sent and changes nothing that is sent.

#include "VelmoraRelay/platform/json_coding.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <type_traits>

namespace velmora {

struct CodexResetCreditsSnapshot;
class VelmoraContentState;

struct VelmoraPublicationAttribution {
    enum class Origin { ordinaryChange, explicitRefresh, bootstrapRecovery, retry };
    // In canonical order.
    enum class Reason {
        initialState,
        taskMembershipOrder,
        taskPhase,
        taskRevision,
        taskDisplayContent,
        primaryUsage,
        providerUsage,
        resetCreditValues,
        workValue,
        explicitPresentationRefresh,
        otherSemantic,
    };

    std::int64_t observation = 0;
    Origin origin = Origin::ordinaryChange;
    // Without repeats, in canonical order.
    QList<Reason> causes;

    // `changed` is the caller's own finding that the content or the reset credits differ from
    // the base; with no reason found otherwise it counts as `otherSemantic`.
    VelmoraPublicationAttribution(std::int64_t observation, const VelmoraContentState* previous,
                                  const VelmoraContentState& current,
                                  const std::optional<CodexResetCreditsSnapshot>& previousResetCredits,
                                  const std::optional<CodexResetCreditsSnapshot>& currentResetCredits, bool explicitRefresh,
                                  bool changed);
    VelmoraPublicationAttribution(std::int64_t observation, Origin origin, QList<Reason> causes)
        : observation(observation), origin(origin), causes(std::move(causes))
    {
    }

    std::optional<Reason> primaryReason() const
    {
        return causes.isEmpty() ? std::nullopt : std::optional<Reason>(causes.front());
    }

    bool operator==(const VelmoraPublicationAttribution&) const = default;
    static VelmoraPublicationAttribution fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;

    static const QList<Reason>& allReasons();
};

QString rawValue(VelmoraPublicationAttribution::Origin origin);
QString rawValue(VelmoraPublicationAttribution::Reason reason);
std::optional<VelmoraPublicationAttribution::Origin> fromRawValue(
    std::type_identity<VelmoraPublicationAttribution::Origin>, QStringView text);
std::optional<VelmoraPublicationAttribution::Reason> fromRawValue(
    std::type_identity<VelmoraPublicationAttribution::Reason>, QStringView text);

} // namespace velmora
