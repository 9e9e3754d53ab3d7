#pragma once

// The composition of a stretch of agent usage: a free-form mix of shares by key and the input,
// cached-input, output and long-context parts. A calibration's pending workload, a sample's and
// an increment's workload are of this kind. Every member is required in JSON ("mix" may be empty);
// the mix's member order carries no meaning.

#include <QMap>
#include <QString>

namespace boost::json {
class value;
} // namespace boost::json
namespace velmora::json {
class Decoder;
class CodingUserInfo;
} // namespace velmora::json

namespace velmora {

struct CodexWorkValueWorkload {
    QMap<QString, double> mix;
    double input = 0;
    double cached = 0;
    double output = 0;
    double longContext = 0;

    // The empty workload: no mix and 0 in each part (a default-constructed one).
    static CodexWorkValueWorkload empty() { return {}; }

    static CodexWorkValueWorkload fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

} // namespace velmora
