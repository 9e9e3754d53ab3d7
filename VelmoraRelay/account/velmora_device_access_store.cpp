/*
 * Keeps one device access record in the keychain and a set of denied authorization identifiers in
 * a JSON file, and reports a write to either as done only after reading it back. The anonymous
 * helpers do the file, lock and encoding work; keychain() wires them into a table of functions,
 * and the load, save and deny operations work through that table. Saving consults the denials
 * before it touches the record, while denying adds to the set first and then disables a matching
 * record. Those operations take no lock themselves, so a caller has to put them inside the table's
 * transaction.
 */
#include "VelmoraRelay/account/velmora_device_access_store.h"

#include "VelmoraRelay/platform/velmora_relay_keychain.h"

#include "VelmoraRelay/platform/app_paths.h"
#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/platform/file_lock.h"
#include "VelmoraRelay/platform/reverse_domain.h"
#include "VelmoraRelay/platform/serial_queue.h"
#include "VelmoraRelay/platform/uuid_text.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace velmora {

namespace {

using StoreResult = VelmoraDeviceAccessPersistence::Result;

const QString kRecordAccount = QStringLiteral("current-member");
const QString kDenialsFileName = QStringLiteral("device-access-denials-v4.json");
constexpr qint64 kMaxDenialsFileBytes = 4 * 1024 * 1024;

// The lock sits beside the denials file as device-access-denials-v4.json.lock, so the denials file
// can be replaced while the lock is held.
Expected<QString, VelmoraRelayLifecycleError> lockFilePath()
{
    auto denials = deviceAccessDenialsFilePath();
    if (!denials)
        return denials;
    return *denials + QStringLiteral(".lock");
}

Expected<QSet<QUuid>, VelmoraRelayLifecycleError> readDenials()
{
    const auto path = deviceAccessDenialsFilePath();
    if (!path)
        return unexpected(path.error());
    // No file means nothing was denied yet, which is an empty set and no error. Whatever goes
    // wrong from here on is an error instead, because an empty set would let a denied
    // authorization be saved again.
    if (!QFileInfo::exists(*path))
        return QSet<QUuid>();
    const auto bytes = readFile(*path, kMaxDenialsFileBytes);
    if (!bytes)
        return unexpected(VelmoraRelayLifecycleError::storage());
    const auto texts = json::decodeJson<QList<QString>>(*bytes);
    if (!texts)
        return unexpected(VelmoraRelayLifecycleError::storage());
    QSet<QUuid> denials;
    for (const QString& text : *texts) {
        const auto uuid = parseUuid(text);
        // One malformed identifier fails the whole read: with three entries and one of them
        // broken, returning the other two would silently drop a denial.
        if (!uuid)
            return unexpected(VelmoraRelayLifecycleError::storage());
        denials.insert(*uuid);
    }
    return denials;
}

StoreResult writeDenials(const QSet<QUuid>& denials)
{
    const auto path = deviceAccessDenialsFilePath();
    if (!path)
        return unexpected(path.error());
    QList<QString> texts;
    for (const QUuid& uuid : denials)
        texts.append(uppercaseUuidText(uuid));
    // A QSet has no fixed iteration order; sorting makes equal sets produce equal file contents.
    std::sort(texts.begin(), texts.end());
    const auto bytes = json::encodeJson(texts);
    if (!bytes)
        return unexpected(VelmoraRelayLifecycleError::storage());
    AtomicWriteOptions options;
    options.createParentDirectories = true;
    if (!writeFileAtomically(*path, *bytes, options))
        return unexpected(VelmoraRelayLifecycleError::storage());
    // Compared as sets after a full parse, so the check covers encoding and parsing as well as the
    // write itself.
    const auto readBack = readDenials();
    if (!readBack)
        return unexpected(readBack.error());
    if (*readBack != denials)
        return unexpected(VelmoraRelayLifecycleError::storage());
    return {};
}

StoreResult runLocked(const std::function<StoreResult()>& body)
{
    const auto path = lockFilePath();
    if (!path)
        return unexpected(path.error());
    // The lock file cannot be opened in a folder that is not there yet, so the folder comes first,
    // open to its owner alone.
    if (!createDirectories(QFileInfo(*path).absolutePath(), 0700))
        return unexpected(VelmoraRelayLifecycleError::storage());
    // A new descriptor every time: flock then excludes a second transaction of this process too.
    auto lock = FileLock::acquire(*path, FileLock::Mode::Exclusive, FileLock::Wait::Try);
    if (!lock)
        return unexpected(VelmoraRelayLifecycleError::storage());
    // The body runs with the lock held, and its own error passes through unchanged; storage from
    // this function can therefore mean a lock that was not obtained or a body that failed.
    auto outcome = body();
    lock->unlock();
    return outcome;
}

Expected<QByteArray, VelmoraRelayLifecycleError> encodeRecord(const VelmoraDeviceAccessRecord& record)
{
    auto bytes = json::encodeJson(record);
    if (!bytes)
        return unexpected(VelmoraRelayLifecycleError::storage());
    return *bytes;
}

StoreResult writeConfirmed(const VelmoraDeviceAccessPersistence& store, const QByteArray& bytes)
{
    if (auto saved = store.saveData(bytes); !saved)
        return saved;
    const auto readBack = store.loadData();
    if (!readBack)
        return unexpected(readBack.error());
    if (!*readBack || **readBack != bytes)
        return unexpected(VelmoraRelayLifecycleError::storage());
    return {};
}

VelmoraRelayLifecycleError supersededError()
{
    return {VelmoraRelayLifecycleError::Kind::superseded};
}

} // namespace

Expected<QString, VelmoraRelayLifecycleError> deviceAccessDenialsFilePath()
{
    const QString container = AppPaths::appGroupContainerDirectory();
    // A relative path would resolve against the working directory, so the file and its lock could
    // differ from one launch to the next.
    if (container.isEmpty() || !QDir::isAbsolutePath(container))
        return unexpected(VelmoraRelayLifecycleError::storage());
    const QUrl folder = VelmoraQAConfiguration::isolatedDirectory(QUrl::fromLocalFile(container));
    if (!folder.isLocalFile())
        return unexpected(VelmoraRelayLifecycleError::storage());
    return QDir(folder.toLocalFile()).filePath(kDenialsFileName);
}

VelmoraDeviceAccessPersistence VelmoraDeviceAccessPersistence::keychain(std::shared_ptr<KeychainStore> store)
{
    const VelmoraRelayKeychain keychain{reverseDomainName(QStringLiteral(".device-access-v4")),
                                        VelmoraQAConfiguration::current(), std::move(store)};
    VelmoraDeviceAccessPersistence persistence;
    persistence.loadData = [keychain] { return keychain.read(kRecordAccount); };
    persistence.saveData = [keychain](const QByteArray& bytes) { return keychain.write(bytes, kRecordAccount); };
    persistence.loadDenials = [] { return readDenials(); };
    persistence.saveDenials = [](const QSet<QUuid>& denials) { return writeDenials(denials); };
    persistence.transaction = [](const std::function<StoreResult()>& body) { return runLocked(body); };
    return persistence;
}

Expected<std::optional<VelmoraDeviceAccessRecord>, VelmoraRelayLifecycleError> loadDeviceAccessRecord(
    const VelmoraDeviceAccessPersistence& store)
{
    const auto bytes = store.loadData();
    if (!bytes)
        return unexpected(bytes.error());
    if (!*bytes)
        return std::optional<VelmoraDeviceAccessRecord>();
    auto record = json::decodeJson<VelmoraDeviceAccessRecord>(**bytes);
    if (!record || record->version != 4 || !record->scope.deviceBinding)
        return unexpected(VelmoraRelayLifecycleError::storage());
    return std::optional<VelmoraDeviceAccessRecord>(std::move(*record));
}

Expected<void, VelmoraRelayLifecycleError> saveDeviceAccessRecord(const VelmoraDeviceAccessPersistence& store,
                                                                  const VelmoraDeviceAccessRecord& record,
                                                                  const std::optional<VelmoraDeviceAccessRecord>& expected,
                                                                  const std::function<bool()>& isCurrent)
{
    if (!isCurrent() || !record.enabled || record.version != 4 || !record.scope.deviceBinding)
        return unexpected(supersededError());
    // The denials are read on each save, not cached, so a denial written by another process before
    // this point is seen.
    const auto denials = store.loadDenials();
    if (!denials)
        return unexpected(denials.error());
    if (denials->contains(record.scope.authorizationID))
        return unexpected(supersededError());
    // Compare and swap: the stored record has to equal the expected one, so an absent record is
    // refused too. Without an expected record the current content is overwritten unseen.
    if (expected) {
        const auto stored = loadDeviceAccessRecord(store);
        if (!stored)
            return unexpected(stored.error());
        if (!*stored || **stored != *expected)
            return unexpected(supersededError());
    }
    const auto bytes = encodeRecord(record);
    if (!bytes)
        return unexpected(bytes.error());
    // The reads above can take a while, so the caller is asked again at the last moment before the
    // write.
    if (!isCurrent())
        return unexpected(supersededError());
    if (auto saved = store.saveData(*bytes); !saved)
        return saved;
    // The new bytes are already stored here, so superseded, which promises that nothing was
    // written, would be untrue.
    if (!isCurrent())
        return unexpected(VelmoraRelayLifecycleError::storage());
    const auto readBack = store.loadData();
    if (!readBack)
        return unexpected(readBack.error());
    if (!*readBack || **readBack != *bytes)
        return unexpected(VelmoraRelayLifecycleError::storage());
    return {};
}

Expected<void, VelmoraRelayLifecycleError> denyDeviceAccess(const VelmoraDeviceAccessPersistence& store,
                                                            const VelmoraRelayScope& scope)
{
    const auto denialStep = [&]() -> StoreResult {
        auto denials = store.loadDenials();
        if (!denials)
            return unexpected(denials.error());
        // Inserting an identifier that is already there changes nothing, so denying the same scope
        // twice is no error.
        denials->insert(scope.authorizationID);
        if (auto saved = store.saveDenials(*denials); !saved)
            return saved;
        const auto now = store.loadDenials();
        if (!now)
            return unexpected(now.error());
        if (*now != *denials)
            return unexpected(VelmoraRelayLifecycleError::storage());
        return {};
    };
    const auto recordStep = [&]() -> StoreResult {
        auto stored = loadDeviceAccessRecord(store);
        if (!stored)
            return unexpected(stored.error());
        // Nothing stored, or a record of another scope, is left alone and counts as done.
        if (!*stored || (*stored)->scope != scope)
            return {};
        // Only the flag changes; the record stays stored as disabled, and loading it still
        // succeeds.
        VelmoraDeviceAccessRecord disabled = **stored;
        disabled.enabled = false;
        const auto bytes = encodeRecord(disabled);
        if (!bytes)
            return unexpected(bytes.error());
        return writeConfirmed(store, *bytes);
    };
    // Both steps run before either result is looked at: with an unwritable denials file the record
    // can still be disabled, and with a failing keychain the denial still stands.
    const StoreResult denied = denialStep();
    const StoreResult recorded = recordStep();
    if (!denied)
        return denied;
    return recorded;
}

VelmoraDeviceAccessStore makeDeviceAccessStore(VelmoraDeviceAccessPersistence persistence,
                                               std::shared_ptr<SerialQueue> queue)
{
    // One immutable table is shared by the closures below, so the store can be copied and its
    // copies work on the same persistence.
    auto shared = std::make_shared<const VelmoraDeviceAccessPersistence>(std::move(persistence));
    VelmoraDeviceAccessStore store;
    store.loadRecord = [shared] { return loadDeviceAccessRecord(*shared); };
    store.saveRecord = [shared](const VelmoraDeviceAccessRecord& record, const std::function<bool()>& check) {
        return saveDeviceAccessRecord(*shared, record, std::nullopt, check);
    };
    store.disableRecord = [shared](const VelmoraRelayScope& scope) { return denyDeviceAccess(*shared, scope); };
    store.transaction = [shared](const std::function<VelmoraDeviceAccessStore::Result()>& body) {
        return shared->transaction(body);
    };
    store.queue = queue ? std::move(queue) : std::make_shared<SerialQueue>(QStringLiteral(".device-access"));
    return store;
}

} // namespace velmora
