// The device context digest, endpoint normalisation and the relay scope's identity, JSON form,
// storage identifier and printed form.
#include "relay_fixtures.h"

#include "VelmoraRelay/platform/device_context_digest.h"
#include "VelmoraRelay/relay/velmora_relay_scope.h"

#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <QDebug>
#include <QSet>

#include <gtest/gtest.h>

#include <sstream>

using namespace velmora;
using namespace velmora::relay_test;

TEST(DeviceContextDigest, IgnoresOuterWhiteSpaceAndSlashesButNotTheCredentialsWhiteSpace)
{
    const QString base = deviceContextDigest(u"https://relay.example.com/v1", kCredential);
    EXPECT_TRUE(isLowercaseHex64(base));
    for (const QString& same : {QStringLiteral("  https://relay.example.com/v1/ \n"),
                                QStringLiteral("https://relay.example.com/v1///")}) {
        EXPECT_EQ(deviceContextDigest(same, kCredential), base) << same.toStdString();
    }
    EXPECT_NE(deviceContextDigest(u"https://relay.example.com/v1", QStringLiteral(" ") + kCredential), base);
    EXPECT_NE(deviceContextDigest(u"https://relay.example.com/v2", kCredential), base);
    // The digest is over the compact array, inner slashes unescaped, UTF-8 as it stands.
    EXPECT_EQ(credentialContextJSON({QStringLiteral("a/b"), QStringLiteral("\"é\\")}), "[\"a/b\",\"\\\"é\\\\\"]");
    EXPECT_EQ(base, sha256Hex(credentialContextJSON(
                        {QStringLiteral("velmora-device-context-v1"), QStringLiteral("https://relay.example.com/v1"),
                         kCredential})));
    // Text that is no URL is used as trimmed.
    EXPECT_TRUE(isLowercaseHex64(deviceContextDigest(u" not a url ", u"")));
}

TEST(DeviceContextDigest, HexCheckAcceptsOnlyLowerCaseDigits)
{
    EXPECT_TRUE(isLowercaseHex64(kTenant));
    EXPECT_FALSE(isLowercaseHex64(kTenant.toUpper()));
    EXPECT_FALSE(isLowercaseHex64(kTenant.left(63)));
    EXPECT_FALSE(isLowercaseHex64(kTenant + u'0'));
    EXPECT_TRUE(containsNonLowercaseHexDigit(u"abcg"));
    EXPECT_FALSE(containsNonLowercaseHexDigit(u""));
}

TEST(RelayScope, NormalizedEndpoint)
{
    struct Case {
        const char* input;
        const char* expected; // nullptr: refused
    };
    const Case cases[] = {
        {"https://relay.example.com", "https://relay.example.com"},
        {"  https://Relay.Example.COM:443/ \n", "https://relay.example.com"},
        {"https://relay.example.com:8443//bridge/v1//", "https://relay.example.com:8443/bridge/v1"},
        {"https://relay.example.com/a//b/", "https://relay.example.com/a//b"},
        {"https://127.0.0.1:4433", "https://127.0.0.1:4433"},
        {"http://relay.example.com", nullptr},
        {"HTTPS://relay.example.com", nullptr},
        {"https://", nullptr},
        {"https://user@relay.example.com", nullptr},
        {"https://@relay.example.com", nullptr},
        {"https://user:secret@relay.example.com", nullptr},
        {"https://relay.example.com/?", nullptr},
        {"https://relay.example.com/?a=1", nullptr},
        {"https://relay.example.com/#", nullptr},
        {"relay.example.com", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const auto normalized = VelmoraRelayScope::normalizedEndpoint(QString::fromUtf8(c.input));
        if (c.expected) {
            ASSERT_TRUE(normalized.has_value()) << c.input;
            EXPECT_EQ(normalized->toStdString(), c.expected) << c.input;
        } else {
            EXPECT_FALSE(normalized.has_value()) << c.input << " gave " << normalized->toStdString();
        }
    }
}

TEST(RelayScope, JsonFormKeepsTheKeyOrderAndRefusesMissingOrMistypedKeys)
{
    VelmoraRelayScope scope = scopeFor(binding(QStringLiteral("https://relay.example.com")));
    scope.authorizationID = QUuid(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"));
    const QByteArray text = json::encodeJson(scope).value();
    EXPECT_TRUE(text.startsWith("{\"accountID\":\"owner-1\",\"tenantID\":")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"authorizationID\":\"3F2504E0-4F89-41D3-9A0C-0305E82C3301\",\"deviceBinding\":{"));
    const auto decoded = json::decodeJson<VelmoraRelayScope>(text);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().description().toStdString();
    EXPECT_EQ(*decoded, scope);

    VelmoraRelayScope withoutBinding = scope;
    withoutBinding.deviceBinding.reset();
    const QByteArray bare = json::encodeJson(withoutBinding).value();
    EXPECT_FALSE(bare.contains("deviceBinding"));
    EXPECT_EQ(json::decodeJson<VelmoraRelayScope>(bare).value(), withoutBinding);

    const char* refused[] = {
        R"({"accountID":"a","tenantID":"t","endpoint":"e","authorizationID":"3F2504E0-4F89-41D3-9A0C-0305E82C3301"})",
        R"({"accountID":"a","tenantID":"t","endpoint":"e","credentialID":1,"authorizationID":"3F2504E0-4F89-41D3-9A0C-0305E82C3301"})",
        R"({"accountID":"a","tenantID":"t","endpoint":"e","credentialID":"c","authorizationID":"not-a-uuid"})",
        R"({"accountID":"a","tenantID":"t","endpoint":"e","credentialID":"c","authorizationID":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","deviceBinding":{"sessionID":"s"}})",
    };
    for (const char* json : refused)
        EXPECT_FALSE(json::decodeJson<VelmoraRelayScope>(QByteArray(json)).has_value()) << json;
}

TEST(RelayScope, StorageIdentifierIgnoresCredentialAndAuthorizationButFollowsTheBinding)
{
    const VelmoraDeviceMemberBinding b = binding(QStringLiteral("https://relay.example.com"));
    const VelmoraRelayScope scope = scopeFor(b);
    const QString id = scope.storageIdentifier();
    EXPECT_TRUE(isLowercaseHex64(id));

    VelmoraRelayScope other = scope;
    other.credentialID = QStringLiteral("different");
    other.authorizationID = QUuid::createUuid();
    EXPECT_EQ(other.storageIdentifier(), id);

    other = scope;
    other.deviceBinding->generation += 1;
    EXPECT_NE(other.storageIdentifier(), id);
    other = scope;
    other.deviceBinding->memberGeneration += 1;
    EXPECT_NE(other.storageIdentifier(), id);

    VelmoraRelayScope bare = scope;
    bare.deviceBinding.reset();
    EXPECT_EQ(bare.storageIdentifier(),
              sha256Hex(credentialContextJSON({QStringLiteral("relay-local-v1"), scope.accountID, scope.tenantID,
                                               scope.endpoint})));
    EXPECT_EQ(id, sha256Hex(credentialContextJSON({QStringLiteral("relay-local-v2"), scope.accountID, scope.tenantID,
                                                   scope.endpoint, kSession, QStringLiteral("3"),
                                                   QStringLiteral("publisher"), QStringLiteral("7")})));
}

TEST(RelayScope, EqualityComparesEveryFieldAndHashFollowsIt)
{
    const VelmoraRelayScope scope = scopeFor(binding(QStringLiteral("https://relay.example.com")));
    VelmoraRelayScope environment = scope;
    environment.deviceBinding->environment = QStringLiteral("sandbox");
    EXPECT_NE(environment, scope);
    EXPECT_EQ(qHash(environment), qHash(scope)); // the environment takes no part in the hash

    VelmoraRelayScope authorization = scope;
    authorization.authorizationID = QUuid::createUuid();
    EXPECT_NE(authorization, scope);
    VelmoraRelayScope bare = scope;
    bare.deviceBinding.reset();
    EXPECT_NE(bare, scope);
    EXPECT_NE(qHash(bare), qHash(scope));

    QSet<VelmoraRelayScope> set{scope, scope, authorization};
    EXPECT_EQ(set.size(), 2);
}

TEST(RelayScope, RecordsHoldingCredentialsPrintRedacted)
{
    const VelmoraDeviceMemberBinding b = binding(QStringLiteral("https://relay.example.com"));
    auto authority = VelmoraRelayAuthority::make(std::nullopt);
    const VelmoraRelayAuthority::Access access{scopeFor(b), authority, proofFor(b)};
    std::ostringstream stream;
    stream << access << ' ' << proofFor(b) << ' ' << scopeFor(b);
    EXPECT_EQ(stream.str(), "VelmoraRelayAuthority.Access(<redacted>) VelmoraStoredDeviceProof(<redacted>) "
                            "VelmoraRelayScope(<redacted>)");
    QString debugText;
    QDebug(&debugText) << access;
    EXPECT_FALSE(debugText.contains(kCredential));
    EXPECT_TRUE(debugText.contains(QStringLiteral("VelmoraRelayAuthority.Access(<redacted>)")));
}
