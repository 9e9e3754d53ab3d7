// How a failed assertion prints Qt's text, byte and value types: texts and bytes as quoted
// strings, the way GoogleTest prints std::string, instead of a list of raw two-byte objects; a URL
// as its text; a variant as Qt's debug output names it. Defined once in qt_printers.cpp. Every test
// source sees these declarations (through the tests' precompiled header, or included into each
// source where that is off), so that each printer template GoogleTest instantiates picks them alike.
#pragma once

#include <QtCore/qstringfwd.h>

#include <iosfwd>

class QString;
class QUrl;
class QVariant;

void PrintTo(const QString& text, std::ostream* out);
void PrintTo(QStringView text, std::ostream* out);
void PrintTo(QLatin1String text, std::ostream* out);
void PrintTo(QChar character, std::ostream* out);
void PrintTo(const QByteArray& bytes, std::ostream* out);
void PrintTo(QByteArrayView bytes, std::ostream* out);
void PrintTo(const QUrl& url, std::ostream* out);
void PrintTo(const QVariant& value, std::ostream* out);
