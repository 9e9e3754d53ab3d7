// The bridge's account interface against the loopback HTTPS server: each call's method, path,
// headers and body, the base URL rule, the statuses, the answers and the identifier checks made
// before anything is sent.
#include "account_test_support.h"

#include "VelmoraRelay/platform/crypto.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;
using namespace velmora::account_test;
using velmora::testing::await;
using velmora::testing::LoopbackHttpsServer;
using velmora::testing::RecordedRequest;
using velmora::testing::ScriptedReply;
using Authentication = VelmoraAccountAuthentication;

namespace {

// Runs the real client against a local server: a test queues an answer, awaits one call, then
// compares the recorded request or the typed error. The fixture gives each test a fresh server and
// client, and a test changes the client's configuration or session to reach the rule it is about.
// An answer has to be queued before its call. Where a call must be refused on the client's side,
// the proof is a request count that does not move.
const QString kDevice(64, u'd');
// Filled with another letter than the device's identifier, so a mix-up of the two shows in the
// compared paths and bodies. Both are 64 lowercase hexadecimal digits, the shape the identifier
// checks let through.
const QString kBridgeTenant(64, u'e');
// 36 characters with capitals and hyphens, which the client accepts as a request identifier
// although a device identifier may contain no capitals.
const QString kBridgeRequestID = QStringLiteral("0F6E3C1A-6D5B-4C8E-9E0B-2B7B1D9A4C11");

// Both values are pasted in without JSON escaping, so a name must not contain quotes or
// backslashes. They are filled in with one `arg` call, which replaces both places in a single
// pass, so a percent sign in the identifier is not taken for the second place.
QByteArray deviceJson(const QString& id, const QString& name)
{
    return QStringLiteral(R"({"deviceId":"%1","kind":"mac","displayName":"%2","status":"active","appVersion":"1.0",)"
                          R"("osVersion":"Debian 12","createdAtEpochSeconds":1,"lastSeenAtEpochSeconds":2,"binding":)"
                          R"({"sessionID":"s","generation":1,"memberID":"m","memberGeneration":1,"ownerAccountID":"o",)"
                          R"("relayTenantID":"t","endpointID":"e","profile":"publisher","environment":"production"}})")
        .arg(id, name)
        .toUtf8();
}

class BridgeAccountRequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure during set-up keeps the test body from running, so a server that could
        // not listen is reported once instead of as a series of failed calls.
        ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
        client = loopbackClient(server);
    }

    Authentication authentication = authenticationFor(QStringLiteral("user-1"), QStringLiteral("identity-token"));
    LoopbackHttpsServer server;
    VelmoraAccountClient client;
};

} // namespace

// One table covers all the calls, so the checks on headers and query at the end hold for each of
// them alike. Each call is reduced to a bool because the answers have different types.
TEST_F(BridgeAccountRequestsTest, EachCallSendsItsMethodPathAndBody)
{
    using Call = std::function<bool(const VelmoraAccountClient&, const Authentication&)>;
    struct Case {
        const char* name;
        QByteArray answer;
        Call call;
        QByteArray method;
        QByteArray path;
        QByteArray body;
    };
    // The last value, the parent device, is left unset, and its key must then be missing from the
    // body rather than sent as null.
    VelmoraRegisterDeviceRequest registration{kBridgeRequestID,           kBridgeTenant,
                                              QStringLiteral("publisher"), QStringLiteral("production"),
                                              sha256Hex(QByteArray(64, 'c')), QStringLiteral("Desk"),
                                              QStringLiteral("1.0"),  QStringLiteral("Debian 12"),
                                              std::nullopt};
    // Compared byte for byte, so the order of the keys counts and a reordered serialization fails.
    // The credential appears only as its SHA-256 in hexadecimal.
    const QByteArray registrationBody =
        R"({"requestID":")" + kBridgeRequestID.toLatin1() + R"(","relayTenantId":")" + kBridgeTenant.toLatin1()
        + R"(","profile":"publisher","environment":"production","credentialHash":")"
        + sha256Hex(QByteArray(64, 'c')).toLatin1() + R"(","displayName":"Desk","appVersion":"1.0","osVersion":"Debian 12"})";
    // The two revocations differ in where the identifier goes: a pending registration is named in
    // the body of a DELETE on the collection, a device in the path with an empty body. The extra
    // key in the last answer shows that unknown members are tolerated.
    const std::vector<Case> cases = {
        {"relays", R"({"relays":[{"relayTenantId":"t","status":"active","available":true}]})",
         [](const auto& c, const auto& a) {
             const auto r = await(c.accountRelays(a));
             return r.has_value() && r->relays.size() == 1 && r->relays[0].available;
         },
         "GET", "/v1/account/relays", ""},
        {"devices", "{\"devices\":[" + deviceJson(kDevice, QStringLiteral("Desk")) + "]}",
         [](const auto& c, const auto& a) {
             const auto r = await(c.accountDevices(a));
             return r.has_value() && r->devices.size() == 1 && r->devices[0].deviceId == kDevice;
         },
         "GET", "/v1/account/devices", ""},
        {"register", "{\"device\":" + deviceJson(kDevice, QStringLiteral("Desk")) + "}",
         [&](const auto& c, const auto& a) { return await(c.registerDevice(a, registration)).has_value(); }, "POST",
         "/v1/account/devices", registrationBody},
        {"rename", "{\"device\":" + deviceJson(kDevice, QStringLiteral("Studio")) + "}",
         [](const auto& c, const auto& a) {
             // Only the name is given, so the body must hold that one key; an unset tenant must
             // not look like a request to clear it.
             const auto r = await(c.updateDevice(a, kDevice, {QStringLiteral("Studio"), std::nullopt}));
             return r.has_value() && r->device.displayName == QStringLiteral("Studio");
         },
         "PATCH", "/v1/account/devices/" + kDevice.toLatin1(), R"({"displayName":"Studio"})"},
        {"revoke pending", R"({"requestID":")" + kBridgeRequestID.toLatin1() + R"(","revoked":true})",
         [](const auto& c, const auto& a) { return await(c.revokePendingRegistration(a, kBridgeRequestID)).has_value(); },
         "DELETE", "/v1/account/devices", R"({"requestID":")" + kBridgeRequestID.toLatin1() + R"("})"},
        {"create relay", R"({"relayTenantId":")" + kBridgeTenant.toLatin1() + R"("})",
         [](const auto& c, const auto& a) {
             const auto r = await(c.createRelay(a, kBridgeRequestID));
             return r.has_value() && r->relayTenantId == kBridgeTenant;
         },
         "POST", "/v1/account/relays", R"({"requestID":")" + kBridgeRequestID.toLatin1() + R"("})"},
        {"revoke device", R"({"deviceId":")" + kDevice.toLatin1() + R"(","revoked":true,"extra":"kept out"})",
         [](const auto& c, const auto& a) { return await(c.revokeDevice(a, kDevice)).has_value(); }, "DELETE",
         "/v1/account/devices/" + kDevice.toLatin1(), ""},
    };
    for (const Case& c : cases) {
        // The server keeps its records for the whole table, so each row is measured against the
        // count before it.
        const int before = server.requestCount();
        server.enqueue(ScriptedReply::json(200, c.answer));
        EXPECT_TRUE(c.call(client, authentication)) << c.name;
        // Fatal, because without a new request the lines below would examine the one from the
        // previous row.
        ASSERT_EQ(server.requestCount(), before + 1) << c.name;
        const RecordedRequest& request = server.requests().back();
        EXPECT_EQ(request.method, c.method) << c.name;
        EXPECT_EQ(request.path, c.path) << c.name;
        EXPECT_FALSE(request.hasQuery) << c.name;
        EXPECT_EQ(request.body, c.body) << c.name;
        EXPECT_EQ(request.header("authorization"), "Bearer identity-token") << c.name;
        EXPECT_EQ(request.header("content-type"), "application/json") << c.name;
        EXPECT_EQ(request.header("x-velmora-publisher-platforms"), "mac,windows") << c.name;
        EXPECT_EQ(request.header("x-velmora-receiver-platforms"), "iphone,android") << c.name;
        // The client's session has no attestation token here, so the header must be left out
        // altogether.
        EXPECT_FALSE(request.hasHeader("x-firebase-appcheck")) << c.name;
        EXPECT_FALSE(request.hasHeader("cookie")) << c.name;
    }
}

TEST_F(BridgeAccountRequestsTest, TheBaseURLMustBeAPlainHttpsOrigin)
{
    // With or without the final slash the request path must come out the same, with no doubled
    // slash.
    for (const QString& base : {server.baseUrl().toString(), server.baseUrl().toString() + u'/'}) {
        client.configuration.bridgeURL = QUrl(base);
        server.enqueue(ScriptedReply::json(200, R"({"devices":[]})"));
        ASSERT_TRUE(await(client.accountDevices(authentication)).has_value()) << base.toStdString();
        EXPECT_EQ(server.requests().back().path, "/v1/account/devices");
    }
    const int before = server.requestCount();
    // A path, plain http and a query each make the base unusable. The first and last still point
    // at the running server, so a request sent by mistake would be counted.
    for (const QUrl& base : {server.url(u"/api"), QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.port())),
                             server.url(u"/?q=1")}) {
        client.configuration.bridgeURL = base;
        EXPECT_EQ(accountError(await(client.accountDevices(authentication))), VelmoraAccountError::notConfigured())
            << base.toString().toStdString();
    }
    EXPECT_EQ(server.requestCount(), before);
}

TEST_F(BridgeAccountRequestsTest, StatusesAndAnswersThatEndTheCall)
{
    const VelmoraAccountError couldNotUpdate = VelmoraAccountError::service(QStringLiteral("Couldn’t update your devices. Try again."));
    const VelmoraAccountError expired = VelmoraAccountError::service(QStringLiteral("Your sign-in expired. Sign in again."));
    // The 401 carries a body that would be a valid answer with status 200, so the status has to be
    // judged before the body. An empty 204 is no failure status, but it lacks the list the call
    // must return, so it counts as an invalid response.
    const std::vector<std::pair<ScriptedReply, VelmoraAccountError>> cases = {
        {ScriptedReply::redirect(302, server.url(u"/v1/account/devices").toEncoded()), couldNotUpdate},
        {ScriptedReply::json(401, R"({"devices":[]})"), expired},
        {ScriptedReply::json(403, R"({"error":"forbidden"})"), couldNotUpdate},
        {ScriptedReply::json(500, ""), couldNotUpdate},
        {ScriptedReply::json(204, ""), VelmoraAccountError::invalidResponse()},
        {ScriptedReply::json(200, ""), VelmoraAccountError::invalidResponse()},
        {ScriptedReply::json(200, "<html>"), VelmoraAccountError::invalidResponse()},
        {ScriptedReply::json(200, R"({"device":[]})"), VelmoraAccountError::invalidResponse()},
    };
    for (const auto& [reply, error] : cases) {
        const int before = server.requestCount();
        server.enqueue(reply);
        EXPECT_EQ(accountError(await(client.accountDevices(authentication))), error) << reply.status;
        // The redirect leads back to the same server and path, so following it would show up as a
        // second request.
        EXPECT_EQ(server.requestCount(), before + 1) << "a redirect is never followed";
    }
}

TEST_F(BridgeAccountRequestsTest, RevocationAnswersMustNameWhatWasRevoked)
{
    // Each of these is valid JSON with status 200: the confirmation missing, the confirmation
    // false, and the confirmation for another device. A caller may treat the device as revoked
    // only when the identifier and the flag both match.
    const std::vector<QByteArray> refused = {
        R"({"deviceId":")" + kDevice.toLatin1() + R"("})",
        R"({"deviceId":")" + kDevice.toLatin1() + R"(","revoked":false})",
        R"({"deviceId":")" + QByteArray(64, 'a') + R"(","revoked":true})",
    };
    for (const QByteArray& answer : refused) {
        server.enqueue(ScriptedReply::json(200, answer));
        EXPECT_EQ(accountError(await(client.revokeDevice(authentication, kDevice))), VelmoraAccountError::invalidResponse())
            << answer.toStdString();
    }
    // Confirms a revocation, but of a request other than the one asked about, so a true flag alone
    // is not enough.
    server.enqueue(ScriptedReply::json(200, R"({"requestID":"another-request-id-0001","revoked":true})"));
    EXPECT_EQ(accountError(await(client.revokePendingRegistration(authentication, kBridgeRequestID))),
              VelmoraAccountError::invalidResponse());
}

TEST_F(BridgeAccountRequestsTest, IdentifiersThatCannotGoIntoARequestSendNothing)
{
    // One character too few, one too many, then two of exactly 64: one with a capital and one with
    // "../" in front, 3 + 61. The last two pass a check of length alone, so the characters have to
    // be checked as well before the value goes into a path.
    const std::vector<QString> devices = {QString(63, u'd'), QString(65, u'd'), QString(63, u'd') + u'D',
                                          QStringLiteral("../") + QString(61, u'd')};
    for (const QString& id : devices) {
        EXPECT_EQ(accountError(await(client.revokeDevice(authentication, id))), VelmoraAccountError::invalidResponse());
        EXPECT_EQ(accountError(await(client.updateDevice(authentication, id, {QStringLiteral("n"), std::nullopt}))),
                  VelmoraAccountError::invalidResponse());
    }
    // 15 and 129 characters are refused for their length. The third has 22, fewer than the 36 of
    // the accepted identifier and more than 15, so it is the spaces that rule it out.
    for (const QString& id : {QString(15, u'r'), QString(129, u'r'), QStringLiteral("request id with spaces")}) {
        EXPECT_EQ(accountError(await(client.createRelay(authentication, id))), VelmoraAccountError::invalidResponse());
        EXPECT_EQ(accountError(await(client.revokePendingRegistration(authentication, id))),
                  VelmoraAccountError::invalidResponse());
    }
    // No answer was queued in this test, and the count of zero shows that the checks come before
    // any sending.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(BridgeAccountRequestsTest, OptionalKeysAndTheAttestationHeader)
{
    // The token is supplied by a function that may also return nothing, so the header depends on
    // what it gives for the call.
    client.session.attestationToken = [] { return std::optional<QString>(QStringLiteral("attest-2")); };
    // Only the request identifier and the parent are filled in. The other fields stay at their
    // defaults, which the client sends without refusing them.
    VelmoraRegisterDeviceRequest registration;
    registration.requestID = kBridgeRequestID;
    registration.parentDeviceId = kDevice;
    server.enqueue(ScriptedReply::json(200, "{\"device\":" + deviceJson(kDevice, QStringLiteral("Desk")) + "}"));
    ASSERT_TRUE(await(client.registerDevice(authentication, registration)).has_value());
    // The optional key comes after all the others, so the end of the body is enough to check it.
    EXPECT_TRUE(server.requests().back().body.endsWith(R"(,"parentDeviceId":")" + kDevice.toLatin1() + R"("})"));
    EXPECT_EQ(server.requests().back().header("x-firebase-appcheck"), "attest-2");

    server.enqueue(ScriptedReply::json(200, "{\"device\":" + deviceJson(kDevice, QStringLiteral("Desk")) + "}"));
    // The reverse of the rename: only the tenant is set, and the exact body shows that no name
    // goes with it.
    ASSERT_TRUE(await(client.updateDevice(authentication, kDevice, {std::nullopt, kBridgeTenant})).has_value());
    EXPECT_EQ(server.requests().back().body, R"({"relayTenantId":")" + kBridgeTenant.toLatin1() + R"("})");
}

TEST_F(BridgeAccountRequestsTest, TheGenericPerformerGivesTheParsedAnswer)
{
    server.enqueue(ScriptedReply::json(200, R"({"anything":[1,2]})"));
    // The path is given without a leading slash and is joined to the base by the client. An absent
    // body is passed as an empty optional.
    const auto answer = await(client.performBridgeRequest(authentication, QStringLiteral("v1/account/relays"), "GET", std::nullopt));
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->is_object());
}
