/*
 * Reads and rewrites the stored JSON list of pending relay operations as one text value. Decoding
 * is all or nothing, and encoding writes back the same members that decoding reads. Removing an
 * account chains the two: read the text, decode it, drop the matching records, encode the rest and
 * store it. A failed decode stops that chain before the write.
 */
#include "VelmoraRelay/account_views/velmora_pending_relay_operations.h"

#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

namespace velmora::velmora_pending_relay_operations {

namespace {

// The size is passed explicitly, so a zero character inside the text does not cut it short.
QString textOf(const boost::json::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// A required text member; none when missing or not text.
std::optional<QString> required(const boost::json::object& object, const char* key)
{
    const auto* value = object.if_contains(key);
    if (!value || !value->is_string())
        return std::nullopt;
    return textOf(value->get_string());
}

// An optional text member: absent or null gives none, anything but text is a failure.
bool optionalMember(const boost::json::object& object, const char* key, std::optional<QString>& into)
{
    // Leaves `into` untouched for an absent or null member, so the caller's empty optional stays
    // empty.
    const auto* value = object.if_contains(key);
    if (!value || value->is_null())
        return true;
    if (!value->is_string())
        return false;
    into = textOf(value->get_string());
    return true;
}

} // namespace

// One bad record fails the whole list instead of being skipped; otherwise removeAccount() would
// write back a shortened list and lose the record.
std::optional<QList<PendingRelayOperation>> decode(const QString& stored)
{
    // Empty text is not valid JSON, so it has to be handled before the parser sees it.
    if (stored.isEmpty())
        return QList<PendingRelayOperation>{};
    const QByteArray bytes = stored.toUtf8();
    json::ParseOptions options;
    options.allowFragments = false;
    const auto parsed = json::parse(bytes, options);
    // Valid JSON of another shape, such as a single object, is refused here as well.
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    QList<PendingRelayOperation> operations;
    for (const boost::json::value& row : parsed->get_array()) {
        if (!row.is_object())
            return std::nullopt;
        const boost::json::object& object = row.get_object();
        PendingRelayOperation operation;
        const auto accountID = required(object, "accountID");
        const auto requestID = required(object, "requestID");
        if (!accountID || !requestID)
            return std::nullopt;
        operation.accountID = *accountID;
        operation.requestID = *requestID;
        if (!optionalMember(object, "source", operation.source) || !optionalMember(object, "target", operation.target))
            return std::nullopt;
        operations.append(std::move(operation));
    }
    return operations;
}

// Members keep their insertion order. A record read with "source": null is written without that
// member.
QString encode(const QList<PendingRelayOperation>& operations)
{
    boost::json::array rows;
    for (const PendingRelayOperation& operation : operations) {
        boost::json::object row;
        row["accountID"] = operation.accountID.toStdString();
        if (operation.source)
            row["source"] = operation.source->toStdString();
        row["requestID"] = operation.requestID.toStdString();
        if (operation.target)
            row["target"] = operation.target->toStdString();
        rows.push_back(std::move(row));
    }
    return QString::fromUtf8(json::write(rows).value_or(QByteArrayLiteral("[]")));
}

bool removeAccount(DefaultsStore& defaults, const QString& accountID)
{
    const QString key = QString::fromLatin1(kDefaultsKey);
    // A key that was never stored reads as empty text and so as an empty list, not as a failure.
    auto operations = decode(defaults.string(key).value_or(QString()));
    if (!operations)
        return false;
    // Removes every match: accounts A, B, A with A removed leave B.
    operations->removeIf([&](const PendingRelayOperation& operation) { return operation.accountID == accountID; });
    return defaults.set(key, encode(*operations)).has_value();
}

} // namespace velmora::velmora_pending_relay_operations
