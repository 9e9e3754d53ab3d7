#pragma once

// The independent implementation of the spoken-response formats (speech_peer.py on Debian's
// python3-cryptography), run as a child process, and a test-side opener of AES-GCM boxes and
// X25519 agreements for what that peer seals.

#include <QByteArray>
#include <QString>

#include <boost/json.hpp>

#include <optional>

namespace velmora::speech_test {

// Whether /usr/bin/python3 with the cryptography package can run the peer.
bool peerAvailable();
// Runs one request; the answer object (with "error" on the peer's refusal).
boost::json::object runPeer(const boost::json::object& request);

// AES-256-GCM opening of a combined box (nonce, ciphertext, tag); none when it fails.
std::optional<QByteArray> openCombined(const QByteArray& key, const QByteArray& box, const QByteArray& aad);
// X25519 of a raw private key with a raw public key.
std::optional<QByteArray> x25519(const QByteArray& privateKey, const QByteArray& publicKey);

QString text(const boost::json::value& value);

} // namespace velmora::speech_test

namespace velmora {
struct CodexSpeechRecipient;
}

namespace velmora::speech_test {

// A recipient device with a fresh X25519 identity; its raw private key through `privateKey`.
CodexSpeechRecipient makeRecipient(const QString& deviceID, QByteArray* privateKey = nullptr);

} // namespace velmora::speech_test
