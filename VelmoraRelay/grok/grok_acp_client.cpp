/*
 * Runs the Grok Build CLI as a child process and exchanges ACP messages with it, one JSON object
 * per line over its standard input and output. Core does this work on a serial queue and holds the
 * child, the ids of unanswered requests and the pending connect completion. Connecting sends an
 * initialize request; its answer completes the connection and triggers the first session and
 * billing requests, whose results reach the owner's callbacks. Connecting and disconnecting raise
 * a generation number, by which queued work of an earlier child is recognised and dropped.
 */
#include "VelmoraRelay/grok/grok_acp_client.h"

#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/child_process.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/home_directory_paths.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/platform/serial_queue.h"
#include "VelmoraRelay/platform/text_cuts.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <set>

namespace velmora {

namespace {

using ClientError = GrokACPClient::ClientError;
using Kind = ClientError::Kind;

ClientError clientError(Kind kind, QString payload = {})
{
    return ClientError{kind, std::move(payload)};
}

// Null when the key is absent; otherwise a pointer into the object, valid only as long as that
// object is alive and unmodified.
const boost::json::value* member(const boost::json::object& object, std::string_view key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &found->value();
}

// The integer value of an "id" that is a JSON number, its fraction dropped.
std::optional<std::int64_t> numericID(const boost::json::value& value)
{
    if (value.is_int64())
        return value.get_int64();
    // An unsigned value above the int64 maximum gives no id, since casting it would turn it into a
    // different, negative number.
    if (value.is_uint64())
        return value.get_uint64() > std::uint64_t(std::numeric_limits<std::int64_t>::max())
                   ? std::nullopt
                   : std::optional<std::int64_t>(std::int64_t(value.get_uint64()));
    if (value.is_double()) {
        // An id written as 2.0 or 2.9 becomes 2, so a peer that writes its ids as floating point
        // is still matched.
        const double truncated = std::trunc(value.get_double());
        // Converting a double outside the int64 range is undefined in C++. The bound lies just
        // below 2^63, which is about 9.223e18.
        if (!std::isfinite(truncated) || std::fabs(truncated) >= 9.2e18)
            return std::nullopt;
        return std::int64_t(truncated);
    }
    return std::nullopt;
}

// Null also when "error" is there but is not an object, so an answer carrying "error": null is
// handled as a success.
const boost::json::object* errorObject(const boost::json::object& message)
{
    const boost::json::value* error = member(message, "error");
    return error && error->is_object() ? &error->get_object() : nullptr;
}

boost::json::object request(std::int64_t id, std::string_view method, boost::json::object params = {})
{
    boost::json::object message;
    message["jsonrpc"] = "2.0";
    message["id"] = id;
    message["method"] = method;
    message["params"] = std::move(params);
    return message;
}

boost::json::object initializeRequest()
{
    // File access and the terminal are declared as not offered: handleLine has no branch that
    // would serve such requests from the agent.
    boost::json::object fs;
    fs["readTextFile"] = false;
    fs["writeTextFile"] = false;
    boost::json::object capabilities;
    capabilities["fs"] = std::move(fs);
    capabilities["terminal"] = false;
    boost::json::object hints;
    hints["nonInteractive"] = true;
    hints["skipGitStatus"] = true;
    hints["skipProjectLayout"] = true;
    boost::json::object meta;
    meta["startupHints"] = std::move(hints);
    meta["clientType"] = "velmora";
    meta["clientVersion"] = "0.1.0";
    boost::json::object params;
    params["protocolVersion"] = 1;
    params["clientCapabilities"] = std::move(capabilities);
    params["_meta"] = std::move(meta);
    // The handshake has a fixed id of its own, by which handleLine tells its answer from those to
    // roster and billing requests.
    return request(GrokACPClient::kInitializeRequestID, "initialize", std::move(params));
}

} // namespace

QString GrokACPClient::ClientError::description() const
{
    switch (kind) {
    case Kind::binaryMissing:
        return localizedFormat(u"Grok Build CLI not found at %@.", {payload});
    case Kind::launchFailed:
        return localizedFormat(u"Couldn’t start Grok Build: %@", {payload});
    case Kind::requestFailed:
        return localizedFormat(u"Grok Build roster failed: %@", {payload});
    case Kind::usageRequestFailed:
        return localizedFormat(u"Grok Build usage failed: %@", {payload});
    case Kind::sandboxExecutionBlocked:
        return localizedText(u"Grok access is saved. App Sandbox can’t launch the external CLI.");
    // Leaves the switch for the text at the end of the function, which also serves as the return
    // value after the switch.
    case Kind::invalidResponse:
        break;
    case Kind::usageRequestTimedOut:
        return localizedText(u"Grok Build usage request timed out.");
    }
    return localizedText(u"Grok Build returned an unreadable ACP response.");
}

// Takes the "message" text of a JSON-RPC error, cut to the length cap. A missing, non-string or
// empty message gives the fixed fallback, so callers always have something to show.
QString GrokACPClient::errorMessage(const boost::json::object& error)
{
    if (const boost::json::value* message = member(error, "message"); message && message->is_string()) {
        const boost::json::string& text = message->get_string();
        if (!text.empty())
            return prefixGraphemes(QString::fromUtf8(text.data(), qsizetype(text.size())), kMaximumErrorMessageCharacters);
    }
    return QStringLiteral("Unknown ACP error.");
}

bool GrokACPClient::isInsideBundle(const QString& path, const std::optional<QString>& bundlePath)
{
    if (!bundlePath || bundlePath->isEmpty())
        return false;
    // The added slash makes the match end at a folder boundary: with the bundle /a/App,
    // /a/App/grok is inside but /a/AppOld/grok is not.
    return standardizedPath(path).startsWith(standardizedPath(*bundlePath) + u'/');
}

// Shared ownership lets queued work, timers and child handlers hold weak references: they do
// nothing once the client has dropped its Core.
struct GrokACPClient::Core : std::enable_shared_from_this<GrokACPClient::Core> {
    // Not owned. It stays valid for the callbacks because the client's destructor disconnects and
    // releases Core on the queue before the client is gone.
    GrokACPClient* owner = nullptr;
    SerialQueue* queue = nullptr;
    Dependencies dependencies;
    // Placeholder until the client's constructor sets the wanted value, which is never below these
    // 10 ms.
    std::chrono::milliseconds billingTimeout{10};

    std::unique_ptr<ChildProcess> process;
    // Between reads this holds the start of a line whose newline has not arrived yet.
    QByteArray outputBuffer;
    // The latest error output of the child, used to explain its exit. It is emptied by connect,
    // not by stopProcess.
    QString errorOutput;
    // Runs on across reconnects, so an id is not handed out again to a later child.
    std::int64_t nextRequestID = kFirstRequestID;
    // Ids sent and not yet answered. The set an id is found in decides how its answer is parsed
    // and which callbacks hear of it.
    std::set<std::int64_t> rosterRequestIDs;
    std::set<std::int64_t> billingRequestIDs;
    // Filled only while a connect awaits its outcome. Whether it is filled decides if a failure
    // goes to the completion or to an owner callback.
    std::function<void(Expected<void, ClientError>)> connectCompletion;
    // Set when the child is stopped from this side, so that handleTermination does not report its
    // exit as a lost connection.
    bool disconnectRequested = false;
    std::int64_t connectionGeneration = 0;

    bool isCurrent(std::int64_t generation) const { return generation == connectionGeneration; }

    void report(const std::function<void(const QString&)>& callback, const QString& text)
    {
        if (callback)
            callback(text);
    }

    void complete(Expected<void, ClientError> result)
    {
        // The field is emptied before the call, so a completion that calls back into Core cannot
        // be run a second time.
        if (auto completion = std::exchange(connectCompletion, {}))
            completion(std::move(result));
    }

    void connect(const QString& executablePath, const std::optional<QString>& grokHome,
                 std::function<void(Expected<void, ClientError>)> completion)
    {
        const std::int64_t generation = ++connectionGeneration;
        disconnectRequested = true;
        // Must come before the new completion is stored, as stopProcess empties that field along
        // with the state of the previous child.
        stopProcess();
        disconnectRequested = false;
        connectCompletion = std::move(completion);
        errorOutput.clear();

        if (!QFileInfo::exists(executablePath)) {
            complete(unexpected(clientError(Kind::binaryMissing, executablePath)));
            return;
        }
        // Only a launch with an explicit Grok home is refused here, and only when the app is
        // sandboxed and the executable lies outside its bundle.
        if (grokHome && dependencies.isSandboxed && dependencies.isSandboxed() &&
            !isInsideBundle(executablePath, dependencies.bundlePath)) {
            complete(unexpected(clientError(Kind::sandboxExecutionBlocked)));
            return;
        }
        if (const Expected<void> launched = launchProcess(executablePath, grokHome, generation); !launched) {
            complete(unexpected(clientError(Kind::launchFailed, launched.error().message)));
            disconnectRequested = true;
            stopProcess();
            return;
        }
        // The completion stays pending after this: the answer to initialize, a failure or the
        // child's exit settles it.
        send(initializeRequest());
    }

    Expected<void> launchProcess(const QString& executablePath, const std::optional<QString>& grokHome, std::int64_t generation)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (grokHome)
            environment.insert(QStringLiteral("GROK_HOME"), *grokHome);

        ChildProcess::Options options;
        options.executable = executablePath;
        options.arguments = {QStringLiteral("--no-auto-update"), QStringLiteral("agent"), QStringLiteral("stdio")};
        options.environment = environment.toStringList();
        // Error text must stay out of standard output, which handleOutput splits into JSON
        // messages.
        options.errorOutput = ChildProcess::ErrorOutput::separate;
        options.pipeInput = true;
        Expected<std::unique_ptr<ChildProcess>> launched = ChildProcess::spawn(options);
        if (!launched)
            return unexpected(launched.error());
        process = std::move(*launched);

        // The handlers run on the worker queue, which is this thread; they queue their work behind
        // whatever it is doing, tagged with the generation the child was started with.
        const std::weak_ptr<Core> weak = weak_from_this();
        SerialQueue* serial = queue;
        ChildProcess::Handlers handlers;
        handlers.onOutput = [weak, serial, generation](const QByteArray& bytes) {
            serial->async([weak, generation, bytes] {
                if (const auto core = weak.lock())
                    core->handleOutput(bytes, generation);
            });
        };
        // The decoder keeps state between calls and cannot be copied; behind a shared pointer,
        // copies of this handler still continue the same half-read character.
        handlers.onErrorOutput = [weak, serial, generation, decoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8)](
                                     const QByteArray& bytes) {
            // One decoder per child: a character split across two reads stays whole.
            const QString text = decoder->decode(bytes);
            serial->async([weak, generation, text] {
                if (const auto core = weak.lock())
                    core->appendErrorOutput(text, generation);
            });
        };
        // One child per generation: the generation names the child.
        handlers.onExit = [weak, serial, generation](int status) {
            serial->async([weak, generation, status] {
                if (const auto core = weak.lock())
                    core->handleTermination(status, generation);
            });
        };
        process->watch(std::move(handlers));
        return {};
    }

    // The process pointer stays set after the child exits by itself, so the pointer alone does not
    // show that it can take input.
    bool canSend() const { return process && process->isRunning() && process->inputFd() >= 0; }

    void requestSessions()
    {
        if (!canSend())
            return;
        const std::int64_t id = nextRequestID++;
        rosterRequestIDs.insert(id);
        send(request(id, "_x.ai/sessions/list"));
    }

    // At most one billing request is open at a time; a call during that time is dropped. The
    // answer, the timeout or stopping the child clears the way for the next.
    void requestBilling()
    {
        if (!canSend() || !billingRequestIDs.empty())
            return;
        const std::int64_t id = nextRequestID++;
        // Recorded before sending, because a failed send stops the child and clears the set;
        // recording it afterwards would leave an id that blocks later requests.
        billingRequestIDs.insert(id);
        const std::int64_t generation = connectionGeneration;
        const std::weak_ptr<Core> weak = weak_from_this();
        if (!send(request(id, "_x.ai/billing")))
            return;
        // The timer is not cancelled when the answer arrives. It then finds the id gone and does
        // nothing.
        dependencies.scheduler->schedule(billingTimeout, queue->context(), [weak, id, generation] {
            if (const auto core = weak.lock())
                core->billingRequestTimedOut(id, generation);
        });
    }

    // False when sending failed (the client has then failed and stopped the child).
    bool send(const boost::json::object& message)
    {
        const Expected<QByteArray> bytes = json::write(boost::json::value(message));
        if (!bytes || !process || process->inputFd() < 0) {
            fail(clientError(Kind::invalidResponse));
            return false;
        }
        // The newline ends the message, the same framing that handleOutput expects from the child.
        if (const Expected<void> written = process->writeInput(*bytes + '\n'); !written) {
            fail(clientError(Kind::launchFailed, written.error().message));
            return false;
        }
        return true;
    }

    void handleOutput(const QByteArray& bytes, std::int64_t generation)
    {
        if (!isCurrent(generation))
            return;
        outputBuffer.append(bytes);
        // The cap counts everything buffered, complete lines of this read included, and is checked
        // before any of them is handled.
        if (outputBuffer.size() > kMaximumOutputBytes) {
            fail(clientError(Kind::invalidResponse));
            return;
        }
        qsizetype start = 0;
        // Checked again for each line, since a callback run by handleLine may disconnect and so
        // end this generation. With "a\nb\nc" buffered, a and b are handled, start ends at 4 and c
        // stays for the next read.
        while (isCurrent(generation)) {
            const qsizetype end = outputBuffer.indexOf('\n', start);
            if (end < 0)
                break;
            // A copy of its own, because handling the line can clear the buffer it came from.
            const QByteArray line = outputBuffer.mid(start, end - start);
            start = end + 1;
            if (!line.isEmpty())
                handleLine(line);
        }
        // A line may have stopped the child, which emptied the buffer.
        if (isCurrent(generation))
            outputBuffer.remove(0, std::min(start, outputBuffer.size()));
    }

    void handleLine(const QByteArray& line)
    {
        // A line that is not a JSON object is skipped and does not end the connection.
        const auto parsed = json::parse(line);
        if (!parsed || !parsed->is_object())
            return;
        const boost::json::object& message = parsed->get_object();
        if (const boost::json::value* idValue = member(message, "id")) {
            if (const std::optional<std::int64_t> id = numericID(*idValue)) {
                if (*id == kInitializeRequestID) {
                    if (const boost::json::object* error = errorObject(message)) {
                        fail(clientError(Kind::requestFailed, GrokACPClient::errorMessage(*error)));
                        return;
                    }
                    // The completion runs before the first requests. If it disconnects, both
                    // requests find no child and send nothing.
                    complete({});
                    requestSessions();
                    requestBilling();
                    return;
                }
                // Erasing both tests and settles the id, so a repeated answer is ignored. Unlike a
                // refused initialize, an error here is only reported and the child keeps running.
                if (rosterRequestIDs.erase(*id) > 0) {
                    if (const boost::json::object* error = errorObject(message)) {
                        report(owner->onError, clientError(Kind::requestFailed, GrokACPClient::errorMessage(*error)).description());
                        return;
                    }
                    if (const auto sessions = grok_acp::parseSessions(*parsed, *dependencies.clock)) {
                        if (owner->onSessions)
                            owner->onSessions(*sessions);
                    } else {
                        report(owner->onError, clientError(Kind::invalidResponse).description());
                    }
                    return;
                }
                if (billingRequestIDs.erase(*id) > 0) {
                    if (const boost::json::object* error = errorObject(message)) {
                        report(owner->onUsageError,
                               clientError(Kind::usageRequestFailed, GrokACPClient::errorMessage(*error)).description());
                        return;
                    }
                    // An answer that comes after the timeout does not get here, as the timeout has
                    // already removed its id.
                    if (const auto billing = grok_acp::parseBilling(*parsed)) {
                        if (owner->onUsage)
                            owner->onUsage(billing->usageSnapshot(dependencies.clock->nowEpochSeconds()));
                    } else {
                        report(owner->onUsageError, clientError(Kind::invalidResponse).description());
                    }
                    return;
                }
            }
        }
        // Reached by messages without an id and by those whose id matches no open request. The
        // notice itself is not read for changes: the whole list is requested again.
        if (const boost::json::value* method = member(message, "method");
            method && method->is_string() && method->get_string() == "_x.ai/sessions/changed")
            requestSessions();
    }

    void billingRequestTimedOut(std::int64_t id, std::int64_t generation)
    {
        if (isCurrent(generation) && billingRequestIDs.erase(id) > 0)
            report(owner->onUsageError, clientError(Kind::usageRequestTimedOut).description());
    }

    void appendErrorOutput(const QString& text, std::int64_t generation)
    {
        if (!isCurrent(generation))
            return;
        errorOutput.append(text);
        // Keeps the end of the text, where the output nearest to an exit stands.
        if (errorOutput.size() > kMaximumErrorOutputCharacters)
            errorOutput = errorOutput.right(kMaximumErrorOutputCharacters);
    }

    void handleTermination(int status, std::int64_t generation)
    {
        if (!process || !isCurrent(generation) || disconnectRequested)
            return;
        // Blank error output falls back to the status: status 3 gives "exit code 3".
        QString message = errorOutput.trimmed();
        if (message.isEmpty())
            message = QStringLiteral("exit code ") + QString::number(status);
        const ClientError error = clientError(Kind::launchFailed, message);
        if (connectCompletion)
            complete(unexpected(error));
        else
            report(owner->onDisconnect, error.description());
    }

    void fail(const ClientError& error)
    {
        // The error is delivered before the stop, because stopProcess empties the completion and
        // the caller would otherwise hear nothing.
        if (connectCompletion)
            complete(unexpected(error));
        else
            report(owner->onError, error.description());
        disconnectRequested = true;
        stopProcess();
    }

    void stopProcess()
    {
        if (process)
            process->closeInput();
        outputBuffer.clear();
        rosterRequestIDs.clear();
        billingRequestIDs.clear();
        connectCompletion = {};
        if (!process)
            return;
        // Taken out of the field first, so that from here on canSend is false. The handlers are
        // removed before the stop, which keeps this wanted exit from being announced.
        std::unique_ptr<ChildProcess> stopping = std::move(process);
        stopping->removeHandlers();
        stopping->stop(std::chrono::seconds(1));
    }

    void disconnectNow()
    {
        // Makes output, exit notices and timers already queued for this child stale, so they are
        // dropped when their turn comes.
        ++connectionGeneration;
        disconnectRequested = true;
        stopProcess();
    }
};

GrokACPClient::Dependencies GrokACPClient::Dependencies::standard()
{
    Dependencies dependencies;
    dependencies.clock = &SystemClock::shared();
    dependencies.scheduler = &SystemScheduler::shared();
    dependencies.isSandboxed = [] { return qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID"); };
    // Qt can only give the application's folder once an application object exists. Without a
    // bundle path, isInsideBundle is false for every executable.
    if (QCoreApplication::instance())
        dependencies.bundlePath = QCoreApplication::applicationDirPath();
    return dependencies;
}

GrokACPClient::GrokACPClient(double billingTimeoutSeconds)
    : GrokACPClient(billingTimeoutSeconds, Dependencies::standard())
{
}

GrokACPClient::GrokACPClient(double billingTimeoutSeconds, Dependencies dependencies)
    : m_queue(std::make_unique<SerialQueue>(QStringLiteral(".grok-acp"))), m_core(std::make_shared<Core>())
{
    m_core->owner = this;
    m_core->queue = m_queue.get();
    m_core->dependencies = std::move(dependencies);
    // NaN is caught separately because std::max would let it through. Zero and negative values
    // become 0.01 s, and the cap of 1e9 s keeps the conversion in range. Rounding up turns 0.0125
    // s into 13 ms.
    const double seconds = std::isnan(billingTimeoutSeconds) ? 0.01 : std::max(billingTimeoutSeconds, 0.01);
    m_core->billingTimeout = std::chrono::milliseconds(std::int64_t(std::ceil(std::min(seconds, 1e9) * 1000)));
}

GrokACPClient::~GrokACPClient()
{
    // Core is taken down on its own queue, so this cannot overlap with work that is using it. Work
    // queued later finds its weak reference expired.
    m_queue->sync([this] {
        m_core->disconnectNow();
        m_core.reset();
    });
}

void GrokACPClient::connect(const QString& executablePath, const std::optional<QString>& grokHome,
                            std::function<void(Expected<void, ClientError>)> completion)
{
    const std::weak_ptr<Core> weak = m_core;
    m_queue->async([weak, executablePath, grokHome, completion = std::move(completion)]() mutable {
        if (const auto core = weak.lock())
            core->connect(executablePath, grokHome, std::move(completion));
    });
}

// Does nothing while no child is running. Otherwise the outcome arrives through onSessions or
// onError.
void GrokACPClient::refreshSessions()
{
    const std::weak_ptr<Core> weak = m_core;
    m_queue->async([weak] {
        if (const auto core = weak.lock())
            core->requestSessions();
    });
}

void GrokACPClient::refreshUsage()
{
    const std::weak_ptr<Core> weak = m_core;
    m_queue->async([weak] {
        if (const auto core = weak.lock())
            core->requestBilling();
    });
}

void GrokACPClient::disconnect()
{
    const std::weak_ptr<Core> weak = m_core;
    m_queue->async([weak] {
        if (const auto core = weak.lock())
            core->disconnectNow();
    });
}

// For callers already on the worker queue: the child is stopped before this returns, whereas
// disconnect only queues the stop.
void GrokACPClient::disconnectNow()
{
    Q_ASSERT(m_queue->isCurrent());
    m_core->disconnectNow();
}

} // namespace velmora
