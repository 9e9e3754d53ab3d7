#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace velmora {

// How the aurora composes its picture for the shape of the page; stored by raw value under
// "auroraFraming".
enum class AuroraPaydayFraming { device, square, landscape, banner, websiteWide };

QString rawValue(AuroraPaydayFraming framing);
// Exact, case-sensitive match of a raw value; none for any other text.
std::optional<AuroraPaydayFraming> auroraPaydayFraming(QStringView rawValue);
const QList<AuroraPaydayFraming>& allAuroraPaydayFramings();

// The aspect ratio the aurora shaders draw with for a drawing of `width` × `height`.
float framingAspect(AuroraPaydayFraming framing, double width, double height);

} // namespace velmora
