// Every text of every language table is drawn with real glyphs in the desktop's UI font and the
// fonts it falls back to: none comes out as the missing-glyph box (glyph 0, ".notdef", of the font
// the text layout picked for it). Fails on a system without the CJK and Thai fonts that
// tools/setup.sh installs.

#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// The characters of `text` that the layout draws with a font's missing glyph.
QString missingGlyphs(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    QString missing;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        if (!glyphs.contains(0))
            continue;
        missing += run.rawFont().familyName() + QStringLiteral(" has no glyph in \"") + text + u'"';
        break;
    }
    return missing;
}

QJsonObject table(const QString& code)
{
    QFile file(QStringLiteral(":/velmora/localizable/%1.json").arg(code));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

TEST(LocalizableFonts, EveryLanguageIsDrawnWithoutMissingGlyphs)
{
    const QFont font = QGuiApplication::font();
    const char* const codes[] = {"en", "zh-Hans", "ja", "ko", "th", "vi"};
    const QString shots = velmora::test::binaryDirectory() + QStringLiteral("/tests/model/");
    QDir().mkpath(shots);
    for (const char* code : codes) {
        const QJsonObject texts = table(QString::fromLatin1(code));
        ASSERT_FALSE(texts.isEmpty()) << code;
        QStringList missing;
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            const QString found = missingGlyphs(it.value().toString(), font);
            if (!found.isEmpty())
                missing << found;
        }
        EXPECT_TRUE(missing.isEmpty()) << code << ": " << missing.size() << " texts, for example "
                                       << missing.mid(0, 3).join(QStringLiteral("; ")).toStdString();

        // One label per language, drawn offscreen, to look at.
        const QString sample = texts.value(QStringLiteral("Agents")).toString() + QStringLiteral(" · ")
                               + texts.value(QStringLiteral("Language")).toString() + QStringLiteral(" · ")
                               + texts.value(QStringLiteral("Close")).toString();
        QImage label(480, 40, QImage::Format_ARGB32);
        label.fill(Qt::black);
        QPainter painter(&label);
        painter.setPen(Qt::white);
        QFont big = font;
        big.setPixelSize(20);
        painter.setFont(big);
        painter.drawText(label.rect().adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, sample);
        painter.end();
        label.save(shots + QStringLiteral("font_%1.png").arg(QLatin1String(code)));
    }
}

// The language picker shows each language by its own name.
TEST(LocalizableFonts, LanguageNamesInTheirOwnScriptsHaveGlyphs)
{
    const QFont font = QGuiApplication::font();
    for (const char* name : {"English", "简体中文", "日本語", "한국어", "ไทย", "Tiếng Việt"})
        EXPECT_TRUE(missingGlyphs(QString::fromUtf8(name), font).isEmpty()) << missingGlyphs(QString::fromUtf8(name), font).toStdString();
}
