#pragma once

#include "VelmoraRelay/platform/expected.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <boost/json/fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

namespace velmora {

// One defaults domain: a JSON object in one file, key by key.
//
// File form: a JSON object with one member per line, keys sorted, written atomically (mode 0600,
// missing parent folders 0700). Strings, booleans, numbers, arrays, objects and null are stored as
// themselves; bytes (set with a QByteArray) are stored as the tagged object {"$data": "<Base64>"}.
//
// Reads are typed and strict: string() gives a value only for a JSON string, boolean() only for
// true/false, integer() for an integral number that fits in int64, doubleValue() for any number;
// a missing key or another kind gives std::nullopt.
//
// All methods are thread-safe. Reads never wait for the disk: the values in memory are the
// store's truth, and a change is visible to every reader as soon as set() or remove() returns.
// `changed(key)` is emitted on the thread the store lives in (queued when the change was made on
// another thread).
//
// Changes reach the file in the background: one writer per process takes them in bursts (changes
// made while a write is under way go into the next one), and each write is atomic. A write holds
// the lock file "<name>.lock" beside the file, reads the file as it is on disk, applies this
// store's own changes since its last write, key by key, and replaces the file: two stores or two
// processes writing the same domain keep each other's keys. flush() writes at once and waits;
// every store is flushed when the application quits and when it is destroyed. A change that
// cannot be written stays in memory and is written with the next write; flush() reports the
// failure, and background failures are logged.
//
// A file that cannot be read or parsed is left alone: the store starts empty, logs one line, and
// when it next writes moves the bad file aside as "<name>.corrupt-<UTC timestamp>" and writes
// what it holds in memory.
//
// Shared instances are handed out as std::shared_ptr.
class DefaultsStore : public QObject {
    Q_OBJECT
public:
    explicit DefaultsStore(const QString& filePath, QObject* parent = nullptr);
    ~DefaultsStore() override;

    // The user's defaults domain (AppPaths::standardDefaultsFile()).
    static std::shared_ptr<DefaultsStore> standard();
    // The application-group suite in the app-group container (AppPaths::appGroupDefaultsFile()).
    static std::shared_ptr<DefaultsStore> appGroup();
    // A named suite (AppPaths::suiteDefaultsFile(name)); the name must be a safe file name.
    static Expected<std::shared_ptr<DefaultsStore>> suite(const QString& name);
    // The shared instances are created on first use, moved to the application's thread, and kept
    // per file path: when HOME or the XDG folders move, the next call opens the file at the new
    // place. An override replaces the instance for every caller until it is cleared with nullptr.
    static void overrideStandard(std::shared_ptr<DefaultsStore> store);
    static void overrideAppGroup(std::shared_ptr<DefaultsStore> store);
    // Raised with every overrideStandard() call: a caller that keeps what it read from standard()
    // reads again when this or the store's revision() moved (or the environment it resolves from).
    static quint64 standardOverrideRevision();

    QString filePath() const;
    // Raised with every change of the values in memory (set, remove, a reload that found
    // differences); a value read after this was loaded is at least as new as that revision.
    quint64 revision() const;

    bool contains(const QString& key) const;
    QStringList keys() const; // sorted

    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    // Only values stored as bytes ({"$data": ...}) are returned.
    std::optional<QByteArray> data(const QString& key) const;
    // The stored JSON as it is (bytes in their tagged form). Include <boost/json/value.hpp> to use it.
    std::optional<boost::json::value> value(const QString& key) const;

    Expected<void> set(const QString& key, const QString& value);
    Expected<void> set(const QString& key, const char* value); // UTF-8 text
    Expected<void> set(const QString& key, bool value);
    // Any integer type; stored as a JSON integer. An unsigned value above INT64_MAX is refused.
    template <class T>
        requires std::is_integral_v<T> && (!std::is_same_v<T, bool>)
    Expected<void> set(const QString& key, T value)
    {
        if constexpr (std::is_unsigned_v<T>) {
            if (static_cast<unsigned long long>(value) > static_cast<unsigned long long>(INT64_MAX))
                return integerOutOfRange(key);
        }
        return setInteger(key, static_cast<qint64>(value));
    }
    Expected<void> set(const QString& key, double value); // NaN and infinities are refused
    Expected<void> set(const QString& key, const QByteArray& bytes);
    Expected<void> set(const QString& key, const boost::json::value& value);
    // Removing a missing key succeeds and writes nothing.
    Expected<void> remove(const QString& key);

    // Writes this store's changes now and waits until they are on disk (or the write failed).
    Expected<void> flush();
    // Flushes every store of the process (done when the application quits).
    static void flushAll();

    // Reads the file again (another process may have written it) and announces every key whose
    // value differs; this store's changes that are not written yet stay. A missing file counts
    // as empty. A bad file keeps the current values, is
    // reported, and is moved aside before the next write.
    Expected<void> reload();

    struct State; // internal

signals:
    void changed(const QString& key);

private:
    Expected<void> setInteger(const QString& key, qint64 value);
    Expected<void> integerOutOfRange(const QString& key);
    Expected<void> store(const QString& key, std::optional<boost::json::value> value);
    void announce(const QStringList& keys);

    std::shared_ptr<State> m_state;
};

} // namespace velmora
