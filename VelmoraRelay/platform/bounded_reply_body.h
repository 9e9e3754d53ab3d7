#pragma once

// The body of a network reply, read as it arrives and never held beyond a limit. Each
// `readyRead` takes at most the bytes that still fit plus one, so the first chunk past the limit
// is seen at once, even when the peer then stalls: the reply is not left to run into its
// time-out. An announced "Content-Length" is the caller's to judge (it knows how to report it).

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <memory>

class QNetworkReply;

namespace velmora {

class BoundedReplyBody {
public:
    // Starts collecting `reply`'s body (connect before the event loop runs again). `overLimit` is
    // called once, on the reply's thread, as soon as more than `limit` bytes have arrived; the
    // reply is aborted right after it returns unless it was aborted already.
    BoundedReplyBody(QNetworkReply* reply, qsizetype limit, std::function<void()> overLimit = {});

    // Whether more than the limit arrived.
    bool isOversized() const;
    // Reads what is still buffered in the reply (call once it has finished) and gives the whole
    // body, or nothing when it is over the limit.
    QByteArray take(QNetworkReply* reply);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace velmora
