/*
 * Holds json::DirectWriter, which takes a document as a series of calls, to the bytes that the
 * tree-based writers give for the same document. The helper writeThrough turns a parsed tree into
 * those calls and can hand over whole subtrees from a chosen depth, so both ways into the writer
 * meet the same expectations. Options, omitted keys and observed keys are set before the first
 * value, and finish() gives the bytes or the failure. Further tests compare appendWithoutMembers,
 * which works on bytes already written, and check how numbers are formatted.
 */
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_direct_writer.h"
#include "VelmoraRelay/platform/json_object_writer.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace velmora;

namespace {

// A text that does not parse marks the test as failed but still returns a null value, so the
// caller goes on without reading an error as a tree.
boost::json::value tree(const char* text)
{
    auto v = json::parse(QByteArrayView(text));
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : boost::json::value();
}

// Walks `value` through the writer's calls, members in stored order, texts as QStrings; at
// `treeDepth` and below the values go in as trees.
void writeThrough(json::DirectWriter& writer, const boost::json::value& value, int treeDepth = -1, int depth = 0)
{
    // The root has depth 0 and each array or object adds one. With -1 this never matches and
    // everything goes through single calls; with 1 the root's children go in as trees.
    if (depth == treeDepth) {
        writer.tree(value);
        return;
    }
    switch (value.kind()) {
    case boost::json::kind::null: writer.null(); break;
    case boost::json::kind::bool_: writer.boolean(value.get_bool()); break;
    // Signed and unsigned integers have calls of their own, since 18446744073709551615 does not
    // fit into an int64 and would lose digits as a double.
    case boost::json::kind::int64: writer.integer(value.get_int64()); break;
    case boost::json::kind::uint64: writer.unsignedInteger(value.get_uint64()); break;
    case boost::json::kind::double_: writer.number(value.get_double()); break;
    case boost::json::kind::string: {
        const boost::json::string& s = value.get_string();
        // Built with an explicit length, so a zero byte inside the string does not cut it short.
        writer.text(QString::fromUtf8(s.data(), qsizetype(s.size())));
        break;
    }
    case boost::json::kind::array:
        writer.beginArray();
        for (const auto& element : value.get_array())
            writeThrough(writer, element, treeDepth, depth + 1);
        writer.endArray();
        break;
    case boost::json::kind::object:
        writer.beginObject();
        for (const auto& member : value.get_object()) {
            // Asked before key(), because a key that has been given needs a value after it. An
            // omitted member is skipped whole, and its value is not walked.
            if (writer.omits(member.key()))
                continue;
            writer.key(std::string_view(member.key()));
            writeThrough(writer, member.value(), treeDepth, depth + 1);
        }
        writer.endObject();
        break;
    }
}

// Small documents that each strain one thing: empty containers, nesting, key order, escapes, the
// limits of the integer kinds, and strings both short and long.
const char* const kDocuments[] = {
    R"({})",
    R"([])",
    R"({"b":1,"a":{"d":[],"c":{}},"A":null})",
    R"({"z":[{"y":1,"x":2},[{"b":true,"a":false}]],"m":"text","e":-0.0})",
    // Keys whose escaped bytes sort otherwise than their own: '!' < '"' < '#' but '\\' > '#'.
    R"({"a#":1,"a\"":2,"a!":3,"a\\":4,"a\u0001":5})",
    R"({"\u00e9":1,"z":2,"\ud83d\ude00":3,"\uffff":4,"":5})",
    R"({"n":[9223372036854775807,-9223372036854775808,18446744073709551615,1e300,5e-324,0.1,-2.5]})",
    R"({"s":"tab\there \"q\" back\\slash / \u0001 \u001f \u00e9\u4e2d\ud83d\ude00","t":"")"
    R"(,"u":"0123456789012345678901234567890123456789012345678901234567890123456789"})",
};

} // namespace

TEST(JsonDirectWriter, WritesWhatTheTreeWriterWrites)
{
    for (const bool sorted : {false, true}) {
        json::WriteOptions options;
        options.sortedKeys = sorted;
        // -1 gives no trees, 1 gives the root's children as trees and 2 their children. The bytes
        // must not depend on where the calls stop and the trees begin.
        for (const int treeDepth : {-1, 1, 2}) {
            for (const char* document : kDocuments) {
                SCOPED_TRACE(std::string(document) + (sorted ? " sorted" : "") + " tree depth "
                             + std::to_string(treeDepth));
                const boost::json::value value = tree(document);
                json::DirectWriter writer(options);
                writeThrough(writer, value, treeDepth);
                // Compares against json::write of the same tree with the same options, so the two
                // writers must agree on order, escapes and numbers.
                EXPECT_EQ(writer.finish().value().toStdString(), json::write(value, options).value().toStdString());
            }
        }
    }
}

TEST(JsonDirectWriter, OfTwoMembersWithOneKeyTheLaterCounts)
{
    // As in a tree built with insert_or_assign: the later value, at the first one's place.
    json::WriteOptions sorted;
    sorted.sortedKeys = true;
    json::DirectWriter writer(sorted);
    writer.beginObject();
    writer.key("b");
    writer.integer(1);
    writer.key("a");
    writer.integer(2);
    // The second "b" arrives when the first has already been written with the value 1. The result
    // must hold "b" once, with 3, in its sorted place after "a".
    writer.key("b");
    writer.integer(3);
    writer.endObject();
    EXPECT_EQ(writer.finish().value(), QByteArray(R"({"a":2,"b":3})"));
}

TEST(JsonDirectWriter, RootMembersAreGivenWithTheirPlaces)
{
    json::WriteOptions sorted;
    sorted.sortedKeys = true;
    json::DirectWriter writer(sorted);
    // The members go in as b, a, c and come out sorted, so the places reported must be those in
    // the finished bytes and not those at the time of writing.
    writeThrough(writer, tree(R"({"b":[1,{"y":1,"x":2}],"a":"x","c":{}})"));
    const QByteArray bytes = writer.finish().value();
    ASSERT_EQ(bytes, QByteArray(R"({"a":"x","b":[1,{"x":2,"y":1}],"c":{}})"));
    std::vector<std::string> members;
    // Each range runs from the opening quote of the key to the end of the value, without the
    // comma. Here "a" covers bytes 1 to 8, the comma stands at 8, and "b" starts at 9. `end` is
    // one past the last byte.
    for (const auto& member : writer.rootMembers())
        members.push_back(member.key + "=" + bytes.mid(member.begin, member.end - member.begin).toStdString());
    EXPECT_EQ(members, (std::vector<std::string>{R"(a="a":"x")", R"(b="b":[1,{"x":2,"y":1}])", R"(c="c":{})"}));
}

TEST(JsonDirectWriter, LeavesOutOmittedKeysAtAnyDepth)
{
    // Three ways must agree: memberOmitting on a tree, the direct writer with omitted keys, and
    // the copy from finished bytes. The first document becomes {"m":{"a":{"b":[{"q":3},{}]}}}: an
    // object that loses all its members stays as {}.
    constexpr std::string_view omitted[] = {"o", "p"};
    const char* const documents[] = {
        R"({"o":1,"a":{"o":{"a":1},"b":[{"p":2,"q":3},{"o":4}]},"p":[1]})",
        R"({"o":1,"p":2})",
        R"({"a":1,"o":"x"})",
    };
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        const boost::json::value value = tree(document);
        json::WriteOptions sorted;
        sorted.sortedKeys = true;
        json::ObjectWriter reference(sorted);
        reference.memberOmitting("m", value, omitted);
        const QByteArray expected = reference.finish().value();

        json::DirectWriter writer(sorted);
        // Set before the first call, since writeThrough asks omits() for each member as it goes.
        writer.setOmittedKeys(omitted);
        writer.beginObject();
        writer.key("m");
        writeThrough(writer, value);
        writer.endObject();
        EXPECT_EQ(writer.finish().value(), expected);

        // The same from the bytes written with every member.
        QByteArray copied = "{\"m\":";
        // Appends to what the array already holds, which is why the member's key is put there
        // first and the closing brace after.
        json::appendWithoutMembers(copied, json::write(value, sorted).value(), omitted);
        copied += '}';
        EXPECT_EQ(copied, expected);
    }
}

TEST(JsonDirectWriter, LeavesOutRootKeysAndTheKeysInsideTheNamedRootMembers)
{
    // "g" is dropped at the root. Inside the root members "u" and "v", "g" and "o" are dropped at
    // each depth. The members "t" and "h" keep theirs, and so does the "u" inside "h", because
    // `within` names root members only.
    constexpr std::string_view rootKeys[] = {"g"};
    constexpr std::string_view within[] = {"u", "v"};
    constexpr std::string_view nested[] = {"g", "o"};
    const boost::json::value value =
        tree(R"({"g":1,"u":{"g":2,"o":{"g":3,"k":4},"a":[{"g":5},{"h":6,"o":[{"g":0}]}]},"t":{"g":7,"o":8},)"
             R"("v":[{"g":9},[{"o":1,"p":2}]],"h":{"g":10,"u":{"g":11}}})");
    const std::string expectedSorted =
        R"({"h":{"g":10,"u":{"g":11}},"t":{"g":7,"o":8},"u":{"a":[{},{"h":6}]},"v":[{},[{"p":2}]]})";
    const std::string expectedInOrder =
        R"({"u":{"a":[{},{"h":6}]},"t":{"g":7,"o":8},"v":[{},[{"p":2}]],"h":{"g":10,"u":{"g":11}}})";
    for (const bool sorted : {false, true}) {
        // Values given whole as trees below the root, and below their first level.
        for (const int treeDepth : {-1, 1, 2}) {
            SCOPED_TRACE(std::string(sorted ? "sorted" : "in order") + " tree depth " + std::to_string(treeDepth));
            json::WriteOptions options;
            options.sortedKeys = sorted;
            json::DirectWriter writer(options);
            writer.setOmissions({rootKeys, within, nested});
            // At tree depth 1 the walk never gets inside "u" or "v", so the writer itself has to
            // leave the nested keys out of the trees it is given.
            writeThrough(writer, value, treeDepth);
            EXPECT_EQ(writer.finish().value().toStdString(), sorted ? expectedSorted : expectedInOrder);
        }
    }
}

TEST(JsonDirectWriter, KeysGivenAsLiteralsAreWrittenAsTheSameKeysGivenAtRunTime)
{
    // Looked over when compiled: escapes, a slash, a byte above 0x7f, a zero byte, keys that
    // share their first eight bytes or are the start of another, and one too long to be plain.
    const json::DirectKey literals[] = {
        "liveActivityEnabled", "b", "a\"", "a!", "a\\", "a/b", "liveActivity", "", "\x01", "\xc3\xa9", "a\0b", "a",
        "expiresAtEpochSeconds", "expectedResetEpochSeconds",
        "k0123456789012345678901234567890123456789012345678901234567890123456789",
    };
    for (const bool sorted : {false, true}) {
        for (const bool escapeSlash : {false, true}) {
            SCOPED_TRACE(std::string(sorted ? "sorted" : "in order") + (escapeSlash ? ", slashes escaped" : ""));
            json::WriteOptions options;
            options.sortedKeys = sorted;
            options.escapeSlash = escapeSlash;
            json::DirectWriter fromLiterals(options);
            json::DirectWriter atRunTime(options);
            boost::json::object reference;
            fromLiterals.beginObject();
            atRunTime.beginObject();
            std::int64_t index = 0;
            for (const json::DirectKey& key : literals) {
                // Shows that the key was looked over ahead of time, so the test really takes the
                // way for literals and does not fall back on the other one.
                ASSERT_TRUE(key.known());
                fromLiterals.key(key);
                fromLiterals.integer(index);
                // A copy held in a string reaches the writer as an ordinary key at run time. The
                // text keeps its full length: "a\0b" cut at its zero byte would become a second
                // "a" and change the result.
                const std::string text(key.text());
                atRunTime.key(std::string_view(text));
                atRunTime.integer(index);
                // A Boost.JSON object keeps the order of insertion, so it can serve as reference
                // for the unsorted run as well.
                reference[text] = index;
                ++index;
            }
            fromLiterals.endObject();
            atRunTime.endObject();
            const std::string expected = json::write(boost::json::value(reference), options).value().toStdString();
            EXPECT_EQ(fromLiterals.finish().value().toStdString(), expected);
            EXPECT_EQ(atRunTime.finish().value().toStdString(), expected);
        }
    }
}

TEST(JsonDirectWriter, CopiesWrittenBytesWithoutOmittedMembers)
{
    // The omitted names also turn up where they must be left alone: as a plain string value, as
    // part of a longer key, and behind escaped quotes inside other strings. The copier has to tell
    // a member's key from the same letters elsewhere.
    constexpr std::string_view omitted[] = {"generatedAtEpochSeconds", "elapsedFraction"};
    const char* const documents[] = {
        R"("generatedAtEpochSeconds")",
        R"(12)",
        R"([])",
        R"({"generatedAtEpochSeconds":1})",
        R"({"a":"}\"]{,","generatedAtEpochSeconds":{"x":[1,{"y":"\\"}]},"b":[[],{}],"elapsedFraction":0.5})",
        R"([{"elapsedFraction":1,"k":"generatedAtEpochSeconds"},["elapsedFraction"],{"generatedAtEpochSeconds\\":2}])",
        // Neighbours: first, last, all, and runs of omitted members.
        R"({"generatedAtEpochSeconds":1,"elapsedFraction":2,"a":3})",
        R"({"a":1,"generatedAtEpochSeconds":2,"elapsedFraction":3})",
        R"({"generatedAtEpochSeconds":1,"elapsedFraction":2})",
        R"({"a":1,"generatedAtEpochSeconds":2,"b":3,"elapsedFraction":{"generatedAtEpochSeconds":4},"c":5})",
        // The key's text inside strings and other keys.
        R"({"a\"generatedAtEpochSeconds":1,"x":",\"generatedAtEpochSeconds\":2","ageneratedAtEpochSeconds":3})",
        R"({"s":"{\"elapsedFraction\":1}","elapsedFraction":"}","t":"\\","generatedAtEpochSeconds":[1,"]"]})",
    };
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        const boost::json::value value = tree(document);
        json::WriteOptions sorted;
        sorted.sortedKeys = true;
        json::ObjectWriter reference(sorted);
        reference.memberOmitting("m", value, omitted);
        QByteArray expected = reference.finish().value();
        // Takes off the five bytes of {"m": in front and the closing brace at the end, six in all.
        // For {"m":12}, eight bytes long, mid(5, 2) leaves 12.
        expected = expected.mid(5, expected.size() - 6);
        QByteArray copied;
        json::appendWithoutMembers(copied, json::write(value, sorted).value(), omitted);
        EXPECT_EQ(copied, expected);
    }
}

TEST(JsonDirectWriter, NotesObservationsInsideTheObservedRootMembers)
{
    // Only what lies inside these two root members is noted, so the root's own
    // generatedAtEpochSeconds and the one in "other" stay out.
    constexpr std::string_view observed[] = {"usage", "byProvider"};
    const boost::json::value value = tree(R"({
        "generatedAtEpochSeconds": 1,
        "usage": {"generatedAtEpochSeconds": 2, "windows": [{"observedAtEpochSeconds": 3.0}, 4,
                  {"observedAtEpochSeconds": 3.5}], "nested": {"generatedAtEpochSeconds": {"observedAtEpochSeconds": 5}},
                  "t": "x", "generatedAtEpochSeconds2": 6},
        "other": {"generatedAtEpochSeconds": 7},
        "byProvider": {"a.b": {"generatedAtEpochSeconds": 18446744073709551615}}
    })");
    // Paths join keys and array indexes with dots, and a dot inside a key is not marked: "a.b"
    // reads as two steps. 3.0 is noted and stays a double, while 3.5 is not noted. A watched key
    // that holds an object is not noted itself, but the search goes on inside it.
    const std::vector<std::pair<std::string, boost::json::value>> expected = {
        {"usage.generatedAtEpochSeconds", 2},
        {"usage.windows.0.observedAtEpochSeconds", 3.0},
        {"usage.nested.generatedAtEpochSeconds.observedAtEpochSeconds", 5},
        {"byProvider.a.b.generatedAtEpochSeconds", std::uint64_t(18446744073709551615ULL)},
    };
    for (const int treeDepth : {-1, 1, 2, 3}) {
        SCOPED_TRACE(treeDepth);
        json::WriteOptions sorted;
        sorted.sortedKeys = true;
        // The output is sorted, yet the notes are expected with "usage" before "byProvider": they
        // follow the order in which the members were given.
        json::DirectWriter writer(sorted);
        writer.setObservedRootKeys(observed);
        writeThrough(writer, value, treeDepth);
        std::vector<std::pair<std::string, boost::json::value>> noted;
        for (const json::WrittenObservation& observation : writer.observations())
            noted.emplace_back(observation.path, observation.value);
        EXPECT_EQ(noted, expected);
    }
}

TEST(JsonDirectWriter, ANumberThatIsNotFiniteFailsTheWriting)
{
    json::DirectWriter writer;
    writer.beginArray();
    // The call itself reports nothing. The writer remembers the failure, the calls after it stay
    // allowed, and finish() returns the error.
    writer.number(std::numeric_limits<double>::infinity());
    writer.endArray();
    EXPECT_FALSE(writer.finish().has_value());
}

namespace {

// The reference text for a number. Both zeros go in as 0.0, because to_chars would write the
// negative one as "-0" where JSON output has "0". to_chars sets no terminator, so the string is
// built from the end pointer it returns.
std::string toCharsText(double d)
{
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, d == 0 ? 0.0 : d).ptr);
}

} // namespace

// Numbers go out as std::to_chars writes them (shortest, closest, fixed unless scientific is
// shorter); the writer finds the common ones another way, which must not change a byte.
TEST(JsonDirectWriter, NumbersAreWrittenAsToCharsWritesThem)
{
    // Chosen by hand around the places where a shortcut may go wrong: the change between fixed and
    // scientific form, 15 against 16 digits, values just below 1, and the smallest and largest
    // doubles.
    std::vector<double> values = {0.0, -0.0, 0.5, 0.25, 0.1, 0.2, 0.3, 1.0 / 3, 2.0 / 3, 1e-5, 1.5e-5, 0.0001,
                                  0.00012, 0.001, 0.0012, 1.0, 10.0, 100.0, 1e5, 1.2e6, 20000.0, 123456.0,
                                  999999999999999.0, 999999999999999.9, 1e15, 1e15 + 1, 9.5e14, 0.123456789012345,
                                  0.1234567890123456, 5e-324, 1.7976931348623157e308, 4503599627370495.5,
                                  12.5, 99.99, 0.999999999999999, 0.9999999999999999, 1e-15, 1.1e-15, 123.456};
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(53);
    // At most 15 digits, which a double can hold without losing one. With three decimals, 12345
    // becomes 12.345.
    std::uniform_int_distribution<std::int64_t> mantissa(0, 999'999'999'999'999);
    std::uniform_int_distribution<int> decimals(0, 17);
    std::uniform_int_distribution<std::uint64_t> bits;
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    for (int i = 0; i < 200'000; ++i) {
        // Decimals of every length, fractions, and any bit pattern.
        values.push_back(double(mantissa(random) % (std::int64_t(1) << (i % 50 + 1))) / std::pow(10.0, decimals(random)));
        values.push_back(fraction(random));
        values.push_back(std::round(fraction(random) * 1000) / 1000);
        // Copies random bits into a double, which reaches exponents that the other two sources do
        // not. Infinities and NaNs are dropped, as JSON has no form for them.
        const std::uint64_t pattern = bits(random);
        double any;
        std::memcpy(&any, &pattern, sizeof any);
        if (std::isfinite(any))
            values.push_back(any);
    }
    std::size_t differing = 0;
    for (const double value : values) {
        for (const double signed_ : {value, -value}) {
            const std::string expected = toCharsText(signed_);
            const QByteArray written = json::write(boost::json::value(signed_)).value();
            // The count goes up for each difference, but only the first ten are printed, so a
            // broken writer does not flood the log with hundreds of thousands of lines.
            if (written.toStdString() != expected && differing++ < 10)
                ADD_FAILURE() << expected << " written as " << written.toStdString();
        }
    }
    EXPECT_EQ(differing, 0u);
}
