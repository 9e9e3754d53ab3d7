#pragma once

// Decoding and encoding of records over Boost.JSON trees.
//
// A record `R` takes part by providing
//     static R fromJson(const json::Decoder&);            // throws json::DecodingError
//     boost::json::value toJson(const json::CodingUserInfo&) const;
// and an enumeration `E` with text raw values by providing, in its own namespace,
//     QString rawValue(E);
//     std::optional<E> fromRawValue(std::type_identity<E>, QStringView);
// Optionals, lists and text-keyed maps of such types are then coded too. Decoding failures carry
// the coding path of the offending value ("roster[2].provider") and a short message.

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/json.h"

#include <boost/json/value.hpp>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <concepts>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace velmora::json {

// Where a value sits inside a document: member names and array indexes from the root.
class CodingPath {
public:
    using Element = std::variant<std::string, std::size_t>;

    CodingPath() = default;
    CodingPath appending(std::string_view key) const;
    CodingPath appending(std::size_t index) const;
    // From the root.
    std::vector<Element> elements() const;
    bool isEmpty() const { return !m_last; }
    // "a.b[2].c"; the root is the empty text.
    QString toString() const;

private:
    // Paths share their beginnings: a path one element longer is that element and the shorter
    // path, which every value being decoded below it shares.
    struct Node {
        std::shared_ptr<const Node> parent;
        Element element;
    };
    std::shared_ptr<const Node> m_last;
};

class DecodingError : public std::exception {
public:
    enum class Kind {
        typeMismatch,  // a value of another JSON type
        valueNotFound, // null where a value is required
        keyNotFound,   // a required member is missing
        dataCorrupted, // the value is of the right type but not acceptable, or the text is no JSON
    };

    DecodingError(Kind kind, CodingPath path, QString message);

    Kind kind() const { return m_kind; }
    const CodingPath& codingPath() const { return m_path; }
    QString path() const { return m_path.toString(); }
    QString message() const { return m_message; }
    // "path: message", or the message alone at the root.
    QString description() const;
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    Kind m_kind;
    CodingPath m_path;
    QString m_message;
    std::string m_what;
};

// Options passed down through a whole coding run (the coding user-info of a decoder or encoder).
class CodingUserInfo {
public:
    CodingUserInfo() = default;
    CodingUserInfo& set(const QString& key, const QVariant& value)
    {
        m_values.insert(key, value);
        return *this;
    }
    QVariant value(const QString& key) const { return m_values.value(key); }
    // True only when the key holds a Boolean true.
    bool flag(const QString& key) const
    {
        const QVariant v = m_values.value(key);
        return v.typeId() == QMetaType::Bool && v.toBool();
    }
    // Where the encoders allocate the trees they build (the default heap unless set).
    const boost::json::storage_ptr& storage() const { return m_storage; }
    CodingUserInfo& setStorage(boost::json::storage_ptr storage)
    {
        m_storage = std::move(storage);
        return *this;
    }

private:
    QHash<QString, QVariant> m_values;
    boost::json::storage_ptr m_storage;
};

template <class T, class Enable = void>
struct JsonCoding;

class KeyedDecoder;
class UnkeyedDecoder;

// A value inside a document being decoded.
class Decoder {
public:
    explicit Decoder(const boost::json::value& value, const CodingUserInfo* userInfo = nullptr,
                     CodingPath path = {});

    const boost::json::value& raw() const { return *m_value; }
    const CodingPath& codingPath() const { return m_path; }
    const CodingUserInfo& userInfo() const;
    bool isNull() const { return m_value->is_null(); }

    bool boolean() const;
    // Integers accept JSON integers and floating-point numbers with no fraction, in range.
    std::int64_t int64() const;
    std::uint64_t uint64() const;
    int int32() const;
    // Any JSON number.
    double number() const;
    QString string() const;
    KeyedDecoder object() const;
    UnkeyedDecoder array() const;

    template <class T>
    T decode() const { return JsonCoding<T>::decode(*this); }

    [[noreturn]] void failCorrupted(const QString& message) const;
    [[noreturn]] void failTypeMismatch(const char* expected) const;

private:
    const boost::json::value* m_value;
    const CodingUserInfo* m_userInfo;
    CodingPath m_path;
};

// An object being decoded.
class KeyedDecoder {
public:
    KeyedDecoder(const boost::json::object& object, const CodingUserInfo* userInfo, CodingPath path);

    // The member is present (it may be null).
    bool contains(std::string_view key) const;
    // The member is present and not null.
    bool hasValue(std::string_view key) const;
    std::vector<std::string> keys() const;
    const CodingPath& codingPath() const { return m_path; }
    const CodingUserInfo& userInfo() const;
    const boost::json::object& raw() const { return *m_object; }

    // The member's decoder; a missing member fails with keyNotFound.
    Decoder at(std::string_view key) const;

    // A missing member fails with keyNotFound, a null one with valueNotFound.
    template <class T>
    T required(std::string_view key) const
    {
        const Decoder d = at(key);
        if (d.isNull())
            failValueNotFound(key);
        return d.decode<T>();
    }

    // A missing or null member gives nothing; a present value of the wrong type fails.
    template <class T>
    std::optional<T> optional(std::string_view key) const
    {
        const boost::json::value* v = find(key);
        if (!v || v->is_null())
            return std::nullopt;
        return Decoder(*v, m_userInfo, m_path.appending(key)).decode<T>();
    }

    // Like optional(), but a missing or null member gives the fallback.
    template <class T>
    T valueOr(std::string_view key, T fallback) const
    {
        auto v = optional<T>(key);
        return v ? std::move(*v) : std::move(fallback);
    }

    [[noreturn]] void failCorrupted(std::string_view key, const QString& message) const;
    [[noreturn]] void failValueNotFound(std::string_view key) const;

private:
    const boost::json::value* find(std::string_view key) const;

    const boost::json::object* m_object;
    const CodingUserInfo* m_userInfo;
    CodingPath m_path;
};

// An array being decoded.
class UnkeyedDecoder {
public:
    UnkeyedDecoder(const boost::json::array& array, const CodingUserInfo* userInfo, CodingPath path);

    std::size_t size() const;
    Decoder at(std::size_t index) const;
    const CodingPath& codingPath() const { return m_path; }

    template <class T>
    std::vector<T> decodeAll() const
    {
        std::vector<T> out;
        out.reserve(size());
        for (std::size_t i = 0; i < size(); ++i)
            out.push_back(at(i).decode<T>());
        return out;
    }

private:
    const boost::json::array* m_array;
    const CodingUserInfo* m_userInfo;
    CodingPath m_path;
};

// Builds an object member by member, in the order written.
class ObjectEncoder {
public:
    explicit ObjectEncoder(const CodingUserInfo& userInfo);

    template <class T>
    ObjectEncoder& put(std::string_view key, const T& value)
    {
        putValue(key, JsonCoding<T>::encode(value, m_userInfo));
        return *this;
    }
    // Leaves an absent optional out (absent values are never written as null).
    template <class T>
    ObjectEncoder& putIfPresent(std::string_view key, const std::optional<T>& value)
    {
        if (value)
            put(key, *value);
        return *this;
    }
    ObjectEncoder& putValue(std::string_view key, boost::json::value value);

    const CodingUserInfo& userInfo() const { return m_userInfo; }
    boost::json::value take();

private:
    const CodingUserInfo& m_userInfo;
    boost::json::object m_object;
};

boost::json::value makeString(const QString& text, boost::json::storage_ptr storage = {});

// ---- coding of the basic types ----

template <class T>
concept JsonRecord = requires(const T& t, const Decoder& d, const CodingUserInfo& info) {
    { T::fromJson(d) } -> std::same_as<T>;
    { t.toJson(info) } -> std::convertible_to<boost::json::value>;
};

template <class E>
concept RawValueEnum = std::is_enum_v<E> && requires(E e, QStringView text) {
    { rawValue(e) } -> std::convertible_to<QString>;
    { fromRawValue(std::type_identity<E>{}, text) } -> std::same_as<std::optional<E>>;
};

// The markers (kCodesRecord and the like) tell the direct writer (json_direct_writer.h) that a
// type is coded the standard way, so that it may write the value without its tree.
template <JsonRecord T>
struct JsonCoding<T> {
    static constexpr bool kCodesRecord = true;
    static T decode(const Decoder& d) { return T::fromJson(d); }
    static boost::json::value encode(const T& v, const CodingUserInfo& info) { return v.toJson(info); }
};

template <RawValueEnum E>
struct JsonCoding<E> {
    static constexpr bool kWritesRawValue = true;
    static E decode(const Decoder& d)
    {
        const QString text = d.string();
        if (auto e = fromRawValue(std::type_identity<E>{}, text))
            return *e;
        d.failCorrupted(QStringLiteral("Cannot initialize from invalid String value %1").arg(text));
    }
    static boost::json::value encode(E v, const CodingUserInfo& info) { return makeString(rawValue(v), info.storage()); }
};

template <>
struct JsonCoding<bool> {
    static bool decode(const Decoder& d) { return d.boolean(); }
    static boost::json::value encode(bool v, const CodingUserInfo&) { return boost::json::value(v); }
};

template <>
struct JsonCoding<std::int64_t> {
    static std::int64_t decode(const Decoder& d) { return d.int64(); }
    static boost::json::value encode(std::int64_t v, const CodingUserInfo&) { return boost::json::value(v); }
};

template <>
struct JsonCoding<int> {
    static int decode(const Decoder& d) { return d.int32(); }
    static boost::json::value encode(int v, const CodingUserInfo&) { return boost::json::value(std::int64_t(v)); }
};

template <>
struct JsonCoding<std::uint64_t> {
    static std::uint64_t decode(const Decoder& d) { return d.uint64(); }
    static boost::json::value encode(std::uint64_t v, const CodingUserInfo&) { return boost::json::value(v); }
};

template <>
struct JsonCoding<double> {
    static double decode(const Decoder& d) { return d.number(); }
    static boost::json::value encode(double v, const CodingUserInfo&) { return boost::json::value(v); }
};

template <>
struct JsonCoding<QString> {
    static QString decode(const Decoder& d) { return d.string(); }
    static boost::json::value encode(const QString& v, const CodingUserInfo& info) { return makeString(v, info.storage()); }
};

// A JSON value kept as it is (written back unchanged).
template <>
struct JsonCoding<boost::json::value> {
    static boost::json::value decode(const Decoder& d) { return d.raw(); }
    static boost::json::value encode(const boost::json::value& v, const CodingUserInfo&) { return v; }
};

template <class T>
struct JsonCoding<std::optional<T>> {
    static constexpr bool kCodesOptional = true;
    static std::optional<T> decode(const Decoder& d)
    {
        if (d.isNull())
            return std::nullopt;
        return d.decode<T>();
    }
    static boost::json::value encode(const std::optional<T>& v, const CodingUserInfo& info)
    {
        return v ? JsonCoding<T>::encode(*v, info) : boost::json::value(nullptr);
    }
};

template <class T>
struct JsonCoding<std::vector<T>> {
    static constexpr bool kCodesList = true;
    static std::vector<T> decode(const Decoder& d) { return d.array().template decodeAll<T>(); }
    static boost::json::value encode(const std::vector<T>& v, const CodingUserInfo& info)
    {
        boost::json::array a(info.storage());
        a.reserve(v.size());
        for (const auto& e : v)
            a.push_back(JsonCoding<T>::encode(e, info));
        return a;
    }
};

template <class T>
struct JsonCoding<QList<T>> {
    static constexpr bool kCodesList = true;
    static QList<T> decode(const Decoder& d)
    {
        const UnkeyedDecoder a = d.array();
        QList<T> out;
        out.reserve(qsizetype(a.size()));
        for (std::size_t i = 0; i < a.size(); ++i)
            out.push_back(a.at(i).decode<T>());
        return out;
    }
    static boost::json::value encode(const QList<T>& v, const CodingUserInfo& info)
    {
        boost::json::array a(info.storage());
        a.reserve(std::size_t(v.size()));
        for (const auto& e : v)
            a.push_back(JsonCoding<T>::encode(e, info));
        return a;
    }
};

// A text-keyed map as a JSON object (members in key order).
template <class T>
struct JsonCoding<QMap<QString, T>> {
    static constexpr bool kCodesTextMap = true;
    static QMap<QString, T> decode(const Decoder& d)
    {
        const KeyedDecoder o = d.object();
        QMap<QString, T> out;
        for (const auto& key : o.keys())
            out.insert(QString::fromStdString(key), o.at(key).template decode<T>());
        return out;
    }
    static boost::json::value encode(const QMap<QString, T>& v, const CodingUserInfo& info)
    {
        boost::json::object o(info.storage());
        o.reserve(std::size_t(v.size()));
        for (auto it = v.cbegin(); it != v.cend(); ++it) {
            const QByteArray key = it.key().toUtf8();
            o.insert_or_assign(boost::json::string_view(key.constData(), std::size_t(key.size())),
                               JsonCoding<T>::encode(it.value(), info));
        }
        return o;
    }
};

// ---- whole documents ----

// A parse failure becomes a dataCorrupted error at the root.
DecodingError parseFailure(const ParseError& error);

template <class T>
Expected<T, DecodingError> decodeJson(QByteArrayView bytes, const CodingUserInfo& userInfo = {},
                                      const ParseOptions& options = {})
{
    auto parsed = parse(bytes, options);
    if (!parsed)
        return unexpected(parseFailure(parsed.error()));
    try {
        return Decoder(*parsed, &userInfo).decode<T>();
    } catch (const DecodingError& e) {
        return unexpected(e);
    }
}

template <class T>
Expected<T, DecodingError> decodeValue(const boost::json::value& value, const CodingUserInfo& userInfo = {})
{
    try {
        return Decoder(value, &userInfo).decode<T>();
    } catch (const DecodingError& e) {
        return unexpected(e);
    }
}

template <class T>
boost::json::value encodeValue(const T& value, const CodingUserInfo& userInfo = {})
{
    return JsonCoding<T>::encode(value, userInfo);
}

template <class T>
Expected<QByteArray> encodeJson(const T& value, const WriteOptions& options = {}, const CodingUserInfo& userInfo = {})
{
    return write(encodeValue(value, userInfo), options);
}

} // namespace velmora::json
