#include "support/qt_printers.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDebug>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

namespace {

// GoogleTest's own string printer: quoted, with escapes, and the text again when it is UTF-8.
void printAsStdString(QByteArrayView bytes, std::ostream* out)
{
    *out << ::testing::PrintToString(std::string(bytes.data(), static_cast<std::size_t>(bytes.size())));
}

} // namespace

void PrintTo(const QString& text, std::ostream* out) { printAsStdString(text.toUtf8(), out); }

void PrintTo(QStringView text, std::ostream* out) { printAsStdString(text.toUtf8(), out); }

void PrintTo(QLatin1String text, std::ostream* out) { printAsStdString(QString(text).toUtf8(), out); }

void PrintTo(QChar character, std::ostream* out)
{
    char code[8];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character.unicode()));
    *out << code << ' ';
    printAsStdString(QString(character).toUtf8(), out);
}

void PrintTo(const QByteArray& bytes, std::ostream* out) { printAsStdString(bytes, out); }

void PrintTo(QByteArrayView bytes, std::ostream* out) { printAsStdString(bytes, out); }

void PrintTo(const QUrl& url, std::ostream* out) { PrintTo(url.toString(), out); }

void PrintTo(const QVariant& value, std::ostream* out)
{
    QString text;
    QDebug(&text).nospace() << value;
    *out << text.toStdString();
}
