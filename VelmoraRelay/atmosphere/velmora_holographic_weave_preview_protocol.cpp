/*
 * Turns requests and replies into length-prefixed messages and back. encode() writes a tag and the
 * fields through QDataStream and framedMessage() puts the length in front; on the receiving side
 * MessageReader cuts the byte stream into payloads, which decodeRequest() and decodeReply() check
 * before they return anything. Field order and stream version must agree between an encoder and
 * its decoder, as nothing but the tag describes the layout.
 */
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_preview_protocol.h"

#include <QDataStream>
#include <QtEndian>

namespace velmora::holographic_weave_preview {

namespace {

constexpr quint32 kRequestTag = 0x56575251;       // "VWRQ"
constexpr quint32 kEffectRequestTag = 0x56545251; // "VTRQ"
constexpr quint32 kReplyTag = 0x56575250;   // "VWRP"
// A whole picture of the largest size and a little more.
constexpr qint64 kMaxMessage = qint64(kMaxSide) * kMaxSide * 4 + 64;

QByteArray framedMessage(const QByteArray& payload)
{
    QByteArray out(4, Qt::Uninitialized);
    // The length counts the payload alone: a weave request has five 4-byte integers, an 8-byte
    // ratio and a 1-byte flag, 29 bytes, and goes out as 33.
    qToBigEndian<quint32>(quint32(payload.size()), out.data());
    return out + payload;
}

bool validPictureSize(QSize size)
{
    // At 8192 by 8192 the pixels take 268435456 bytes, and the 24 bytes of fields before them fit
    // in the 64 that kMaxMessage adds.
    return size.width() > 0 && size.height() > 0 && size.width() <= kMaxSide && size.height() <= kMaxSide;
}

} // namespace

QByteArray encode(const Request& request)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    if (!request.effectID.isEmpty()) {
        out << kEffectRequestTag << request.previewID << request.generation << qint32(request.pixelSize.width())
            << qint32(request.pixelSize.height()) << request.effectID;
        return framedMessage(payload);
    }
    out << kRequestTag << request.previewID << request.generation << qint32(request.pixelSize.width())
        << qint32(request.pixelSize.height()) << double(request.devicePixelRatio) << request.showsContent;
    return framedMessage(payload);
}

QByteArray encode(const Reply& reply)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    // The format is not sent, so the pixels must be in the one decodeReply() assumes. A null image
    // goes out as 0 by 0 with no pixel array, which is how a failure is told.
    const QImage image = reply.image.isNull() ? QImage() : reply.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    out << kReplyTag << reply.previewID << reply.generation << qint32(image.width()) << qint32(image.height());
    if (!image.isNull()) {
        QByteArray pixels;
        pixels.reserve(qsizetype(image.width()) * image.height() * 4);
        // Copied row by row, because a scan line can be longer than the pixels it holds.
        for (int y = 0; y < image.height(); ++y)
            pixels.append(reinterpret_cast<const char*>(image.constScanLine(y)), qsizetype(image.width()) * 4);
        out << pixels;
    }
    return framedMessage(payload);
}

bool MessageReader::append(const QByteArray& bytes)
{
    // Once a length is wrong the next message boundary cannot be found, so the reader stays
    // broken.
    if (m_broken)
        return false;
    m_buffer.append(bytes);
    // Looks only at the length at the front of the buffer; next() checks those of the messages
    // behind it.
    if (m_buffer.size() >= 4 && qFromBigEndian<quint32>(m_buffer.constData()) > kMaxMessage)
        m_broken = true;
    return !m_broken;
}

std::optional<QByteArray> MessageReader::next()
{
    if (m_broken || m_buffer.size() < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    if (length > kMaxMessage) {
        m_broken = true;
        return std::nullopt;
    }
    // An incomplete message stays in the buffer untouched until append() brings the rest.
    if (m_buffer.size() - 4 < qsizetype(length))
        return std::nullopt;
    QByteArray payload = m_buffer.mid(4, length);
    m_buffer.remove(0, 4 + qsizetype(length));
    return payload;
}

std::optional<Request> decodeRequest(const QByteArray& payload)
{
    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 tag = 0;
    Request request;
    qint32 width = 0;
    qint32 height = 0;
    double ratio = 0;
    in >> tag;
    if (tag == kEffectRequestTag) {
        in >> request.previewID >> request.generation >> width >> height >> request.effectID;
        request.pixelSize = QSize(width, height);
        if (in.status() != QDataStream::Ok || !in.atEnd() || !validPictureSize(request.pixelSize)
            || request.effectID.isEmpty() || request.effectID.size() > kMaxEffectIDLength)
            return std::nullopt;
        return request;
    }
    in >> request.previewID >> request.generation >> width >> height >> ratio >> request.showsContent;
    request.pixelSize = QSize(width, height);
    request.devicePixelRatio = ratio;
    // An unknown tag was read as a weave request and is refused here. The ratio test is written as
    // a negated range so that NaN fails it too.
    if (in.status() != QDataStream::Ok || !in.atEnd() || tag != kRequestTag || !validPictureSize(request.pixelSize)
        || !(ratio >= 0.25 && ratio <= 16))
        return std::nullopt;
    return request;
}

std::optional<Reply> decodeReply(const QByteArray& payload)
{
    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 tag = 0;
    Reply reply;
    qint32 width = 0;
    qint32 height = 0;
    in >> tag >> reply.previewID >> reply.generation >> width >> height;
    if (in.status() != QDataStream::Ok || tag != kReplyTag)
        return std::nullopt;
    // Only 0 by 0 with nothing after it means a failure; 0 by 5 goes on to the size check and is
    // refused.
    if (width == 0 && height == 0)
        return in.atEnd() ? std::optional<Reply>(reply) : std::nullopt;
    if (!validPictureSize(QSize(width, height)))
        return std::nullopt;
    QByteArray pixels;
    in >> pixels;
    // The array must hold exactly the announced picture, or the row copies below would read past
    // its end.
    if (in.status() != QDataStream::Ok || !in.atEnd() || pixels.size() != qsizetype(width) * height * 4)
        return std::nullopt;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        memcpy(image.scanLine(y), pixels.constData() + qsizetype(y) * width * 4, size_t(width) * 4);
    reply.image = std::move(image);
    return reply;
}

} // namespace velmora::holographic_weave_preview
