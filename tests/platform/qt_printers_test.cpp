// What a failed assertion shows for Qt's types: the texts themselves, not their raw bytes.
#include "support/qt_printers.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Each row compares googletest's rendering of a value with the exact text. A null QString prints
// as empty quotes, non-ASCII text as escaped UTF-8 bytes followed by a readable line, and a byte
// array keeps what follows an embedded NUL, thanks to the explicit length of 3.
TEST(QtPrinters, PrintQtTextsBytesAndValuesAsTheirText)
{
    using ::testing::PrintToString;
    // The printed texts are made while the table is built; the loop just compares them.
    const struct {
        const char* what;
        std::string printed;
        std::string expected;
    } cases[] = {
        {"text", PrintToString(QString("plain")), "\"plain\""},
        {"empty text", PrintToString(QString()), "\"\""},
        {"escapes", PrintToString(QString("say \"hi\"\t\n")), "\"say \\\"hi\\\"\\t\\n\""},
        {"non-ASCII text", PrintToString(QString::fromUtf8("h\u00e9")), "\"h\\xC3\\xA9\"\n    As Text: \"h\u00e9\""},
        {"list of texts", PrintToString(QStringList{"a", "b"}), "{ \"a\", \"b\" }"},
        {"optional text", PrintToString(std::optional<QString>(QString("x"))), "(\"x\")"},
        {"text view", PrintToString(QStringView(u"view")), "\"view\""},
        {"Latin-1 text", PrintToString(QLatin1String("latin")), "\"latin\""},
        {"character", PrintToString(QChar(u'z')), "U+007A \"z\""},
        {"bytes with a NUL", PrintToString(QByteArray("a\0b", 3)), "\"a\\0b\""},
        {"byte view", PrintToString(QByteArrayView("raw")), "\"raw\""},
        {"URL", PrintToString(QUrl("https://example.com/a?b=c")), "\"https://example.com/a?b=c\""},
        {"variant", PrintToString(QVariant(5)), "QVariant(int, 5)"},
        {"text variant", PrintToString(QVariant(QString("v"))), "QVariant(QString, \"v\")"},
    };
    // The label tells the rows apart, since they all fail at the same source line.
    for (const auto& c : cases)
        EXPECT_EQ(c.printed, c.expected) << c.what;
}

TEST(QtPrinters, AFailedComparisonShowsBothTexts)
{
    // The macro passes when its statement gives exactly one non-fatal failure whose message
    // contains the given text. It takes one substring, so the left and right values need a run
    // each.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QString("left"), QString("right")), "Which is: \"right\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QString("left"), QString("right")), "Which is: \"left\"");
    // An inequality failure prints both values on one line, so one substring covers both.
    EXPECT_NONFATAL_FAILURE(EXPECT_NE(QString("same"), QString("same")), "actual: \"same\" vs \"same\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ((QStringList{"a"}), (QStringList{"b"})), "Which is: { \"b\" }");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QByteArray("one"), QByteArray("two")), "Which is: \"two\"");
}

} // namespace
