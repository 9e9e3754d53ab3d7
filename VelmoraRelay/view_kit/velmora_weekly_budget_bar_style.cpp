/*
 * Translates the bar finishes to and from their stored text, and supplies their titles and the key
 * the choice is kept under. One table serves the raw value, the parsing and the list of cases, so
 * these cannot disagree. Reading a saved choice goes through resolved, which parses the text and
 * falls back to a finish when nothing matches.
 */
#include "VelmoraRelay/view_kit/velmora_weekly_budget_bar_style.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/raw_value_table.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <iterator>

namespace velmora {

namespace {

// These texts are what saved choices are matched against. Changing one makes values saved under
// the old text resolve to luminousEdges.
constexpr RawValueRow<VelmoraWeeklyBudgetBarStyle> kBarStyleRows[] = {
    {VelmoraWeeklyBudgetBarStyle::matte, "matte"},
    {VelmoraWeeklyBudgetBarStyle::polished, "polished"},
    {VelmoraWeeklyBudgetBarStyle::satinGlass, "satinGlass"},
    {VelmoraWeeklyBudgetBarStyle::frostedGlass, "frostedGlass"},
    {VelmoraWeeklyBudgetBarStyle::luminousEdges, "luminousEdges"},
    {VelmoraWeeklyBudgetBarStyle::softSatin, "softSatin"},
    {VelmoraWeeklyBudgetBarStyle::outline, "outline"},
    {VelmoraWeeklyBudgetBarStyle::doubleOutline, "doubleOutline"},
    {VelmoraWeeklyBudgetBarStyle::luminousOutline, "luminousOutline"},
};

// Adding a finish takes an enumerator, a row, this count and a case in title.
static_assert(std::size(kBarStyleRows) == 9);

} // namespace

QString rawValue(VelmoraWeeklyBudgetBarStyle style) { return rawValueIn(kBarStyleRows, style); }

std::optional<VelmoraWeeklyBudgetBarStyle> fromRawValue(std::type_identity<VelmoraWeeklyBudgetBarStyle>,
                                                        QStringView text)
{
    return valueForRawIn(kBarStyleRows, text);
}

// Hashes the raw text, so equal styles hash alike and the numeric order of the enumerators plays
// no part.
size_t qHash(VelmoraWeeklyBudgetBarStyle style, size_t seed) noexcept { return ::qHash(rawValue(style), seed); }

namespace velmora_weekly_budget_bar_style {

const QList<VelmoraWeeklyBudgetBarStyle>& allCases()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const QList<VelmoraWeeklyBudgetBarStyle> cases = allCasesIn(kBarStyleRows);
    return cases;
}

std::optional<VelmoraWeeklyBudgetBarStyle> fromRawValue(QStringView text)
{
    // The empty tag carries the enum type, which the text alone cannot tell the overload.
    return velmora::fromRawValue(std::type_identity<VelmoraWeeklyBudgetBarStyle>{}, text);
}

QString title(VelmoraWeeklyBudgetBarStyle style)
{
    // Without a default label, compilers that check enum switches can point out a finish with no
    // title. The empty text after it answers a value outside the enumerators.
    switch (style) {
    case VelmoraWeeklyBudgetBarStyle::matte: return localizedText(u"Matte");
    case VelmoraWeeklyBudgetBarStyle::polished: return localizedText(u"Polished");
    case VelmoraWeeklyBudgetBarStyle::satinGlass: return localizedText(u"Satin Glass");
    case VelmoraWeeklyBudgetBarStyle::frostedGlass: return localizedText(u"Frosted Glass");
    case VelmoraWeeklyBudgetBarStyle::luminousEdges: return localizedText(u"Luminous Edges");
    case VelmoraWeeklyBudgetBarStyle::softSatin: return localizedText(u"Soft Satin");
    case VelmoraWeeklyBudgetBarStyle::outline: return localizedText(u"Outline");
    case VelmoraWeeklyBudgetBarStyle::doubleOutline: return localizedText(u"Double Outline");
    case VelmoraWeeklyBudgetBarStyle::luminousOutline: return localizedText(u"Luminous Outline");
    }
    return {};
}

VelmoraWeeklyBudgetBarStyle resolved(QStringView rawValue)
{
    // "matte" gives matte, but "Matte" matches no row and gives luminousEdges.
    return fromRawValue(rawValue).value_or(VelmoraWeeklyBudgetBarStyle::luminousEdges);
}

QString storageKey()
{
    // A QA configuration that becomes current after the first call does not change this key; the
    // overload below works from the one it is given.
    static const QString key = storageKey(VelmoraQAConfiguration::current());
    return key;
}

QString storageKey(const std::optional<VelmoraQAConfiguration>& configuration)
{
    return VelmoraQAConfiguration::defaultsKey(configuration, u"weeklyBudgetBarStyle.v1");
}

} // namespace velmora_weekly_budget_bar_style

} // namespace velmora
