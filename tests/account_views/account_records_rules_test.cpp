// The panels' pure rules: the stored pending relay operations and their clean-up after an
// account is deleted, the computers the device panel lists, and the symbol of a device kind.
#include "VelmoraRelay/account_views/velmora_pending_relay_operations.h"
#include "VelmoraRelay/account_views/velmora_relay_settings_view_model.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
namespace pending = velmora::velmora_pending_relay_operations;

namespace {

// One row of the table below. The last field is compared with the stored text character by
// character, so key order and spacing count, not only the JSON's meaning.
struct StoredCase {
    const char* name;
    const char* stored;
    bool cleans;
    const char* after; // the stored text after removing account "a" (the input when it fails)
};

} // namespace

TEST(PendingRelayOperations, RemovesOnlyTheDeletedAccountsEntriesAndLeavesUnreadableTextAlone)
{
    // In the second row the record of "b" and the record of "c" survive in their order, but "c"
    // loses its unknown key: "extra":1 is gone after the rewrite while "target" stays. The rows
    // that fail expect their input back unchanged. One bad record fails the whole text, even when
    // it belongs to "b" and not to the account being removed.
    const StoredCase cases[] = {
        {"empty becomes an empty array", "", true, "[]"},
        {"others keep their order",
         R"([{"accountID":"b","requestID":"1"},{"accountID":"a","requestID":"2","source":"s"},{"accountID":"c","requestID":"3","target":"t","extra":1}])",
         true, R"([{"accountID":"b","requestID":"1"},{"accountID":"c","requestID":"3","target":"t"}])"},
        {"nothing removed is written back", R"([{"accountID":"b","source":"x","requestID":"1"}])", true,
         R"([{"accountID":"b","source":"x","requestID":"1"}])"},
        {"a record without requestID", R"([{"accountID":"a"}])", false, R"([{"accountID":"a"}])"},
        {"not an array", R"({"accountID":"a","requestID":"1"})", false, R"({"accountID":"a","requestID":"1"})"},
        {"not JSON", "[{", false, "[{"},
        {"a source that is not text", R"([{"accountID":"b","requestID":"1","source":7}])", false,
         R"([{"accountID":"b","requestID":"1","source":7}])"},
    };
    QTemporaryDir dir;
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a defaults file of its own, named after the row, so no text stored by an
        // earlier row is left for the next one. Row names therefore have to be unique and usable
        // as file names.
        DefaultsStore defaults(dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".json")));
        const QString key = QString::fromLatin1(pending::kDefaultsKey);
        // The row with empty text stores nothing, so it tests a key that was never set. Removal
        // still succeeds there and leaves "[]" behind.
        if (*c.stored)
            ASSERT_TRUE(defaults.set(key, QString::fromUtf8(c.stored)));
        EXPECT_EQ(pending::removeAccount(defaults, QStringLiteral("a")), c.cleans);
        // A missing value is read as empty text here, which matches none of the expected texts, so
        // a removal that wrote nothing in the first row would show up.
        EXPECT_EQ(defaults.string(key).value_or(QString()), QString::fromUtf8(c.after));
    }
}

TEST(PendingRelayOperations, DecodesWhatItEncodes)
{
    // Between them the two records leave out each optional field once, and the quote inside the
    // second target has to be escaped in JSON. A field that was absent must come back absent, not
    // as empty text.
    const QList<PendingRelayOperation> operations{
        {QStringLiteral("a"), QStringLiteral("mac"), QStringLiteral("r1"), std::nullopt},
        {QStringLiteral("b"), std::nullopt, QStringLiteral("r2"), QStringLiteral("ph\"one")},
    };
    EXPECT_EQ(pending::decode(pending::encode(operations)), operations);
    EXPECT_EQ(pending::decode(QString()), QList<PendingRelayOperation>{});
}

namespace {

// The status defaults to active, so just the row that needs another status has to name one.
VelmoraAccountDevice device(const char* id, const char* status = "active")
{
    VelmoraAccountDevice d;
    d.deviceId = QString::fromLatin1(id);
    d.status = QString::fromLatin1(status);
    d.displayName = d.deviceId;
    return d;
}

// The last three arguments are optional because the rules tell an absent value from an empty one:
// std::nullopt for the publisher lets macDeviceId step in, an empty QString does not. Every relay
// made here carries the same tenant id, so the cases with several relays also show that devices
// are not merged by tenant.
VelmoraOwnedRelay relay(const char* status, std::optional<QString> platform, std::optional<QString> publisher,
                        std::optional<QString> mac)
{
    VelmoraOwnedRelay r;
    r.relayTenantId = QStringLiteral("tenant");
    r.status = QString::fromLatin1(status);
    r.publisherPlatform = std::move(platform);
    r.publisherDeviceId = std::move(publisher);
    r.macDeviceId = std::move(mac);
    return r;
}

QStringList ids(const QList<VelmoraAccountDevice>& devices)
{
    QStringList out;
    for (const auto& d : devices)
        out.append(d.deviceId);
    return out;
}

} // namespace

TEST(ComputerDevices, ListsTheActiveDevicesThatPublishToAnActiveMacOrWindowsRelayInTheSessionsOrder)
{
    const QString mac = QStringLiteral("mac");
    const QString windows = QStringLiteral("windows");
    // This order is what the results must follow, whatever the order of the relays. No relay below
    // names "p1", so it must never be listed, and "gone" is there for a relay that points to a
    // device with another status.
    const QList<VelmoraAccountDevice> devices{device("m1"), device("p1"), device("w1"), device("m2"),
                                              device("gone", "revoked")};
    struct Case {
        const char* name;
        QList<VelmoraOwnedRelay> relays;
        QStringList listed;
    };
    // The fallback to macDeviceId holds for a relay without a platform: publisher absent and
    // macDeviceId "m1" lists "m1", while publisher "m2" beside it lists "m2". A Windows relay gets
    // no such fallback. In the last row the relays name m2, w1, m1 and the result is m1, w1, m2.
    const Case cases[] = {
        {"no relays", {}, {}},
        {"an inactive relay", {relay("paused", mac, QStringLiteral("m1"), std::nullopt)}, {}},
        {"the Mac's macDeviceId without a platform", {relay("active", std::nullopt, std::nullopt, QStringLiteral("m1"))},
         {QStringLiteral("m1")}},
        {"publisherDeviceId wins over macDeviceId",
         {relay("active", std::nullopt, QStringLiteral("m2"), QStringLiteral("m1"))}, {QStringLiteral("m2")}},
        {"an empty publisher is not replaced by macDeviceId",
         {relay("active", mac, QString(), QStringLiteral("m1"))}, {}},
        {"Windows without publisher", {relay("active", windows, std::nullopt, QStringLiteral("m1"))}, {}},
        {"Windows with publisher", {relay("active", windows, QStringLiteral("w1"), std::nullopt)}, {QStringLiteral("w1")}},
        {"an unknown platform, letter case included", {relay("active", QStringLiteral("Mac"), QStringLiteral("m1"), std::nullopt)},
         {}},
        {"a device that is not active", {relay("active", mac, QStringLiteral("gone"), std::nullopt)}, {}},
        {"the session's order, not the relays'",
         {relay("active", mac, QStringLiteral("m2"), std::nullopt), relay("active", windows, QStringLiteral("w1"), std::nullopt),
          relay("active", mac, QStringLiteral("m1"), std::nullopt)},
         {QStringLiteral("m1"), QStringLiteral("w1"), QStringLiteral("m2")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(velmora_relay_settings::computerDevices(c.relays, devices)), c.listed);
    }
}

TEST(ComputerDevices, GivesEachKindItsSymbol)
{
    // Kinds are matched with their letter case: "mac" gives the desktop symbol, but "Mac" falls
    // through to the phone symbol, as empty text does.
    const std::pair<const char*, const char*> cases[] = {
        {"mac", "desktopcomputer"}, {"windows", "pc"},   {"watch", "applewatch"}, {"ipad", "ipad"},
        {"iphone", "iphone"},       {"Mac", "iphone"},   {"", "iphone"},
    };
    for (const auto& [kind, symbol] : cases)
        EXPECT_EQ(velmora_relay_settings::deviceSymbolName(QString::fromLatin1(kind)), QString::fromLatin1(symbol)) << kind;
}
