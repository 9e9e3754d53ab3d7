#include "VelmoraRelay/relay/velmora_document_poll_feed.h"

#include "VelmoraRelay/relay/shared_outcome.h"
#include "VelmoraRelay/relay/velmora_document_store_request.h"
#include "VelmoraRelay/relay/velmora_remote_computer_snapshot.h"

#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/main_thread.h"
#include "VelmoraRelay/platform/scheduler.h"

#include <QCoroTask>

#include <boost/json.hpp>

#include <algorithm>
#include <map>
#include <vector>

namespace velmora {

namespace {

using Error = VelmoraFirestoreSyncError;

// What a listener last saw of its document: its update time and its fields as written.
struct Seen {
    std::optional<QString> updateTime;
    std::optional<QByteArray> content;
    bool operator==(const Seen&) const = default;
};

struct ListenerEntry {
    QString path;
    VelmoraDocumentFeed::Callback callback;
    std::optional<Seen> seen;
};

// One document of a batch answer.
struct Answered {
    std::optional<QString> updateTime;
    // The converted fields; nothing for a missing document.
    std::optional<boost::json::object> fields;
    bool unreadable = false;
};

QString text(const boost::json::string& value) { return QString::fromUtf8(value.data(), qsizetype(value.size())); }

} // namespace

struct VelmoraDocumentPollFeed::State {
    Configuration configuration;
    std::map<int, ListenerEntry> listeners;
    int nextHandle = 1;
    // A new loop starts with a new generation; an older loop ends when it sees it.
    std::uint64_t generation = 0;
    bool running = false;
    // Set when a read is wanted before the next wait ends (a listener joined, a refresh).
    bool pollRequested = false;
    int unchangedPolls = 0;
    std::shared_ptr<Cancellation> wake;
    std::shared_ptr<Cancellation> inFlight;

    Scheduler& scheduler() const
    {
        return configuration.scheduler ? *configuration.scheduler : SystemScheduler::shared();
    }
    QString documentsRoot() const
    {
        return QStringLiteral("projects/") + configuration.projectID + QStringLiteral("/databases/(default)/documents");
    }

    void stop()
    {
        ++generation;
        running = false;
        if (wake)
            wake->cancel();
        if (inFlight)
            inFlight->cancel();
        wake.reset();
        inFlight.reset();
    }

    // Ends the listeners (each is gone before it is told) and stops reading when none is left.
    void endListeners(const std::vector<int>& handles, const Error& error)
    {
        std::vector<Callback> told;
        for (int handle : handles) {
            const auto it = listeners.find(handle);
            if (it == listeners.end())
                continue;
            told.push_back(std::move(it->second.callback));
            listeners.erase(it);
        }
        if (listeners.empty())
            stop();
        for (const Callback& callback : told) {
            if (callback)
                callback(Event(unexpected(error)));
        }
    }
};

namespace {

using State = VelmoraDocumentPollFeed::State;

// The batch answer by document name; nothing when it is malformed or leaves a document out.
std::optional<std::map<QString, Answered>> parseBatch(const QByteArray& body, const std::vector<QString>& names)
{
    auto parsed = json::parse(body);
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    std::map<QString, Answered> answered;
    for (const boost::json::value& element : parsed->as_array()) {
        if (!element.is_object())
            return std::nullopt;
        const boost::json::object& entry = element.as_object();
        const boost::json::value* found = entry.if_contains("found");
        const boost::json::value* missing = entry.if_contains("missing");
        Answered one;
        QString name;
        if (found && found->is_object()) {
            const boost::json::object& document = found->as_object();
            const boost::json::value* documentName = document.if_contains("name");
            const boost::json::value* updateTime = document.if_contains("updateTime");
            if (!documentName || !documentName->is_string() || !updateTime || !updateTime->is_string())
                return std::nullopt;
            name = text(documentName->as_string());
            one.updateTime = text(updateTime->as_string());
            auto fields = VelmoraRemoteComputerSnapshot::decodeFields(document);
            if (fields)
                one.fields = std::move(*fields);
            else
                one.unreadable = true;
        } else if (missing && missing->is_string()) {
            name = text(missing->as_string());
        } else {
            return std::nullopt;
        }
        if (std::find(names.begin(), names.end(), name) == names.end() || answered.count(name))
            return std::nullopt;
        answered.emplace(name, std::move(one));
    }
    if (answered.size() != names.size())
        return std::nullopt;
    return answered;
}

// One batch read for the listeners there are now; gives the wait before the next one.
QCoro::Task<std::chrono::milliseconds> pollOnce(std::shared_ptr<State> state, std::uint64_t generation)
{
    const VelmoraDocumentPollSettings settings = state->configuration.settings;
    std::vector<int> handles;
    std::vector<QString> names;
    const QString root = state->documentsRoot();
    for (const auto& [handle, listener] : state->listeners) {
        handles.push_back(handle);
        const QString name = root + u'/' + listener.path;
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    if (handles.empty())
        co_return settings.interval;

    if (!state->configuration.token)
        co_return settings.interval;
    auto asking = state->configuration.token();
    auto token = co_await std::move(asking);
    if (state->generation != generation)
        co_return settings.interval;
    // Without a token there is nothing to read with; the identity client's own listeners tell
    // the listener's owner when the user went away.
    if (!token || token->token.isEmpty())
        co_return settings.interval;

    VelmoraDocumentStoreRequest request;
    request.url = documentStoreURL(state->configuration.endpoint,
                                   QStringLiteral("v1/") + root + QStringLiteral(":batchGet"));
    request.method = "POST";
    request.timeout = settings.requestTimeout;
    request.allowsPlainLoopback = state->configuration.allowsPlainLoopback;
    boost::json::array documents;
    for (const QString& name : names)
        documents.push_back(json::makeString(name));
    boost::json::object body;
    body["documents"] = std::move(documents);
    request.body = json::write(body).value_or(QByteArray());
    request.headers.append(std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + token->token.reveal().toUtf8()));
    request.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));

    auto cancellation = std::make_shared<Cancellation>();
    state->inFlight = cancellation;
    auto sending = sendDocumentStoreRequest(std::move(request), state->configuration.tls, cancellation);
    auto answer = co_await std::move(sending);
    if (state->generation != generation)
        co_return settings.interval;
    state->inFlight.reset();

    if (!answer) {
        switch (answer.error().kind) {
        case VelmoraDocumentStoreFailure::Kind::notSecure:
        case VelmoraDocumentStoreFailure::Kind::oversized:
            state->endListeners(handles, Error::unavailable());
            co_return settings.interval;
        case VelmoraDocumentStoreFailure::Kind::noAnswer:
        case VelmoraDocumentStoreFailure::Kind::cancelled:
            co_return settings.interval;
        }
        co_return settings.interval;
    }
    if (answer->status == 429 || answer->status == 503) {
        const std::optional<VelmoraRemoteComputerError> wait = remoteComputerStatusError(answer->status, answer->retryAfter);
        co_return secondsAsDelay(wait ? wait->retryAfterSeconds : 60);
    }
    if (answer->status != 200) {
        state->endListeners(handles, Error::rejected(answer->status));
        co_return settings.interval;
    }
    const std::optional<std::map<QString, Answered>> answered = parseBatch(answer->body, names);
    if (!answered) {
        state->endListeners(handles, Error::unavailable());
        co_return settings.interval;
    }

    bool changed = false;
    std::vector<int> unreadable;
    std::vector<std::pair<int, VelmoraDocumentFeedSnapshot>> told;
    for (int handle : handles) {
        const auto it = state->listeners.find(handle);
        if (it == state->listeners.end())
            continue;
        const auto document = answered->find(root + u'/' + it->second.path);
        if (document == answered->end())
            continue;
        if (document->second.unreadable) {
            unreadable.push_back(handle);
            continue;
        }
        Seen seen;
        seen.updateTime = document->second.updateTime;
        if (document->second.fields)
            seen.content = json::write(*document->second.fields).value_or(QByteArray());
        if (it->second.seen == seen)
            continue;
        const bool first = !it->second.seen.has_value();
        it->second.seen = seen;
        if (!first)
            changed = true;
        told.emplace_back(handle, VelmoraDocumentFeedSnapshot{document->second.fields, false});
    }
    if (!unreadable.empty())
        state->endListeners(unreadable, Error::unavailable());
    // A listener may leave while an earlier one is told; it is then not told.
    for (const auto& [handle, snapshot] : told) {
        if (state->generation != generation)
            break;
        const auto it = state->listeners.find(handle);
        if (it == state->listeners.end() || !it->second.callback)
            continue;
        const VelmoraDocumentFeed::Callback callback = it->second.callback;
        callback(VelmoraDocumentFeed::Event(snapshot));
    }
    if (changed)
        state->unchangedPolls = 0;
    else
        ++state->unchangedPolls;
    co_return state->unchangedPolls >= settings.unchangedPollsBeforeIdle ? settings.idleInterval : settings.interval;
}

QCoro::Task<void> run(std::shared_ptr<State> state, std::uint64_t generation)
{
    while (state->generation == generation && !state->listeners.empty()) {
        state->pollRequested = false;
        auto polling = pollOnce(state, generation);
        const std::chrono::milliseconds delay = co_await std::move(polling);
        if (state->generation != generation)
            co_return;
        if (state->pollRequested)
            continue;
        auto wake = std::make_shared<Cancellation>();
        state->wake = wake;
        auto sleeping = sleepUnlessCancelled(state->scheduler(), delay, wake);
        co_await std::move(sleeping);
    }
    if (state->generation == generation)
        state->running = false;
}

void start(const std::shared_ptr<State>& state)
{
    state->running = true;
    const std::uint64_t generation = ++state->generation;
    const std::weak_ptr<State> weak = state;
    // Never inside the call that added the listener.
    runOnMainThread([weak, generation] {
        const std::shared_ptr<State> held = weak.lock();
        if (!held || held->generation != generation)
            return;
        run(held, generation);
    });
}

} // namespace

VelmoraDocumentPollFeed::VelmoraDocumentPollFeed(Configuration configuration) : m_state(std::make_shared<State>())
{
    m_state->configuration = std::move(configuration);
}

VelmoraDocumentPollFeed::~VelmoraDocumentPollFeed()
{
    m_state->listeners.clear();
    m_state->stop();
}

int VelmoraDocumentPollFeed::addListener(const QString& path, Callback callback)
{
    const int handle = m_state->nextHandle++;
    m_state->listeners.emplace(handle, ListenerEntry{path, std::move(callback), std::nullopt});
    if (!m_state->running)
        start(m_state);
    else
        refresh();
    return handle;
}

void VelmoraDocumentPollFeed::removeListener(int handle)
{
    if (m_state->listeners.erase(handle) && m_state->listeners.empty())
        m_state->stop();
}

void VelmoraDocumentPollFeed::refresh()
{
    if (!m_state->running)
        return;
    m_state->pollRequested = true;
    m_state->unchangedPolls = 0;
    if (m_state->wake)
        m_state->wake->cancel();
}

int VelmoraDocumentPollFeed::listenerCount() const { return int(m_state->listeners.size()); }

} // namespace velmora
