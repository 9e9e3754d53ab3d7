// The local device store over the real Secret Service: the stored document, the migration of the
// older bare record, and the registration states with their pending revocations.
#include "device_store_test_support.h"

#include "VelmoraRelay/account/velmora_local_device_store.h"

#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/reverse_domain.h"
#include "VelmoraRelay/platform/uuid_text.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::device_test;

namespace {

using LifecycleKind = VelmoraRelayLifecycleError::Kind;

const QString kAccount = QStringLiteral("account-a");

// Shared setup for the store tests. The store is touched through onWorker because the keychain
// refuses blocking calls on the main thread.
class LocalDeviceStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here ends SetUp before the store is assigned, yet GoogleTest still runs TearDown,
        // which then gets the default-constructed store.
        if (const QString why = secretServiceUnavailableReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        store = temporaryLocalDeviceStore();
    }
    void TearDown() override { removeStoredDevice(store); }
    // Takes the value without checking it, so it suits only documents that load; tests of broken
    // documents call loadState themselves.
    VelmoraLocalDeviceState state() { return onWorker([&] { return store.loadState(); }).value(); }
    // A failed preparation is recorded but does not stop the test; the caller goes on with a
    // default record, so later comparisons may fail too.
    VelmoraLocalDeviceRecord prepare(const QString& account, VelmoraDeviceProfile profile = VelmoraDeviceProfile::publisher)
    {
        auto prepared = onWorker([&] { return store.prepareRegistration(account, profile); });
        EXPECT_TRUE(prepared.has_value());
        return prepared.value_or(VelmoraLocalDeviceRecord{});
    }
    // Stores bytes as given, which lets a test plant documents that loadState refuses. The
    // assertion returns from this helper only, not from the calling test.
    void saveRaw(const QByteArray& bytes)
    {
        ASSERT_TRUE(onWorker([&] { return store.saveData(bytes); }).has_value());
    }

    VelmoraLocalDeviceStore store;
};

// A complete record with the same values on every call, so separate calls compare equal. The three
// hex values are, in order, credential 'c', device identifier 'd' and relay tenant 'e'.
VelmoraLocalDeviceRecord registered(const QString& account = kAccount)
{
    return {1, account, VelmoraDeviceProfile::publisher, QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301"),
            hex64('c'), hex64('d'), hex64('e')};
}

} // namespace

TEST(LocalDeviceRecord, ValidationAndRedaction)
{
    // The unchanged record has to pass first; otherwise the refusals below would prove nothing
    // about the single field each case alters.
    EXPECT_TRUE(validate(registered()).has_value());
    // Each case breaks one rule. The identifier with a dot has 17 characters, more than the 15 of
    // the case before it, so it is there for the character and not for the length.
    struct Case {
        const char* name;
        std::function<void(VelmoraLocalDeviceRecord&)> change;
    } cases[] = {
        {"version 2", [](auto& r) { r.version = 2; }},
        {"empty account", [](auto& r) { r.accountID.clear(); }},
        {"15-byte request identifier", [](auto& r) { r.requestID = QString(15, QLatin1Char('a')); }},
        {"request identifier with a dot", [](auto& r) { r.requestID = QStringLiteral("abcdefgh.ijklmnop"); }},
        {"63-character credential", [](auto& r) { r.credential.chop(1); }},
        {"upper-case credential", [](auto& r) { r.credential[0] = QLatin1Char('C'); }},
        {"short device identifier", [](auto& r) { r.deviceID = QStringLiteral("abc"); }},
        {"upper-case relay tenant", [](auto& r) { r.relayTenantID = QString(64, QLatin1Char('E')); }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one change from carrying over into the next.
        VelmoraLocalDeviceRecord r = registered();
        c.change(r);
        EXPECT_FALSE(validate(r).has_value()) << c.name;
    }
    // GoogleTest prints values through operator<< when a comparison fails, so the fixed text keeps
    // credentials out of test logs.
    std::ostringstream printed;
    printed << registered();
    EXPECT_EQ(printed.str(), "VelmoraLocalDeviceRecord(<redacted>)");
}

TEST_F(LocalDeviceStoreTest, EmptyKeychainGivesTheEmptyState)
{
    EXPECT_EQ(state(), VelmoraLocalDeviceState{});
    // With nothing stored, "no record" is itself the current answer, so nullopt matches while a
    // real record does not.
    EXPECT_TRUE(onWorker([&] { return store.isCurrent(std::nullopt); }));
    EXPECT_FALSE(onWorker([&] { return store.isCurrent(registered()); }));
}

TEST_F(LocalDeviceStoreTest, OlderBareRecordLoadsAsCurrentWithoutRewriting)
{
    // The older form is the record's own JSON, with no state document around it.
    const QByteArray bare = json::encodeJson(registered()).value();
    saveRaw(bare);
    VelmoraLocalDeviceState expected;
    expected.current = registered();
    EXPECT_EQ(state(), expected);
    // Loading converts in memory only: the stored bytes must still be the bare record after
    // loadState has returned the converted state.
    EXPECT_EQ(onWorker([&] { return store.loadData(); }).value(), bare);
    // The next save writes the state document.
    ASSERT_TRUE(onWorker([&] { return store.forgetAccount(QStringLiteral("someone-else")); }).has_value());
    // Forgetting an unrelated account alters no entry but still saves, and that save turns the
    // version 1 record into a version 2 document with the record under "current".
    const auto stored = json::parse(*onWorker([&] { return store.loadData(); }).value()).value().as_object();
    EXPECT_EQ(stored.at("version").as_int64(), 2);
    EXPECT_TRUE(stored.contains("current"));
}

TEST_F(LocalDeviceStoreTest, InvalidStoredDocumentsAreStorage)
{
    // Encodes a valid state with all three parts filled, then edits the JSON, so the bytes differ
    // from a loadable document only by the case's own change.
    const auto withState = [](const std::function<void(boost::json::object&)>& change) {
        VelmoraLocalDeviceState s;
        s.current = registered();
        s.pendingRevocations = {{kAccount, QStringLiteral("request-identifier-1")}};
        s.relaySelections = QList<VelmoraSavedRelaySelection>{{kAccount, VelmoraDeviceProfile::publisher, hex64('e')}};
        auto object = json::encodeValue(s).as_object();
        change(object);
        return json::write(object).value();
    };
    // The version 1 case still has the layout of a state document, so it must not pass for the
    // older bare record, whose version is also 1.
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"version 1", withState([](auto& o) { o["version"] = 1; })},
        {"version 3", withState([](auto& o) { o["version"] = 3; })},
        {"15-byte pending request", withState([](auto& o) {
             o["pendingRevocations"].as_array()[0].as_object()["requestID"] = "aaaaaaaaaaaaaaa";
         })},
        {"upper-case selected tenant", withState([](auto& o) {
             o["relaySelections"].as_array()[0].as_object()["relayTenantID"] = std::string(64, 'E');
         })},
        {"63-character credential", withState([](auto& o) {
             o["current"].as_object()["credential"] = std::string(63, 'c');
         })},
        {"not JSON", QByteArray("{")},
    };
    for (const Case& c : cases) {
        saveRaw(c.bytes);
        const auto loaded = onWorker([&] { return store.loadState(); });
        ASSERT_FALSE(loaded.has_value()) << c.name;
        EXPECT_EQ(loaded.error().kind, LifecycleKind::storage) << c.name;
        // An operation that changes the state must fail when the state cannot be loaded, rather
        // than start from an empty one and overwrite the document.
        EXPECT_FALSE(onWorker([&] { return store.forgetCurrentDevice(); }).has_value()) << c.name;
        // isCurrent answers as if nothing were stored; nothing is repaired.
        EXPECT_TRUE(onWorker([&] { return store.isCurrent(std::nullopt); })) << c.name;
        // Checked last, so it covers loadState, forgetCurrentDevice and isCurrent together: none
        // of them may have altered the bytes.
        EXPECT_EQ(onWorker([&] { return store.loadData(); }).value(), c.bytes) << c.name;
    }
}

TEST_F(LocalDeviceStoreTest, PreparingTwiceKeepsTheRecord)
{
    const VelmoraLocalDeviceRecord first = prepare(kAccount);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(first.credential).hasMatch());
    // In the pattern, $ also matches before a final newline, so 64 digits plus a newline would
    // pass; the size check rules that out.
    EXPECT_EQ(first.credential.size(), 64);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(first.requestID).hasMatch());
    EXPECT_FALSE(first.deviceID);
    EXPECT_FALSE(first.relayTenantID);
    // The same account and profile get the stored record back, so a repeated attempt goes on with
    // the same request identifier and credential.
    EXPECT_EQ(prepare(kAccount), first);
    EXPECT_TRUE(onWorker([&] { return store.isCurrent(first); }));

    // Another account: a new record with another credential; the prepared one reached nothing, so
    // nothing is queued.
    const VelmoraLocalDeviceRecord other = prepare(QStringLiteral("account-b"));
    EXPECT_NE(other.credential, first.credential);
    EXPECT_NE(other.requestID, first.requestID);
    EXPECT_TRUE(state().pendingRevocations.isEmpty());
}

TEST_F(LocalDeviceStoreTest, AnotherProfileOfARegisteredAccountIsRefusedUntilRevoked)
{
    VelmoraLocalDeviceRecord record = prepare(kAccount);
    record.relayTenantID = hex64('e');
    record.deviceID = hex64('d');
    ASSERT_TRUE(onWorker([&] { return store.saveCurrent(record); }).has_value());

    // The refusal has a lasting effect: the publisher record is retired and its revocation queued
    // before the error comes back, as the state read afterwards shows.
    const auto refused = onWorker([&] { return store.prepareRegistration(kAccount, VelmoraDeviceProfile::phone); });
    ASSERT_FALSE(refused.has_value());
    // accountError() returns a pointer that can be null, so it is checked before the message is
    // read through it.
    ASSERT_NE(refused.error().accountError(), nullptr);
    EXPECT_EQ(refused.error().accountError()->message,
              QStringLiteral("Finish signing out the previous connection before connecting this device. Refresh Devices to try again."));
    const VelmoraLocalDeviceState afterRefusal = state();
    EXPECT_FALSE(afterRefusal.current);
    EXPECT_EQ(afterRefusal.pendingRevocations, (QList<VelmoraPendingDeviceRevocation>{{kAccount, record.requestID}}));

    // The revoked record can never become current again.
    const auto back = onWorker([&] { return store.saveCurrent(record); });
    // The record's request identifier is still queued for revocation, so saving it is refused and
    // the state stays exactly as it was.
    ASSERT_FALSE(back.has_value());
    EXPECT_EQ(back.error().kind, LifecycleKind::storage);
    EXPECT_EQ(state(), afterRefusal);

    // Once revoked: a new credential and request identifier, the same relay tenant.
    ASSERT_TRUE(onWorker([&] { return store.removePendingRevocation(kAccount, record.requestID); }).has_value());
    const VelmoraLocalDeviceRecord next = prepare(kAccount);
    EXPECT_NE(next.credential, record.credential);
    EXPECT_NE(next.requestID, record.requestID);
    // The tenant outlives the retired record because it is remembered separately, per account and
    // profile.
    EXPECT_EQ(next.relayTenantID, record.relayTenantID);
    EXPECT_FALSE(next.deviceID);

    // Forgetting a prepared record that reused a saved tenant queues its revocation.
    ASSERT_TRUE(onWorker([&] { return store.forgetCurrentDevice(); }).has_value());
    // This record has no device identifier, but it carries a tenant, and that is enough to queue a
    // revocation. The record in PreparingTwiceKeepsTheRecord had neither and left none.
    EXPECT_EQ(state().pendingRevocations, (QList<VelmoraPendingDeviceRevocation>{{kAccount, next.requestID}}));
    // Forgetting again changes nothing.
    ASSERT_TRUE(onWorker([&] { return store.forgetCurrentDevice(); }).has_value());
    // The second call finds no current record, so the queue keeps its one entry instead of gaining
    // a duplicate.
    EXPECT_EQ(state().pendingRevocations.size(), 1);
}

TEST_F(LocalDeviceStoreTest, RelaySelectionsAndForgettingAnAccount)
{
    VelmoraLocalDeviceState s;
    s.rememberRelaySelection(registered());
    VelmoraLocalDeviceRecord phone = registered();
    phone.profile = VelmoraDeviceProfile::phone;
    phone.relayTenantID = hex64('1');
    s.rememberRelaySelection(phone);
    VelmoraLocalDeviceRecord newer = registered();
    newer.relayTenantID = hex64('2');
    s.rememberRelaySelection(newer);
    VelmoraLocalDeviceRecord untenanted = registered();
    untenanted.relayTenantID.reset();
    s.rememberRelaySelection(untenanted);
    // One selection is kept per account and profile, with the latest at the end: publisher 'e',
    // then phone '1', then publisher '2' leaves phone '1' and publisher '2'. The record without a
    // tenant neither adds nor removes an entry.
    EXPECT_EQ(*s.relaySelections, (QList<VelmoraSavedRelaySelection>{{kAccount, VelmoraDeviceProfile::phone, hex64('1')},
                                                                      {kAccount, VelmoraDeviceProfile::publisher, hex64('2')}}));

    s.current = registered();
    s.pendingRevocations = {{kAccount, QStringLiteral("request-identifier-1")},
                            {QStringLiteral("account-b"), QStringLiteral("request-identifier-2")}};
    // A second account in both lists shows that forgetting is limited to the account named.
    s.relaySelections->append({QStringLiteral("account-b"), VelmoraDeviceProfile::publisher, hex64('3')});
    ASSERT_TRUE(onWorker([&] { return store.saveState(s); }).has_value());
    EXPECT_EQ(onWorker([&] { return store.pendingRevocations(kAccount); }).value(),
              (QList<VelmoraPendingDeviceRevocation>{{kAccount, QStringLiteral("request-identifier-1")}}));

    // Removing a pair that is not pending still saves the unchanged state.
    ASSERT_TRUE(onWorker([&] { return store.removePendingRevocation(kAccount, QStringLiteral("not-pending-request")); }).has_value());
    EXPECT_EQ(state(), s);

    ASSERT_TRUE(onWorker([&] { return store.forgetAccount(kAccount); }).has_value());
    const VelmoraLocalDeviceState left = state();
    // Forgetting an account clears its current record, its pending revocations and its selections
    // for both profiles, and queues no revocation for the dropped record.
    EXPECT_FALSE(left.current);
    EXPECT_EQ(left.pendingRevocations, (QList<VelmoraPendingDeviceRevocation>{{QStringLiteral("account-b"), QStringLiteral("request-identifier-2")}}));
    EXPECT_EQ(*left.relaySelections, (QList<VelmoraSavedRelaySelection>{{QStringLiteral("account-b"), VelmoraDeviceProfile::publisher, hex64('3')}}));
}

TEST_F(LocalDeviceStoreTest, RandomSourceFailureIsStorageAfterForgetting)
{
    VelmoraLocalDeviceRecord record = prepare(kAccount);
    // Replaced only after the first preparation, which needs working random bytes for its
    // credential.
    store.randomBytes = [](qsizetype) { return std::optional<QByteArray>(); };
    const auto failed = onWorker([&] { return store.prepareRegistration(QStringLiteral("account-b"), VelmoraDeviceProfile::publisher); });
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), VelmoraAccountFailure(VelmoraRelayLifecycleError::storage()));
    // The old account's record is dropped, and that is saved, before the new credential is drawn,
    // so a failure leaves no current record instead of bringing the old one back.
    EXPECT_FALSE(state().current);
}
