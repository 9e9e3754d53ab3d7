/*
 * Maps the two thread sources to and from their text form, hashes them and lists them. One table
 * feeds both directions and the case list, so a new source needs its row here.
 */
#include "VelmoraRelay/model/codex_thread_source.h"

#include "VelmoraRelay/platform/raw_value_table.h"

namespace velmora {

namespace {

constexpr RawValueRow<CodexThreadSource> kThreadSourceRows[] = {
    {CodexThreadSource::recent, "recent"},
    {CodexThreadSource::pinned, "pinned"},
};

} // namespace

QString rawValue(CodexThreadSource source) { return rawValueIn(kThreadSourceRows, source); }

std::optional<CodexThreadSource> fromRawValue(std::type_identity<CodexThreadSource>, QStringView text)
{
    return valueForRawIn(kThreadSourceRows, text);
}

// Hashes the text form, so equal sources hash equally for the same seed.
size_t qHash(CodexThreadSource source, size_t seed) noexcept { return ::qHash(rawValue(source), seed); }

namespace codex_thread_source {

const QList<CodexThreadSource>& allCases()
{
    static const QList<CodexThreadSource> cases = allCasesIn(kThreadSourceRows);
    return cases;
}

std::optional<CodexThreadSource> fromRawValue(QStringView text)
{
    // The tag names the enum wanted, which the text argument alone cannot do.
    return velmora::fromRawValue(std::type_identity<CodexThreadSource>{}, text);
}

} // namespace codex_thread_source

} // namespace velmora
