#pragma once

// One public source's prices per model at one moment. JSON: keys are the field names in declared
// order; "cached" and "cacheWrite" are optional (left out when absent), everything else is
// required ("tiers" may be an empty array). A rate card defines no equality.

#include "VelmoraRelay/model/codex_work_value_snapshot.h"

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

struct CodexWorkValuePublicRateCard {
    // One price per kind of token.
    struct Components {
        double input = 0;
        double output = 0;
        std::optional<double> cached;
        std::optional<double> cacheWrite;

        static Components fromJson(const json::Decoder& decoder);
        boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    };
    // Prices that replace the base above an input-size threshold.
    struct Tier {
        std::int64_t aboveInputTokens = 0;
        Components components;

        static Tier fromJson(const json::Decoder& decoder);
        boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    };
    struct Rate {
        Components standard;
        QList<Tier> tiers;

        static Rate fromJson(const json::Decoder& decoder);
        boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    };

    CodexWorkValuePublicSource source = CodexWorkValuePublicSource::liteLLM;
    std::int64_t fetchedAtEpochSeconds = 0;
    // The pricing version the card represents.
    QString version;
    // Keyed by model identifier.
    QMap<QString, Rate> rates;

    static CodexWorkValuePublicRateCard fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

} // namespace velmora
