// The size a one-line text is drawn at in the width it is given.

#include "VelmoraRelay/model/velmora_text_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

using velmora_text_fit::fittedSize;

TEST(TextFit, KeepsItsSizeWhereItFitsAndElseTakesTheLargestWholeSizeThatDoes)
{
    // Ten points of width per point of size, as a font sets a ten-character text.
    const auto tenPerPoint = [](double size) { return 10 * size; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* what;
        double available;
        double size;
        double minimumScale;
        double fitted;
    };
    const Row rows[] = {
        {"fits", 120, 11, 0.8, 11},
        {"exactly fits", 110, 11, 0.8, 11},
        {"a fractional size that fits stays", 120, 11.5, 0.8, 11.5},
        {"one point short", 105, 11, 0.8, 10},
        {"two points short", 95, 11, 0.8, 9},
        {"a fractional size gives way to a whole one", 110, 11.5, 0.8, 11},
        {"no less than four fifths, rounded up", 40, 11, 0.8, 9},
        {"a view that never shrinks keeps its size", 40, 11, 1, 11},
        {"a view's own least share", 40, 30, 0.65, 20},
        {"no width to fit: its size", 0, 11, 0.8, 11},
        {"a width that is not a number: its size", nan, 11, 0.8, 11},
        {"a size below two points is left alone", 1, 1.5, 0.8, 1.5},
    };
    for (const Row& row : rows)
        EXPECT_DOUBLE_EQ(fittedSize(tenPerPoint, row.available, row.size, row.minimumScale), row.fitted) << row.what;
}

TEST(TextFit, TheMeasureDecidesWhereWidthsAreNotInProportion)
{
    // Hinting widens the 10-point text: 10 points is 101 wide, 9 points 89.
    const auto hinted = [](double size) { return size == 10 ? 101.0 : 10 * size - 1; };
    EXPECT_DOUBLE_EQ(fittedSize(hinted, 100, 11), 9);
    EXPECT_DOUBLE_EQ(fittedSize(hinted, 101, 11), 10);
}

// A text of a few lines, broken between words: the lines it takes, and the size at which it keeps
// to its line limit.
TEST(TextFit, AWrappedTextKeepsToItsLinesBrokenBetweenWordsBeforeItIsCut)
{
    using velmora_text_fit::fittedWrappedSize;
    using velmora_text_fit::wrappedLineCount;
    // One point of width per point of size for every character, spaces included.
    const auto perCharacter = [](const QString& run, double size) { return run.size() * size; };
    const auto at10 = [&](const QString& run) { return perCharacter(run, 10); };
    // "Reset information" is 17 characters, "isn’t available yet." 20.
    const QString detail = QStringLiteral("Reset information isn’t available yet.");
    EXPECT_EQ(wrappedLineCount(detail, 400, at10), 1);
    EXPECT_EQ(wrappedLineCount(detail, 200, at10), 2);
    EXPECT_EQ(wrappedLineCount(detail, 199, at10), 3) << "the second line no longer holds its three words";
    EXPECT_EQ(wrappedLineCount(QStringLiteral("Waiting for announcement"), 110, at10), std::nullopt)
        << "a word wider than the line would be broken inside it";
    EXPECT_EQ(wrappedLineCount(QString(), 100, at10), 0);
    // Texts set without spaces break where the text layout breaks them: between the characters of
    // Chinese and Japanese (but never before a closing mark such as "。"), between the words of Thai.
    EXPECT_EQ(wrappedLineCount(QStringLiteral("リセット情報はまだありません。"), 100, at10), 2);
    EXPECT_EQ(wrappedLineCount(QStringLiteral("リセット情報はまだありません。"), 140, at10), 2)
        << "the closing mark stays with the character before it";
    EXPECT_EQ(wrappedLineCount(QStringLiteral("未找到已固定的对话"), 50, at10), 2);
    EXPECT_EQ(velmora_text_fit::lineBreakRuns(QStringLiteral("ไม่มีข้อมูล")),
              (QStringList{QStringLiteral("ไม่"), QStringLiteral("มี"), QStringLiteral("ข้อมูล")}));
    EXPECT_EQ(velmora_text_fit::lineBreakRuns(QStringLiteral("Waiting for usage")),
              (QStringList{QStringLiteral("Waiting "), QStringLiteral("for "), QStringLiteral("usage")}));

    struct Row {
        const char* what;
        QString text;
        double available;
        int lines;
        double size;
        double minimumScale;
        double fitted;
    };
    const Row rows[] = {
        {"two lines at its size", detail, 220, 2, 11, 0.8, 11},
        {"a point smaller keeps it to two lines", detail, 200, 2, 11, 0.8, 10},
        {"no less than four fifths, rounded up", detail, 100, 2, 11, 0.8, 9},
        {"a long word gives way until it fits its line", QStringLiteral("Waiting for announcement"), 156, 5, 17, 0.65, 13},
        {"a short line keeps its size", QStringLiteral("Waiting"), 156, 5, 17, 0.65, 17},
        {"no line: its size", detail, 100, 0, 11, 0.8, 11},
    };
    for (const Row& row : rows)
        EXPECT_DOUBLE_EQ(fittedWrappedSize(row.text, perCharacter, row.available, row.lines, row.size, row.minimumScale),
                         row.fitted)
            << row.what;
}

} // namespace
} // namespace velmora
