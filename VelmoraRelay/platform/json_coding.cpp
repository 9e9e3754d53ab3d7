#include "VelmoraRelay/platform/json_coding.h"

#include <boost/json.hpp>

#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmora::json {

namespace {

const CodingUserInfo& emptyUserInfo()
{
    static const CodingUserInfo empty;
    return empty;
}

const char* kindName(const boost::json::value& v)
{
    switch (v.kind()) {
    case boost::json::kind::null: return "null";
    case boost::json::kind::bool_: return "a Boolean";
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_: return "a number";
    case boost::json::kind::string: return "a string";
    case boost::json::kind::array: return "an array";
    case boost::json::kind::object: return "an object";
    }
    return "a value";
}

std::string_view toView(boost::json::string_view s) { return {s.data(), s.size()}; }

// UTF-8 to text keeping a leading U+FEFF (QString::fromUtf8 drops it, so such a string would not
// read back as it was written).
QString textFromUtf8(const char* data, std::size_t size)
{
    if (size < 3 || std::memcmp(data, "\xEF\xBB\xBF", 3) != 0)
        return QString::fromUtf8(data, qsizetype(size));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(data, qsizetype(size)));
}

} // namespace

CodingPath CodingPath::appending(std::string_view key) const
{
    CodingPath p;
    p.m_last = std::make_shared<const Node>(Node{m_last, Element(std::in_place_type<std::string>, key)});
    return p;
}

CodingPath CodingPath::appending(std::size_t index) const
{
    CodingPath p;
    p.m_last = std::make_shared<const Node>(Node{m_last, Element(index)});
    return p;
}

std::vector<CodingPath::Element> CodingPath::elements() const
{
    std::vector<Element> out;
    for (const Node* node = m_last.get(); node; node = node->parent.get())
        out.push_back(node->element);
    std::reverse(out.begin(), out.end());
    return out;
}

QString CodingPath::toString() const
{
    QString out;
    for (const auto& element : elements()) {
        if (const auto* key = std::get_if<std::string>(&element)) {
            if (!out.isEmpty())
                out += QLatin1Char('.');
            out += QString::fromStdString(*key);
        } else {
            out += QStringLiteral("[%1]").arg(std::get<std::size_t>(element));
        }
    }
    return out;
}

DecodingError::DecodingError(Kind kind, CodingPath path, QString message)
    : m_kind(kind), m_path(std::move(path)), m_message(std::move(message))
{
    m_what = description().toStdString();
}

QString DecodingError::description() const
{
    const QString p = m_path.toString();
    return p.isEmpty() ? m_message : p + QStringLiteral(": ") + m_message;
}

Decoder::Decoder(const boost::json::value& value, const CodingUserInfo* userInfo, CodingPath path)
    : m_value(&value), m_userInfo(userInfo), m_path(std::move(path))
{
}

const CodingUserInfo& Decoder::userInfo() const { return m_userInfo ? *m_userInfo : emptyUserInfo(); }

void Decoder::failCorrupted(const QString& message) const
{
    throw DecodingError(DecodingError::Kind::dataCorrupted, m_path, message);
}

void Decoder::failTypeMismatch(const char* expected) const
{
    if (m_value->is_null())
        throw DecodingError(DecodingError::Kind::valueNotFound, m_path,
                            QStringLiteral("Expected %1 but found null instead.").arg(QLatin1String(expected)));
    throw DecodingError(DecodingError::Kind::typeMismatch, m_path,
                        QStringLiteral("Expected %1 but found %2 instead.")
                            .arg(QLatin1String(expected), QLatin1String(kindName(*m_value))));
}

bool Decoder::boolean() const
{
    if (!m_value->is_bool())
        failTypeMismatch("a Boolean");
    return m_value->get_bool();
}

std::int64_t Decoder::int64() const
{
    switch (m_value->kind()) {
    case boost::json::kind::int64: return m_value->get_int64();
    case boost::json::kind::uint64: {
        const std::uint64_t u = m_value->get_uint64();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            failCorrupted(QStringLiteral("Number %1 does not fit in a 64-bit signed integer.").arg(u));
        return std::int64_t(u);
    }
    case boost::json::kind::double_: {
        const double d = m_value->get_double();
        // 2^63 is exactly representable; every double below it in magnitude with no fraction fits.
        if (std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            failCorrupted(QStringLiteral("Number %1 is not a 64-bit signed integer.").arg(d));
        return std::int64_t(d);
    }
    default: failTypeMismatch("an integer");
    }
}

std::uint64_t Decoder::uint64() const
{
    switch (m_value->kind()) {
    case boost::json::kind::uint64: return m_value->get_uint64();
    case boost::json::kind::int64: {
        const std::int64_t i = m_value->get_int64();
        if (i < 0)
            failCorrupted(QStringLiteral("Number %1 is negative.").arg(i));
        return std::uint64_t(i);
    }
    case boost::json::kind::double_: {
        const double d = m_value->get_double();
        if (std::trunc(d) != d || d < 0 || d >= 18446744073709551616.0)
            failCorrupted(QStringLiteral("Number %1 is not a 64-bit unsigned integer.").arg(d));
        return std::uint64_t(d);
    }
    default: failTypeMismatch("an integer");
    }
}

int Decoder::int32() const
{
    const std::int64_t v = int64();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        failCorrupted(QStringLiteral("Number %1 does not fit in a 32-bit integer.").arg(v));
    return int(v);
}

double Decoder::number() const
{
    switch (m_value->kind()) {
    case boost::json::kind::double_: return m_value->get_double();
    case boost::json::kind::int64: return double(m_value->get_int64());
    case boost::json::kind::uint64: return double(m_value->get_uint64());
    default: failTypeMismatch("a number");
    }
}

QString Decoder::string() const
{
    if (!m_value->is_string())
        failTypeMismatch("a string");
    const auto& s = m_value->get_string();
    return textFromUtf8(s.data(), s.size());
}

KeyedDecoder Decoder::object() const
{
    if (!m_value->is_object())
        failTypeMismatch("an object");
    return KeyedDecoder(m_value->get_object(), m_userInfo, m_path);
}

UnkeyedDecoder Decoder::array() const
{
    if (!m_value->is_array())
        failTypeMismatch("an array");
    return UnkeyedDecoder(m_value->get_array(), m_userInfo, m_path);
}

KeyedDecoder::KeyedDecoder(const boost::json::object& object, const CodingUserInfo* userInfo, CodingPath path)
    : m_object(&object), m_userInfo(userInfo), m_path(std::move(path))
{
}

const CodingUserInfo& KeyedDecoder::userInfo() const { return m_userInfo ? *m_userInfo : emptyUserInfo(); }

const boost::json::value* KeyedDecoder::find(std::string_view key) const
{
    return m_object->if_contains(boost::json::string_view(key.data(), key.size()));
}

bool KeyedDecoder::contains(std::string_view key) const { return find(key) != nullptr; }

bool KeyedDecoder::hasValue(std::string_view key) const
{
    const auto* v = find(key);
    return v && !v->is_null();
}

std::vector<std::string> KeyedDecoder::keys() const
{
    std::vector<std::string> out;
    out.reserve(m_object->size());
    for (const auto& member : *m_object)
        out.emplace_back(toView(member.key()));
    return out;
}

Decoder KeyedDecoder::at(std::string_view key) const
{
    const auto* v = find(key);
    if (!v)
        throw DecodingError(DecodingError::Kind::keyNotFound, m_path.appending(key),
                            QStringLiteral("No value associated with key \"%1\".")
                                .arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    return Decoder(*v, m_userInfo, m_path.appending(key));
}

void KeyedDecoder::failCorrupted(std::string_view key, const QString& message) const
{
    throw DecodingError(DecodingError::Kind::dataCorrupted, m_path.appending(key), message);
}

void KeyedDecoder::failValueNotFound(std::string_view key) const
{
    throw DecodingError(DecodingError::Kind::valueNotFound, m_path.appending(key),
                        QStringLiteral("Expected a value but found null instead."));
}

UnkeyedDecoder::UnkeyedDecoder(const boost::json::array& array, const CodingUserInfo* userInfo, CodingPath path)
    : m_array(&array), m_userInfo(userInfo), m_path(std::move(path))
{
}

std::size_t UnkeyedDecoder::size() const { return m_array->size(); }

Decoder UnkeyedDecoder::at(std::size_t index) const
{
    if (index >= m_array->size())
        throw DecodingError(DecodingError::Kind::valueNotFound, m_path.appending(index),
                            QStringLiteral("Unkeyed container is at end."));
    return Decoder((*m_array)[index], m_userInfo, m_path.appending(index));
}

// Most records have a handful of members: room for them from the start spares the object's
// growth steps, each of which moves its members to a larger table.
ObjectEncoder::ObjectEncoder(const CodingUserInfo& userInfo) : m_userInfo(userInfo), m_object(userInfo.storage())
{
    m_object.reserve(8);
}

ObjectEncoder& ObjectEncoder::putValue(std::string_view key, boost::json::value value)
{
    m_object.insert_or_assign(boost::json::string_view(key.data(), key.size()), std::move(value));
    return *this;
}

boost::json::value ObjectEncoder::take() { return boost::json::value(std::move(m_object)); }

boost::json::value makeString(const QString& text, boost::json::storage_ptr storage)
{
    // Most texts are ASCII: those are narrowed straight into the JSON string, without an
    // intermediate UTF-8 array.
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const std::size_t size = std::size_t(text.size());
    boost::json::string out(std::move(storage));
    out.resize(size);
    char* bytes = out.data();
    for (std::size_t i = 0; i < size; ++i) {
        if (units[i] >= 0x80) {
            const QByteArray utf8 = text.toUtf8();
            out.assign(boost::json::string_view(utf8.constData(), std::size_t(utf8.size())));
            return boost::json::value(std::move(out));
        }
        bytes[i] = char(units[i]);
    }
    return boost::json::value(std::move(out));
}

DecodingError parseFailure(const ParseError& error)
{
    return DecodingError(DecodingError::Kind::dataCorrupted, {},
                         QStringLiteral("The given data was not valid JSON: %1 (at byte %2).")
                             .arg(error.message)
                             .arg(error.offset));
}

} // namespace velmora::json
