/*
 * Packs a list of arguments into one framed message and unpacks it from a buffer that may still be
 * filling. parse() keeps no state and starts at the header on each call, so the caller passes
 * everything received so far; no result with malformed false means more bytes are needed.
 */
#include "VelmoraRelay/app/startup/velmora_instance_message.h"

#include <QUrl>

namespace velmora::instance_message {

namespace {

const QByteArray kHeader = QByteArrayLiteral("velmora-open 1\n");

} // namespace

std::optional<QByteArray> encode(const QStringList& arguments)
{
    QByteArray message = kHeader;
    for (const QString& argument : arguments) {
        // Percent-encoding leaves no line feed in an argument.
        message += '+' + QUrl::toPercentEncoding(argument);
        message += '\n';
    }
    message += '\n';
    if (message.size() > kMessageLimit || arguments.size() > kArgumentLimit)
        return std::nullopt;
    return message;
}

std::optional<QStringList> parse(const QByteArray& buffer, bool& malformed)
{
    malformed = false;
    if (buffer.size() < kHeader.size()) {
        // A short buffer is acceptable while it is a prefix of the header: "velm" or nothing at
        // all waits, "velx" is malformed.
        malformed = !kHeader.startsWith(buffer);
        return std::nullopt;
    }
    if (!buffer.startsWith(kHeader)) {
        malformed = true;
        return std::nullopt;
    }
    QStringList arguments;
    qsizetype position = kHeader.size();
    while (true) {
        const qsizetype end = buffer.indexOf('\n', position);
        if (end < 0)
            return std::nullopt;
        const QByteArray line = buffer.mid(position, end - position);
        position = end + 1;
        if (line.isEmpty()) {
            // Nothing may follow the closing empty line.
            if (position != buffer.size()) {
                malformed = true;
                return std::nullopt;
            }
            return arguments;
        }
        if (arguments.size() >= kArgumentLimit) {
            malformed = true;
            return std::nullopt;
        }
        // The plus sign keeps an empty argument, sent as "+", distinct from the empty line that
        // closes the message.
        if (line[0] != '+') {
            malformed = true;
            return std::nullopt;
        }
        arguments.append(QUrl::fromPercentEncoding(line.mid(1)));
    }
}

} // namespace velmora::instance_message
