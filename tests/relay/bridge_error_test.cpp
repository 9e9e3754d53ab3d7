// The bridge reply check, the "Retry-After" reading with its cap, the retry delay rule and the
// user texts of the bridge errors.
#include "VelmoraRelay/relay/bridge_error.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <optional>

using namespace velmora;

namespace {

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());

RelayResponse response(int status, QByteArray body = {}, std::optional<QByteArray> retryAfter = std::nullopt)
{
    RelayResponse r;
    r.status = status;
    r.body = std::move(body);
    if (retryAfter)
        r.headers.append(RelayHeader("retry-after", *retryAfter));
    return r;
}

QByteArray httpDate(qint64 secondsFromNow)
{
    return QLocale::c().toString(kNow.addSecs(secondsFromNow), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1();
}

} // namespace

TEST(BridgeErrors, RetryAfterIsReadAndBounded)
{
    struct Case {
        int status;
        std::optional<QByteArray> header;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {503, QByteArray("7"), std::nullopt},
        {429, std::nullopt, 60},
        {429, QByteArray("0"), 1},
        {429, QByteArray("2.5"), 2.5},
        {429, QByteArray("  120 \n"), 120},
        // Any finite number is a wait, a negative one the shortest.
        {429, QByteArray("-3"), 1},
        {429, QByteArray("-1e9"), 1},
        {429, QByteArray("-0.5"), 1},
        {429, QByteArray("inf"), 60},
        {429, QByteArray("soon"), 60},
        {429, httpDate(30), 30},
        {429, httpDate(-30), 1},
        // A server asking for more than the cap waits only the cap.
        {429, QByteArray("86400"), kLongestRetryAfterSeconds},
        {429, httpDate(7 * 24 * 3600), kLongestRetryAfterSeconds},
    };
    for (const Case& c : cases) {
        const auto delay = publicationRetryAfter(response(c.status, {}, c.header), kNow);
        EXPECT_EQ(delay, c.expected) << c.status << " " << c.header.value_or("<none>").toStdString();
    }
}

TEST(BridgeErrors, ReplyCheckClassifiesFailures)
{
    int fenced = 0;
    const auto fence = [&] { ++fenced; };
    const auto check = [&](const RelayResponse& r) { return checkBridgeReply(VelmoraRelayTransport::Result(r), kNow, fence); };

    EXPECT_EQ(check(response(204, "body")).value(), "body");
    EXPECT_EQ(check(response(299)).value(), "");

    const auto bridge = [&](const RelayResponse& r) { return std::get<BridgeError>(check(r).error()); };
    EXPECT_EQ(bridge(response(503)), BridgeError::rejected(503, QStringLiteral("Request rejected")));
    EXPECT_EQ(bridge(response(404, "not json")), BridgeError::rejected(404, QStringLiteral("Request rejected")));
    EXPECT_EQ(bridge(response(429, {}, QByteArray("7"))), BridgeError::rateLimited(7));
    EXPECT_EQ(bridge(response(409, R"({"code":"state_base_mismatch"})")),
              BridgeError::rejected(409, QStringLiteral("Request rejected")));
    EXPECT_EQ(bridge(response(409, R"({"code":7})")), BridgeError::rejected(409, QStringLiteral("Request rejected")));
    EXPECT_EQ(bridge(response(0)), BridgeError::rejected(0, QStringLiteral("No HTTP response")));
    // The recovery codes count only on a 409.
    EXPECT_EQ(bridge(response(400, R"({"code":"publication_body_mismatch"})")),
              BridgeError::rejected(400, QStringLiteral("Request rejected")));

    const auto recovery = [&](const RelayResponse& r) {
        return std::get<VelmoraPublicationRecoveryError>(check(r).error());
    };
    EXPECT_EQ(recovery(response(409, R"({"code":"publication_sequence_stale"})")),
              VelmoraPublicationRecoveryError::staleSequence);
    EXPECT_EQ(recovery(response(409, R"({"code":"publication_body_mismatch"})")),
              VelmoraPublicationRecoveryError::bodyMismatch);
    EXPECT_EQ(fenced, 0);
    EXPECT_EQ(recovery(response(409, R"({"code":"publisher_epoch_changed"})")),
              VelmoraPublicationRecoveryError::epochChanged);
    EXPECT_EQ(fenced, 1);
    // Without an access there is nothing to fence.
    const auto unfenced = checkBridgeReply(VelmoraRelayTransport::Result(response(409, R"({"code":"publisher_epoch_changed"})")), kNow);
    EXPECT_EQ(std::get<VelmoraPublicationRecoveryError>(unfenced.error()), VelmoraPublicationRecoveryError::epochChanged);

    // Transport failures pass unchanged.
    const VelmoraRelayTransport::Result timedOut = unexpected(RelayTransportError{RelayTransportError::Kind::timedOut, 5});
    EXPECT_EQ(std::get<RelayTransportError>(checkBridgeReply(timedOut, kNow).error()).kind,
              RelayTransportError::Kind::timedOut);
}

TEST(BridgeErrors, RetryDelayRule)
{
    using K = RelayTransportError::Kind;
    struct Case {
        BridgeFailure failure;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {BridgeError::rejected(0, {}), 15},
        {BridgeError::rejected(408, {}), 15},
        {BridgeError::rejected(500, {}), 15},
        {BridgeError::rejected(599, {}), 15},
        {BridgeError::rejected(404, {}), std::nullopt},
        {BridgeError::rejected(409, {}), std::nullopt},
        {BridgeError::rateLimited(7), 7},
        {BridgeError::rateLimited(1e9), kLongestRetryAfterSeconds},
        {BridgeError::deliveryFailed({}), std::nullopt},
        {BridgeError::of(BridgeError::Kind::publisherReplaced), std::nullopt},
        {BridgeError::of(BridgeError::Kind::invalidURL), std::nullopt},
        {BridgeError::of(BridgeError::Kind::noRegisteredActivities), std::nullopt},
        {RelayTransportError{K::timedOut, 0}, 15},
        {RelayTransportError{K::cannotFindHost, 0}, 15},
        {RelayTransportError{K::cannotConnectToHost, 0}, 15},
        {RelayTransportError{K::networkConnectionLost, 0}, 15},
        {RelayTransportError{K::notConnectedToInternet, 0}, 15},
        {RelayTransportError{K::secureConnectionFailed, 0}, std::nullopt},
        {RelayTransportError{K::cancelled, 0}, std::nullopt},
        {RelayTransportError{K::suspended, 0}, std::nullopt},
        {VelmoraPublicationRecoveryError::epochChanged, std::nullopt},
        {VelmoraRelayAuthorizationError::suspended(), std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(bridgeRetryDelay(cases[i].failure), cases[i].expected) << "case " << i;
}

TEST(BridgeErrors, TextsCarryNoPayload)
{
    EXPECT_EQ(BridgeError::of(BridgeError::Kind::publisherReplaced).localizedDescription(),
              localizedText(u"Cloud publishing moved to another Mac session. Restart Velmora on this Mac to publish from here."));
    EXPECT_EQ(localizedText(u"Cloud publishing moved to another Mac session. Restart Velmora on this Mac to publish from here.",
                            VelmoraLanguage::english),
              QStringLiteral("Cloud publishing moved to another session. Restart Velmora on this computer to publish from here."));
    const QString rejected = BridgeError::rejected(503, QStringLiteral("Request rejected")).localizedDescription();
    EXPECT_FALSE(rejected.contains(QStringLiteral("503")));
    EXPECT_FALSE(rejected.contains(QStringLiteral("Request rejected")));
    EXPECT_FALSE(BridgeError::rateLimited(7).localizedDescription().contains(u'7'));
    EXPECT_EQ(localizedDescription(BridgeFailure(VelmoraPublicationRecoveryError::epochChanged)),
              BridgeError::of(BridgeError::Kind::publisherReplaced).localizedDescription());
}
