#pragma once

// Writes records straight to bytes, without building their tree first. A record takes part by
// listing its members once, in a member function template that takes the encoder:
//     template <class Encoder> void encodeMembers(Encoder& e) const { e.put("id", id)...; }
// whose toJson runs it with a json::ObjectEncoder and whose
//     void writeJson(json::DirectWriter&, const json::CodingUserInfo&) const;
// runs it with a json::DirectObjectEncoder (see writeDirectObject), so both give the same value.
// Types that do not take part are encoded to their tree and that tree is written, which gives the
// same bytes too, only slower.

#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <boost/json/value.hpp>

#include <QByteArrayView>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::json {

// A value noted while writing, with the dotted path of the member that holds it.
struct WrittenObservation {
    std::string path;
    boost::json::value value;
};

// Calls `found` for every integer "generatedAtEpochSeconds" and "observedAtEpochSeconds" member
// at any depth inside `value`, in the tree's order, with its dotted path: `path` (the path of
// `value`) followed by the keys and indices down to it. `path` grows and shrinks back in place.
void forEachObservation(const boost::json::value& value, std::string& path,
                        const std::function<void(const std::string& path, const boost::json::value& value)>& found);

// A member's key as a member list gives it. A literal key is looked over when the program is
// compiled (whether any byte of it needs an escape, and its first bytes for putting members in
// key order); any other key when it is written.
class DirectKey {
public:
    template <std::size_t N>
    consteval DirectKey(const char (&text)[N]) : m_text(text, N - 1), m_known(true)
    {
        for (std::size_t i = 0; i + 1 < N; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c < 0x20 || c == '"' || c == '\\')
                m_plain = false;
            if (c == '/')
                m_slash = true;
        }
        if (N - 1 > kLongestPlain)
            m_plain = false;
        for (std::size_t i = 0; i < 8; ++i)
            m_prefix = m_prefix << 8 | (i + 1 < N ? static_cast<unsigned char>(text[i]) : 0u);
    }
    DirectKey(std::string_view text) : m_text(text) {}

    std::string_view text() const { return m_text; }
    // Looked over when compiled.
    bool known() const { return m_known; }
    // Written as it stands (for a known key), given whether slashes are escaped.
    bool plain(bool escapeSlash) const { return m_plain && !(m_slash && escapeSlash); }
    // The first eight bytes as a big-endian number, zeros past the end (for a known key).
    std::uint64_t prefix() const { return m_prefix; }

    // Longer keys are always written the long way.
    static constexpr std::size_t kLongestPlain = 64;

private:
    std::string_view m_text;
    bool m_known = false;
    bool m_plain = true;
    bool m_slash = false;
    std::uint64_t m_prefix = 0;
};

// Compact output of one value, as write() would give it for the value's tree with the same
// options: with `sortedKeys` the members of each object are put in the byte order of their keys
// when the object ends (of two members with one key the later one counts, as in the tree).
class DirectWriter {
public:
    explicit DirectWriter(const WriteOptions& options = {});
    ~DirectWriter();
    DirectWriter(const DirectWriter&) = delete;
    DirectWriter& operator=(const DirectWriter&) = delete;

    // An object whose members come in the order they are to stand, even when keys are sorted
    // (its members may then also be written whole, see writtenMembers).
    enum class MemberOrder { sortedWhenAsked, asWritten };
    void beginObject(MemberOrder order = MemberOrder::sortedWhenAsked);
    void endObject();
    void beginArray();
    void endArray();
    // Starts the next member of the innermost object: its separator, key and colon. Its value
    // follows.
    void key(const DirectKey& key);
    // Members already written whole (key, colon and value; several separated by commas) by a
    // writer with the same options, copied as they are, into an object written in order.
    void writtenMembers(QByteArrayView members);

    void null();
    void boolean(bool value);
    void integer(std::int64_t value);
    void unsignedInteger(std::uint64_t value);
    void number(double value);
    void text(QStringView text);
    // A value given as a tree, written as write() writes it.
    void tree(const boost::json::value& value);

    // Object members with these keys are left out, at any depth (the keys must outlive the use).
    void setOmittedKeys(std::span<const std::string_view> keys);
    // Object members left out: those with `rootKeys` among the root object's own members, and
    // those with `nestedKeys` at any depth inside the root members whose keys are in
    // `withinRootMembers` (the keys must outlive the use).
    struct Omissions {
        std::span<const std::string_view> rootKeys;
        std::span<const std::string_view> withinRootMembers;
        std::span<const std::string_view> nestedKeys;
    };
    void setOmissions(const Omissions& omissions);
    // Whether a member with `key` in the innermost object is left out.
    bool omits(std::string_view key) const
    {
        for (const std::string_view omitted : m_omittedKeys) {
            if (omitted == key)
                return true;
        }
        return false;
    }

    // The integer values at "generatedAtEpochSeconds" and "observedAtEpochSeconds" members at
    // any depth inside the root members with these keys are noted with their dotted paths
    // ("usage.windows.0.generatedAtEpochSeconds"), in writing order.
    void setObservedRootKeys(std::span<const std::string_view> keys);
    using Observation = WrittenObservation;
    const std::vector<Observation>& observations() const;
    std::vector<Observation> takeObservations();

    // Where each member of the root object stands in the bytes, in their order (each from its
    // key to the end of its value); set when the root object ends.
    struct WrittenMember {
        std::string key;
        qsizetype begin = 0;
        qsizetype end = 0;
    };
    const std::vector<WrittenMember>& rootMembers() const;

    void reserve(qsizetype total);
    qsizetype size() const;
    // The bytes; fails when a number was not finite.
    Expected<QByteArray> finish();

    struct State;

private:
    // The keys left out of the innermost object.
    void updateOmittedKeys();

    std::unique_ptr<State> m_state;
    std::span<const std::string_view> m_omittedKeys;
};

// Appends `written`, one value as this layer writes it compactly (write(), ObjectWriter,
// DirectWriter), without the object members whose keys are in `omittedKeys`, at any depth: the
// bytes writing the value with those keys omitted gives. The keys must be ones that are written
// without escapes.
void appendWithoutMembers(QByteArray& out, QByteArrayView written, std::span<const std::string_view> omittedKeys);

// The member sink a record's member list writes to when written directly. Mirrors
// json::ObjectEncoder: put, putIfPresent and putValue.
class DirectObjectEncoder;

template <class T>
void writeDirect(DirectWriter& writer, const T& value, const CodingUserInfo& userInfo);

class DirectObjectEncoder {
public:
    DirectObjectEncoder(DirectWriter& writer, const CodingUserInfo& userInfo) : m_writer(writer), m_userInfo(userInfo) {}

    template <class T>
    DirectObjectEncoder& put(const DirectKey& key, const T& value)
    {
        if (m_writer.omits(key.text()))
            return *this;
        m_writer.key(key);
        writeDirect(m_writer, value, m_userInfo);
        return *this;
    }
    template <class T>
    DirectObjectEncoder& putIfPresent(const DirectKey& key, const std::optional<T>& value)
    {
        if (value)
            put(key, *value);
        return *this;
    }
    DirectObjectEncoder& putValue(const DirectKey& key, const boost::json::value& value)
    {
        if (m_writer.omits(key.text()))
            return *this;
        m_writer.key(key);
        m_writer.tree(value);
        return *this;
    }

    const CodingUserInfo& userInfo() const { return m_userInfo; }
    DirectWriter& writer() const { return m_writer; }

private:
    DirectWriter& m_writer;
    const CodingUserInfo& m_userInfo;
};

// Writes one object from a member list (a callable taking the encoder).
template <class Members>
void writeDirectObject(DirectWriter& writer, const CodingUserInfo& userInfo, Members&& members)
{
    writer.beginObject();
    DirectObjectEncoder encoder(writer, userInfo);
    members(encoder);
    writer.endObject();
}

template <class T>
concept DirectRecord = requires(const T& t, DirectWriter& w, const CodingUserInfo& info) {
    { t.writeJson(w, info) };
    // Only when the record is coded the standard way (not by a coding of its own).
    JsonCoding<T>::kCodesRecord;
};

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<QList<T>> : std::true_type {};
template <class T>
struct IsList<std::vector<T>> : std::true_type {};
template <class T>
struct IsTextMap : std::false_type {};
template <class T>
struct IsTextMap<QMap<QString, T>> : std::true_type {};
} // namespace detail

// One value written as JsonCoding<T>::encode's tree would be written.
template <class T>
void writeDirect(DirectWriter& writer, const T& value, const CodingUserInfo& userInfo)
{
    if constexpr (std::is_same_v<T, bool>) {
        writer.boolean(value);
    } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, int>) {
        writer.integer(std::int64_t(value));
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        writer.unsignedInteger(value);
    } else if constexpr (std::is_same_v<T, double>) {
        writer.number(value);
    } else if constexpr (std::is_same_v<T, QString>) {
        writer.text(value);
    } else if constexpr (std::is_same_v<T, boost::json::value>) {
        writer.tree(value);
    } else if constexpr (DirectRecord<T>) {
        value.writeJson(writer, userInfo);
    } else if constexpr (RawValueEnum<T> && requires { JsonCoding<T>::kWritesRawValue; }) {
        writer.text(rawValue(value));
    } else if constexpr (detail::IsOptional<T>::value && requires { JsonCoding<T>::kCodesOptional; }) {
        if (value)
            writeDirect(writer, *value, userInfo);
        else
            writer.null();
    } else if constexpr (detail::IsList<T>::value && requires { JsonCoding<T>::kCodesList; }) {
        writer.beginArray();
        for (const auto& element : value)
            writeDirect(writer, element, userInfo);
        writer.endArray();
    } else if constexpr (detail::IsTextMap<T>::value && requires { JsonCoding<T>::kCodesTextMap; }) {
        writer.beginObject();
        for (auto it = value.cbegin(); it != value.cend(); ++it) {
            const QByteArray key = it.key().toUtf8();
            const std::string_view name(key.constData(), std::size_t(key.size()));
            if (writer.omits(name))
                continue;
            writer.key(name);
            writeDirect(writer, it.value(), userInfo);
        }
        writer.endObject();
    } else {
        writer.tree(JsonCoding<T>::encode(value, userInfo));
    }
}

} // namespace velmora::json
