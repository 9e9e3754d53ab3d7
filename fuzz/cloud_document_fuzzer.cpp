// Feeds arbitrary bytes to the readers of the cloud document store's answers (a remote computer's
// status document, as a batch answer or a single document, and the completion receipts of a synced
// document) and checks: no crash or undefined behaviour; a refusal is an invalid response; the
// typed values of any object decode without crashing.

#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/relay/velmora_remote_computer_snapshot.h"
#include "VelmoraRelay/relay/velmora_sync_document.h"
#include "fuzz_support.h"

#include <boost/json.hpp>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 256 * 1024)
        return 0;
    const QByteArray body = fuzz::bytesOf(data + 1, size - 1);
    const bool singleDocument = data[0] & 1;
    const auto snapshot = VelmoraRemoteComputerSnapshot::parse(body, QStringLiteral("velmora-prod"),
                                                               QStringLiteral("t1"), singleDocument);
    if (!snapshot)
        fuzz::check(snapshot.error().kind == VelmoraRemoteComputerError::Kind::invalidResponse,
                    "a body refused as something else than an invalid response");
    else if (*snapshot)
        (void)(*snapshot)->presentedProviders();

    if (const auto parsed = json::parse(body); parsed && parsed->is_object()) {
        (void)VelmoraRemoteComputerSnapshot::decodeFields(parsed->as_object());
        (void)VelmoraRemoteComputerSnapshot::decodeTypedValue(*parsed);
    }

    if (const auto receipts = VelmoraCompletionReceipts::fromJsonData(body)) {
        for (const auto& [task, completed] : receipts->latestCompletions(1'700'000'000).asKeyValueRange())
            fuzz::check(completed >= 0, "a completion before 1970");
    }
    return 0;
}
