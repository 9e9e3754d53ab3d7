#pragma once

// The one waiting publication per channel and the timing that spaces and backs off its sends.
// A newer publication replaces the waiting one (keeping its urgent and force-delivery flags), a
// failed send comes back at most three times unless a newer one took its place, any two sends are
// at least 5.1 s apart and two ordinary sends of one channel at least 15 s. The queue never reads
// a clock: every time is the caller's uptime in seconds. It is a plain value of the main thread.

#include "VelmoraRelay/relay/bridge_error.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace velmora {

template <class Value>
class VelmoraPublicationQueue {
public:
    enum class Channel { status };
    static constexpr std::array<Channel, 1> kChannels{Channel::status};

    static constexpr double kRequestSpacing = 5.1;
    static constexpr double kChannelSpacing = 15;
    static constexpr std::int64_t kMostFailures = 3;

    struct Entry {
        Channel channel = Channel::status;
        Value value;
        bool urgent = false;
        std::int64_t failures = 0;
        bool forceDelivery = false;
    };

    std::map<Channel, Entry> pending;
    std::map<Channel, double> lastAttempt;
    std::optional<double> lastRequest;
    double retryNotBefore = 0;

    void enqueue(Value value, bool urgent, bool forceDelivery)
    {
        const auto waiting = pending.find(Channel::status);
        const bool wasUrgent = waiting != pending.end() && waiting->second.urgent;
        const bool wasForced = waiting != pending.end() && waiting->second.forceDelivery;
        pending.insert_or_assign(Channel::status,
                                 Entry{Channel::status, std::move(value), urgent || wasUrgent, 0, forceDelivery || wasForced});
    }

    // Seconds until each waiting entry is due (0 when due now); empty when nothing waits.
    std::vector<double> waitTimes(double now) const
    {
        std::vector<double> times;
        for (const auto& [channel, entry] : pending)
            times.push_back(std::max(readyAt(entry) - now, 0.0));
        return times;
    }

    std::optional<Entry> next(double now)
    {
        for (const Channel channel : kChannels) {
            const auto found = pending.find(channel);
            if (found == pending.end() || now < readyAt(found->second))
                continue;
            Entry entry = std::move(found->second);
            pending.erase(found);
            lastAttempt[channel] = now;
            lastRequest = now;
            return entry;
        }
        return std::nullopt;
    }

    // Puts a failed entry back (or lets a newer waiting one inherit its force-delivery flag) and
    // holds every send back for `delay` seconds (0 to kLongestRetryAfterSeconds). False when the
    // entry has failed three times before: it is given up and nothing changes.
    bool requeueFailed(Entry entry, double now, double delay)
    {
        if (entry.failures >= kMostFailures)
            return false;
        const auto waiting = pending.find(entry.channel);
        if (waiting != pending.end()) {
            if (entry.forceDelivery)
                waiting->second.forceDelivery = true;
        } else {
            entry.urgent = false;
            entry.failures += 1;
            const Channel channel = entry.channel;
            pending.insert_or_assign(channel, std::move(entry));
        }
        if (!(delay > 0))
            delay = 0;
        retryNotBefore = std::max(retryNotBefore, now + std::min(delay, kLongestRetryAfterSeconds));
        return true;
    }

    // The seconds a rate-limit answer asks to wait (see publicationRetryAfter); nothing for any
    // other status.
    static std::optional<double> retryAfter(const RelayResponse& response, const QDateTime& now)
    {
        return publicationRetryAfter(response, now);
    }

    // When an entry may go: 5.1 s after the last send of any channel, 15 s after the last send of
    // its own channel unless it is urgent, and not before the failure hold.
    double readyAt(const Entry& entry) const
    {
        double base = lastRequest ? *lastRequest + kRequestSpacing : 0;
        if (!entry.urgent) {
            const auto attempt = lastAttempt.find(entry.channel);
            if (attempt != lastAttempt.end())
                base = std::max(base, attempt->second + kChannelSpacing);
        }
        return std::max({retryNotBefore, base, 0.0});
    }
};

} // namespace velmora
