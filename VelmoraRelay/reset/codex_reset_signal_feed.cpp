#include "VelmoraRelay/reset/codex_reset_signal_feed.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/checked_math.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/rfc3339.h"
#include "VelmoraRelay/platform/text_cuts.h"

#include <boost/json.hpp>

#include <algorithm>
#include <chrono>

namespace velmora {

namespace {

constexpr auto kFetchInterval = std::chrono::seconds(CodexResetSignalFeed::kFetchIntervalSeconds);

CodexResetFeedFailure failure(CodexResetFeedFailure::Kind kind, QString detail = {})
{
    return {kind, std::move(detail)};
}

const boost::json::value* member(const boost::json::object& object, std::string_view key)
{
    return object.if_contains(key);
}

QString fromJsonString(const boost::json::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The host of an "https://" link as written (QUrl would lower-case it): the authority without
// its user part and port.
QStringView writtenHost(QStringView link)
{
    constexpr QLatin1String prefix("https://");
    if (!link.startsWith(prefix))
        return {};
    QStringView authority = link.mid(prefix.size());
    const auto end = std::find_if(authority.begin(), authority.end(),
                                  [](QChar c) { return c == u'/' || c == u'?' || c == u'#'; });
    authority.truncate(end - authority.begin());
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);
    if (const qsizetype colon = authority.lastIndexOf(u':'); colon >= 0 && !authority.endsWith(u']'))
        authority.truncate(colon);
    return authority;
}

} // namespace

struct CodexResetSignalFeed::State {
    Source source;
    Loader load;
    const Clock& clock;
    std::optional<CodexResetSignalSnapshot> cached;
    // When the last fetch started: the wall time for the placeholder, the monotonic time for the
    // interval (a wall clock set back must neither stall the feed nor let it fetch more often).
    std::optional<qint64> lastAttemptEpochMilliseconds;
    std::optional<Clock::Monotonic> lastAttemptMonotonic;
    bool inFlight = false;
    QList<std::function<void(CodexResetSignalSnapshot)>> waiters;

    State(Source s, Loader l, const Clock& c) : source(std::move(s)), load(std::move(l)), clock(c) { }

    CodexResetSignalSnapshot current() const
    {
        const std::int64_t now = clock.nowEpochSeconds();
        if (cached) {
            if (saturatingSub(now, cached->fetchedAtEpochSeconds) <= kFetchIntervalSeconds)
                return *cached;
            CodexResetSignalSnapshot stale = *cached;
            stale.availability = CodexResetSignalAvailability::stale;
            stale.message = localizedText(u"Showing cached announcements because the unofficial feed is unavailable.");
            return stale;
        }
        CodexResetSignalSnapshot placeholder;
        // Whole seconds truncated toward zero, like every clock reading in the records.
        placeholder.fetchedAtEpochSeconds = lastAttemptEpochMilliseconds ? *lastAttemptEpochMilliseconds / 1000 : now;
        placeholder.availability = CodexResetSignalAvailability::unavailable;
        placeholder.sourceName = source.sourceName;
        placeholder.sourceURL = source.feedURL.toString(QUrl::FullyEncoded);
        // Stored as it stands; the views translate the states they show.
        placeholder.message = QStringLiteral("Reset announcement feed unavailable.");
        return placeholder;
    }
};

CodexResetSignalFeed::Source CodexResetSignalFeed::Source::forBaseURL(const QUrl& baseURL, QStringList acceptedLinkHosts)
{
    QUrl feedURL = baseURL.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    QString path = feedURL.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    feedURL.setPath(path + QStringLiteral("/api/resets"));
    return {feedURL, feedURL.host(), std::move(acceptedLinkHosts)};
}

QStringList CodexResetSignalFeed::Source::standardLinkHosts()
{
    return {QStringLiteral("x.com"), QStringLiteral("www.x.com"), QStringLiteral("twitter.com"),
            QStringLiteral("www.twitter.com")};
}

CodexResetSignalFeed::CodexResetSignalFeed(Source source, Loader load, const Clock& clock)
    : m_state(std::make_shared<State>(std::move(source), std::move(load), clock))
{
}

CodexResetSignalFeed::~CodexResetSignalFeed() = default;

const CodexResetSignalFeed::Source& CodexResetSignalFeed::source() const { return m_state->source; }

bool CodexResetSignalFeed::isFetching() const { return m_state->inFlight; }

CodexResetSignalSnapshot CodexResetSignalFeed::currentSnapshot() const { return m_state->current(); }

void CodexResetSignalFeed::refresh(std::function<void(CodexResetSignalSnapshot)> done)
{
    State& state = *m_state;
    if (state.inFlight) {
        state.waiters << std::move(done);
        return;
    }
    const Clock::Monotonic monotonicNow = state.clock.monotonic();
    if (state.lastAttemptMonotonic && monotonicNow - *state.lastAttemptMonotonic < kFetchInterval) {
        done(state.current());
        return;
    }
    state.lastAttemptMonotonic = monotonicNow;
    state.lastAttemptEpochMilliseconds = state.clock.nowEpochMilliseconds();
    state.inFlight = true;
    state.waiters << std::move(done);

    const std::weak_ptr<State> weak = m_state;
    state.load([weak](LoadResult body) {
        const auto self = weak.lock();
        if (!self || !self->inFlight)
            return;
        if (body) {
            // The time after the body has arrived.
            auto decoded = decode(*body, self->clock.nowEpochSeconds(), self->source);
            if (decoded)
                self->cached = std::move(*decoded);
        }
        self->inFlight = false;
        const auto waiters = std::exchange(self->waiters, {});
        const CodexResetSignalSnapshot snapshot = self->current();
        for (const auto& waiter : waiters) {
            if (waiter)
                waiter(snapshot);
        }
    });
}

Expected<CodexResetSignalSnapshot, CodexResetFeedFailure> CodexResetSignalFeed::decode(QByteArrayView body,
                                                                                      std::int64_t nowSeconds,
                                                                                      const Source& source)
{
    using Kind = CodexResetFeedFailure::Kind;
    if (body.size() > kBodyLimit)
        return unexpected(failure(Kind::tooLarge));
    const auto parsed = json::parse(body);
    if (!parsed)
        return unexpected(failure(Kind::unreadableJSON, parsed.error().message));
    const boost::json::object* root = parsed->if_object();
    const boost::json::value* events = root ? member(*root, "events") : nullptr;
    if (!events || !events->is_array())
        return unexpected(failure(Kind::invalidResponse, QStringLiteral("no events array")));

    QList<CodexResetAnnouncement> announcements;
    QSet<QString> seen;
    const boost::json::array& items = events->get_array();
    const std::size_t examined = std::min<std::size_t>(items.size(), kItemsExamined);
    for (std::size_t i = 0; i < examined; ++i) {
        if (auto a = parseAnnouncement(items[i], false, nowSeconds, seen, source.acceptedLinkHosts))
            announcements << std::move(*a);
    }
    if (const boost::json::value* scheduled = member(*root, "scheduled")) {
        if (auto a = parseAnnouncement(*scheduled, true, nowSeconds, seen, source.acceptedLinkHosts))
            announcements << std::move(*a);
    }
    std::stable_sort(announcements.begin(), announcements.end(),
                     [](const CodexResetAnnouncement& a, const CodexResetAnnouncement& b) {
                         return a.announcedAtEpochSeconds > b.announcedAtEpochSeconds;
                     });
    if (announcements.isEmpty())
        return unexpected(failure(Kind::invalidResponse, QStringLiteral("no valid item")));
    if (announcements.size() > kAnnouncementsKept)
        announcements.resize(kAnnouncementsKept);

    CodexResetSignalSnapshot snapshot;
    snapshot.announcements = std::move(announcements);
    snapshot.fetchedAtEpochSeconds = nowSeconds;
    snapshot.availability = CodexResetSignalAvailability::fresh;
    snapshot.sourceName = source.sourceName;
    snapshot.sourceURL = source.feedURL.toString(QUrl::FullyEncoded);
    snapshot.message = localizedText(u"Unofficial announcement feed; account availability may differ.");
    return snapshot;
}

std::optional<CodexResetAnnouncement> CodexResetSignalFeed::parseAnnouncement(const boost::json::value& item,
                                                                              bool isScheduled, std::int64_t nowSeconds,
                                                                              QSet<QString>& seenIDs,
                                                                              const QStringList& acceptedLinkHosts)
{
    const boost::json::object* object = item.if_object();
    if (!object)
        return std::nullopt;
    const auto id = cleanText(member(*object, "tweet_id"), kIdentityLength);
    if (!id)
        return std::nullopt;

    const boost::json::value* link = member(*object, "tweet_url");
    if (!link || !link->is_string())
        return std::nullopt;
    const QString linkText = fromJsonString(link->get_string());
    const QUrl url(linkText, QUrl::StrictMode);
    // The scheme and the host are compared as written: QUrl would lower-case "HTTPS" and "X.COM".
    const QStringView host = writtenHost(linkText);
    if (!url.isValid() || !linkText.startsWith(QLatin1String("https:")) || url.scheme() != QLatin1String("https")
        || url.host().isEmpty() || host.isEmpty() || url.host() != host || !acceptedLinkHosts.contains(host))
        return std::nullopt;

    const auto text = cleanText(member(*object, "text"), kTextLength);
    if (!text)
        return std::nullopt;
    const auto announcedAt = parseTime(member(*object, "announced_at"));
    if (!announcedAt || *announcedAt > saturatingAdd(nowSeconds, kFutureToleranceSeconds))
        return std::nullopt;
    if (seenIDs.contains(*id))
        return std::nullopt;
    std::optional<std::int64_t> scheduledFor;
    if (isScheduled) {
        scheduledFor = parseTime(member(*object, "scheduled_for"));
        if (!scheduledFor || *scheduledFor < *announcedAt)
            return std::nullopt;
    }
    seenIDs.insert(*id);

    CodexResetAnnouncement announcement;
    announcement.id = *id;
    announcement.sourceURL = url.toString(QUrl::FullyEncoded);
    announcement.text = *text;
    announcement.announcedAtEpochSeconds = *announcedAt;
    announcement.scheduledForEpochSeconds = scheduledFor;
    if (const boost::json::value* type = member(*object, "reset_type"); type && type->is_string())
        announcement.resetType = codex_reset_type::fromRawValue(fromJsonString(type->get_string()));
    return announcement;
}

std::optional<QString> CodexResetSignalFeed::cleanText(const boost::json::value* value, qsizetype maxLength)
{
    if (!value || !value->is_string())
        return std::nullopt;
    QString text = fromJsonString(value->get_string());
    // "&amp;" first, so that "&amp;lt;" ends as "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    // Every run of white space (any Unicode white space) becomes one space; the ends are trimmed.
    QString joined;
    joined.reserve(text.size());
    bool pendingSpace = false;
    for (const QChar c : std::as_const(text)) {
        if (c.isSpace()) {
            pendingSpace = !joined.isEmpty();
            continue;
        }
        if (pendingSpace)
            joined += QLatin1Char(' ');
        pendingSpace = false;
        joined += c;
    }
    if (joined.isEmpty())
        return std::nullopt;
    return prefixGraphemes(joined, maxLength);
}

std::optional<std::int64_t> CodexResetSignalFeed::parseTime(const boost::json::value* value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const auto time = parseRfc3339(std::string_view(value->get_string().data(), value->get_string().size()));
    // Seconds are floored; for times from 1970 on that is truncation.
    if (!time || time->epochSeconds < 0)
        return std::nullopt;
    return time->epochSeconds;
}

} // namespace velmora
