// Feeds arbitrary bytes to the reader of the stored removal ledger and checks: no crash or
// undefined behaviour; and the ledger read, stored again, reads back as the same ledger.

#include "VelmoraRelay/worktrees/tidewarden_removal_ledger.h"
#include "fuzz_support.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto ledger = TidewardenRemovalLedger::decodeStored(fuzz::bytesOf(data, size));
    const auto stored = json::encodeJson(ledger);
    fuzz::check(stored.has_value(), "a read ledger that cannot be stored");
    fuzz::check(TidewardenRemovalLedger::decodeStored(*stored) == ledger, "the stored ledger reads back as another");
    return 0;
}
