/*
 * Maps the block finishes to and from their raw strings, and gives their titles and storage key.
 * One table drives the string conversions, the list of cases and, through the raw string, the
 * hash. The titles are a separate switch, so a new finish needs a line in both.
 */
#include "VelmoraRelay/view_kit/velmora_ration_grid_block_style.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/raw_value_table.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

namespace velmora {

namespace {

constexpr RawValueRow<VelmoraRationGridBlockStyle> kBlockStyleRows[] = {
    {VelmoraRationGridBlockStyle::matte, "matte"},
    {VelmoraRationGridBlockStyle::polished, "polished"},
    {VelmoraRationGridBlockStyle::dotMatrix, "dotMatrix"},
};

constexpr char kStorageKey[] = "rationGridBlockStyle.v1";

} // namespace

QString rawValue(VelmoraRationGridBlockStyle style) { return rawValueIn(kBlockStyleRows, style); }

std::optional<VelmoraRationGridBlockStyle> fromRawValue(std::type_identity<VelmoraRationGridBlockStyle>,
                                                        QStringView text)
{
    return valueForRawIn(kBlockStyleRows, text);
}

// Hashes the raw string with Qt's global overload; the `::` keeps the lookup away from the
// function being defined.
size_t qHash(VelmoraRationGridBlockStyle style, size_t seed) noexcept { return ::qHash(rawValue(style), seed); }

namespace velmora_ration_grid_block_style {

const QList<VelmoraRationGridBlockStyle>& allCases()
{
    static const QList<VelmoraRationGridBlockStyle> cases = allCasesIn(kBlockStyleRows);
    return cases;
}

std::optional<VelmoraRationGridBlockStyle> fromRawValue(QStringView text)
{
    // The empty tag tells the enclosing namespace's overload which enum to return, as overloads
    // cannot differ by return type alone.
    return velmora::fromRawValue(std::type_identity<VelmoraRationGridBlockStyle>{}, text);
}

QString title(VelmoraRationGridBlockStyle style)
{
    switch (style) {
    case VelmoraRationGridBlockStyle::matte: return localizedText(u"Matte");
    case VelmoraRationGridBlockStyle::polished: return localizedText(u"Polished");
    case VelmoraRationGridBlockStyle::dotMatrix: return localizedText(u"Dot Matrix");
    }
    // Reached only by a value outside the enumerators, which gets an empty title.
    return {};
}

VelmoraRationGridBlockStyle resolved(QStringView rawValue)
{
    // "polished" gives polished, while "Polished" matches no row and so gives matte.
    return fromRawValue(rawValue).value_or(VelmoraRationGridBlockStyle::matte);
}

QString storageKey()
{
    // The QA configuration is read at the first call; a later change to it does not alter this
    // key.
    static const QString key = storageKey(VelmoraQAConfiguration::current());
    return key;
}

QString storageKey(const std::optional<VelmoraQAConfiguration>& configuration)
{
    return VelmoraQAConfiguration::defaultsKey(configuration, QString::fromLatin1(kStorageKey));
}

} // namespace velmora_ration_grid_block_style

} // namespace velmora
