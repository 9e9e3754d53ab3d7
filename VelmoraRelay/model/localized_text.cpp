#include "VelmoraRelay/model/localized_text.h"

#include "VelmoraRelay/model/velmora_language.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <boost/json.hpp>

#include "VelmoraRelay/platform/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>

namespace velmora {

namespace {

using Table = QHash<QString, QString>;

Table loadTable(const QString& code)
{
    Table table;
    QFile file(QStringLiteral(":/velmora/localizable/%1.json").arg(code));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    auto parsed = json::parse(file.readAll());
    if (!parsed || !parsed->is_object())
        return table;
    const auto& members = parsed->get_object();
    for (const auto& member : members) {
        if (!member.value().is_string())
            continue;
        const auto& k = member.key();
        const auto& v = member.value().get_string();
        // A text that reads as its key needs no entry: a key that is not found is its own text.
        // Most of the English table is such texts.
        if (std::string_view(k) == std::string_view(v))
            continue;
        table.insert(QString::fromUtf8(k.data(), qsizetype(k.size())), QString::fromUtf8(v.data(), qsizetype(v.size())));
    }
    return table;
}

// The tables are part of the program and never change while it runs.
QMutex tablesMutex;
std::map<VelmoraLanguage, Table> tables;

Table table(VelmoraLanguage language)
{
    QMutexLocker lock(&tablesMutex);
    auto it = tables.find(language);
    if (it == tables.end())
        it = tables.emplace(language, loadTable(rawValue(language))).first;
    return it->second;
}

// The language whose table serves the system's own language rules: the first of the user's
// preferred languages that we have a table for, else English.
VelmoraLanguage readSystemTableLanguage()
{
    for (const QString& ui : QLocale::system().uiLanguages()) {
        const QLocale l(ui);
        switch (l.language()) {
        case QLocale::English: return VelmoraLanguage::english;
        case QLocale::Chinese:
            if (l.script() == QLocale::SimplifiedHanScript ||
                (l.script() == QLocale::AnyScript && l.territory() != QLocale::Taiwan &&
                 l.territory() != QLocale::HongKong && l.territory() != QLocale::Macao))
                return VelmoraLanguage::simplifiedChinese;
            break;
        case QLocale::Japanese: return VelmoraLanguage::japanese;
        case QLocale::Korean: return VelmoraLanguage::korean;
        case QLocale::Thai: return VelmoraLanguage::thai;
        case QLocale::Vietnamese: return VelmoraLanguage::vietnamese;
        default: break;
        }
    }
    return VelmoraLanguage::english;
}

// Qt reads the system's locale and preferred languages once, when the first locale is made, and
// keeps them for the life of the process (neither the environment nor a locale-change event moves
// them on this platform), so they are read once here too rather than at every lookup.
VelmoraLanguage systemTableLanguage()
{
    static const VelmoraLanguage language = readSystemTableLanguage();
    return language;
}

enum class ConversionKind { object, integer, floating };

struct Conversion {
    qsizetype start = 0;
    qsizetype length = 0;
    int position = -1; // explicit 1-based position, or -1
    ConversionKind kind = ConversionKind::object;
    int precision = -1;
    bool literalPercent = false;
};

// Reads one conversion starting at format[i] == '%'; nothing when it is not one we understand.
std::optional<Conversion> readConversion(QStringView format, qsizetype i)
{
    Conversion c;
    c.start = i;
    qsizetype j = i + 1;
    if (j < format.size() && format[j] == u'%') {
        c.literalPercent = true;
        c.length = 2;
        return c;
    }
    // Optional "n$".
    qsizetype k = j;
    int number = 0;
    while (k < format.size() && format[k].isDigit() && number < 1000) {
        number = number * 10 + format[k].digitValue();
        ++k;
    }
    if (k > j && k < format.size() && format[k] == u'$' && number > 0) {
        c.position = number;
        j = k + 1;
    }
    // Optional ".N" precision.
    if (j < format.size() && format[j] == u'.') {
        qsizetype p = j + 1;
        int precision = 0;
        while (p < format.size() && format[p].isDigit() && precision < 100) {
            precision = precision * 10 + format[p].digitValue();
            ++p;
        }
        c.precision = precision;
        j = p;
    }
    // Length modifiers.
    while (j < format.size() && format[j] == u'l')
        ++j;
    if (j >= format.size())
        return std::nullopt;
    switch (format[j].unicode()) {
    case u'@':
        c.kind = ConversionKind::object;
        break;
    case u'd':
    case u'i':
        c.kind = ConversionKind::integer;
        break;
    case u'f':
        c.kind = ConversionKind::floating;
        break;
    default: return std::nullopt;
    }
    if (c.kind != ConversionKind::floating && c.precision >= 0)
        return std::nullopt;
    c.length = j - i + 1;
    return c;
}

std::vector<Conversion> conversions(QStringView format)
{
    std::vector<Conversion> out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != u'%')
            continue;
        if (auto c = readConversion(format, i)) {
            out.push_back(*c);
            i += c->length - 1;
        }
    }
    return out;
}

// Fixed-point text rounded the way printf rounds (correctly, from the exact binary value), then
// written with the locale's decimal separator, minus sign and digits. std::to_chars ignores the C
// locale, which the application sets from the environment.
QString fixedPoint(double value, int precision, const QLocale& locale)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("nan") : (value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf"));
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, std::min(precision, 100));
    if (result.ec != std::errc())
        return QString::number(value, 'g', 17);
    const int n = int(result.ptr - buffer);
    const QString zero = locale.zeroDigit();
    QString out;
    for (int i = 0; i < n; ++i) {
        const char ch = buffer[i];
        if (ch == '.')
            out += locale.decimalPoint();
        else if (ch == '-')
            out += locale.negativeSign();
        else if (ch >= '0' && ch <= '9' && zero.size() == 1)
            out += QChar(zero[0].unicode() + (ch - '0'));
        else
            out += QLatin1Char(ch);
    }
    return out;
}

QString render(const FormatArgument& argument, const Conversion& c, const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    switch (c.kind) {
    case ConversionKind::object:
        if (const auto* s = std::get_if<QString>(&argument))
            return *s;
        if (const auto* i = std::get_if<std::int64_t>(&argument))
            return QString::number(*i);
        return QString::number(std::get<double>(argument));
    case ConversionKind::integer:
        if (const auto* i = std::get_if<std::int64_t>(&argument))
            return plain.toString(qlonglong(*i));
        if (const auto* d = std::get_if<double>(&argument))
            return plain.toString(qlonglong(*d));
        return std::get<QString>(argument);
    case ConversionKind::floating: {
        double value = 0;
        if (const auto* d = std::get_if<double>(&argument))
            value = *d;
        else if (const auto* i = std::get_if<std::int64_t>(&argument))
            value = double(*i);
        else
            return std::get<QString>(argument);
        return fixedPoint(value, c.precision >= 0 ? c.precision : 6, locale);
    }
    }
    return {};
}

// Argument position (0-based) -> conversion kind, for comparing two formats. Nothing for a
// format that numbers some conversions and not others (which argument an unnumbered one takes is
// then a guess) or gives one argument two kinds.
std::optional<std::map<int, ConversionKind>> signature(QStringView format)
{
    std::map<int, ConversionKind> out;
    int next = 0;
    bool numbered = false;
    bool unnumbered = false;
    for (const auto& c : conversions(format)) {
        if (c.literalPercent)
            continue;
        (c.position > 0 ? numbered : unnumbered) = true;
        if (numbered && unnumbered)
            return std::nullopt;
        const int index = c.position > 0 ? c.position - 1 : next++;
        auto [it, inserted] = out.emplace(index, c.kind);
        if (!inserted && it->second != c.kind)
            return std::nullopt;
    }
    return out;
}

} // namespace

QString formatText(QStringView format, const QList<FormatArgument>& arguments, const QLocale& locale)
{
    QString out;
    out.reserve(format.size() + 16);
    qsizetype copied = 0;
    int next = 0;
    for (const auto& c : conversions(format)) {
        out += format.mid(copied, c.start - copied);
        copied = c.start + c.length;
        if (c.literalPercent) {
            out += u'%';
            continue;
        }
        const int index = c.position > 0 ? c.position - 1 : next++;
        if (index < arguments.size())
            out += render(arguments[index], c, locale);
    }
    out += format.mid(copied);
    return out;
}

bool formatConversionsMatch(QStringView a, QStringView b)
{
    const auto sa = signature(a);
    const auto sb = signature(b);
    return sa && sb && *sa == *sb;
}

QString localizedText(QStringView key, VelmoraLanguage language)
{
    const Table t = table(language == VelmoraLanguage::system ? systemTableLanguage() : language);
    const auto it = t.constFind(key.toString());
    return it == t.constEnd() ? key.toString() : *it;
}

QString localizedText(QStringView key) { return localizedText(key, velmora_language::current()); }

QString localizedFormat(QStringView key, const QList<FormatArgument>& arguments)
{
    QString format = localizedText(key);
    if (format != key && !formatConversionsMatch(format, key))
        format = key.toString();
    const QLocale locale = velmora_language::locale(velmora_language::current());
    return formatText(format, arguments, locale);
}

namespace localized_text_detail {

void replaceTable(VelmoraLanguage language, const std::optional<QHash<QString, QString>>& replacement)
{
    QMutexLocker lock(&tablesMutex);
    if (replacement)
        tables[language] = *replacement;
    else
        tables.erase(language);
}

} // namespace localized_text_detail

} // namespace velmora
