// The window's QML files lay out and bind; colours come from the palette and arithmetic from the
// view models. A colour written in a QML file or a Math call there is a derivation in the wrong
// place, and this lists each one with its file and line.

#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(QmlLayoutOnly, NoColourLiteralsOrMathInTheWindowsQml)
{
    const QRegularExpression derivation(QStringLiteral(
        R"re("#[0-9a-fA-F]{3,8}"|\bQt\.(rgba|hsla|hsva|darker|lighter|tint)\(|\bcolor:\s*"[a-z]+"|\bMath\.)re"));
    QStringList found;
    int files = 0;
    for (const char* folder : {"VelmoraRelay/app/qml", "VelmoraRelay/model/qml", "VelmoraRelay/overview/qml"}) {
        const QDir dir(velmora::test::sourceDirectory() + u'/' + QLatin1String(folder));
        for (const QString& name : dir.entryList({QStringLiteral("*.qml")}, QDir::Files)) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            ++files;
            int number = 0;
            for (const QByteArray& line : file.readAll().split('\n')) {
                ++number;
                const QString text = QString::fromUtf8(line).trimmed();
                if (text.startsWith(u"//"))
                    continue;
                if (derivation.match(text).hasMatch())
                    found << QStringLiteral("%1:%2: %3").arg(name).arg(number).arg(text);
            }
        }
    }
    EXPECT_GT(files, 10);
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}
