/*
 * Tracks one provider read at a time and converts the tracker's retained rate and per-pricing
 * state to and from JSON. A caller takes a token from beginRead, does the read itself and hands
 * the same token to finishRead, which accepts evidence only while that token is the current one.
 * Scope, attempt time, evidence and token share one mutex, and the getters return copies made
 * under it.
 */
#include "VelmoraRelay/work_value/codex_work_value_tracker.h"

#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/work_value/codex_work_value_coding.h"

#include <boost/json.hpp>

namespace velmora {

using work_value_coding::writable;

// ---- provider reader ----

CodexWorkValueProviderReader::CodexWorkValueProviderReader(QUrl home) : m_home(std::move(home)) {}

CodexWorkValueProviderReader::~CodexWorkValueProviderReader()
{
    std::shared_ptr<Cancellation> inFlight;
    {
        // The token is moved out under the lock but cancelled after the lock is released. The
        // mutex isn't recursive, so code run by the cancellation could otherwise deadlock if it
        // called back into this reader.
        std::lock_guard lock(m_lock);
        inFlight = std::exchange(m_inFlight, {});
    }
    if (inFlight)
        inFlight->cancel();
}

std::optional<QString> CodexWorkValueProviderReader::scope() const
{
    std::lock_guard lock(m_lock);
    return m_scope;
}

std::int64_t CodexWorkValueProviderReader::lastAttempt() const
{
    std::lock_guard lock(m_lock);
    return m_lastAttempt;
}

std::optional<CodexWorkValueSourceEvidence> CodexWorkValueProviderReader::cached() const
{
    std::lock_guard lock(m_lock);
    return m_cached;
}

std::shared_ptr<Cancellation> CodexWorkValueProviderReader::beginRead(std::optional<QString> scope, std::int64_t now)
{
    std::lock_guard lock(m_lock);
    // The refusal comes before any write, so a rejected call leaves the scope and attempt time of
    // the running read as they were.
    if (m_inFlight)
        return nullptr;
    m_inFlight = std::make_shared<Cancellation>();
    m_scope = std::move(scope);
    // Set at the start, so a read that later fails or is cancelled still counts as an attempt.
    m_lastAttempt = now;
    return m_inFlight;
}

void CodexWorkValueProviderReader::finishRead(const std::shared_ptr<Cancellation>& read,
                                              std::optional<CodexWorkValueSourceEvidence> evidence)
{
    std::lock_guard lock(m_lock);
    // Tokens are compared by identity: if read A has ended and B has begun, a late call with A
    // doesn't end B. The null test matters because a null token would equal the empty slot of an
    // idle reader and be dereferenced below.
    if (!read || read != m_inFlight)
        return;
    // The slot is freed whatever the outcome, since beginRead refuses new reads while it is
    // filled.
    m_inFlight.reset();
    // A read that was cancelled or brought no evidence leaves the earlier evidence in place.
    if (evidence && !read->isCancelled())
        m_cached = std::move(evidence);
}

bool CodexWorkValueProviderReader::isReading() const
{
    std::lock_guard lock(m_lock);
    return bool(m_inFlight);
}

// ---- tracker ----

CodexWorkValueTracker::CodexWorkValueTracker(QUrl codexHome, std::shared_ptr<CodexWorkValueProviderReader> providerReader,
                                             std::optional<QString> storePath, PublicRateCards publicRateCards)
    : reader(std::move(codexHome)), providerReader(std::move(providerReader)), storePath(std::move(storePath)),
      publicRateCards(std::move(publicRateCards))
{
}

CodexWorkValueTracker::RetainedRate CodexWorkValueTracker::RetainedRate::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    RetainedRate r;
    r.accountKey = o.required<QString>("accountKey");
    r.plan = o.required<QString>("plan");
    r.durationMinutes = o.required<std::int64_t>("durationMinutes");
    r.pricingVersion = o.required<QString>("pricingVersion");
    r.usdPerPoint = o.required<double>("usdPerPoint");
    // The one field read as optional, so a rate without a credits figure still loads.
    r.creditsPerPoint = o.optional<double>("creditsPerPoint");
    r.calibrationAt = o.required<std::int64_t>("calibrationAt");
    r.sourceResetAt = o.required<std::int64_t>("sourceResetAt");
    r.sampleCount = o.required<std::int64_t>("sampleCount");
    r.observedPoints = o.required<double>("observedPoints");
    return r;
}

boost::json::value CodexWorkValueTracker::RetainedRate::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("accountKey", accountKey);
    e.put("plan", plan);
    e.put("durationMinutes", durationMinutes);
    e.put("pricingVersion", pricingVersion);
    e.put("usdPerPoint", writable(usdPerPoint));
    e.putIfPresent("creditsPerPoint", writable(creditsPerPoint));
    e.put("calibrationAt", calibrationAt);
    e.put("sourceResetAt", sourceResetAt);
    e.put("sampleCount", sampleCount);
    e.put("observedPoints", writable(observedPoints));
    return e.take();
}

CodexWorkValueTracker::PublicState CodexWorkValueTracker::PublicState::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    PublicState s(o.required<QString>("pricingVersion"));
    s.calibration = o.required<CodexWorkValueCalibration>("calibration");
    // A pricing may have neither a valid snapshot nor a retained rate yet; its version and
    // calibration are still needed to load the state.
    s.lastValid = o.optional<CodexWorkValueSnapshot>("lastValid");
    s.retained = o.optional<RetainedRate>("retained");
    return s;
}

boost::json::value CodexWorkValueTracker::PublicState::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("pricingVersion", pricingVersion);
    e.put("calibration", calibration);
    e.putIfPresent("lastValid", lastValid);
    e.putIfPresent("retained", retained);
    return e.take();
}

} // namespace velmora
