/*
 * Sends document store requests to local servers and checks what comes back: an answer with its
 * HTTP status, or a failure that says why there was none. The first test reads from a fake store
 * over https and expects even 401, 404 and 429 to arrive as answers. The second covers the
 * failures, a token that would travel in clear and a request cancelled while it waits. Each server
 * is told how to reply before the request is sent.
 */
#include "VelmoraRelay/relay/velmora_document_store_request.h"

#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/json.h"

#include "relay_fixtures.h"
#include "support/fake_document_store.h"
#include "support/loopback_https_server.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::relay_test;
using velmora::testing::FakeDocumentStore;
using velmora::testing::LoopbackHttpsServer;
using StoreFailure = VelmoraDocumentStoreFailure;

namespace {

// Leaves allowsPlainLoopback at its default, so a test that wants plain http has to switch it on
// itself.
VelmoraDocumentStoreRequest get(const QUrl& url, const QByteArray& token)
{
    VelmoraDocumentStoreRequest request;
    request.url = url;
    request.method = "GET";
    request.headers.append({QByteArray("Authorization"), "Bearer " + token});
    return request;
}

} // namespace

TEST(DocumentStoreRequest, ReadsOneDocumentOfTheStoreInItsOwnShapes)
{
    FakeDocumentStore store;
    ASSERT_TRUE(store.server().isListening());
    store.setAcceptedToken("tok");
    store.putDocument(QStringLiteral("velmoraTenants/t1/sync/status"), R"({"v":{"integerValue":"4"}})");
    const QUrl base = store.endpoint();
    // The request path needs the v1/ prefix, but the name inside a returned document starts at
    // documentsRoot() without it, as the check on name below shows.
    const QString root = QStringLiteral("v1/") + store.documentsRoot() + u'/';

    auto found = await(sendDocumentStoreRequest(get(documentStoreURL(base, root + "velmoraTenants/t1/sync/status"), "tok"),
                                                LoopbackHttpsServer::clientConfiguration()));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->status, 200);
    auto document = json::parse(found->body);
    ASSERT_TRUE(document && document->is_object());
    EXPECT_EQ(document->as_object().at("name").as_string(),
              (store.documentsRoot() + QStringLiteral("/velmoraTenants/t1/sync/status")).toStdString());
    EXPECT_TRUE(document->as_object().contains("updateTime"));

    auto missing = await(sendDocumentStoreRequest(get(documentStoreURL(base, root + "velmoraTenants/t1/sync/health"), "tok"),
                                                  LoopbackHttpsServer::clientConfiguration()));
    // An HTTP error is still an answer: the expected holds a value, and callers must look at
    // status to tell a missing document from a found one.
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->status, 404);
    auto error = json::parse(missing->body);
    ASSERT_TRUE(error && error->is_object());
    EXPECT_EQ(error->as_object().at("error").as_object().at("status").as_string(), "NOT_FOUND");

    auto refused = await(sendDocumentStoreRequest(get(documentStoreURL(base, root + "velmoraTenants/t1/sync/status"), "other"),
                                                  LoopbackHttpsServer::clientConfiguration()));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->status, 401);

    // Token and path are both good in the next request, so the 429 can come only from this
    // scripted failure. The retry value is handed on as the raw bytes 12, not as a parsed number.
    store.failNext(429, QByteArray("12"));
    auto throttled = await(sendDocumentStoreRequest(get(documentStoreURL(base, root + "velmoraTenants/t1/sync/status"), "tok"),
                                                    LoopbackHttpsServer::clientConfiguration()));
    ASSERT_TRUE(throttled.has_value());
    EXPECT_EQ(throttled->status, 429);
    EXPECT_EQ(throttled->retryAfter, QByteArray("12"));
}

TEST(DocumentStoreRequest, NeverSendsTheTokenInClearAndStopsWhenCancelled)
{
    LoopbackHttpsServer plain(LoopbackHttpsServer::Options{LoopbackHttpsServer::Transport::PlainHttp, nullptr});
    ASSERT_TRUE(plain.isListening());
    auto sent = await(sendDocumentStoreRequest(get(plain.url(u"/v1/x"), "tok"), std::nullopt));
    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(sent.error().kind, StoreFailure::Kind::notSecure);
    // The refusal alone would not be enough. A count of zero shows that the request, and the token
    // in its header, never reached the server.
    EXPECT_EQ(plain.requestCount(), 0);
    // The store's emulator on this computer is reached over plain http, and only there.
    VelmoraDocumentStoreRequest toEmulator = get(plain.url(u"/v1/x"), "tok");
    // The same URL and token as before; this flag is all that turns the refusal into an answer.
    toEmulator.allowsPlainLoopback = true;
    plain.enqueue(velmora::testing::ScriptedReply::json(200, "{}"));
    auto emulated = await(sendDocumentStoreRequest(toEmulator, std::nullopt));
    ASSERT_TRUE(emulated.has_value());
    EXPECT_EQ(emulated->status, 200);
    VelmoraDocumentStoreRequest elsewhere = get(QUrl(QStringLiteral("http://store.example.com/v1/x")), "tok");
    // The flag permits plain http to loopback only. With a host elsewhere the request still fails
    // as notSecure.
    elsewhere.allowsPlainLoopback = true;
    auto refused = await(sendDocumentStoreRequest(elsewhere, std::nullopt));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, StoreFailure::Kind::notSecure);

    LoopbackHttpsServer server;
    ASSERT_TRUE(server.isListening());
    // With no reply coming, the cancellation is what has to end the request.
    server.enqueue(velmora::testing::ScriptedReply::neverAnswered());
    auto cancellation = std::make_shared<Cancellation>();
    Running<Expected<VelmoraDocumentStoreAnswer, StoreFailure>> running;
    start(running, sendDocumentStoreRequest(get(server.url(u"/v1/x"), "tok"), LoopbackHttpsServer::clientConfiguration(),
                                            cancellation));
    // Wait until the request has arrived before cancelling. Otherwise the cancel could come before
    // anything was sent, and the test would not cover a request in flight.
    ASSERT_TRUE(server.waitForRequests(1));
    cancellation->cancel();
    auto& outcome = running.wait();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind, StoreFailure::Kind::cancelled);
}
