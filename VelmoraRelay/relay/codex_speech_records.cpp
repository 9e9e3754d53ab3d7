/*
 * Maps the speech records field by field between structs and JSON objects, using the same keys in
 * both directions. The readers ask for every key as required, and the writers put every field,
 * defaults included. The two list types wrap their array in an object under a single key and leave
 * each element to the element type's own pair of functions. Key material and payloads pass through
 * as text, since sealing happens behind CodexSpeechSealing.
 */
#include "VelmoraRelay/relay/codex_speech_records.h"

namespace velmora {

CodexSpeechRecipient CodexSpeechRecipient::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    // The braces fill the members by position and all three are QString, so reordering the
    // struct's fields would swap values without a compile error; keep this order equal to the
    // declaration's.
    return {o.required<QString>("deviceID"), o.required<QString>("keyID"), o.required<QString>("publicKey")};
}

boost::json::value CodexSpeechRecipient::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("deviceID", deviceID).put("keyID", keyID).put("publicKey", publicKey);
    return e.take();
}

CodexSpeechRecipientList CodexSpeechRecipientList::fromJson(const json::Decoder& decoder)
{
    return {decoder.object().required<QList<CodexSpeechRecipient>>("recipients")};
}

boost::json::value CodexSpeechRecipientList::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("recipients", recipients);
    return e.take();
}

CodexSpeechWrappedKey CodexSpeechWrappedKey::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    CodexSpeechWrappedKey k;
    // The struct's default of 1 stands only for keys built in code; a decoded key carries the
    // number its JSON holds.
    k.version = o.required<int>("version");
    k.keyID = o.required<QString>("keyID");
    k.recipientDeviceID = o.required<QString>("recipientDeviceID");
    k.recipientKeyID = o.required<QString>("recipientKeyID");
    k.ephemeralPublicKey = o.required<QString>("ephemeralPublicKey");
    k.encryptedKey = o.required<QString>("encryptedKey");
    k.createdAtEpochSeconds = o.required<std::int64_t>("createdAtEpochSeconds");
    return k;
}

boost::json::value CodexSpeechWrappedKey::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    // A new field belongs here and in fromJson together: the defaulted operator== compares it, so
    // leaving it out of either one can make a reread key unequal to the one written.
    e.put("version", version)
        .put("keyID", keyID)
        .put("recipientDeviceID", recipientDeviceID)
        .put("recipientKeyID", recipientKeyID)
        .put("ephemeralPublicKey", ephemeralPublicKey)
        .put("encryptedKey", encryptedKey)
        .put("createdAtEpochSeconds", createdAtEpochSeconds);
    return e.take();
}

CodexSpeechWrappedKeyList CodexSpeechWrappedKeyList::fromJson(const json::Decoder& decoder)
{
    return {decoder.object().required<QList<CodexSpeechWrappedKey>>("keys")};
}

boost::json::value CodexSpeechWrappedKeyList::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("keys", keys);
    return e.take();
}

CodexEncryptedSpeechEnvelope CodexEncryptedSpeechEnvelope::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    CodexEncryptedSpeechEnvelope v;
    v.version = o.required<int>("version");
    v.keyID = o.required<QString>("keyID");
    v.threadID = o.required<QString>("threadID");
    v.responseID = o.required<QString>("responseID");
    v.encryptedPayload = o.required<QString>("encryptedPayload");
    v.createdAtEpochSeconds = o.required<std::int64_t>("createdAtEpochSeconds");
    // The expiry is an absolute time, not a lifetime: an envelope created at 1700000000 and sealed
    // for 30 days (2592000 seconds) holds 1702592000 here.
    v.expiresAtEpochSeconds = o.required<std::int64_t>("expiresAtEpochSeconds");
    return v;
}

boost::json::value CodexEncryptedSpeechEnvelope::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("version", version)
        .put("keyID", keyID)
        .put("threadID", threadID)
        .put("responseID", responseID)
        .put("encryptedPayload", encryptedPayload)
        .put("createdAtEpochSeconds", createdAtEpochSeconds)
        .put("expiresAtEpochSeconds", expiresAtEpochSeconds);
    return e.take();
}

} // namespace velmora
