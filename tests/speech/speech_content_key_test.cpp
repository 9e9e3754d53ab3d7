// The speech keychain items and the per-scope content key, on an in-memory keychain.
#include "VelmoraRelay/speech/codex_speech_content_key.h"

#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/in_memory_keychain.h"

#include "support/coroutine_run.h"

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::await;

namespace {

const QString kService = QStringLiteral("app.velmora.relay.speech");
const QString kScope = QString(64, u'5');
// Must match the account the loader builds from the scope, because the tests plant and read the
// stored value under it directly.
const QString kAccount = QStringLiteral("speech-content-v3.") + kScope;

// A keychain where another writer's value lands right after each of our writes.
class ContendedKeychain final : public KeychainStore {
public:
    // The value that ends up stored in place of whatever a save asks for.
    QByteArray otherWriter;
    std::map<QString, QByteArray> items;

protected:
    void start(KeychainRequest request, Completion done) override
    {
        switch (request.kind) {
        case KeychainRequest::Kind::Load: {
            const auto it = items.find(request.account);
            // A missing item is a successful load holding an empty optional, which keeps it apart
            // from a keychain failure.
            done(it == items.end() ? std::optional<QByteArray>() : std::optional<QByteArray>(it->second));
            return;
        }
        case KeychainRequest::Kind::Save:
            // The requested value is dropped but the save still reports success, so only another
            // load shows what is really stored.
            items[request.account] = otherWriter;
            done(std::optional<QByteArray>());
            return;
        case KeychainRequest::Kind::Remove:
            items.erase(request.account);
            done(std::optional<QByteArray>());
            return;
        }
    }
};

class SpeechContentKeyTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemoryKeychain> store = std::make_shared<InMemoryKeychain>();
    // Shares the store above, which has to be declared first because members are initialised in
    // declaration order.
    CodexSpeechKeychain keychain{kService, store};

    Expected<CodexSpeechContentKey, CodexSpeechStorageError> load()
    {
        return await(loadOrCreateSpeechContentKey(kScope, keychain));
    }
    // Unwraps the outer result without a check, so call it only while the store is not set to
    // fail. An empty optional means no item.
    std::optional<QByteArray> stored() { return *await(store->loadAsync(kService, kAccount)); }
};

} // namespace

TEST_F(SpeechContentKeyTest, TheFirstLoadStoresAKeyThatLaterLoadsReturn)
{
    EXPECT_EQ(CodexSpeechKeychain::standard().service, kService);
    const auto first = load();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes.size(), 32);
    ASSERT_TRUE(stored());
    // The key is stored as base64 text: 32 bytes make 11 groups of up to three bytes, and 11 * 4 =
    // 44 characters.
    EXPECT_EQ(stored()->size(), 44);
    EXPECT_EQ(*base64DecodeStrict(QByteArrayView(*stored())), first->bytes);
    const auto second = load();
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(store->itemCount(), 1);
}

TEST_F(SpeechContentKeyTest, InvalidStoredValuesAreRefusedAndLeftAlone)
{
    // One byte short, one byte long, characters outside base64, bytes that are not UTF-8, and a
    // key of the right length spoiled only by a trailing newline.
    const QByteArray values[] = {base64Encode(QByteArray(31, 'x')), base64Encode(QByteArray(33, 'x')),
                                 QByteArray("not base64!"), QByteArray("\xff\xfe", 2),
                                 base64Encode(QByteArray(32, 'x')) + "\n"};
    for (const QByteArray& value : values) {
        ASSERT_TRUE(await(store->saveAsync(kService, kAccount, value)));
        const auto loaded = load();
        ASSERT_FALSE(loaded) << value.toStdString();
        EXPECT_EQ(loaded.error().kind, CodexSpeechStorageError::Kind::invalidKey);
        // The refused value must stay as it was: writing a fresh key over it would lose the old
        // one for good.
        EXPECT_EQ(stored(), value);
    }
}

TEST_F(SpeechContentKeyTest, AKeychainFailureIsUnavailableWithItsStatus)
{
    store->setFailure(PlatformError{QStringLiteral("interaction not allowed"), -25308});
    const auto loaded = load();
    ASSERT_FALSE(loaded);
    // The platform's status number is carried into the error, while the text shown to the user is
    // the error's own.
    EXPECT_EQ(loaded.error(), (CodexSpeechStorageError{CodexSpeechStorageError::Kind::unavailable, -25308}));
    EXPECT_EQ(loaded.error().localizedDescription(),
              QStringLiteral("Secure speech storage is unavailable. Unlock this device and try again."));
}

TEST_F(SpeechContentKeyTest, SavingWithoutReplacingKeepsADifferentStoredValue)
{
    ASSERT_TRUE(await(keychain.save(QStringLiteral("first"), kAccount, false)));
    // Reports success although "first" stays in place, so a caller that saves without replacing
    // has to read back to learn which value won.
    ASSERT_TRUE(await(keychain.save(QStringLiteral("second"), kAccount, false)));
    EXPECT_EQ(stored(), QByteArray("first"));
    ASSERT_TRUE(await(keychain.save(QStringLiteral("third"), kAccount, true)));
    EXPECT_EQ(stored(), QByteArray("third"));
}

TEST(SpeechContentKeyRace, WhatTheKeychainHoldsAfterTheWriteIsTheKey)
{
    auto contended = std::make_shared<ContendedKeychain>();
    const QByteArray others(32, '\x42');
    contended->otherWriter = base64Encode(others);
    // The first load finds nothing, the save of the new key leaves the other writer's value
    // behind, and the loader has to return those 32 bytes. Returning its own key would leave this
    // caller with one that no later load could find.
    const auto loaded = await(loadOrCreateSpeechContentKey(kScope, CodexSpeechKeychain{kService, contended}));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->bytes, others);
}
