/*
 * Passes one content state from a writer to a reader through files, keyed by a display scope.
 * Small file helpers are packed into the closures of `Storage`, and the store's operations touch
 * the disk only through those closures. The usual path is `make` or `local`, then `activate`, then
 * `publish`, with `readDisplaySnapshot` on the other side. The writing operations ask `isCurrent`
 * again around each save, because the scope may be replaced meanwhile. When that shows up after a
 * save, they fall back on `deny`, which takes the scope out of display.
 */
#include "VelmoraRelay/widget_store/velmora_desktop_widget_storage.h"

#include "VelmoraRelay/model/velmora_task_reply_preview.h"
#include "VelmoraRelay/platform/app_paths.h"
#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/platform/file_lock.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/redacted_string.h"
#include "VelmoraRelay/platform/uuid_text.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <boost/json.hpp>

#include <cerrno>
#include <ostream>
#include <unistd.h>

namespace velmora {

namespace {

using Error = VelmoraDesktopWidgetStorageError;
using Kind = Error::Kind;
using DisplayScope = VelmoraDesktopWidgetStorage::DisplayScope;

// Hashed as the first element of every cache identifier, so a different label gives every scope a
// new cache file name and leaves the old files unread.
constexpr const char* kScopeLabel = "velmora-desktop-widget-display-v1";

// The cache identifier: the SHA-256 of the scope's parts in lower-case hex. Qt's own hash keeps
// the widget side clear of the crypto library.
QString cacheIdentifier(QByteArrayView parts)
{
    return QString::fromLatin1(QCryptographicHash::hash(parts, QCryptographicHash::Sha256).toHex());
}
// 32 MiB, or 33,554,432 bytes. The limit is passed to first reads and to the read-back after a
// write alike.
constexpr qint64 kLargestFile = 32 * 1024 * 1024;

// The result converts to a failed `DesktopWidgetResult<T>` for any T, so functions with different
// result types can share it.
Unexpected<Error> fail(Kind kind, QString detail = {}) { return unexpected(Error::of(kind, std::move(detail))); }

// `publish` encodes with this setting and `readDisplaySnapshot` decodes with it. Both sides must
// use the same one, or the reply previews could be handled differently on writing and reading.
json::CodingUserInfo previewUserInfo()
{
    json::CodingUserInfo info;
    info.set(localReplyPreviewsUserInfoKey(), true);
    return info;
}

// The private content of a cache file.
struct Envelope {
    int version = 1;
    DisplayScope scope;
    VelmoraContentState state;

    // The version and the scope are only read here, not judged. `readDisplaySnapshot` compares
    // them with the current scope before it uses the state.
    static Envelope fromJson(const json::Decoder& decoder)
    {
        const json::KeyedDecoder object = decoder.object();
        Envelope envelope;
        envelope.version = object.required<int>("version");
        envelope.scope = object.required<DisplayScope>("scope");
        envelope.state = object.required<VelmoraContentState>("state");
        return envelope;
    }
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const
    {
        json::ObjectEncoder encoder(userInfo);
        encoder.put("version", version).put("scope", scope).put("state", state);
        return encoder.take();
    }
};

// The files of one store folder.
struct Files {
    // Each path below is this folder plus a fixed name, except the cache path, which takes in a
    // caller's text. That text must have passed `checkCacheID` first.
    QString folder;

    QString record() const { return folder + QStringLiteral("/current-scope.json"); }
    QString denials() const { return folder + QStringLiteral("/denied-authorizations.json"); }
    QString cache(const QString& cacheID) const { return folder + QStringLiteral("/cache/") + cacheID + QStringLiteral(".json"); }
    QString lock() const { return folder + QStringLiteral("/transaction.lock"); }
};

DesktopWidgetResult<std::optional<QByteArray>> loadFile(const QString& path)
{
    auto bytes = readFile(path, kLargestFile);
    if (bytes)
        return std::optional<QByteArray>(std::move(*bytes));
    // A file that does not exist is a normal answer, an empty optional inside a successful result.
    // Other read failures stay errors, so a caller cannot mistake an unreadable record or denial
    // list for an absent one.
    if (bytes.error().code == ENOENT)
        return std::optional<QByteArray>();
    return fail(Kind::fileSystem, bytes.error().message);
}

// Writes atomically (0600, missing folders 0700), then reads the whole file back.
DesktopWidgetResult<void> writeVerified(const QString& path, const QByteArray& bytes)
{
    AtomicWriteOptions options;
    options.fileMode = 0600;
    options.createParentDirectories = true;
    options.directoryMode = 0700;
    if (auto written = writeFileAtomically(path, bytes, options); !written)
        return fail(Kind::fileSystem, written.error().message);
    // A failed read and differing bytes both give `storage`, while a failed write gives
    // `fileSystem`. The new file is already in place at this point, so a failure here does not
    // mean that the old content is still there.
    auto back = readFile(path, kLargestFile);
    if (!back || *back != bytes)
        return fail(Kind::storage);
    return {};
}

DesktopWidgetResult<void> removeFile(const QString& path)
{
    // A file that is already gone counts as removed. This lets `deny` run again after it stopped
    // halfway, and lets it deny a scope that never published a cache.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        return fail(Kind::fileSystem, QStringLiteral("Cannot remove a desktop widget file"));
    return {};
}

template <class T>
DesktopWidgetResult<T> decode(const QByteArray& bytes, const json::CodingUserInfo& userInfo = {})
{
    auto decoded = json::decodeJson<T>(bytes, userInfo);
    if (!decoded)
        return fail(Kind::decoding, decoded.error().description());
    return std::move(*decoded);
}

template <class T>
DesktopWidgetResult<QByteArray> encode(const T& value, const json::CodingUserInfo& userInfo = {})
{
    // An encoding can fail through the returned result or through an exception. Both become
    // `decoding`, so callers of the store need to handle only results.
    try {
        auto bytes = json::encodeJson(value, {}, userInfo);
        if (!bytes)
            return fail(Kind::decoding, bytes.error().message);
        return std::move(*bytes);
    } catch (const std::exception& error) {
        return fail(Kind::decoding, QString::fromUtf8(error.what()));
    }
}

// The denied authorizations as a JSON array. A single malformed element fails the whole list:
// skipping it would silently make a denied authorization valid again.
struct DenialList {
    QSet<QUuid> ids;
    static DenialList fromJson(const json::Decoder& decoder)
    {
        const json::UnkeyedDecoder array = decoder.array();
        DenialList list;
        for (std::size_t i = 0; i < array.size(); ++i) {
            const json::Decoder element = array.at(i);
            const std::optional<QUuid> id = parseUuid(element.string());
            if (!id)
                element.failCorrupted(QStringLiteral("Attempted to decode UUID from invalid UUID string."));
            // Duplicate entries in the file collapse in the set. The line relies on
            // `failCorrupted` above not returning, since `id` would be empty here.
            list.ids.insert(*id);
        }
        return list;
    }
    boost::json::value toJson(const json::CodingUserInfo&) const
    {
        boost::json::array array;
        for (const QUuid& id : ids)
            array.push_back(json::makeString(uppercaseUuidText(id)));
        return array;
    }
};

// Guards each cache access, because the identifier becomes part of a path. Text such as "../x" is
// neither 64 characters long nor all hex digits, so it ends in `invalidScope` before a path is
// built.
DesktopWidgetResult<void> checkCacheID(const QString& cacheID)
{
    if (!VelmoraDesktopWidgetStorage::isValidCacheID(cacheID))
        return fail(Kind::invalidScope);
    return {};
}

// Each closure holds its own copy of `files`, so the returned `Storage` depends on no object that
// could go away before it.
VelmoraDesktopWidgetStorage::Storage fileStorage(const Files& files)
{
    VelmoraDesktopWidgetStorage::Storage storage;
    storage.loadRecord = [files] { return loadFile(files.record()); };
    storage.saveRecord = [files](const std::optional<QByteArray>& bytes) -> DesktopWidgetResult<void> {
        if (!bytes)
            return removeFile(files.record());
        return writeVerified(files.record(), *bytes);
    };
    storage.loadCache = [files](const QString& cacheID) -> DesktopWidgetResult<std::optional<QByteArray>> {
        if (auto ok = checkCacheID(cacheID); !ok)
            return unexpected(ok.error());
        return loadFile(files.cache(cacheID));
    };
    storage.saveCache = [files](const QString& cacheID, const QByteArray& bytes) -> DesktopWidgetResult<void> {
        if (auto ok = checkCacheID(cacheID); !ok)
            return ok;
        return writeVerified(files.cache(cacheID), bytes);
    };
    storage.removeCache = [files](const QString& cacheID) -> DesktopWidgetResult<void> {
        if (auto ok = checkCacheID(cacheID); !ok)
            return ok;
        return removeFile(files.cache(cacheID));
    };
    storage.loadDenials = [files]() -> DesktopWidgetResult<QSet<QUuid>> {
        auto bytes = loadFile(files.denials());
        if (!bytes)
            return unexpected(bytes.error());
        // No denial file means that nothing has been denied yet. A file that is present but cannot
        // be decoded is an error, and the callers then stop instead of treating the scope as
        // allowed.
        if (!*bytes)
            return QSet<QUuid>();
        auto list = decode<DenialList>(**bytes);
        if (!list)
            return unexpected(list.error());
        return list->ids;
    };
    storage.saveDenials = [files](const QSet<QUuid>& ids) -> DesktopWidgetResult<void> {
        auto bytes = encode(DenialList{ids});
        if (!bytes)
            return unexpected(bytes.error());
        return writeVerified(files.denials(), *bytes);
    };
    storage.transaction = [files](const std::function<DesktopWidgetResult<void>()>& body) -> DesktopWidgetResult<void> {
        // The folder has to exist first, because the lock file lies inside it. Failing to create
        // it is reported as `lock` too, so that kind always means that the body did not run.
        if (auto folder = createDirectories(files.folder, 0700); !folder)
            return fail(Kind::lock, folder.error().message);
        auto lock = FileLock::acquire(files.lock(), FileLock::Mode::Exclusive, FileLock::Wait::Try);
        if (!lock)
            return fail(Kind::lock, lock.error().message);
        // The local `lock` lives until the body has returned, which keeps the whole sequence of
        // reads and writes under one lock.
        return body();
    };
    return storage;
}

// Whether the scope's authorization is in the denial file.
DesktopWidgetResult<bool> isDenied(const VelmoraDesktopWidgetStorage::Storage& storage, const DisplayScope& scope)
{
    auto denials = storage.loadDenials();
    if (!denials)
        return unexpected(denials.error());
    return denials->contains(scope.authorizationID);
}

} // namespace

// ---- display scope ----

DesktopWidgetResult<DisplayScope> DisplayScope::make(const VelmoraDisplayScopeSource& source)
{
    // The binding must exist, belong to a publisher and agree with the source on account, tenant
    // and endpoint. The `!source.binding` test has to stay first, since the others dereference it.
    if (!source.binding || !source.binding->isPublisher || source.binding->ownerAccountID != source.accountID
        || source.binding->relayTenantID != source.tenantID || source.binding->endpointID != source.endpoint)
        return fail(Kind::invalidScope);
    boost::json::array parts;
    parts.push_back(boost::json::string(kScopeLabel));
    parts.push_back(json::makeString(source.storageIdentifier));
    // The hash takes the UUID in lower case, while `toJson` writes it in upper case. Changing the
    // case, the order or the number of parts changes the file name: the same source must give the
    // same `cacheID` each time for its cache to be found again.
    parts.push_back(json::makeString(uppercaseUuidText(source.authorizationID).toLower()));
    auto bytes = json::write(parts);
    if (!bytes)
        return fail(Kind::invalidScope);
    DisplayScope scope;
    scope.version = 1;
    scope.cacheID = cacheIdentifier(*bytes);
    scope.authorizationID = source.authorizationID;
    return scope;
}

// Needs no binding and therefore cannot be refused as `make` can. The fixed second element stands
// where `make` puts the storage identifier, which keeps the two kinds of scope apart in the hash.
DisplayScope DisplayScope::local(const QUuid& authorizationID)
{
    boost::json::array parts;
    parts.push_back(boost::json::string(kScopeLabel));
    parts.push_back(boost::json::string("this-computer"));
    parts.push_back(json::makeString(uppercaseUuidText(authorizationID).toLower()));
    DisplayScope scope;
    scope.version = 1;
    // Three plain strings always encode.
    scope.cacheID = cacheIdentifier(json::write(parts).value());
    scope.authorizationID = authorizationID;
    return scope;
}

// Decoding accepts any integer and any text for these fields, so a scope read from a file has to
// pass through here before use, as `currentScope` does.
DesktopWidgetResult<void> DisplayScope::validate() const
{
    if (version != 1 || !VelmoraDesktopWidgetStorage::isValidCacheID(cacheID))
        return fail(Kind::invalidScope);
    return {};
}

DisplayScope DisplayScope::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    DisplayScope scope;
    scope.version = object.required<int>("version");
    scope.cacheID = object.required<QString>("cacheID");
    const QString authorization = object.required<QString>("authorizationID");
    const std::optional<QUuid> id = parseUuid(authorization);
    if (!id)
        object.failCorrupted("authorizationID", QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    scope.authorizationID = *id;
    return scope;
}

boost::json::value DisplayScope::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encoder.put("version", version).put("cacheID", cacheID).put("authorizationID", uppercaseUuidText(authorizationID));
    return encoder.take();
}

QDebug operator<<(QDebug debug, const DisplayScope&)
{
    // Restores the caller's quoting and spacing settings on return, so `noquote` and `nospace`
    // affect this value alone.
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << redactedDescription(u"DesktopWidgetDisplayScope");
    return debug;
}

std::ostream& operator<<(std::ostream& stream, const DisplayScope&)
{
    return stream << redactedDescription(u"DesktopWidgetDisplayScope").toStdString();
}

// ---- the store ----

bool VelmoraDesktopWidgetStorage::isValidCacheID(QStringView cacheID)
{
    // A SHA-256 value has 32 bytes and so 64 hex digits. Upper-case digits are refused because
    // `cacheIdentifier` writes lower case only; one scope thus has one spelling and one file name.
    if (cacheID.size() != 64)
        return false;
    for (QChar c : cacheID) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

// With the container "/c" and the namespace "t1" this gives "/c/qa/t1/desktop-widget-display-v1";
// without a QA configuration it gives "/c/desktop-widget-display-v1".
QString VelmoraDesktopWidgetStorage::storeFolder(const QString& container, const std::optional<VelmoraQAConfiguration>& qa)
{
    QString root = container;
    if (qa)
        root += QStringLiteral("/qa/") + qa->namespace_;
    return root + QStringLiteral("/desktop-widget-display-v1");
}

std::optional<VelmoraDesktopWidgetStorage> VelmoraDesktopWidgetStorage::inContainer(
    const QString& container, const std::optional<VelmoraQAConfiguration>& qa)
{
    if (container.isEmpty() || !QDir::isAbsolutePath(container))
        return std::nullopt;
    // A namespace that is not one plain file name would move the store out of the container.
    if (qa && !AppPaths::isSafeFileName(qa->namespace_))
        return std::nullopt;
    VelmoraDesktopWidgetStorage store;
    store.storage = fileStorage(Files{storeFolder(container, qa)});
    return store;
}

std::optional<VelmoraDesktopWidgetStorage> VelmoraDesktopWidgetStorage::appGroup(const std::optional<VelmoraQAConfiguration>& qa)
{
    return inContainer(AppPaths::appGroupContainerDirectory(), qa);
}

DesktopWidgetResult<std::optional<DisplayScope>> VelmoraDesktopWidgetStorage::currentScope() const
{
    auto bytes = storage.loadRecord();
    if (!bytes)
        return unexpected(bytes.error());
    // Only an absent record means that no scope is current. A damaged record, or one that fails
    // `validate`, is returned as an error.
    if (!*bytes)
        return std::optional<DisplayScope>();
    auto scope = decode<DisplayScope>(**bytes);
    if (!scope)
        return unexpected(scope.error());
    if (auto valid = scope->validate(); !valid)
        return unexpected(valid.error());
    return std::optional<DisplayScope>(*scope);
}

DesktopWidgetResult<void> VelmoraDesktopWidgetStorage::activate(const DisplayScope& scope, const Predicate& isCurrent) const
{
    if (!isCurrent())
        return fail(Kind::superseded);
    // One condition covers two outcomes: a denial list that could not be read passes its own error
    // on, and a denied authorization gives `superseded`. A denied scope can therefore not be made
    // current again.
    if (auto denied = isDenied(storage, scope); !denied || *denied)
        return denied ? fail(Kind::superseded) : unexpected(denied.error());
    auto bytes = encode(scope);
    if (!bytes)
        return unexpected(bytes.error());
    if (!isCurrent())
        return fail(Kind::superseded);
    if (auto saved = storage.saveRecord(*bytes); !saved)
        return saved;
    // The record is already written, so returning alone would leave an outdated scope current.
    // `deny` clears it and also bars the authorization from later activation.
    if (!isCurrent()) {
        if (auto denied = deny(scope); !denied)
            return denied;
        return fail(Kind::superseded);
    }
    auto current = currentScope();
    if (!current)
        return unexpected(current.error());
    // An empty optional compares unequal to a scope, so a record that vanished after the save
    // fails here as well.
    if (*current != scope)
        return fail(Kind::storage);
    return {};
}

DesktopWidgetResult<void> VelmoraDesktopWidgetStorage::publish(const VelmoraContentState& state, const DisplayScope& scope,
                                                            const Predicate& isCurrent) const
{
    if (!isCurrent())
        return fail(Kind::superseded);
    auto current = currentScope();
    if (!current)
        return unexpected(current.error());
    // The scope must have been activated before. Having no current scope counts as superseded too,
    // and nothing is written.
    if (*current != scope)
        return fail(Kind::superseded);
    if (auto denied = isDenied(storage, scope); !denied || *denied)
        return denied ? fail(Kind::superseded) : unexpected(denied.error());
    auto bytes = encode(Envelope{1, scope, state}, previewUserInfo());
    if (!bytes)
        return unexpected(bytes.error());
    if (!isCurrent())
        return fail(Kind::superseded);
    // Up to here a failure leaves the scope undenied. Once this save has succeeded, new content
    // may be on disk, and the failed checks below go through `denyThen`.
    if (auto saved = storage.saveCache(scope.cacheID, *bytes); !saved)
        return saved;

    // Withdraws the scope first and then reports why. If the withdrawal itself fails, that error
    // is returned instead of `kind`.
    const auto denyThen = [&](Kind kind) -> DesktopWidgetResult<void> {
        if (auto denied = deny(scope); !denied)
            return denied;
        return fail(kind);
    };
    if (!isCurrent())
        return denyThen(Kind::superseded);
    auto after = currentScope();
    if (!after || *after != scope)
        return denyThen(Kind::superseded);
    auto back = storage.loadCache(scope.cacheID);
    if (!back || !*back || **back != *bytes)
        return denyThen(Kind::storage);
    return {};
}

DesktopWidgetResult<void> VelmoraDesktopWidgetStorage::deny(const DisplayScope& scope) const
{
    auto denials = storage.loadDenials();
    if (!denials)
        return unexpected(denials.error());
    // The order matters: the denial is saved and read back before anything is removed. If a later
    // step fails, the cache or the record may remain, but `readDisplaySnapshot` still returns
    // nothing for this scope.
    QSet<QUuid> written = *denials;
    written.insert(scope.authorizationID);
    if (auto saved = storage.saveDenials(written); !saved)
        return saved;
    auto back = storage.loadDenials();
    if (!back)
        return unexpected(back.error());
    if (*back != written)
        return fail(Kind::storage);
    if (auto removed = storage.removeCache(scope.cacheID); !removed)
        return removed;
    auto current = currentScope();
    if (!current)
        return unexpected(current.error());
    // Another scope may have become current by now, and its record must stay. With no record at
    // all the comparison is false and there is nothing to clear.
    if (*current == scope) {
        if (auto cleared = storage.saveRecord(std::nullopt); !cleared)
            return cleared;
        auto still = storage.loadRecord();
        if (!still)
            return unexpected(still.error());
        if (*still)
            return fail(Kind::storage);
    }
    return {};
}

DesktopWidgetResult<std::optional<DisplayScope>> VelmoraDesktopWidgetStorage::revokeCurrent() const
{
    auto current = currentScope();
    if (!current)
        return unexpected(current.error());
    if (!*current)
        return std::optional<DisplayScope>();
    if (auto denied = deny(**current); !denied)
        return unexpected(denied.error());
    return *current;
}

DesktopWidgetResult<std::optional<VelmoraDesktopWidgetStorage::DisplaySnapshot>>
VelmoraDesktopWidgetStorage::readDisplaySnapshot() const
{
    // The transaction body can return only success or an error, so the snapshot travels through
    // this variable. It is set in the last step; the early successful returns leave it empty,
    // which means that there is nothing to display.
    std::optional<DisplaySnapshot> result;
    auto ran = storage.transaction([&]() -> DesktopWidgetResult<void> {
        auto current = currentScope();
        if (!current)
            return unexpected(current.error());
        if (!*current)
            return {};
        const DisplayScope& scope = **current;
        auto denied = isDenied(storage, scope);
        if (!denied)
            return unexpected(denied.error());
        if (*denied)
            return {};
        auto bytes = storage.loadCache(scope.cacheID);
        if (!bytes)
            return unexpected(bytes.error());
        if (!*bytes)
            return {};
        auto envelope = decode<Envelope>(**bytes, previewUserInfo());
        if (!envelope)
            return unexpected(envelope.error());
        // The cache names the scope it was written for. A file whose content belongs to another
        // scope is reported as `storage`, so one authorization's state is not shown under another.
        if (envelope->version != 1 || envelope->scope.version != 1 || envelope->scope.cacheID != scope.cacheID
            || envelope->scope.authorizationID != scope.authorizationID)
            return fail(Kind::storage);
        result = DisplaySnapshot{std::move(envelope->state)};
        return {};
    });
    if (!ran)
        return unexpected(ran.error());
    return result;
}

} // namespace velmora
