/*
 * Checks that a widget snapshot is kept under a key of the authorized scope and is reachable only
 * while that scope's proof holds. The tests authorize a scope with the fixture's authority, then
 * call store and load, which find the scope through that authority. A flag shared with the proof
 * callback withdraws the authorization at will. A refused store shows up only in what is read
 * afterwards.
 */
#include "VelmoraRelay/relay/velmora_reset_widget_storage.h"

#include "VelmoraRelay/platform/defaults_store.h"

#include "relay_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::relay_test;
namespace storage = velmora::VelmoraResetWidgetStorage;

namespace {

const QString kStorageEndpoint = QStringLiteral("https://bridge.example");

// Snapshots from here differ in generatedAt alone, so the number tells which write a later load
// has found.
storage::Snapshot snapshot(std::int64_t generatedAt)
{
    storage::Snapshot s;
    s.signal.fetchedAtEpochSeconds = 100;
    s.signal.sourceName = QStringLiteral("feed");
    s.credits.generatedAtEpochSeconds = generatedAt;
    return s;
}

class ResetWidgetStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_shared<DefaultsStore>(dir.path() + QStringLiteral("/group-defaults.json"));
    }
    // Authorizes a scope of the given binding generation (another generation: another storage identifier).
    VelmoraRelayScope authorize(std::uint64_t generation = 3, const QString& credential = kCredential)
    {
        VelmoraDeviceMemberBinding b = binding(kStorageEndpoint);
        b.generation = generation;
        VelmoraRelayScope scope = scopeFor(b, credential);
        // The callback reads the fixture's flag at each call, so setting valid to false withdraws
        // an authorization that was already given.
        EXPECT_TRUE(authority->authorize(scope, proofFor(b, credential), [this] { return valid; }).has_value());
        return scope;
    }

    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults;
    std::shared_ptr<VelmoraRelayAuthority> authority = VelmoraRelayAuthority::make(std::nullopt);
    bool valid = true;
};

} // namespace

TEST_F(ResetWidgetStorage, StoresUnderTheScopesKeyAsDataAndReadsItBackForTheSameBinding)
{
    const VelmoraRelayScope a = authorize();
    storage::store(snapshot(1), *authority, std::nullopt, defaults);
    const QString key = QStringLiteral("velmora-reset-widget-snapshot-v2.") + a.storageIdentifier();
    EXPECT_EQ(storage::key(a), key);
    ASSERT_TRUE(defaults->data(key).has_value());
    EXPECT_EQ(storage::load(*authority, defaults), snapshot(1));

    // Another binding reads nothing; a new authorization or credential of the same binding reads A's.
    authorize(4);
    EXPECT_EQ(storage::load(*authority, defaults), std::nullopt);
    // Generation 3 again with another credential: the identifier doesn't depend on the credential,
    // and the visit to generation 4 erased nothing.
    authorize(3, QString(64, u'd'));
    EXPECT_EQ(storage::load(*authority, defaults), snapshot(1));
}

TEST_F(ResetWidgetStorage, NothingIsReadOrWrittenWithoutAValidProofOrForAnotherExpectedScope)
{
    const VelmoraRelayScope a = authorize();
    storage::store(snapshot(1), *authority, std::nullopt, defaults);
    valid = false;
    EXPECT_EQ(storage::load(*authority, defaults), std::nullopt);
    storage::store(snapshot(2), *authority, std::nullopt, defaults);
    valid = true;
    // Reading 1 and not 2 shows that the store made while the proof failed wrote nothing.
    EXPECT_EQ(storage::load(*authority, defaults), snapshot(1));

    // Built but not authorized here, so it doesn't match the authority's scope and 3 isn't
    // written. Passing a, which matches, lets 4 through.
    const VelmoraRelayScope other = scopeFor(binding(kStorageEndpoint));
    storage::store(snapshot(3), *authority, other, defaults);
    EXPECT_EQ(storage::load(*authority, defaults), snapshot(1));
    storage::store(snapshot(4), *authority, a, defaults);
    EXPECT_EQ(storage::load(*authority, defaults), snapshot(4));
    // The comparisons above tell the writes apart only because generatedAt takes part in equality.
    EXPECT_NE(snapshot(4), snapshot(5));
}

TEST_F(ResetWidgetStorage, AScopeLostBetweenTheTwoReadingsWritesNothing)
{
    const VelmoraRelayScope a = authorize();
    storage::store(snapshot(1), *authority, std::nullopt, defaults);
    // From now on the proof holds for one more reading only: the store's first reading sees the
    // scope, its second does not.
    bool counting = true;
    int readings = 0;
    // While counting, the first reading gives 1 < 2 and holds, the second gives 2 < 2 and fails.
    // Clearing counting makes the proof hold again for the final load.
    ASSERT_TRUE(authority->authorize(a, proofFor(binding(kStorageEndpoint)), [&] { return !counting || ++readings < 2; }).has_value());
    storage::store(snapshot(2), *authority, std::nullopt, defaults);
    EXPECT_EQ(readings, 2);
    counting = false;
    EXPECT_EQ(storage::load(*authority, defaults), snapshot(1));
}

TEST_F(ResetWidgetStorage, AValueThatDoesNotDecodeLoadsAsNothingAndIsReplaced)
{
    const VelmoraRelayScope a = authorize();
    // One value isn't JSON, the other is JSON without the required content. Loading leaves the
    // bytes in place, and the next store overwrites them.
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray(R"({"signal":{}})")}) {
        ASSERT_TRUE(defaults->set(storage::key(a), bad).has_value());
        EXPECT_EQ(storage::load(*authority, defaults), std::nullopt);
        EXPECT_EQ(defaults->data(storage::key(a)), bad);
    }
    storage::store(snapshot(9), *authority, std::nullopt, defaults);
    EXPECT_EQ(storage::load(*authority, defaults), snapshot(9));
}

TEST_F(ResetWidgetStorage, TheLifecycleCleanupRemovesTheEndingScopesSnapshot)
{
    const VelmoraRelayScope a = authorize();
    storage::store(snapshot(1), *authority, std::nullopt, defaults);
    // scopeCleanup returns a callable that receives the ending scope as its argument and removes
    // the entry under that scope's key.
    ASSERT_TRUE(storage::scopeCleanup(defaults)(a).has_value());
    EXPECT_FALSE(defaults->contains(storage::key(a)));
}
