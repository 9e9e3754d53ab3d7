#include "VelmoraRelay/activity_hooks/jsonc_document.h"

#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"
#include "VelmoraRelay/platform/json.h"

#include "activity_hooks/hook_test_support.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Failure = AgentActivityConfigurationFailure;

boost::json::object parsedObject(const char* text)
{
    return json::parse(QByteArray(text))->as_object();
}

QByteArray replaced(const QByteArray& source, const boost::json::object& now, const QSet<QString>& names)
{
    auto document = JSONCDocument::parse(source);
    EXPECT_TRUE(document);
    if (!document)
        return {};
    auto bytes = document->replacingMembers(now, names);
    EXPECT_TRUE(bytes) << testing::failureName(bytes.error()).toStdString();
    return bytes ? *bytes : QByteArray();
}

TEST(JSONCDocumentTest, LocatesMembersAndBlanksCommentsAndTrailingCommas)
{
    const QByteArray source = "{\n"
                              "  // the agent's URL\n"
                              "  \"url\": \"http://example.test//path\", /* a\nblock */\n"
                              "  \"list\": [1, 2,],\n"
                              "  \"last\": {\"x\": 1 /* , */,},\n"
                              "}";
    auto document = JSONCDocument::parse(source);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->sanitized().size(), source.size());
    ASSERT_EQ(document->comments().size(), 3);
    EXPECT_EQ(source.mid(document->comments()[0].first, document->comments()[0].second - document->comments()[0].first),
              "// the agent's URL");
    EXPECT_EQ(source.mid(document->comments()[1].first, document->comments()[1].second - document->comments()[1].first),
              "/* a\nblock */");
    // Line feeds of a block comment stay; slashes inside a string are no comment.
    EXPECT_TRUE(document->sanitized().contains("\"http://example.test//path\""));
    EXPECT_EQ(document->sanitized().count('\n'), source.count('\n'));
    EXPECT_TRUE(json::parse(document->sanitized()));

    const auto value = [&](const char* name) {
        const auto range = document->values().value(QString::fromLatin1(name));
        return source.mid(range.first, range.second - range.first);
    };
    EXPECT_EQ(value("url"), "\"http://example.test//path\"");
    EXPECT_EQ(value("list"), "[1, 2,]");
    EXPECT_EQ(value("last"), "{\"x\": 1 /* , */,}");
    EXPECT_EQ(source[document->memberStarts().value(QStringLiteral("list"))], '"');
    EXPECT_EQ(document->closingBrace(), source.size() - 1);

    auto empty = JSONCDocument::parse("{}");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->values().isEmpty());
    EXPECT_EQ(empty->closingBrace(), 1);
}

TEST(JSONCDocumentTest, RefusesWhatCannotBeReadSafely)
{
    const char* const invalid[] = {
        "",
        "{\"a\": \"open",
        "{\"a\": 1} /* open",
        "{\"a\": 1}\"",
        "[1, 2]",
        "\"text\"",
        "{\"a\": 1, \"a\": 2}",
        "{\"a\": }",
    };
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        auto document = JSONCDocument::parse(QByteArray(text));
        ASSERT_FALSE(document);
        EXPECT_TRUE(document.error().is(Failure::invalid));
    }
    // "/*/" does not close itself.
    EXPECT_FALSE(JSONCDocument::parse("{/*/ \"a\": 1}"));
    EXPECT_TRUE(JSONCDocument::parse("{/*/ */ \"a\": 1}"));
}

TEST(JSONCDocumentTest, RewritesOnlyTheNamedMembers)
{
    struct Case {
        const char* name;
        QByteArray source;
        const char* now;
        QSet<QString> names;
        QByteArray expected;
    };
    const QSet<QString> hooks{QStringLiteral("hooks")};
    const Case cases[] = {
        {"add to an empty object", "{}", R"({"hooks": {}})", hooks, "{\n\"hooks\": {}\n}"},
        {"add after a trailing comma", "{\"a\": 1, // keep\n}", R"({"a": 1, "hooks": 2})", hooks,
         "{\"a\": 1, // keep\n\n\"hooks\": 2\n}"},
        {"add after the last member", "{\"a\": 1 // keep\n}", R"({"a": 1, "hooks": 2})", hooks,
         "{\"a\": 1 // keep\n,\n\"hooks\": 2\n}"},
        {"replace a value", "{\n  // c\n  \"hooks\": [1],\n  \"a\": 1\n}", R"({"a": 5, "hooks": [2]})", hooks,
         "{\n  // c\n  \"hooks\": [\n  2\n],\n  \"a\": 1\n}"},
        {"equal object in another order stays", "{\"hooks\": {\"b\": 1, \"a\": 2} /* c */}",
         R"({"hooks": {"a": 2, "b": 1}})", hooks, "{\"hooks\": {\"b\": 1, \"a\": 2} /* c */}"},
        {"remove a middle member", "{\"a\": 1, \"hooks\": 2, \"b\": 3 // c\n}", R"({"a": 1, "b": 3})", hooks,
         "{\"a\": 1,  \"b\": 3 // c\n}"},
        {"remove the last member", "{\"a\": 1, \"hooks\": 2 // c\n}", R"({"a": 1})", hooks, "{\"a\": 1  // c\n}"},
        {"remove the only member", "{ /* c */ \"hooks\": 2 }", R"({})", hooks, "{ /* c */  }"},
        {"remove the only member and add another", "{\n  // c\n  \"plugins\": {}\n}", R"({"hooks": {}})",
         QSet<QString>{QStringLiteral("hooks"), QStringLiteral("plugins")}, "{\n  // c\n  \n\n\"hooks\": {}\n}"},
        {"unnamed members stay", "{\"a\": 1 /* c */}", R"({"a": 9})", hooks, "{\"a\": 1 /* c */}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray out = replaced(c.source, parsedObject(c.now), c.names);
        EXPECT_EQ(out, c.expected);
        // The result is still a document of the same kind.
        EXPECT_TRUE(JSONCDocument::parse(out)) << out.toStdString();
    }
}

TEST(JSONCDocumentTest, RefusesToCutThroughAComment)
{
    auto document = JSONCDocument::parse("{\"hooks\": {/* only a comment */}, \"b\": 1 // after\n}");
    ASSERT_TRUE(document);
    VELMORA_EXPECT_FAILURE(document->replacingMembers(parsedObject(R"({"hooks": {"x": 1}})"), {QStringLiteral("hooks")}),
                           Failure::unsupportedFormat);
    VELMORA_EXPECT_FAILURE(document->replacingMembers(parsedObject(R"({"b": 1})"), {QStringLiteral("hooks")}),
                           Failure::unsupportedFormat);
    // A comment right after the value does not stop a change of the value.
    auto changed = document->replacingMembers(parsedObject(R"({"b": 2})"), {QStringLiteral("b")});
    VELMORA_ASSERT_OK(changed);
    EXPECT_EQ(*changed, "{\"hooks\": {/* only a comment */}, \"b\": 2 // after\n}");
}

} // namespace
} // namespace velmora
