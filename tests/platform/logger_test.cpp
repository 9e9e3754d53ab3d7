#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/platform/redacted_string.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QString>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace velmora {

// A record holding a credential, declared the way such records are.
struct TestDeviceCredential {
    QString deviceID;
    QString accessToken;
};
VELMORA_DECLARE_REDACTED_DEBUG(TestDeviceCredential)
VELMORA_DEFINE_REDACTED_DEBUG(TestDeviceCredential)

namespace {

using ::testing::ElementsAre;

struct Captured {
    QtMsgType type;
    std::string category;
    QString message;
    bool operator==(const Captured&) const = default;
};

void PrintTo(const Captured& c, std::ostream* os)
{
    *os << "{" << int(c.type) << ", " << c.category << ", " << c.message.toStdString() << "}";
}

std::mutex capturedMutex;
std::vector<Captured>* capturedLines = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    std::lock_guard lock(capturedMutex);
    if (capturedLines)
        capturedLines->push_back({type, context.category ? context.category : "", message});
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::lock_guard lock(capturedMutex);
        capturedLines = &lines;
        previous = qInstallMessageHandler(capture);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previous);
        std::lock_guard lock(capturedMutex);
        capturedLines = nullptr;
    }

    // Everything written while capturing, joined, to search for leaked text.
    QString everything() const
    {
        QString all;
        for (const Captured& line : lines)
            all += line.message + u'\n';
        return all;
    }

    std::vector<Captured> lines;
    QtMessageHandler previous = nullptr;
};

TEST(LogLine, QuotesAndEscapesValuesSoTheLineIsUnambiguous)
{
    struct Case {
        QString value;
        QString written;
    };
    const Case cases[] = {
        {QStringLiteral("ok"), QStringLiteral("ok")},
        {QStringLiteral("app.velmora.relay/v2:status"), QStringLiteral("app.velmora.relay/v2:status")},
        {QStringLiteral("Grüße"), QStringLiteral("Grüße")},
        {QStringLiteral("100%"), QStringLiteral("100%")},
        {QString(), QStringLiteral("\"\"")},
        {QStringLiteral("two words"), QStringLiteral("\"two words\"")},
        {QStringLiteral("a=b"), QStringLiteral("\"a=b\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("\"say \\\"hi\\\"\"")},
        {QStringLiteral("C:\\path"), QStringLiteral("\"C:\\\\path\"")},
        {QStringLiteral("line\nnext=1 result=forged"), QStringLiteral("\"line\\nnext=1 result=forged\"")},
        {QStringLiteral("tab\there\r"), QStringLiteral("\"tab\\there\\r\"")},
        {QStringLiteral("bell\x07"), QStringLiteral("\"bell\\u0007\"")},
        {QString(QChar(0)), QStringLiteral("\"\\u0000\"")},
        {QStringLiteral("sep\u2028x"), QStringLiteral("\"sep\\u2028x\"")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatLogLine({{"v", c.value}}), QStringLiteral("v=") + c.written) << c.value.toStdString();
}

TEST(LogLine, WritesFieldsInOrderWithTypedValuesAndCleanKeys)
{
    const qint64 entries = 9'000'000'000;
    EXPECT_EQ(formatLogLine({{"event", "publish"},
                             {"result", QStringLiteral("ok")},
                             {"entries", entries},
                             {"attempt", 3},
                             {"count", 0u},
                             {"duration_ms", 12.5},
                             {"timestamp", 1700000000.25},
                             {"stale", false},
                             {"fresh", true}}),
              QStringLiteral("event=publish result=ok entries=9000000000 attempt=3 count=0 duration_ms=12.500000 "
                             "timestamp=1700000000.250000 stale=false fresh=true"));
    EXPECT_EQ(formatLogLine({{"bad key", "x"}, {"k=v", "y"}, {"", "z"}, {"ok.key-1_x", "w"}}),
              QStringLiteral("bad_key=x k_v=y _=z ok.key-1_x=w"));
    EXPECT_EQ(formatLogLine({}), QString());
}

TEST_F(LoggerTest, WritesOneLineToTheCategoryAtTheLevel)
{
    const QLoggingCategory& codex = logCategory("velmora.codex");
    EXPECT_EQ(&codex, &logCategory("velmora.codex")) << "one category per name";
    EXPECT_STREQ(codex.categoryName(), "velmora.codex");

    log(codex, {{"event", "connect"}, {"result", "ok"}});
    log(codex, LogLevel::Warning, {{"event", "restart"}, {"reason", "The Codex app-server stopped responding."}});
    log(logCategory("velmora.relay"), LogLevel::Error, {{"event", "publish"}, {"result", "100% failed"}});
    log(codex, LogLevel::Debug, {{"event", "frame"}});

    EXPECT_THAT(lines,
                ElementsAre(Captured{QtInfoMsg, "velmora.codex", QStringLiteral("event=connect result=ok")},
                            Captured{QtWarningMsg, "velmora.codex",
                                     QStringLiteral("event=restart reason=\"The Codex app-server stopped responding.\"")},
                            Captured{QtCriticalMsg, "velmora.relay", QStringLiteral("event=publish result=\"100% failed\"")},
                            Captured{QtDebugMsg, "velmora.codex", QStringLiteral("event=frame")}));
}

TEST_F(LoggerTest, DisabledLevelsWriteNothing)
{
    QLoggingCategory quiet("velmora.test.quiet");
    quiet.setEnabled(QtDebugMsg, false);
    quiet.setEnabled(QtInfoMsg, false);
    log(quiet, LogLevel::Debug, {{"event", "hidden"}});
    log(quiet, {{"event", "hidden"}});
    log(quiet, LogLevel::Warning, {{"event", "shown"}});
    EXPECT_THAT(lines, ElementsAre(Captured{QtWarningMsg, "velmora.test.quiet", QStringLiteral("event=shown")}));
}

TEST_F(LoggerTest, SecretsNeverReachTheLog)
{
    const QString token = QStringLiteral("dva_9f8e7d6c5b4a");
    const RedactedString secret(token);
    const TestDeviceCredential credential{QStringLiteral("device-1"), token};

    log(logCategory("velmora.relay"), {{"event", "register"}, {"credential", secret}});
    qCInfo(logCategory("velmora.relay")) << "stored" << secret << credential;
    qCInfo(logCategory("velmora.relay")).nospace() << secret;

    std::ostringstream stream;
    stream << secret << " " << credential;

    EXPECT_FALSE(everything().contains(token));
    EXPECT_EQ(stream.str().find(token.toStdString()), std::string::npos);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].message, QStringLiteral("event=register credential=RedactedString(<redacted>)"));
    EXPECT_EQ(lines[1].message,
              QStringLiteral("stored RedactedString(<redacted>) TestDeviceCredential(<redacted>)"));
    EXPECT_EQ(lines[2].message, QStringLiteral("RedactedString(<redacted>)"));
    EXPECT_EQ(stream.str(), "RedactedString(<redacted>) TestDeviceCredential(<redacted>)");

    EXPECT_EQ(secret.reveal(), token);
    EXPECT_EQ(secret, RedactedString(token));
    EXPECT_TRUE(RedactedString().isEmpty());
}

TEST(Redacted, DescriptionIsTheTypeNameFollowedByRedacted)
{
    EXPECT_EQ(redactedDescription(u"VelmoraRelayScope"), QStringLiteral("VelmoraRelayScope(<redacted>)"));
    EXPECT_EQ(RedactedString::description(), QStringLiteral("RedactedString(<redacted>)"));
}

} // namespace
} // namespace velmora
