/*
 * Converts the board's small enumerations to and from their stored texts, gives them titles and
 * works out how wide a column is. Constant tables pair each value with its text, three templates
 * over the tables write, read and list the values, and the public overloads only choose the table
 * for their type. The provider filter's text serves a second time, to find the matching agent
 * provider. Nothing is kept between calls except the lists of values, which are built on first
 * use.
 */
#include "VelmoraRelay/board_views/velmora_board_options.h"

#include "VelmoraRelay/model/localized_text.h"

#include <algorithm>

namespace velmora {

namespace {

// The order of a table's rows is the order in which the board offers the choices. `raw` points to
// a string literal, which lives as long as the program.
template <class E>
struct Row {
    E value;
    const char16_t* raw;
};

// A value left out of its table still compiles, but it is written as an empty text, is not
// recognised when read and is missing from the choices.
constexpr Row<VelmoraBoardPresentation> kPresentations[] = {
    {VelmoraBoardPresentation::buckets, u"buckets"}, {VelmoraBoardPresentation::workflow, u"workflow"}};
constexpr Row<VelmoraBucketAlignment> kAlignments[] = {{VelmoraBucketAlignment::left, u"left"},
                                                       {VelmoraBucketAlignment::center, u"center"}};
constexpr Row<VelmoraKanbanBackground> kBackgrounds[] = {{VelmoraKanbanBackground::off, u"off"},
                                                         {VelmoraKanbanBackground::overviewShader, u"overviewShader"}};
// Apart from `all`, a text here must also be the raw value of an AgentProvider, because provider()
// looks it up by that text.
constexpr Row<VelmoraBoardProviderFilter> kFilters[] = {
    {VelmoraBoardProviderFilter::all, u"all"},         {VelmoraBoardProviderFilter::codex, u"codex"},
    {VelmoraBoardProviderFilter::grok, u"grok"},       {VelmoraBoardProviderFilter::claude, u"claude"},
    {VelmoraBoardProviderFilter::kimi, u"kimi"},       {VelmoraBoardProviderFilter::qwen, u"qwen"},
    {VelmoraBoardProviderFilter::minimax, u"minimax"}, {VelmoraBoardProviderFilter::trae, u"trae"},
    {VelmoraBoardProviderFilter::codebuddy, u"codebuddy"}, {VelmoraBoardProviderFilter::qoder, u"qoder"}};

template <class E, std::size_t N>
QString rawOf(const Row<E> (&rows)[N], E value)
{
    for (const auto& row : rows) {
        if (row.value == value)
            return QString::fromUtf16(row.raw);
    }
    return {};
}

// An unknown text gives nullopt and not a default, so the caller can tell it from a known one and
// decide for itself.
template <class E, std::size_t N>
std::optional<E> parse(const Row<E> (&rows)[N], QStringView text)
{
    for (const auto& row : rows) {
        if (text == QStringView(row.raw))
            return row.value;
    }
    return std::nullopt;
}

template <class E, std::size_t N>
QList<E> casesOf(const Row<E> (&rows)[N])
{
    QList<E> cases;
    for (const auto& row : rows)
        cases << row.value;
    return cases;
}

} // namespace

QString rawValue(VelmoraBoardPresentation value) { return rawOf(kPresentations, value); }
QString rawValue(VelmoraBucketAlignment value) { return rawOf(kAlignments, value); }
QString rawValue(VelmoraKanbanBackground value) { return rawOf(kBackgrounds, value); }
QString rawValue(VelmoraBoardProviderFilter value) { return rawOf(kFilters, value); }

// The first argument carries no data: it picks the overload, which a return type alone cannot do.
std::optional<VelmoraBoardPresentation> fromRawValue(std::type_identity<VelmoraBoardPresentation>, QStringView text)
{
    return parse(kPresentations, text);
}
std::optional<VelmoraBucketAlignment> fromRawValue(std::type_identity<VelmoraBucketAlignment>, QStringView text)
{
    return parse(kAlignments, text);
}
std::optional<VelmoraKanbanBackground> fromRawValue(std::type_identity<VelmoraKanbanBackground>, QStringView text)
{
    return parse(kBackgrounds, text);
}
std::optional<VelmoraBoardProviderFilter> fromRawValue(std::type_identity<VelmoraBoardProviderFilter>, QStringView text)
{
    return parse(kFilters, text);
}

namespace velmora_board_options {

const QList<VelmoraBoardPresentation>& presentations()
{
    // Built once on the first call and kept, so the returned reference stays valid for later
    // callers.
    static const QList<VelmoraBoardPresentation> cases = casesOf(kPresentations);
    return cases;
}
const QList<VelmoraBucketAlignment>& alignments()
{
    static const QList<VelmoraBucketAlignment> cases = casesOf(kAlignments);
    return cases;
}
const QList<VelmoraKanbanBackground>& backgrounds()
{
    static const QList<VelmoraKanbanBackground> cases = casesOf(kBackgrounds);
    return cases;
}
const QList<VelmoraBoardProviderFilter>& providerFilters()
{
    static const QList<VelmoraBoardProviderFilter> cases = casesOf(kFilters);
    return cases;
}

QString title(VelmoraBoardPresentation value)
{
    return value == VelmoraBoardPresentation::buckets ? localizedText(u"Buckets") : localizedText(u"Workflow");
}

QString title(VelmoraBucketAlignment value)
{
    return value == VelmoraBucketAlignment::left ? localizedText(u"Left") : localizedText(u"Center");
}

QString title(VelmoraKanbanBackground value)
{
    return value == VelmoraKanbanBackground::off ? localizedText(u"Off") : localizedText(u"Overview shader");
}

QString title(VelmoraBoardProviderFilter value)
{
    // `all` has no provider and takes the fixed text; a filter whose text named no provider would
    // end there as well.
    if (const auto p = provider(value))
        return agent_provider::displayName(*p);
    return localizedText(u"All agents");
}

std::optional<AgentProvider> provider(VelmoraBoardProviderFilter filter)
{
    if (filter == VelmoraBoardProviderFilter::all)
        return std::nullopt;
    // The two enumerations are joined by text and not by number, so their values may stand in
    // different orders: claude is written as "claude" and read back as a provider.
    return fromRawValue(std::type_identity<AgentProvider>{}, rawValue(filter));
}

VelmoraBucketAlignment bucketAlignment(QStringView stored)
{
    return stored == u"left" ? VelmoraBucketAlignment::left : VelmoraBucketAlignment::center;
}

VelmoraKanbanBackground background(QStringView stored)
{
    return stored == u"overviewShader" ? VelmoraKanbanBackground::overviewShader : VelmoraKanbanBackground::off;
}

double columnWidth(VelmoraBoardPresentation presentation, VelmoraWorktreeCardSize cardSize, double boardWidth)
{
    // The two widget sizes are answered here whatever the board's width; another card size falls
    // through to the rule the lanes use.
    if (presentation == VelmoraBoardPresentation::buckets) {
        if (cardSize == VelmoraWorktreeCardSize::widgetSmall)
            return 170;
        if (cardSize == VelmoraWorktreeCardSize::widgetWide)
            return 255;
    }
    const double w = boardWidth;
    // Five columns with four gaps of 14, hence 56. At 1506 a column is (1506 - 56) / 5 = 290, and
    // from 1806 on the cap of 350 holds.
    if (w >= 1506)
        return std::min((w - 56) / 5, 350.0);
    // One column with 20 to spare, but at least 280, so a board narrower than 280 gets a column
    // wider than itself.
    if (w < 620)
        return std::max(w - 20, 280.0);
    // Two columns and one gap: 620 gives 303, and 800 would give 393 and is capped at 360.
    if (w < 1020)
        return std::min(std::max((w - 14) / 2, 290.0), 360.0);
    // Three columns and two gaps: 1020 gives about 331, and from 1078 the cap of 350 holds until
    // the fifth column fits at 1506 and the width drops to 290.
    return std::min(std::max((w - 28) / 3, 290.0), 350.0);
}

} // namespace velmora_board_options

} // namespace velmora
