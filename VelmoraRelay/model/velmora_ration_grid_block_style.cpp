/*
 * Converts block styles to and from their stored text, titles them for display and builds the
 * settings key they are kept under. One table serves both text directions, and `resolved` turns
 * whatever text was stored into a usable style.
 */
#include "VelmoraRelay/model/velmora_ration_grid_block_style.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

namespace velmora {

namespace {

struct StyleRow {
    VelmoraRationGridBlockStyle style;
    const char* text;
};

// Rows must follow the enumerators' numeric order, because `rawValue` uses the style as an index;
// the reverse lookup compares texts instead and would work in any order.
constexpr StyleRow kRows[] = {
    {VelmoraRationGridBlockStyle::matte, "matte"},
    {VelmoraRationGridBlockStyle::polished, "polished"},
    {VelmoraRationGridBlockStyle::dotMatrix, "dotMatrix"},
};

constexpr char kStorageKey[] = "rationGridBlockStyle.v1";

} // namespace

QString rawValue(VelmoraRationGridBlockStyle style)
{
    return QString::fromLatin1(kRows[static_cast<int>(style)].text);
}

std::optional<VelmoraRationGridBlockStyle> fromRawValue(std::type_identity<VelmoraRationGridBlockStyle>,
                                                        QStringView text)
{
    for (const auto& r : kRows) {
        if (text == QLatin1String(r.text))
            return r.style;
    }
    return std::nullopt;
}

size_t qHash(VelmoraRationGridBlockStyle style, size_t seed) noexcept { return ::qHash(rawValue(style), seed); }

namespace velmora_ration_grid_block_style {

const QList<VelmoraRationGridBlockStyle>& allCases()
{
    // Written out separately from `kRows`, so a new style has to be added here, in the table and
    // in `title`.
    static const QList<VelmoraRationGridBlockStyle> cases = {
        VelmoraRationGridBlockStyle::matte, VelmoraRationGridBlockStyle::polished, VelmoraRationGridBlockStyle::dotMatrix};
    return cases;
}

std::optional<VelmoraRationGridBlockStyle> fromRawValue(QStringView text)
{
    // The qualification is needed: inside this namespace the one-argument overload hides the outer
    // function.
    return velmora::fromRawValue(std::type_identity<VelmoraRationGridBlockStyle>{}, text);
}

QString title(VelmoraRationGridBlockStyle style)
{
    switch (style) {
    case VelmoraRationGridBlockStyle::matte: return localizedText(u"Matte");
    case VelmoraRationGridBlockStyle::polished: return localizedText(u"Polished");
    case VelmoraRationGridBlockStyle::dotMatrix: return localizedText(u"Dot Matrix");
    }
    return {};
}

VelmoraRationGridBlockStyle resolved(QStringView rawValue)
{
    // Empty, unknown or differently cased text falls back to matte, so "Polished" gives matte
    // while "polished" is recognized.
    return fromRawValue(rawValue).value_or(VelmoraRationGridBlockStyle::matte);
}

QString storageKey()
{
    // The configuration is consulted on the first call only; the key then stays the same for the
    // life of the process.
    static const QString key = storageKey(VelmoraQAConfiguration::current());
    return key;
}

QString storageKey(const std::optional<VelmoraQAConfiguration>& configuration)
{
    if (!configuration)
        return QString::fromLatin1(kStorageKey);
    // A configuration with namespace "a" gives "qa.a.rationGridBlockStyle.v1", which keeps its
    // setting apart from the plain key.
    return QStringLiteral("qa.") + configuration->namespace_ + QLatin1Char('.') + QLatin1String(kStorageKey);
}

} // namespace velmora_ration_grid_block_style

} // namespace velmora
