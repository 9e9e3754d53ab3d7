/*
 * Drives the widget's on-disk store against real folders, checking the files it leaves as well as
 * the results it returns. A scope is first activated, which writes it to the current-scope record,
 * and then published, which writes a cache file named by the scope's cache identifier; publishing
 * a scope that is not current is refused. Denying removes the cache and adds the authorization to
 * a lasting list. Writes run inside a transaction that holds a lock file, so some tests start a
 * second process to contend for that lock, to read the same folder, or to be killed while writing.
 */
#include "VelmoraRelay/widget_store/velmora_desktop_widget_storage.h"

#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/uuid_text.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include "support/desktop_widget_reader_child.h"
#include "support/killed_writer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <sys/stat.h>

using namespace velmora;
using Kind = VelmoraDesktopWidgetStorageError::Kind;
using DisplayScope = VelmoraDesktopWidgetStorage::DisplayScope;

VELMORA_DESKTOP_WIDGET_READER_CHILD_TEST()

namespace {

// The literal hash expected in the cache identifier test was computed from this value, so changing
// it here breaks that expectation.
const QString kStorageID = QString(64, u'5');

// Builds a source that DisplayScope::make accepts. The default authorization is evaluated at each
// call, so two calls without arguments describe two different scopes.
VelmoraDisplayScopeSource source(QUuid authorization = QUuid::createUuid(), QString storageID = kStorageID)
{
    VelmoraDisplayScopeSource s;
    s.accountID = QStringLiteral("owner-1");
    s.tenantID = QString(64, u'a');
    s.endpoint = QStringLiteral("https://bridge.example");
    s.storageIdentifier = storageID;
    s.authorizationID = authorization;
    // The binding copies the source's own account, tenant and endpoint, so they match by
    // construction. The refusal test then needs to alter just one binding field to make the pair
    // disagree.
    s.binding = VelmoraDisplayScopeSource::Binding{true, s.accountID, s.tenantID, s.endpoint};
    return s;
}

// Gives a scope with a fresh authorization, so scopes made in one test share neither a cache file
// nor a denial. The check is an EXPECT because ASSERT macros can only be used in functions that
// return void.
DisplayScope makeScope(QUuid authorization = QUuid::createUuid())
{
    auto scope = DisplayScope::make(source(authorization));
    EXPECT_TRUE(scope.has_value());
    return *scope;
}

// Equal arguments must give equal states: tests publish one and compare what they read back with
// the result of a second call.
VelmoraContentState state(std::int64_t generatedAt, const QString& preview = QStringLiteral("All green"))
{
    return velmora::testing::stateWithPreview(generatedAt, preview);
}

// The predicate for tests in which the caller's own check must not be what stops an operation.
const auto always = [] { return true; };

// Gives each test its own temporary container and a store on it. The helpers wrap each write in a
// transaction of its own, so they must not be called from inside another transaction, where the
// lock is already taken. Reads such as readDisplaySnapshot are called directly, without these
// wrappers.
class DesktopWidgetStore : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works on the
    // default-constructed store.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Without a QA configuration the store sits directly under the container, which is the
        // path folder() spells out.
        auto made = VelmoraDesktopWidgetStorage::inContainer(dir.path(), std::nullopt);
        ASSERT_TRUE(made.has_value());
        store = *made;
    }
    QString folder() const { return dir.path() + QStringLiteral("/desktop-widget-display-v1"); }
    QString file(const QString& name) const { return folder() + u'/' + name; }
    // A file that cannot be opened gives an empty array, just as an empty file does. Use exists()
    // where that difference matters.
    QByteArray bytes(const QString& name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool exists(const QString& name) const { return QFile::exists(file(name)); }

    // Runs one operation in a transaction, as the application does.
    DesktopWidgetResult<void> inTransaction(const std::function<DesktopWidgetResult<void>()>& body)
    {
        return store.storage.transaction(body);
    }
    DesktopWidgetResult<void> activate(const DisplayScope& scope, VelmoraDesktopWidgetStorage::Predicate p = always)
    {
        return inTransaction([&] { return store.activate(scope, p); });
    }
    DesktopWidgetResult<void> publish(const VelmoraContentState& s, const DisplayScope& scope,
                                      VelmoraDesktopWidgetStorage::Predicate p = always)
    {
        return inTransaction([&] { return store.publish(s, scope, p); });
    }
    DesktopWidgetResult<void> deny(const DisplayScope& scope)
    {
        return inTransaction([&] { return store.deny(scope); });
    }
    // Peels off the outer result and keeps the inner optional. An empty return with no recorded
    // failure means that no scope is current; a failed read also returns empty, but marks the test
    // as failed.
    std::optional<DisplayScope> current()
    {
        auto scope = store.currentScope();
        EXPECT_TRUE(scope.has_value());
        return scope ? *scope : std::nullopt;
    }

    QTemporaryDir dir;
    VelmoraDesktopWidgetStorage store;
};

// The scope and a large state the killed writer below publishes: the same in every process.
DisplayScope killedWriterScope()
{
    // A fixed authorization gives parent and child the same cache identifier, and so the same
    // cache path. With a random one the parent would watch a file that the child never writes.
    return *DisplayScope::make(source(*parseUuid(u"3F2504E0-4F89-41D3-9A0C-0305E82C3301")));
}

// Puts 400 tasks with titles of over 300 characters in both task lists, so one list alone holds
// more than 120,000 title characters and a write takes long enough to be interrupted. Everything
// depends on generatedAt alone, which lets a reader rebuild the expected state from the timestamp
// it finds.
VelmoraContentState largeState(std::int64_t generatedAt)
{
    QList<CodexTaskSnapshot> tasks;
    for (int i = 0; i < 400; ++i) {
        CodexTaskSnapshot task;
        task.id = QStringLiteral("t%1").arg(i);
        task.title = QStringLiteral("Task %1 ").arg(i) + QString(300, QLatin1Char('t'));
        task.phase = CodexTaskPhase::complete;
        task.updatedAtEpochSeconds = generatedAt;
        tasks.append(task);
    }
    VelmoraContentStateDetails details;
    details.generatedAtEpochSeconds = generatedAt;
    return VelmoraContentState(tasks, tasks, details);
}

// A writer process for the test below: in the store of the container named by
// VELMORA_DESKTOP_WIDGET_KILLED_WRITER, makes the scope current and publishes a large state,
// again and again, until it is killed.
TEST(DesktopWidgetStoreKilledWriterProcess, DISABLED_PublishesUntilKilled)
{
    // The DISABLED_ prefix keeps an ordinary run out of this endless loop; the parent test starts
    // it by its full name. If the variable is unset the path is empty, inContainer refuses it, and
    // the test ends before the loop.
    const auto store = VelmoraDesktopWidgetStorage::inContainer(qEnvironmentVariable("VELMORA_DESKTOP_WIDGET_KILLED_WRITER"), std::nullopt);
    ASSERT_TRUE(store.has_value());
    const DisplayScope scope = killedWriterScope();
    // The pass number becomes the state's timestamp, so successive writes differ and a mixture of
    // two passes could be recognised.
    for (std::int64_t pass = 1;; ++pass) {
        const VelmoraContentState state = largeState(pass);
        // Activation comes first in each pass because publish refuses a scope that is not current.
        // Activating the scope that is already current succeeds, so the loop can repeat the pair.
        ASSERT_TRUE(store->storage.transaction([&] { return store->activate(scope, always); }).has_value());
        ASSERT_TRUE(store->storage.transaction([&] { return store->publish(state, scope, always); }).has_value());
        // Announced once, after a full activate and publish, so the parent hears of it only when
        // this process has completed a write.
        if (pass == 1)
            velmora::testing::sayWriting();
    }
}

} // namespace

// Writes killed anywhere leave no copy of the record or the cache once the next write is done, and
// what the widget reads is always a whole state.
TEST_F(DesktopWidgetStore, WritesKilledAnywhereLeaveNoCopyAfterTheNextWrite)
{
    const DisplayScope scope = killedWriterScope();
    // A whole state exists before any writer starts, so the read after the kills has something to
    // find even if no child finishes a pass. It carries timestamp 0, while the writers start from
    // 1.
    ASSERT_TRUE(activate(scope).has_value());
    ASSERT_TRUE(publish(largeState(0), scope).has_value());
    const QString cache = file(QStringLiteral("cache/") + scope.cacheID + QStringLiteral(".json"));
    const QString record = file(QStringLiteral("current-scope.json"));
    QProcessEnvironment environment;
    // Points the child at this test's container, so both processes work on the same record and
    // cache.
    environment.insert(QStringLiteral("VELMORA_DESKTOP_WIDGET_KILLED_WRITER"), dir.path());
    const velmora::testing::KilledWriterRun run = velmora::testing::killWriterRepeatedly(
        QStringLiteral("DesktopWidgetStoreKilledWriterProcess.DISABLED_PublishesUntilKilled"), environment, 300, cache);
    ASSERT_TRUE(run.failure.isEmpty()) << run.failure.toStdString();
    // These counts are only printed. How many copies are left depends on where the kills happen to
    // land, so no exact number can be expected.
    std::printf("desktop widget store: %d kills (%d with a cache copy out), %lld cache and %lld record copies left before "
                "the next write\n",
                run.kills, run.killsWithACopyOut, static_cast<long long>(velmora::testing::temporaryCopiesOf(cache).size()),
                static_cast<long long>(velmora::testing::temporaryCopiesOf(record).size()));

    // Read before anything is written again, so this sees exactly what the killed writers left
    // behind.
    auto survived = store.readDisplaySnapshot();
    ASSERT_TRUE(survived.has_value()) << survived.error().detail.toStdString();
    ASSERT_TRUE(survived->has_value());
    // The expected state is rebuilt from the timestamp that was read: if it says 12, all 400 tasks
    // must be those of largeState(12). Parts of two different passes would not compare equal.
    EXPECT_EQ((*survived)->state, largeState((*survived)->state.generatedAtEpochSeconds)) << "a whole state";
    // Activate renews the record and publish renews the cache, so this pair is the next write for
    // both files checked below.
    ASSERT_TRUE(activate(scope).has_value());
    ASSERT_TRUE(publish(state(7), scope).has_value());
    for (const QString& written : {cache, record})
        EXPECT_EQ(velmora::testing::temporaryCopiesOf(written).size(), 0)
            << velmora::testing::temporaryCopiesOf(written).join(u' ').toStdString();
    auto snapshot = store.readDisplaySnapshot();
    ASSERT_TRUE(snapshot.has_value() && snapshot->has_value());
    EXPECT_EQ((*snapshot)->state, state(7));
}

namespace {

} // namespace

// Pins the identifier to a literal computed outside this code. A change to the label, the order of
// the parts, the quoting or the letter case fails here, even if the code and a computed
// expectation changed together. The authorization is given in upper case but hashed in lower case.
TEST(DesktopWidgetDisplayScope, CacheIdentifierHashesLabelStorageIdentifierAndLowerCaseAuthorization)
{
    const QUuid authorization = *parseUuid(u"3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    const auto scope = DisplayScope::make(source(authorization));
    ASSERT_TRUE(scope.has_value());
    EXPECT_EQ(scope->version, 1);
    EXPECT_EQ(scope->authorizationID, authorization);
    // printf '["velmora-desktop-widget-display-v1","5555…5555","3f2504e0-4f89-41d3-9a0c-0305e82c3301"]' | sha256sum
    EXPECT_EQ(scope->cacheID, QStringLiteral("7aa2834d17cabcbc7060a46199884d605678d1bbadc00f2998d1262f6eaf0dc3"));

    // Another binding (another storage identifier) gives another cache for the same authorization.
    EXPECT_NE(DisplayScope::make(source(authorization, QString(64, u'6')))->cacheID, scope->cacheID);

    // GoogleTest prints a value through its stream operator when a comparison fails, so the
    // redacted form also keeps identifiers out of test logs.
    std::ostringstream printed;
    printed << *scope;
    EXPECT_EQ(printed.str(), "DesktopWidgetDisplayScope(<redacted>)");
}

// The cache identifiers stay what the crypto library's SHA-256 made of the scope's parts, so the
// caches written before are found again.
TEST(DesktopWidgetDisplayScope, CacheIdentifiersAreTheSha256OfTheScopePartsAsBefore)
{
    // The set covers mixed digits and letters, nearly all zeros, all letters where the layout
    // permits, and a random value, so the lower-casing is tried on both extremes.
    const QList<QUuid> authorizations{*parseUuid(u"3F2504E0-4F89-41D3-9A0C-0305E82C3301"),
                                      *parseUuid(u"00000000-0000-4000-8000-000000000000"),
                                      *parseUuid(u"FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF"), QUuid::createUuid()};
    const QStringList storageIdentifiers{QString(64, u'5'), QString(64, u'0'), QString(64, u'f'),
                                         QStringLiteral("0123456789abcdef").repeated(4)};
    // Spells out the hashed text by hand as a compact JSON array without spaces. For a local scope
    // with the third authorization it is
    // ["velmora-desktop-widget-display-v1","this-computer","ffffffff-ffff-4fff-bfff-ffffffffffff"].
    const auto parts = [](const QString& middle, const QUuid& authorization) {
        return (QStringLiteral(R"(["velmora-desktop-widget-display-v1",")") + middle + QStringLiteral(R"(",")")
                + uppercaseUuidText(authorization).toLower() + QStringLiteral(R"("])"))
            .toUtf8();
    };
    for (const QUuid& authorization : authorizations) {
        SCOPED_TRACE(authorization.toString().toStdString());
        // A local scope has no storage identifier; the fixed text this-computer takes its place in
        // the hash.
        EXPECT_EQ(DisplayScope::local(authorization).cacheID, sha256Hex(parts(QStringLiteral("this-computer"), authorization)));
        for (const QString& storage : storageIdentifiers) {
            const auto scope = DisplayScope::make(source(authorization, storage));
            ASSERT_TRUE(scope.has_value()) << storage.toStdString();
            EXPECT_EQ(scope->cacheID, sha256Hex(parts(storage, authorization))) << storage.toStdString();
        }
    }
}

// Each case starts from a source that would be accepted and changes one thing in its binding, so
// the refusal can only come from that change.
TEST(DesktopWidgetDisplayScope, RefusesScopesWithoutAMatchingPublisherBinding)
{
    const std::vector<std::pair<const char*, std::function<void(VelmoraDisplayScopeSource&)>>> cases = {
        {"no binding", [](auto& s) { s.binding.reset(); }},
        {"phone binding", [](auto& s) { s.binding->isPublisher = false; }},
        {"other owner", [](auto& s) { s.binding->ownerAccountID = QStringLiteral("owner-2"); }},
        {"other tenant", [](auto& s) { s.binding->relayTenantID = QString(64, u'b'); }},
        {"other endpoint", [](auto& s) { s.binding->endpointID = QStringLiteral("https://elsewhere"); }},
    };
    for (const auto& [name, change] : cases) {
        // Built anew for each case, so that one case's change does not carry over into the next.
        VelmoraDisplayScopeSource s = source();
        change(s);
        const auto scope = DisplayScope::make(s);
        ASSERT_FALSE(scope.has_value()) << name;
        EXPECT_EQ(scope.error().kind, Kind::invalidScope) << name;
    }
}

// Making a store only settles its paths; the folder, record and lock file appear with the first
// transaction. That lets a store be made without leaving traces in the container.
TEST(DesktopWidgetStoreFiles, RootMovesUnderTheQANamespaceAndNothingIsCreatedUpFront)
{
    QTemporaryDir dir;
    VelmoraQAConfiguration qa;
    qa.namespace_ = QStringLiteral("alpha");
    auto store = VelmoraDesktopWidgetStorage::inContainer(dir.path(), qa);
    ASSERT_TRUE(store.has_value());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    ASSERT_TRUE(store->storage.transaction([&] { return store->activate(makeScope(), always); }).has_value());
    const QString folder = dir.path() + QStringLiteral("/qa/alpha/desktop-widget-display-v1");
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/current-scope.json")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/transaction.lock")));
    // A QA store must leave the ordinary folder alone, or QA data would mix with the data of a
    // normal run.
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/desktop-widget-display-v1")));

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask drops the file type bits: a directory's mode of 040700 becomes 0700, meaning access
    // for the owner alone. The files below are held to 0600 in the same way.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const char* name : {"/current-scope.json", "/transaction.lock"}) {
        ASSERT_EQ(::stat(QFile::encodeName(folder + QLatin1String(name)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }

    EXPECT_FALSE(VelmoraDesktopWidgetStorage::inContainer(QString(), std::nullopt).has_value());
    // A relative path would resolve against the working directory, so two processes could end up
    // with different stores for the same text.
    EXPECT_FALSE(VelmoraDesktopWidgetStorage::inContainer(QStringLiteral("relative/group"), std::nullopt).has_value());
    // The namespace becomes a path component, so this one would turn qa/../escape into a folder
    // outside qa. It is refused when the store is made, before any path is used.
    qa.namespace_ = QStringLiteral("../escape");
    EXPECT_FALSE(VelmoraDesktopWidgetStorage::inContainer(dir.path(), qa).has_value());
}

// Missing files count as a normal empty store, not as an error: the outer results succeed and the
// inner optionals are empty. Revoking with nothing current succeeds too and adds no denial.
TEST_F(DesktopWidgetStore, EmptyFolderHasNoScopeNoDenialsAndNoDisplay)
{
    EXPECT_EQ(current(), std::nullopt);
    auto revoked = store.revokeCurrent();
    ASSERT_TRUE(revoked.has_value());
    EXPECT_EQ(*revoked, std::nullopt);
    EXPECT_TRUE(store.storage.loadDenials()->isEmpty());
    auto snapshot = store.readDisplaySnapshot();
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_FALSE(snapshot->has_value());
}

TEST_F(DesktopWidgetStore, PublishedStateReadsBackWithItsReplyPreviewInTheStoredForm)
{
    const DisplayScope scope = makeScope();
    ASSERT_TRUE(activate(scope).has_value());
    ASSERT_TRUE(publish(state(100, QStringLiteral("first")), scope).has_value());
    // A second publish to the same scope replaces the first state, so only the later preview may
    // be read back.
    ASSERT_TRUE(publish(state(200, QStringLiteral("second")), scope).has_value());

    const QByteArray record = bytes(QStringLiteral("current-scope.json"));
    // Pins the record byte for byte, including key order. The authorization is stored in upper
    // case here, although the cache identifier is hashed from its lower-case form.
    EXPECT_EQ(record, QByteArray(R"({"version":1,"cacheID":")") + scope.cacheID.toLatin1() + R"(","authorizationID":")"
                          + uppercaseUuidText(scope.authorizationID).toLatin1() + R"("})");
    const QByteArray cache = bytes(QStringLiteral("cache/") + scope.cacheID + QStringLiteral(".json"));
    // The cache repeats the record's exact bytes as its scope, which ties the content to one scope
    // independently of the file name.
    EXPECT_TRUE(cache.startsWith(QByteArray(R"({"version":1,"scope":)") + record + R"(,"state":)")) << cache.constData();
    EXPECT_TRUE(cache.contains(R"("replyPreview":{"text":"second")")) << cache.constData();

    auto snapshot = store.readDisplaySnapshot();
    ASSERT_TRUE(snapshot.has_value());
    ASSERT_TRUE(snapshot->has_value());
    EXPECT_EQ((*snapshot)->state, state(200, QStringLiteral("second")));
}

TEST_F(DesktopWidgetStore, ActivatingAnotherScopeKeepsTheOldCacheUntilItIsDenied)
{
    const DisplayScope first = makeScope();
    const DisplayScope second = makeScope();
    ASSERT_TRUE(activate(first).has_value());
    ASSERT_TRUE(publish(state(1), first).has_value());
    // Activation only moves the current record. The first scope's cache stays on disk until that
    // scope is denied.
    ASSERT_TRUE(activate(second).has_value());
    EXPECT_EQ(current(), second);
    EXPECT_TRUE(exists(QStringLiteral("cache/") + first.cacheID + QStringLiteral(".json")));

    // Denying the scope that is not current keeps the current record.
    ASSERT_TRUE(deny(first).has_value());
    EXPECT_FALSE(exists(QStringLiteral("cache/") + first.cacheID + QStringLiteral(".json")));
    EXPECT_EQ(current(), second);
    EXPECT_TRUE(store.storage.loadDenials()->contains(first.authorizationID));

    // A denied authorization is never activated or published again.
    const auto again = activate(first);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().kind, Kind::superseded);
    EXPECT_EQ(current(), second);
}

// A refusal that comes before any write leaves neither a cache nor a denial, so the refused scope
// could still be activated later. A check that fails after the write is handled differently: it
// denies the scope.
TEST_F(DesktopWidgetStore, PublishRefusesAScopeThatIsNotCurrentWithoutDenyingIt)
{
    const DisplayScope active = makeScope();
    const DisplayScope other = makeScope();
    ASSERT_TRUE(activate(active).has_value());
    const auto published = publish(state(1), other);
    ASSERT_FALSE(published.has_value());
    EXPECT_EQ(published.error().kind, Kind::superseded);
    EXPECT_FALSE(exists(QStringLiteral("cache/") + other.cacheID + QStringLiteral(".json")));
    EXPECT_FALSE(store.storage.loadDenials()->contains(other.authorizationID));

    // Nothing current at all is refused the same way.
    ASSERT_TRUE(deny(active).has_value());
    EXPECT_FALSE(exists(QStringLiteral("current-scope.json")));
    EXPECT_EQ(publish(state(1), active).error().kind, Kind::superseded);
}

TEST_F(DesktopWidgetStore, APredicateThatTurnsFalseAfterTheWriteDeniesTheScope)
{
    // Answers true `trueCalls` times, then false: the write happens, the check after it fails.
    const auto turningFalse = [](int trueCalls) {
        // The count is held by a shared pointer so that copies of the predicate advance it
        // together. With trueCalls at 2, the calls see 0, 1 and 2 and answer true, true and false.
        auto calls = std::make_shared<int>(0);
        return [calls, trueCalls] { return (*calls)++ < trueCalls; };
    };

    const DisplayScope scope = makeScope();
    // The value 2 follows the number of times the predicate is asked before the write. If the
    // store asks more or less often, this must change too, or the test no longer fails after the
    // write.
    const auto activated = activate(scope, turningFalse(2));
    ASSERT_FALSE(activated.has_value());
    EXPECT_EQ(activated.error().kind, Kind::superseded);
    EXPECT_FALSE(exists(QStringLiteral("current-scope.json")));
    EXPECT_TRUE(store.storage.loadDenials()->contains(scope.authorizationID));

    // A new scope is needed because the first one is now denied for good.
    const DisplayScope next = makeScope();
    ASSERT_TRUE(activate(next).has_value());
    const auto published = publish(state(5), next, turningFalse(2));
    ASSERT_FALSE(published.has_value());
    EXPECT_EQ(published.error().kind, Kind::superseded);
    EXPECT_FALSE(exists(QStringLiteral("cache/") + next.cacheID + QStringLiteral(".json")));
    // A publish that fails late also takes back the earlier, successful activation, so no scope is
    // current any more.
    EXPECT_FALSE(exists(QStringLiteral("current-scope.json")));

    // False from the start: nothing is written and nothing denied.
    const DisplayScope untouched = makeScope();
    EXPECT_EQ(activate(untouched, [] { return false; }).error().kind, Kind::superseded);
    EXPECT_FALSE(store.storage.loadDenials()->contains(untouched.authorizationID));
}

TEST_F(DesktopWidgetStore, StoredRecordsThatDoNotValidateAreRefusedAndChangeNothing)
{
    const DisplayScope scope = makeScope();
    ASSERT_TRUE(activate(scope).has_value());
    // A good cache is in place first, so a malformed record that was wrongly accepted would have
    // something to display.
    ASSERT_TRUE(publish(state(7), scope).has_value());
    const QString id = uppercaseUuidText(scope.authorizationID);
    // The four records differ from a valid one in a single point each: version 2, an upper-case
    // identifier, one cut to 63 characters, and one lengthened to 65. A valid identifier has
    // exactly 64 lower-case hex digits.
    const std::vector<QByteArray> records = {
        QByteArray(R"({"version":2,"cacheID":")") + scope.cacheID.toLatin1() + R"(","authorizationID":")" + id.toLatin1() + R"("})",
        QByteArray(R"({"version":1,"cacheID":")") + scope.cacheID.toUpper().toLatin1() + R"(","authorizationID":")" + id.toLatin1() + R"("})",
        QByteArray(R"({"version":1,"cacheID":")") + scope.cacheID.left(63).toLatin1() + R"(","authorizationID":")" + id.toLatin1() + R"("})",
        QByteArray(R"({"version":1,"cacheID":")") + scope.cacheID.toLatin1() + R"(0","authorizationID":")" + id.toLatin1() + R"("})",
    };
    for (const QByteArray& record : records) {
        // Written straight to the file, past the store, since the store itself would not produce
        // such a record.
        ASSERT_TRUE(writeFileAtomically(file(QStringLiteral("current-scope.json")), record).has_value());
        EXPECT_EQ(store.currentScope().error().kind, Kind::invalidScope) << record.constData();
        EXPECT_EQ(store.revokeCurrent().error().kind, Kind::invalidScope) << record.constData();
        EXPECT_EQ(store.readDisplaySnapshot().error().kind, Kind::invalidScope) << record.constData();
        // The authorization inside the record is well formed, yet a refused record must not lead
        // to a denial.
        EXPECT_FALSE(store.storage.loadDenials()->contains(scope.authorizationID));
        // The refused record is neither repaired nor deleted; its bytes stay as they were found.
        EXPECT_EQ(bytes(QStringLiteral("current-scope.json")), record);
    }
    // The cache functions check the identifier themselves because it becomes a file name, so
    // loading, saving and removing all refuse a malformed one.
    for (const QString& bad : {scope.cacheID.toUpper(), scope.cacheID.left(63), scope.cacheID + u'0'}) {
        EXPECT_EQ(store.storage.loadCache(bad).error().kind, Kind::invalidScope);
        EXPECT_EQ(store.storage.saveCache(bad, "{}").error().kind, Kind::invalidScope);
        EXPECT_EQ(store.storage.removeCache(bad).error().kind, Kind::invalidScope);
    }
}

// Without a readable list the store cannot tell whether an authorization was denied, so it fails
// instead of treating the list as empty.
TEST_F(DesktopWidgetStore, AnUnreadableDenialFileFailsEveryOperationThatReadsIt)
{
    const DisplayScope scope = makeScope();
    ASSERT_TRUE(activate(scope).has_value());
    // This is valid JSON of the right shape, but its one entry is not a UUID, and that alone makes
    // the whole list a decoding error.
    ASSERT_TRUE(writeFileAtomically(file(QStringLiteral("denied-authorizations.json")), R"(["not-a-uuid"])").has_value());
    EXPECT_EQ(activate(makeScope()).error().kind, Kind::decoding);
    EXPECT_EQ(publish(state(1), scope).error().kind, Kind::decoding);
    EXPECT_EQ(deny(scope).error().kind, Kind::decoding);
    EXPECT_EQ(store.readDisplaySnapshot().error().kind, Kind::decoding);
    // Reading the current scope does not consult the denial list, so it still works. It also shows
    // that the failed deny left the record in place.
    EXPECT_EQ(current(), scope);
}

TEST_F(DesktopWidgetStore, ACacheOfAnotherScopeUnderTheCurrentNameIsNotShown)
{
    const DisplayScope scope = makeScope();
    ASSERT_TRUE(activate(scope).has_value());
    ASSERT_TRUE(publish(state(1), scope).has_value());
    const QString cache = file(QStringLiteral("cache/") + scope.cacheID + QStringLiteral(".json"));
    QByteArray swapped = bytes(QStringLiteral("cache/") + scope.cacheID + QStringLiteral(".json"));
    // Changes only the authorization inside the cache and keeps its length, so the JSON stays
    // valid and the file name still matches. The reader can notice the swap only by comparing the
    // embedded scope with the current record.
    swapped.replace(uppercaseUuidText(scope.authorizationID).toLatin1(), uppercaseUuidText(QUuid::createUuid()).toLatin1());
    ASSERT_TRUE(writeFileAtomically(cache, swapped).has_value());
    EXPECT_EQ(store.readDisplaySnapshot().error().kind, Kind::storage);
}

TEST_F(DesktopWidgetStore, AFailedReadBackDeniesThePublishedScope)
{
    const DisplayScope scope = makeScope();
    ASSERT_TRUE(activate(scope).has_value());
    // A copy whose loadCache is replaced, working on the same folder as the original. Publish
    // reads its own write back through loadCache, so it meets content that is not what it wrote.
    VelmoraDesktopWidgetStorage broken = store;
    broken.storage.loadCache = [](const QString&) -> DesktopWidgetResult<std::optional<QByteArray>> {
        return std::optional<QByteArray>(QByteArray("{}"));
    };
    // Called on the copy directly, because the fixture's helpers would use the intact store and
    // never reach the replaced function.
    const auto published = broken.storage.transaction([&] { return broken.publish(state(1), scope, always); });
    ASSERT_FALSE(published.has_value());
    EXPECT_EQ(published.error().kind, Kind::storage);
    // Checked through the intact store, which shows that the denial reached the disk.
    EXPECT_TRUE(store.storage.loadDenials()->contains(scope.authorizationID));
    EXPECT_FALSE(exists(QStringLiteral("current-scope.json")));
}

TEST_F(DesktopWidgetStore, TransactionsDoNotNestAndFailAtOnceWhileAnotherProcessHoldsTheLock)
{
    bool innerRan = false;
    const auto outer = inTransaction([&]() -> DesktopWidgetResult<void> {
        // The inner attempt must return a lock error at once. Waiting for a lock that its own
        // caller holds would never end.
        auto inner = store.storage.transaction([&]() -> DesktopWidgetResult<void> {
            innerRan = true;
            return {};
        });
        EXPECT_FALSE(inner.has_value());
        EXPECT_EQ(inner.error().kind, Kind::lock);
        return {};
    });
    // The body returns success whatever the inner attempt gave, so a refused inner transaction
    // does not spoil the outer one.
    EXPECT_TRUE(outer.has_value());
    EXPECT_FALSE(innerRan);

    QProcess holder;
    velmora::testing::startDesktopWidgetChild(holder, QStringLiteral("hold"), dir.path());
    ASSERT_TRUE(holder.waitForStarted());
    QByteArray seen;
    // Output can arrive in pieces, so it is collected until the marker is complete. The wait gives
    // up after 60 seconds or when the child ends, and the assertion then prints what did arrive.
    while (!seen.contains("HELD\n") && holder.waitForReadyRead(60'000))
        seen += holder.readAllStandardOutput();
    ASSERT_TRUE(seen.contains("HELD\n")) << seen.constData();

    bool ran = false;
    const auto refused = inTransaction([&]() -> DesktopWidgetResult<void> {
        ran = true;
        return {};
    });
    EXPECT_FALSE(ran);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, Kind::lock);
    // Reading for display needs the lock as well, so the widget gets a lock error while another
    // process holds it.
    EXPECT_EQ(store.readDisplaySnapshot().error().kind, Kind::lock);

    holder.write("go\n");
    holder.closeWriteChannel();
    // Waiting for the child to exit makes sure that it has let go of the lock before the next
    // attempt.
    ASSERT_TRUE(holder.waitForFinished(60'000));
    EXPECT_TRUE(inTransaction([] { return DesktopWidgetResult<void>(); }).has_value());
}

// The child shares nothing with this process but the folder, so its answers prove that both the
// published state and its removal are on disk. It prints NONE, or STATE with the timestamp and the
// preview text.
TEST_F(DesktopWidgetStore, AnotherProcessReadsWhatWasPublishedAndNothingOnceDenied)
{
    EXPECT_EQ(velmora::testing::readInChildProcess(dir.path()), "NONE");
    const DisplayScope scope = makeScope();
    ASSERT_TRUE(activate(scope).has_value());
    ASSERT_TRUE(publish(state(4242, QStringLiteral("Tests pass")), scope).has_value());
    EXPECT_EQ(velmora::testing::readInChildProcess(dir.path()), "STATE 4242 Tests pass");
    // Revoking denies whichever scope is current and returns it. A failure is passed on as the
    // body's result, so the transaction fails too.
    ASSERT_TRUE(inTransaction([&]() -> DesktopWidgetResult<void> {
                    auto revoked = store.revokeCurrent();
                    if (!revoked)
                        return unexpected(revoked.error());
                    EXPECT_EQ(*revoked, scope);
                    return {};
                }).has_value());
    EXPECT_EQ(velmora::testing::readInChildProcess(dir.path()), "NONE");
}
