/*
 * Drives an AgentActivityStore through a StoreHarness and checks how hooks are installed, moved,
 * replaced, switched off and removed, and how the user's folder choice steers that. The harness
 * supplies the store's surroundings: it records configuration writes in h.writes, credentials in
 * h.credentials and folder panels in h.panels, and it keeps the ledger and tokens in h.defaults.
 * Calling make() again on the same harness stands for a restart, because the new store starts from
 * what the last one saved. Overrides in h.adjust, queued failures and panel answers therefore have
 * to be in place before the call they are meant to affect.
 */
#include "activity_hooks/agent_activity_store_test_support.h"

#include "VelmoraRelay/platform/json.h"

#include "support/event_loop_wait.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <QFile>
#include <QUrl>

#include <cerrno>

namespace velmora {
namespace {

using testing::runEventLoopUntil;
using testing::StoreHarness;
using Connection = AgentActivityStore::Connection;
using Disposition = AgentActivityInstallation::Disposition;
using Failure = AgentActivityConfigurationFailure;
using I = AgentActivityIntegration;

// Builds the expected error for a failure, so that tests can compare the message the store shows
// with the one the error type itself produces instead of repeating its text.
AgentConfigurationError failure(Failure f)
{
    return AgentConfigurationError::failure(f);
}

// Opening with WriteOnly creates the file, or empties it if it exists, and the destructor closes
// it. The folder must already be there, because QFile creates none. The path is returned so that a
// call can stand where the path is needed.
QString touch(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    return path;
}

TEST(AgentActivityStoreSetupTest, ReconnectingTheSameFileRotatesTheTokenInPlace)
{
    StoreHarness h;
    auto& store = h.make();
    const QString folder = h.folder(QStringLiteral(".qwen"));
    ASSERT_TRUE(store.installHooks(folder, I::qwen));
    // The entry and the token are copied, since the second installation below replaces both and
    // the old values are needed for comparison.
    const AgentActivityInstallation first = store.installations().first();
    const RedactedString firstToken = *store.token(I::qwen);
    EXPECT_EQ(first.disposition, Disposition::active);
    EXPECT_TRUE(store.state(I::qwen).enabled);
    EXPECT_EQ(h.credentials.value(I::qwen), firstToken.reveal());

    // The file itself names the same configuration file as its folder.
    const QString file = touch(folder + QStringLiteral("/settings.json"));
    EXPECT_TRUE(store.hasActiveInstallation(folder, I::qwen));
    EXPECT_TRUE(store.hasActiveInstallation(file, I::qwen));
    ASSERT_TRUE(store.installHooks(file, I::qwen));

    ASSERT_EQ(store.installations().size(), 1);
    const AgentActivityInstallation second = store.installations().first();
    // Connecting again does not update the entry: the ledger still has one, but with a new id and
    // a new token reference. The key of the old token must leave the defaults, or each
    // reconnection would leave a token behind.
    EXPECT_NE(second.id, first.id);
    EXPECT_NE(second.tokenReference, first.tokenReference);
    EXPECT_EQ(second.disposition, Disposition::active);
    EXPECT_FALSE(h.defaults->contains(first.tokenReference));
    const RedactedString secondToken = *store.token(I::qwen);
    EXPECT_NE(secondToken, firstToken);
    ASSERT_FALSE(h.writes.isEmpty());
    // The first call named the folder and the second the file, yet both lead to settings.json.
    // That is why the second call replaces the first installation instead of adding another.
    EXPECT_EQ(h.writes.last().path, file);
    EXPECT_EQ(h.writes.last().token, secondToken.reveal());
    // The new hooks read a credential file of their own; the replaced one's is gone.
    EXPECT_EQ(h.writes.last().installationId, second.id);
    EXPECT_EQ(h.credentials.value(I::qwen), secondToken.reveal());
    EXPECT_TRUE(h.removedCredentials.value(I::qwen).contains(first.id));
    EXPECT_FALSE(h.removedCredentials.value(I::qwen).contains(second.id));
    EXPECT_EQ(store.state(I::qwen).connection, Connection::waiting);
}

// Hooks written while all of a tool's installations read one shared credential file move onto
// the installation's own at the next start; the shared file keeps the token in use until they did.
TEST(AgentActivityStoreSetupTest, TheSharedCredentialStaysUntilTheHooksInUseAreMoved)
{
    StoreHarness h;
    const QString folder = h.folder(QStringLiteral(".qwen"));
    ASSERT_TRUE(h.make().installHooks(folder, I::qwen));
    const AgentActivityInstallation installed = h.store->installations().first();
    const QString token = h.store->token(I::qwen)->reveal();

    bool shared = true;
    // The lambda holds a reference to the local flag, so clearing the flag further down changes
    // the answer for the next store without setting adjust again.
    h.adjust = [&shared](AgentActivityStore::Dependencies& d) { d.sharedCredentialExists = [&shared](I) { return shared; }; };
    // One failure is queued, and it meets the write that moves the hooks while the new store
    // starts. The attempt is still recorded, so one write is expected there. The refresh later
    // finds the queue empty and its write succeeds.
    h.failingWrites.push_back(AgentConfigurationError::posix(EACCES));
    h.writes.clear();
    auto& store = h.make();
    ASSERT_EQ(h.writes.size(), 1);
    EXPECT_EQ(h.writes[0].path, folder + QStringLiteral("/settings.json"));
    EXPECT_EQ(h.writes[0].installationId, installed.id);
    EXPECT_EQ(h.writes[0].token, token);
    EXPECT_EQ(h.credentials.value(I::qwen), token);
    EXPECT_TRUE(h.sharedKept.value(I::qwen)) << "the hooks in use still read the shared file";
    // A failed move leaves the ledger entry exactly as it was: same id, same token, still active.
    // The next refresh can therefore try the same move again.
    EXPECT_EQ(store.installations(), QList<AgentActivityInstallation>{installed});

    store.refresh(I::qwen);
    EXPECT_EQ(h.writes.size(), 2);
    // The default of true makes the check fail if nothing was recorded for the tool, so it passes
    // only when the store really reported that the shared file is no longer kept.
    EXPECT_FALSE(h.sharedKept.value(I::qwen, true));
    EXPECT_EQ(h.credentials.value(I::qwen), token);

    // Nothing to move once the shared file is gone.
    shared = false;
    h.writes.clear();
    h.make();
    EXPECT_TRUE(h.writes.isEmpty());
}

// Covers how a chosen path becomes the path of the file to write. A folder gets the tool's own
// file name appended, while a file that was chosen directly stays as it is.
TEST(AgentActivityStoreSetupTest, ConfigurationFileOfAChoice)
{
    StoreHarness h;
    const QString cursor = h.folder(QStringLiteral(".cursor"));
    const QString hooks = touch(cursor + QStringLiteral("/hooks.json"));
    const QString plugins = h.folder(QStringLiteral("plugins"));
    struct Case {
        QString chosen;
        I integration;
        QString expected;
    };
    // The path with "/../.cursor/" must come out as the plain hooks.json path, so spelling does
    // not matter. MiniMax keeps the folder itself, while OpenCode gets velmora.js inside the same
    // folder. The missing.toml case shows that a path that does not exist is returned unchanged.
    const QList<Case> cases = {
        {cursor, I::cursor, hooks},
        {hooks, I::cursor, hooks},
        {cursor + QStringLiteral("/../.cursor/"), I::cursor, hooks},
        {plugins, I::minimax, plugins},
        {plugins, I::opencode, plugins + QStringLiteral("/velmora.js")},
        {h.home.filePath(QStringLiteral("missing.toml")), I::kimi, h.home.filePath(QStringLiteral("missing.toml"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        EXPECT_EQ(AgentActivityStore::configurationFilePath(c.chosen, c.integration), c.expected);
    }
}

// Choosing a file leads to a second question, for the folder that contains it. Another folder ends
// in an error with nothing written or recorded, and the right one completes the installation.
TEST(AgentActivityStoreSetupTest, ChosenFileNeedsExactlyItsContainingFolder)
{
    StoreHarness h;
    auto& store = h.make();
    const QString folder = h.folder(QStringLiteral(".cursor"));
    const QString file = touch(folder + QStringLiteral("/hooks.json"));

    // The answer is queued before the selection, because the panel takes it from there. The
    // outcome arrives through the event loop, so the test waits for the state to change before it
    // looks at anything else.
    h.panels->answers = {h.folder(QStringLiteral("elsewhere"))};
    store.handleSelection(file, I::cursor);
    ASSERT_TRUE(runEventLoopUntil([&] { return store.state(I::cursor).connection == Connection::error; }));
    ASSERT_EQ(h.panels->shown.size(), 1);
    const FolderPanelOptions& panel = h.panels->shown[0];
    EXPECT_EQ(panel.title, QStringLiteral("Allow access to Cursor’s configuration folder"));
    EXPECT_EQ(panel.message, QStringLiteral("Velmora needs access to the folder containing hooks.json to safely update "
                                            "its hooks. Select that containing folder to continue."));
    EXPECT_EQ(panel.prompt, QStringLiteral("Allow Folder Access"));
    EXPECT_EQ(panel.directory, folder);
    EXPECT_FALSE(panel.canChooseFiles);
    EXPECT_EQ(store.state(I::cursor).message, failure(Failure::containingFolder).message);
    EXPECT_TRUE(h.writes.isEmpty());
    EXPECT_TRUE(store.installations().isEmpty());

    // The trailing "/." names the same folder in another spelling. It must be accepted, which
    // means the answer is not compared with the containing folder as plain text.
    h.panels->answers = {folder + QStringLiteral("/.")};
    store.handleSelection(file, I::cursor);
    ASSERT_TRUE(runEventLoopUntil([&] { return store.state(I::cursor).configured; }));
    EXPECT_EQ(h.writes.last().path, file);
    EXPECT_EQ(store.state(I::cursor).errorMessage, std::nullopt);
}

// For Qwen the file must be called settings.json, so config.json is turned down. The state is
// checked without running the event loop, which shows that the refusal happens within the call.
TEST(AgentActivityStoreSetupTest, FileWithAnotherNameIsRefusedWithoutAPanel)
{
    StoreHarness h;
    auto& store = h.make();
    const QString file = touch(h.folder(QStringLiteral(".qwen")) + QStringLiteral("/config.json"));
    store.handleSelection(file, I::qwen);
    EXPECT_TRUE(h.panels->shown.isEmpty());
    EXPECT_EQ(store.state(I::qwen).message, failure(Failure::selectedFileName).message);
    EXPECT_TRUE(h.writes.isEmpty());
}

TEST(AgentActivityStoreSetupTest, FailedWriteRevokesTheNewTokenAndCleansUpAtOnce)
{
    StoreHarness h;
    auto& store = h.make();
    // Just one failure is queued: the write of the new hooks fails, and the clean-up write that
    // follows goes through. Both are recorded, hence the two writes expected below.
    h.failingWrites = {failure(Failure::changed)};
    const auto installed = store.installHooks(h.folder(QStringLiteral(".trae")), I::trae);
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().is(Failure::changed));
    ASSERT_EQ(h.writes.size(), 2);
    ASSERT_TRUE(h.writes[0].token);
    // A write without a token is a removal. It has to name the same path as the failed one, since
    // a failed write may have changed part of the file.
    EXPECT_FALSE(h.writes[1].token) << "what the failed write may have left is removed";
    EXPECT_EQ(h.writes[1].path, h.writes[0].path);
    EXPECT_TRUE(store.installations().isEmpty());
    EXPECT_FALSE(store.token(I::trae));
    // Looks at the stored keys directly, because token() returning nothing would not show that a
    // token is still lying in the defaults without an entry that refers to it.
    for (const QString& key : h.defaults->keys())
        EXPECT_FALSE(key.startsWith(QStringLiteral("agentActivity.token."))) << key.toStdString();
    // The fallback "unset" tells two cases apart: an empty value means that the store cleared the
    // credential, while "unset" would mean that it never touched it.
    EXPECT_EQ(h.credentials.value(I::trae, QStringLiteral("unset")), std::nullopt);
    EXPECT_EQ(store.state(I::trae).connection, Connection::error);
    EXPECT_EQ(store.state(I::trae).message, failure(Failure::changed).message);
}

TEST(AgentActivityStoreSetupTest, FailedReplacementKeepsTheWorkingInstallation)
{
    StoreHarness h;
    auto& store = h.make();
    const QString folder = h.folder(QStringLiteral(".qwen"));
    ASSERT_TRUE(store.installHooks(folder, I::qwen));
    const AgentActivityInstallation active = store.installations().first();
    const QString token = store.token(I::qwen)->reveal();

    // The same file: the write fails, and the clean-up rewrites the file with the active token.
    h.writes.clear();
    h.failingWrites = {failure(Failure::changed)};
    EXPECT_FALSE(store.installHooks(folder, I::qwen));
    // The first write carries the new token and fails, and the second puts the active token back.
    // Removing the hooks here instead would break the working installation, because both use the
    // same file.
    ASSERT_EQ(h.writes.size(), 2);
    EXPECT_NE(h.writes[0].token, token);
    EXPECT_EQ(h.writes[1].token, token);
    EXPECT_EQ(store.installations(), QList<AgentActivityInstallation>{active});
    EXPECT_EQ(store.token(I::qwen)->reveal(), token);

    // Another file: its hooks are removed, and the hooks of the working installation keep
    // presenting the active token.
    h.writes.clear();
    h.failingWrites = {failure(Failure::changed)};
    // This folder belongs to no recorded installation, so the clean-up can take the hooks out
    // altogether. The credential must still hold the active token afterwards, as the hooks in the
    // first folder go on using it.
    EXPECT_FALSE(store.installHooks(h.folder(QStringLiteral("project/.qwen")), I::qwen));
    ASSERT_EQ(h.writes.size(), 2);
    EXPECT_FALSE(h.writes[1].token);
    EXPECT_EQ(store.installations(), QList<AgentActivityInstallation>{active});
    EXPECT_EQ(h.credentials.value(I::qwen), token);
}

TEST(AgentActivityStoreSetupTest, NewInstallationInAnotherFileCleansUpTheOldOne)
{
    StoreHarness h;
    auto& store = h.make();
    const QString oldFolder = h.folder(QStringLiteral(".kimi"));
    const QString newFolder = h.folder(QStringLiteral("other/.kimi"));
    ASSERT_TRUE(store.installHooks(oldFolder, I::kimi));
    const AgentActivityInstallation old = store.installations().first();
    ASSERT_TRUE(store.installHooks(newFolder, I::kimi));
    ASSERT_EQ(store.installations().size(), 1);
    EXPECT_NE(store.installations().first().id, old.id);
    EXPECT_FALSE(h.defaults->contains(old.tokenReference));
    // At least three writes are expected: the old file, the new file, and the removal from the old
    // one. The removal comes last, so the old hooks stay until the new installation is in place,
    // and a failure before that would not leave the tool without hooks.
    ASSERT_GE(h.writes.size(), 3);
    EXPECT_EQ(h.writes.last().path, oldFolder + QStringLiteral("/config.toml"));
    EXPECT_FALSE(h.writes.last().token);
    EXPECT_EQ(h.credentials.value(I::kimi), store.token(I::kimi)->reveal());
}

// With the real configuration writer: the ledger records whether the installation created the
// file, across a restart, and only such a file is deleted when the hooks go again.
TEST(AgentActivityStoreSetupTest, RemovalDeletesOnlyAConfigurationFileTheLedgerSaysItCreated)
{
    // When before is empty there is no file at the start and the installation has to create it.
    // Otherwise it holds the bytes of the user's own file, which must survive removal even though
    // it contains nothing but an empty object.
    struct Case {
        const char* name;
        I integration;
        const char* folder;
        const char* file;
        std::optional<QByteArray> before;
    };
    const Case cases[] = {
        {"the user's empty settings", I::qwen, ".qwen", "settings.json", QByteArray("{}")},
        {"the user's empty settings on lines of their own", I::qwen, ".qwen", "settings.json", QByteArray("{\n}\n")},
        {"the user's empty hooks file", I::cursor, ".cursor", "hooks.json", QByteArray("{}\n")},
        {"the user's empty hooks file on lines of their own", I::cursor, ".cursor", "hooks.json", QByteArray("{\n}\n")},
        {"a created settings file", I::qwen, ".qwen", "settings.json", std::nullopt},
        {"a created hooks file", I::cursor, ".cursor", "hooks.json", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreHarness h;
        const AgentHookEnvironment environment = AgentHookEnvironment::current();
        // Only the configuration writer is replaced by the standard one, and the other
        // dependencies stay those of the harness. Files really change on disk here, so the test
        // examines them and not h.writes.
        h.adjust = [environment](AgentActivityStore::Dependencies& d) {
            d.writeConfiguration = AgentActivityStore::Dependencies::standard(environment).writeConfiguration;
        };
        const QString folder = h.folder(QString::fromLatin1(c.folder));
        const QString file = folder + u'/' + QString::fromLatin1(c.file);
        // The user's file has to exist before the installation, because that is what decides the
        // flag in the ledger. The inner scope closes the file, so its bytes are on disk when the
        // store reads it.
        if (c.before) {
            QFile user(file);
            ASSERT_TRUE(user.open(QIODevice::WriteOnly));
            user.write(*c.before);
        }
        ASSERT_TRUE(h.make().installHooks(folder, c.integration));
        ASSERT_TRUE(QFile::exists(file));
        ASSERT_EQ(h.store->installations().size(), 1);
        EXPECT_EQ(h.store->installations().first().createdConfigurationFile, !c.before);

        // The flag must come back from the saved ledger. By now the file exists in each case, so a
        // new store could not find out from the disk who created it.
        auto& store = h.make();
        ASSERT_EQ(store.installations().size(), 1);
        EXPECT_EQ(store.installations().first().createdConfigurationFile, !c.before);
        store.removeHooks(c.integration);
        EXPECT_TRUE(store.installations().isEmpty());
        EXPECT_EQ(QFile::exists(file), c.before.has_value());
        if (c.before) {
            QFile kept(file);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            // The bytes need not match the original, since the file has been rewritten in between.
            // What counts is that no hook address is left and that the rest still parses as a JSON
            // object.
            const QByteArray bytes = kept.readAll();
            EXPECT_FALSE(bytes.contains("/v1/agents/")) << bytes.toStdString();
            auto parsed = json::parse(bytes);
            ASSERT_TRUE(parsed && parsed->is_object()) << bytes.toStdString();
        }
    }
}

TEST(AgentActivityStoreSetupTest, PendingCleanupWaitsForItsFolderToComeBack)
{
    StoreHarness h;
    auto& store = h.make();
    const QString folder = h.folder(QStringLiteral(".trae"));
    ASSERT_TRUE(store.installHooks(folder, I::trae));
    // With the folder gone there is no file to take the hooks out of. The store must not write
    // anything then, but it keeps the entry, because that is the only record of where the clean-up
    // is still due.
    ASSERT_TRUE(QDir(folder).removeRecursively());

    h.writes.clear();
    store.removeHooks(I::trae);
    EXPECT_TRUE(h.writes.isEmpty());
    ASSERT_EQ(store.installations().size(), 1);
    EXPECT_EQ(store.installations().first().disposition, Disposition::cleanupPending);
    // The token is revoked at once and does not wait for the clean-up. Hooks that reappear with
    // the folder can therefore no longer present a valid one.
    EXPECT_FALSE(store.token(I::trae));
    const auto s = store.state(I::trae);
    EXPECT_EQ(s.connection, Connection::cleanupPending);
    EXPECT_TRUE(s.message.startsWith(QStringLiteral("Cleanup pending. ")));
    // Some text has to follow the prefix, so that the user learns why the clean-up is waiting.
    EXPECT_GT(s.message.size(), QStringLiteral("Cleanup pending. ").size());

    // Still pending after a restart; finished once the folder is there again.
    h.make();
    EXPECT_EQ(h.store->state(I::trae).connection, Connection::cleanupPending);
    // The harness makes the folder again, this time empty. The refresh then completes the pending
    // removal with a write that carries no token, and the entry leaves the ledger.
    h.folder(QStringLiteral(".trae"));
    h.store->refresh(I::trae);
    EXPECT_TRUE(h.store->installations().isEmpty());
    EXPECT_EQ(h.store->state(I::trae).connection, Connection::disabled);
    EXPECT_EQ(h.store->state(I::trae).errorMessage, std::nullopt);
    ASSERT_FALSE(h.writes.isEmpty());
    EXPECT_FALSE(h.writes.last().token);
}

// Removal ends in the same state for each of these tools, but MiniMax has a message of its own,
// because its plugin package stays in the folder with empty definitions.
TEST(AgentActivityStoreSetupTest, RemovalEndsDisabledWithItsMessage)
{
    struct Case {
        I integration;
        const char* folder;
        QString message;
    };
    const QList<Case> cases = {
        {I::minimax, "plugins",
         QStringLiteral("Task hooks removed. The local plugin package remains with empty hook definitions.")},
        {I::qoder, ".qoder-cn", QStringLiteral("Task hooks removed.")},
        {I::opencode, ".config/opencode/plugins", QStringLiteral("Task hooks removed.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        StoreHarness h;
        auto& store = h.make();
        ASSERT_TRUE(store.installHooks(h.folder(QString::fromLatin1(c.folder)), c.integration));
        store.removeHooks(c.integration);
        const auto s = store.state(c.integration);
        EXPECT_EQ(s.connection, Connection::disabled);
        EXPECT_EQ(s.message, c.message);
        EXPECT_FALSE(s.enabled);
        EXPECT_TRUE(store.installations().isEmpty());
        EXPECT_FALSE(h.writes.last().token);
        EXPECT_EQ(h.credentials.value(c.integration, QStringLiteral("unset")), std::nullopt);
    }
}

TEST(AgentActivityStoreSetupTest, SwitchingAToolOffKeepsItsHooks)
{
    const struct {
        I integration;
        const char* folder;
    } cases[] = {{I::qwen, ".qwen"}, {I::minimax, "plugins"}, {I::opencode, ".config/opencode/plugins"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        StoreHarness h;
        // A pointer is used because the restart below brings a new store. checkKept captures the
        // pointer by reference and so looks at whichever store is current.
        auto* store = &h.make();
        ASSERT_TRUE(store->installHooks(h.folder(QString::fromLatin1(c.folder)), c.integration));
        const AgentActivityInstallation installed = store->installations().first();
        const RedactedString token = *store->token(c.integration);
        const qsizetype writes = h.writes.size();

        store->setEnabled(false, c.integration);
        // The number of writes must stay at the value taken after the installation. A rewrite with
        // identical content would leave the other checks passing, and only the count would reveal
        // it. A failing ASSERT inside the lambda leaves just the lambda, not the test.
        const auto checkKept = [&] {
            EXPECT_EQ(h.writes.size(), writes) << "the tool's configuration was written again";
            ASSERT_EQ(store->installations().size(), 1);
            EXPECT_EQ(store->installations().first().id, installed.id);
            EXPECT_EQ(store->installations().first().disposition, Disposition::active);
            EXPECT_EQ(store->token(c.integration), token);
            EXPECT_EQ(h.credentials.value(c.integration), token.reveal());
            EXPECT_FALSE(h.removedCredentials.value(c.integration).contains(installed.id));
        };
        checkKept();
        EXPECT_FALSE(store->state(c.integration).enabled);
        EXPECT_EQ(store->state(c.integration).connection, Connection::disabled);
        EXPECT_EQ(store->state(c.integration).message,
                  QStringLiteral("Disabled. Existing hooks remain installed until removal."));

        // Still there after a restart, and switching on again uses them as they are.
        store = &h.make();
        checkKept();
        EXPECT_FALSE(store->state(c.integration).enabled);
        store->setEnabled(true, c.integration);
        checkKept();
        EXPECT_EQ(store->state(c.integration).connection, Connection::waiting);
    }
}

TEST(AgentActivityStoreSetupTest, UntrustedLedgerBlocksRemovalButTurnsTheToolOff)
{
    StoreHarness h;
    h.make();
    ASSERT_TRUE(h.store->installHooks(h.folder(QStringLiteral(".kimi")), I::kimi));
    const QByteArray stored = *h.defaults->data(QStringLiteral("agentActivity.installations.v1"));
    // The added text makes the saved ledger invalid JSON. It has to be in place before make(),
    // since the next store reads the ledger when it starts.
    h.defaults->set(QStringLiteral("agentActivity.installations.v1"), stored + "garbage");
    auto& store = h.make();
    h.writes.clear();
    store.removeHooks(I::kimi);
    EXPECT_TRUE(h.writes.isEmpty());
    EXPECT_FALSE(store.state(I::kimi).enabled);
    EXPECT_EQ(store.state(I::kimi).connection, Connection::error);
    // The damaged bytes stay exactly as they were. Saving an empty ledger over them would lose the
    // record of which files still contain hooks.
    EXPECT_EQ(*h.defaults->data(QStringLiteral("agentActivity.installations.v1")), stored + "garbage");
}

TEST(AgentActivityStoreSetupTest, FailedActivationRetiresTheNewEntry)
{
    StoreHarness h;
    auto& store = h.make();
    h.persistFailuresAfter = 1; // the preparation is saved, the activation is not
    const auto installed = store.installHooks(h.folder(QStringLiteral(".codebuddy")), I::codebuddy);
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().is(Failure::persistence));
    // The hooks were already written when the activation could not be saved, so dropping the entry
    // would leave them in the file with nothing pointing to them. The entry is kept for clean-up
    // instead and its token is withdrawn, and the refresh below finishes the job.
    ASSERT_EQ(store.installations().size(), 1);
    EXPECT_EQ(store.installations().first().disposition, Disposition::cleanupPending);
    EXPECT_FALSE(store.token(I::codebuddy));
    EXPECT_EQ(store.state(I::codebuddy).connection, Connection::cleanupPending);

    store.refresh(I::codebuddy);
    EXPECT_TRUE(store.installations().isEmpty());
    EXPECT_FALSE(h.writes.last().token);
}

TEST(AgentActivityStoreSetupTest, FullLedgerTakesNoFurtherInstallation)
{
    StoreHarness h;
    boost::json::array entries;
    for (int i = 0; i < 64; ++i) {
        // The number is padded with zeros to twelve digits, so 7 gives an id ending in
        // 000000000007. Each entry gets a different id, and its token reference is built from the
        // same id.
        const std::string id = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')).toStdString();
        entries.push_back(boost::json::object{{"id", id},
                                              {"integration", "cursor"},
                                              {"bookmark", "AA=="},
                                              {"configurationKind", "cursor"},
                                              {"ownedEntryFormatVersion", 1},
                                              {"tokenReference", "agentActivity.token." + id},
                                              {"disposition", "cleanupPending"}});
    }
    h.defaults->set(QStringLiteral("agentActivity.installations.v1"), *json::write(entries));
    auto& store = h.make();
    // Without this check the refusal below could come from a ledger that was not accepted. The 64
    // entries all belong to Cursor and the new one to Kimi, so it is the total that counts and not
    // the number for one tool.
    ASSERT_FALSE(store.ledgerError());
    const auto installed = store.installHooks(h.folder(QStringLiteral(".kimi")), I::kimi);
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().is(Failure::tooLarge));
    EXPECT_EQ(store.installations().size(), 64);
}

TEST(AgentActivityStoreSetupTest, QAFixtureKeepsSetupInsideIt)
{
    StoreHarness h;
    VelmoraQAConfiguration qa;
    qa.namespace_ = QStringLiteral("fixture");
    qa.fixtureRoot = QUrl::fromLocalFile(h.folder(QStringLiteral("fixture")));
    qa.hookPort = 45999;
    // The fixture configuration is copied into the lambda and has to be set before make(). The
    // first folder below lies next to the fixture root and is refused, while the same folder name
    // inside the root is accepted.
    h.adjust = [qa](AgentActivityStore::Dependencies& d) { d.qa = qa; };
    auto& store = h.make();
    const auto outside = store.installHooks(h.folder(QStringLiteral(".kimi")), I::kimi);
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().message, QStringLiteral("Choose a configuration inside the isolated QA fixture folder."));
    EXPECT_TRUE(h.writes.isEmpty());
    EXPECT_TRUE(store.installHooks(h.folder(QStringLiteral("fixture/.kimi")), I::kimi));
    // The ledger lives in the QA suite, not in the given defaults.
    EXPECT_FALSE(h.defaults->contains(QStringLiteral("agentActivity.installations.v1")));
}

TEST(AgentActivityStoreSetupTest, SettingsFolderChooserKeepsToTheDefaultUnlessCustomIsAllowed)
{
    StoreHarness h;
    auto& store = h.make();
    const QString standard = h.folder(QStringLiteral(".gemini/config"));
    const QString custom = h.folder(QStringLiteral("work/.gemini/config"));
    // An answer without a value stands for a cancelled panel. The cases share one store and run in
    // order, so writes and panels are cleared before each one to keep the counts separate.
    struct Case {
        const char* name;
        bool allowsCustom;
        std::optional<QString> answer;
        bool installs;
    };
    const QList<Case> cases = {
        {"cancelled", false, std::nullopt, false},
        {"another folder", false, custom, false},
        {"the default folder", false, standard, true},
        {"custom allowed", true, custom, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.writes.clear();
        h.panels->shown.clear();
        h.panels->answers = {c.answer};
        std::optional<AgentActivityStore::Result<void>> result;
        store.chooseSettingsFolder(I::antigravity, c.allowsCustom, [&](const AgentActivityStore::Result<void>& r) {
            result = r;
        });
        ASSERT_TRUE(runEventLoopUntil([&] { return result.has_value(); }));
        ASSERT_EQ(h.panels->shown.size(), 1);
        const FolderPanelOptions& panel = h.panels->shown[0];
        EXPECT_EQ(panel.title, QStringLiteral("Connect Antigravity"));
        EXPECT_EQ(panel.prompt, QStringLiteral("Allow Access"));
        // The panel starts in the default folder when only that one is accepted, and in the home
        // folder when the user may pick another.
        EXPECT_EQ(panel.directory, c.allowsCustom ? h.home.path() : standard);
        EXPECT_EQ(panel.message, QStringLiteral("Choose Antigravity’s settings folder. Access is remembered separately "
                                                "for this app.\n\n")
                                     + agent_activity_integration::setupInstructions(I::antigravity));
        EXPECT_EQ(result->has_value(), c.installs);
        EXPECT_EQ(h.writes.isEmpty(), !c.installs);
        if (!c.answer) {
            // A cancelled panel is reported as an error too, but one that callers can recognise.
            // The wrong folder gives an ordinary error whose message tells the user what to do.
            EXPECT_TRUE(AgentActivityStore::isCancellation(result->error()));
        } else if (!c.installs) {
            EXPECT_EQ(result->error().message,
                      QStringLiteral("Choose the default location, or use Choose Custom Location… from this provider’s menu."));
        }
    }

    // Kimi Code's folder is the one its documentation names for Linux.
    const QString kimiFolder = h.folder(QStringLiteral(".kimi-code"));
    h.panels->shown.clear();
    h.panels->answers = {std::nullopt};
    std::optional<AgentActivityStore::Result<void>> kimi;
    store.chooseSettingsFolder(I::kimi, false, [&](const AgentActivityStore::Result<void>& r) { kimi = r; });
    ASSERT_TRUE(runEventLoopUntil([&] { return kimi.has_value(); }));
    ASSERT_EQ(h.panels->shown.size(), 1);
    EXPECT_EQ(h.panels->shown[0].directory, kimiFolder);

    // While another folder panel is open, the chooser fails as cancelled at once.
    h.panels->holdOpen = true;
    // Takes the shared slot with a panel that stays open. This has to succeed, otherwise the call
    // below would not meet an occupied slot. Its result is checked without running the event loop,
    // since the refusal comes within the call.
    ASSERT_TRUE(FolderPanelSlot::shared().present({}, [](std::optional<QString>) { }));
    std::optional<AgentActivityStore::Result<void>> result;
    store.chooseSettingsFolder(I::antigravity, true, [&](const AgentActivityStore::Result<void>& r) { result = r; });
    ASSERT_TRUE(result);
    EXPECT_TRUE(AgentActivityStore::isCancellation(result->error()));
    // Answers the held panel with no folder. The slot is shared beyond this harness, and the next
    // test waits for it to be free.
    h.panels->held({});
}

TEST(AgentActivityStoreSetupTest, ConnectShowsTheSetupPanelOrReinstallsTheActiveOne)
{
    StoreHarness h;
    auto& store = h.make();
    h.panels->answers = {std::nullopt, std::nullopt};
    const auto panelClosed = [] { return !FolderPanelSlot::shared().isOccupied(); };
    store.connect(I::minimax);
    // The second connect has to wait until the first panel has closed, because a request made
    // while the slot is occupied fails as cancelled and its panel would not be shown.
    ASSERT_TRUE(runEventLoopUntil(panelClosed));
    store.connect(I::kimi);
    ASSERT_TRUE(runEventLoopUntil(panelClosed));
    // Runs the loop a little longer, so that work still queued after the panels closed could show
    // up in the counts below.
    testing::runEventLoopFor(std::chrono::milliseconds(20));
    ASSERT_EQ(h.panels->shown.size(), 2);
    EXPECT_EQ(h.panels->shown[0].title, QStringLiteral("Connect MiniMax Code"));
    EXPECT_EQ(h.panels->shown[0].prompt, QStringLiteral("Install task hooks"));
    EXPECT_FALSE(h.panels->shown[0].canChooseFiles);
    EXPECT_TRUE(h.panels->shown[0].message.endsWith(QStringLiteral(" Velmora adds a local activity plugin to this folder.")));
    EXPECT_EQ(h.panels->shown[1].prompt, QStringLiteral("Continue"));
    EXPECT_TRUE(h.panels->shown[1].canChooseFiles);
    EXPECT_TRUE(h.writes.isEmpty()) << "cancelling changes nothing";

    h.panels->answers = {h.folder(QStringLiteral(".kimi"))};
    store.connect(I::kimi);
    ASSERT_TRUE(runEventLoopUntil([&] { return store.state(I::kimi).configured; }));
    const QString firstID = store.installations().first().id;

    // With an installation, connecting reinstalls there without asking.
    store.connect(I::kimi);
    // Still three panels: two cancelled and one answered. The new id shows that connecting again
    // did reinstall and did not just leave the entry alone.
    EXPECT_EQ(h.panels->shown.size(), 3);
    ASSERT_EQ(store.installations().size(), 1);
    EXPECT_NE(store.installations().first().id, firstID);
}

TEST(AgentActivityStoreSetupTest, ClaudeKeepsTheStatusLineTokenAndRegistersItsOwnHooks)
{
    // Sixteen characters repeated four times give the 64 that a token needs. The capital letters
    // set it apart from the token the store generates itself, which is expected in lower case
    // below.
    const RedactedString statusLineToken(QStringLiteral("ABCDEF0123456789").repeated(4));
    {
        StoreHarness h;
        QStringList askedFolders;
        h.adjust = [&](AgentActivityStore::Dependencies& d) {
            d.claudeStatusLineToken =
                [&](const QString& folder) -> AgentActivityStore::Result<std::optional<RedactedString>> {
                askedFolders << folder;
                return std::optional(statusLineToken);
            };
        };
        auto& store = h.make();
        const QString claude = h.folder(QStringLiteral(".claude"));
        ASSERT_TRUE(store.installHooks(claude, I::claude));
        EXPECT_EQ(store.token(I::claude), statusLineToken);
        // The status line token is asked for once, with the folder that was chosen. The store
        // takes it over as the hook token, so Claude's status line and hooks present the same one.
        EXPECT_EQ(askedFolders, QStringList{claude});
        EXPECT_EQ(h.writes.last().path, claude + QStringLiteral("/settings.json"));
        // The installation's own file holds the token, and the shared one too (the usage plug-in's).
        EXPECT_EQ(h.credentials.value(I::claude), statusLineToken.reveal());
        EXPECT_TRUE(h.sharedKept.value(I::claude));
        store.removeHooks(I::claude);
        EXPECT_EQ(h.credentials.value(I::claude, QStringLiteral("unset")), std::nullopt);
    }
    {
        StoreHarness h;
        auto& store = h.make();
        // No status line token is supplied in this block, so the store makes one of its own: 64
        // characters without capitals.
        ASSERT_TRUE(store.installHooks(h.folder(QStringLiteral(".claude")), I::claude));
        const QString token = store.token(I::claude)->reveal();
        EXPECT_EQ(token.size(), 64);
        EXPECT_EQ(token, token.toLower());
    }
    {
        StoreHarness h;
        bool hooksPresent = true;
        h.adjust = [&](AgentActivityStore::Dependencies& d) {
            d.claudeHooksInstalled = [&](const QString&) -> AgentActivityStore::Result<bool> { return hooksPresent; };
        };
        auto& store = h.make();
        const QString claude = h.folder(QStringLiteral(".claude"));
        // One character short of 64, so it is refused as invalid. The hooks are reported as
        // present here, which leaves the length as the reason.
        const auto shortToken = store.registerClaudeInstallation(claude, RedactedString(QString(63, u'a')));
        ASSERT_FALSE(shortToken);
        EXPECT_TRUE(shortToken.error().is(Failure::invalid));
        EXPECT_TRUE(store.installations().isEmpty());

        // The lambda reads this flag by reference, so the store sees the change at the next call.
        // Finding no hooks counts as success, but no entry is made.
        hooksPresent = false;
        EXPECT_TRUE(store.registerClaudeInstallation(claude, statusLineToken));
        EXPECT_TRUE(store.installations().isEmpty()) << "nothing to record without hooks";

        hooksPresent = true;
        EXPECT_TRUE(store.registerClaudeInstallation(claude, statusLineToken));
        ASSERT_EQ(store.installations().size(), 1);
        EXPECT_EQ(store.installations().first().disposition, Disposition::active);
        EXPECT_EQ(store.token(I::claude), statusLineToken);
        EXPECT_TRUE(store.state(I::claude).enabled);
        // The hooks found are moved onto the recorded installation's own credential file.
        ASSERT_EQ(h.writes.size(), 1);
        EXPECT_EQ(h.writes.first().path, claude + QStringLiteral("/settings.json"));
        EXPECT_EQ(h.writes.first().installationId, store.installations().first().id);
        EXPECT_EQ(h.writes.first().token, statusLineToken.reveal());
        EXPECT_EQ(h.credentials.value(I::claude), statusLineToken.reveal());

        // This token has the right length but differs from the recorded one. The call succeeds
        // without adding an entry or changing the token, so hooks already installed keep working.
        EXPECT_TRUE(store.registerClaudeInstallation(claude, RedactedString(QString(64, u'b'))));
        EXPECT_EQ(store.installations().size(), 1);
        EXPECT_EQ(store.token(I::claude), statusLineToken);
    }
}

} // namespace
} // namespace velmora
