/*
 * Checks how start-up turns options, environment and stored defaults into a configured app, and
 * how identity tokens, product events, funnel milestones and usage snapshots are read. The
 * start-up tests share a fixture whose inputs() bundles one registry of apps, one defaults store
 * and a fake environment; each test changes these, calls configureCloudServices and then looks at
 * what the registry and the store hold. The later tests stand alone and pass their own data in.
 * State carried from one call to the next, in the registry or in the defaults file, is what
 * several of them are about, so the order of their steps matters.
 */
#include "VelmoraRelay/relay/velmora_cloud_app.h"
#include "VelmoraRelay/relay/velmora_cloud_identity.h"
#include "VelmoraRelay/relay/velmora_product_event.h"

#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

using namespace velmora;

namespace {

// Tests seed this key with true before start-up. Whether it is still there afterwards shows if
// start-up reached the step that clears it.
const QString kConsentKey = QStringLiteral("velmora.analyticsConsent.v1");

// Options that start-up accepts. Tests for refused options begin with these and spoil a single
// field, so the result can be traced to that field.
VelmoraCloudOptions usableOptions()
{
    VelmoraCloudOptions options;
    options.projectID = QStringLiteral("velmora-test");
    options.apiKey = QStringLiteral("AIza-test-key");
    return options;
}

VelmoraQAConfiguration qaConfiguration()
{
    VelmoraQAConfiguration qa;
    qa.namespace_ = QStringLiteral("run7");
    return qa;
}

// The order of the members matters: defaults takes its path from folder, so folder must be
// declared first. Destruction runs the other way round, which lets go of the store before the
// directory is removed.
struct CloudStartup : ::testing::Test {
    QTemporaryDir folder;
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(folder.filePath(QStringLiteral("d.json")));
    VelmoraCloudApps apps;
    std::map<std::string, QString> environment;

    VelmoraCloudStartupInputs inputs(std::optional<VelmoraQAConfiguration> qa = std::nullopt,
                                     VelmoraCloudOptions options = usableOptions())
    {
        VelmoraCloudStartupInputs in;
        in.options = std::move(options);
        in.qa = std::move(qa);
        // The lookup runs when start-up asks, not when inputs() is called, so a later change to
        // environment is seen through inputs that were built earlier. An entry holding a null
        // string still returns an engaged optional, which differs from a missing entry.
        in.environment = [this](const char* name) -> std::optional<QString> {
            const auto it = environment.find(name);
            if (it == environment.end())
                return std::nullopt;
            return it->second;
        };
        in.defaults = defaults;
        // A plain pointer to the fixture's registry, so repeated calls of inputs() within a test
        // act on the same start-up state.
        in.apps = &apps;
        return in;
    }
};

} // namespace

TEST_F(CloudStartup, ConfiguresTheDefaultAppOnceAndClearsTheConsentValue)
{
    ASSERT_TRUE(defaults->set(kConsentKey, true).has_value());
    EXPECT_EQ(configureCloudServices(inputs()), VelmoraCloudStartup::configured);
    EXPECT_FALSE(defaults->contains(kConsentKey));
    const std::shared_ptr<VelmoraCloudApp> first = apps.current(std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name(), QStringLiteral("[DEFAULT]"));
    EXPECT_EQ(first->options(), usableOptions());

    // A second start changes nothing, not even with other settings.
    ASSERT_TRUE(defaults->set(kConsentKey, true).has_value());
    VelmoraCloudOptions other = usableOptions();
    other.projectID = QStringLiteral("another-project");
    // The registry already holds an app, so the new project ID is ignored: the same app object
    // stays current with its old options, and the consent value that was put back is left alone.
    EXPECT_EQ(configureCloudServices(inputs(std::nullopt, other)), VelmoraCloudStartup::alreadyConfigured);
    EXPECT_EQ(apps.current(std::nullopt), first);
    EXPECT_EQ(apps.current(std::nullopt)->options().projectID, QStringLiteral("velmora-test"));
    EXPECT_TRUE(defaults->contains(kConsentKey));
    EXPECT_FALSE(appCheckToken(first).has_value());
}

TEST_F(CloudStartup, UnderATestHostNothingIsConfiguredOrTouched)
{
    ASSERT_TRUE(defaults->set(kConsentKey, true).has_value());
    // The value is a null string on purpose: the presence of the variable is enough to mark a test
    // host, whatever it contains.
    environment["XCTestConfigurationFilePath"] = QString();
    EXPECT_EQ(configureCloudServices(inputs()), VelmoraCloudStartup::testHost);
    EXPECT_FALSE(apps.current(std::nullopt));
    EXPECT_EQ(defaults->boolean(kConsentKey), true);
    EXPECT_FALSE(appCheckToken(apps.current(std::nullopt)).has_value());
    EXPECT_FALSE(logProductEvent(VelmoraProductEvent::login, apps, std::nullopt));
}

TEST_F(CloudStartup, ABuildWithoutAProjectConfiguresNothing)
{
    VelmoraCloudOptions placeholder = usableOptions();
    // This key is not empty, so a check for emptiness alone would accept it. Start-up has to
    // recognise the unfilled placeholder itself.
    placeholder.apiKey = QStringLiteral("__VELMORA_FIREBASE_API_KEY__");
    EXPECT_EQ(configureCloudServices(inputs(std::nullopt, placeholder)), VelmoraCloudStartup::notConfigured);
    EXPECT_FALSE(apps.current(std::nullopt));
    VelmoraCloudOptions unnamed = usableOptions();
    unnamed.projectID.clear();
    EXPECT_EQ(configureCloudServices(inputs(std::nullopt, unnamed)), VelmoraCloudStartup::notConfigured);
    // The two refusals above left no mark on the registry, so usable options still configure it. A
    // broken QA setup behaves differently and sticks.
    EXPECT_EQ(configureCloudServices(inputs()), VelmoraCloudStartup::configured);
}

TEST_F(CloudStartup, QAModeNeedsItsDebugTokenAndConfiguresOnlyTheNamedApp)
{
    ASSERT_TRUE(defaults->set(kConsentKey, true).has_value());
    struct Case {
        const char* name;
        std::optional<QString> token;
    };
    // A token made only of spaces and line breaks must count as no token, so both cases end in the
    // same result.
    for (const Case& c : {Case{"missing", std::nullopt}, Case{"blank", QStringLiteral(" \n\t\r\n ")}}) {
        // The refusal is remembered by the registry, so each case gets its own. The fixture's
        // registry stays unused until the successful start after the loop.
        VelmoraCloudApps fresh;
        VelmoraCloudStartupInputs in = inputs(qaConfiguration());
        in.apps = &fresh;
        if (c.token)
            environment["AppCheckDebugToken"] = *c.token;
        else
            environment.erase("AppCheckDebugToken");
        EXPECT_EQ(configureCloudServices(in), VelmoraCloudStartup::brokenQASetup) << c.name;
        // Start-up ended there: nothing is configured afterwards, even once the token is there.
        environment["AppCheckDebugToken"] = QStringLiteral("debug");
        // The inputs read the environment live, so the token is visible to this second call. The
        // result is still brokenQASetup because the registry keeps the first outcome.
        EXPECT_EQ(configureCloudServices(in), VelmoraCloudStartup::brokenQASetup) << c.name;
        EXPECT_FALSE(fresh.current(qaConfiguration())) << c.name;
        EXPECT_FALSE(fresh.current(std::nullopt)) << c.name;
    }

    // White space around a real token does not make it blank, so this start succeeds.
    environment["AppCheckDebugToken"] = QStringLiteral("  debug-token\n");
    EXPECT_EQ(configureCloudServices(inputs(qaConfiguration())), VelmoraCloudStartup::configured);
    ASSERT_TRUE(apps.current(qaConfiguration()));
    // The app name is built from the QA namespace: run7 gives qa-run7.
    EXPECT_EQ(apps.current(qaConfiguration())->name(), QStringLiteral("qa-run7"));
    EXPECT_FALSE(apps.current(std::nullopt)); // no default app in QA mode
    // Clearing the consent value belongs to the default app's start; a QA start leaves it as it
    // was.
    EXPECT_EQ(defaults->boolean(kConsentKey), true);
    EXPECT_FALSE(logProductEvent(VelmoraProductEvent::login, apps, qaConfiguration()));
}

TEST(CloudIdentityToken, ReadsTheClaimNamesOfTheTokenPayload)
{
    // Encodes one token segment as base64url without padding. That alphabet is plain ASCII, so the
    // Latin-1 conversion loses nothing.
    const auto part = [](const QByteArray& json) {
        return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    // The token ends with a dot and an empty signature. It still has three segments, and the claim
    // names are read without a signature being present.
    const QString token = part(R"({"alg":"none"})") + u'.' + part(R"({"sub":"u1","vmSync":true,"exp":5})") + u'.';
    const VelmoraCloudIDToken read = VelmoraCloudIDToken::fromToken(token);
    EXPECT_EQ(read.token.reveal(), token);
    EXPECT_EQ(read.claimNames, (QSet<QString>{QStringLiteral("sub"), QStringLiteral("vmSync"), QStringLiteral("exp")}));
    // In order: two segments instead of three, an empty payload, characters outside base64url, and
    // a payload that decodes properly but is a JSON array. The last one becomes a.WzFd.c. Each
    // must give an empty set of names.
    for (const QString& bad : {QStringLiteral("a.b"), QStringLiteral("a..c"), QStringLiteral("a.!!!.c"),
                               part("[1]").prepend(u"a.").append(u".c")}) {
        EXPECT_TRUE(VelmoraCloudIDToken::fromToken(bad).claimNames.isEmpty()) << bad.toStdString();
    }
}

TEST(ProductEvents, RawValuesAreExactAndNothingIsSentOnThisPlatform)
{
    const QStringList raw{"sign_up", "login", "relay_linked", "measurement_started", "setup_started", "setup_failed",
                          "device_connected", "product_value_ready"};
    // Must be an ASSERT: the loop below uses one index for both lists and would run past the end
    // of the shorter one.
    ASSERT_EQ(velmora_product_event::allCases().size(), raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const VelmoraProductEvent event = velmora_product_event::allCases()[i];
        EXPECT_EQ(rawValue(event), raw[i]);
        EXPECT_EQ(fromRawValue(std::type_identity<VelmoraProductEvent>(), raw[i]), event);
    }
    // Raw values match exactly, so neither a capital letter nor a trailing space is forgiven.
    EXPECT_FALSE(fromRawValue(std::type_identity<VelmoraProductEvent>(), u"Login").has_value());
    EXPECT_FALSE(fromRawValue(std::type_identity<VelmoraProductEvent>(), u"login ").has_value());

    // Even with the default app configured there is no analytics client to deliver to.
    VelmoraCloudApps apps;
    apps.configure(QStringLiteral("[DEFAULT]"), usableOptions());
    for (VelmoraProductEvent event : velmora_product_event::allCases())
        EXPECT_FALSE(logProductEvent(event, apps, std::nullopt)) << rawValue(event).toStdString();
}

TEST(FunnelMeasurement, RecordsAMilestoneOnlyOnceItWasDelivered)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("d.json"));
    auto defaults = std::make_shared<DefaultsStore>(file);
    QList<VelmoraProductEvent> sent;
    bool delivers = false;
    // Records every attempt, delivered or not, so sent.size() counts calls of the sink. It
    // captures delivers by reference, so changing the variable later changes the answer of the
    // same sink.
    const auto sink = [&](VelmoraProductEvent event) {
        sent.append(event);
        return delivers;
    };
    VelmoraFunnelMeasurement undelivered(defaults, sink, QStringLiteral("velmora-funnel-v1."));
    undelivered.recordOnce(VelmoraProductEvent::measurementStarted);
    EXPECT_EQ(sent.size(), 1);
    EXPECT_FALSE(defaults->contains(QStringLiteral("velmora-funnel-v1.measurement_started")));

    // Two later starts: the first delivers and writes the flag, the second sends nothing.
    delivers = true;
    for (int start = 0; start < 2; ++start) {
        // A new store on the same file stands in for a new start of the program. The second round
        // can learn of the first only from disk, hence the flush at the end of each round.
        auto reopened = std::make_shared<DefaultsStore>(file);
        VelmoraFunnelMeasurement measurement(reopened, sink, QStringLiteral("velmora-funnel-v1."));
        measurement.recordOnce(VelmoraProductEvent::measurementStarted);
        ASSERT_TRUE(reopened->flush().has_value());
    }
    // One undelivered attempt, one delivered in the first round, none in the second.
    EXPECT_EQ(sent.size(), 2);
    auto reread = std::make_shared<DefaultsStore>(file);
    EXPECT_EQ(reread->boolean(QStringLiteral("velmora-funnel-v1.measurement_started")), true);

    // A new prefix re-arms every milestone.
    VelmoraFunnelMeasurement rearmed(reread, sink, QStringLiteral("velmora-funnel-v2."));
    // The store still holds the v1 flag, but the flag's key begins with the prefix, so the v2 key
    // is absent and the event is sent a third time.
    rearmed.recordOnce(VelmoraProductEvent::measurementStarted);
    EXPECT_EQ(sent.size(), 3);
    EXPECT_EQ(rearmed.flagKey(VelmoraProductEvent::productValueReady), QStringLiteral("velmora-funnel-v2.product_value_ready"));
}

TEST(ProductValue, NeedsATaskOrAUsedFractionOfACurrentRealSnapshot)
{
    // Builds a snapshot with one window, placed by where: 0 for windows, 1 for allowanceWindows,
    // anything else for quotaWindows. The defaults make it real and current, so a case names only
    // what should disqualify it.
    const auto usage = [](double fraction, int where, bool sample = false,
                          CodexUsageAvailability availability = CodexUsageAvailability::current) {
        CodexUsageSnapshot snapshot;
        snapshot.isSample = sample;
        snapshot.availability = availability;
        if (where == 0) {
            CodexUsageWindow window;
            window.usedFraction = fraction;
            snapshot.windows.append(window);
        } else if (where == 1) {
            CodexUsageLimitWindow window;
            window.usedFraction = fraction;
            snapshot.allowanceWindows.append(window);
        } else {
            AgentUsageQuotaWindow window;
            window.usedFraction = fraction;
            snapshot.quotaWindows.append(window);
        }
        return snapshot;
    };
    // NaN compares false with everything. A check that only rejects values below 0 or above 1
    // would let it through; the value has to be shown to lie inside the range.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        QList<CodexUsageSnapshot> usage;
        bool expected;
    };
    // The accepted range is closed: 0 and 1.0 count, 1.0001 and -0.01 do not, and -0.0 counts
    // because it equals 0. One qualifying snapshot is enough, so a failed snapshot ahead of it
    // does no harm.
    const std::vector<Case> cases = {
        {"nothing", {}, false},
        {"samples only", {usage(0.5, 0, true), usage(0.2, 2, true)}, false},
        {"full window", {usage(1.0, 0)}, true},
        {"allowance window", {usage(0.3, 1)}, true},
        {"quota window", {usage(0, 2)}, true},
        {"minus zero", {usage(-0.0, 0)}, true},
        {"above one", {usage(1.0001, 0), usage(1.0001, 1), usage(1.0001, 2)}, false},
        {"below zero", {usage(-0.01, 0)}, false},
        {"not a number", {usage(nan, 0), usage(nan, 1), usage(nan, 2)}, false},
        {"infinite", {usage(inf, 0), usage(-inf, 2)}, false},
        {"stale", {usage(0.5, 0, false, CodexUsageAvailability::stale)}, false},
        {"error then current", {usage(0.5, 0, false, CodexUsageAvailability::error), usage(0.5, 2)}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasProductValue({}, c.usage), c.expected) << c.name;
    CodexTaskSnapshot task;
    // A task carrying nothing but an ID is enough, even without usage snapshots.
    task.id = QStringLiteral("t1");
    EXPECT_TRUE(hasProductValue({task}, {}));
}
