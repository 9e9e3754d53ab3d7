#pragma once

// What the reset credit schedule shows of a reset credits snapshot: the credits still worth
// listing, earliest expiry first, one line that says how far the list can be trusted, and how many
// available credits have no detail row.

#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

enum class AgentProvider;

struct CodexResetCreditExpirySummary {
    // The credits to list, in display order.
    QList<CodexResetCredit> credits;
    // The summary line, localized and filled in.
    QString text;
    // Available credits without a credit row; never negative.
    std::int64_t undetailedCount = 0;

    bool operator==(const CodexResetCreditExpirySummary&) const = default;
};

// The summary of `snapshot` (none has its own text) for `provider` at the moment `nowSeconds`
// (seconds since 1970 with the fraction). Reads the application language; never fails.
CodexResetCreditExpirySummary expirySummary(const std::optional<CodexResetCreditsSnapshot>& snapshot,
                                            AgentProvider provider, double nowSeconds);

} // namespace velmora
