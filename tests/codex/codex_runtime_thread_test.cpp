#include "VelmoraRelay/codex/codex_app_server_client.h"
#include "VelmoraRelay/codex/codex_runtime_thread.h"
#include "VelmoraRelay/platform/json.h"

#include <boost/json.hpp>

#include <QHash>

#include <gtest/gtest.h>

namespace velmora {
namespace {

constexpr std::int64_t kNow = 1'700'000'000;

boost::json::object object(const char* text)
{
    auto parsed = json::parse(QByteArray(text));
    EXPECT_TRUE(parsed && parsed->is_object()) << text;
    return parsed && parsed->is_object() ? parsed->get_object() : boost::json::object();
}

std::optional<CodexRuntimeThread> parse(const char* text)
{
    return CodexRuntimeThread::fromAppServerThread(object(text), kNow);
}

TEST(AppServerThread, StatusTitleAndFlags)
{
    const auto t = parse(R"({"id":"t1","status":{"type":"active","activeFlags":["waitingOnApproval",7]},
                             "name":"   ","preview":"  Fix the build \n","updatedAt":1700000100,"cwd":"/repo\n"})");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->title, "Fix the build");
    EXPECT_EQ(t->statusType, "active");
    EXPECT_EQ(t->activeFlags, QSet<QString>{"waitingOnApproval"});
    EXPECT_EQ(t->updatedAtEpochSeconds, 1'700'000'100);
    EXPECT_EQ(t->workingDirectory, "/repo");

    const auto bare = parse(R"({"id":"t2","updatedAt":"soon","cwd":"   "})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->statusType, "notLoaded");
    EXPECT_TRUE(bare->activeFlags.isEmpty());
    EXPECT_EQ(bare->title, "Codex task");
    EXPECT_EQ(bare->updatedAtEpochSeconds, kNow);
    EXPECT_EQ(bare->workingDirectory, QString(""));
    EXPECT_EQ(parse(R"({"id":"t3"})")->workingDirectory, std::nullopt);
    EXPECT_EQ(parse(R"({"id":"t4","updatedAt":1700000200.9})")->updatedAtEpochSeconds, 1'700'000'200);

    EXPECT_EQ(parse(R"({"name":"no id"})"), std::nullopt);
    EXPECT_EQ(parse(R"({"id":17})"), std::nullopt);
}

TEST(AppServerThread, TitlesAreCutByCharacters)
{
    const std::string longName(100, 'n');
    const auto t = parse(("{\"id\":\"t\",\"name\":\"" + longName + "\"}").c_str());
    EXPECT_EQ(t->title, QString(72, QLatin1Char('n')));
    // 72 family emoji (each several code points) stay whole.
    QString emoji;
    for (int i = 0; i < 72; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    const auto e = parse(("{\"id\":\"t\",\"name\":\"" + emoji.toStdString() + "\"}").c_str());
    EXPECT_EQ(e->title, emoji);
}

TEST(AppServerThread, FinalAnswerAndStartTime)
{
    // The newer turn's only final answer is blank: the older one counts, with its own time.
    const auto t = parse(R"({"id":"t","updatedAt":1700000500,"status":{"type":"idle"},"turns":[
        {"completedAt":1700000300,"items":[{"type":"agentMessage","phase":"final_answer","id":"old","text":" Older "}]},
        {"completedAt":1700000400,"items":[{"type":"agentMessage","phase":"final_answer","id":"new","text":"  "},
                                          {"type":"agentMessage","phase":"commentary","id":"c","text":"Progress"}]}]})");
    EXPECT_EQ(t->latestFinalResponse, (CodexFinalResponse{"old", "Older", 1'700'000'300}));

    const auto noTime = parse(R"({"id":"t","updatedAt":1700000500,"turns":[
        {"items":[{"type":"agentMessage","phase":"final_answer","id":"a","text":"Done"}]}]})");
    EXPECT_EQ(noTime->latestFinalResponse->completedAtEpochSeconds, 1'700'000'500);

    const char* runningTurn = R"({"status":"in_progress","startedAt":1700000450})";
    auto withStatus = [&](const char* status, const char* turn) {
        return parse(QStringLiteral(R"({"id":"t","status":{"type":"%1"},"turns":[{"status":"completed"},%2]})")
                         .arg(QLatin1String(status), QLatin1String(turn))
                         .toUtf8()
                         .constData());
    };
    EXPECT_EQ(withStatus("active", runningTurn)->startedAtEpochSeconds, 1'700'000'450);
    EXPECT_EQ(withStatus("active", R"({"status":"inProgress","startedAt":1700000460})")->startedAtEpochSeconds, 1'700'000'460);
    EXPECT_EQ(withStatus("idle", runningTurn)->startedAtEpochSeconds, std::nullopt);
    EXPECT_EQ(withStatus("active", R"({"status":"completed","startedAt":1700000450})")->startedAtEpochSeconds, std::nullopt);
    EXPECT_EQ(withStatus("active", R"({"status":"inProgress"})")->startedAtEpochSeconds, std::nullopt);
}

TEST(AppServerThread, EqualityAndHashCoverEveryField)
{
    CodexRuntimeThread a;
    a.id = "t";
    a.activeFlags = {"x", "y"};
    CodexRuntimeThread b = a;
    b.activeFlags = {"y", "x"};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.workingDirectory = QString();
    EXPECT_NE(a, b);
    b = a;
    b.latestFinalResponse = CodexFinalResponse{"m", "t", 0};
    EXPECT_NE(a, b);
}

TEST(AppServerMessages, ThreadListRequestAndResponse)
{
    const QByteArray first = *json::write(CodexAppServerClient::threadListMessage(10, 16, std::nullopt), {.sortedKeys = true});
    EXPECT_EQ(first, R"({"id":10,"method":"thread/list","params":{"archived":false,"limit":16,"sortDirection":"desc",)"
                     R"("sortKey":"recency_at","sourceKinds":["cli","vscode","exec","appServer"],"useStateDbOnly":true}})");
    const auto page = CodexAppServerClient::threadListMessage(11, 100, QStringLiteral("abc"));
    EXPECT_EQ(page.at("params").at("cursor").as_string(), "abc");
    EXPECT_FALSE(CodexAppServerClient::threadListMessage(12, 100, QString()).at("params").as_object().contains("cursor"));

    const auto listed = CodexAppServerClient::threads(
        object(R"({"id":10,"result":{"data":[{"id":"a"},{"noid":true},{"id":"b"}],"nextCursor":null}})"), kNow);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[1].id, "b");
    EXPECT_TRUE(CodexAppServerClient::threads(object(R"({"id":10,"error":{"message":"no"}})"), kNow).isEmpty());
    EXPECT_TRUE(CodexAppServerClient::threads(object(R"({"id":10,"result":{"data":[{"id":"a"},3]}})"), kNow).isEmpty());
    EXPECT_TRUE(CodexAppServerClient::threads(object(R"({"id":10,"result":[]})"), kNow).isEmpty());
}

TEST(AppServerMessages, MergedReadKeepsTheListedTime)
{
    CodexRuntimeThread listed;
    listed.id = "t";
    listed.title = "Listed";
    listed.statusType = "notLoaded";
    listed.updatedAtEpochSeconds = 100;
    listed.workingDirectory = "/listed";
    listed.latestFinalResponse = CodexFinalResponse{"m", "x", 1};
    CodexRuntimeThread read = listed;
    read.title = "Read";
    read.statusType = "active";
    read.activeFlags = {"waitingOnUserInput"};
    read.updatedAtEpochSeconds = 200;
    read.startedAtEpochSeconds = 150;
    read.workingDirectory.reset();

    const CodexRuntimeThread merged = CodexAppServerClient::mergedReadThread(read, listed);
    EXPECT_EQ(merged.title, "Read");
    EXPECT_EQ(merged.statusType, "active");
    EXPECT_EQ(merged.activeFlags, read.activeFlags);
    EXPECT_EQ(merged.updatedAtEpochSeconds, 100);
    EXPECT_EQ(merged.workingDirectory, "/listed");
    EXPECT_EQ(merged.latestFinalResponse, std::nullopt);
    EXPECT_EQ(merged.startedAtEpochSeconds, std::nullopt);
}

TEST(AppServerMessages, DynamicToolCallsAreRefused)
{
    EXPECT_TRUE(CodexAppServerClient::isDynamicToolCall(object(R"({"method":"item/tool/call","id":"x1"})")));
    EXPECT_FALSE(CodexAppServerClient::isDynamicToolCall(object(R"({"method":"item/tool/call"})")));
    EXPECT_FALSE(CodexAppServerClient::isDynamicToolCall(object(R"({"method":"execCommandApproval","id":3})")));
    const QByteArray reply = *json::write(CodexAppServerClient::dynamicToolCallReply(boost::json::value("x1")), {.sortedKeys = true});
    EXPECT_EQ(reply, R"({"id":"x1","result":{"contentItems":[{"text":"Velmora does not execute client-provided dynamic )"
                     R"(tools. Use Codex's built-in read-only command execution for this inspection.","type":"inputText"}],)"
                     R"("success":false}})");
}

TEST(AppServerMessages, ExpiredSignIn)
{
    struct Case {
        const char* error;
        bool expired;
    };
    const Case cases[] = {
        {R"({"code":401,"message":"nope"})", true},
        {R"({"code":-32000,"message":"token_expired while refreshing"})", true},
        {R"({"message":"Your AUTHENTICATION TOKEN HAS EXPIRED."})", true},
        {R"({"message":"HTTP 401 Unauthorized"})", true},
        {R"({"message":"HTTP 401 Forbidden","code":403})", false},
        {R"({"message":"authentication required"})", false},
        {R"({})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodexAppServerClient::isAuthenticationExpired(object(c.error)), c.expired) << c.error;
}

} // namespace
} // namespace velmora
