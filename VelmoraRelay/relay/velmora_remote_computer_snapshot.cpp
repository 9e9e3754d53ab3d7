/*
 * Reads another computer's published state from a cloud document store and turns it into a state
 * to draw. readRemoteComputer drives the read: request builds it, send carries it,
 * remoteComputerStatusError judges the status and parse makes a snapshot of the body. A batch read
 * of the status and health documents goes first, and a read of the tenant document itself follows
 * when the batch yields nothing. parse reduces the store's typed values to plain JSON before
 * decoding the state. The snapshot keeps its times, so presentedState can judge its age against
 * the caller's clock without another read.
 */
#include "VelmoraRelay/relay/velmora_remote_computer_snapshot.h"

#include "VelmoraRelay/platform/device_context_digest.h"
#include "VelmoraRelay/relay/velmora_cloud_identity.h"

#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/json_transient_parse.h"
#include "VelmoraRelay/platform/rfc3339.h"

#include <QCoroTask>
#include <QRegularExpression>

#include <boost/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

namespace velmora {

namespace {

using RemoteError = VelmoraRemoteComputerError;
using RemoteErrorKind = RemoteError::Kind;
using Snapshot = VelmoraRemoteComputerSnapshot;

Unexpected<RemoteError> invalid(QString detail = {}) { return unexpected(RemoteError::of(RemoteErrorKind::invalidResponse, std::move(detail))); }

// The name carries no "v1/" because it serves both as part of a URL and as a resource name:
// request lists names built on it in the batch body, and parse compares the names in the answer
// with the same strings.
QString documentBase(const QString& project, const QString& tenant)
{
    return QStringLiteral("projects/") + project + QStringLiteral("/databases/(default)/documents/velmoraTenants/") + tenant;
}

bool isValidProject(const QString& project)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z][a-z0-9-]{4,62}$"));
    return pattern.match(project).hasMatch();
}

// Accepts the three number forms the JSON tree can hold, since the same quantity may arrive as an
// integer or as a double. Null, strings and an absent member (a null pointer) all give none.
// Integers beyond 2^53 may be rounded.
std::optional<double> numberOf(const boost::json::value* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_double())
        return value->as_double();
    if (value->is_int64())
        return double(value->as_int64());
    if (value->is_uint64())
        return double(value->as_uint64());
    return std::nullopt;
}

// The pointer refers into the object, so it must not be used after the object is changed, moved
// from or destroyed.
const boost::json::string* stringOf(const boost::json::object& object, std::string_view key)
{
    const boost::json::value* value = object.if_contains(key);
    return value && value->is_string() ? &value->as_string() : nullptr;
}

std::optional<std::int64_t> parseInt64(const boost::json::string& text)
{
    std::int64_t result = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin == end)
        return std::nullopt;
    // from_chars takes no leading white space or plus sign and reports values out of range in ec.
    // The check on ptr refuses trailing text: "42" gives 42, while "42a" stops at the "a" and
    // gives none.
    const auto [ptr, ec] = std::from_chars(begin, end, result);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return result;
}

// The headline used fraction of a usage snapshot: its first week allowance window, else the
// five-hour, month and today windows in turn, else its first quota window.
std::optional<double> headlineUsedFraction(const CodexUsageSnapshot& usage)
{
    // The horizon is the outer loop, so its order decides and not the order of the windows: with a
    // five-hour window listed before a week window, the week window is still the one returned.
    for (CodexUsageHorizon horizon : {CodexUsageHorizon::week, CodexUsageHorizon::fiveHour, CodexUsageHorizon::month,
                                      CodexUsageHorizon::today}) {
        for (const auto& window : usage.allowanceWindows) {
            if (window.horizon == horizon)
                return window.usedFraction;
        }
    }
    if (!usage.quotaWindows.isEmpty())
        return usage.quotaWindows.first().usedFraction;
    return std::nullopt;
}

// Marks a state's JSON form stale: the roster and every usage snapshot.
void markStale(boost::json::object& object)
{
    object["tasksAvailability"] = "stale";
    // Phases that claim something about the present moment cannot be upheld by an old state, so
    // they become "unknown"; other phases stay as they are. Elements of an unexpected form are
    // skipped instead of failing the whole state.
    const auto markTasks = [](boost::json::value* tasks) {
        if (!tasks || !tasks->is_array())
            return;
        for (boost::json::value& task : tasks->as_array()) {
            if (!task.is_object())
                continue;
            boost::json::value* phase = task.as_object().if_contains("phase");
            if (phase && phase->is_string()
                && (phase->as_string() == "thinking" || phase->as_string() == "requiresInput" || phase->as_string() == "error"))
                *phase = "unknown";
        }
    };
    // The roster can appear twice, at the top level and inside "agentActivity", and both copies
    // have to agree.
    markTasks(object.if_contains("tasks"));
    if (boost::json::value* activity = object.if_contains("agentActivity"); activity && activity->is_object())
        markTasks(activity->as_object().if_contains("tasks"));
    if (boost::json::value* usage = object.if_contains("usage"); usage && usage->is_object())
        usage->as_object()["availability"] = "stale";
    if (boost::json::value* byProvider = object.if_contains("usageByProvider"); byProvider && byProvider->is_object()) {
        for (auto& entry : byProvider->as_object()) {
            if (entry.value().is_object())
                entry.value().as_object()["availability"] = "stale";
        }
    }
}

} // namespace

Expected<VelmoraRemoteComputerRequest, RemoteError> Snapshot::request(const QUrl& storeBase, const QString& project,
                                                               const QString& tenant, const QString& idToken,
                                                               bool singleDocument)
{
    // These parts are put into the URL and the document names as they are, without escaping, so
    // their form is checked before anything is built from them.
    if (!isValidProject(project) || !isLowercaseHex64(tenant) || idToken.isEmpty())
        return invalid();
    const QString base = documentBase(project, tenant);
    VelmoraRemoteComputerRequest request;
    if (singleDocument) {
        // The single read fetches the tenant document itself, the parent of the "sync" documents
        // that the batch names. parse must be given the same singleDocument value, because the two
        // answers have different shapes.
        request.url = documentStoreURL(storeBase, QStringLiteral("v1/") + base);
        request.method = "GET";
    } else {
        request.url = documentStoreURL(storeBase, QStringLiteral("v1/projects/") + project
                                                + QStringLiteral("/databases/(default)/documents:batchGet"));
        request.method = "POST";
        boost::json::array documents;
        documents.push_back(json::makeString(base + QStringLiteral("/sync/status")));
        documents.push_back(json::makeString(base + QStringLiteral("/sync/health")));
        boost::json::object body;
        body["documents"] = std::move(documents);
        auto bytes = json::write(body);
        if (!bytes)
            return invalid();
        request.body = *bytes;
    }
    // A base without a scheme would give a relative URL, which cannot be sent, so it is refused
    // here.
    if (!request.url.isValid() || request.url.scheme().isEmpty())
        return invalid();
    request.headers.append(std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + idToken.toUtf8()));
    request.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    return request;
}

namespace {

// Replaces a typed value by its plain value where it stands, moving its parts instead of copying
// them: a parsed answer is decoded in the same pass that walks it.
Expected<void, RemoteError> decodeInPlace(boost::json::value& typed)
{
    // A typed value is an object with exactly one member whose key names the type, such as
    // {"integerValue": "42"}. On failure the siblings decoded earlier are already plain, so the
    // caller has to discard the tree and not decode it again.
    if (!typed.is_object() || typed.as_object().size() != 1)
        return invalid();
    boost::json::key_value_pair& member = *typed.as_object().begin();
    const std::string_view key = member.key();
    boost::json::value& value = member.value();
    if (key == "nullValue") {
        typed = nullptr;
        return {};
    }
    if ((key == "stringValue" && value.is_string()) || (key == "booleanValue" && value.is_bool())) {
        // The value lives inside typed, so its content goes to a local first; the assignment then
        // replaces the object that held it. The map and array cases below do the same.
        boost::json::value plain = std::move(value);
        typed = std::move(plain);
        return {};
    }
    // The store sends 64-bit integers as strings: {"integerValue": "42"} becomes the number 42. A
    // string that does not parse matches none of the later cases and ends at the final refusal.
    if (key == "integerValue" && value.is_string()) {
        if (auto number = parseInt64(value.as_string())) {
            typed = *number;
            return {};
        }
    }
    if (key == "doubleValue") {
        // A whole number is taken here too, because a double such as 3 may be written without a
        // fraction. A string, such as "NaN", is not a number for numberOf and is refused.
        if (auto number = numberOf(&value); number && std::isfinite(*number)) {
            typed = *number;
            return {};
        }
    }
    if (key == "timestampValue" && value.is_string()) {
        if (auto moment = parseRfc3339(std::string_view(value.as_string()))) {
            // Seconds and nanoseconds are joined into one double: 1970-01-01T00:00:01.5Z has 1
            // second and 500000000 nanoseconds and gives 1.5. Times from timestamp fields can then
            // be read by numberOf like plain numbers.
            typed = double(moment->epochSeconds) + double(moment->nanoseconds) / 1e9;
            return {};
        }
    }
    if (key == "mapValue" && value.is_object()) {
        boost::json::value* fields = value.as_object().if_contains("fields");
        if (!fields || !fields->is_object()) {
            // An empty map may come without "fields", which is an empty object and not an error.
            // Building it on typed's own storage lets the assignment move it instead of copying
            // between memory resources.
            typed = boost::json::object(typed.storage());
            return {};
        }
        for (boost::json::key_value_pair& entry : fields->as_object()) {
            // Members are decoded depth first, so by the time the map is moved out everything
            // below it is plain. The first bad member fails the whole map.
            if (auto decoded = decodeInPlace(entry.value()); !decoded)
                return decoded;
        }
        boost::json::value plain = std::move(*fields);
        typed = std::move(plain);
        return {};
    }
    if (key == "arrayValue" && value.is_object()) {
        boost::json::value* values = value.as_object().if_contains("values");
        if (!values || !values->is_array()) {
            // As with maps, an array without "values" is an empty array.
            typed = boost::json::array(typed.storage());
            return {};
        }
        for (boost::json::value& element : values->as_array()) {
            if (auto decoded = decodeInPlace(element); !decoded)
                return decoded;
        }
        boost::json::value plain = std::move(*values);
        typed = std::move(plain);
        return {};
    }
    return invalid();
}

// A store document's "fields", decoded where they stand and moved out of the document.
Expected<boost::json::object, RemoteError> takeFields(boost::json::object& document)
{
    boost::json::value* fields = document.if_contains("fields");
    if (!fields || !fields->is_object())
        return boost::json::object();
    for (boost::json::key_value_pair& entry : fields->as_object()) {
        if (auto decoded = decodeInPlace(entry.value()); !decoded)
            return unexpected(decoded.error());
    }
    return std::move(fields->as_object());
}

} // namespace

Expected<boost::json::value, RemoteError> Snapshot::decodeTypedValue(const boost::json::value& typed)
{
    // The decoding works in place, so it runs on a copy and the caller's value stays untouched
    // even when it fails.
    boost::json::value plain = typed;
    if (auto decoded = decodeInPlace(plain); !decoded)
        return unexpected(decoded.error());
    return plain;
}

Expected<boost::json::object, RemoteError> Snapshot::decodeFields(const boost::json::object& document)
{
    boost::json::object copy = document;
    return takeFields(copy);
}

Expected<std::optional<Snapshot>, RemoteError> Snapshot::parse(const QByteArray& body, const QString& project,
                                                        const QString& tenant, bool singleDocument)
{
    // The size is checked before parsing so that an oversized body never costs the memory of a
    // tree.
    if (body.size() > kMaximumBodyBytes)
        return invalid(QStringLiteral("The answer is larger than 3 MiB"));
    // The tree lives only until the state is decoded from it.
    auto parsed = json::parseTransient(body);
    if (!parsed)
        return invalid(parsed.error().message);
    const std::string base = documentBase(project, tenant).toStdString();
    const std::string statusName = base + "/sync/status";
    const std::string healthName = base + "/sync/health";

    // Declared after parsed on purpose: objects moved out of the tree keep using its memory
    // resource, and locals are destroyed in reverse order, so these go first. An unset value means
    // the document was missing, which differs from one that is present but empty.
    std::optional<boost::json::object> status;
    std::optional<boost::json::object> health;
    if (singleDocument) {
        if (!parsed->is_object())
            return invalid();
        const boost::json::string* name = stringOf(parsed->as_object(), "name");
        // The answer must name the very document that was asked for; otherwise another tenant's
        // state could be shown as this one's.
        if (!name || *name != base)
            return invalid();
        auto fields = takeFields(parsed->as_object());
        if (!fields)
            return unexpected(fields.error());
        status = std::move(*fields);
    } else {
        // The store answers a batch with one element for each requested document, found or
        // missing, so two requested names must give two elements.
        if (!parsed->is_array() || parsed->as_array().size() != 2)
            return invalid();
        std::vector<std::string> seen;
        for (boost::json::value& element : parsed->as_array()) {
            if (!element.is_object())
                return invalid();
            boost::json::object& entry = element.as_object();
            // An element holds either "found" with the document or "missing" with just its name.
            // Both forms yield a name to check.
            boost::json::value* found = entry.if_contains("found");
            const boost::json::string* name = nullptr;
            if (found && found->is_object())
                name = stringOf(found->as_object(), "name");
            else
                name = stringOf(entry, "missing");
            if (!name)
                return invalid();
            const std::string text(name->data(), name->size());
            // The elements may come in either order, so they are matched by name. With two
            // elements, two permitted names and no repeats, each document is accounted for exactly
            // once.
            if ((text != statusName && text != healthName) || std::find(seen.begin(), seen.end(), text) != seen.end())
                return invalid();
            seen.push_back(text);
            // A missing document has passed the name check but leaves its optional unset.
            if (!(found && found->is_object()))
                continue;
            auto fields = takeFields(found->as_object());
            if (!fields)
                return unexpected(fields.error());
            (text == statusName ? status : health) = std::move(*fields);
        }
    }

    // A missing status or "latestState" is a valid answer with nothing to show, not an error. In
    // readRemoteComputer this empty result after the batch leads to the single read.
    if (!status)
        return std::optional<Snapshot>();
    const boost::json::value* latest = status->if_contains("latestState");
    if (!latest || !latest->is_object())
        return std::optional<Snapshot>();
    auto state = json::decodeValue<VelmoraContentState>(*latest);
    if (!state)
        return invalid(state.error().description());

    Snapshot snapshot;
    snapshot.state = std::move(*state);
    snapshot.observedAt = double(snapshot.state.generatedAtEpochSeconds);
    // The lifetime falls back to 90 s after generation, the same span after which presentedState
    // calls a snapshot old: a state generated at 1000 without "expiresAt" expires at 1090.
    snapshot.expiresAt = numberOf(status->if_contains("expiresAt")).value_or(snapshot.observedAt + 90);

    if (health) {
        const boost::json::string* digest = stringOf(*status, "latestStateDigest");
        const boost::json::string* healthDigest = stringOf(*health, "stateDigest");
        const std::optional<double> generated = numberOf(health->if_contains("generatedAtEpochSeconds"));
        const std::optional<double> expires = numberOf(health->if_contains("expiresAt"));
        // The health document is written separately and may belong to a different state. It counts
        // only when both digests are present and equal and both of its times are numbers;
        // otherwise the values taken from the status document stay.
        if (digest && healthDigest && *digest == *healthDigest && generated && expires) {
            QMap<QString, std::int64_t> observations;
            if (const boost::json::value* map = health->if_contains("observations"); map && map->is_object()) {
                for (const auto& entry : map->as_object()) {
                    const std::optional<double> value = numberOf(&entry.value());
                    // Converting a double outside the 64-bit range to an integer is undefined, so
                    // values are bounded first; 9.2e18 lies just below 2^63, about 9.22e18.
                    // Observations that fail the test are left out and the others still count.
                    if (value && std::isfinite(*value) && std::abs(*value) < 9.2e18)
                        observations.insert(QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size())),
                                            std::int64_t(*value));
                }
            }
            const std::int64_t generatedAt = std::isfinite(*generated) && std::abs(*generated) < 9.2e18
                ? std::int64_t(*generated) : snapshot.state.generatedAtEpochSeconds;
            // The usage is derived again with the health document's observations and time. The
            // times below are replaced together, so age and expiry come from the same document;
            // observedAt keeps a fraction that generatedAt drops: 1000.7 against 1000.
            snapshot.state = snapshot.state.decodeUsage(observations, generatedAt);
            snapshot.observedAt = *generated;
            snapshot.expiresAt = *expires;
        }
    }
    return std::optional<Snapshot>(std::move(snapshot));
}

VelmoraContentState Snapshot::presentedState(AgentProvider provider, double now, bool forceStale) const
{
    VelmoraContentState result = state.displayUsage(provider, std::int64_t(std::floor(now)));
    // With observedAt at 1000, a snapshot turns stale at 1090 by age, and is also stale before
    // 700, since a time more than 300 s ahead suggests that the clocks disagree. Expiry can come
    // sooner than 90 s. The negated comparisons make a zero or NaN time count as stale.
    const bool stale = !(observedAt > 0) || observedAt - now > 300 || now - observedAt >= 90 || !(expiresAt > now)
        || forceStale;
    if (stale) {
        // markStale works on the JSON form, so the state is encoded, marked and decoded again.
        auto encoded = result.encoded();
        if (encoded && encoded->is_object()) {
            boost::json::value marked = *encoded;
            markStale(marked.as_object());
            auto decoded = json::decodeValue<VelmoraContentState>(marked);
            if (decoded) {
                VelmoraContentState restamped = std::move(*decoded);
                // The decoded state is a new object, so these two settings are carried over from
                // the state it replaces.
                restamped.usesCompactTaskEncoding = result.usesCompactTaskEncoding;
                restamped.activityQuotaLabelLimit = result.activityQuotaLabelLimit;
                result = std::move(restamped);
            }
        }
    }
    // Set after the stale branch, because that branch may replace the whole result.
    result.presentationEpochSeconds = std::int64_t(std::trunc(now));
    result.minimumPresentationEpochSeconds.reset();
    return result;
}

QList<AgentProvider> Snapshot::presentedProviders() const
{
    QList<AgentProvider> result;
    // An explicit list settles the matter, even when it is empty: the guesses from tasks and usage
    // below are not consulted. Walking allCases keeps the provider order and drops identifiers
    // that match no known provider.
    if (state.enabledProviderIDs) {
        for (AgentProvider provider : agent_provider::allCases()) {
            if (state.enabledProviderIDs->contains(rawValue(provider)))
                result.append(provider);
        }
        return result;
    }
    // The roster is taken as of the state's own generation time, not the present, so the providers
    // do not change merely because the snapshot ages.
    const QList<CodexTaskSnapshot> tasks = state.presentedRosterTasks(state.generatedAtEpochSeconds);
    for (AgentProvider provider : agent_provider::allCases()) {
        bool shown = std::any_of(tasks.begin(), tasks.end(), [&](const CodexTaskSnapshot& t) { return t.provider == provider; });
        // For codex the presence of usage is enough, whatever its availability or fraction. Other
        // providers have to pass the checks below.
        if (!shown && provider == AgentProvider::codex && state.usage)
            shown = true;
        if (!shown) {
            std::optional<CodexUsageSnapshot> usage;
            if (state.usage && state.selectedUsageProvider == provider)
                usage = state.usage;
            else if (state.usageByProvider)
                usage = state.usageByProvider->value(rawValue(provider));
            // Without tasks, a provider is shown when its usage is current or stale and its
            // headline fraction is finite and within 0 to 1. A fraction of 0 still shows it, while
            // 1.2 does not.
            if (usage
                && (usage->availability == CodexUsageAvailability::current || usage->availability == CodexUsageAvailability::stale)) {
                const std::optional<double> fraction = headlineUsedFraction(*usage);
                shown = fraction && std::isfinite(*fraction) && *fraction >= 0 && *fraction <= 1;
            }
        }
        if (shown)
            result.append(provider);
    }
    return result;
}

bool idTokenIsFresh(const QString& token, double now)
{
    const std::optional<boost::json::object> claims = jsonWebTokenClaims(token);
    if (!claims)
        return false;
    const std::optional<double> exp = numberOf(claims->if_contains("exp"));
    // The comparison is strict: at 1000 a token expiring at 1060 is not fresh, while one expiring
    // at 1061 is. The margin leaves time for the request to finish before the token runs out.
    // Unreadable claims or a missing "exp" count as not fresh.
    return exp && now + 60 < *exp;
}

std::optional<RemoteError> remoteComputerStatusError(int status, const std::optional<QByteArray>& retryAfter)
{
    // 404 is no error here because readRemoteComputer handles it: it leads to the single read or
    // to an empty result.
    if (status == 200 || status == 404)
        return std::nullopt;
    if (status == 401 || status == 403)
        return RemoteError::of(RemoteErrorKind::accessDenied);
    if (status == 429 || status == 503) {
        // Only the delta-seconds form counts (one or more ASCII digits, nothing around them): an
        // HTTP date, a sign, a fraction, an exponent or surrounding white space gives 60.
        double seconds = 60;
        // all_of is true for an empty range, so an empty header is ruled out separately and keeps
        // the default of 60.
        if (retryAfter && !retryAfter->isEmpty()
            && std::all_of(retryAfter->begin(), retryAfter->end(), [](char c) { return c >= '0' && c <= '9'; })) {
            // Past the upper limit the exact value no longer matters, however many digits follow.
            seconds = 0;
            // "120" runs through 1, 12 and 120 and gives 120 s. "7" is raised to 30 by the clamp,
            // and "99999" stops at 999 and is lowered to 300.
            for (const char digit : *retryAfter) {
                seconds = seconds * 10 + (digit - '0');
                if (seconds > 300)
                    break;
            }
        }
        return RemoteError::retryAfter(std::clamp(seconds, 30.0, 300.0));
    }
    return RemoteError::of(RemoteErrorKind::unavailable);
}

namespace {

// Translates transport failures into this file's errors: an oversized body is an invalid answer,
// and every other failure means the store is unavailable. An HTTP error status is still an answer
// here and is judged by the caller.
QCoro::Task<Expected<VelmoraDocumentStoreAnswer, RemoteError>> send(VelmoraRemoteComputerRequest request,
                                                              std::optional<QSslConfiguration> tls)
{
    auto sending = sendDocumentStoreRequest(std::move(request), std::move(tls));
    auto answer = co_await std::move(sending);
    if (answer)
        co_return std::move(*answer);
    if (answer.error().kind == VelmoraDocumentStoreFailure::Kind::oversized)
        co_return invalid(answer.error().detail);
    co_return unexpected(RemoteError::of(RemoteErrorKind::unavailable, answer.error().detail));
}

} // namespace

QCoro::Task<Expected<std::optional<Snapshot>, RemoteError>> readRemoteComputer(QString project, QString tenant, QString idToken,
                                                                         VelmoraRemoteComputerReadOptions options)
{
    // The first pass is the batch read and the second the single read. The second follows a 404 or
    // an empty snapshot; any error ends the read at once, so a refused token or a retry delay does
    // not trigger another request.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool single = attempt == 1;
        auto request = Snapshot::request(options.storeBase, project, tenant, idToken, single);
        if (!request)
            co_return unexpected(request.error());
        auto sending = send(std::move(*request), options.tls);
        auto answer = co_await std::move(sending);
        if (!answer)
            co_return unexpected(answer.error());
        if (auto failure = remoteComputerStatusError(answer->status, answer->retryAfter))
            co_return unexpected(*failure);
        if (answer->status == 404)
            continue;
        auto snapshot = Snapshot::parse(answer->body, project, tenant, single);
        if (!snapshot)
            co_return unexpected(snapshot.error());
        // After the single read an empty snapshot is final and is returned as it is.
        if (*snapshot || single)
            co_return std::move(*snapshot);
    }
    // Reached when the single read also answers 404: the tenant has nothing stored, which is an
    // empty result and not an error.
    co_return std::optional<Snapshot>();
}

} // namespace velmora
