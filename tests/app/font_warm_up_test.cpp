// The font database filled on a thread of its own at start-up: texts laid out on the main thread
// while it runs get the same fonts as texts laid out without it.

#include "VelmoraRelay/app/startup/velmora_font_warm_up.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

using namespace velmora;

namespace {

// The family and weight the interface font resolves to, upright and bold, and the widths of lines
// in Latin, Japanese and Thai letters: the last two are drawn with fallback families.
QString describeInterfaceTexts()
{
    QString description;
    for (const QFont::Weight weight : {QFont::Normal, QFont::Bold}) {
        QFont font = QGuiApplication::font();
        font.setWeight(weight);
        const QFontInfo info(font);
        const QFontMetricsF metrics(font);
        description += QStringLiteral("%1/%2: %3 %4 %5; ")
                           .arg(info.family())
                           .arg(info.weight())
                           .arg(metrics.horizontalAdvance(QStringLiteral("Velmora Relay 0123456789")))
                           .arg(metrics.horizontalAdvance(QString::fromUtf8("使用量の上限")))
                           .arg(metrics.horizontalAdvance(QString::fromUtf8("ขีดจำกัดการใช้งาน")));
    }
    return description;
}

} // namespace

TEST(FontWarmUp, TextsLaidOutWhileItRunsGetTheFontsTheyGetWithoutIt)
{
    // Each side runs in a program of its own whose font database nothing has filled yet: this one
    // (the texts without the warm-up) and the child below, which runs this test again from the
    // start, up to the statement, and so must not lay the texts out first.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool inChild = !GTEST_FLAG_GET(internal_run_death_test).empty();
    const QString expected = inChild ? QString() : describeInterfaceTexts();
    ASSERT_TRUE(inChild || !expected.isEmpty());
    EXPECT_EXIT(
        {
            // The main thread lays its texts out at once, racing the thread for the database;
            // then again once the thread is done, from the filled database.
            VelmoraFontWarmUp warmUp;
            const QString racing = describeInterfaceTexts();
            warmUp.wait();
            const QString after = describeInterfaceTexts();
            std::fprintf(stderr, "racing[%s]\nafter[%s]\n", qPrintable(racing), qPrintable(after));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        QStringLiteral("racing\\[%1\\]\nafter\\[%1\\]").arg(QRegularExpression::escape(expected)).toStdString());
}
