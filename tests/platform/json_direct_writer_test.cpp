#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_direct_writer.h"
#include "VelmoraRelay/platform/json_object_writer.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

using namespace velmora;

namespace {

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
    if (depth == treeDepth) {
        writer.tree(value);
        return;
    }
    switch (value.kind()) {
    case boost::json::kind::null: writer.null(); break;
    case boost::json::kind::bool_: writer.boolean(value.get_bool()); break;
    case boost::json::kind::int64: writer.integer(value.get_int64()); break;
    case boost::json::kind::uint64: writer.unsignedInteger(value.get_uint64()); break;
    case boost::json::kind::double_: writer.number(value.get_double()); break;
    case boost::json::kind::string: {
        const boost::json::string& s = value.get_string();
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
            if (writer.omits(member.key()))
                continue;
            writer.key(member.key());
            writeThrough(writer, member.value(), treeDepth, depth + 1);
        }
        writer.endObject();
        break;
    }
}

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
        for (const int treeDepth : {-1, 1, 2}) {
            for (const char* document : kDocuments) {
                SCOPED_TRACE(std::string(document) + (sorted ? " sorted" : "") + " tree depth "
                             + std::to_string(treeDepth));
                const boost::json::value value = tree(document);
                json::DirectWriter writer(options);
                writeThrough(writer, value, treeDepth);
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
    writeThrough(writer, tree(R"({"b":[1,{"y":1,"x":2}],"a":"x","c":{}})"));
    const QByteArray bytes = writer.finish().value();
    ASSERT_EQ(bytes, QByteArray(R"({"a":"x","b":[1,{"x":2,"y":1}],"c":{}})"));
    std::vector<std::string> members;
    for (const auto& member : writer.rootMembers())
        members.push_back(member.key + "=" + bytes.mid(member.begin, member.end - member.begin).toStdString());
    EXPECT_EQ(members, (std::vector<std::string>{R"(a="a":"x")", R"(b="b":[1,{"x":2,"y":1}])", R"(c="c":{})"}));
}

TEST(JsonDirectWriter, LeavesOutOmittedKeysAtAnyDepth)
{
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
        writer.setOmittedKeys(omitted);
        writer.beginObject();
        writer.key("m");
        writeThrough(writer, value);
        writer.endObject();
        EXPECT_EQ(writer.finish().value(), expected);

        // The same from the bytes written with every member.
        QByteArray copied = "{\"m\":";
        json::appendWithoutMembers(copied, json::write(value, sorted).value(), omitted);
        copied += '}';
        EXPECT_EQ(copied, expected);
    }
}

TEST(JsonDirectWriter, CopiesWrittenBytesWithoutOmittedMembers)
{
    constexpr std::string_view omitted[] = {"generatedAtEpochSeconds", "elapsedFraction"};
    const char* const documents[] = {
        R"("generatedAtEpochSeconds")",
        R"(12)",
        R"([])",
        R"({"generatedAtEpochSeconds":1})",
        R"({"a":"}\"]{,","generatedAtEpochSeconds":{"x":[1,{"y":"\\"}]},"b":[[],{}],"elapsedFraction":0.5})",
        R"([{"elapsedFraction":1,"k":"generatedAtEpochSeconds"},["elapsedFraction"],{"generatedAtEpochSeconds\\":2}])",
    };
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        const boost::json::value value = tree(document);
        json::WriteOptions sorted;
        sorted.sortedKeys = true;
        json::ObjectWriter reference(sorted);
        reference.memberOmitting("m", value, omitted);
        QByteArray expected = reference.finish().value();
        expected = expected.mid(5, expected.size() - 6);
        QByteArray copied;
        json::appendWithoutMembers(copied, json::write(value, sorted).value(), omitted);
        EXPECT_EQ(copied, expected);
    }
}

TEST(JsonDirectWriter, NotesObservationsInsideTheObservedRootMembers)
{
    constexpr std::string_view observed[] = {"usage", "byProvider"};
    const boost::json::value value = tree(R"({
        "generatedAtEpochSeconds": 1,
        "usage": {"generatedAtEpochSeconds": 2, "windows": [{"observedAtEpochSeconds": 3.0}, 4,
                  {"observedAtEpochSeconds": 3.5}], "nested": {"generatedAtEpochSeconds": {"observedAtEpochSeconds": 5}},
                  "t": "x", "generatedAtEpochSeconds2": 6},
        "other": {"generatedAtEpochSeconds": 7},
        "byProvider": {"a.b": {"generatedAtEpochSeconds": 18446744073709551615}}
    })");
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
    writer.number(std::numeric_limits<double>::infinity());
    writer.endArray();
    EXPECT_FALSE(writer.finish().has_value());
}
