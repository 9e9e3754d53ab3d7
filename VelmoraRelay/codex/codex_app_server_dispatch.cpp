// Messages of the app-server client: the dispatcher of received frames and the thread requests
// (recent list, board listing, read batches).

#include "VelmoraRelay/codex/codex_app_server_connection.h"
#include "VelmoraRelay/codex/codex_json_access.h"
#include "VelmoraRelay/platform/json.h"

#include <boost/json/array.hpp>

#include <iterator>

namespace velmora {

namespace {

constexpr int kRecentListLimit = 16;
constexpr int kBoardPageLimit = 100;
constexpr qsizetype kBoardThreadLimit = 500;
constexpr int kBoardPageLimitCount = 20;
constexpr std::chrono::seconds kBoardListingReuse{10};

json::ParseOptions messageParseOptions()
{
    json::ParseOptions options;
    options.maxDepth = 512;
    options.refuseDuplicateKeys = true; // a message with two values for one key is not trusted
    return options;
}

} // namespace

// ---- message forms

boost::json::object CodexAppServerClient::threadListMessage(std::int64_t id, int limit, const std::optional<QString>& cursor)
{
    boost::json::object params{
        {"limit", limit},
        {"sortKey", "recency_at"},
        {"sortDirection", "desc"},
        {"sourceKinds", boost::json::array(std::begin(kListedThreadSourceKinds), std::end(kListedThreadSourceKinds))},
        {"archived", false},
        {"useStateDbOnly", true},
    };
    if (cursor && !cursor->isEmpty())
        params["cursor"] = cursor->toStdString();
    return boost::json::object{{"method", "thread/list"}, {"id", id}, {"params", std::move(params)}};
}

QList<CodexRuntimeThread> CodexAppServerClient::threads(const boost::json::object& listResponse, std::int64_t now)
{
    QList<CodexRuntimeThread> out;
    const boost::json::object* result = codex_json::objectMember(listResponse, "result");
    if (!result)
        return out;
    const boost::json::array* data = codex_json::arrayMember(*result, "data");
    if (!data)
        return out;
    for (const boost::json::value& element : *data) {
        if (!element.is_object())
            return {}; // "data" must be an array of objects
    }
    for (const boost::json::value& element : *data) {
        if (auto thread = CodexRuntimeThread::fromAppServerThread(element.get_object(), now))
            out.append(std::move(*thread));
    }
    return out;
}

CodexRuntimeThread CodexAppServerClient::mergedReadThread(const CodexRuntimeThread& read, const CodexRuntimeThread& listed)
{
    CodexRuntimeThread merged;
    merged.id = read.id;
    merged.title = read.title;
    merged.statusType = read.statusType;
    merged.activeFlags = read.activeFlags;
    merged.updatedAtEpochSeconds = listed.updatedAtEpochSeconds;
    merged.workingDirectory = read.workingDirectory ? read.workingDirectory : listed.workingDirectory;
    return merged;
}

bool CodexAppServerClient::isDynamicToolCall(const boost::json::object& message)
{
    return codex_json::stringMemberEquals(message, "method", "item/tool/call") && message.contains("id");
}

boost::json::object CodexAppServerClient::dynamicToolCallReply(const boost::json::value& id)
{
    boost::json::object item{
        {"type", "inputText"},
        {"text", "Velmora does not execute client-provided dynamic tools. Use Codex's built-in read-only command "
                 "execution for this inspection."},
    };
    boost::json::object result{{"success", false}, {"contentItems", boost::json::array{std::move(item)}}};
    return boost::json::object{{"id", id}, {"result", std::move(result)}};
}

// ---- dispatch

void CodexAppServerClient::Connection::handleMessage(const QByteArray& bytes)
{
    static const json::ParseOptions options = messageParseOptions();
    auto parsed = json::parse(bytes, options);
    if (!parsed || !parsed->is_object())
        return;
    const boost::json::object& message = parsed->get_object();

    const bool hasStringMethod = codex_json::stringMember(message, "method").has_value();
    if (hasStringMethod && message.contains("id")) {
        // A request of the server: only dynamic tool calls are answered (with a refusal).
        if (CodexAppServerClient::isDynamicToolCall(message))
            send(CodexAppServerClient::dynamicToolCallReply(message.at("id")));
        return;
    }

    std::optional<std::int64_t> id;
    if (const boost::json::value* idValue = message.if_contains("id"))
        id = codex_json::integerValue(*idValue);
    if (id) {
        if (*id == 1) {
            handleInitializeResponse(message);
            return;
        }
        if (auto it = listRequestGenerations.find(*id); it != listRequestGenerations.end()) {
            const std::int64_t generation = it.value();
            listRequestGenerations.erase(it);
            if (generation == requestGeneration && onThreads)
                onThreads(CodexAppServerClient::threads(message, now()));
            return;
        }
        if (auto it = boardListRequestGenerations.find(*id); it != boardListRequestGenerations.end()) {
            const std::int64_t generation = it.value();
            boardListRequestGenerations.erase(it);
            handleBoardPage(message, generation);
            return;
        }
        if (usageAuthRefreshRequestID && *usageAuthRefreshRequestID == *id) {
            handleAccountRefresh(message);
            return;
        }
        if (auto it = usageRequests.find(*id); it != usageRequests.end()) {
            const UsageRequest request = it.value();
            usageRequests.erase(it);
            handleUsageResponse(request.kind, request.resetCreditsHandler, request.batchID, message);
            return;
        }
        if (auto it = readRequests.find(*id); it != readRequests.end()) {
            const ThreadReadRequest request = it.value();
            readRequests.erase(it);
            handleThreadRead(*id, request.batchID, request.threadID, message);
            return;
        }
        return;
    }

    // A notification.
    if (!hasStringMethod)
        return;
    if (codex_json::stringMemberEquals(message, "method", "account/rateLimits/updated"))
        startUsageBatch(false);
    if (codex_json::stringMemberEquals(message, "method", "account/updated"))
        handleAccountUpdated();
}

// ---- threads

void CodexAppServerClient::Connection::refreshThreads()
{
    if (!hasOpenSocket())
        return;
    ++requestGeneration;
    const std::int64_t id = takeRequestID();
    listRequestGenerations.insert(id, requestGeneration);
    send(CodexAppServerClient::threadListMessage(id, kRecentListLimit, std::nullopt));
}

void CodexAppServerClient::Connection::readThreads(const QList<CodexRuntimeThread>& threads)
{
    if (!hasOpenSocket())
        return;
    const std::int64_t generation = ++requestGeneration;
    if (threads.isEmpty()) {
        if (onThreads)
            onThreads({});
        return;
    }
    const std::int64_t batchID = nextReadBatchID++;
    ThreadReadBatch batch;
    batch.generation = generation;
    QList<std::pair<std::int64_t, QString>> messages;
    for (const CodexRuntimeThread& thread : threads) {
        const std::int64_t id = takeRequestID();
        batch.pendingRequestIDs.insert(id);
        batch.orderedThreadIDs.append(thread.id);
        batch.threadsByID.insert(thread.id, thread);
        readRequests.insert(id, ThreadReadRequest{batchID, thread.id});
        messages.append({id, thread.id});
    }
    readBatches.insert(batchID, batch);
    for (const auto& [id, threadID] : messages) {
        boost::json::object params{{"threadId", threadID.toStdString()}, {"includeTurns", false}};
        send(boost::json::object{{"method", "thread/read"}, {"id", id}, {"params", std::move(params)}});
    }
}

void CodexAppServerClient::Connection::refreshBoardThreads()
{
    if (!hasOpenSocket())
        return;
    const Clock::Monotonic current = clock.monotonic();
    if (boardListBatch && current - boardListBatch->startedAt < kBoardListingReuse)
        return;
    const std::int64_t generation = ++boardRequestGeneration;
    BoardListBatch batch;
    batch.generation = generation;
    batch.startedAt = current;
    boardListBatch = batch;
    requestBoardPage(std::nullopt, generation);
}

void CodexAppServerClient::Connection::requestBoardPage(const std::optional<QString>& cursor, std::int64_t generation)
{
    if (generation != boardRequestGeneration || !hasOpenSocket())
        return;
    const std::int64_t id = takeRequestID();
    boardListRequestGenerations.insert(id, generation);
    send(CodexAppServerClient::threadListMessage(id, kBoardPageLimit, cursor));
}

void CodexAppServerClient::Connection::handleBoardPage(const boost::json::object& message, std::int64_t generation)
{
    if (generation != boardRequestGeneration || !boardListBatch || boardListBatch->generation != generation)
        return;
    BoardListBatch& batch = *boardListBatch;
    if (message.contains("error")) {
        const QList<CodexRuntimeThread> delivered = batch.threads.mid(0, kBoardThreadLimit);
        boardListBatch.reset();
        if (onBoardThreads)
            onBoardThreads(delivered, true);
        return;
    }
    batch.pageCount += 1;
    for (CodexRuntimeThread& thread : CodexAppServerClient::threads(message, now())) {
        if (batch.seenThreadIDs.contains(thread.id))
            continue;
        batch.seenThreadIDs.insert(thread.id);
        batch.threads.append(std::move(thread));
    }
    QString cursor;
    if (const boost::json::object* result = codex_json::objectMember(message, "result"))
        cursor = codex_json::stringMember(*result, "nextCursor").value_or(QString());
    const bool seen = batch.seenCursors.contains(cursor);
    if (!cursor.isEmpty() && batch.threads.size() <= kBoardThreadLimit - 1 && batch.pageCount <= kBoardPageLimitCount - 1
        && !seen) {
        batch.seenCursors.insert(cursor);
        requestBoardPage(cursor, generation);
        return;
    }
    const bool truncated = !cursor.isEmpty()
        && (seen || batch.threads.size() > kBoardThreadLimit - 1 || batch.pageCount > kBoardPageLimitCount - 1);
    const QList<CodexRuntimeThread> delivered = batch.threads.mid(0, kBoardThreadLimit);
    boardListBatch.reset();
    if (onBoardThreads)
        onBoardThreads(delivered, truncated);
}

void CodexAppServerClient::Connection::handleThreadRead(std::int64_t requestID, std::int64_t batchID,
                                                        const QString& threadID, const boost::json::object& message)
{
    auto it = readBatches.find(batchID);
    if (it == readBatches.end())
        return;
    ThreadReadBatch& batch = it.value();
    batch.pendingRequestIDs.remove(requestID);
    if (const boost::json::object* result = codex_json::objectMember(message, "result")) {
        if (const boost::json::object* threadObject = codex_json::objectMember(*result, "thread")) {
            if (auto read = CodexRuntimeThread::fromAppServerThread(*threadObject, now())) {
                const auto listed = batch.threadsByID.constFind(threadID);
                batch.threadsByID.insert(threadID, CodexAppServerClient::mergedReadThread(
                                                       *read, listed != batch.threadsByID.cend() ? listed.value() : *read));
            }
        }
    }
    if (!batch.pendingRequestIDs.isEmpty())
        return;
    const ThreadReadBatch finished = batch;
    readBatches.erase(it);
    if (finished.generation != requestGeneration || !onThreads)
        return;
    QList<CodexRuntimeThread> threads;
    threads.reserve(finished.orderedThreadIDs.size());
    for (const QString& id : finished.orderedThreadIDs)
        threads.append(finished.threadsByID.value(id));
    onThreads(threads);
}

} // namespace velmora
