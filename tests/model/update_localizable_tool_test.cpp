// Runs tools/update_localizable.py on a small checkout of its own: the tool finds the tables and
// the sources from where it lies, so a copy of it in a temporary folder works on that folder only.

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>
#include <string>

namespace {

// Only the languages that translate the English table; "en" is handled separately since the tool
// may write to it.
const char* const kTranslations[] = {"zh-Hans", "ja", "ko", "th", "vi"};

// The exit code starts at -1, which no test expects, so a run that never happened can't pass for a
// result.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Builds a small tree with the tool, one source file and six complete tables. Each test spoils one
// part of it and watches what the tool reports and writes.
class UpdateLocalizableTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        // Skipping in SetUp keeps the test body from running, so no test has to ask for python3
        // again.
        if (python.isEmpty())
            GTEST_SKIP() << "python3 is not installed";
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("tools")));
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("VelmoraRelay/model/localizable")));
        // The tool is copied rather than run in place, because it works on the tree it lies in and
        // would otherwise rewrite the real tables.
        ASSERT_TRUE(QFile::copy(velmora::test::sourceDirectory() + QStringLiteral("/tools/update_localizable.py"),
                                path(QStringLiteral("tools/update_localizable.py"))));
        // The tool only reads this as text, so it needn't compile. It uses exactly the two keys
        // that the tables below hold.
        source(R"(QString a() { return localizedText(u"Idle"); }
QString b(int n) { return localizedFormat(u"%@ working", {QString::number(n)}); }
)");
        // Written in the layout the tool itself writes: sorted keys, two blanks of indent and a
        // newline at the end. A comparison of whole files depends on it.
        table(QStringLiteral("en"), "{\n  \"%@ working\": \"%@ working\",\n  \"Idle\": \"Idle\"\n}\n");
        // Placeholder texts are enough as long as they aren't blank and keep the %@ of their key.
        for (const char* code : kTranslations)
            table(QString::fromLatin1(code), "{\n  \"%@ working\": \"%@ …\",\n  \"Idle\": \"—\"\n}\n");
    }

    QString path(const QString& relative) const { return root.filePath(relative); }
    QString tablePath(const QString& code) const
    {
        return path(QStringLiteral("VelmoraRelay/model/localizable/%1.json").arg(code));
    }
    // Replaces the whole file, so a test that changes one entry has to give all the others again.
    void write(const QString& file, const std::string& text)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(text.data(), qint64(text.size())), qint64(text.size()));
    }
    void source(const char* text) { write(path(QStringLiteral("VelmoraRelay/texts.cpp")), text); }
    void table(const QString& code, const std::string& text) { write(tablePath(code), text); }
    // A file that can't be read gives a marker text instead of stopping the test, so it shows up
    // as a difference when compared with the expected table.
    std::string read(const QString& file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<unreadable>");
    }
    // A snapshot of the six files byte for byte, taken before and after a run to prove that
    // nothing was written.
    std::map<QString, std::string> allTables() const
    {
        std::map<QString, std::string> out{{QStringLiteral("en"), read(tablePath(QStringLiteral("en")))}};
        for (const char* code : kTranslations)
            out[QString::fromLatin1(code)] = read(tablePath(QString::fromLatin1(code)));
        return out;
    }

    // Runs the copied tool to its end and keeps both output streams apart, because findings are
    // expected on the one and errors on the other.
    ToolRun run(const QStringList& options) const
    {
        QProcess process;
        process.setWorkingDirectory(root.path());
        process.start(python, QStringList{path(QStringLiteral("tools/update_localizable.py"))} + options);
        ToolRun r;
        // Waits without a limit, so a false result doesn't mean slowness but, for instance, that
        // the process didn't start.
        if (!process.waitForFinished(-1))
            return r;
        // After a crash the process's own exit code means nothing, so it becomes -1 as well.
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = QString::fromUtf8(process.readAllStandardOutput());
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }

    QTemporaryDir root;
    QString python;
};

} // namespace

TEST_F(UpdateLocalizableTool, CompleteTablesPassTheCheck)
{
    const auto before = allTables();
    const ToolRun r = run({QStringLiteral("--check")});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    // With nothing to report the tool stays silent.
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_EQ(allTables(), before);
}

TEST_F(UpdateLocalizableTool, CheckListsTheKeysEachTableLacks)
{
    // ja lacks a key; th has one left empty; ko keeps a key the English table no longer has.
    table(QStringLiteral("ja"), "{\n  \"Idle\": \"待機中\"\n}\n");
    // A text made up of blanks counts as lacking, the same as the key missing from ja.
    table(QStringLiteral("th"), "{\n  \"%@ working\": \"  \",\n  \"Idle\": \"ว่าง\"\n}\n");
    table(QStringLiteral("ko"), "{\n  \"%@ working\": \"%@개 작업 중\",\n  \"Gone\": \"없음\",\n  \"Idle\": \"유휴\"\n}\n");
    const auto before = allTables();

    const ToolRun r = run({QStringLiteral("--check")});
    EXPECT_EQ(r.exitCode, 1);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    // The whole list is compared, so the complete tables, zh-Hans and vi, must not be mentioned at
    // all.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("ja: lacks \"%@ working\""),
                                  QStringLiteral("ko: has a key the English table does not: \"Gone\""),
                                  QStringLiteral("th: lacks \"%@ working\"")}))
        << r.out.toStdString();
    EXPECT_FALSE(r.err.isEmpty());
    EXPECT_EQ(allTables(), before) << "a check writes nothing";

    // Without --check the same report is given, and a table that lacks keys is not an error.
    const ToolRun update = run({});
    EXPECT_EQ(update.exitCode, 0);
    EXPECT_EQ(update.out, r.out);
    // A run that may write changes nothing here either: the English table already has each key
    // used in the sources, and the key "Gone" is reported but not removed from ko.
    EXPECT_EQ(allTables(), before);
}

TEST_F(UpdateLocalizableTool, NewSourceKeyIsAddedToTheEnglishTableOnly)
{
    // Adds a third key with escaped quotes and an apostrophe outside ASCII, so that reading the
    // source and writing the JSON must both handle escapes.
    source(R"(QString a() { return localizedText(u"Idle"); }
QString b(int n) { return localizedFormat(u"%@ working", {QString::number(n)}); }
QString c() { return localizedText(u"Couldn’t start \"it\"."); }
)");
    const auto before = allTables();

    const ToolRun check = run({QStringLiteral("--check")});
    EXPECT_EQ(check.exitCode, 1);
    // The check reports the gap in the English table first and leaves it open; only a run without
    // --check fills it.
    EXPECT_TRUE(check.out.startsWith(QStringLiteral("en: lacks \"Couldn’t start \\\"it\\\".\"")))
        << check.out.toStdString();
    EXPECT_EQ(allTables(), before);

    const ToolRun update = run({});
    EXPECT_EQ(update.exitCode, 0) << update.err.toStdString();
    // The new entry has its key as its text and goes to its sorted place: "%" comes before "C",
    // and "C" before "I".
    EXPECT_EQ(read(tablePath(QStringLiteral("en"))),
              "{\n  \"%@ working\": \"%@ working\",\n  \"Couldn’t start \\\"it\\\".\": \"Couldn’t start \\\"it\\\".\",\n"
              "  \"Idle\": \"Idle\"\n}\n");
    for (const char* code : kTranslations) {
        // A translation is never made up: the file stays as it was and the missing key is only
        // reported.
        EXPECT_EQ(read(tablePath(QString::fromLatin1(code))), before.at(QString::fromLatin1(code))) << code;
        EXPECT_TRUE(update.out.contains(QStringLiteral("%1: lacks \"Couldn’t start \\\"it\\\".\"").arg(QLatin1String(code))))
            << code << "\n" << update.out.toStdString();
    }
    // The English table is complete now; the translations still are not.
    const ToolRun after = run({QStringLiteral("--check")});
    EXPECT_EQ(after.exitCode, 1);
    EXPECT_FALSE(after.out.contains(QStringLiteral("en: lacks")));
}

TEST_F(UpdateLocalizableTool, RepeatedKeyOrBrokenTableIsAnError)
{
    // A merge that kept both sides of one key would silently lose one of the two texts.
    table(QStringLiteral("vi"), "{\n  \"%@ working\": \"%@ đang chạy\",\n  \"Idle\": \"Rảnh\",\n  \"Idle\": \"Nghỉ\"\n}\n");
    // A JSON parser commonly keeps just one of two equal keys, so the tool has to notice the
    // repetition while reading. The message names both the file and the key.
    ToolRun r = run({QStringLiteral("--check")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("vi.json")) && r.err.contains(QStringLiteral("duplicate key \"Idle\"")))
        << r.err.toStdString();

    // The comma after the last entry makes this invalid JSON.
    table(QStringLiteral("vi"), "{\n  \"%@ working\": \"%@ đang chạy\",\n  \"Idle\": \"Rảnh\",\n}\n");
    // Taken with the broken table in place, so the comparison below also proves that the tool
    // doesn't try to repair it.
    const auto before = allTables();
    // Without --check, an incomplete table is tolerated but one that can't be read is not: the run
    // must fail before it writes any table.
    r = run({});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("vi.json"))) << r.err.toStdString();
    EXPECT_EQ(allTables(), before);
}

TEST_F(UpdateLocalizableTool, TheGlossaryHoldsOneTermPerWord)
{
    // zh-Hans names an agent 智能体; 代理 reads as "proxy". Words that are not the English glossary
    // word ("agentic" here stands for any longer word) and other languages are not held to it.
    source(R"(QString a() { return localizedText(u"Agents"); }
QString b() { return localizedText(u"Proxy"); }
QString c() { return localizedText(u"Connect an agent"); }
)");
    table(QStringLiteral("en"), "{\n  \"Agents\": \"Agents\",\n  \"Connect an agent\": \"Connect an agent\",\n"
                                "  \"Proxy\": \"Proxy\"\n}\n");
    // The other four languages get 代理 for "Agents" without complaint, since the rule belongs to
    // zh-Hans. The "x" is merely a text that isn't blank.
    for (const char* code : kTranslations)
        table(QString::fromLatin1(code), "{\n  \"Agents\": \"代理\",\n  \"Connect an agent\": \"x\",\n  \"Proxy\": \"代理\"\n}\n");
    // Only the middle entry breaks the rule. "Proxy" may be 代理 because its English text has no
    // "agent" in it.
    table(QStringLiteral("zh-Hans"), "{\n  \"Agents\": \"智能体\",\n  \"Connect an agent\": \"连接一个代理\",\n"
                                     "  \"Proxy\": \"代理\"\n}\n");
    const auto before = allTables();

    const ToolRun r = run({QStringLiteral("--check")});
    EXPECT_EQ(r.exitCode, 1);
    // Exactly one finding, which also proves that "Agents" and "Proxy" pass.
    EXPECT_EQ(r.out.split(u'\n', Qt::SkipEmptyParts),
              QStringList{QStringLiteral("zh-Hans: \"Connect an agent\" uses 代理 for \"agent\"; the glossary term is 智能体")})
        << r.out.toStdString();
    EXPECT_EQ(allTables(), before);

    // Changing that single text is enough to make the check succeed.
    table(QStringLiteral("zh-Hans"), "{\n  \"Agents\": \"智能体\",\n  \"Connect an agent\": \"连接一个智能体\",\n"
                                     "  \"Proxy\": \"代理\"\n}\n");
    const ToolRun mended = run({QStringLiteral("--check")});
    EXPECT_EQ(mended.exitCode, 0) << mended.out.toStdString();
}

// The shipped tables themselves keep the glossary (the check writes nothing).
TEST(UpdateLocalizableGlossary, TheShippedTablesKeepIt)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QProcess process;
    // This runs the tool in the real source tree, not on a copy, so --check must stay: without it
    // the tool could rewrite the English table.
    process.start(python, {velmora::test::sourceDirectory() + QStringLiteral("/tools/update_localizable.py"),
                           QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(-1));
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Other findings, such as a missing translation, don't fail this test, which is why the exit
    // code isn't looked at. The phrase has to remain the wording the tool prints, as the glossary
    // test above expects it.
    EXPECT_TRUE(lines.filter(QStringLiteral("the glossary term is")).isEmpty())
        << lines.filter(QStringLiteral("the glossary term is")).join(u'\n').toStdString();
}
