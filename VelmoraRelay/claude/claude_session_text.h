#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace velmora {

// Text rules that Claude Code's hook events and transcripts share.

// The session identifier with every Unicode scalar dropped that is not a letter, mark or digit
// (general categories L, M, N) or one of "-", "_", "."; cut to its first 121 characters. None when
// nothing is left.
std::optional<QString> sanitizedClaudeSessionID(QStringView text);

// The text's white-space-separated words joined by single spaces, without control and format
// characters, cut to its first 72 characters; none when nothing is left.
std::optional<QString> cleanedClaudeTitle(const std::optional<QString>& text);

// "Claude session" for no folder or the user's home folder, else the cleaned last path component
// of the standardised folder (or "Claude session" when that cleans to nothing).
QString claudeProjectTitle(const std::optional<QString>& workingDirectory);

} // namespace velmora
