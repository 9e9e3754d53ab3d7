#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_direct_writer.h"
#include "VelmoraRelay/platform/json_object_writer.h"
#include "VelmoraRelay/platform/json_transient_parse.h"

#include <boost/json.hpp>
#include <boost/json/basic_parser_impl.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora::json {

namespace {

// Builds the tree like Boost's own parser, except that floating-point numbers are read again from
// their text with std::from_chars, which is exact, so that written values read back bit for bit.
struct ExactHandler {
    static constexpr std::size_t max_object_size = boost::json::object::max_size();
    static constexpr std::size_t max_array_size = boost::json::array::max_size();
    static constexpr std::size_t max_key_size = boost::json::string::max_size();
    static constexpr std::size_t max_string_size = boost::json::string::max_size();

    boost::json::value_stack st;
    std::string number;
    // With refuseDuplicateKeys: the keys of every object being read. An object's first keys are
    // looked through in a list shared by all open objects (innermost last), which costs no
    // allocation for short keys; one with more keys than that moves them into a hash set of its own,
    // so that an object of many keys costs no more per key than the set alone.
    static constexpr std::size_t kListedKeys = 16;
    struct OpenObject {
        std::size_t firstListed = 0;
        std::unique_ptr<std::unordered_set<std::string>> hashed;
    };
    bool refuseDuplicateKeys = false;
    std::vector<OpenObject> openObjects;
    std::vector<std::string> listedKeys;
    std::string key;
    std::optional<std::string> duplicateKey;

    bool on_document_begin(boost::json::error_code&) { return true; }
    bool on_document_end(boost::json::error_code&) { return true; }
    bool on_object_begin(boost::json::error_code&)
    {
        if (refuseDuplicateKeys)
            openObjects.push_back({listedKeys.size(), nullptr});
        return true;
    }
    bool on_object_end(std::size_t n, boost::json::error_code&)
    {
        if (refuseDuplicateKeys) {
            listedKeys.resize(openObjects.back().firstListed);
            openObjects.pop_back();
        }
        st.push_object(n);
        return true;
    }
    bool noteKey(boost::json::string_view last, boost::json::error_code& ec)
    {
        key.append(last.data(), last.size());
        OpenObject& object = openObjects.back();
        bool fresh = true;
        if (object.hashed) {
            fresh = object.hashed->insert(key).second;
        } else {
            fresh = std::find(listedKeys.begin() + std::ptrdiff_t(object.firstListed), listedKeys.end(), key)
                == listedKeys.end();
            if (fresh && listedKeys.size() - object.firstListed < kListedKeys) {
                listedKeys.push_back(key);
            } else if (fresh) {
                object.hashed = std::make_unique<std::unordered_set<std::string>>();
                for (auto it = listedKeys.begin() + std::ptrdiff_t(object.firstListed); it != listedKeys.end(); ++it)
                    object.hashed->insert(std::move(*it));
                listedKeys.resize(object.firstListed);
                object.hashed->insert(key);
            }
        }
        if (!fresh) {
            duplicateKey = key;
            ec = boost::json::error::syntax;
        }
        key.clear();
        return fresh;
    }
    bool on_array_begin(boost::json::error_code&) { return true; }
    bool on_array_end(std::size_t n, boost::json::error_code&) { st.push_array(n); return true; }
    bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code&)
    {
        if (refuseDuplicateKeys)
            key.append(s.data(), s.size());
        st.push_chars(s);
        return true;
    }
    bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code& ec)
    {
        if (refuseDuplicateKeys && !noteKey(s, ec))
            return false;
        st.push_key(s);
        return true;
    }
    bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code&) { st.push_chars(s); return true; }
    bool on_string(boost::json::string_view s, std::size_t, boost::json::error_code&) { st.push_string(s); return true; }
    bool on_number_part(boost::json::string_view s, boost::json::error_code&) { number.append(s.data(), s.size()); return true; }
    bool on_int64(std::int64_t i, boost::json::string_view, boost::json::error_code&) { number.clear(); st.push_int64(i); return true; }
    bool on_uint64(std::uint64_t u, boost::json::string_view, boost::json::error_code&) { number.clear(); st.push_uint64(u); return true; }
    bool on_double(double d, boost::json::string_view s, boost::json::error_code& ec)
    {
        number.append(s.data(), s.size());
        double exact = 0;
        auto result = std::from_chars(number.data(), number.data() + number.size(), exact);
        if (result.ec == std::errc() && result.ptr == number.data() + number.size())
            d = exact;
        number.clear();
        if (!std::isfinite(d)) {
            // A number too large for a double would come back as infinity, which no writer can write.
            ec = boost::json::error::exponent_overflow;
            return false;
        }
        st.push_double(d);
        return true;
    }
    bool on_bool(bool b, boost::json::error_code&) { st.push_bool(b); return true; }
    bool on_null(boost::json::error_code&) { st.push_null(); return true; }
    bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
    bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }
};

bool isFragment(const boost::json::value& v)
{
    return !v.is_object() && !v.is_array();
}

// The writer's output: the bytes go straight into the QByteArray that is returned, which grows
// by doubling and is cut to its length at the end (no final copy).
class Output {
public:
    void push_back(char c)
    {
        reserve(1);
        m_bytes.data()[m_used++] = c;
    }
    void append(const char* data, std::size_t count)
    {
        reserve(qsizetype(count));
        std::memcpy(m_bytes.data() + m_used, data, count);
        m_used += qsizetype(count);
    }
    template <std::size_t N>
    void append(const char (&literal)[N])
    {
        append(literal, N - 1);
    }
    void append(const char* begin, const char* end) { append(begin, std::size_t(end - begin)); }
    void append(std::size_t count, char c)
    {
        reserve(qsizetype(count));
        std::memset(m_bytes.data() + m_used, c, count);
        m_used += qsizetype(count);
    }
    qsizetype size() const { return m_used; }
    const char* data() const { return m_bytes.constData(); }
    // Room for `count` more bytes, taken as written: the caller fills all of them.
    char* extend(qsizetype count)
    {
        reserve(count);
        char* const at = m_bytes.data() + m_used;
        m_used += count;
        return at;
    }
    // Drops the bytes from `size` on.
    void truncate(qsizetype size) { m_used = std::min(m_used, size); }
    void reserveTotal(qsizetype total)
    {
        if (total > m_bytes.size())
            m_bytes.resize(total);
    }
    QByteArray take()
    {
        m_bytes.truncate(m_used);
        return std::move(m_bytes);
    }

private:
    void reserve(qsizetype more)
    {
        if (m_used + more > m_bytes.size())
            m_bytes.resize(std::max(m_used + more, std::max<qsizetype>(256, m_bytes.size() * 2)));
    }

    QByteArray m_bytes;
    qsizetype m_used = 0;
};

// Which bytes a string cannot hold as they are: '"', '\\' and the controls below U+0020 ('/' is
// decided by the options).
constexpr std::array<bool, 256> kNeedsEscape = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[std::size_t(c)] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}();

// Whether any of the eight bytes of `word` needs an escape: one below 0x20, a '"', a '\\', or a
// '/' when slashes are escaped. (A byte v - 1 with its top bit set where v had none marks a zero
// byte; the same with 0x20 in place of 1 marks a byte below 0x20. Bytes of 0x80 and above never
// count.)
bool wordNeedsEscape(std::uint64_t word, bool escapeSlash)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const auto zeroByte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    std::uint64_t found = ((word - kOnes * 0x20) & ~word & kHighs) | zeroByte(word ^ (kOnes * '"'))
                          | zeroByte(word ^ (kOnes * '\\'));
    if (escapeSlash)
        found |= zeroByte(word ^ (kOnes * '/'));
    return found != 0;
}

// The first `size` bytes (fewer than eight) at `bytes` as a little-endian number, zeros above
// them: two loads that overlap rather than one byte at a time.
std::uint64_t shortWord(const char* bytes, std::size_t size)
{
    if (size >= 4) {
        std::uint32_t low, high;
        std::memcpy(&low, bytes, 4);
        std::memcpy(&high, bytes + size - 4, 4);
        return std::uint64_t(low) | std::uint64_t(high) << (8 * (size - 4));
    }
    if (size >= 2) {
        std::uint16_t low, high;
        std::memcpy(&low, bytes, 2);
        std::memcpy(&high, bytes + size - 2, 2);
        return std::uint64_t(low) | std::uint64_t(high) << (8 * (size - 2));
    }
    return size == 1 ? std::uint64_t(static_cast<unsigned char>(bytes[0])) : 0;
}

// The first eight bytes of `bytes` as a little-endian number, zeros past its end.
std::uint64_t headWord(std::string_view bytes)
{
    if (bytes.size() < 8)
        return shortWord(bytes.data(), bytes.size());
    std::uint64_t word;
    std::memcpy(&word, bytes.data(), sizeof word);
    return word;
}

// `head` (the headWord of fewer than eight bytes) with letters in place of the bytes past the
// end, so that only the bytes themselves can need an escape.
std::uint64_t paddedWord(std::uint64_t head, std::size_t size)
{
    return size == 0 ? 0x6161616161616161ULL : head | (0x6161616161616161ULL << (8 * size));
}

// Copies `size` bytes; the short runs members mostly are without a call.
inline void copyBytes(char* to, const char* from, std::size_t size)
{
    if (size >= 8 && size <= 16) {
        std::uint64_t first, last;
        std::memcpy(&first, from, 8);
        std::memcpy(&last, from + size - 8, 8);
        std::memcpy(to, &first, 8);
        std::memcpy(to + size - 8, &last, 8);
    } else {
        std::memcpy(to, from, size);
    }
}

// Whether no byte of `bytes` needs an escape, looked at eight bytes at a time: fewer than eight
// padded with letters, the last word of more overlapping the one before.
bool noByteNeedsEscape(const char* bytes, std::size_t size, bool escapeSlash)
{
    std::uint64_t word;
    if (size < 8)
        return !wordNeedsEscape(paddedWord(shortWord(bytes, size), size), escapeSlash);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        std::memcpy(&word, bytes + i, sizeof word);
        if (wordNeedsEscape(word, escapeSlash))
            return false;
    }
    std::memcpy(&word, bytes + size - 8, sizeof word);
    return !wordNeedsEscape(word, escapeSlash);
}

// Whether `key` (whose headWord is `head`) is written as it stands: a name of no more than 64
// bytes with nothing to escape.
bool plainKey(std::string_view key, std::uint64_t head, bool escapeSlash)
{
    if (key.size() < 8)
        return !wordNeedsEscape(paddedWord(head, key.size()), escapeSlash);
    return key.size() <= DirectKey::kLongestPlain && noByteNeedsEscape(key.data(), key.size(), escapeSlash);
}

// The bytes std::to_chars(d) gives (the fewest significant digits that read back as `d`, the
// closest of them, in fixed notation unless the scientific one is shorter), found faster for the
// numbers usage values mostly hold: below 10^15 in magnitude, with at most 15 decimals, written
// in fixed notation. Nothing is written (none) for any other number.
char* fixedShortest(double d, char* out)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = d < 0;
    const double magnitude = negative ? -d : d;
    if (!(magnitude < 1e15))
        return nullptr;
    for (int decimals = 0; decimals < 16; ++decimals) {
        const double scaled = magnitude * kPowers[decimals];
        if (!(scaled < 1e15))
            return nullptr;
        const double rounded = std::nearbyint(scaled);
        // Both are exact, so the quotient is the correctly rounded value of the decimal: it reads
        // back as `d` exactly when it equals it. The first such count of decimals is the shortest.
        if (rounded / kPowers[decimals] != magnitude)
            continue;
        char digits[24];
        const char* const digitsEnd = std::to_chars(digits, digits + sizeof digits, std::uint64_t(rounded)).ptr;
        const int count = int(digitsEnd - digits);
        int significant = count;
        while (significant > 1 && digits[significant - 1] == '0')
            --significant;
        // Scientific notation: the digits, a point after the first when there are more, and a
        // two-digit exponent with its sign ("e-05"); fixed notation wins ties.
        const int scientificLength = (significant > 1 ? significant + 1 : 1) + 4;
        const int integerDigits = count - decimals;
        const int fixedLength = integerDigits > 0 ? count + (decimals > 0 ? 1 : 0) : 2 + decimals;
        if (fixedLength > scientificLength)
            return nullptr;
        char* to = out;
        if (negative && rounded != 0)
            *to++ = '-';
        if (integerDigits > 0) {
            std::memcpy(to, digits, std::size_t(integerDigits));
            to += integerDigits;
            if (decimals > 0) {
                *to++ = '.';
                std::memcpy(to, digits + integerDigits, std::size_t(decimals));
                to += decimals;
            }
        } else {
            *to++ = '0';
            *to++ = '.';
            std::memset(to, '0', std::size_t(-integerDigits));
            to += -integerDigits;
            std::memcpy(to, digits, std::size_t(count));
            to += count;
        }
        return to;
    }
    return nullptr;
}

struct Writer {
    const WriteOptions& options;
    Output out;
    bool failed = false;
    // Object members with these keys are left out, at any depth.
    std::span<const std::string_view> omittedKeys;


    static bool named(std::span<const std::string_view> keys, const boost::json::key_value_pair& member)
    {
        for (const std::string_view key : keys) {
            if (member.key() == key)
                return true;
        }
        return false;
    }
    bool omitted(const boost::json::key_value_pair& member) const { return named(omittedKeys, member); }

    void newline(int depth)
    {
        out.push_back('\n');
        out.append(std::size_t(depth) * 2, ' ');
    }

    void writeString(std::string_view s)
    {
        static const char hex[] = "0123456789abcdef";
        out.push_back('"');
        const char* const end = s.data() + s.size();
        const char* run = s.data();
        for (const char* p = run; p != end; ++p) {
            // Eight bytes at a time while none of them needs an escape.
            while (end - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, sizeof word);
                if (wordNeedsEscape(word, options.escapeSlash))
                    break;
                p += 8;
            }
            if (p == end)
                break;
            const auto c = static_cast<unsigned char>(*p);
            if (!kNeedsEscape[c] && (c != '/' || !options.escapeSlash))
                continue;
            // The bytes before this one go out as one run.
            out.append(run, p);
            run = p + 1;
            switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\b': out.append("\\b"); break;
            case '\f': out.append("\\f"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            case '/': out.append("\\/"); break;
            default:
                if (c < 0x20) {
                    out.append("\\u00");
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 0xF]);
                }
            }
        }
        out.append(run, end);
        out.push_back('"');
    }

    void writeDouble(double d)
    {
        if (!std::isfinite(d)) {
            failed = true;
            return;
        }
        if (d == 0)
            d = 0; // no negative zero: "-0" would read back as an integer
        char buffer[64];
        char* written = fixedShortest(d, buffer);
        if (!written)
            written = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
        out.append(buffer, written);
    }

    void write(const boost::json::value& v, int depth)
    {
        switch (v.kind()) {
        case boost::json::kind::null: out.append("null"); break;
        case boost::json::kind::bool_:
            if (v.get_bool())
                out.append("true");
            else
                out.append("false");
            break;
        case boost::json::kind::int64: {
            char buffer[32];
            auto r = std::to_chars(buffer, buffer + sizeof buffer, v.get_int64());
            out.append(buffer, r.ptr);
            break;
        }
        case boost::json::kind::uint64: {
            char buffer[32];
            auto r = std::to_chars(buffer, buffer + sizeof buffer, v.get_uint64());
            out.append(buffer, r.ptr);
            break;
        }
        case boost::json::kind::double_: writeDouble(v.get_double()); break;
        case boost::json::kind::string: writeString(v.get_string()); break;
        case boost::json::kind::array: {
            const auto& a = v.get_array();
            if (a.empty()) {
                out.append("[]");
                break;
            }
            out.push_back('[');
            bool first = true;
            for (const auto& element : a) {
                if (!first)
                    out.push_back(',');
                first = false;
                if (options.pretty)
                    newline(depth + 1);
                write(element, depth + 1);
            }
            if (options.pretty)
                newline(depth);
            out.push_back(']');
            break;
        }
        case boost::json::kind::object: {
            const auto& o = v.get_object();
            if (o.empty()) {
                out.append("{}");
                break;
            }
            out.push_back('{');
            bool first = true;
            const auto writeMember = [&](const boost::json::key_value_pair& member) {
                if (!first)
                    out.push_back(',');
                first = false;
                if (options.pretty)
                    newline(depth + 1);
                writeString(member.key());
                if (options.pretty)
                    out.append(" : ");
                else
                    out.push_back(':');
                write(member.value(), depth + 1);
            };
            if (options.sortedKeys) {
                // Most objects are small: their member order is worked out on the stack, by
                // insertion (stable, and nothing to do for members already in order).
                constexpr std::size_t kSmall = 32;
                const boost::json::key_value_pair* small[kSmall];
                std::vector<const boost::json::key_value_pair*> large;
                const boost::json::key_value_pair** members = small;
                if (o.size() > kSmall) {
                    large.resize(o.size());
                    members = large.data();
                }
                std::size_t count = 0;
                for (const auto& member : o) {
                    if (omittedKeys.empty() || !omitted(member))
                        members[count++] = &member;
                }
                const auto before = [](const boost::json::key_value_pair* a, const boost::json::key_value_pair* b) {
                    return a->key() < b->key();
                };
                if (count > kSmall) {
                    std::stable_sort(members, members + count, before);
                } else {
                    for (std::size_t i = 1; i < count; ++i) {
                        const boost::json::key_value_pair* moving = members[i];
                        std::size_t j = i;
                        for (; j > 0 && before(moving, members[j - 1]); --j)
                            members[j] = members[j - 1];
                        members[j] = moving;
                    }
                }
                for (std::size_t i = 0; i < count; ++i)
                    writeMember(*members[i]);
            } else {
                for (const auto& member : o) {
                    if (omittedKeys.empty() || !omitted(member))
                        writeMember(member);
                }
            }
            if (options.pretty)
                newline(depth);
            out.push_back('}');
            break;
        }
        }
    }
};

} // namespace

namespace {

Expected<boost::json::value, ParseError> parseInto(QByteArrayView text, const ParseOptions& options, boost::json::storage_ptr storage)
{
    boost::json::parse_options po;
    po.max_depth = options.maxDepth;
    po.allow_comments = options.allowComments;
    po.allow_trailing_commas = options.allowTrailingCommas;
    po.allow_invalid_utf8 = options.allowInvalidUtf8;

    boost::json::basic_parser<ExactHandler> parser(po);
    parser.handler().st.reset(std::move(storage));
    parser.handler().refuseDuplicateKeys = options.refuseDuplicateKeys;
    boost::json::error_code ec;
    const std::size_t size = std::size_t(text.size());
    const std::size_t consumed = parser.write_some(false, text.data(), size, ec);
    if (!ec && consumed < size)
        ec = boost::json::error::extra_data;
    if (ec) {
        QString message = QString::fromStdString(ec.message());
        if (ec == boost::json::error::too_deep)
            message = QStringLiteral("nesting is deeper than %1 levels").arg(options.maxDepth);
        else if (parser.handler().duplicateKey)
            message = QStringLiteral("an object names the same key twice"); // the key itself may be anything a peer sent
        return unexpected(ParseError{message, consumed});
    }
    boost::json::value value = parser.handler().st.release();
    if (!options.allowFragments && isFragment(value))
        return unexpected(ParseError{QStringLiteral("the top-level value is neither an object nor an array"), 0});
    return value;
}

} // namespace

Expected<boost::json::value, ParseError> parse(QByteArrayView text, const ParseOptions& options)
{
    return parseInto(text, options, {});
}

Expected<boost::json::value, ParseError> parseTransient(QByteArrayView text, const ParseOptions& options)
{
    return parseInto(text, options, boost::json::make_shared_resource<boost::json::monotonic_resource>());
}

struct ObjectWriter::State {
    WriteOptions options;
    Writer writer{options, {}};
    bool first = true;
};

ObjectWriter::ObjectWriter(const WriteOptions& options) : m_state(std::make_unique<State>())
{
    m_state->options = options;
    m_state->options.pretty = false;
    m_state->options.finalNewline = false;
    m_state->writer.out.push_back('{');
}

ObjectWriter::~ObjectWriter() = default;

// Writes the separator before a member, its key and the colon.
void ObjectWriter::beginMember(std::string_view key)
{
    Writer& writer = m_state->writer;
    if (!m_state->first)
        writer.out.push_back(',');
    m_state->first = false;
    writer.writeString(key);
    writer.out.push_back(':');
}

ObjectWriter& ObjectWriter::member(std::string_view key, const boost::json::value& value)
{
    beginMember(key);
    m_state->writer.write(value, 1);
    return *this;
}

ObjectWriter& ObjectWriter::memberOmitting(std::string_view key, const boost::json::value& value,
                                           std::span<const std::string_view> omittedKeys)
{
    Writer& writer = m_state->writer;
    writer.omittedKeys = omittedKeys;
    member(key, value);
    writer.omittedKeys = {};
    return *this;
}

ObjectWriter& ObjectWriter::writtenMember(std::string_view key, QByteArrayView written)
{
    beginMember(key);
    m_state->writer.out.append(written.data(), written.data() + written.size());
    return *this;
}

ObjectWriter& ObjectWriter::writtenMembers(QByteArrayView members)
{
    if (members.isEmpty())
        return *this;
    Writer& writer = m_state->writer;
    if (!m_state->first)
        writer.out.push_back(',');
    m_state->first = false;
    writer.out.append(members.data(), members.data() + members.size());
    return *this;
}

qsizetype ObjectWriter::size() const { return m_state->writer.out.size(); }

void ObjectWriter::reserve(qsizetype total) { m_state->writer.out.reserveTotal(total); }

Expected<QByteArray> ObjectWriter::finish()
{
    m_state->writer.out.push_back('}');
    if (m_state->writer.failed)
        return unexpected(PlatformError{QStringLiteral("a number is not finite and cannot be written as JSON")});
    return m_state->writer.out.take();
}

// ---- DirectWriter ----

namespace {

constexpr std::string_view kObservedKeys[] = {"generatedAtEpochSeconds", "observedAtEpochSeconds"};

bool isObservedKey(std::string_view key)
{
    return key == kObservedKeys[0] || key == kObservedKeys[1];
}

bool isExactInteger(const boost::json::value& value)
{
    if (value.is_int64() || value.is_uint64())
        return true;
    return value.is_double() && std::isfinite(value.as_double()) && std::trunc(value.as_double()) == value.as_double();
}

bool isContainer(const boost::json::value& value) { return value.is_object() || value.is_array(); }

} // namespace

void forEachObservation(const boost::json::value& value, std::string& path,
                        const std::function<void(const std::string& path, const boost::json::value& value)>& found)
{
    const std::size_t length = path.size();
    // Only observations and containers get a path: no other scalar can hold an observation.
    if (value.is_object()) {
        for (const auto& member : value.get_object()) {
            const std::string_view key = member.key();
            const bool observed = isObservedKey(key) && isExactInteger(member.value());
            if (!observed && !isContainer(member.value()))
                continue;
            path.push_back('.');
            path.append(key);
            if (observed)
                found(path, member.value());
            else
                forEachObservation(member.value(), path, found);
            path.resize(length);
        }
    } else if (value.is_array()) {
        const boost::json::array& array = value.get_array();
        for (std::size_t i = 0; i < array.size(); ++i) {
            if (!isContainer(array[i]))
                continue;
            path.push_back('.');
            path.append(std::to_string(i));
            forEachObservation(array[i], path, found);
            path.resize(length);
        }
    }
}

struct DirectWriter::State {
    WriteOptions options;
    Writer writer{options, {}};

    struct Frame {
        bool object = false;
        bool sorted = false;
        bool first = true;
        // The first byte after the opening bracket.
        qsizetype start = 0;
        // The members of this object (and of the objects inside it) start here; an array
        // notes where its elements' members start.
        std::size_t memberBase = 0;
        std::size_t keyBase = 0;
        std::size_t count = 0;
    };
    std::vector<Frame> frames;
    // The members of the open objects, each object's after its parent's. A key written without
    // escapes is read where it stands in the bytes; any other is kept in `keys`.
    struct Member {
        std::size_t keyOffset = 0;
        std::size_t keyLength = 0;
        qsizetype begin = 0;
        qsizetype end = 0;
        // The key's first eight bytes as a big-endian number (zeros past its end): of two keys
        // whose prefixes differ, the smaller prefix stands first.
        std::uint64_t prefix = 0;
        bool keyInBytes = false;
    };
    std::vector<Member> members;
    std::string keys;
    std::string scratch;
    // The order of the members of an object with more than a few (see orderMembers).
    std::vector<std::size_t> manyMembersOrder;

    std::span<const std::string_view> observedRootKeys;
    // What is left out (see Omissions); with `omittedEverywhere` the nested keys count at any
    // depth. `omittingNested`: the root member being written is one whose nested keys go.
    DirectWriter::Omissions omissions;
    bool omittedEverywhere = false;
    bool omittingNested = false;
    // Inside a root member whose observations are noted; the current member's key is one of an
    // observation. The dotted path of an observation is worked out from the open objects and
    // arrays when one is found.
    bool observing = false;
    bool keyObserved = false;
    std::string path;
    std::vector<Observation> observations;
    std::vector<WrittenMember> rootMembers;

    std::string_view keyOf(const Member& member) const
    {
        return std::string_view((member.keyInBytes ? writer.out.data() : keys.data()) + member.keyOffset,
                                member.keyLength);
    }
    // Byte order of two members' keys; most keys differ in their first eight bytes.
    bool keyBefore(const Member& a, const Member& b) const
    {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        return keyOf(a) < keyOf(b);
    }

    // Starts the next member of the innermost object with `key`, which is written as it stands
    // when `plain`; `prefix` is its first bytes (see Member).
    void key(std::string_view key, bool plain, std::uint64_t prefix)
    {
        Frame& frame = frames.back();
        if (members.size() > frame.memberBase)
            members.back().end = writer.out.size();
        const bool separated = !frame.first;
        frame.first = false;
        const qsizetype begin = writer.out.size() + (separated ? 1 : 0);
        // Most keys are short names with no byte to escape: written in one piece, and read back
        // from the bytes when their object's members are put in order.
        if (plain) {
            char* to = writer.out.extend(qsizetype(key.size()) + 3 + (separated ? 1 : 0));
            if (separated)
                *to++ = ',';
            *to++ = '"';
            std::memcpy(to, key.data(), key.size());
            to += key.size();
            *to++ = '"';
            *to = ':';
            members.push_back({std::size_t(begin + 1), key.size(), begin, 0, prefix, true});
        } else {
            members.push_back({keys.size(), key.size(), begin, 0, prefix, false});
            keys.append(key);
            if (separated)
                writer.out.push_back(',');
            writer.writeString(key);
            writer.out.push_back(':');
        }
        if (frames.size() == 1) {
            observing = std::find(observedRootKeys.begin(), observedRootKeys.end(), key) != observedRootKeys.end();
            keyObserved = false;
            omittingNested = omittedEverywhere
                             || std::find(omissions.withinRootMembers.begin(), omissions.withinRootMembers.end(), key)
                                    != omissions.withinRootMembers.end();
        } else {
            keyObserved = observing && isObservedKey(key);
        }
    }

    [[gnu::always_inline]] void beforeValue()
    {
        if (frames.empty() || frames.back().object)
            return;
        Frame& array = frames.back();
        if (!array.first)
            writer.out.push_back(',');
        array.first = false;
        ++array.count;
        keyObserved = false;
    }

    // The dotted path of the value being written: the root member's key, then each open
    // object's current key or array's current index.
    void currentPath()
    {
        path.clear();
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const Frame& frame = frames[i];
            if (i > 0)
                path.push_back('.');
            if (frame.object) {
                const std::size_t next = i + 1 < frames.size() ? frames[i + 1].memberBase : members.size();
                path.append(keyOf(members[next - 1]));
            } else {
                char digits[24];
                path.append(digits, std::to_chars(digits, digits + sizeof digits, frame.count - 1).ptr);
            }
        }
    }

    template <class Integer>
    void integer(Integer value)
    {
        beforeValue();
        if (keyObserved)
            observe(boost::json::value(value));
        char buffer[32];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
        writer.out.append(buffer, r.ptr);
    }

    void observe(boost::json::value value)
    {
        if (keyObserved) {
            currentPath();
            observations.push_back({path, std::move(value)});
        }
        keyObserved = false;
    }

    void observeTree(const boost::json::value& value)
    {
        currentPath();
        forEachObservation(value, path, [this](const std::string& at, const boost::json::value& found) {
            observations.push_back({at, found});
        });
    }

    // Puts the members of the object that ends in the byte order of their keys, keeping the
    // later of two with one key.
    void orderMembers(const Frame& frame)
    {
        const std::size_t count = members.size() - frame.memberBase;
        Member* const first = members.data() + frame.memberBase;
        bool ordered = true;
        for (std::size_t i = 1; i < count && ordered; ++i)
            ordered = keyBefore(first[i - 1], first[i]);
        if (ordered)
            return;
        // By insertion, as the tree writer orders its members: stable, and objects are small.
        constexpr std::size_t kFewMembers = 32;
        std::size_t few[kFewMembers];
        if (count > kFewMembers)
            manyMembersOrder.resize(count);
        std::size_t* const order = count > kFewMembers ? manyMembersOrder.data() : few;
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t j = i;
            for (; j > 0 && keyBefore(first[i], first[order[j - 1]]); --j)
                order[j] = order[j - 1];
            order[j] = i;
        }
        // Of members with one key, the last written stands last among them: the others are
        // dropped (decided here, while the keys still stand where they were written).
        constexpr std::size_t kDropped = std::size_t(-1);
        for (std::size_t i = 0; i + 1 < count; ++i) {
            if (!keyBefore(first[order[i]], first[order[i + 1]]))
                order[i] = kDropped;
        }
        // The members before the first that moves stay where they are (with the comma after
        // them); the bytes from there on are written again in order.
        std::size_t kept = 0;
        while (kept < count && order[kept] == kept)
            ++kept;
        const qsizetype from = kept == 0 ? frame.start : first[kept].begin;
        const qsizetype end = writer.out.size();
        // Most objects that move are small: their bytes wait on the stack.
        constexpr std::size_t kSmall = 512;
        char small[kSmall];
        const std::size_t length = std::size_t(end - from);
        const char* held = small;
        if (length <= kSmall) {
            std::memcpy(small, writer.out.data() + from, length);
        } else {
            scratch.assign(writer.out.data() + from, length);
            held = scratch.data();
        }
        // The members go back in order over the same bytes, which they never outgrow (only
        // members left out make them fewer).
        writer.out.truncate(from);
        char* const base = writer.out.extend(qsizetype(length)) - from;
        char* to = base + from;
        // Only the root's members are looked at again (their places are given out).
        const bool root = frames.size() == 1;
        placed.clear();
        if (root)
            placed.insert(placed.end(), first, first + kept);
        bool any = false;
        for (std::size_t i = kept; i < count; ++i) {
            if (order[i] == kDropped)
                continue;
            const Member& member = first[order[i]];
            if (any)
                *to++ = ',';
            any = true;
            const std::size_t size = std::size_t(member.end - member.begin);
            copyBytes(to, held + (member.begin - from), size);
            if (root) {
                Member moved = member;
                moved.begin = qsizetype(to - base);
                if (moved.keyInBytes)
                    moved.keyOffset = std::size_t(moved.begin + (qsizetype(member.keyOffset) - member.begin));
                moved.end = moved.begin + qsizetype(size);
                placed.push_back(moved);
            }
            to += size;
        }
        writer.out.truncate(qsizetype(to - base));
        if (root) {
            members.resize(frame.memberBase);
            members.insert(members.end(), placed.begin(), placed.end());
        }
    }
    std::vector<Member> placed;
};

namespace {

// The working lists of the last writer that ended on this thread, kept with their room for the
// next one (a new state's bytes are written with a handful of writers, one after the other).
thread_local std::unique_ptr<DirectWriter::State> t_spareState;

} // namespace

DirectWriter::DirectWriter(const WriteOptions& options)
    : m_state(t_spareState ? std::move(t_spareState) : std::make_unique<State>())
{
    m_state->options = options;
    m_state->options.pretty = false;
    m_state->options.finalNewline = false;
}

DirectWriter::~DirectWriter()
{
    if (t_spareState)
        return;
    State& s = *m_state;
    s.writer.out = Output{};
    s.writer.failed = false;
    s.writer.omittedKeys = {};
    s.omissions = {};
    s.omittedEverywhere = false;
    s.omittingNested = false;
    s.frames.clear();
    s.members.clear();
    s.keys.clear();
    s.observedRootKeys = {};
    s.observing = false;
    s.keyObserved = false;
    s.path.clear();
    s.observations.clear();
    s.rootMembers.clear();
    t_spareState = std::move(m_state);
}

void DirectWriter::beginObject(MemberOrder order)
{
    State& s = *m_state;
    s.beforeValue();
    s.keyObserved = false;
    s.writer.out.push_back('{');
    State::Frame frame;
    frame.object = true;
    frame.sorted = s.options.sortedKeys && order == MemberOrder::sortedWhenAsked;
    frame.start = s.writer.out.size();
    frame.memberBase = s.members.size();
    frame.keyBase = s.keys.size();
    s.frames.push_back(frame);
    updateOmittedKeys();
}

void DirectWriter::endObject()
{
    State& s = *m_state;
    const State::Frame frame = s.frames.back();
    if (s.members.size() > frame.memberBase) {
        s.members.back().end = s.writer.out.size();
        if (frame.sorted)
            s.orderMembers(frame);
    }
    if (s.frames.size() == 1) {
        s.rootMembers.clear();
        for (std::size_t i = frame.memberBase; i < s.members.size(); ++i)
            s.rootMembers.push_back({std::string(s.keyOf(s.members[i])), s.members[i].begin, s.members[i].end});
        s.observing = false;
        s.omittingNested = false;
    }
    s.members.resize(frame.memberBase);
    s.keys.resize(frame.keyBase);
    s.frames.pop_back();
    s.writer.out.push_back('}');
    s.keyObserved = false;
    updateOmittedKeys();
}

void DirectWriter::beginArray()
{
    State& s = *m_state;
    s.beforeValue();
    s.keyObserved = false;
    s.writer.out.push_back('[');
    State::Frame frame;
    frame.start = s.writer.out.size();
    frame.memberBase = s.members.size();
    s.frames.push_back(frame);
}

void DirectWriter::endArray()
{
    State& s = *m_state;
    s.frames.pop_back();
    s.writer.out.push_back(']');
    s.keyObserved = false;
    updateOmittedKeys();
}

void DirectWriter::key(const DirectKey& key)
{
    State& s = *m_state;
    if (key.known()) {
        s.key(key.text(), key.plain(s.options.escapeSlash), key.prefix());
        return;
    }
    const std::string_view text = key.text();
    const std::uint64_t head = headWord(text);
    static_assert(std::endian::native == std::endian::little, "the key's first bytes are read as a little-endian number");
    s.key(text, plainKey(text, head, s.options.escapeSlash), __builtin_bswap64(head));
}

void DirectWriter::writtenMembers(QByteArrayView written)
{
    if (written.isEmpty())
        return;
    State& s = *m_state;
    State::Frame& frame = s.frames.back();
    if (!frame.first)
        s.writer.out.push_back(',');
    frame.first = false;
    s.writer.out.append(written.data(), written.data() + written.size());
}

void DirectWriter::null()
{
    m_state->beforeValue();
    m_state->keyObserved = false;
    m_state->writer.out.append("null");
}

void DirectWriter::boolean(bool value)
{
    m_state->beforeValue();
    m_state->keyObserved = false;
    if (value)
        m_state->writer.out.append("true");
    else
        m_state->writer.out.append("false");
}

void DirectWriter::integer(std::int64_t value) { m_state->integer(value); }

void DirectWriter::unsignedInteger(std::uint64_t value) { m_state->integer(value); }

void DirectWriter::number(double value)
{
    State& s = *m_state;
    s.beforeValue();
    if (s.keyObserved && isExactInteger(boost::json::value(value)))
        s.observe(boost::json::value(value));
    s.keyObserved = false;
    s.writer.writeDouble(value);
}

void DirectWriter::text(QStringView text)
{
    State& s = *m_state;
    s.beforeValue();
    s.keyObserved = false;
    const char16_t* const units = text.utf16();
    const std::size_t size = std::size_t(text.size());
    // Most texts are ASCII with nothing to escape: narrowed straight into the bytes in one pass,
    // then looked over; any other is written again the long way.
    const qsizetype mark = s.writer.out.size();
    char* const to = s.writer.out.extend(qsizetype(size) + 2);
    to[0] = '"';
    char16_t seen = 0;
    for (std::size_t i = 0; i < size; ++i) {
        seen |= units[i];
        to[i + 1] = char(units[i]);
    }
    to[size + 1] = '"';
    if (seen < 0x80 && noByteNeedsEscape(to + 1, size, s.options.escapeSlash))
        return;
    s.writer.out.truncate(mark);
    if (seen >= 0x80) {
        const QByteArray utf8 = text.toUtf8();
        s.writer.writeString(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        return;
    }
    std::string narrowed(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        narrowed[i] = char(units[i]);
    s.writer.writeString(narrowed);
}

void DirectWriter::tree(const boost::json::value& value)
{
    State& s = *m_state;
    s.beforeValue();
    if (s.observing) {
        if (s.keyObserved && isExactInteger(value))
            s.observe(value);
        else if (isContainer(value))
            s.observeTree(value);
    }
    s.keyObserved = false;
    // Inside a member whose nested keys go, they go at any depth of the tree.
    s.writer.omittedKeys = s.omittingNested || s.omittedEverywhere ? s.omissions.nestedKeys
                                                                    : std::span<const std::string_view>();
    s.writer.write(value, 1);
}

void DirectWriter::setOmittedKeys(std::span<const std::string_view> keys)
{
    setOmissions({keys, {}, keys});
    m_state->omittedEverywhere = true;
}

void DirectWriter::setOmissions(const Omissions& omissions)
{
    m_state->omissions = omissions;
    m_state->omittedEverywhere = false;
    updateOmittedKeys();
}

void DirectWriter::updateOmittedKeys()
{
    const State& s = *m_state;
    if (s.omittedEverywhere)
        m_omittedKeys = s.omissions.nestedKeys;
    else if (s.frames.size() <= 1)
        m_omittedKeys = s.omissions.rootKeys;
    else
        m_omittedKeys = s.omittingNested ? s.omissions.nestedKeys : std::span<const std::string_view>();
}

void DirectWriter::setObservedRootKeys(std::span<const std::string_view> keys) { m_state->observedRootKeys = keys; }

const std::vector<DirectWriter::Observation>& DirectWriter::observations() const { return m_state->observations; }

std::vector<DirectWriter::Observation> DirectWriter::takeObservations() { return std::move(m_state->observations); }

const std::vector<DirectWriter::WrittenMember>& DirectWriter::rootMembers() const { return m_state->rootMembers; }

void DirectWriter::reserve(qsizetype total) { m_state->writer.out.reserveTotal(total); }

qsizetype DirectWriter::size() const { return m_state->writer.out.size(); }

Expected<QByteArray> DirectWriter::finish()
{
    if (m_state->writer.failed)
        return unexpected(PlatformError{QStringLiteral("a number is not finite and cannot be written as JSON")});
    return m_state->writer.out.take();
}

namespace {

// Past one value of compact JSON as this layer writes it.
const char* skippedValue(const char* p, const char* end)
{
    int depth = 0;
    while (p < end) {
        const char c = *p;
        if (c == '"') {
            // A quote inside a string is always escaped; a backslash escapes one byte.
            for (++p; p < end && *p != '"'; ++p) {
                if (*p == '\\')
                    ++p;
            }
            ++p;
            if (depth == 0)
                return p;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0)
                return p;
            if (--depth == 0)
                return p + 1;
        } else if (c == ',' && depth == 0) {
            return p;
        }
        ++p;
    }
    return p;
}

} // namespace

void appendWithoutMembers(QByteArray& out, QByteArrayView written, std::span<const std::string_view> omittedKeys)
{
    // In compact output a quote that follows "{" or "," opens a key: inside a string every quote
    // is escaped. So each omitted member is found by its key's bytes, "\"key\":", after one of
    // those two.
    const char* const begin = written.data();
    const char* const end = begin + written.size();
    std::vector<std::pair<const char*, const char*>> cuts;
    for (const std::string_view key : omittedKeys) {
        std::string patternBytes;
        patternBytes.reserve(key.size() + 3);
        patternBytes.append(1, '"').append(key).append("\":");
        const std::string_view pattern(patternBytes);
        for (const char* at = begin; at < end;) {
            const void* found = memmem(at, std::size_t(end - at), pattern.data(), pattern.size());
            if (!found)
                break;
            const char* const keyBegin = static_cast<const char*>(found);
            at = keyBegin + 1;
            if (keyBegin == begin || (keyBegin[-1] != '{' && keyBegin[-1] != ','))
                continue;
            cuts.emplace_back(keyBegin, skippedValue(keyBegin + pattern.size(), end));
        }
    }
    std::sort(cuts.begin(), cuts.end());
    const qsizetype before = out.size();
    out.resize(before + written.size());
    char* const first = out.data() + before;
    char* to = first;
    const char* from = begin;
    for (const auto& [cutBegin, cutEnd] : cuts) {
        // A member inside one already cut goes with it.
        if (cutBegin < from)
            continue;
        std::memcpy(to, from, std::size_t(cutBegin - from));
        to += cutBegin - from;
        from = cutEnd;
        // The members left keep one comma between each two: the comma before the cut goes
        // when none follows, the one after it when none precedes.
        const char next = from < end ? *from : '\0';
        if (to > first && to[-1] == ',' && (next == ',' || next == '}'))
            --to;
        else if (to > first && to[-1] == '{' && next == ',')
            ++from;
    }
    std::memcpy(to, from, std::size_t(end - from));
    to += end - from;
    out.truncate(qsizetype(to - out.constData()));
}

Expected<QByteArray> write(const boost::json::value& value, const WriteOptions& options)
{
    Writer writer{options, {}};
    writer.write(value, 0);
    if (writer.failed)
        return unexpected(PlatformError{QStringLiteral("a number is not finite and cannot be written as JSON")});
    if (options.finalNewline)
        writer.out.push_back('\n');
    return writer.out.take();
}

} // namespace velmora::json
