/*
 * Reads, checks and rewrites one stored document through replaceable load, save and random
 * functions, so the logic here does not depend on the keychain itself. Changes follow one path:
 * loadState decodes and validates, the operation edits its own copy, and saveState writes the
 * whole document back. prepareRegistration strings the others together: it retires a record of
 * another account or profile, stops while that account has revocations waiting, and stores a new
 * record through saveCurrent. Because whole documents are written, two interleaved operations
 * would lose the edit of the one that saved first.
 */
#include "VelmoraRelay/account/velmora_local_device_store.h"

#include "VelmoraRelay/account/account_service_checks.h"

#include "VelmoraRelay/platform/device_context_digest.h"
#include "VelmoraRelay/platform/velmora_relay_keychain.h"

#include "VelmoraRelay/model/localized_text.h"

#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/reverse_domain.h"
#include "VelmoraRelay/platform/uuid_text.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <algorithm>

namespace velmora {

namespace {

using Error = VelmoraRelayLifecycleError;

// The read, write and remove functions must share this name; after a change to it, documents
// already stored would no longer be found.
const QString kAccount = QStringLiteral("current-device");
// 32 bytes become 64 hex characters, the length validate() demands of a credential.
constexpr qsizetype kCredentialBytes = 32;

// A single entry that fails here makes isValidState reject the whole document, not just that
// entry.
bool isValidRevocation(const VelmoraPendingDeviceRevocation& revocation)
{
    return !revocation.accountID.isEmpty() && isValidAccountIdentifier(revocation.requestID);
}

bool isValidSelection(const VelmoraSavedRelaySelection& selection)
{
    return !selection.accountID.isEmpty() && isLowercaseHex64(selection.relayTenantID);
}

bool isValidState(const VelmoraLocalDeviceState& state)
{
    // This is the version of the document; the record inside carries its own version, which
    // validate() expects to be 1.
    if (state.version != 2)
        return false;
    // An empty list passes, so a freshly constructed state is valid.
    if (!std::all_of(state.pendingRevocations.begin(), state.pendingRevocations.end(), isValidRevocation))
        return false;
    if (state.relaySelections
        && !std::all_of(state.relaySelections->begin(), state.relaySelections->end(), isValidSelection))
        return false;
    return !state.current || validate(*state.current).has_value();
}

// Both identifiers must match: the same account may have other registrations waiting, and those do
// not count.
bool isPending(const VelmoraLocalDeviceState& state, const QString& accountID, const QString& requestID)
{
    return std::any_of(state.pendingRevocations.begin(), state.pendingRevocations.end(), [&](const auto& pending) {
        return pending.accountID == accountID && pending.requestID == requestID;
    });
}

} // namespace

VelmoraPendingDeviceRevocation VelmoraPendingDeviceRevocation::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    return {object.required<QString>("accountID"), object.required<QString>("requestID")};
}

boost::json::value VelmoraPendingDeviceRevocation::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encoder.put("accountID", accountID).put("requestID", requestID);
    return encoder.take();
}

VelmoraSavedRelaySelection VelmoraSavedRelaySelection::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    // The values fill the struct in declaration order. The first and last are both strings, so
    // swapping those members would still compile but mix up account and tenant.
    return {object.required<QString>("accountID"), object.required<VelmoraDeviceProfile>("profile"),
            object.required<QString>("relayTenantID")};
}

boost::json::value VelmoraSavedRelaySelection::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encoder.put("accountID", accountID).put("profile", profile).put("relayTenantID", relayTenantID);
    return encoder.take();
}

// Decoding settles only which keys must be there and their types; formats and the version number
// are checked afterwards by isValidState.
VelmoraLocalDeviceState VelmoraLocalDeviceState::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    VelmoraLocalDeviceState state;
    state.version = object.required<int>("version");
    state.current = object.optional<VelmoraLocalDeviceRecord>("current");
    state.pendingRevocations = object.required<QList<VelmoraPendingDeviceRevocation>>("pendingRevocations");
    state.relaySelections = object.optional<QList<VelmoraSavedRelaySelection>>("relaySelections");
    return state;
}

boost::json::value VelmoraLocalDeviceState::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    // The revocation list is written even when empty, because fromJson requires its key.
    encoder.put("version", version)
        .putIfPresent("current", current)
        .put("pendingRevocations", pendingRevocations)
        .putIfPresent("relaySelections", relaySelections);
    return encoder.take();
}

void VelmoraLocalDeviceState::rememberRelaySelection(const VelmoraLocalDeviceRecord& record)
{
    if (!record.relayTenantID)
        return;
    // An absent list is treated as an empty one, so the first remembered tenant creates it.
    QList<VelmoraSavedRelaySelection> selections = relaySelections.value_or(QList<VelmoraSavedRelaySelection>());
    // Removing before appending keeps at most one entry per account and profile, which lets
    // prepareRegistration stop at its first match.
    selections.removeIf([&](const VelmoraSavedRelaySelection& selection) {
        return selection.accountID == record.accountID && selection.profile == record.profile;
    });
    selections.append({record.accountID, record.profile, *record.relayTenantID});
    relaySelections = std::move(selections);
}

Expected<void, VelmoraRelayLifecycleError> validate(const VelmoraLocalDeviceRecord& record)
{
    // An absent device or tenant identifier is valid, since a new record has no device identifier
    // yet; a present but malformed one is not.
    const bool valid = record.version == 1 && !record.accountID.isEmpty() && isValidAccountIdentifier(record.requestID)
                       && isLowercaseHex64(record.credential) && (!record.deviceID || isLowercaseHex64(*record.deviceID))
                       && (!record.relayTenantID || isLowercaseHex64(*record.relayTenantID));
    if (!valid)
        return unexpected(Error::storage());
    return {};
}

QString VelmoraLocalDeviceStore::defaultService()
{
    return reverseDomainName(QStringLiteral(".account-device-v1"));
}

VelmoraLocalDeviceStore VelmoraLocalDeviceStore::keychain(const QString& service, std::shared_ptr<KeychainStore> store)
{
    // Each function below captures its own copy of this item, so they stay usable after this call
    // returns. The QA configuration is read once, here.
    const VelmoraRelayKeychain item{service, VelmoraQAConfiguration::current(), std::move(store)};
    VelmoraLocalDeviceStore local;
    local.loadData = [item] { return item.read(kAccount); };
    local.saveData = [item](const QByteArray& bytes) { return item.write(bytes, kAccount); };
    local.removeData = [item] { return item.remove(kAccount); };
    local.randomBytes = [](qsizetype count) { return trySecureRandomBytes(count); };
    return local;
}

Expected<VelmoraLocalDeviceState, VelmoraRelayLifecycleError> VelmoraLocalDeviceStore::loadState() const
{
    const auto bytes = loadData();
    if (!bytes)
        return unexpected(bytes.error());
    // Nothing stored is a normal start, not an error: callers get an empty version 2 state they
    // can edit and save.
    if (!*bytes)
        return VelmoraLocalDeviceState{};
    // The older stored form: the bare record, from before the state document.
    if (auto bare = json::decodeJson<VelmoraLocalDeviceRecord>(**bytes)) {
        // Data that decodes as a bare record but fails its check ends here; it is not tried as a
        // state document.
        if (!validate(*bare))
            return unexpected(Error::storage());
        VelmoraLocalDeviceState migrated;
        // Only the current record is carried over. Its relay tenant enters the selections later,
        // when saveCurrent or forgetCurrentDevice remembers it.
        migrated.current = std::move(*bare);
        return migrated;
    }
    auto state = json::decodeJson<VelmoraLocalDeviceState>(**bytes);
    if (!state || !isValidState(*state))
        return unexpected(Error::storage());
    return std::move(*state);
}

// Callers must pass a state that isValidState accepts, since loadState applies that check to
// whatever was stored.
Expected<void, VelmoraRelayLifecycleError> VelmoraLocalDeviceStore::saveState(const VelmoraLocalDeviceState& state) const
{
    const auto bytes = json::encodeJson(state);
    if (!bytes)
        return unexpected(Error::storage());
    if (auto saved = saveData(*bytes); !saved)
        return saved;
    const auto readBack = loadData();
    if (!readBack)
        return unexpected(readBack.error());
    // A missing item and differing bytes both count as failure. The write is not undone, so an
    // error here does not mean the former document is still in place.
    if (!*readBack || **readBack != *bytes)
        return unexpected(Error::storage());
    return {};
}

Expected<void, VelmoraRelayLifecycleError> VelmoraLocalDeviceStore::saveCurrent(const VelmoraLocalDeviceRecord& record) const
{
    // Checked before anything is written, because an invalid stored record would make later loads
    // fail.
    if (auto valid = validate(record); !valid)
        return valid;
    auto state = loadState();
    if (!state)
        return unexpected(state.error());
    // A registration that is being revoked can never become current again.
    if (isPending(*state, record.accountID, record.requestID))
        return unexpected(Error::storage());
    // This overwrites the former current record without queueing its revocation;
    // prepareRegistration calls forgetCurrentDevice first for that reason.
    state->current = record;
    state->rememberRelaySelection(record);
    return saveState(*state);
}

Expected<void, VelmoraRelayLifecycleError> VelmoraLocalDeviceStore::forgetCurrentDevice() const
{
    auto state = loadState();
    if (!state)
        return unexpected(state.error());
    // With no current record the call succeeds without writing anything.
    if (!state->current)
        return {};
    const VelmoraLocalDeviceRecord current = *state->current;
    // Either identifier is enough. A record that took its tenant from a saved selection therefore
    // counts even before it has a device identifier.
    const bool reachedService = current.deviceID || current.relayTenantID;
    // The second test keeps the same registration from being queued twice.
    if (reachedService && !isPending(*state, current.accountID, current.requestID))
        state->pendingRevocations.append({current.accountID, current.requestID});
    // Keeping the tenant lets a later registration of the same account and profile reuse it.
    state->rememberRelaySelection(current);
    state->current.reset();
    return saveState(*state);
}

Expected<VelmoraLocalDeviceRecord, VelmoraAccountFailure> VelmoraLocalDeviceStore::prepareRegistration(
    const QString& accountID, VelmoraDeviceProfile profile) const
{
    const auto state = loadState();
    if (!state)
        return unexpected(VelmoraAccountFailure(state.error()));
    // Repeated calls return the same request identifier and credential, so a retry continues the
    // same registration.
    if (state->current && state->current->accountID == accountID && state->current->profile == profile)
        return *state->current;
    if (auto forgotten = forgetCurrentDevice(); !forgotten)
        return unexpected(VelmoraAccountFailure(forgotten.error()));
    auto pending = pendingRevocations(accountID);
    if (!pending)
        return unexpected(VelmoraAccountFailure(pending.error()));
    // Example: the current record belongs to account A. A call for account B queues it under A,
    // finds nothing waiting for B and goes on. A call for A with another profile queues it under A
    // too, finds it here and stops until removePendingRevocation clears it.
    if (!pending->isEmpty())
        return unexpected(VelmoraAccountFailure(VelmoraAccountError::service(localizedText(
            u"Finish signing out the previous connection before connecting this device. Refresh Devices to try again."))));
    // The copy in `state` was taken before forgetCurrentDevice, which may have rewritten the
    // document.
    const auto reloaded = loadState();
    if (!reloaded)
        return unexpected(VelmoraAccountFailure(reloaded.error()));
    std::optional<QString> relayTenantID;
    for (const VelmoraSavedRelaySelection& selection : reloaded->relaySelections.value_or(QList<VelmoraSavedRelaySelection>())) {
        if (selection.accountID == accountID && selection.profile == profile) {
            relayTenantID = selection.relayTenantID;
            break;
        }
    }
    // An unset random function is handled like a failing one.
    const auto random = randomBytes ? randomBytes(kCredentialBytes) : std::nullopt;
    // A short result is refused rather than stored as a weaker credential. The former current
    // record has already been dropped at this point.
    if (!random || random->size() != kCredentialBytes)
        return unexpected(VelmoraAccountFailure(Error::storage()));
    VelmoraLocalDeviceRecord record;
    record.version = 1;
    record.accountID = accountID;
    record.profile = profile;
    // A fresh identifier keeps saveCurrent from matching this record to a revocation still in the
    // queue.
    record.requestID = randomUuidText();
    // toHex writes lowercase digits, which the check in validate() requires.
    record.credential = QString::fromLatin1(random->toHex());
    record.relayTenantID = relayTenantID;
    if (auto saved = saveCurrent(record); !saved)
        return unexpected(VelmoraAccountFailure(saved.error()));
    // Reached only after the record was written and read back, so the caller never registers with
    // a credential that was not stored.
    return record;
}

Expected<QList<VelmoraPendingDeviceRevocation>, VelmoraRelayLifecycleError> VelmoraLocalDeviceStore::pendingRevocations(
    const QString& accountID) const
{
    const auto state = loadState();
    if (!state)
        return unexpected(state.error());
    QList<VelmoraPendingDeviceRevocation> ofAccount;
    for (const VelmoraPendingDeviceRevocation& pending : state->pendingRevocations) {
        if (pending.accountID == accountID)
            ofAccount.append(pending);
    }
    // An empty list means nothing is waiting; a failed load is an error instead, so the two cannot
    // be confused.
    return ofAccount;
}

Expected<void, VelmoraRelayLifecycleError> VelmoraLocalDeviceStore::removePendingRevocation(const QString& accountID,
                                                                                            const QString& requestID) const
{
    auto state = loadState();
    if (!state)
        return unexpected(state.error());
    // If nothing matches, the call still succeeds, so it can be repeated after a revocation was
    // already cleared.
    state->pendingRevocations.removeIf([&](const VelmoraPendingDeviceRevocation& pending) {
        return pending.accountID == accountID && pending.requestID == requestID;
    });
    return saveState(*state);
}

Expected<void, VelmoraRelayLifecycleError> VelmoraLocalDeviceStore::forgetAccount(const QString& accountID) const
{
    auto state = loadState();
    if (!state)
        return unexpected(state.error());
    // Unlike forgetCurrentDevice, this queues no revocation, and it also discards those already
    // queued for the account.
    if (state->current && state->current->accountID == accountID)
        state->current.reset();
    state->pendingRevocations.removeIf([&](const auto& pending) { return pending.accountID == accountID; });
    // A list emptied here stays present instead of becoming absent; both forms are valid.
    if (state->relaySelections)
        state->relaySelections->removeIf([&](const auto& selection) { return selection.accountID == accountID; });
    return saveState(*state);
}

bool VelmoraLocalDeviceStore::isCurrent(const std::optional<VelmoraLocalDeviceRecord>& record) const
{
    const auto state = loadState();
    const std::optional<VelmoraLocalDeviceRecord> stored = state ? state->current : std::nullopt;
    // Two absent records compare equal, so passing none gives true when nothing is stored and also
    // when the load failed.
    return stored == record;
}

} // namespace velmora
