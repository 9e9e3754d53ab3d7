#pragma once

// A coordinator whose publication task and device-update delivery talk to the loopback HTTPS
// server standing in for the bridge, through a real bridge publisher with the real publication
// pacer and recovery, all timed on the harness's manual clock. The server answers the
// publication session itself and takes its status and delivery-work answers from two scripts.

#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/platform/device_context_digest.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/relay/bridge_publisher.h"
#include "VelmoraRelay/relay/velmora_publication_pacer.h"
#include "VelmoraRelay/relay/velmora_publication_recovery.h"
#include "VelmoraRelay/relay/velmora_sync_diagnostics.h"

#include "coordinator_fixture.h"
#include "support/event_loop_wait.h"
#include "support/loopback_https_server.h"

#include <QSslConfiguration>

#include <boost/json.hpp>

#include <deque>

namespace velmora::testing {

inline const QString kDeliveryCredential = QString(64, u'c');

inline VelmoraDeviceMemberBinding deliveryBinding(const QString& endpoint)
{
    VelmoraDeviceMemberBinding b;
    b.sessionID = QString(64, u'a');
    b.generation = 3;
    b.memberID = rawValue(VelmoraDeviceProfile::publisher);
    b.memberGeneration = 7;
    b.ownerAccountID = QStringLiteral("owner-1");
    b.relayTenantID = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    b.endpointID = endpoint;
    b.profile = VelmoraDeviceProfile::publisher;
    b.environment = QStringLiteral("production");
    return b;
}

// A content state told apart from others by its usage message.
inline VelmoraContentState contentState(const QString& marker, std::int64_t generatedAt = 1'700'000'000)
{
    VelmoraContentStateDetails details;
    details.generatedAtEpochSeconds = generatedAt;
    details.usage = CodexUsageSnapshot::unavailable(marker, generatedAt);
    return VelmoraContentState({}, {}, details);
}

inline QByteArray workJson(std::int64_t revision, std::optional<double> nextWorkAt, std::int64_t failed = 0)
{
    QByteArray text = R"({"workRevision":)" + QByteArray::number(revision) + R"(,"pendingDeliveryCount":1,"failedDeliveryCount":)"
        + QByteArray::number(failed);
    if (nextWorkAt)
        text += R"(,"nextWorkAtEpochSeconds":)" + QByteArray::number(*nextWorkAt, 'f', 3);
    return text + "}";
}

inline VelmoraSyncWork work(std::int64_t revision, std::optional<double> nextWorkAt, std::int64_t failed = 0)
{
    return VelmoraSyncWork{revision, 1, failed, nextWorkAt};
}

class DeliveryHarness : public CoordinatorHarness {
public:
    DeliveryHarness() : diagnostics(clock), pacer(clock, scheduler), recovery(scheduler)
    {
        diagnostics.enabled = true;
        server.setHandler([this](const RecordedRequest& request) { return answer(request); });
        const QString endpoint = server.baseUrl().toString();
        authority = VelmoraRelayAuthority::make(std::nullopt);
        const VelmoraDeviceMemberBinding b = deliveryBinding(endpoint);
        scope.accountID = b.ownerAccountID;
        scope.tenantID = b.relayTenantID;
        scope.endpoint = b.endpointID;
        scope.credentialID = deviceContextDigest(b.endpointID, kDeliveryCredential);
        scope.authorizationID = QUuid::createUuid();
        scope.deviceBinding = b;
        proof = VelmoraStoredDeviceProof{b, kDeliveryCredential};
        EXPECT_TRUE(authority->authorize(scope, proof, [] { return true; }).has_value());
        services.recovery = std::make_shared<VelmoraBridgePublicationRecovery>(recovery);
        services.pacer = std::shared_ptr<BridgePublicationPacing>(std::shared_ptr<void>(), &pacer);
        services.clock = &clock;
        services.transport.tls = std::make_shared<QSslConfiguration>(LoopbackHttpsServer::clientConfiguration());
        services.transport.scheduler = &scheduler;
        publisher = makePublisher();
    }

    // Requests still in flight end before the recovery, pacer and server they use go away.
    ~DeliveryHarness()
    {
        if (coordinator) {
            coordinator->resetPublicationTask();
            coordinator->resetDeviceUpdateDelivery();
        }
        if (publisher)
            publisher->cancel();
        deliverQueued();
        coordinator.reset();
        deliverQueued();
    }

    std::optional<BridgePublisher> makePublisher()
    {
        return BridgePublisher::make(server.baseUrl().toString(), kDeliveryCredential, *authority, services);
    }

    RelayViewModel& make()
    {
        syncDiagnostics = &diagnostics;
        return CoordinatorHarness::make();
    }

    // The session is answered by the server itself; status and delivery-work answers come from
    // the scripts (a 500 when a script ran dry).
    ScriptedReply answer(const RecordedRequest& request)
    {
        if (request.path == "/v2/publication-session") {
            ++sessionRequests;
            if (sessionStatus != 200)
                return ScriptedReply::json(sessionStatus, R"({"error":"unavailable"})");
            return ScriptedReply::json(200, R"({"publisherEpoch":7,"destinationSemanticsVersion":1})");
        }
        if (request.path == "/v1/thread-source") {
            threadSourceBodies.append(request.body);
            return ScriptedReply::json(threadSourceStatus, "{}");
        }
        std::deque<ScriptedReply>* script = nullptr;
        if (request.path == "/v2/status") {
            ++statusRequests;
            script = &statusReplies;
        } else if (request.path == "/v2/delivery-work") {
            ++workRequests;
            script = &workReplies;
        }
        if (!script || script->empty())
            return ScriptedReply::json(500, R"({"error":"unscripted"})");
        ScriptedReply reply = std::move(script->front());
        script->pop_front();
        // An accepted status echoes the sequence the request carried.
        if (request.path == "/v2/status" && reply.status == 200) {
            const auto body = json::parse(request.body);
            const std::int64_t sequence = body ? body->as_object().at("sequence").to_number<std::int64_t>() : 0;
            reply.body.replace("SEQUENCE", QByteArray::number(sequence));
        }
        return reply;
    }

    // An accepted status answer; `extra` is spliced into the object (",\"work\":{...}"). The bridge
    // always answers with its delivery work; without any in `extra` it is revision 0 with nothing due.
    static ScriptedReply accepted(const QByteArray& stateDigest = "state-digest", QByteArray extra = {})
    {
        if (!extra.contains("\"work\""))
            extra += R"(,"work":{"workRevision":0,"pendingDeliveryCount":0,"failedDeliveryCount":0})";
        return ScriptedReply::json(200, R"({"publisherEpoch":7,"acceptedSequence":SEQUENCE,"registered":1,"delivered":1,)"
                                            R"("failures":[],"stateDigest":")"
                                            + stateDigest + "\"" + extra + "}");
    }

    PendingRelayPublication publication(const VelmoraContentState& state, bool force = false,
                                        std::optional<CodexResetCreditsSnapshot> credits = std::nullopt)
    {
        VelmoraPublicationAttribution attribution(++observation, VelmoraPublicationAttribution::Origin::ordinaryChange,
                                                  {VelmoraPublicationAttribution::Reason::taskPhase});
        return PendingRelayPublication{*publisher, state, std::move(credits), attribution, force};
    }

    // Queues a state and starts the task, as the coordinator's state publishing does.
    void publish(const VelmoraContentState& state, bool urgent = false, bool force = false)
    {
        coordinator->publicationQueue().enqueue(publication(state, force), urgent, false);
        coordinator->startPublicationTask();
    }

    QList<VelmoraSyncDiagnostics::PublicationStage> stages() const
    {
        QList<VelmoraSyncDiagnostics::PublicationStage> list;
        for (const auto& event : diagnostics.publicationEvents())
            list.append(event.stage);
        return list;
    }

    boost::json::object statusBody(int index) const
    {
        int seen = 0;
        for (const RecordedRequest& request : server.requests())
            if (request.path == "/v2/status" && seen++ == index)
                return json::parse(request.body)->as_object();
        ADD_FAILURE() << "no status request " << index;
        return {};
    }

    // Runs the event loop until the publication task has ended.
    bool publicationSettles()
    {
        const bool settled = runEventLoopUntil([this] { return !coordinator->isPublicationTaskRunning(); });
        if (!settled) {
            const auto due = scheduler.nextDueIn();
            ADD_FAILURE() << "requests " << server.requestCount() << " pending " << coordinator->publicationQueue().pending.size()
                          << " next due " << (due ? due->count() : -1) << " held " << server.heldCount() << " message " << coordinator->bridgeMessage().toStdString()
                          << " last path "
                          << (server.requests().isEmpty() ? std::string() : server.requests().last().path.toStdString());
        }
        return settled;
    }

    LoopbackHttpsServer server;
    VelmoraSyncDiagnostics diagnostics;
    VelmoraPublicationPacer pacer;
    VelmoraPublicationRecovery recovery;
    std::shared_ptr<VelmoraRelayAuthority> authority;
    VelmoraRelayScope scope;
    VelmoraStoredDeviceProof proof;
    BridgePublisher::Services services;
    std::optional<BridgePublisher> publisher;
    std::deque<ScriptedReply> statusReplies;
    std::deque<ScriptedReply> workReplies;
    int statusRequests = 0;
    int sessionRequests = 0;
    // The status the bridge answers the publication-session request with.
    int sessionStatus = 200;
    // What the coordinator sent as its own thread source, and the status the bridge answers with.
    QList<QByteArray> threadSourceBodies;
    int threadSourceStatus = 200;
    int workRequests = 0;
    std::int64_t observation = 0;
};

} // namespace velmora::testing
