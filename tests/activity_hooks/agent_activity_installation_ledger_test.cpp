/*
 * Loads ledgers from bytes or values planted under the ledger key of a throwaway defaults store,
 * then compares both the ledger's answers and what the store holds afterwards. loaded() builds
 * store and ledger together and leaves the store in the fixture's `defaults`, so a test can
 * inspect it or open a second Ledger on it to play the next start. The persist callback looks at
 * `persistSucceeds` on each call, which lets one ledger first fail to save and later recover.
 * Stored data that the ledger refuses must stay exactly as they were.
 */
#include "VelmoraRelay/activity_hooks/agent_activity_installation_ledger.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/uuid_text.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <QTemporaryDir>

#include <memory>

namespace velmora {
namespace {

using Disposition = AgentActivityInstallation::Disposition;
using Failure = AgentActivityConfigurationFailure;
using Ledger = AgentActivityInstallationLedger;

const QString kLedgerKey = QString::fromLatin1(Ledger::kLedgerKey);

// Pads n with zeros to twelve decimal digits, so uuid(1) ends in 000000000001. No letters appear
// in the text, so it reads the same in upper and lower case.
QString uuid(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// One stored entry as JSON, with the fields a test wants to spoil.
boost::json::object entry(int n, const char* integration = "cursor", const char* kind = "cursor",
                          const char* disposition = "active")
{
    // The id is also the tail of the token reference, the same pairing that recordPrepared()
    // stores for a real installation.
    const std::string id = uuid(n).toStdString();
    return boost::json::object{
        {"id", id},
        {"integration", integration},
        {"bookmark", base64Encode(QByteArray("bookmark")).toStdString()},
        {"configurationKind", kind},
        {"ownedEntryFormatVersion", 1},
        {"tokenReference", "agentActivity.token." + id},
        {"disposition", disposition},
    };
}

// Dereferences the write result unchecked, so it is only for arrays that are known to serialize.
QByteArray bytesOf(const boost::json::array& entries)
{
    return *json::write(entries);
}

class LedgerTest : public ::testing::Test {
protected:
    // The counter gives each store its own file, so a loop over cases never sees the entries or
    // tokens of the case before.
    std::shared_ptr<DefaultsStore> freshDefaults()
    {
        return std::make_shared<DefaultsStore>(m_dir.filePath(QStringLiteral("defaults-%1.json").arg(m_count++)));
    }

    // A ledger over defaults holding `stored` under the ledger key (nothing when empty).
    Ledger loaded(const std::optional<QByteArray>& stored, bool flushes = true)
    {
        defaults = freshDefaults();
        if (stored)
            defaults->set(kLedgerKey, *stored);
        // The lambda captures the fixture, so `persistSucceeds` is read at each save and can be
        // flipped after loading, while `flushes` is fixed for the life of this ledger.
        Ledger ledger(defaults, [this, flushes](DefaultsStore&) { return flushes && persistSucceeds; });
        ledger.load();
        return ledger;
    }

    // Declared before `defaults`, so the directory is removed only after the fixture has let go of
    // its store.
    QTemporaryDir m_dir;
    int m_count = 0;
    // The store behind the latest loaded() or freshDefaults() assignment. It is shared with the
    // ledger, so reading it shows what the ledger left there.
    std::shared_ptr<DefaultsStore> defaults;
    bool persistSucceeds = true;
};

TEST_F(LedgerTest, StoredFormRoundTripsWithEveryKey)
{
    Ledger ledger = loaded(std::nullopt);
    ASSERT_FALSE(ledger.error());
    // The bookmark holds a NUL and a byte that is no valid UTF-8. The explicit length 4 matters:
    // without it the array would end after the first byte.
    AgentActivityInstallation installation =
        AgentActivityInstallation::make(AgentActivityIntegration::kimi, QByteArray("\xff\x00/+", 4), Disposition::prepared);
    ASSERT_TRUE(ledger.recordPrepared(installation, RedactedString(QString(64, u'a'))));

    const QByteArray stored = *defaults->data(kLedgerKey);
    const auto parsed = json::parse(stored);
    ASSERT_TRUE(parsed);
    const boost::json::object& object = parsed->as_array().at(0).as_object();
    QStringList keys;
    for (const auto& member : object)
        keys << QString::fromStdString(std::string(member.key()));
    // The list comparison depends on order, and a Boost JSON object iterates in insertion order,
    // so this fixes the order of the stored keys as well as their names.
    EXPECT_EQ(keys, (QStringList{"id", "integration", "bookmark", "configurationKind", "ownedEntryFormatVersion",
                                 "tokenReference", "disposition"}));
    EXPECT_EQ(object.at("integration").as_string(), "kimi");
    EXPECT_EQ(object.at("configurationKind").as_string(), "toml");
    EXPECT_EQ(object.at("disposition").as_string(), "prepared");
    EXPECT_EQ(object.at("tokenReference").as_string(), ("agentActivity.token." + installation.id).toStdString());
    EXPECT_TRUE(isUuidText(installation.id));
    // A generated id is written in upper case. Any lower-case letter would differ from its
    // toUpper() form.
    EXPECT_EQ(installation.id, installation.id.toUpper());

    // The next start finds the setup interrupted: cleanup pending, token gone, nothing else changed.
    Ledger restarted(defaults, {});
    restarted.load();
    ASSERT_FALSE(restarted.error());
    ASSERT_EQ(restarted.installations().size(), 1);
    AgentActivityInstallation expected = installation;
    expected.disposition = Disposition::cleanupPending;
    EXPECT_EQ(restarted.installations().first(), expected);
    EXPECT_FALSE(defaults->contains(installation.tokenReference));
}

// Two brackets and kMaxStoredBytes - 2 spaces make an empty array of exactly the limit. The space
// inserted at index 1 adds one byte and keeps the JSON valid, so only the size can cause the
// refusal.
TEST_F(LedgerTest, SizeLimitIsInclusive)
{
    QByteArray exact = "[" + QByteArray(Ledger::kMaxStoredBytes - 2, ' ') + "]";
    EXPECT_FALSE(loaded(exact).error());
    exact.insert(1, ' ');
    const Ledger tooLarge = loaded(exact);
    ASSERT_TRUE(tooLarge.error());
    EXPECT_TRUE(tooLarge.error()->is(Failure::tooLarge));
    // Refused bytes are never replaced.
    EXPECT_EQ(defaults->data(kLedgerKey), exact);
}

TEST_F(LedgerTest, ValidationRefusesUntrustworthyLedgers)
{
    boost::json::array sixtyFour;
    for (int i = 0; i < 64; ++i)
        sixtyFour.push_back(entry(i));
    boost::json::array sixtyFive = sixtyFour;
    sixtyFive.push_back(entry(64));

    // Replaces one field of an otherwise loadable entry, so a refusal can only come from that
    // field.
    auto withField = [](const char* key, boost::json::value value) {
        boost::json::object e = entry(1);
        e[key] = std::move(value);
        return boost::json::array{e};
    };
    struct Case {
        const char* name;
        boost::json::array entries;
        std::optional<Failure> failure; // none: loads; otherwise that failure
    };
    // The duplicate pair shares an id across two tools, so ids must be unique in the whole ledger.
    // Qwen fails as toml because its kind is json. The bookmark limit counts decoded bytes: with
    // padding, 32768 and 32769 bytes both encode to 43692 characters, so the length of the text
    // alone could not tell them apart.
    const QList<Case> cases = {
        {"64 entries", sixtyFour, std::nullopt},
        {"65 entries", sixtyFive, Failure::invalid},
        {"duplicate id", {entry(1), entry(1, "kimi", "toml")}, Failure::invalid},
        {"format version 2", withField("ownedEntryFormatVersion", 2), Failure::invalid},
        {"qwen as toml", {entry(1, "qwen", "toml")}, Failure::invalid},
        {"bookmark of 32768 bytes", withField("bookmark", boost::json::string(base64Encode(QByteArray(32768, 'b')).toStdString())),
         std::nullopt},
        {"bookmark of 32769 bytes", withField("bookmark", boost::json::string(base64Encode(QByteArray(32769, 'b')).toStdString())),
         Failure::invalid},
        {"foreign token reference", withField("tokenReference", "agentActivity.tokens.x"), Failure::invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = bytesOf(c.entries);
        const Ledger ledger = loaded(bytes);
        if (!c.failure) {
            EXPECT_FALSE(ledger.error());
            continue;
        }
        ASSERT_TRUE(ledger.error());
        EXPECT_TRUE(ledger.error()->is(*c.failure));
        // These entries decode and are refused afterwards, so they stay visible through
        // installations() although the ledger is in error.
        EXPECT_EQ(ledger.installations().size(), qsizetype(c.entries.size()));
        EXPECT_EQ(defaults->data(kLedgerKey), bytes);
    }
}

// These stored values cannot be turned into entries at all, so the error belongs to the json
// domain, unlike the validation failures with their own Failure cases.
TEST_F(LedgerTest, DecodingFailuresBecomeTheLedgerError)
{
    boost::json::object noDisposition = entry(1);
    noDisposition.erase("disposition");
    boost::json::object badBase64 = entry(1);
    badBase64["bookmark"] = "not base64!";
    struct Case {
        const char* name;
        std::optional<QByteArray> bytes;
        boost::json::value stored; // used when bytes is none
    };
    // Each spoiled entry has a single defect. In the last case the text \"[]\" would be an empty
    // ledger if it were stored as bytes; it is refused because it is stored as a string.
    const QList<Case> cases = {
        {"unknown disposition", bytesOf({entry(1, "cursor", "cursor", "retired")}), {}},
        {"missing key", bytesOf({noDisposition}), {}},
        {"bookmark not Base64", bytesOf({badBase64}), {}},
        {"unknown integration", bytesOf({entry(1, "grok", "json")}), {}},
        {"not JSON", QByteArray("[{"), {}},
        {"a string instead of data", std::nullopt, boost::json::value("[]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults = freshDefaults();
        if (c.bytes)
            defaults->set(kLedgerKey, *c.bytes);
        else
            defaults->set(kLedgerKey, c.stored);
        // Uses value() rather than data(), because in one case the stored value is a string and
        // the comparison must cover that too.
        const auto before = defaults->value(kLedgerKey);
        Ledger ledger(defaults, {});
        ledger.load();
        ASSERT_TRUE(ledger.error());
        EXPECT_EQ(ledger.error()->domain, AgentConfigurationError::Domain::json);
        EXPECT_FALSE(ledger.error()->message.isEmpty());
        EXPECT_EQ(defaults->value(kLedgerKey), before);
        // A decoding error keeps blocking writes, so the unreadable value cannot be overwritten. A
        // persistence error, by contrast, can clear in ensureWritable().
        EXPECT_FALSE(ledger.ensureWritable());
    }
}

// Both tools have legacy keys but only cursor has an entry. Cursor must not gain a second one,
// kimi is appended after the stored entries, and the legacy keys of both tools are gone
// afterwards.
TEST_F(LedgerTest, MigratesOnlyToolsWithoutAnEntry)
{
    defaults = freshDefaults();
    defaults->set(kLedgerKey, bytesOf({entry(1, "cursor", "cursor")}));
    // Stored for both tools, although only kimi's copy is read back.
    const QString kimiToken(64, u'c');
    for (const char* tool : {"cursor", "kimi"}) {
        defaults->set(QStringLiteral("agentActivity.%1.bookmark").arg(tool), QByteArray("legacy-") + tool);
        defaults->set(QStringLiteral("agentActivity.%1.token").arg(tool), kimiToken);
    }
    Ledger ledger(defaults, {});
    ledger.load();
    ASSERT_FALSE(ledger.error());
    ASSERT_EQ(ledger.installations().size(), 2);
    EXPECT_EQ(ledger.installations()[0].id, uuid(1));
    const AgentActivityInstallation& kimi = ledger.installations()[1];
    EXPECT_EQ(kimi.integration, AgentActivityIntegration::kimi);
    EXPECT_EQ(kimi.configurationKind, AgentActivityConfigurationKind::toml);
    EXPECT_EQ(kimi.bookmark, QByteArray("legacy-kimi"));
    EXPECT_EQ(kimi.disposition, Disposition::active);
    // Found through the migrated entry, since the legacy token key no longer exists, as the loop
    // below checks.
    EXPECT_EQ(ledger.token(AgentActivityIntegration::kimi)->reveal(), kimiToken);
    for (const char* tool : {"cursor", "kimi"}) {
        EXPECT_FALSE(defaults->contains(QStringLiteral("agentActivity.%1.bookmark").arg(tool)));
        EXPECT_FALSE(defaults->contains(QStringLiteral("agentActivity.%1.token").arg(tool)));
    }
    // The migrated ledger is what was saved.
    Ledger again(defaults, {});
    again.load();
    EXPECT_EQ(again.installations(), ledger.installations());
}

TEST_F(LedgerTest, TokenComesFromTheFirstActiveEntryAndMustBeSixtyFourHexDigits)
{
    defaults = freshDefaults();
    // The first kimi entry is awaiting cleanup and must be skipped, which makes entry 2 the first
    // active one.
    defaults->set(kLedgerKey, bytesOf({entry(1, "kimi", "toml", "cleanupPending"), entry(2, "kimi", "toml"),
                                       entry(3, "kimi", "toml")}));
    Ledger ledger(defaults, {});
    ledger.load();
    ASSERT_FALSE(ledger.error());
    const QString second = QStringLiteral("agentActivity.token.") + uuid(2);
    // Entry 3 gets a valid token on purpose: if token() fell back to it, the refused cases below
    // would return a value and fail.
    defaults->set(QStringLiteral("agentActivity.token.") + uuid(3), QString(64, u'e'));
    struct Case {
        const char* name;
        std::optional<QString> stored;
        bool accepted;
    };
    // Length and digits are tested apart. Sixty-three times 'a' plus 'g' has the right length of
    // 64, so only the check of the digits can refuse it. The upper-case text is 16 characters
    // repeated 4 times.
    const QList<Case> cases = {
        {"lower case", QString(64, u'a'), true},
        {"upper case", QStringLiteral("ABCDEF0123456789").repeated(4), true},
        {"63 digits", QString(63, u'a'), false},
        {"65 digits", QString(65, u'a'), false},
        {"a letter after f", QString(63, u'a') + u'g', false},
        {"missing", std::nullopt, false},
    };
    // The ledger is not reloaded between cases, so token() has to look at the store on each call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            defaults->set(second, *c.stored);
        else
            defaults->remove(second);
        const auto token = ledger.token(AgentActivityIntegration::kimi);
        // The later active entry is never consulted.
        EXPECT_EQ(token.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(token->reveal(), *c.stored);
        }
    }
}

// Runs once without a stored ledger and once with one, because undoing means removing the key in
// the first case and restoring its old value in the second.
TEST_F(LedgerTest, FailedPreparationPutsTheDefaultsBack)
{
    for (bool hadLedger : {false, true}) {
        SCOPED_TRACE(hadLedger);
        Ledger ledger = loaded(hadLedger ? std::optional(bytesOf({entry(1)})) : std::nullopt);
        ASSERT_FALSE(ledger.error());
        // Makes sure the key is absent before the failing call, whatever loading left there, so a
        // rollback that wrote an empty ledger would be noticed.
        if (!hadLedger)
            defaults->remove(kLedgerKey);
        const auto before = defaults->value(kLedgerKey);
        const QList<AgentActivityInstallation> entriesBefore = ledger.installations();

        // Switched off only around recordPrepared(), because loading has to succeed first.
        persistSucceeds = false;
        const AgentActivityInstallation installation =
            AgentActivityInstallation::make(AgentActivityIntegration::qwen, "b", Disposition::prepared);
        const auto recorded = ledger.recordPrepared(installation, RedactedString(QString(64, u'1')));
        persistSucceeds = true;
        ASSERT_FALSE(recorded);
        EXPECT_TRUE(recorded.error().is(Failure::persistence));
        // Three things must be undone together: the list in memory, the new token and the stored
        // ledger. A leftover token would have no entry pointing to it.
        EXPECT_EQ(ledger.installations(), entriesBefore);
        EXPECT_FALSE(defaults->contains(installation.tokenReference));
        EXPECT_EQ(defaults->value(kLedgerKey), before);
    }
}

// The stored entry is valid, so the error comes only from the failing save during load().
// ensureWritable() retries: it stays false while the callback fails, then returns true and clears
// the error without a second load().
TEST_F(LedgerTest, PersistenceFailureAtLoadClearsOnTheNextWritableCheck)
{
    persistSucceeds = false;
    Ledger ledger = loaded(bytesOf({entry(1)}));
    ASSERT_TRUE(ledger.error());
    EXPECT_TRUE(ledger.error()->is(Failure::persistence));
    EXPECT_FALSE(ledger.token(AgentActivityIntegration::cursor));
    EXPECT_FALSE(ledger.ensureWritable());
    persistSucceeds = true;
    EXPECT_TRUE(ledger.ensureWritable());
    EXPECT_FALSE(ledger.error());
}

// Base64 turns each 32768-byte bookmark into 43692 characters, so 48 of them take 2097216, more
// than the 2097152 of 2 MiB. The refusal therefore arrives before the limit of 64 entries.
TEST_F(LedgerTest, LedgerTheLoaderWouldRefuseIsNeverWritten)
{
    Ledger ledger = loaded(std::nullopt);
    std::optional<Ledger::Error> refusal;
    for (int i = 0; i < Ledger::kMaxEntries && !refusal; ++i) {
        // Recorded as active, because a prepared entry would come back as cleanupPending from the
        // reload and the last comparison would fail.
        const auto installation = AgentActivityInstallation::make(
            AgentActivityIntegration::cursor, QByteArray(Ledger::kMaxBookmarkBytes, char('a' + i % 26)),
            Disposition::active);
        if (auto recorded = ledger.recordPrepared(installation, RedactedString(QString(64, u'a'))); !recorded)
            refusal = recorded.error();
    }
    ASSERT_TRUE(refusal) << "64 bookmarks of 32 KiB do not fit into 2 MiB";
    EXPECT_TRUE(refusal->is(Failure::tooLarge));
    // Reloading shows that the refused entry reached neither the store nor the list in memory, and
    // that the last accepted state still loads.
    Ledger again(defaults, {});
    again.load();
    EXPECT_FALSE(again.error());
    EXPECT_EQ(again.installations(), ledger.installations());
}

TEST_F(LedgerTest, HookTokensAreFreshLowerCaseHex)
{
    const RedactedString a = Ledger::makeHookToken();
    const RedactedString b = Ledger::makeHookToken();
    EXPECT_TRUE(Ledger::isValidToken(a.reveal()));
    // Checked separately because token() accepts upper-case digits as well, so validity alone does
    // not show the case.
    EXPECT_EQ(a.reveal(), a.reveal().toLower());
    EXPECT_NE(a, b);
}

} // namespace
} // namespace velmora
