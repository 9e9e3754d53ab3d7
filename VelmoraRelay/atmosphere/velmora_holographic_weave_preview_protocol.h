#pragma once

// What the program's still previews and their helper process (weave_preview/) say to each other
// over the socket pair the program hands the helper at its start. Each message is a 32-bit
// big-endian length followed by that many bytes of QDataStream. The program asks for a picture of
// a given size in pixels for one preview and one generation: the frozen holographic weave, or the
// still of one of the theme library's shader effects; the helper answers with that generation and
// the picture's pixels (or a failure). Both sides check what they read: a malformed message ends
// the conversation.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace velmora::holographic_weave_preview {

// The largest picture either side makes or accepts, in pixels a side.
inline constexpr int kMaxSide = 8192;
// The longest effect id a request carries.
inline constexpr int kMaxEffectIDLength = 128;

struct Request {
    quint32 previewID = 0;
    quint32 generation = 0;
    QSize pixelSize;
    qreal devicePixelRatio = 1;
    bool showsContent = false;
    // The theme library's effect to draw a still of; empty for the frozen weave.
    QString effectID;
};

struct Reply {
    quint32 previewID = 0;
    quint32 generation = 0;
    // Null when the helper could not draw the page.
    QImage image;
};

QByteArray encode(const Request& request);
QByteArray encode(const Reply& reply);

// Splits what arrives on the socket into messages.
class MessageReader {
public:
    // Appends received bytes; false once the stream is malformed (a length beyond any message).
    bool append(const QByteArray& bytes);
    // The next whole message's payload, if one has arrived.
    std::optional<QByteArray> next();

private:
    QByteArray m_buffer;
    bool m_broken = false;
};

std::optional<Request> decodeRequest(const QByteArray& payload);
std::optional<Reply> decodeReply(const QByteArray& payload);

} // namespace velmora::holographic_weave_preview
