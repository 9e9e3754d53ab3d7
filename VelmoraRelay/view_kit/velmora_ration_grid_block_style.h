#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>
#include <type_traits>

namespace velmora {

struct VelmoraQAConfiguration;

// The finishes of the ration grid's blocks.
enum class VelmoraRationGridBlockStyle { matte, polished, dotMatrix };

// The case name ("matte", "polished", "dotMatrix").
QString rawValue(VelmoraRationGridBlockStyle style);
// Exact, case-sensitive; any other text gives nothing.
std::optional<VelmoraRationGridBlockStyle> fromRawValue(std::type_identity<VelmoraRationGridBlockStyle>,
                                                        QStringView text);
size_t qHash(VelmoraRationGridBlockStyle style, size_t seed = 0) noexcept;

namespace velmora_ration_grid_block_style {

const QList<VelmoraRationGridBlockStyle>& allCases();
std::optional<VelmoraRationGridBlockStyle> fromRawValue(QStringView text);
// The localized title ("Matte", "Polished", "Dot Matrix").
QString title(VelmoraRationGridBlockStyle style);
// The finish a stored or carried raw value stands for: an unrecognised or empty value is matte.
VelmoraRationGridBlockStyle resolved(QStringView rawValue);

// The defaults key (application-group suite) of the chosen finish: "rationGridBlockStyle.v1",
// moved into the QA namespace while a QA configuration is active. Computed once per process.
QString storageKey();
// The same key for a given (possibly absent) QA configuration.
QString storageKey(const std::optional<VelmoraQAConfiguration>& configuration);

} // namespace velmora_ration_grid_block_style

} // namespace velmora
