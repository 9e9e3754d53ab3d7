#pragma once

// The records the bridge's speech requests carry, and the sealing the speech library provides.
// The plaintext spoken-response document belongs to the speech library; the publisher only hands
// it on to the sealing.

#include "VelmoraRelay/relay/velmora_sync_document.h"

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>

namespace velmora {

struct CodexSpeechDocument;

struct CodexSpeechRecipient {
    QString deviceID;
    QString keyID;
    QString publicKey;
    bool operator==(const CodexSpeechRecipient&) const = default;
    static CodexSpeechRecipient fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

struct CodexSpeechRecipientList {
    QList<CodexSpeechRecipient> recipients;
    bool operator==(const CodexSpeechRecipientList&) const = default;
    static CodexSpeechRecipientList fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

struct CodexSpeechWrappedKey {
    int version = 1;
    QString keyID;
    QString recipientDeviceID;
    QString recipientKeyID;
    QString ephemeralPublicKey;
    QString encryptedKey;
    std::int64_t createdAtEpochSeconds = 0;
    bool operator==(const CodexSpeechWrappedKey&) const = default;
    static CodexSpeechWrappedKey fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

struct CodexSpeechWrappedKeyList {
    QList<CodexSpeechWrappedKey> keys;
    bool operator==(const CodexSpeechWrappedKeyList&) const = default;
    static CodexSpeechWrappedKeyList fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

struct CodexEncryptedSpeechEnvelope {
    int version = 3;
    QString keyID;
    QString threadID;
    QString responseID;
    QString encryptedPayload;
    std::int64_t createdAtEpochSeconds = 0;
    std::int64_t expiresAtEpochSeconds = 0;
    bool operator==(const CodexEncryptedSpeechEnvelope&) const = default;
    static CodexEncryptedSpeechEnvelope fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

// What the speech library provides to the publisher.
class CodexSpeechSealing {
public:
    virtual ~CodexSpeechSealing() = default;
    // https, a host, and no user, password, query or fragment. Every speech request carries the
    // device credential and is sent only to such a base URL.
    virtual bool isTrustedEndpoint(const QUrl& url) const = 0;
    // The envelope of the document under the content key, created at `createdAtEpochSeconds` and
    // expiring `ttlSeconds` later; the failure's text otherwise.
    virtual Expected<CodexEncryptedSpeechEnvelope, QString> seal(const CodexSpeechDocument& document,
                                                                 const QByteArray& key,
                                                                 std::int64_t createdAtEpochSeconds,
                                                                 std::int64_t ttlSeconds) const = 0;
};

} // namespace velmora
