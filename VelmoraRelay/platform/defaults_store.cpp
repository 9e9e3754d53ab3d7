/*
 * Keeps settings as one JSON object in memory per store and merges the changes into a file in the
 * background. A set or remove passes through store(), which updates the in-memory values and a map
 * of pending changes under one mutex, queues a write and then announces the key. State::write()
 * takes the pending map and lets merge() reread the file under a lock file, lay the changes over
 * it and replace it. The state is held by shared pointer, so a queued write can outlive its store
 * object. Reads look only at memory, while reload() brings in what other processes wrote. A
 * process-wide registry hands out one shared store per path, and a list of live states lets them
 * be flushed at quit.
 */
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/defaults_file_peek.h"

#include "VelmoraRelay/platform/app_paths.h"
#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/platform/file_lock.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/platform/serial_queue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QMetaObject>
#include <QThread>

#include <boost/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

namespace bjson = boost::json;

namespace {

constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
// Written by set() for bytes and looked for by data(). Changing it would make bytes already in
// files unreadable through data().
constexpr std::string_view kDataTag = "$data";

// `values` is filled only for Loaded and `reason` only for Bad. Missing is kept apart from Bad
// because an absent file is a normal empty start, while a bad one is logged or moved aside.
struct LoadOutcome {
    enum Kind { Missing, Loaded, Bad } kind = Missing;
    bjson::object values;
    QString reason;
};

// Neither logs nor touches the file, so the constructor, reload(), merge() and
// peekDefaultsString() can each decide what a bad file means for them.
LoadOutcome loadFile(const QString& path)
{
    auto bytes = readFile(path, kMaxFileBytes);
    if (!bytes) {
        // Only ENOENT counts as missing. Another error, such as a refused permission, means that
        // something is there which must not be silently replaced.
        if (bytes.error().code == ENOENT)
            return {LoadOutcome::Missing, {}, {}};
        return {LoadOutcome::Bad, {}, bytes.error().message};
    }
    // Nesting beyond 64 levels ends in a parse error, and the file then counts as bad.
    bjson::parse_options options;
    options.max_depth = 64;
    boost::system::error_code ec;
    bjson::value parsed = bjson::parse(std::string_view(bytes->constData(), static_cast<size_t>(bytes->size())), ec, {}, options);
    if (ec)
        return {LoadOutcome::Bad, {}, QStringLiteral("not valid JSON (%1)").arg(QString::fromStdString(ec.message()))};
    // Valid JSON such as [1, 2] is still bad here, since there are no keys to look up in it.
    if (!parsed.is_object())
        return {LoadOutcome::Bad, {}, QStringLiteral("not a JSON object")};
    return {LoadOutcome::Loaded, std::move(parsed.as_object()), {}};
}

// One member per line, keys in byte order, values compact: readable, and the same values always
// give the same bytes.
QByteArray fileBytes(const bjson::object& values)
{
    // Pointers are sorted instead of members, so the values are not copied and the caller's object
    // keeps its own order.
    std::vector<const bjson::key_value_pair*> members;
    members.reserve(values.size());
    for (const auto& member : values)
        members.push_back(&member);
    std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->key() < b->key(); });

    if (members.empty())
        return QByteArrayLiteral("{}\n");
    // Every value is finite by now (set() refuses the rest), so the writer cannot fail.
    QByteArray out = "{\n";
    for (size_t i = 0; i < members.size(); ++i) {
        out += "  ";
        // The key goes through the JSON writer as a string value, so quotes and control characters
        // in it are escaped.
        out += json::write(bjson::value(bjson::string(members[i]->key()))).value_or(QByteArray());
        out += ": ";
        out += json::write(members[i]->value()).value_or(QByteArrayLiteral("null"));
        // The last member gets no comma. With b = 1 and a = true the lines are {, then "a": true
        // with a comma, then "b": 1 without one, then }.
        out += i + 1 < members.size() ? ",\n" : "\n";
    }
    out += "}\n";
    return out;
}

// Walks arrays and objects to the bottom, because one NaN deep inside a value has no JSON form.
// Integers, texts, booleans and null pass through the default case, and an empty array or object
// passes too.
bool allNumbersFinite(const bjson::value& value)
{
    switch (value.kind()) {
    case bjson::kind::double_:
        return std::isfinite(value.get_double());
    case bjson::kind::array:
        return std::all_of(value.get_array().begin(), value.get_array().end(), allNumbersFinite);
    case bjson::kind::object:
        return std::all_of(value.get_object().begin(), value.get_object().end(),
                           [](const bjson::key_value_pair& member) { return allNumbersFinite(member.value()); });
    default:
        return true;
    }
}

// Keys are held as UTF-8, the form in which they stand in the file.
std::string toKey(const QString& key)
{
    return key.toStdString();
}

// UTC keeps names in order across time zone changes. The resolution is one second, so two calls
// can give the same text; setAside() then adds a number.
QString timestampForFileName()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// Moves a file that could not be read out of the way, never replacing an earlier one.
Expected<void> setAside(const QString& path)
{
    const QByteArray source = QFile::encodeName(path);
    const QString base = path + QStringLiteral(".corrupt-") + timestampForFileName();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The first try has no suffix and the second ends in "-2", so the hundredth and last ends
        // in "-100".
        const QString candidate = attempt == 0 ? base : base + QLatin1Char('-') + QString::number(attempt + 1);
        const QByteArray target = QFile::encodeName(candidate);
        // With RENAME_NOREPLACE the kernel checks for the target and renames in one step, failing
        // with EEXIST when the name is taken.
        int result = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
        if (result != 0 && errno == EINVAL) {
            // The file system cannot refuse to replace; check by hand.
            if (::access(target.constData(), F_OK) == 0)
                continue;
            result = ::rename(source.constData(), target.constData());
        }
        if (result == 0)
            return {};
        if (errno == ENOENT)
            return {}; // gone already: nothing left to protect
        // Only a taken name is worth another try. Other errors would come back for the next name
        // as well, and merge() then stops before it writes over the bad file.
        if (errno != EEXIST)
            return unexpected(PlatformError{QStringLiteral("Cannot keep the unreadable defaults file %1 aside: %2")
                                                .arg(path, QString::fromLocal8Bit(std::strerror(errno))),
                                            errno});
    }
    return unexpected(PlatformError{QStringLiteral("Cannot keep the unreadable defaults file %1 aside").arg(path), EEXIST});
}

// The name is logged with a placeholder because the file has not been moved yet: that happens in
// merge(), at the next write, and only then is the timestamp known.
void logUnreadable(const QString& path, const QString& reason)
{
    log(logCategory("velmora.platform.defaults"), LogLevel::Warning,
        {{QStringLiteral("event"), "defaults_unreadable"},
         {QStringLiteral("file"), path},
         {QStringLiteral("reason"), reason},
         {QStringLiteral("action"), "start_empty"},
         {QStringLiteral("kept_as"), path.mid(path.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral(".corrupt-<timestamp>")}});
}

} // namespace

namespace {

using Changes = std::map<std::string, std::optional<bjson::value>>;

// An empty optional erases the key, and erasing an absent key does nothing. Applying the same
// changes twice gives the same result, which merge() and reload() rely on.
void applyChanges(bjson::object& values, const Changes& changes)
{
    for (const auto& [name, value] : changes) {
        if (value)
            values[name] = *value;
        else
            values.erase(name);
    }
}

// The retry has no timer. The changes are back in `pending`, and the next change, flush or
// destruction of the store writes them.
void logWriteFailure(const QString& path, const QString& reason)
{
    log(logCategory("velmora.platform.defaults"), LogLevel::Warning,
        {{QStringLiteral("event"), "defaults_write_failed"},
         {QStringLiteral("file"), path},
         {QStringLiteral("reason"), reason},
         {QStringLiteral("action"), "keep_in_memory_and_retry"}});
}

// The one background writer of the process. Never destroyed: it may still be needed while
// static objects go away, and every store is flushed before the application ends.
SerialQueue& writerQueue()
{
    static SerialQueue* queue = new SerialQueue(QStringLiteral(".defaults"));
    return *queue;
}

} // namespace

// Shared by the store, its queued writes and, weakly, the list of live stores. Where both mutexes
// are needed, `writeMutex` is taken first and `mutex` second; the opposite order could deadlock
// with write().
struct DefaultsStore::State {
    // Set once in the constructor before the state is shared, so it is read without the mutex.
    QString path;
    mutable std::mutex mutex; // values, pending, writeQueued; never held during disk work
    // What readers see. A write does not bring other processes' keys in here; reload() does.
    bjson::object values;
    // This store's changes that are not on disk yet (std::nullopt: removed): those no write has
    // taken yet, and those of the write under way.
    Changes pending;
    // Set and cleared under `mutex`, so that reload() can lay these changes over what it read.
    Changes inFlight;
    bool writeQueued = false;
    // Raised, under `mutex`, with every change of `values` after the store started.
    std::atomic<quint64> revision{0};
    // One write of this store at a time; held across the disk work, never by a reader.
    std::mutex writeMutex;

    // Takes the pending changes and merges them into the file under its lock.
    Expected<void> write()
    {
        // A caller that arrives during another write waits here. If that write failed, its changes
        // are pending again and this call tries them once more.
        std::lock_guard writing(writeMutex);
        Changes changes;
        bjson::object memory;
        {
            std::lock_guard lock(mutex);
            // Cleared in the same locked step that takes the changes, so a change made from here
            // on queues a write of its own instead of counting on this one.
            writeQueued = false;
            if (pending.empty())
                return {};
            changes = std::move(pending);
            // A moved-from map is only guaranteed to be valid, not empty.
            pending.clear();
            inFlight = changes;
            // A copy, because the merge runs without `mutex` and the values may change meanwhile.
            // It is used only when the file on disk is bad.
            memory = values;
        }
        // Runs with `mutex` released, so readers and setters go on during the disk work.
        auto written = merge(changes, memory);
        std::lock_guard lock(mutex);
        inFlight.clear();
        // If the failed write held a = 1 and b = 2, and a = 3 was set meanwhile, try_emplace
        // leaves a = 3 and puts back b = 2.
        if (!written) {
            // Kept for the next write; a newer change of the same key wins.
            for (auto& [name, value] : changes)
                pending.try_emplace(name, std::move(value));
        }
        return written;
    }

    Expected<void> merge(const Changes& changes, const bjson::object& memory)
    {
        const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
        // The folder comes first, because the lock file is created inside it.
        if (auto made = createDirectories(folder, 0700); !made)
            return made;
        // Held until the function returns, so reading, merging and replacing are one step for
        // others that take this lock. Releasing it after the read could lose a key another process
        // writes in between.
        auto lock = FileLock::acquire(path + QStringLiteral(".lock"));
        if (!lock)
            return unexpected(lock.error());

        // Stays empty when the file is missing, so the new file then holds just the changes of
        // this write.
        bjson::object merged;
        LoadOutcome onDisk = loadFile(path);
        if (onDisk.kind == LoadOutcome::Loaded) {
            merged = std::move(onDisk.values);
        } else if (onDisk.kind == LoadOutcome::Bad) {
            // Nothing on disk can be kept: keep the bad file aside and write what memory holds.
            if (auto moved = setAside(path); !moved)
                return moved;
            // The memory copy already contains these changes; applying them again below alters
            // nothing.
            merged = memory;
        }
        applyChanges(merged, changes);

        AtomicWriteOptions options;
        options.fileMode = 0600;
        options.createParentDirectories = true;
        options.directoryMode = 0700;
        return writeFileAtomically(path, fileBytes(merged), options);
    }

    // The caller must hold `mutex`, and the returned pointer is good only as long as it does,
    // since a later change may move or erase the value.
    const bjson::value* findLocked(const QString& key) const
    {
        return values.if_contains(toKey(key));
    }

    // Reports that a read of `key` found `found` where it expected a value of another type, and
    // gives the caller's default. Settings are read often: a key is reported again only when its
    // value changed since. The value is left as it is, in memory and in the file, and never logged.
    void reportUnexpectedTypeLocked(const QString& key, const bjson::value& found, const char* expected) const
    {
        // Keeping a hash instead of the text means that no copy of the setting is held for
        // logging. Reading the number 5 twice through string() logs once; after it becomes 7, the
        // next such read logs again.
        const std::size_t seen = std::hash<std::string>{}(bjson::serialize(found));
        auto [reported, first] = reportedTypes.try_emplace(toKey(key), seen);
        if (!first) {
            if (reported->second == seen)
                return;
            reported->second = seen;
        }
        log(logCategory("velmora.platform.defaults"), LogLevel::Warning,
            {{QStringLiteral("event"), "defaults_unexpected_type"},
             {QStringLiteral("file"), path},
             {QStringLiteral("key"), key},
             {QStringLiteral("expected"), expected},
             {QStringLiteral("found"), kindName(found)},
             {QStringLiteral("action"), "use_default"}});
    }

    // The three numeric kinds share one name, so an integer too large for integer() is reported as
    // a found "number".
    static const char* kindName(const bjson::value& value)
    {
        switch (value.kind()) {
        case bjson::kind::null: return "null";
        case bjson::kind::bool_: return "boolean";
        case bjson::kind::int64:
        case bjson::kind::uint64:
        case bjson::kind::double_: return "number";
        case bjson::kind::string: return "string";
        case bjson::kind::array: return "array";
        case bjson::kind::object: return "object";
        }
        return "unknown";
    }

    // Per key, a hash of the value last reported by reportUnexpectedTypeLocked; under `mutex`.
    mutable std::map<std::string, std::size_t> reportedTypes;
};

namespace {

// Every live store, for the flush when the application quits.
struct LiveStores {
    std::mutex mutex;
    // Weak, so the list does not keep the state of a destroyed store alive.
    std::vector<std::weak_ptr<DefaultsStore::State>> states;
    bool hooked = false;
};

// Left allocated on purpose: stores and the quit hooks may still use it while static objects are
// destroyed.
LiveStores& liveStores()
{
    static LiveStores* instance = new LiveStores;
    return *instance;
}

// Writes the changes of every live store, or of those of one file.
void flushStates(const QString* onlyPath)
{
    // Strong references are collected under the lock and written after it is released. The states
    // stay alive through their writes, and a slow disk does not block the registration of new
    // stores.
    std::vector<std::shared_ptr<DefaultsStore::State>> states;
    {
        LiveStores& live = liveStores();
        std::lock_guard lock(live.mutex);
        for (const auto& weak : live.states) {
            if (auto state = weak.lock(); state && (!onlyPath || state->path == *onlyPath))
                states.push_back(std::move(state));
        }
    }
    for (const auto& state : states) {
        if (auto written = state->write(); !written)
            logWriteFailure(state->path, written.error().message);
    }
}

void flushEveryState()
{
    flushStates(nullptr);
}

// Expired entries are dropped here, so that creating and destroying many stores does not make the
// list grow without end.
void registerState(const std::shared_ptr<DefaultsStore::State>& state)
{
    LiveStores& live = liveStores();
    std::lock_guard lock(live.mutex);
    std::erase_if(live.states, [](const auto& weak) { return weak.expired(); });
    live.states.push_back(state);
    // Without an application object the flag stays false, and the next store to register tries
    // again.
    if (!live.hooked) {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            live.hooked = true;
            // A direct connection finishes the writes before the signal returns. If the post
            // routine runs as well, it finds nothing pending and leaves the files alone, unless a
            // change came later or a write failed.
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, &flushEveryState, Qt::DirectConnection);
            qAddPostRoutine(flushEveryState); // an application object destroyed without quitting
        }
    }
}

} // namespace

// The order matters: changes of other stores on this path are written before the file is read, and
// the state is registered only once its values are loaded. Paths are compared as text, so another
// spelling of the same path is not matched.
DefaultsStore::DefaultsStore(const QString& filePath, QObject* parent)
    : QObject(parent), m_state(std::make_shared<State>())
{
    m_state->path = filePath;
    // Another store of this process over the same file: what it has not written yet is part of
    // what this one starts from.
    flushStates(&filePath);
    // The copies that killed writes left go as a store starts, as with every write.
    (void)removeAbandonedCopies(filePath);
    // A missing file leaves the values empty and is not logged.
    LoadOutcome outcome = loadFile(filePath);
    if (outcome.kind == LoadOutcome::Loaded)
        m_state->values = std::move(outcome.values);
    else if (outcome.kind == LoadOutcome::Bad)
        logUnreadable(filePath, outcome.reason);
    registerState(m_state);
}

// Writes on the calling thread and waits. A failure can only be logged here, as there is no caller
// to return it to.
DefaultsStore::~DefaultsStore()
{
    if (auto written = m_state->write(); !written)
        logWriteFailure(m_state->path, written.error().message);
}

// With nothing pending this succeeds without touching the disk, after waiting for a write already
// under way.
Expected<void> DefaultsStore::flush()
{
    return m_state->write();
}

// Failures are logged per file and not returned, unlike with flush().
void DefaultsStore::flushAll()
{
    flushEveryState();
}


QString DefaultsStore::filePath() const
{
    return m_state->path;
}

bool DefaultsStore::contains(const QString& key) const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->findLocked(key) != nullptr;
}

QStringList DefaultsStore::keys() const
{
    QStringList result;
    {
        std::lock_guard lock(m_state->mutex);
        std::vector<std::string> names;
        for (const auto& member : m_state->values)
            names.emplace_back(member.key());
        // Byte order, as in the file: "Zoom" comes before "alpha".
        std::sort(names.begin(), names.end());
        for (const auto& name : names)
            result.append(QString::fromStdString(name));
    }
    return result;
}

// A missing key gives none silently, while a value of another type is also reported. The other
// typed readers follow the same pattern.
std::optional<QString> DefaultsStore::string(const QString& key) const
{
    std::lock_guard lock(m_state->mutex);
    const bjson::value* found = m_state->findLocked(key);
    if (!found)
        return std::nullopt;
    if (!found->is_string()) {
        m_state->reportUnexpectedTypeLocked(key, *found, "string");
        return std::nullopt;
    }
    const bjson::string& text = found->get_string();
    // The length is passed along, so a text containing a null character is not cut short.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Shares loadFile() with the stores but uses no state, lock or log. It sees only what has reached
// the disk, not a change still pending in some store.
std::optional<QString> peekDefaultsString(const QString& filePath, const QString& key)
{
    LoadOutcome outcome = loadFile(filePath);
    if (outcome.kind != LoadOutcome::Loaded)
        return std::nullopt;
    const QByteArray name = key.toUtf8();
    const auto found = outcome.values.find(std::string_view(name.constData(), static_cast<size_t>(name.size())));
    if (found == outcome.values.end() || !found->value().is_string())
        return std::nullopt;
    const bjson::string& text = found->value().get_string();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// No conversion is made: the number 1 and the text "true" both count as another type.
std::optional<bool> DefaultsStore::boolean(const QString& key) const
{
    std::lock_guard lock(m_state->mutex);
    const bjson::value* found = m_state->findLocked(key);
    if (!found)
        return std::nullopt;
    if (!found->is_bool()) {
        m_state->reportUnexpectedTypeLocked(key, *found, "boolean");
        return std::nullopt;
    }
    return found->get_bool();
}

std::optional<qint64> DefaultsStore::integer(const QString& key) const
{
    std::lock_guard lock(m_state->mutex);
    const bjson::value* found = m_state->findLocked(key);
    if (!found)
        return std::nullopt;
    if (found->is_int64())
        return found->get_int64();
    // An unsigned value is accepted up to INT64_MAX; one more would turn negative in the cast, so
    // it is reported instead.
    if (found->is_uint64()) {
        if (found->get_uint64() <= static_cast<std::uint64_t>(INT64_MAX))
            return static_cast<qint64>(found->get_uint64());
        m_state->reportUnexpectedTypeLocked(key, *found, "integer");
        return std::nullopt;
    }
    if (found->is_double()) {
        // 2.0 written by another program is still the integer 2; 2.5 is not an integer.
        const double d = found->get_double();
        // The upper bound is exclusive because 2^63 is exact as a double but one too large for
        // int64, while -2^63 fits. Casting a double outside this range would be undefined
        // behaviour.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<qint64>(d);
    }
    m_state->reportUnexpectedTypeLocked(key, *found, "integer");
    return std::nullopt;
}

std::optional<double> DefaultsStore::doubleValue(const QString& key) const
{
    std::lock_guard lock(m_state->mutex);
    const bjson::value* found = m_state->findLocked(key);
    if (!found)
        return std::nullopt;
    if (found->is_double())
        return found->get_double();
    // Integers beyond 2^53 may be rounded: 9007199254740993 comes back as 9007199254740992.
    if (found->is_int64())
        return static_cast<double>(found->get_int64());
    if (found->is_uint64())
        return static_cast<double>(found->get_uint64());
    m_state->reportUnexpectedTypeLocked(key, *found, "number");
    return std::nullopt;
}

std::optional<QByteArray> DefaultsStore::data(const QString& key) const
{
    std::lock_guard lock(m_state->mutex);
    const bjson::value* found = m_state->findLocked(key);
    if (!found)
        return std::nullopt;
    const bjson::object* tagged = found->if_object();
    // The tag must be the only member. An object that has it beside other keys is an ordinary
    // object and is not read as bytes.
    const bjson::value* encoded = tagged && tagged->size() == 1 ? tagged->if_contains(kDataTag) : nullptr;
    if (!encoded || !encoded->is_string()) {
        m_state->reportUnexpectedTypeLocked(key, *found, "data");
        return std::nullopt;
    }
    const bjson::string& text = encoded->get_string();
    // The two bytes 00 01 are stored as "AAE=". A character outside the alphabet makes decoding
    // fail instead of being skipped, so damaged text does not yield altered bytes.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        m_state->reportUnexpectedTypeLocked(key, *found, "data");
        return std::nullopt;
    }
    return *decoded;
}

// Returns a copy, since the pointer into the values may not be used after the lock is released. A
// stored JSON null gives a value holding null, whereas a missing key gives none.
std::optional<bjson::value> DefaultsStore::value(const QString& key) const
{
    std::lock_guard lock(m_state->mutex);
    const bjson::value* found = m_state->findLocked(key);
    if (!found)
        return std::nullopt;
    return *found;
}

Expected<void> DefaultsStore::set(const QString& key, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    return store(key, bjson::value(bjson::string(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())))));
}

// Without this overload a text literal would choose set(bool), because pointer to bool is a
// built-in conversion and QString needs a user-defined one.
Expected<void> DefaultsStore::set(const QString& key, const char* value)
{
    if (!value)
        return unexpected(PlatformError{QStringLiteral("Cannot store a null text for the key \"%1\"").arg(key), EINVAL});
    return set(key, QString::fromUtf8(value));
}

Expected<void> DefaultsStore::set(const QString& key, bool value)
{
    return store(key, bjson::value(value));
}

Expected<void> DefaultsStore::setInteger(const QString& key, qint64 value)
{
    return store(key, bjson::value(static_cast<std::int64_t>(value)));
}

// Reached from the header's template before the cast to qint64 would wrap the value. Nothing is
// stored.
Expected<void> DefaultsStore::integerOutOfRange(const QString& key)
{
    return unexpected(PlatformError{QStringLiteral("The value for the key \"%1\" does not fit in a 64-bit signed integer").arg(key), ERANGE});
}

Expected<void> DefaultsStore::set(const QString& key, double value)
{
    return store(key, bjson::value(value));
}

Expected<void> DefaultsStore::set(const QString& key, const QByteArray& bytes)
{
    const QByteArray encoded = bytes.toBase64();
    bjson::object tagged;
    tagged[kDataTag] = bjson::string(std::string_view(encoded.constData(), static_cast<size_t>(encoded.size())));
    return store(key, bjson::value(std::move(tagged)));
}

// An object of the tagged form passed in here is indistinguishable from bytes and can be read with
// data().
Expected<void> DefaultsStore::set(const QString& key, const bjson::value& value)
{
    return store(key, value);
}

Expected<void> DefaultsStore::remove(const QString& key)
{
    return store(key, std::nullopt);
}

// The one path for sets and removals; an empty optional means remove. The caller gets success once
// memory is updated, and a later disk failure shows up in the log or in flush().
Expected<void> DefaultsStore::store(const QString& key, std::optional<bjson::value> value)
{
    if (value && !allNumbersFinite(*value))
        return unexpected(PlatformError{QStringLiteral("Cannot store a number that is not finite for the key \"%1\"").arg(key), EINVAL});

    bool queueWrite = false;
    {
        std::lock_guard lock(m_state->mutex);
        bjson::object& values = m_state->values;
        const std::string name = toKey(key);
        const bjson::value* current = values.if_contains(name);
        // For a set, an equal value already present ends the call; for a removal, an absent key
        // does.
        if (value ? (current && *current == *value) : !current)
            return {}; // nothing changes: nothing to write or announce

        if (value)
            values[name] = *value;
        else
            values.erase(name);
        // The removal itself is recorded. If the key were merely dropped from `pending`, the merge
        // would bring the old value back from the file.
        m_state->pending[name] = std::move(value);
        m_state->revision.fetch_add(1, std::memory_order_release);
        // Three changes made before the writer runs queue one write, which carries all three.
        if (!m_state->writeQueued) {
            m_state->writeQueued = true;
            queueWrite = true;
        }
    }
    if (queueWrite) {
        // Captures the shared state and not the store object, which may be destroyed before the
        // queue gets here.
        writerQueue().async([state = m_state] {
            if (auto written = state->write(); !written)
                logWriteFailure(state->path, written.error().message);
        });
    }
    // Called after the mutex is released. A directly connected slot may read the store, which
    // would deadlock on this non-recursive mutex if it were still held.
    announce({key});
    return {};
}

Expected<void> DefaultsStore::reload()
{
    QStringList differing;
    {
        // The changes not written yet stay on top of what is read (also those of a write under
        // way: applying them again to a file that already has them changes nothing).
        LoadOutcome outcome = loadFile(m_state->path);
        // Returns before the values are touched. A missing file goes on with an empty object, so
        // keys without an unwritten change disappear.
        if (outcome.kind == LoadOutcome::Bad) {
            logUnreadable(m_state->path, outcome.reason);
            return unexpected(PlatformError{QStringLiteral("Cannot reload the defaults file %1: %2").arg(m_state->path, outcome.reason), EINVAL});
        }
        std::lock_guard lock(m_state->mutex);
        bjson::object after = std::move(outcome.values);
        // Older changes first: a key with 1 in flight and 2 pending must end as 2.
        applyChanges(after, m_state->inFlight);
        applyChanges(after, m_state->pending);

        const bjson::object& before = m_state->values;
        // With {a: 1, b: 2} before and {b: 3, c: 4} after, the first loop finds a (gone) and b
        // (changed), the second finds c (new), and all three are announced.
        std::vector<std::string> names;
        for (const auto& member : before) {
            const bjson::value* now = after.if_contains(member.key());
            if (!now || *now != member.value())
                names.emplace_back(member.key());
        }
        for (const auto& member : after) {
            if (!before.contains(member.key()))
                names.emplace_back(member.key());
        }
        std::sort(names.begin(), names.end());
        for (const auto& name : names)
            differing.append(QString::fromStdString(name));
        // Raised once for the whole reload, however many keys differ.
        if (!names.empty())
            m_state->revision.fetch_add(1, std::memory_order_release);
        // Must follow the comparison, since `before` refers to this very object.
        m_state->values = std::move(after);
    }
    announce(differing);
    return {};
}

void DefaultsStore::announce(const QStringList& keys)
{
    if (keys.isEmpty())
        return;
    if (QThread::currentThread() == thread()) {
        for (const QString& key : keys)
            emit changed(key);
        return;
    }
    // The signal carries just the key, so a receiver that reads the store later may see a newer
    // value than the one that caused it. With the store as context, the queued call is dropped if
    // the store is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, keys] {
            for (const QString& key : keys)
                emit changed(key);
        },
        Qt::QueuedConnection);
}

namespace {

// Holds strong references, so a store in `byPath` lives until the process ends and depends on the
// flush at quit, not on its destructor.
struct Registry {
    std::mutex mutex;
    // Atomic so that standardOverrideRevision() can read it without the mutex.
    std::atomic<quint64> standardOverrideRevision{0};
    std::shared_ptr<DefaultsStore> standardOverride;
    std::shared_ptr<DefaultsStore> appGroupOverride;
    std::map<QString, std::shared_ptr<DefaultsStore>> byPath;
};

Registry& registry()
{
    // Never destroyed: the stores stay usable until the process ends; their changes are written
    // when the application quits.
    static Registry* instance = new Registry;
    return *instance;
}

// The caller must hold the registry mutex; otherwise two threads could both find the slot empty
// and create two stores for one path.
std::shared_ptr<DefaultsStore> sharedStore(Registry& r, const QString& path)
{
    auto& slot = r.byPath[path];
    if (!slot) {
        slot = std::make_shared<DefaultsStore>(path);
        // A QObject can be moved only from the thread it lives in, which is the current one right
        // after creation. Without an application object the store stays with the thread that made
        // it.
        if (QCoreApplication* app = QCoreApplication::instance(); app && slot->thread() != app->thread())
            slot->moveToThread(app->thread());
    }
    return slot;
}

} // namespace

std::shared_ptr<DefaultsStore> DefaultsStore::standard()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.standardOverride)
        return r.standardOverride;
    // The path is resolved anew on each call, so a changed location yields another store while the
    // old one stays in the map.
    return sharedStore(r, AppPaths::standardDefaultsFile());
}

std::shared_ptr<DefaultsStore> DefaultsStore::appGroup()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.appGroupOverride)
        return r.appGroupOverride;
    const QString path = AppPaths::appGroupDefaultsFile();
    // Checked first so that the container is prepared only before the store for this path is
    // created, not on each call.
    if (!r.byPath.count(path)) {
        // Give the container its owner-only mode before anything is written into it; when this
        // fails, the first write reports the problem.
        (void)AppPaths::ensureAppGroupContainer();
    }
    return sharedStore(r, path);
}

Expected<std::shared_ptr<DefaultsStore>> DefaultsStore::suite(const QString& name)
{
    // The name becomes part of a file path, so it is checked before a path is built or a store
    // created.
    if (!AppPaths::isSafeFileName(name))
        return unexpected(PlatformError{QStringLiteral("\"%1\" is not a usable defaults suite name").arg(name), EINVAL});
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return sharedStore(r, AppPaths::suiteDefaultsFile(name));
}

// Clearing with nullptr raises the counter too, since callers then see a different store again.
void DefaultsStore::overrideStandard(std::shared_ptr<DefaultsStore> store)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.standardOverride = std::move(store);
    r.standardOverrideRevision.fetch_add(1, std::memory_order_release);
}

quint64 DefaultsStore::standardOverrideRevision()
{
    return registry().standardOverrideRevision.load(std::memory_order_acquire);
}

// The acquire load pairs with the release increments in store() and reload().
quint64 DefaultsStore::revision() const
{
    return m_state->revision.load(std::memory_order_acquire);
}

// No counter is raised here, so callers cannot detect this switch through
// standardOverrideRevision().
void DefaultsStore::overrideAppGroup(std::shared_ptr<DefaultsStore> store)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.appGroupOverride = std::move(store);
}

} // namespace velmora

#include "moc_defaults_store.cpp"
