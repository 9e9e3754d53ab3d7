/*
 * Checks how launch settings are resolved from a defaults store, the file system and values passed
 * in by the caller. The first three tests each work in a temporary home with JSON-backed defaults,
 * and change the store or the disk between expectations, so the order of steps inside a test
 * matters. The last two need neither: one asks whether a new credential may replace the held one,
 * the other maps a resolved Codex home to the action taken at startup. A setting that cannot be
 * used shows up as a fallback or an empty string, not as an error.
 */
#include "VelmoraRelay/coordinator/codex_startup_plan.h"
#include "VelmoraRelay/coordinator/relay_launch_configuration.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include "coordinator_fixture.h"

#include <QDir>
#include <QFile>

#include <boost/json/value.hpp>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::writeFile;

// Only the setup flag differs between the two QA rows of the port table: with it the port is 45193
// whatever is stored, without it the stored 5000 still applies.
VelmoraQAConfiguration qa(bool allowsProviderSetup)
{
    VelmoraQAConfiguration configuration;
    configuration.namespace_ = QStringLiteral("fixture");
    configuration.allowsProviderSetup = allowsProviderSetup;
    return configuration;
}

TEST(RelayLaunchConfiguration, AppServerPortFollowsTheStoredValueWithinRange)
{
    struct Case {
        const char* name;
        // With nullopt the key is never written, which is a different case from a stored value
        // that gets rejected.
        std::optional<boost::json::value> stored;
        std::optional<VelmoraQAConfiguration> qa;
        int expected;
    };
    // The accepted range is 1024 to 65535 with both ends included, and whatever falls outside it
    // gives 4510. Text counts only when all of it is a whole number: "+5000" gives 5000, while
    // "5000x" is not cut down to its leading digits. 5000.5 is not rounded, and the huge text, too
    // large for a 64-bit integer, must not wrap round into the range.
    const QList<Case> cases = {
        {"absent", std::nullopt, std::nullopt, 4510},
        {"whole number", boost::json::value(5000), std::nullopt, 5000},
        {"below 1024", boost::json::value(80), std::nullopt, 4510},
        {"lowest", boost::json::value(1024), std::nullopt, 1024},
        {"highest", boost::json::value(65535), std::nullopt, 65535},
        {"above 65535", boost::json::value(70000), std::nullopt, 4510},
        {"text with plus", boost::json::value("+5000"), std::nullopt, 5000},
        {"negative text", boost::json::value("-5000"), std::nullopt, 4510},
        {"text with junk", boost::json::value("5000x"), std::nullopt, 4510},
        {"fraction", boost::json::value(5000.5), std::nullopt, 4510},
        {"huge text", boost::json::value("99999999999999999999999"), std::nullopt, 4510},
        {"QA with setup", boost::json::value(5000), qa(true), 45193},
        {"QA without setup", boost::json::value(5000), qa(false), 5000},
    };
    testing::TempHome home;
    for (const Case& c : cases) {
        // A store file for each row keeps one row's port from reaching the next; the "absent" row
        // depends on that.
        DefaultsStore defaults(home.filePath(QStringLiteral("d-%1.json").arg(c.name)));
        if (c.stored)
            defaults.set(QStringLiteral("appServerPort"), *c.stored);
        EXPECT_EQ(RelayLaunchConfiguration::resolvedAppServerPort(defaults, c.qa), c.expected) << c.name;
    }
}

TEST(RelayLaunchConfiguration, ExecutablesComeFromTheSettingThePathOrTheGrokHome)
{
    testing::TempHome home;
    DefaultsStore defaults(home.filePath(QStringLiteral("d.json")));
    const QString first = home.filePath(QStringLiteral("first"));
    const QString second = home.filePath(QStringLiteral("second"));
    writeFile(second + QStringLiteral("/codex"), "#!/bin/sh\n");
    QDir().mkpath(first + QStringLiteral("/codex")); // a folder named codex is no executable
    // The lookup has to get past a relative entry and the folder in `first` before it reaches the
    // file in `second`. With `first` alone the answer is an empty string.
    const QString searchPath = QStringLiteral("relative:") + first + QStringLiteral(":") + second;
    EXPECT_EQ(RelayLaunchConfiguration::codexExecutable(defaults, searchPath), second + QStringLiteral("/codex"));
    EXPECT_EQ(RelayLaunchConfiguration::codexExecutable(defaults, first), QString());

    // The chosen file need not be called codex, and it wins although the search path would also
    // give a result.
    const QString chosen = home.filePath(QStringLiteral("tools/my-codex"));
    writeFile(chosen, "#!/bin/sh\n");
    defaults.set(QString::fromLatin1(RelayLaunchConfiguration::kCodexExecutableKey), chosen);
    EXPECT_EQ(RelayLaunchConfiguration::codexExecutable(defaults, searchPath), chosen);
    // A setting that points to a missing file does not end the lookup; the search path is used
    // again.
    defaults.set(QString::fromLatin1(RelayLaunchConfiguration::kCodexExecutableKey), home.filePath(QStringLiteral("gone")));
    EXPECT_EQ(RelayLaunchConfiguration::codexExecutable(defaults, searchPath), second + QStringLiteral("/codex"));

    const QUrl grokHome = QUrl::fromLocalFile(home.filePath(QStringLiteral(".grok")));
    // This has to run before the file is written below, since the same home must first give
    // nothing and then the path of bin/grok.
    EXPECT_EQ(RelayLaunchConfiguration::grokExecutable(grokHome), QString());
    EXPECT_EQ(RelayLaunchConfiguration::grokExecutable(std::nullopt), QString());
    writeFile(home.filePath(QStringLiteral(".grok/bin/grok")), "#!/bin/sh\n");
    EXPECT_EQ(RelayLaunchConfiguration::grokExecutable(grokHome), home.filePath(QStringLiteral(".grok/bin/grok")));
}

TEST(RelayLaunchConfiguration, BridgeURLIsTheStoredValueEvenWhenEmptyThenTheSettingsFilesOne)
{
    testing::TempHome home;
    DefaultsStore defaults(home.filePath(QStringLiteral("d.json")));
    const QString fromFile = QStringLiteral("https://bridge.example.test");
    EXPECT_EQ(RelayLaunchConfiguration::storedBridgeURL(defaults), QString()) << "nothing is built in";
    EXPECT_EQ(RelayLaunchConfiguration::storedBridgeURL(defaults, fromFile), fromFile);
    defaults.set(QStringLiteral("bridgeURL"), QStringLiteral("https://relay.example.test"));
    EXPECT_EQ(RelayLaunchConfiguration::storedBridgeURL(defaults, fromFile), QStringLiteral("https://relay.example.test"));
    // An empty string in the store is still a stored value, so it hides the settings file's
    // address instead of falling back to it.
    defaults.set(QStringLiteral("bridgeURL"), QString());
    EXPECT_EQ(RelayLaunchConfiguration::storedBridgeURL(defaults, fromFile), QString());

    // The configuration takes the settings file's value while the defaults have none.
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral(".config/velmora"))));
    QFile file(home.filePath(QStringLiteral(".config/velmora/cloud.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"bridgeURL": "https://bridge.example.test"})");
    // Closing flushes QFile's buffer, so the text is on disk before `make` reads it.
    file.close();
    // A new store is needed because d.json now holds an empty bridgeURL, which would win over the
    // file.
    const auto shared = std::make_shared<DefaultsStore>(home.filePath(QStringLiteral("fresh.json")));
    EXPECT_EQ(RelayLaunchConfiguration::make(shared, std::nullopt, QString(), std::nullopt, std::nullopt, std::nullopt, QString())
                  .bridgeURL,
              fromFile);
}

TEST(RelayLaunchConfiguration, CredentialIsTakenOnlyForTheSameRelayEndpoint)
{
    RelayLaunchConfiguration configuration;
    // Differs from the first row's address in host case, the explicit default port and the
    // trailing slash, and must still count as the same endpoint. Another host or scheme, or no
    // address, keeps "old".
    configuration.bridgeURL = QStringLiteral("https://Relay.Example.test:443/v1/");
    configuration.credential = QStringLiteral("old");
    struct Case {
        std::optional<QString> bridge;
        QString expected;
    };
    const QList<Case> cases = {
        {QStringLiteral("https://relay.example.test/v1"), QStringLiteral("new")},
        {QStringLiteral("https://other.example.test/v1"), QStringLiteral("old")},
        {QStringLiteral("http://relay.example.test/v1"), QStringLiteral("old")},
        {std::nullopt, QStringLiteral("old")},
    };
    for (const Case& c : cases) {
        const RelayLaunchConfiguration result = configuration.withCredential(QStringLiteral("new"), c.bridge);
        EXPECT_EQ(result.credential, c.expected) << c.bridge.value_or(QStringLiteral("none")).toStdString();
        // Even on a match the configuration keeps its own spelling of the address.
        EXPECT_EQ(result.bridgeURL, configuration.bridgeURL);
    }
    RelayLaunchConfiguration unusable;
    unusable.bridgeURL = QStringLiteral("ftp://relay");
    EXPECT_EQ(unusable.withCredential(QStringLiteral("new"), QStringLiteral("not a url")).credential, QStringLiteral("new"));
    EXPECT_EQ(unusable.withCredential(QStringLiteral("new"), QStringLiteral("https://relay.example.test")).credential,
              QString());
}

TEST(CodexStartupPlan, FollowsTheCodexHomeResolution)
{
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/home/u/.codex"));
    using Kind = CodexStartupPlan::Action::Kind;
    // A saved and a standard folder both lead to a connect action that carries that same folder.
    EXPECT_EQ(CodexStartupPlan::action(CodexHomeResolution::saved(folder)), (CodexStartupPlan::Action{Kind::connect, folder}));
    EXPECT_EQ(CodexStartupPlan::action(CodexHomeResolution::standard(folder)),
              (CodexStartupPlan::Action{Kind::connect, folder}));
    EXPECT_EQ(CodexStartupPlan::action(CodexHomeResolution::standardMissing()).kind, Kind::reportMissingHome);
    EXPECT_EQ(CodexStartupPlan::action(CodexHomeResolution::permissionRequired()).kind, Kind::requestAuthorization);
}

} // namespace
} // namespace velmora
