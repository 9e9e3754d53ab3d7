// Feeds arbitrary bytes, as one line of the Grok agent's output, to the readers of its answers and
// checks: no crash or undefined behaviour; a roster keeps its sessions newest first and every task
// made of them has a title; a billing reading has a period of positive length whose usage window
// stays within its bounds.

#include "VelmoraRelay/grok/grok_acp_client.h"
#include "VelmoraRelay/grok/grok_runtime_session.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/json.h"
#include "fuzz_support.h"

#include <boost/json.hpp>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 256 * 1024)
        return 0;
    const auto parsed = json::parse(fuzz::bytesOf(data, size));
    if (!parsed)
        return 0;
    static ManualClock clock;

    if (const auto sessions = grok_acp::parseSessions(*parsed, clock)) {
        for (qsizetype i = 1; i < sessions->size(); ++i)
            fuzz::check((*sessions)[i - 1].updatedAtEpochMilliseconds >= (*sessions)[i].updatedAtEpochMilliseconds,
                        "sessions not newest first");
        const QList<CodexTaskSnapshot> tasks = grok_acp::sessionTasks(*sessions);
        fuzz::check(tasks.size() == sessions->size(), "a task per session");
        for (const CodexTaskSnapshot& task : tasks)
            fuzz::check(!task.title.isEmpty() && !task.id.isEmpty(), "a task without title or id");
    }

    if (const auto billing = grok_acp::parseBilling(*parsed)) {
        fuzz::check(billing->periodEndEpochSeconds > billing->periodStartEpochSeconds, "a period without length");
        fuzz::check(billing->usedPercent >= 0 && billing->usedPercent <= 100, "usage outside 0...100 %");
        const CodexUsageSnapshot snapshot = billing->usageSnapshot(clock.nowEpochSeconds());
        fuzz::check(snapshot.windows.size() == 1, "not one window");
        const CodexUsageWindow& window = snapshot.windows[0];
        fuzz::check(window.usedFraction >= 0 && window.usedFraction <= 1, "used fraction outside 0...1");
        fuzz::check(window.durationMinutes.value_or(0) >= 1, "a window shorter than a minute");
    }

    if (parsed->is_object()) {
        if (const auto* error = parsed->as_object().if_contains("error"); error && error->is_object())
            fuzz::check(!GrokACPClient::errorMessage(error->as_object()).isEmpty(), "an error without a message");
    }
    return 0;
}
