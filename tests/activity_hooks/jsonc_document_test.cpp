/*
 * Pins down how JSONCDocument reads a JSON object with comments and trailing commas, and how it
 * edits that text in place. The tests parse source bytes, then check the byte offsets and the
 * sanitized copy, or the error. Edits go through replacingMembers, which takes the wanted
 * top-level object and the names it may touch; the output is compared with expected bytes or
 * parsed again to see which members are left. The tests share no state, so their order does not
 * matter.
 */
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

// Returns empty bytes when parsing or editing fails. The checks are EXPECT ones because
// GoogleTest's ASSERT macros return without a value and do not compile in a function that returns
// one; the explicit returns keep a failed result from being dereferenced.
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
    // Blanking keeps the length, so an offset in the sanitized text is also the offset of the same
    // byte in the source.
    EXPECT_EQ(document->sanitized().size(), source.size());
    ASSERT_EQ(document->comments().size(), 3);
    // A range ends one past its last byte, so its length is second minus first. The line comment's
    // range stops before its line feed.
    EXPECT_EQ(source.mid(document->comments()[0].first, document->comments()[0].second - document->comments()[0].first),
              "// the agent's URL");
    EXPECT_EQ(source.mid(document->comments()[1].first, document->comments()[1].second - document->comments()[1].first),
              "/* a\nblock */");
    // Line feeds of a block comment stay; slashes inside a string are no comment.
    EXPECT_TRUE(document->sanitized().contains("\"http://example.test//path\""));
    EXPECT_EQ(document->sanitized().count('\n'), source.count('\n'));
    EXPECT_TRUE(json::parse(document->sanitized()));

    // Cuts from the source rather than the sanitized copy, so a value is seen with its own
    // comments and trailing commas, as the checks on "list" and "last" expect.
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
    // The texts cover unclosed strings and comments, a top level that is no object, a repeated
    // name, a missing value and misplaced commas. One trailing comma is allowed, as in [1,], but
    // the second comma of [1,,] has no value before it.
    const char* const invalid[] = {
        "",
        "{\"a\": \"open",
        "{\"a\": 1} /* open",
        "{\"a\": 1}\"",
        "[1, 2]",
        "\"text\"",
        "{\"a\": 1, \"a\": 2}",
        "{\"a\": }",
        // A comma that follows no value is no trailing comma.
        "{ // c\n ,\n}",
        "{,}",
        "{\"a\": [1,,]}",
        "{\"a\": [,]}",
        "{\"a\": 1,,}",
        "{\"a\": ,}",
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
        // The whole top level as it should be afterwards, not a patch: a member listed in `names`
        // but absent here is removed.
        const char* now;
        // The members the edit may touch. A difference between `source` and `now` in another
        // member is left alone.
        QSet<QString> names;
        QByteArray expected;
    };
    const QSet<QString> hooks{QStringLiteral("hooks")};
    // With only "hooks" named, "replace a value" turns [1] into [2] but leaves "a" at 1 although
    // `now` says 5. A new member goes right after the last value, ahead of a trailing comma or
    // comment, so the comma after "a": 1 ends up after "hooks": 2. A value that is already equal
    // keeps its old text, key order included. A removal takes a separating comma along, so that
    // the remaining members still have one between them.
    const Case cases[] = {
        {"add to an empty object", "{}", R"({"hooks": {}})", hooks, "{\n\"hooks\": {}\n}"},
        {"add before a trailing comma", "{\"a\": 1, // keep\n}", R"({"a": 1, "hooks": 2})", hooks,
         "{\"a\": 1,\n\"hooks\": 2, // keep\n}"},
        {"add right after the last value", "{\"a\": 1 // keep\n}", R"({"a": 1, "hooks": 2})", hooks,
         "{\"a\": 1,\n\"hooks\": 2 // keep\n}"},
        {"replace a value", "{\n  // c\n  \"hooks\": [1],\n  \"a\": 1\n}", R"({"a": 5, "hooks": [2]})", hooks,
         "{\n  // c\n  \"hooks\": [\n  2\n],\n  \"a\": 1\n}"},
        {"equal object in another order stays", "{\"hooks\": {\"b\": 1, \"a\": 2} /* c */}",
         R"({"hooks": {"a": 2, "b": 1}})", hooks, "{\"hooks\": {\"b\": 1, \"a\": 2} /* c */}"},
        {"remove a middle member", "{\"a\": 1, \"hooks\": 2, \"b\": 3 // c\n}", R"({"a": 1, "b": 3})", hooks,
         "{\"a\": 1, \"b\": 3 // c\n}"},
        {"remove the last member", "{\"a\": 1, \"hooks\": 2 // c\n}", R"({"a": 1})", hooks, "{\"a\": 1 // c\n}"},
        {"remove the first member", "{\n  \"hooks\": 2,\n  \"a\": 1\n}", R"({"a": 1})", hooks, "{\n  \"a\": 1\n}"},
        {"remove a member on a line of its own after a comment", "{\n  \"a\": 1, // note\n  \"hooks\": {},\n}",
         R"({"a": 1})", hooks, "{\n  \"a\": 1, // note\n}"},
        {"remove the two last members", "{\"a\": 1, \"b\": 2, \"hooks\": 3}", R"({"a": 1})",
         QSet<QString>{QStringLiteral("b"), QStringLiteral("hooks")}, "{\"a\": 1}"},
        {"remove the two first members", "{\"b\": 2, \"hooks\": 3, \"x\": 1 /* c */}", R"({"x": 1})",
         QSet<QString>{QStringLiteral("b"), QStringLiteral("hooks")}, "{\"x\": 1 /* c */}"},
        {"remove the only member", "{ /* c */ \"hooks\": 2 }", R"({})", hooks, "{ /* c */  }"},
        {"remove the only member and add another", "{\n  // c\n  \"plugins\": {}\n}", R"({"hooks": {}})",
         QSet<QString>{QStringLiteral("hooks"), QStringLiteral("plugins")}, "{\n  // c\n\n\"hooks\": {}\n}"},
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

TEST(JSONCDocumentTest, SaysWhereAndWhyTheTextIsNoJSON)
{
    struct Case {
        QByteArray source;
        const char* where;
        const char* why;
    };
    // Lines and columns count from 1, and a column counts characters, not bytes: in the case with
    // ü the comment opens at character 11, though ü takes two bytes in UTF-8 and a byte count
    // would give 12. An unclosed string or comment is reported where it opens. For `tru` the exact
    // column is left open.
    const Case cases[] = {
        {"{\n  \"a\": 1,\n  \"a\": 2\n}", "line 3, column 3", "the member “a” appears twice"},
        {"{\n  // c\n  ,\n}", "line 3, column 3", "a comma follows no value"},
        {"{\"ü\": \"x\" /* open", "line 1, column 11", "a block comment is not closed"},
        {"{\n\"a\": \"open\n}", "line 2, column 6", "a string is not closed"},
        {"{\"a\": tru}", "line 1, column", "unexpected text"},
        {"{\"a\": [1,\n", "line 2, column 1", "the text ends too early"},
        {"  [1]", "line 1, column 3", "the top level is not an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        auto document = JSONCDocument::parse(c.source);
        ASSERT_FALSE(document);
        EXPECT_TRUE(document.error().is(Failure::invalid));
        EXPECT_TRUE(document.error().message.contains(QString::fromUtf8(c.where))) << document.error().message.toStdString();
        EXPECT_TRUE(document.error().message.contains(QString::fromUtf8(c.why))) << document.error().message.toStdString();
    }
}

TEST(JSONCDocumentTest, KeepsAByteOrderMarkAndTheFilesLineBreaks)
{
    const QByteArray bom = "\xEF\xBB\xBF";
    auto marked = JSONCDocument::parse(bom + "{\"a\": 1}");
    ASSERT_TRUE(marked);
    // The mark's three bytes count in the offsets: the brace is byte 3, the name starts at byte 4
    // and the value 1 is byte 9, which gives the range 9 to 10.
    EXPECT_EQ(marked->values().value(QStringLiteral("a")), JSONCDocument::Range(9, 10));
    auto withMember = marked->replacingMembers(parsedObject(R"({"a": 1, "hooks": {"x": [1]}})"), {QStringLiteral("hooks")});
    VELMORA_ASSERT_OK(withMember);
    EXPECT_TRUE(withMember->startsWith(bom + "{\"a\": 1,\n\"hooks\": {"));

    const QByteArray crlf = "{\r\n  \"a\": 1\r\n}\r\n";
    auto windows = JSONCDocument::parse(crlf);
    ASSERT_TRUE(windows);
    EXPECT_EQ(windows->lineEnding(), "\r\n");
    auto added = windows->replacingMembers(parsedObject(R"({"a": 1, "hooks": {"x": [1, 2]}})"), {QStringLiteral("hooks")});
    VELMORA_ASSERT_OK(added);
    // Equal counts mean that no line feed stands without a carriage return, neither in the old
    // text nor in the lines added for the nested value.
    EXPECT_EQ(added->count('\n'), added->count("\r\n")) << added->toStdString();
    EXPECT_EQ(replaced(*added, parsedObject(R"({"a": 1})"), {QStringLiteral("hooks")}), crlf);
}

TEST(JSONCDocumentTest, ANameStartingWithU_FEFFIsANameOfItsOwn)
{
    // U+FEFF at the start of a member name is a character of the name, escaped or written out,
    // not a byte order mark to drop: "\uFEFFtheme" and "theme" are two members.
    const QString marked = QChar(0xFEFF) + QStringLiteral("theme");
    const QString plain = QStringLiteral("theme");
    // The mark is given as an escape, as its raw UTF-8 bytes, and as a lower-case escape with the
    // members swapped; after decoding, the name has to be the same each time.
    for (const QByteArray& source : {QByteArray(R"({"\uFEFFtheme": 1, "theme": 2})"),
                                     QByteArray("{\"\xEF\xBB\xBFtheme\": 1, \"theme\": 2}"),
                                     QByteArray(R"({"theme": 2, "\ufefftheme": 1})")}) {
        SCOPED_TRACE(source.toStdString());
        auto document = JSONCDocument::parse(source);
        ASSERT_TRUE(document) << document.error().message.toStdString();
        ASSERT_EQ(document->values().size(), 2);
        ASSERT_TRUE(document->values().contains(marked));
        ASSERT_TRUE(document->values().contains(plain));
        const auto valueOf = [&](const QString& name) {
            const JSONCDocument::Range range = document->values().value(name);
            return source.mid(range.first, range.second - range.first);
        };
        EXPECT_EQ(valueOf(marked), "1");
        EXPECT_EQ(valueOf(plain), "2");
        // Changing one leaves the other as written.
        auto changed = document->replacingMembers(parsedObject(R"({"theme": 3, "\uFEFFtheme": 1})"), {plain});
        VELMORA_ASSERT_OK(changed);
        // "theme" holds 2 in each source and ": 2" occurs there once, so this text replacement
        // gives the expected bytes. It works on a copy because replace() changes its own array.
        EXPECT_EQ(*changed, QByteArray(source).replace(": 2", ": 3"));
    }
    // The same name twice is still refused.
    EXPECT_FALSE(JSONCDocument::parse(R"({"\uFEFFtheme": 1, "\ufeffth\u0065me": 2})"));

    // Such a member goes by its own name only, beside a comment that is no UTF-8 and a trailing
    // comma (what the fuzz target found when it named the members without their U+FEFF).
    const QByteArray source = "{\n  // settin\xA1gs\n  \"\xEF\xBB\xBFlist\": [5, 2,],\n}\n";
    auto document = JSONCDocument::parse(source);
    ASSERT_TRUE(document) << document.error().message.toStdString();
    const QString list = QChar(0xFEFF) + QStringLiteral("list");
    // "list" without the mark is neither in the text nor in the wanted object, so there is nothing
    // to add or remove.
    auto untouched = document->replacingMembers(boost::json::object(), {QStringLiteral("list")});
    VELMORA_ASSERT_OK(untouched);
    EXPECT_EQ(*untouched, source);
    auto removed = document->replacingMembers(boost::json::object(), {list});
    VELMORA_ASSERT_OK(removed);
    auto reread = JSONCDocument::parse(*removed);
    ASSERT_TRUE(reread) << removed->toStdString();
    EXPECT_TRUE(reread->values().isEmpty()) << removed->toStdString();
    // The byte A1 after an ASCII letter is not valid UTF-8, so the comment has to pass through as
    // bytes, without being decoded and encoded again.
    EXPECT_TRUE(removed->contains("// settin\xA1gs")) << removed->toStdString();
}

TEST(JSONCDocumentTest, AddingAndRemovingGivesTheSameBytesBack)
{
    // None of these has a "hooks" or "version" member of its own, so taking ours out must give the
    // first bytes back. Commas inside comments must not be taken for trailing commas, and blank
    // space, lone carriage returns included, must survive.
    const QByteArray sources[] = {
        "{}",
        "{ }",
        "{\n}\n",
        "{\"a\": 1}",
        "{\n  \"a\": 1\n}\n",
        "{\"a\": 1,}",
        "{\n  // settings\n  \"a\": 1, // after a\n}\n",
        "{\n  \"a\": 1 /* last */\n}",
        "{\n  // nothing yet\n}\n",
        "{\r\n  \"a\": [1,],\r\n}\r\n",
        "{\n  // a comment that ends in a comma,\n}\n",
        "{\r\r}",
        "{\n  // then carriage returns\n\r\r}\n",
        "{\"a\": 1 /* ,*/}",
    };
    const auto ours = parsedObject(R"({"hooks": {"Stop": [{"command": "x"}]}, "version": 1})");
    const QSet<QString> names{QStringLiteral("hooks"), QStringLiteral("version")};
    for (const QByteArray& source : sources) {
        SCOPED_TRACE(source.toStdString());
        auto document = JSONCDocument::parse(source);
        ASSERT_TRUE(document);
        json::ParseOptions strict;
        strict.allowFragments = false;
        const auto user = json::parse(document->sanitized(), strict)->as_object();
        boost::json::object installed = user;
        for (const auto& member : ours)
            installed[member.key()] = member.value();

        QByteArray bytes = source;
        // Repeating the round trip would expose a leftover that builds up, such as one more blank
        // line per cycle.
        for (int cycle = 0; cycle < 3; ++cycle) {
            const QByteArray with = replaced(bytes, installed, names);
            auto reread = JSONCDocument::parse(with);
            ASSERT_TRUE(reread) << with.toStdString();
            // Object equality in Boost.JSON ignores member order, so this checks the content and
            // not where the new members were put.
            EXPECT_EQ(json::parse(reread->sanitized())->as_object(), installed);
            bytes = replaced(with, user, names);
            EXPECT_EQ(bytes, source) << "cycle " << cycle;
        }
    }
}

TEST(JSONCDocumentTest, RefusesToCutThroughAComment)
{
    // The comment is part of the value of "hooks", so writing a new value or removing the member
    // would lose it; both edits are refused.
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

    // Removing the members below a line comment took the line break that ended it, and a block
    // comment's end with them: the comment swallowed what followed (found by the fuzz target). An
    // edit either gives exactly the intended members or is refused.
    const QByteArray source = "{\t//setings  \n\"model\": \"x\", /*\"Stgs\n  \"model\": \"x\", /*\"Stop\": []}\"*/\n"
                              "  \"list\": [0, 2,],    \t}";
    auto commented = JSONCDocument::parse(source);
    ASSERT_TRUE(commented) << commented.error().message.toStdString();
    const QStringList both{QStringLiteral("model"), QStringLiteral("list")};
    for (const QStringList& names : {both, QStringList{QStringLiteral("model")}, QStringList{QStringLiteral("list")}}) {
        SCOPED_TRACE(names.join(u' ').toStdString());
        auto edited = commented->replacingMembers(boost::json::object(), QSet<QString>(names.begin(), names.end()));
        // A refusal is an accepted outcome here, provided that it is of the unsupportedFormat
        // kind.
        if (!edited) {
            EXPECT_TRUE(edited.error().is(Failure::unsupportedFormat)) << edited.error().message.toStdString();
            continue;
        }
        auto reread = JSONCDocument::parse(*edited);
        ASSERT_TRUE(reread) << edited->toStdString();
        QStringList left = reread->values().keys();
        left.sort();
        // Starts from both names and drops the removed ones: with "model" removed, "list" has to
        // be left. Sorting both lists keeps key order out of the comparison.
        QStringList kept = both;
        for (const QString& name : names)
            kept.removeAll(name);
        kept.sort();
        EXPECT_EQ(left, kept) << edited->toStdString();
        EXPECT_EQ(json::parse(reread->sanitized())->as_object().size(), std::size_t(kept.size())) << edited->toStdString();
    }
}

} // namespace
} // namespace velmora
