/*
 * Covers the JSON layer from text to records: parsing with its limits and options, writing, the
 * object writer that builds on finished bytes, tree storage, and the coding of C++ types.
 * Expectations are spelled out as bytes or taken from a second way to the same result, such as the
 * ordinary parser, Boost.JSON's serializer or a plain escaping loop. The helpers parsed() and
 * written() report a failure and go on with a null value or empty bytes. The coding tests share
 * small record types that show what a type must provide to be encoded and decoded.
 */
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/json_object_writer.h"
#include "VelmoraRelay/platform/json_transient_parse.h"
#include "VelmoraRelay/platform/json_tree_arena.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>
#include <algorithm>
#include <limits>
#include <optional>
#include <thread>

using namespace velmora;
using velmora::json::DecodingError;

namespace {

// Reading the error of a successful parse would be wrong, so the message is added only when there
// is no value.
boost::json::value parsed(const char* text, json::ParseOptions options = {})
{
    auto v = json::parse(QByteArrayView(text), options);
    EXPECT_TRUE(v.has_value()) << text << ": " << (v ? "" : v.error().message.toStdString());
    return v ? *v : boost::json::value();
}

QByteArray written(const boost::json::value& v, json::WriteOptions options = {})
{
    auto bytes = json::write(v, options);
    EXPECT_TRUE(bytes.has_value());
    return bytes ? *bytes : QByteArray();
}

} // namespace

TEST(JsonParse, RefusesWhatStandardJsonRefusesUnlessAllowed)
{
    struct Case {
        const char* text;
        json::ParseOptions options;
        bool ok;
    };
    // Each of these option sets changes one setting, so a case shows what that setting alone
    // allows or forbids.
    json::ParseOptions comments;
    comments.allowComments = true;
    json::ParseOptions trailing;
    trailing.allowTrailingCommas = true;
    json::ParseOptions noFragments;
    noFragments.allowFragments = false;
    // A fragment is a document whose root is neither an object nor an array. Refused with the
    // default options are also a second value after the first, empty input, bytes that are not
    // UTF-8, and 1e999, which is too large for a double.
    const Case cases[] = {
        {"{\"a\":1}", {}, true},
        {"{\"a\":1} // note", {}, false},
        {"{\"a\":1 /* note */}", comments, true},
        {"[1,2,]", {}, false},
        {"[1,2,]", trailing, true},
        {"\"text\"", {}, true},
        {"\"text\"", noFragments, false},
        {"42", noFragments, false},
        {"[]", noFragments, true},
        {"{\"a\":1} {\"b\":2}", {}, false},
        {"{\"a\":1}   \n", {}, true},
        {"", {}, false},
        {"{\"a\":", {}, false},
        {"\"\xff\xfe\"", {}, false},
        {"[1e999]", {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::parse(QByteArrayView(c.text), c.options).has_value(), c.ok) << c.text;
}

// Two keys are the same when their unescaped texts are, and each object is judged by itself: an
// equal key in a parent, child or neighbour is no duplicate.
TEST(JsonParse, RefusesDuplicateKeysWhenAsked)
{
    json::ParseOptions strict;
    strict.refuseDuplicateKeys = true;
    struct Case {
        const char* text;
        bool refusedWhenStrict;
    };
    const Case cases[] = {
        {R"({"a":1,"a":2})", true},
        {R"({"a":1,"\u0061":2})", true}, // the same key once unescaped
        {R"({"o":{"k":1,"k":2}})", true},
        {R"([{"x":[{"k":1}]},{"k":1,"j":{},"k":3}])", true},
        {R"({"a":1,"b":2})", false},
        {R"({"a":{"a":{"a":1}}})", false},   // each object has its own keys
        {R"([{"a":1},{"a":1}])", false},
        {R"({"a":1,"A":2,"a ":3})", false},
        {R"({"":1,"x":{"":2}})", false},
    };
    for (const auto& c : cases) {
        // The lenient parse comes first and must succeed. That proves the text well formed, so a
        // strict refusal is due to the duplicate.
        auto lenient = json::parse(QByteArrayView(c.text));
        ASSERT_TRUE(lenient.has_value()) << c.text;
        auto refused = json::parse(QByteArrayView(c.text), strict);
        EXPECT_EQ(!refused.has_value(), c.refusedWhenStrict) << c.text;
        if (!refused.has_value())
            EXPECT_FALSE(refused.error().message.isEmpty());
        else
            EXPECT_EQ(*refused, *lenient) << c.text;
    }
    // Elsewhere the last value wins.
    EXPECT_EQ(json::parse(R"({"a":1,"a":2})")->at("a"), boost::json::value(2));
    // Objects around and past the size at which their keys move from a list into a hash set: a
    // duplicate is found wherever its first occurrence lies, and nested objects keep their own keys
    // whether their parent's are listed or hashed.
    const auto keys = [](int from, int to) {
        std::string text;
        for (int i = from; i < to; ++i)
            text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        return text;
    };
    struct Sized {
        std::string text;
        bool refused;
    };
    // {keys(0, 16), "k15"} repeats the sixteenth key with the seventeenth member, while "k16"
    // there is new. One key more, and both the first and the last key are repeated. In the nested
    // cases the parent goes on after its child closes: "k2" from before the child must still be
    // found, and the child's "z" must be forgotten.
    const Sized sized[] = {
        {"{" + keys(0, 16) + "\"k15\":0}", true},
        {"{" + keys(0, 16) + "\"k16\":0}", false},
        {"{" + keys(0, 17) + "\"k0\":0}", true},
        {"{" + keys(0, 17) + "\"k16\":0}", true},
        {"{" + keys(0, 40) + "\"k3\":0}", true},
        {"{" + keys(0, 40) + "\"k40\":0}", false},
        {"{" + keys(0, 5) + "\"o\":{" + keys(0, 30) + "\"z\":0}," + keys(5, 30) + "\"k2\":0}", true},
        {"{" + keys(0, 5) + "\"o\":{" + keys(0, 30) + "\"z\":0}," + keys(5, 30) + "\"z\":0}", false},
        {"{" + keys(0, 20) + "\"o\":{" + keys(0, 3) + "\"k1\":0}}", true},
        {"{" + keys(0, 20) + "\"o\":{" + keys(0, 3) + "\"z\":0}," + "\"k19\":0}", true},
        {"[{" + keys(0, 20) + "\"z\":0},{" + keys(0, 20) + "\"z\":0}]", false},
        {"{\"o\":{\"z\":0},\"z\":0}", false},
        {"{" + keys(0, 3) + "\"o\":{" + keys(5, 8) + "\"z\":0}," + keys(5, 8) + "\"z\":0}", false},
    };
    for (const Sized& c : sized) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(json::parse(QByteArrayView(c.text.data(), qsizetype(c.text.size()))).has_value());
        EXPECT_EQ(!json::parse(QByteArrayView(c.text.data(), qsizetype(c.text.size())), strict).has_value(), c.refused);
    }
    // A key cut into parts by the reader still counts as one key.
    const std::string longKey(20000, 'k');
    const std::string twice = "{\"" + longKey + "\":1,\"" + longKey + "\":2}";
    EXPECT_FALSE(json::parse(QByteArrayView(twice.data(), qsizetype(twice.size())), strict).has_value());
}

TEST(JsonParse, EnforcesTheDepthLimit)
{
    json::ParseOptions options;
    // The limit counts open arrays and objects: four levels with a number inside pass, a fifth
    // level does not.
    options.maxDepth = 4;
    EXPECT_TRUE(json::parse("[[[[1]]]]", options).has_value());
    auto deep = json::parse("[[[[[1]]]]]", options);
    ASSERT_FALSE(deep.has_value());
    // The message shows that the depth was the reason, and not a mistake in the text.
    EXPECT_TRUE(deep.error().message.contains(QStringLiteral("deeper")));

    // The default limit holds against a hostile document without exhausting the stack.
    const QByteArray hostile = QByteArray(100000, '[') + QByteArray(100000, ']');
    EXPECT_FALSE(json::parse(hostile).has_value());
}

TEST(JsonParse, KeepsIntegerKindsApart)
{
    // A whole number becomes an int64 where it fits and a uint64 only above that range, so 2 is
    // signed and 18446744073709551615 is not. A number with a fraction becomes a double.
    auto v = parsed("[9223372036854775807, -9223372036854775808, 18446744073709551615, 1.5, 2]");
    const auto& a = v.as_array();
    EXPECT_TRUE(a[0].is_int64());
    EXPECT_EQ(a[0].get_int64(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(a[1].get_int64(), std::numeric_limits<std::int64_t>::min());
    EXPECT_TRUE(a[2].is_uint64());
    EXPECT_TRUE(a[3].is_double());
    EXPECT_TRUE(a[4].is_int64());
}

TEST(JsonParse, ATransientTreeReadsAndRefusesAsTheOrdinaryOne)
{
    json::ParseOptions strict;
    strict.refuseDuplicateKeys = true;
    strict.allowFragments = false;
    json::ParseOptions shallow;
    shallow.maxDepth = 2;
    struct Case {
        const char* text;
        json::ParseOptions options;
    };
    const Case cases[] = {
        {R"({"a":1,"b":[true,false,null],"c":{"d":"e\u00e9\n","f":-0.0}})", {}},
        {R"([9223372036854775807,-9223372036854775808,18446744073709551615,0.1,1e-320,2.5e300])", {}},
        {R"({"a":1,"a":2})", {}},
        {R"({"a":1,"a":2})", strict},
        {"\"text\"", strict},
        {"[[[1]]]", shallow},
        {"[1,2,]", {}},
        {"{\"a\":", {}},
        {"\"\xff\"", {}},
        {"{} []", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // Both parsers get the same text and options and must agree on everything a caller can
        // see: the tree and its written bytes on success, the message and offset on failure.
        const auto ordinary = json::parse(QByteArrayView(c.text), c.options);
        const auto transient = json::parseTransient(QByteArrayView(c.text), c.options);
        ASSERT_EQ(transient.has_value(), ordinary.has_value()) << c.text;
        if (ordinary) {
            EXPECT_EQ(*transient, *ordinary) << c.text;
            EXPECT_EQ(written(*transient), written(*ordinary)) << c.text;
        } else {
            EXPECT_EQ(transient.error().message, ordinary.error().message) << c.text;
            EXPECT_EQ(transient.error().offset, ordinary.error().offset) << c.text;
        }
    }
    // A part moved out of the tree stays whole after the rest of the tree is gone.
    std::optional<boost::json::value> kept;
    {
        // The text is too long to lie inside the value itself, so it depends on the tree's storage
        // staying alive.
        auto tree = json::parseTransient(R"({"outer":{"inner":["a long text that is not stored inline",{"k":3}]}})");
        ASSERT_TRUE(tree);
        // Moved with its storage, as the decoders move parts of a tree.
        kept.emplace(std::move(tree->as_object()["outer"]));
    }
    // Read after the tree has gone out of scope. The moved value shares ownership of the storage,
    // which is what keeps its string and its nested object valid.
    EXPECT_EQ(written(*kept), QByteArray(R"({"inner":["a long text that is not stored inline",{"k":3}]})"));
}

TEST(JsonWrite, DoublesReadBackBitForBit)
{
    const double values[] = {0.1, 0.30000000000000004, 1.0 / 3.0, 5e-324, 2.2250738585072014e-308,
                             1.7976931348623157e308, 123456789.123456789, 1e21, 0.5, 100.0};
    for (double d : values) {
        const QByteArray bytes = written(boost::json::value(d));
        auto back = json::parse(bytes);
        ASSERT_TRUE(back.has_value()) << bytes.constData();
        // 100.0 is written as "100" and so reads back as an integer. It is turned into a double
        // again before the comparison.
        const double r = back->is_double() ? back->get_double() : double(back->as_int64());
        // Compares bits instead of values, so a result that is off by the last binary digit fails.
        EXPECT_EQ(std::memcmp(&r, &d, sizeof d), 0) << bytes.constData();
        EXPECT_EQ(written(*back), bytes);
    }
    EXPECT_EQ(written(boost::json::value(100.0)), "100");
    // The sign of a negative zero is lost in writing, which is why -0.0 is not in the list of
    // values that must read back exactly.
    EXPECT_EQ(written(boost::json::value(-0.0)), "0");
    EXPECT_EQ(written(boost::json::value(0.25)), "0.25");
}

TEST(JsonWrite, SortsObjectsOfEverySizeByTheBytesOfTheirKeys)
{
    // Small objects are ordered by insertion, large ones by a stable sort: the same order.
    for (int size : {0, 1, 2, 31, 32, 33, 100}) {
        for (bool reversed : {false, true}) {
            // The sizes lie on both sides of the point where the sorting method changes, and each
            // is tried with rising and falling numbers, so a method that relies on its input's
            // order is found out.
            boost::json::object o;
            std::vector<std::string> keys;
            // Number 3 gives "K3é" and number 4 gives "k4". Capitals sort before small letters,
            // "K12" before "K9", and the bytes of é after ASCII. The number makes each key unique.
            for (int i = 0; i < size; ++i)
                keys.push_back((i % 3 ? "k" : "K") + std::to_string(reversed ? size - i : i) + (i % 2 ? "\u00e9" : ""));
            for (const std::string& key : keys)
                o[key] = int(o.size());
            std::vector<std::string> sortedKeys = keys;
            std::sort(sortedKeys.begin(), sortedKeys.end());
            std::string expected = "{";
            // Builds the expected text from keys sorted as std::string does it, byte by byte, and
            // looks each value up by its key, so a value that ended up beside the wrong key shows.
            for (const std::string& key : sortedKeys)
                expected += (expected.size() > 1 ? ",\"" : "\"") + key + "\":" + std::to_string(o.at(key).as_int64());
            expected += "}";
            json::WriteOptions sorted;
            sorted.sortedKeys = true;
            EXPECT_EQ(written(o, sorted).toStdString(), expected) << size << (reversed ? " reversed" : "");
        }
    }
}

TEST(JsonObjectWriter, WritesMembersAsTheObjectWouldBeWritten)
{
    const auto tree = parsed(R"({"a":[1,{"z":true,"y":null}],"b":"a/b\u0001","c":{"q":1.5,"p":-2},"d":[]})");
    for (bool sortedKeys : {false, true}) {
        json::WriteOptions options;
        options.sortedKeys = sortedKeys;
        // Tied to sortedKeys to cover both settings in two rounds. The "a/b" in the tree makes the
        // difference visible.
        options.escapeSlash = sortedKeys;
        json::ObjectWriter writer(options);
        // The root's keys are already in alphabetical order, so giving them in stored order is
        // right for the sorted round too.
        for (const auto& member : tree.as_object())
            writer.member(member.key(), member.value());
        EXPECT_EQ(writer.finish().value(), written(tree, options));
        // Members whose values were written before go in as those bytes, next to written ones.
        json::ObjectWriter mixed(options);
        // Changes with each member: "a" and "c" are written from their values, "b" and "d" go in
        // as bytes. Those bytes must come from the same options, or the two kinds would not match.
        bool alreadyWritten = false;
        for (const auto& member : tree.as_object()) {
            if (alreadyWritten)
                mixed.writtenMember(member.key(), written(member.value(), options));
            else
                mixed.member(member.key(), member.value());
            alreadyWritten = !alreadyWritten;
        }
        EXPECT_EQ(mixed.finish().value(), written(tree, options));
    }
    // A writer that got no member still gives a complete empty object.
    EXPECT_EQ(json::ObjectWriter().finish().value(), "{}");
    json::ObjectWriter refused;
    // The failure shows at finish(), not at the call that caused it.
    refused.member("x", std::numeric_limits<double>::infinity());
    EXPECT_FALSE(refused.finish().has_value());
}

TEST(JsonObjectWriter, CopiesRunsOfMembersItWroteBefore)
{
    const auto tree = parsed(R"({"a":[1,{"z":true}],"b":"x\"y","c":{"q":1.5},"d":[],"e":null})");
    json::WriteOptions options;
    options.sortedKeys = true;
    // Where each member stands in the whole object's bytes.
    json::ObjectWriter whole(options);
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    for (const auto& member : tree.as_object()) {
        // size() stands at the end of the previous member, so each later member begins one byte
        // further on, past the comma. Here "a" covers bytes 1 to 19 and "b" starts at 20.
        const qsizetype begin = whole.size() + (spans.empty() ? 0 : 1);
        whole.member(member.key(), member.value());
        spans.emplace_back(begin, whole.size());
    }
    const QByteArray bytes = whole.finish().value();
    ASSERT_EQ(bytes, written(tree, options));

    // A run is a stretch of neighbouring members taken as one slice, with the commas between them
    // but none at its ends. The writer puts in the commas between runs.
    struct Case {
        const char* name;
        // Runs of member indexes [first, last] copied, in order.
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        const char* expected;
    };
    const Case cases[] = {
        {"everything as one run", {{0, 4}}, R"({"a":[1,{"z":true}],"b":"x\"y","c":{"q":1.5},"d":[],"e":null})"},
        {"first and last left out", {{1, 3}}, R"({"b":"x\"y","c":{"q":1.5},"d":[]})"},
        {"a gap in the middle", {{0, 1}, {3, 4}}, R"({"a":[1,{"z":true}],"b":"x\"y","d":[],"e":null})"},
        {"single members", {{0, 0}, {2, 2}, {4, 4}}, R"({"a":[1,{"z":true}],"c":{"q":1.5},"e":null})"},
        {"nothing", {}, "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json::ObjectWriter copied(options);
        // For the run {1, 3} the slice goes from the start of "b" to the end of "d", so three
        // members are copied in one step without being written again.
        for (const auto& [first, last] : c.runs)
            copied.writtenMembers(QByteArrayView(bytes).sliced(spans[first].first, spans[last].second - spans[first].first));
        // An empty run adds no separator.
        copied.writtenMembers(QByteArrayView());
        EXPECT_EQ(copied.finish().value().toStdString(), c.expected);
    }
    // Copied runs and members written in place mix.
    json::ObjectWriter mixed(options);
    mixed.writtenMembers(QByteArrayView(bytes).sliced(spans[0].first, spans[1].second - spans[0].first));
    // "bb" sorts between "b" and "e". The caller gives the members in the order wanted, and the
    // writer joins copied and fresh ones with commas.
    mixed.member("bb", true);
    mixed.writtenMembers(QByteArrayView(bytes).sliced(spans[4].first, spans[4].second - spans[4].first));
    EXPECT_EQ(mixed.finish().value().toStdString(), R"({"a":[1,{"z":true}],"b":"x\"y","bb":true,"e":null})");
}

TEST(JsonTreeArena, KeepsATreeWhoseCopiesAnyThreadMayChange)
{
    // Long strings and large containers, so that the arena needs more than its first block.
    std::string text(5000, 'x');
    // Hands the storage to each container and long string it makes, so that the whole tree lives
    // in it. With the default storage the same code builds the tree to compare with.
    const auto build = [&](const boost::json::storage_ptr& storage) {
        boost::json::object root(storage);
        for (int i = 0; i < 200; ++i) {
            boost::json::object member(storage);
            // The lengths grow by 25 bytes a step, from empty to 4975, which stays inside the 5000
            // bytes of `text`.
            member["text"] = boost::json::string(text.substr(0, std::size_t(i) * 25), storage);
            member["n"] = i;
            member["list"] = boost::json::array({1, 2.5, "three", nullptr}, storage);
            // Both objects use the same storage, so this move hands over the contents without
            // copying them.
            root["m" + std::to_string(i)] = std::move(member);
        }
        return boost::json::value(std::move(root));
    };
    const boost::json::value expected = build({});
    std::optional<boost::json::value> kept;
    {
        json::TreeArena arena;
        kept = build(arena.storage());
        // Sealed once the tree is complete and before it is shared. The arena object then goes out
        // of scope, and the tree must remain readable without it.
        arena.seal();
    }
    ASSERT_EQ(*kept, expected);
    EXPECT_EQ(written(*kept), written(expected));

    // Copies share the sealed arena; the threads change them at once and drop them.
    constexpr int kThreads = 6;
    // Sized before the threads start, so the vector does not move its elements, and each thread
    // writes to its own slot. That is why no mutex is needed here.
    std::vector<std::optional<boost::json::value>> changed(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value, because the loop variable changes while the threads run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Each round starts from a new copy of the untouched tree, so the changes do not
                // add up over the rounds: in the end "list" has gained one element and not twenty.
                boost::json::value copy = *kept;
                auto& object = copy.as_object();
                object.erase("m0");
                object["added"] = boost::json::string(text, object.storage());
                object.at("m1").as_object()["list"].as_array().push_back(t);
                // Replaces the result of the round before, so copies are also dropped while other
                // threads are working on theirs.
                changed[std::size_t(t)] = std::move(copy);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        const auto& object = changed[std::size_t(t)]->as_object();
        EXPECT_FALSE(object.contains("m0"));
        EXPECT_EQ(object.at("added").as_string(), text);
        EXPECT_EQ(object.at("m1").at("list").as_array().back(), t);
        // A member that no thread touched must still equal the reference, which would fail if the
        // copies wrote into each other.
        EXPECT_EQ(object.at("m199"), expected.at("m199"));
    }
    // Drops the original first: a changed copy has to be readable by itself.
    kept.reset();
    EXPECT_EQ(changed[0]->at("m2"), expected.at("m2"));
}

TEST(JsonObjectWriter, LeavesOutTheOmittedKeysAtAnyDepthOfOneMember)
{
    // "t" appears as a key at the root, in an array, in an array inside that, and in objects, and
    // once as a value. The keys go with their values, the text "t" stays, and {"t":4} leaves {}
    // behind.
    const auto value = parsed(R"({"t":1,"a":[{"t":2,"k":3},[{"t":4}]],"o":{"t":{"k":5},"u":"t"},"all":{"t":6}})");
    const std::string_view omitted[] = {"t"};
    struct Case {
        bool sortedKeys;
        const char* expected;
    };
    // Inside the member the order follows sortedKeys, so "all" comes before "o" only in the sorted
    // case.
    for (const Case& c : {Case{false, R"({"kept":{"t":1},"trimmed":{"a":[{"k":3},[{}]],"o":{"u":"t"},"all":{}}})"},
                          Case{true, R"({"kept":{"t":1},"trimmed":{"a":[{"k":3},[{}]],"all":{},"o":{"u":"t"}}})"}}) {
        json::WriteOptions options;
        options.sortedKeys = c.sortedKeys;
        json::ObjectWriter writer(options);
        // Only the member written with omissions loses the keys.
        writer.member("kept", parsed(R"({"t":1})"));
        writer.memberOmitting("trimmed", value, omitted);
        EXPECT_EQ(writer.finish().value().toStdString(), c.expected);
    }
}

TEST(JsonWrite, RefusesNumbersJsonCannotHold)
{
    // JSON has no form for NaN or infinity, so the whole write fails, also when the number lies
    // deep in a document, instead of giving text that other parsers refuse.
    EXPECT_FALSE(json::write(boost::json::value(std::numeric_limits<double>::quiet_NaN())).has_value());
    boost::json::object o;
    o["x"] = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(json::write(o).has_value());
}

TEST(JsonWrite, WritesEveryForm)
{
    const auto v = parsed(R"({"b":"a/b","a":[1,{"z":true,"y":null}],"c":{},"d":[]})");
    EXPECT_EQ(written(v), R"({"b":"a/b","a":[1,{"z":true,"y":null}],"c":{},"d":[]})");

    json::WriteOptions sorted;
    sorted.sortedKeys = true;
    EXPECT_EQ(written(v, sorted), R"({"a":[1,{"y":null,"z":true}],"b":"a/b","c":{},"d":[]})");

    json::WriteOptions slash;
    slash.escapeSlash = true;
    // The escaped slash is allowed by JSON and means the same text. By default it is written
    // plainly.
    EXPECT_EQ(written(parsed(R"(["a/b"])"), slash), R"(["a\/b"])");

    json::WriteOptions pretty;
    pretty.pretty = true;
    pretty.sortedKeys = true;
    pretty.finalNewline = true;
    // The layout has two spaces per level, a space on both sides of the colon, and empty
    // containers on one line. The final newline is an option of its own.
    EXPECT_EQ(written(v, pretty), "{\n"
                                  "  \"a\" : [\n"
                                  "    1,\n"
                                  "    {\n"
                                  "      \"y\" : null,\n"
                                  "      \"z\" : true\n"
                                  "    }\n"
                                  "  ],\n"
                                  "  \"b\" : \"a/b\",\n"
                                  "  \"c\" : {},\n"
                                  "  \"d\" : []\n"
                                  "}\n");

    EXPECT_EQ(written(boost::json::value("x")), "\"x\"");
}

TEST(JsonWrite, EscapesControlCharactersAndKeepsUnicode)
{
    // Newline and tab have short escapes, other control characters get four hex digits, and text
    // outside ASCII goes out as its UTF-8 bytes.
    boost::json::value v = boost::json::string("q\"\\\n\t\x01\x1f é 日本");
    const QByteArray bytes = written(v);
    EXPECT_EQ(bytes, QByteArray("\"q\\\"\\\\\\n\\t\\u0001\\u001f é 日本\""));
    auto back = json::parse(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->as_string(), v.as_string());
}

// The escaping every written string must have, spelled out byte by byte.
std::string referenceEscaped(std::string_view text, bool escapeSlash)
{
    std::string out = "\"";
    // Goes through the text as unsigned bytes. With a signed char the bytes of é would be
    // negative, fall below 0x20 and be escaped by mistake.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '/': out += escapeSlash ? "\\/" : "/"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

TEST(JsonWrite, EscapesAtEveryPositionOfAString)
{
    // Escapes first, last, back to back and alone, around plain runs of every length.
    const std::vector<std::string> texts = {
        "", "plain", "\"", "\"start", "end\n", "a\\b", "\n\n\t\x01", "/", "a/b//", "\x1f\x7f\xc3\xa9/",
        std::string(300, 'x') + "\"" + std::string(5000, 'y') + "\\", std::string(70'000, 'z'),
    };
    // Every byte next to the edges of a needed escape (and two at once) at each position of plain
    // runs longer than eight bytes, so that it falls in every place of a word and in the tail.
    std::vector<std::string> placed = texts;
    // Neighbours show limits that are off by one: 0x1f is escaped and 0x20 is not, 0x5c is and
    // 0x5b and 0x5d are not. 0xa2 and 0xdc are the quote and the backslash with the top bit set,
    // which a check on seven bits would confuse with them. Single bytes from 0x80 up are not valid
    // UTF-8 but are expected to pass unchanged.
    for (const unsigned char c : {0x00, 0x01, 0x1f, 0x20, 0x21, 0x22, 0x2e, 0x2f, 0x30, 0x5b, 0x5c, 0x5d, 0x7f, 0x80,
                                  0xa2, 0xdc, 0xff}) {
        // Eight bytes fill one word exactly, nine leave one over, and seventeen make two words and
        // one over.
        for (std::size_t length : {8u, 9u, 17u}) {
            for (std::size_t at = 0; at < length; ++at) {
                std::string text(length, 'x');
                text[at] = char(c);
                placed.push_back(text);
                // Adds a quote at the mirrored place: for length 9 and place 0 it stands at index
                // 8. In the middle of an odd length both places are the same, and the quote
                // replaces the byte.
                text[length - 1 - at] = '"';
                placed.push_back(text);
            }
        }
    }
    for (const bool escapeSlash : {false, true}) {
        json::WriteOptions options;
        options.escapeSlash = escapeSlash;
        // All the strings once more in a single array, so that they also meet in one output, each
        // starting where the one before ended.
        boost::json::array all;
        std::string expectedAll = "[";
        for (const std::string& text : placed) {
            const boost::json::value v = boost::json::string(text);
            const QByteArray bytes = json::write(v, options).value();
            EXPECT_EQ(bytes.toStdString(), referenceEscaped(text, escapeSlash)) << text.substr(0, 40);
            all.emplace_back(text);
            expectedAll += (expectedAll.size() > 1 ? "," : "") + referenceEscaped(text, escapeSlash);
        }
        EXPECT_EQ(json::write(all, options).value().toStdString(), expectedAll + "]");
    }
}

TEST(JsonWrite, LargeCompactDocumentMatchesBoostJson)
{
    // Without doubles the compact form is exactly Boost.JSON's serialization, at any size.
    boost::json::array records;
    // Enough records to make the output grow far beyond a small buffer, with escapes, nested and
    // empty containers and a number above the int64 range in each.
    for (int i = 0; i < 20'000; ++i) {
        records.emplace_back(boost::json::object{{"id", i},
                                                 {"name", "record \"" + std::to_string(i) + "\"\n/tab\t"},
                                                 {"flags", boost::json::array{true, false, nullptr}},
                                                 {"nested", boost::json::object{{"big", std::uint64_t(1) << 63}, {"neg", -i}}},
                                                 {"empty", boost::json::object{}},
                                                 {"none", boost::json::array{}}});
    }
    const boost::json::value v = records;
    EXPECT_EQ(json::write(v).value().toStdString(), boost::json::serialize(v));
    json::WriteOptions newline;
    newline.finalNewline = true;
    // The final newline is put after the whole document and changes nothing else in it.
    EXPECT_EQ(json::write(v, newline).value().toStdString(), boost::json::serialize(v) + "\n");
}

namespace coding_fixture {

enum class Colour { red, deepBlue };

QString rawValue(Colour c) { return c == Colour::red ? QStringLiteral("red") : QStringLiteral("deepBlue"); }
// The unused first parameter picks the overload for the wanted type, since functions cannot be
// told apart by their return type. An unknown text gives nullopt, which the decoder reports as
// corrupted data.
std::optional<Colour> fromRawValue(std::type_identity<Colour>, QStringView text)
{
    if (text == u"red")
        return Colour::red;
    if (text == u"deepBlue")
        return Colour::deepBlue;
    return std::nullopt;
}

// A record with one member of each kind: "name" must be there, "count" may be missing, and
// "colour" falls back to red. fromJson reads the members by name, so their order in the text does
// not matter, while toJson puts them in the order in which they are written.
struct Item {
    QString name;
    std::optional<std::int64_t> count;
    Colour colour = Colour::red;
    bool operator==(const Item&) const = default;

    static Item fromJson(const json::Decoder& d)
    {
        const auto o = d.object();
        Item item;
        item.name = o.required<QString>("name");
        item.count = o.optional<std::int64_t>("count");
        item.colour = o.valueOr<Colour>("colour", Colour::red);
        return item;
    }
    boost::json::value toJson(const json::CodingUserInfo& info) const
    {
        json::ObjectEncoder e(info);
        // putIfPresent leaves the member out when there is no count, instead of writing null.
        e.put("name", name).putIfPresent("count", count).put("colour", colour);
        // Set by the caller of the encoding, and here the one thing that makes the output depend
        // on the user info.
        if (info.flag(QStringLiteral("shout")))
            e.put("shout", true);
        return e.take();
    }
};

struct Box {
    std::vector<Item> items;
    static Box fromJson(const json::Decoder& d) { return {d.object().required<std::vector<Item>>("items")}; }
    boost::json::value toJson(const json::CodingUserInfo& info) const
    {
        // Hands the user info on without reading it, which is how a flag given at the top gets to
        // each item.
        return json::ObjectEncoder(info).put("items", items).take();
    }
};

} // namespace coding_fixture

using coding_fixture::Box;
using coding_fixture::Colour;
using coding_fixture::Item;

TEST(JsonCoding, RoundTripsRecordsAndLeavesAbsentOptionalsOut)
{
    const Box box{{{QStringLiteral("a"), 3, Colour::deepBlue}, {QStringLiteral("b"), std::nullopt, Colour::red}}};
    auto bytes = json::encodeJson(box);
    ASSERT_TRUE(bytes.has_value());
    // The second item has no count, so the member is missing altogether, and the colours go out as
    // their raw texts.
    EXPECT_EQ(*bytes, R"({"items":[{"name":"a","count":3,"colour":"deepBlue"},{"name":"b","colour":"red"}]})");
    auto back = json::decodeJson<Box>(*bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->items, box.items);
}

TEST(JsonCoding, ReportsFailuresWithTheirCodingPath)
{
    struct Case {
        const char* text;
        DecodingError::Kind kind;
        const char* path;
    };
    // A missing member and a null one are different failures. A text where a number belongs is a
    // wrong type, while 3.5 and 1e19 are numbers that an int64 cannot hold and count as corrupted
    // data. Text that is not JSON at all has an empty path, because no record had been reached.
    const Case cases[] = {
        {R"({"items":[{"name":"a"},{"count":1}]})", DecodingError::Kind::keyNotFound, "items[1].name"},
        {R"({"items":[{"name":null}]})", DecodingError::Kind::valueNotFound, "items[0].name"},
        {R"({"items":[{"name":"a","count":"3"}]})", DecodingError::Kind::typeMismatch, "items[0].count"},
        {R"({"items":[{"name":"a","count":3.5}]})", DecodingError::Kind::dataCorrupted, "items[0].count"},
        {R"({"items":[{"name":"a","count":1e19}]})", DecodingError::Kind::dataCorrupted, "items[0].count"},
        {R"({"items":[{"name":"a","colour":"green"}]})", DecodingError::Kind::dataCorrupted, "items[0].colour"},
        {R"({"items":{}})", DecodingError::Kind::typeMismatch, "items"},
        {R"({"items":[}})", DecodingError::Kind::dataCorrupted, ""},
    };
    for (const auto& c : cases) {
        auto r = json::decodeJson<Box>(QByteArrayView(c.text));
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error().kind(), c.kind) << c.text;
        // The path leads to the value at fault: the second item without a name gives
        // "items[1].name", with indexes counted from zero.
        EXPECT_EQ(r.error().path(), QString::fromLatin1(c.path)) << c.text;
        EXPECT_FALSE(r.error().message().isEmpty());
    }
}

TEST(JsonCoding, CodingPathsGrowWithoutChangingTheirBeginnings)
{
    using Element = json::CodingPath::Element;
    const json::CodingPath root;
    const json::CodingPath items = root.appending("items");
    // Both `name` and `other` are built on this path. Appending returns a new path, so neither may
    // show up in the other or in the beginning they share.
    const json::CodingPath second = items.appending(std::size_t(1));
    const json::CodingPath name = second.appending("a key longer than a short string");
    const json::CodingPath other = second.appending("count");
    struct Case {
        const json::CodingPath* path;
        std::vector<Element> elements;
        const char* text;
    };
    const Case cases[] = {
        {&root, {}, ""},
        {&items, {Element(std::string("items"))}, "items"},
        {&second, {Element(std::string("items")), Element(std::size_t(1))}, "items[1]"},
        {&name,
         {Element(std::string("items")), Element(std::size_t(1)), Element(std::string("a key longer than a short string"))},
         "items[1].a key longer than a short string"},
        {&other, {Element(std::string("items")), Element(std::size_t(1)), Element(std::string("count"))}, "items[1].count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The elements are compared as well as the text, since the text alone does not tell an
        // index from a key that is spelled the same way.
        EXPECT_EQ(c.path->elements(), c.elements);
        EXPECT_EQ(c.path->toString(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.path->isEmpty(), c.elements.empty());
    }
}

TEST(JsonCoding, MissingAndNullOptionalsReadAsAbsentAndUnknownMembersAreIgnored)
{
    // The first text lacks the optional members, the second has them as null and adds one that the
    // record does not know. Both must read as the same item.
    for (const char* text : {R"({"name":"a"})", R"({"name":"a","count":null,"colour":null,"extra":[1]})"}) {
        auto r = json::decodeJson<Item>(QByteArrayView(text));
        ASSERT_TRUE(r.has_value()) << text;
        EXPECT_FALSE(r->count.has_value());
        EXPECT_EQ(r->colour, Colour::red);
    }
    auto whole = json::decodeJson<Item>(R"({"name":"a","count":4.0})");
    ASSERT_TRUE(whole.has_value());
    // 4.0 is a double in the tree but a whole number, so it is taken as the integer 4. A value
    // such as 3.5 is refused.
    EXPECT_EQ(whole->count, 4);
}

TEST(JsonCoding, PassesUserInfoThroughNestedRecords)
{
    json::CodingUserInfo info;
    info.set(QStringLiteral("shout"), true);
    const Box box{{{QStringLiteral("a"), std::nullopt, Colour::red}}};
    auto bytes = json::encodeJson(box, {}, info);
    ASSERT_TRUE(bytes.has_value());
    // The flag was set on the outermost call only, and still reaches the item inside the list.
    EXPECT_EQ(*bytes, R"({"items":[{"name":"a","colour":"red","shout":true}]})");
    // A non-Boolean value is not a flag.
    info.set(QStringLiteral("shout"), QStringLiteral("true"));
    // Here the entry holds the text "true". It is not converted, so the flag reads as unset.
    EXPECT_FALSE(info.flag(QStringLiteral("shout")));
}

TEST(JsonCoding, TextsReadBackExactly)
{
    // Texts that are easily damaged on the way: a byte order mark at the start, which some readers
    // strip, a zero character, at which C strings end, and characters that take two UTF-16 units.
    for (const QString& text : {QStringLiteral("\uFEFFleading mark"), QStringLiteral("a\u0000b"), QStringLiteral("日本 🇯🇵")}) {
        auto bytes = json::encodeJson(text);
        ASSERT_TRUE(bytes.has_value());
        auto back = json::decodeJson<QString>(*bytes);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, text);
    }
}

TEST(JsonCoding, TextsEncodeAsTheirUtf8)
{
    // ASCII, text that turns non-ASCII at its start, middle or end, a NUL, a lone surrogate (as
    // Qt's UTF-8 conversion writes it) and the empty text.
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("tail");
    for (const QString& text : {QStringLiteral("plain ascii ~\x7f"), QStringLiteral("é first"), QStringLiteral("in the 中 middle"),
                                QStringLiteral("last 🇯🇵"), QStringLiteral("a\u0000b"), lone, QString()}) {
        SCOPED_TRACE(text.toStdString());
        // makeString has to give the bytes that Qt's own conversion gives, whatever the text holds
        // and wherever it stops being ASCII.
        const boost::json::value encoded = json::makeString(text);
        ASSERT_TRUE(encoded.is_string());
        const QByteArray utf8 = text.toUtf8();
        // Both sides carry their length, so the text with a zero character is compared to its end.
        EXPECT_EQ(std::string_view(encoded.as_string()), std::string_view(utf8.constData(), std::size_t(utf8.size())));
    }
}
