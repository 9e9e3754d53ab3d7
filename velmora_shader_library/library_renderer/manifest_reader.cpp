/*
 * Turns JSON text into a Manifest or a generic JsonValue in one forward pass, with no intermediate
 * tree for the typed records. Both entry points at the end build a Reader over the text, call one
 * top-level read and then require that nothing but whitespace follows. Record readers describe
 * their fields as a table of callbacks, and read_record drives that table, calling back into the
 * typed readers, which rest on the token functions. These share a byte position, a nesting depth
 * and the first error message. Failure travels upwards as false, and the message is fetched from
 * the reader once at the top.
 */
#include "velmora_shader_library/library_renderer/manifest_reader.h"
#include "velmora_shader_library/library_renderer/json_text.h"

#include <charconv>
#include <functional>
#include <span>
#include <system_error>

namespace library_renderer {
namespace {

constexpr std::string_view kU32 = "u32";
constexpr std::string_view kU64 = "u64";

// Takes the int that peek returns, so the end marker -1 is simply not a digit and callers need no
// separate end check.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Value 0..15 of a hexadecimal digit in either case, or -1 for anything else, including the -1
// that peek gives at the end of the text.
int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Encodes one code point in one to four bytes, six payload bits per continuation byte. For 0x20AC
// the three-byte branch gives 0xE0|0x2, 0x80|0x02 and 0x80|0x2C, that is E2 82 AC. It does not
// reject surrogates or values above 0x10FFFF; escape has ruled those out before it calls.
void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// A parsed number literal; kind tells which one of u, i and f holds the value, and the other two
// stay zero. Negative implies a nonzero i, because "-0" becomes a Float to keep its sign.
struct Number {
    enum Kind { Unsigned, Negative, Float } kind = Unsigned;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
};

// One row of a record's table. The callback reads the value into its destination, starting where
// the colon or the array separator has been passed. A field that is not required and does not
// appear keeps whatever its destination already held, which is the default member value for a
// freshly made record.
struct FieldSpec {
    std::string_view name;
    bool required;
    std::function<bool()> read;
};

// A recursive-descent reader over text it does not own, so the viewed characters must outlive it.
// Reading functions return true with the position just past what they read, or false with an error
// recorded. After a false the position and depth are not restored, so the whole parse has to be
// given up.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    const std::string& error() const { return error_; }

    // Fails at the byte the reader stands on: the column counts the bytes of the line that have
    // been consumed so far.
    bool fail(std::string_view what) {
        // The first error wins: a later failure on the way out cannot replace the message nearest
        // to the cause.
        if (!error_.empty()) return false;
        std::size_t line = 1;
        std::size_t line_start = 0;
        for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                line_start = i + 1;
            }
        }
        error_ = std::string(what) + " at line " + std::to_string(line) + " column " +
                 std::to_string(pos_ - line_start);
        return false;
    }

    // Fails with the offending byte counted in the column, for errors where a particular byte is
    // wrong. At the end of the text there is no byte to take, so the position stays put.
    bool fail_consuming(std::string_view what) {
        if (pos_ < text_.size()) ++pos_;
        return fail(what);
    }

    // The cast keeps bytes from 0x80 upwards positive, so that 0xFF cannot be mistaken for the -1
    // that means the end of the text.
    int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
    bool at_end() const { return pos_ >= text_.size(); }

    void skip_whitespace() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++pos_;
        }
    }

    // Steps over an opening bracket or brace and counts one level. Exactly kManifestNestingLimit
    // open containers are accepted and the next one fails. The limit bounds the recursion of any,
    // read_layout and the other readers, and with it the use of the call stack.
    bool enter() {
        ++pos_;
        if (++depth_ > kManifestNestingLimit) return fail("recursion limit exceeded");
        return true;
    }
    // Pairs with enter on success and moves nothing, since the closing bracket has been consumed
    // by then. Failure paths skip it, which is harmless because reading does not go on after an
    // error.
    void leave() { --depth_; }

    // ---- tokens ----

    bool literal(std::string_view word) {
        // Compares byte by byte, so a word cut off by the end of the text is reported as EOF and a
        // misspelt one at its first wrong byte. What follows the word is left to the caller:
        // "truex" passes here and fails at the x.
        for (char expected : word) {
            if (at_end()) return fail("EOF while parsing a value");
            if (text_[pos_] != expected) return fail_consuming("expected ident");
            ++pos_;
        }
        return true;
    }

    // A number at the current byte. A float literal beyond the double range fails wherever it
    // stands, in a value that is read or in one that is skipped: it is no JSON value either way.
    bool number(Number& out) {
        // The grammar is checked by hand first and the conversion comes later, since from_chars
        // accepts forms that JSON forbids, such as leading zeros. The start includes the sign,
        // which the conversion needs; int_start excludes it, so the digit positions can be used
        // for the magnitude below.
        std::size_t start = pos_;
        bool negative = false;
        if (peek() == '-') {
            negative = true;
            ++pos_;
        }
        if (at_end()) return fail("EOF while parsing a value");
        std::size_t int_start = pos_;
        if (peek() == '0') {
            ++pos_;
            // A leading zero must stand alone: "0" and "0.5" pass, "01" fails at the 1.
            if (is_digit(peek())) return fail_consuming("invalid number");
        } else if (is_digit(peek())) {
            while (is_digit(peek())) ++pos_;
        } else {
            return fail_consuming("invalid number");
        }
        std::size_t int_end = pos_;
        bool is_float = false;
        std::size_t frac_start = pos_, frac_end = pos_;
        if (peek() == '.') {
            is_float = true;
            ++pos_;
            // At least one digit has to follow the point, so "1." is an error rather than 1.
            if (at_end()) return fail("EOF while parsing a value");
            if (!is_digit(peek())) return fail_consuming("invalid number");
            frac_start = pos_;
            while (is_digit(peek())) ++pos_;
            frac_end = pos_;
        }
        long long exponent = 0;
        if (peek() == 'e' || peek() == 'E') {
            is_float = true;
            ++pos_;
            bool exponent_negative = false;
            if (peek() == '+' || peek() == '-') {
                exponent_negative = peek() == '-';
                ++pos_;
            }
            if (at_end()) return fail("EOF while parsing a value");
            if (!is_digit(peek())) return fail_consuming("invalid number");
            while (is_digit(peek())) {
                // Stops accumulating once the exponent has reached 100000, so it stays below
                // 1000000 however many digits follow and cannot overflow. The remaining digits are
                // still consumed. The value serves only to tell too large from too small;
                // from_chars reads the real exponent itself.
                if (exponent < 100000) exponent = exponent * 10 + (peek() - '0');
                ++pos_;
            }
            if (exponent_negative) exponent = -exponent;
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
        if (!is_float) {
            if (negative) {
                std::int64_t value = 0;
                auto result = std::from_chars(first, last, value);
                // The test for a nonzero value sends "-0" on to the floating-point conversion,
                // because an integer zero would lose the sign.
                if (result.ec == std::errc() && value != 0) {
                    out.kind = Number::Negative;
                    out.i = value;
                    return true;
                }
                // "-0" and negative integers beyond 64 bits are floating-point values.
            } else {
                std::uint64_t value = 0;
                // An integer of 2^64 or more overflows here and falls through to the double
                // conversion. It is then a Float, so read_u64 rejects 18446744073709551616 as a
                // wrong type, while read_f64 accepts it rounded.
                auto result = std::from_chars(first, last, value);
                if (result.ec == std::errc()) {
                    out.kind = Number::Unsigned;
                    out.u = value;
                    return true;
                }
            }
        }
        out.kind = Number::Float;
        double value = 0;
        auto result = std::from_chars(first, last, value);
        if (result.ec == std::errc::result_out_of_range) {
            // Beyond the range when the first significant digit stands above the units place;
            // otherwise the literal is too small and reads as zero.
            std::string digits(text_.substr(int_start, int_end - int_start));
            digits += text_.substr(frac_start, frac_end - frac_start);
            std::size_t significant = digits.find_first_not_of('0');
            // Power of ten of the first nonzero digit, from the length of the integer part and the
            // exponent. For 1e400 it is 1-1-0+400 = 400, too large. For 0.0001e400 the digits are
            // 00001, the first nonzero index is 4 and the result is 1-1-4+400 = 396, also too
            // large. For 0.001e-400 it is -403, so the literal reads as zero. All-zero digits give
            // -1 and take the zero path as well.
            long long magnitude = significant == std::string::npos
                                      ? -1
                                      : static_cast<long long>(int_end - int_start) - 1 -
                                            static_cast<long long>(significant) + exponent;
            if (magnitude > 0) return fail("number out of range");
            // An underflowing literal keeps its sign as a signed zero.
            value = negative ? -0.0 : 0.0;
        } else if (result.ec != std::errc()) {
            return fail("invalid number");
        }
        out.f = value;
        return true;
    }

    // A string at the current '"'; decoded into `out` when given.
    bool string(std::string* out) {
        // Steps over the opening quote, then handles one character or sequence per turn. With a
        // null out the same checks run without storing anything, which is how skipped strings and
        // keys are still validated.
        ++pos_;
        for (;;) {
            if (at_end()) return fail("EOF while parsing a string");
            unsigned char c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c == '\\') {
                // Moves past the backslash first: escape expects to stand on the character that
                // names the escape.
                ++pos_;
                if (!escape(out)) return false;
                continue;
            }
            // Raw control characters, a plain line break among them, have to be written as escapes
            // inside a string. Byte 0x7F is not covered by this test and passes.
            if (c < 0x20) return fail_consuming("control character (\\u0000-\\u001F) found while parsing a string");
            if (c < 0x80) {
                if (out) *out += char(c);
                ++pos_;
                continue;
            }
            if (!utf8_sequence(out)) return false;
        }
    }

    // Checks one multi-byte sequence and copies its original bytes. The code point is assembled
    // only for the range checks, so nothing is encoded again.
    bool utf8_sequence(std::string* out) {
        std::size_t start = pos_;
        unsigned char lead = static_cast<unsigned char>(text_[pos_]);
        int length = 0;
        std::uint32_t code = 0;
        // Lead bytes 0xC0 and 0xC1 could only begin overlong two-byte forms and those above 0xF4
        // only values beyond 0x10FFFF, so both fall to the error branch, as does a stray
        // continuation byte.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return fail_consuming("invalid unicode code point");
        }
        ++pos_;
        for (int i = 1; i < length; ++i) {
            if (at_end()) return fail("EOF while parsing a string");
            unsigned char c = static_cast<unsigned char>(text_[pos_]);
            if ((c & 0xC0) != 0x80) return fail_consuming("invalid unicode code point");
            code = (code << 6) | (c & 0x3F);
            ++pos_;
        }
        // Two-byte forms need no overlong test, as the lead range already excludes them. E0 80 80
        // decodes to 0, below 0x800, and is overlong; ED A0 80 decodes to 0xD800, a surrogate, and
        // fails in the next test.
        bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return fail("invalid unicode code point");
        if (out) out->append(text_.substr(start, pos_ - start));
        return true;
    }

    // Reads exactly four hexadecimal digits and leaves the position after the last. Four digits
    // give at most 0xFFFF, so the accumulation cannot overflow.
    bool hex4(std::uint32_t& code) {
        code = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_end()) return fail("EOF while parsing a string");
            int digit = hex_value(peek());
            if (digit < 0) return fail_consuming("unexpected end of hex escape");
            code = code * 16 + std::uint32_t(digit);
            ++pos_;
        }
        return true;
    }

    bool escape(std::string* out) {
        if (at_end()) return fail("EOF while parsing a string");
        char c = text_[pos_];
        char decoded = 0;
        switch (c) {
        case '"': decoded = '"'; break;
        case '\\': decoded = '\\'; break;
        case '/': decoded = '/'; break;
        case 'b': decoded = '\b'; break;
        case 'f': decoded = '\f'; break;
        case 'n': decoded = '\n'; break;
        case 'r': decoded = '\r'; break;
        case 't': decoded = '\t'; break;
        case 'u': {
            ++pos_;
            std::uint32_t code = 0;
            if (!hex4(code)) return false;
            // A low surrogate may appear only as the second half of a pair, so meeting one first
            // is an error.
            if (code >= 0xDC00 && code <= 0xDFFF) return fail("invalid unicode code point");
            if (code >= 0xD800 && code <= 0xDBFF) {
                // Text that ends right after a backslash could still have become a pair, so it is
                // reported as ending early and not as a lone surrogate. This has to come before
                // the general test below, which also matches a missing second character.
                if (pos_ + 1 >= text_.size() && !at_end() && text_[pos_] == '\\')
                    return fail("EOF while parsing a string");
                if (at_end()) return fail("EOF while parsing a string");
                if (text_[pos_] != '\\' || pos_ + 1 >= text_.size() || text_[pos_ + 1] != 'u')
                    return fail("lone leading surrogate in hex escape");
                pos_ += 2;
                std::uint32_t low = 0;
                if (!hex4(low)) return false;
                if (low < 0xDC00 || low > 0xDFFF) return fail("invalid unicode code point");
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            if (out) append_utf8(*out, code);
            return true;
        }
        default:
            return fail_consuming("invalid escape");
        }
        ++pos_;
        if (out) *out += decoded;
        return true;
    }

    // ---- structure ----

    // Between array elements: 1 when an element follows, 0 at the (consumed) closing bracket.
    int next_element(bool first) {
        skip_whitespace();
        if (first) {
            if (at_end()) return fail("EOF while parsing a list"), -1;
            if (peek() == ']') return ++pos_, 0;
            return 1;
        }
        if (peek() == ',') {
            ++pos_;
            skip_whitespace();
            if (peek() == ']') return fail_consuming("trailing comma"), -1;
            if (at_end()) return fail("EOF while parsing a list"), -1;
            return 1;
        }
        if (peek() == ']') return ++pos_, 0;
        if (at_end()) return fail("EOF while parsing a list"), -1;
        return fail_consuming("expected `,` or `]`"), -1;
    }

    // After the last element a fixed-length array may take.
    bool end_fixed_array() {
        skip_whitespace();
        if (peek() == ']') return ++pos_, true;
        if (at_end()) return fail("EOF while parsing a list");
        if (peek() == ',') {
            ++pos_;
            skip_whitespace();
            if (peek() == ']') return fail_consuming("trailing comma");
        }
        return fail("trailing characters");
    }

    bool colon() {
        skip_whitespace();
        if (at_end()) return fail("EOF while parsing an object");
        if (peek() != ':') return fail_consuming("expected `:`");
        ++pos_;
        return true;
    }

    // Expects whitespace to have been skipped already. The caller's string is cleared first
    // because object_members reuses one key for all members.
    bool object_key(std::string& key) {
        if (at_end()) return fail("EOF while parsing an object");
        if (peek() != '"') return fail_consuming("key must be a string");
        key.clear();
        return string(&key);
    }

    // The members of an object whose '{' has been consumed; `member` is called after each key and
    // reads the colon and the value itself.
    template <typename Member>
    bool object_members(Member&& member) {
        // An empty object ends here without a call to member. The key passed to the callback is
        // overwritten by the next member, so a callback that keeps it must copy it. Duplicate keys
        // are not noticed at this level; each caller has its own policy.
        skip_whitespace();
        if (peek() == '}') return ++pos_, true;
        std::string key;
        for (;;) {
            if (!object_key(key)) return false;
            if (!member(key)) return false;
            skip_whitespace();
            if (peek() == ',') {
                ++pos_;
                skip_whitespace();
                if (peek() == '}') return fail_consuming("trailing comma");
                continue;
            }
            if (peek() == '}') return ++pos_, true;
            if (at_end()) return fail("EOF while parsing an object");
            return fail_consuming("expected `,` or `}`");
        }
    }

    // Reads past one value of any kind and size, checking its syntax, without recursion.
    bool skip_value() {
        // The stack of open containers replaces recursion, at one char per level, so skipped
        // values are not held to kManifestNestingLimit. For [1,{"a":2}] it grows to "[", then
        // "[{", and shrinks back to empty at the two closing characters, where the value is
        // complete.
        std::vector<char> open;
        for (;;) {
            // A value is expected here.
            skip_whitespace();
            bool closed_container = false;
            switch (peek()) {
            case -1: return fail("EOF while parsing a value");
            case '"':
                if (!string(nullptr)) return false;
                break;
            case 't':
                if (!literal("true")) return false;
                break;
            case 'f':
                if (!literal("false")) return false;
                break;
            case 'n':
                if (!literal("null")) return false;
                break;
            case '[':
                ++pos_;
                skip_whitespace();
                // An empty array counts as a finished value at once. Going round the loop instead
                // would look for a value and reject the bracket.
                if (peek() == ']') {
                    ++pos_;
                    closed_container = true;
                    break;
                }
                if (at_end()) return fail("EOF while parsing a list");
                open.push_back('[');
                // Goes back to the outer loop to read the first element. The break statements of
                // this switch lead to the loop below instead, which deals with what may follow a
                // finished value.
                continue;
            case '{': {
                ++pos_;
                skip_whitespace();
                if (peek() == '}') {
                    ++pos_;
                    closed_container = true;
                    break;
                }
                // Key and colon are consumed before the brace is pushed, so the outer loop again
                // stands where a value is expected.
                if (!object_key_skipped() || !colon()) return false;
                open.push_back('{');
                continue;
            }
            default:
                if (peek() == '-' || is_digit(peek())) {
                    Number ignored;
                    if (!number(ignored)) return false;
                    break;
                }
                return fail_consuming("expected value");
            }
            (void)closed_container;
            // After a value: close what ends here, stop at the next place a value is expected.
            for (;;) {
                // With nothing left open, the value that just ended is the one to skip. The
                // position stays directly behind it, and any separator is left for the caller.
                if (open.empty()) return true;
                skip_whitespace();
                char top = open.back();
                char close = top == '[' ? ']' : '}';
                if (peek() == ',') {
                    ++pos_;
                    skip_whitespace();
                    if (peek() == close) return fail_consuming("trailing comma");
                    if (top == '[') {
                        if (at_end()) return fail("EOF while parsing a list");
                    } else if (!object_key_skipped() || !colon()) {
                        return false;
                    }
                    // Leaves the inner loop only, so the outer one reads the next element or
                    // member value.
                    break;
                }
                if (peek() == close) {
                    ++pos_;
                    open.pop_back();
                    // A closed container is itself a finished value, so its parent is examined in
                    // the same way.
                    continue;
                }
                if (top == '[') {
                    if (at_end()) return fail("EOF while parsing a list");
                    return fail_consuming("expected `,` or `]`");
                }
                if (at_end()) return fail("EOF while parsing an object");
                return fail_consuming("expected `,` or `}`");
            }
        }
    }

    bool object_key_skipped() {
        if (at_end()) return fail("EOF while parsing an object");
        if (peek() != '"') return fail_consuming("key must be a string");
        return string(nullptr);
    }

    // A generic value; containers count towards the nesting limit.
    bool any(JsonValue& out) {
        skip_whitespace();
        switch (peek()) {
        case -1: return fail("EOF while parsing a value");
        case '"': {
            std::string text;
            if (!string(&text)) return false;
            out.data = std::move(text);
            return true;
        }
        case 't':
            out.data = true;
            return literal("true");
        case 'f':
            out.data = false;
            return literal("false");
        case 'n':
            out.data = std::monostate{};
            return literal("null");
        case '[': {
            if (!enter()) return false;
            JsonArray items;
            for (bool first = true;; first = false) {
                int next = next_element(first);
                if (next < 0) return false;
                if (next == 0) break;
                items.emplace_back();
                // The new element is filled in place. The reference stays valid because nested
                // calls collect into their own lists and cannot grow this one.
                if (!any(items.back())) return false;
            }
            leave();
            out.data = std::move(items);
            return true;
        }
        case '{': {
            if (!enter()) return false;
            JsonObject members;
            bool ok = object_members([&](const std::string& key) {
                JsonValue value;
                if (!colon() || !any(value)) return false;
                // With a repeated key the last value replaces the earlier one, unlike the declared
                // fields of a record, where a repeat is an error.
                members[key] = std::move(value);
                return true;
            });
            if (!ok) return false;
            leave();
            out.data = std::move(members);
            return true;
        }
        default:
            if (peek() == '-' || is_digit(peek())) {
                Number n;
                if (!number(n)) return false;
                if (n.kind == Number::Unsigned) out.data = n.u;
                else if (n.kind == Number::Negative) out.data = n.i;
                else out.data = n.f;
                return true;
            }
            return fail_consuming("expected value");
        }
    }

    // ---- typed values ----

    // The value at the current byte was not of the expected kind.
    bool invalid_type(std::string_view expected) {
        std::string found;
        switch (peek()) {
        case -1: return fail("EOF while parsing a value");
        case '"': {
            std::string text;
            if (!string(&text)) return false;
            found = "string " + quoted(text);
            break;
        }
        case 't':
            if (!literal("true")) return false;
            found = "boolean `true`";
            break;
        case 'f':
            if (!literal("false")) return false;
            found = "boolean `false`";
            break;
        case 'n':
            if (!literal("null")) return false;
            found = "unit value";
            break;
        case '[':
            ++pos_;
            found = "sequence";
            break;
        case '{':
            ++pos_;
            found = "map";
            break;
        default:
            if (peek() == '-' || is_digit(peek())) {
                Number n;
                if (!number(n)) return false;
                found = describe(n);
                break;
            }
            return fail_consuming("expected value");
        }
        return fail("invalid type: " + found + ", expected " + std::string(expected));
    }

    static std::string describe(const Number& n) {
        switch (n.kind) {
        case Number::Unsigned: return "integer `" + std::to_string(n.u) + "`";
        case Number::Negative: return "integer `" + std::to_string(n.i) + "`";
        case Number::Float: break;
        }
        return "floating point `" + double_text(n.f) + "`";
    }

    bool read_string(std::string& out) {
        skip_whitespace();
        if (peek() != '"') return invalid_type("a string");
        out.clear();
        return string(&out);
    }

    bool read_bool(bool& out) {
        skip_whitespace();
        // The comma expression stores the value first and returns the outcome of checking the
        // whole word; after a failure such as "tru" the stored value has no meaning.
        if (peek() == 't') return out = true, literal("true");
        if (peek() == 'f') return out = false, literal("false");
        return invalid_type("a boolean");
    }

    // Shared by both unsigned widths; max is inclusive and name is the type shown in errors. An
    // integer outside the range is an invalid value: 4294967296 read as u32 gives "invalid value:
    // integer `4294967296`, expected u32". Anything number classified as Float is an invalid type,
    // which includes 1.0, 1e3 and -0.
    bool read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view name) {
        skip_whitespace();
        if (peek() != '-' && !is_digit(peek())) return invalid_type(name);
        Number n;
        if (!number(n)) return false;
        switch (n.kind) {
        case Number::Unsigned:
            if (n.u > max) return fail("invalid value: " + describe(n) + ", expected " + std::string(name));
            out = n.u;
            return true;
        case Number::Negative:
            return fail("invalid value: " + describe(n) + ", expected " + std::string(name));
        case Number::Float: break;
        }
        return fail("invalid type: " + describe(n) + ", expected " + std::string(name));
    }

    bool read_u64(std::uint64_t& out) { return read_unsigned(out, UINT64_MAX, kU64); }
    bool read_u32(std::uint32_t& out) {
        std::uint64_t value = 0;
        if (!read_unsigned(value, UINT32_MAX, kU32)) return false;
        // Cannot truncate, since the maximum passed above is the largest 32-bit value.
        out = static_cast<std::uint32_t>(value);
        return true;
    }

    // Accepts integer literals too, so a speed may be written as 1. Integers above 2^53 in
    // magnitude may be rounded by the conversion.
    bool read_f64(double& out) {
        skip_whitespace();
        if (peek() != '-' && !is_digit(peek())) return invalid_type("f64");
        Number n;
        if (!number(n)) return false;
        out = n.kind == Number::Unsigned   ? double(n.u)
              : n.kind == Number::Negative ? double(n.i)
                                           : n.f;
        return true;
    }

    bool null_here() {
        skip_whitespace();
        // One byte is enough to decide, as no other JSON value starts with n; literal then checks
        // the rest of the word.
        return peek() == 'n';
    }

    template <typename T, typename Read>
    bool read_nullable(std::optional<T>& out, Read&& read) {
        if (null_here()) {
            out.reset();
            return literal("null");
        }
        T value{};
        if (!read(value)) return false;
        out = std::move(value);
        return true;
    }

    template <typename T, typename Read>
    bool read_list(std::vector<T>& out, Read&& read) {
        skip_whitespace();
        if (peek() != '[') return invalid_type("a sequence");
        if (!enter()) return false;
        out.clear();
        for (bool first = true;; first = false) {
            int next = next_element(first);
            if (next < 0) return false;
            if (next == 0) break;
            // The element is created first and read in place, so its absent fields hold their
            // defaults. After a failure the list still contains the partly read element.
            out.emplace_back();
            if (!read(out.back())) return false;
        }
        leave();
        return true;
    }

    // Counts one nesting level of its own, in addition to those of its values. A repeated key
    // keeps the last value.
    template <typename T, typename Read>
    bool read_map(std::map<std::string, T>& out, Read&& read) {
        skip_whitespace();
        if (peek() != '{') return invalid_type("a map");
        if (!enter()) return false;
        out.clear();
        bool ok = object_members([&](const std::string& key) {
            T value{};
            if (!colon() || !read(value)) return false;
            out.insert_or_assign(key, std::move(value));
            return true;
        });
        if (!ok) return false;
        leave();
        return true;
    }

    // Requires exactly three elements: [8,8] fails with "invalid length 2, expected an array of
    // length 3", and a fourth element is turned down by end_fixed_array.
    bool read_three(std::array<std::uint32_t, 3>& out) {
        static constexpr std::string_view kExpected = "an array of length 3";
        skip_whitespace();
        if (peek() != '[') return invalid_type(kExpected);
        if (!enter()) return false;
        for (int i = 0; i < 3; ++i) {
            int next = next_element(i == 0);
            if (next < 0) return false;
            if (next == 0)
                return fail("invalid length " + std::to_string(i) + ", expected " + std::string(kExpected));
            if (!read_u32(out[std::size_t(i)])) return false;
        }
        if (!end_fixed_array()) return false;
        leave();
        return true;
    }

    // A record, from an object of its fields or from an array of their values in declaration order.
    bool read_record(std::string_view description, std::span<FieldSpec> fields) {
        skip_whitespace();
        if (peek() == '{') {
            if (!enter()) return false;
            std::vector<bool> seen(fields.size(), false);
            bool ok = object_members([&](const std::string& key) {
                for (std::size_t i = 0; i < fields.size(); ++i) {
                    if (fields[i].name != key) continue;
                    if (seen[i]) return fail("duplicate field `" + key + "`");
                    seen[i] = true;
                    // Returns from the callback, not from read_record; the loop over the members
                    // continues after a true.
                    return colon() && fields[i].read();
                }
                // An unknown field is ignored, but its value must still be well-formed JSON for
                // the reader to find the next member.
                return colon() && skip_value();
            });
            if (!ok) return false;
            // Runs once the object has been closed, so the position in the error is after its
            // closing brace, and the first absent field in table order is the one named.
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].required && !seen[i])
                    return fail("missing field `" + std::string(fields[i].name) + "`");
            }
            leave();
            return true;
        }
        if (peek() == '[') {
            if (!enter()) return false;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                int next = next_element(i == 0);
                if (next < 0) return false;
                if (next == 0) {
                    // Fields with defaults may be left off the end.
                    for (std::size_t j = i; j < fields.size(); ++j) {
                        if (fields[j].required)
                            return fail("invalid length " + std::to_string(i) + ", expected " +
                                        std::string(description) + " with " + std::to_string(fields.size()) +
                                        " elements");
                    }
                    leave();
                    return true;
                }
                if (!fields[i].read()) return false;
            }
            // Surplus values are an error here, although surplus names are tolerated in the object
            // form: a value without a name cannot be recognised as unknown.
            if (!end_fixed_array()) return false;
            leave();
            return true;
        }
        return invalid_type(description);
    }

    // ---- records ----

    bool read_resource(Resource& r) {
        FieldSpec fields[] = {
            {"kind", true, [&] { return read_string(r.kind); }},
            {"key", true, [&] { return read_string(r.key); }},
        };
        return read_record("struct Resource", fields);
    }

    // Recursive through members and element. A step into a member costs two nesting levels, one
    // for the map and one for the record, and a step into element costs one; the limit checked in
    // enter ends runaway nesting. Offsets, sizes and strides are taken as written, without
    // comparing them with each other.
    bool read_layout(Layout& l) {
        FieldSpec fields[] = {
            {"type", true, [&] { return read_string(l.type); }},
            {"offset", true, [&] { return read_u64(l.offset); }},
            {"size", true, [&] { return read_u64(l.size); }},
            {"members", false, [&] { return read_map(l.members, [&](Layout& m) { return read_layout(m); }); }},
            {"count", false, [&] { return read_u64(l.count); }},
            {"stride", false, [&] { return read_u64(l.stride); }},
            {"element", false,
             [&] {
                 if (null_here()) {
                     l.element.reset();
                     return literal("null");
                 }
                 // The child is completed before it is attached, so a failed read leaves the
                 // parent's element as it was.
                 auto element = std::make_unique<Layout>();
                 if (!read_layout(*element)) return false;
                 l.element = std::move(element);
                 return true;
             }},
        };
        return read_record("struct Layout", fields);
    }

    bool read_uniform(Uniform& u) {
        FieldSpec fields[] = {
            {"file", true, [&] { return read_string(u.file); }},
            {"group", true, [&] { return read_u32(u.group); }},
            {"binding", true, [&] { return read_u32(u.binding); }},
            {"byteLength", true, [&] { return read_u64(u.byteLength); }},
            {"layout", true, [&] { return read_layout(u.layout); }},
        };
        return read_record("struct Uniform", fields);
    }

    // As resource is the last field and optional, the array form may leave it off; in either form
    // it may also be null.
    bool read_binding(Binding& b) {
        FieldSpec fields[] = {
            {"group", true, [&] { return read_u32(b.group); }},
            {"binding", true, [&] { return read_u32(b.binding); }},
            {"addressSpace", true, [&] { return read_string(b.addressSpace); }},
            {"name", true, [&] { return read_string(b.name); }},
            {"type", true, [&] { return read_string(b.type); }},
            {"resource", false,
             [&] { return read_nullable(b.resource, [&](Resource& r) { return read_resource(r); }); }},
        };
        return read_record("struct Binding", fields);
    }

    // Target, format and entry are kept as plain text; no set of accepted names is applied while
    // reading.
    bool read_pass(Pass& p) {
        FieldSpec fields[] = {
            {"file", true, [&] { return read_string(p.file); }},
            {"target", true, [&] { return read_string(p.target); }},
            {"format", true, [&] { return read_string(p.format); }},
            {"entry", true, [&] { return read_string(p.entry); }},
            {"reads", true, [&] { return read_list(p.reads, [&](std::string& s) { return read_string(s); }); }},
            {"bindings", true,
             [&] { return read_list(p.bindings, [&](Binding& b) { return read_binding(b); }); }},
        };
        return read_record("struct Pass", fields);
    }

    bool read_clock(Clock& c) {
        // Shared by the two optional offsets, so that null and a missing field both leave the
        // optional empty, while 0 remains a usable offset. Since type is required and comes last,
        // the array form must give all seven values, with null for an absent offset.
        auto offset = [&](std::uint64_t& v) { return read_u64(v); };
        FieldSpec fields[] = {
            {"nodeId", false, [&] { return read_string(c.nodeId); }},
            {"field", false, [&] { return read_string(c.field); }},
            {"enabledOffset", false, [&] { return read_nullable(c.enabledOffset, offset); }},
            {"offset", true, [&] { return read_u64(c.offset); }},
            {"speed", true, [&] { return read_f64(c.speed); }},
            {"speedOffset", false, [&] { return read_nullable(c.speedOffset, offset); }},
            {"type", true, [&] { return read_string(c.type); }},
        };
        return read_record("struct Clock", fields);
    }

    bool read_texture(TextureSpec& t) {
        // Used for both optional strings. In the array form their places must be filled, if need
        // be with null, because required fields follow; only storage can be left off.
        auto text = [&](std::string& s) { return read_string(s); };
        FieldSpec fields[] = {
            {"key", true, [&] { return read_string(t.key); }},
            {"file", false, [&] { return read_nullable(t.file, text); }},
            {"initialization", false, [&] { return read_nullable(t.initialization, text); }},
            {"width", true, [&] { return read_u32(t.width); }},
            {"height", true, [&] { return read_u32(t.height); }},
            {"format", true, [&] { return read_string(t.format); }},
            {"storage", false, [&] { return read_bool(t.storage); }},
        };
        return read_record("struct TextureSpec", fields);
    }

    bool read_sampler(SamplerSpec& s) {
        FieldSpec fields[] = {
            {"magFilter", true, [&] { return read_string(s.magFilter); }},
            {"minFilter", true, [&] { return read_string(s.minFilter); }},
            {"addressModeU", true, [&] { return read_string(s.addressModeU); }},
            {"addressModeV", true, [&] { return read_string(s.addressModeV); }},
        };
        return read_record("struct SamplerSpec", fields);
    }

    bool read_buffer(BufferSpec& b) {
        FieldSpec fields[] = {
            {"key", true, [&] { return read_string(b.key); }},
            {"file", true, [&] { return read_string(b.file); }},
            {"kind", true, [&] { return read_string(b.kind); }},
            {"byteLength", true, [&] { return read_u64(b.byteLength); }},
        };
        return read_record("struct BufferSpec", fields);
    }

    // All five fields are required, and workgroups must hold three numbers; zero is accepted as a
    // count at this stage.
    bool read_compute(ComputeSpec& c) {
        FieldSpec fields[] = {
            {"kind", true, [&] { return read_string(c.kind); }},
            {"file", true, [&] { return read_string(c.file); }},
            {"entry", true, [&] { return read_string(c.entry); }},
            {"bindings", true,
             [&] { return read_list(c.bindings, [&](Binding& b) { return read_binding(b); }); }},
            {"workgroups", true, [&] { return read_three(c.workgroups); }},
        };
        return read_record("struct ComputeSpec", fields);
    }

    // The root record, from which the other record readers are reached. Its own braces use one
    // nesting level, which leaves one fewer for the values inside, runtime included. In the array
    // form only computeKernels and buffers can be omitted, because the earlier optional fields are
    // followed by required ones.
    bool read_manifest(Manifest& m) {
        FieldSpec fields[] = {
            {"artifactVersion", true, [&] { return read_u32(m.artifactVersion); }},
            {"uniform", true, [&] { return read_uniform(m.uniform); }},
            {"passes", true, [&] { return read_list(m.passes, [&](Pass& p) { return read_pass(p); }); }},
            {"clocks", false, [&] { return read_list(m.clocks, [&](Clock& c) { return read_clock(c); }); }},
            {"textures", false,
             [&] { return read_list(m.textures, [&](TextureSpec& t) { return read_texture(t); }); }},
            {"samplers", false,
             [&] { return read_map(m.samplers, [&](SamplerSpec& s) { return read_sampler(s); }); }},
            {"runtime", false, [&] { return any(m.runtime); }},
            {"bindingResources", false,
             [&] { return read_map(m.bindingResources, [&](Resource& r) { return read_resource(r); }); }},
            {"flipY", true, [&] { return read_bool(m.flipY); }},
            {"finalColorEncoding", true, [&] { return read_string(m.finalColorEncoding); }},
            {"computeKernels", false,
             [&] { return read_list(m.computeKernels, [&](ComputeSpec& c) { return read_compute(c); }); }},
            {"buffers", false, [&] { return read_list(m.buffers, [&](BufferSpec& b) { return read_buffer(b); }); }},
        };
        return read_record("struct Manifest", fields);
    }

    // Only whitespace may follow the document.
    bool finish() {
        skip_whitespace();
        if (!at_end()) return fail_consuming("trailing characters");
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    std::string error_;
};

}  // namespace

// The order of the two calls matters: finish runs only after a complete manifest, so an error
// inside the document is not hidden by one about trailing text. On failure the partly filled
// manifest is dropped and the result carries just the message with its line and column.
ReadResult<Manifest> parse_manifest(std::string_view text) {
    Reader reader(text);
    Manifest manifest;
    if (!reader.read_manifest(manifest) || !reader.finish())
        return ReadResult<Manifest>::failure(reader.error());
    return manifest;
}

ReadResult<JsonValue> parse_json_value(std::string_view text) {
    Reader reader(text);
    JsonValue value;
    if (!reader.any(value) || !reader.finish()) return ReadResult<JsonValue>::failure(reader.error());
    return value;
}

}  // namespace library_renderer
