// Feeds arbitrary bytes to the readers of the spoken-response documents and records that travel
// through the bridge (the plaintext document, the recipient and wrapped-key lists, the encrypted
// envelope) and checks: no crash or undefined behaviour; whatever decodes encodes again and
// decodes to the same record.

#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/relay/codex_speech_records.h"
#include "VelmoraRelay/speech/codex_speech_models.h"
#include "fuzz_support.h"

using namespace velmora;

namespace {

template <class T>
void roundTrip(const QByteArray& bytes)
{
    const auto decoded = json::decodeJson<T>(bytes);
    if (!decoded)
        return;
    const auto encoded = json::encodeJson(*decoded);
    fuzz::check(encoded.has_value(), "a decoded record that does not encode");
    const auto again = json::decodeJson<T>(*encoded);
    fuzz::check(again.has_value() && *again == *decoded, "a record that does not read back the same");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 256 * 1024)
        return 0;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    roundTrip<CodexSpeechDocument>(bytes);
    roundTrip<CodexSpeechRecipientList>(bytes);
    roundTrip<CodexSpeechWrappedKeyList>(bytes);
    roundTrip<CodexEncryptedSpeechEnvelope>(bytes);
    return 0;
}
