#pragma once

// The message a later start sends the running instance over the single-instance socket, UTF-8:
// the line "velmora-open 1", one line per argument ("+" and the argument percent-encoded), then
// an empty line. Nothing may follow the empty line. At most 64 KiB and 256 arguments.

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace velmora::instance_message {

inline constexpr qsizetype kMessageLimit = 64 * 1024;
inline constexpr qsizetype kArgumentLimit = 256;

// The message for these arguments; none when it would pass a limit.
std::optional<QByteArray> encode(const QStringList& arguments);

// The arguments of a complete message; none while it is incomplete or when it is malformed (then
// `malformed` is set). The caller bounds how much it reads.
std::optional<QStringList> parse(const QByteArray& buffer, bool& malformed);

} // namespace velmora::instance_message
