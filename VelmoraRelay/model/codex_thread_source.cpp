#include "VelmoraRelay/model/codex_thread_source.h"

namespace velmora {

QString rawValue(CodexThreadSource source)
{
    return source == CodexThreadSource::recent ? QStringLiteral("recent") : QStringLiteral("pinned");
}

std::optional<CodexThreadSource> fromRawValue(std::type_identity<CodexThreadSource>, QStringView text)
{
    if (text == u"recent")
        return CodexThreadSource::recent;
    if (text == u"pinned")
        return CodexThreadSource::pinned;
    return std::nullopt;
}

size_t qHash(CodexThreadSource source, size_t seed) noexcept { return ::qHash(rawValue(source), seed); }

namespace codex_thread_source {

const QList<CodexThreadSource>& allCases()
{
    static const QList<CodexThreadSource> cases = {CodexThreadSource::recent, CodexThreadSource::pinned};
    return cases;
}

std::optional<CodexThreadSource> fromRawValue(QStringView text)
{
    return velmora::fromRawValue(std::type_identity<CodexThreadSource>{}, text);
}

} // namespace codex_thread_source

} // namespace velmora
