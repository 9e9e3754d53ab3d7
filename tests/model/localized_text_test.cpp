/*
 * Checks how a stored language choice, the per-language tables and the format rules together turn
 * an English key into the text shown. The fixture tests put "appLanguage" into a temporary store
 * that stands in for the standard one and then look texts up, some of them after swapping a table
 * for a small one of their own. The plain tests run the formatter and the signature comparison
 * over lists of cases, or read the tables from the program's resources and hold them against the
 * sources, each other and the lookup. The standard store's override and the swapped tables outlive
 * a single test, so whoever sets them must also withdraw them.
 */
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "support/temp_home.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <thread>

using namespace velmora;

namespace {

// Gives each test an empty store of its own as the standard store, so that neither the user's real
// settings nor an earlier test's choice decides the language.
class LocalizedTextTest : public ::testing::Test {
protected:
    // The store must be the standard one before the first lookup, because the lookups take no
    // store argument and find the choice through DefaultsStore.
    void SetUp() override
    {
        store = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
        DefaultsStore::overrideStandard(store);
    }
    // Runs after a failed assertion in the test body too, so a broken test can't leave its
    // override or its swapped tables to the next one. Passing std::nullopt withdraws a swapped
    // table; a test that swaps a table for another language needs a line for it here.
    void TearDown() override
    {
        DefaultsStore::overrideStandard(nullptr);
        localized_text_detail::replaceTable(VelmoraLanguage::korean, std::nullopt);
        localized_text_detail::replaceTable(VelmoraLanguage::japanese, std::nullopt);
    }
    // The assertion returns from this helper only. After a failed write the test goes on with the
    // old language, so read the first failure in the log before the later ones.
    void choose(const QString& code) { ASSERT_TRUE(store->set(QStringLiteral("appLanguage"), code).has_value()); }

    // Declared before the store, so it is destroyed after it and the folder still exists while the
    // store is being released.
    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> store;
};

} // namespace

TEST(VelmoraLanguage, CodesAndNames)
{
    // Fatal because the loop below indexes both lists up to 6.
    ASSERT_EQ(velmora_language::allCases().size(), 7);
    // The order matters: entry i is compared with case i, so a new language must be added here at
    // its place in allCases(), and both counts of 7 raised.
    const char* codes[] = {"system", "en", "zh-Hans", "ja", "ko", "th", "vi"};
    for (int i = 0; i < 7; ++i) {
        const VelmoraLanguage l = velmora_language::allCases()[i];
        EXPECT_EQ(rawValue(l), QString::fromLatin1(codes[i]));
        // The type_identity argument only names the enumeration to parse into. Together with the
        // line before, this proves the round trip from language to code and back.
        EXPECT_EQ(fromRawValue(std::type_identity<VelmoraLanguage>{}, QString::fromLatin1(codes[i])), l);
    }
    // Codes match exactly: no folding of case, no trimming of blanks, and no fall back from one
    // Chinese script to the other.
    for (const char* bad : {"EN", "zh-hans", "zh-Hant", "", " en"})
        EXPECT_FALSE(fromRawValue(std::type_identity<VelmoraLanguage>{}, QString::fromLatin1(bad)).has_value()) << bad;
    // A language is named in its own words, whatever language is chosen.
    EXPECT_EQ(velmora_language::displayName(VelmoraLanguage::vietnamese), QStringLiteral("Tiếng Việt"));
    EXPECT_EQ(velmora_language::displayName(VelmoraLanguage::simplifiedChinese), QStringLiteral("简体中文"));
    // The language alone is turned into a full locale, so its name carries the territory as well.
    EXPECT_EQ(velmora_language::locale(VelmoraLanguage::japanese).name(), QStringLiteral("ja_JP"));
}

TEST_F(LocalizedTextTest, StoredChoiceSelectsTheTableAtEveryLookup)
{
    // Nothing has been stored yet, and no stored choice means the system's language.
    EXPECT_EQ(velmora_language::current(), VelmoraLanguage::system);

    choose(QStringLiteral("ja"));
    EXPECT_EQ(velmora_language::current(), VelmoraLanguage::japanese);
    EXPECT_EQ(localizedText(u"System"), QStringLiteral("システム"));
    // The two names behave differently: "English" stays as it is under a Japanese choice, while
    // the name of the system entry is itself a looked-up text and changes with the choice.
    EXPECT_EQ(velmora_language::displayName(VelmoraLanguage::english), QStringLiteral("English"));
    EXPECT_EQ(velmora_language::displayName(VelmoraLanguage::system), QStringLiteral("システム"));

    choose(QStringLiteral("vi"));
    EXPECT_EQ(localizedText(u"System"), QStringLiteral("Hệ thống"));

    // Not a code of the table: the system's rules apply (English under the test locale).
    choose(QStringLiteral("zh-Hant"));
    EXPECT_EQ(velmora_language::current(), VelmoraLanguage::system);
    // A value of the wrong type, here a bool where a code is expected, counts as no choice instead
    // of failing.
    ASSERT_TRUE(store->set(QStringLiteral("appLanguage"), true).has_value());
    EXPECT_EQ(velmora_language::current(), VelmoraLanguage::system);
}

// The choice is kept between lookups; each step changes one thing it comes from, and the very
// next lookup must follow it.
TEST(LocalizedTextChoice, NextLookupFollowsEveryChangeOfWhereTheChoiceComesFrom)
{
    // This test doesn't use the fixture, since an override would hide the very thing it checks:
    // which home, config folder and file the standard store reads.
    auto first = std::make_unique<velmora::testing::TempHome>();
    // Writes through a store of its own, as another process would, so the standard store learns
    // nothing from memory. The flush puts the value on disk before anyone reads the file.
    const auto writeFile = [](const QString& configHome, const QString& code) {
        DefaultsStore writer(configHome + QStringLiteral("/velmora/defaults.json"));
        ASSERT_TRUE(writer.set(QStringLiteral("appLanguage"), code).has_value());
        ASSERT_TRUE(writer.flush().has_value());
    };
    writeFile(first->filePath(QStringLiteral(".config")), QStringLiteral("ja"));
    QTemporaryDir otherConfig;
    writeFile(otherConfig.path(), QStringLiteral("th"));
    // Empty until a step creates it, and declared after the first home so that the homes are left
    // in the reverse of the order they were entered.
    std::unique_ptr<velmora::testing::TempHome> second;
    QTemporaryDir overrideDir;
    // Prepared with its choice in advance, so that the step which installs it changes nothing but
    // the override.
    const auto overriding = std::make_shared<DefaultsStore>(overrideDir.filePath(QStringLiteral("defaults.json")));
    ASSERT_TRUE(overriding->set(QStringLiteral("appLanguage"), QStringLiteral("zh-Hans")).has_value());

    // One change and the text for "System" that must follow from it; the text reveals which
    // language was in force.
    struct Step {
        const char* what;
        std::function<void()> change;
        QString expected;
    };
    // The steps build on each other and can't be reordered. The first home goes from ja to vi to
    // ko, the second starts at en, and the other folder gives th, then ja after the reload. The
    // override gives zh-Hans, and once its setting is removed it gives English, not the ja stored
    // beneath it. Clearing it uncovers that ja, and leaving the second home brings back the ko
    // that the thread stored in the first.
    const Step steps[] = {
        {"the file of the first home", [] {}, QStringLiteral("システム")},
        {"a setting written through the store",
         [] { ASSERT_TRUE(DefaultsStore::standard()->set(QStringLiteral("appLanguage"), QStringLiteral("vi")).has_value()); },
         QStringLiteral("Hệ thống")},
        {"a setting written on another thread",
         [] {
             std::thread([] { (void)DefaultsStore::standard()->set(QStringLiteral("appLanguage"), QStringLiteral("ko")); }).join();
         },
         QStringLiteral("시스템")},
        {"another home with its own file",
         [&] {
             // The new home has to exist before its file is written, because the path comes from
             // it.
             second = std::make_unique<velmora::testing::TempHome>();
             writeFile(second->filePath(QStringLiteral(".config")), QStringLiteral("en"));
         },
         QStringLiteral("System")},
        {"another config folder under the same home",
         [&] { qputenv("XDG_CONFIG_HOME", otherConfig.path().toLocal8Bit()); }, QStringLiteral("ระบบ")},
        {"the file rewritten by another process, then reloaded",
         [&] {
             // The standard store still holds th from its earlier read. The separate writer
             // changes only the file, so it takes the reload to make ja visible.
             writeFile(otherConfig.path(), QStringLiteral("ja"));
             ASSERT_TRUE(DefaultsStore::standard()->reload().has_value());
         },
         QStringLiteral("システム")},
        {"an override of the standard store", [&] { DefaultsStore::overrideStandard(overriding); }, QStringLiteral("跟随系统")},
        {"the override's own setting removed",
         [&] { ASSERT_TRUE(overriding->remove(QStringLiteral("appLanguage")).has_value()); }, QStringLiteral("System")},
        {"the override cleared", [] { DefaultsStore::overrideStandard(nullptr); }, QStringLiteral("システム")},
        {"back to the first home", [&] { second.reset(); }, QStringLiteral("시스템")},
    };
    for (const auto& step : steps) {
        // An assertion that fails inside a step leaves only that step's lambda, so the loop still
        // goes on to the lookup and the later steps.
        step.change();
        // Not fatal, so one run shows every step at which the lookup lagged behind.
        EXPECT_EQ(localizedText(u"System"), step.expected) << step.what;
    }
    DefaultsStore::overrideStandard(nullptr);
}

TEST_F(LocalizedTextTest, MissingKeysShowTheEnglishText)
{
    // A table that lacks the key (as one added to the English table before its translations).
    localized_text_detail::replaceTable(VelmoraLanguage::korean,
                                        QHash<QString, QString>{{QStringLiteral("System"), QStringLiteral("시스템")}});
    choose(QStringLiteral("ko"));
    // No table knows this text, so the key itself is shown. That is why keys are written as
    // readable English.
    EXPECT_EQ(localizedText(u"A text no table has"), QStringLiteral("A text no table has"));
    EXPECT_EQ(localizedText(u"System"), QStringLiteral("시스템"));
    // The fallback goes through the formatter like a translation does: the key becomes the format,
    // %@ takes "12" and %% gives one percent sign, hence "12% OVER PACE".
    EXPECT_EQ(localizedFormat(u"%@%% OVER PACE", {QStringLiteral("12")}), QStringLiteral("12% OVER PACE"));
}

TEST_F(LocalizedTextTest, TranslationWhoseConversionsDifferFallsBackToTheKey)
{
    // Three translations for keys of one or two text arguments. The first uses both arguments in
    // another order and is valid, the second asks for an integer where the key has a text, and the
    // third asks for one argument more than the key supplies.
    localized_text_detail::replaceTable(VelmoraLanguage::korean,
                                        QHash<QString, QString>{{QStringLiteral("%@ / %@ credits used"),
                                                                 QStringLiteral("%2$@ 중 %1$@ 크레딧 사용")},
                                                                {QStringLiteral("%@ days"), QStringLiteral("%d일")},
                                                                {QStringLiteral("%@ min"), QStringLiteral("%@분 %@")}});
    choose(QStringLiteral("ko"));
    // Arguments are given in the order of the key. The translation prints %2$@ first, so 3 and 10
    // come out as "10 중 3".
    const QList<FormatArgument> two{QStringLiteral("3"), QStringLiteral("10")};
    EXPECT_EQ(localizedFormat(u"%@ / %@ credits used", two), QStringLiteral("10 중 3 크레딧 사용"));
    // A mismatch drops the whole translation, not just the odd conversion: the English key is
    // filled in with the same argument and gives "4 days".
    EXPECT_EQ(localizedFormat(u"%@ days", {QStringLiteral("4")}), QStringLiteral("4 days"));
    EXPECT_EQ(localizedFormat(u"%@ min", {QStringLiteral("4")}), QStringLiteral("4 min"));
}

TEST_F(LocalizedTextTest, NumbersFollowTheLanguageLocale)
{
    localized_text_detail::replaceTable(VelmoraLanguage::japanese, std::nullopt);
    choose(QStringLiteral("vi"));
    // The text comes from the Vietnamese table, and %.0f rounds 42.4 to 42.
    EXPECT_EQ(localizedFormat(u"%.0f%% used", {42.4}), QStringLiteral("Đã dùng 42%"));
    // The words fall back to the key while the number still follows the chosen language:
    // Vietnamese writes a decimal comma. No grouping mark is put after the thousands.
    EXPECT_EQ(localizedFormat(u"Pace %.2f", {1234.5}), QStringLiteral("Pace 1234,50"));
    choose(QStringLiteral("en"));
    EXPECT_EQ(localizedFormat(u"Pace %.2f", {1234.5}), QStringLiteral("Pace 1234.50"));
    // Integers get no grouping mark either, so 12345 isn't shown as 12,345.
    EXPECT_EQ(localizedFormat(u"%d planned", {std::int64_t(12345)}), QStringLiteral("12345 planned"));
}

TEST(FormatText, Conversions)
{
    // The locale is passed in, so these cases depend on no stored choice and need no fixture.
    const QLocale en(QStringLiteral("en"));
    struct Case {
        const char16_t* format;
        QList<FormatArgument> args;
        const char16_t* expected;
    };
    // Exact ties round to the even digit: 0.25 with one decimal gives 0.2, and 2.5 with none gives
    // 2. A plain %f prints six decimals. An argument that isn't there leaves an empty text, and %@
    // accepts an integer as well as a text. What is no known conversion, such as the "% " in "50%
    // off", %q or a lone % at the end, is copied unchanged.
    const Case cases[] = {
        {u"%@ and %@", {QStringLiteral("a"), QStringLiteral("b")}, u"a and b"},
        {u"%2$@ before %1$@", {QStringLiteral("a"), QStringLiteral("b")}, u"b before a"},
        {u"%d/%ld/%lld", {std::int64_t(1), std::int64_t(-2), std::int64_t(3)}, u"1/-2/3"},
        {u"%.1f|%f|%.0f", {0.25, 1.5, 2.5}, u"0.2|1.500000|2"},
        {u"100%%", {}, u"100%"},
        {u"%@", {}, u""},
        {u"50% off %q", {}, u"50% off %q"},
        {u"%1$@-%1$@", {QStringLiteral("x")}, u"x-x"},
        {u"%@", {std::int64_t(12)}, u"12"},
        {u"trailing %", {}, u"trailing %"},
    };
    // The format is part of the failure message because the cases have no names.
    for (const auto& c : cases)
        EXPECT_EQ(formatText(c.format, c.args, en), QString::fromUtf16(c.expected)) << QString::fromUtf16(c.format).toStdString();
}

TEST(FormatText, ConversionSignatures)
{
    struct Case {
        const char16_t* key;
        const char16_t* translation;
        bool matches;
    };
    // What counts is which arguments are used and of which kind, not their order or the words
    // around them. %d and %ld are the same kind, and %% uses no argument. In "%@ and %d" argument
    // 2 is the integer, so "%2$@ and %1$d" is refused although it has one conversion of each kind,
    // while "%2$d and %1$@" passes.
    const Case cases[] = {
        {u"%@ of %@", u"%2$@ の %1$@", true},
        {u"%@ of %@", u"%1$@ / %2$@", true},
        {u"%.0f%% used", u"已用 %.0f%%", true},
        {u"%d left", u"còn %ld", true},
        {u"%@ days", u"%d days", false},
        {u"%@ days", u"%@ %@ days", false},
        {u"%@ days", u"days", false},
        {u"%1$@ %1$d", u"%@", false},
        // Positions count: every argument of the key is used, none is made up.
        {u"%@ / %@", u"%2$@ / %2$@", false},
        {u"%@ / %@", u"%1$@ / %1$@", false},
        {u"%@ / %@", u"%2$@", false},
        {u"%@ / %@", u"%3$@ / %1$@", false},
        {u"%@ and %d", u"%2$@ and %1$d", false},
        {u"%@ and %d", u"%2$d and %1$@", true},
        // Numbered and unnumbered conversions in one text leave it open which argument is meant.
        {u"%@ / %@", u"%2$@ / %@", false},
        {u"%@ / %@", u"%@ / %2$@", false},
        // Using an argument twice is still every argument.
        {u"%@", u"%1$@ (%1$@)", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatConversionsMatch(c.key, c.translation), c.matches)
            << QString::fromUtf16(c.key).toStdString() << " | " << QString::fromUtf16(c.translation).toStdString();
    }
}

// Every key the sources look up is in the English table.
TEST(LocalizableTables, EveryKeyInTheSourcesIsInTheEnglishTable)
{
    QFile file(QStringLiteral(":/velmora/localizable/en.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
    // Text that can't be parsed gives an empty object too. Stopping here reports that once,
    // instead of listing each key in the sources as missing.
    ASSERT_FALSE(table.isEmpty());

    // Finds localizedText( or localizedFormat( followed by a u"…" or QStringLiteral("…") literal
    // and captures what stands between the quotes. A backslash is taken together with the
    // character after it, so an escaped quote doesn't end the key. A key held in a variable isn't
    // seen, so keys belong at the call as one literal.
    const QRegularExpression pattern(
        QStringLiteral(R"re(localized(?:Text|Format)\(\s*(?:u|QStringLiteral\()"((?:[^"\\]|\\.)*)")re"));
    QStringList missing;
    int seen = 0;
    // Both folders are searched with their subfolders; a further source folder that looks up texts
    // has to be added here.
    for (const char* folder : {"VelmoraRelay", "VelmoraMacWidgets"}) {
        QDirIterator it(velmora::test::sourceDirectory() + u'/' + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile source(it.next());
            ASSERT_TRUE(source.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(source.readAll());
            for (auto m = pattern.globalMatch(text); m.hasNext();) {
                QString key = m.next().captured(1);
                // The captured text is still source code, so its escapes are undone before the
                // comparison. The newline goes first: the next replacement merely drops the
                // backslash and would turn \n into the letter n.
                key.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
                key.replace(QRegularExpression(QStringLiteral(R"(\\(.))")), QStringLiteral("\\1"));
                // Counts matches, not distinct keys; it exists for the check after the loops.
                ++seen;
                if (!table.contains(key))
                    missing << key;
            }
        }
    }
    // Without this, a wrong source folder or a pattern that no longer matches would find no key,
    // and so no missing one, and the test would pass.
    EXPECT_GT(seen, 0);
    EXPECT_TRUE(missing.isEmpty()) << "run tools/update_localizable.py; missing: "
                                   << missing.join(QStringLiteral(" | ")).toStdString();
}

// Every translation takes the same arguments as its key, so none falls back at run time.
TEST(LocalizableTables, TranslationsKeepTheirKeysConversions)
{
    for (VelmoraLanguage language : velmora_language::allCases()) {
        // The system entry is a rule for picking a language and has no table of its own.
        if (language == VelmoraLanguage::system)
            continue;
        QFile file(QStringLiteral(":/velmora/localizable/%1.json").arg(rawValue(language)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << rawValue(language).toStdString();
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << rawValue(language).toStdString();
        const QJsonObject table = doc.object();
        // A value that isn't a string reads as an empty text here, so it fails for each key that
        // takes an argument.
        for (auto it = table.begin(); it != table.end(); ++it)
            EXPECT_TRUE(formatConversionsMatch(it.key(), it.value().toString()))
                << rawValue(language).toStdString() << ": " << it.key().toStdString();
    }
}

namespace {

// Reads one table from the program's resources. A gtest ASSERT can't be used in a function that
// returns a value, so a failure is reported through the error text, with an empty object as the
// result. On success the error text is left alone: the caller has to pass an empty one in.
QJsonObject shippedTable(const QString& code, std::string* error)
{
    QFile file(QStringLiteral(":/velmora/localizable/%1.json").arg(code));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "no table";
        return {};
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A JSON array parses without an error, so the kind of document is checked separately.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = "not a JSON object: " + parseError.errorString().toStdString();
        return {};
    }
    return doc.object();
}

} // namespace

// Every language offered shows every text translated: each table has every key of the English
// table, with a text that takes the same arguments as the key (else the lookup would fall back to
// English at run time). tools/update_localizable.py --check lists what a table lacks.
TEST(LocalizableTables, EveryTableTranslatesEveryEnglishKey)
{
    // Reused for each table below. That works because the test stops at the first table that sets
    // it.
    std::string error;
    const QJsonObject english = shippedTable(QStringLiteral("en"), &error);
    ASSERT_TRUE(error.empty()) << "en: " << error;
    ASSERT_FALSE(english.isEmpty());
    for (VelmoraLanguage language : velmora_language::allCases()) {
        // The English table supplies the keys, so comparing it with itself would prove nothing.
        if (language == VelmoraLanguage::system || language == VelmoraLanguage::english)
            continue;
        const std::string code = rawValue(language).toStdString();
        const QJsonObject table = shippedTable(rawValue(language), &error);
        ASSERT_TRUE(error.empty()) << code << ": " << error;
        // The findings are collected for the whole table, so one run lists everything a translator
        // has to do.
        QStringList missing;
        QStringList empty;
        QStringList mismatched;
        // A key lands in at most one list, the first that applies: absent, then blank or not a
        // string, then other arguments. A text of blanks only counts as empty, since it would show
        // nothing.
        for (auto it = english.begin(); it != english.end(); ++it) {
            const QString& key = it.key();
            const auto found = table.constFind(key);
            if (found == table.constEnd())
                missing << key;
            else if (!found->isString() || found->toString().trimmed().isEmpty())
                empty << key;
            else if (!formatConversionsMatch(key, found->toString()))
                mismatched << key + QStringLiteral(" → ") + found->toString();
        }
        const QString separator = QStringLiteral("\n  ");
        // Not fatal, so the remaining lists and languages are still reported.
        EXPECT_TRUE(missing.isEmpty()) << code << " lacks:\n  " << missing.join(separator).toStdString();
        EXPECT_TRUE(empty.isEmpty()) << code << " has no text for:\n  " << empty.join(separator).toStdString();
        EXPECT_TRUE(mismatched.isEmpty()) << code << " takes other arguments than the key:\n  "
                                          << mismatched.join(separator).toStdString();
    }
}

// Each table reads back whole through the lookup: a text that differs from its key and one that
// reads as its key alike, in every language.
TEST(LocalizableTables, EveryEntryOfEveryTableIsWhatTheLookupGives)
{
    for (VelmoraLanguage language : velmora_language::allCases()) {
        if (language == VelmoraLanguage::system)
            continue;
        const std::string code = rawValue(language).toStdString();
        std::string error;
        const QJsonObject table = shippedTable(rawValue(language), &error);
        ASSERT_TRUE(error.empty()) << code << ": " << error;
        // Keep count of entries equal to their key and of those that differ, to show further down
        // that the comparison met both kinds.
        int same = 0;
        int different = 0;
        QStringList wrong;
        for (auto it = table.begin(); it != table.end(); ++it) {
            const QString text = it.value().toString();
            (text == it.key() ? same : different) += 1;
            // The language is passed along, so the stored choice plays no part.
            if (localizedText(it.key(), language) != text)
                wrong << it.key();
        }
        EXPECT_TRUE(wrong.isEmpty()) << code << ": " << wrong.join(QStringLiteral(" | ")).toStdString();
        // Only the English table is required to hold both kinds. If it had just one, this test
        // would no longer cover the other.
        if (language == VelmoraLanguage::english) {
            EXPECT_GT(same, 0);
            EXPECT_GT(different, 0);
        }
    }
}

// The shipped translations are the ones shown: a key of each kind (plain, and a format filled in
// the language's own order) reads in the chosen language.
TEST_F(LocalizedTextTest, ShippedTablesAreShown)
{
    // These texts are copied from the shipped tables on purpose, so rewording one of them there
    // means changing it here too.
    const struct {
        const char* code;
        const char16_t* idle;
        const char16_t* minutesAgo;
    } rows[] = {
        {"zh-Hans", u"空闲", u"5分钟前"}, {"ja", u"待機中", u"5分前"},           {"ko", u"유휴", u"5분 전"},
        {"th", u"ว่าง", u"5 นาทีที่แล้ว"},  {"vi", u"Rảnh", u"5 phút trước"},
    };
    for (const auto& row : rows) {
        choose(QString::fromLatin1(row.code));
        // Compared as UTF-8 strings so that a mismatch is printed as readable text.
        EXPECT_EQ(localizedText(u"Idle").toStdString(), QString::fromUtf16(row.idle).toStdString()) << row.code;
        EXPECT_EQ(localizedFormat(u"%@m ago", {QStringLiteral("5")}).toStdString(),
                  QString::fromUtf16(row.minutesAgo).toStdString())
            << row.code;
    }
}

// The keys keep the original's words; what the English table shows speaks of this computer, the way
// a Linux desktop does, and sends nobody to another system's tools.
TEST(LocalizableTables, TheEnglishTableSpeaksOfThisComputer)
{
    std::string error;
    const QJsonObject english = shippedTable(QStringLiteral("en"), &error);
    ASSERT_TRUE(error.empty()) << error;
    // The word boundaries keep "Machine" from counting as "Mac". The match is case-sensitive.
    const QRegularExpression otherSystem(QStringLiteral(R"(\bMac\b|\bmacOS\b|Command Line Tools|\bFinder\b)"));
    QStringList found;
    for (auto it = english.begin(); it != english.end(); ++it) {
        // Looks at the values only; a key may still contain these words, as long as its English
        // text replaces them.
        if (otherSystem.match(it.value().toString()).hasMatch())
            found << it.value().toString();
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QStringLiteral(" | ")).toStdString();
}
