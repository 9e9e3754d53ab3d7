#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>
#include <type_traits>

namespace velmora {

// Which Codex thread list a list of tasks came from.
enum class CodexThreadSource { recent, pinned };

// The case name ("recent", "pinned"); it is the JSON form.
QString rawValue(CodexThreadSource source);
// Exact, case-sensitive; any other text gives nothing.
std::optional<CodexThreadSource> fromRawValue(std::type_identity<CodexThreadSource>, QStringView text);
size_t qHash(CodexThreadSource source, size_t seed = 0) noexcept;

namespace codex_thread_source {

const QList<CodexThreadSource>& allCases();
std::optional<CodexThreadSource> fromRawValue(QStringView text);

} // namespace codex_thread_source

} // namespace velmora
