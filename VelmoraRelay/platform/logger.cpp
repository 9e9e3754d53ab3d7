#include "VelmoraRelay/platform/logger.h"

#include "VelmoraRelay/platform/redacted_string.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QMessageLogger>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace velmora {

LogField::LogField(QString key, bool value)
    : key(std::move(key))
    , value(value ? QStringLiteral("true") : QStringLiteral("false"))
{
}

LogField::LogField(QString key, double value)
    : key(std::move(key))
    , value(QString::number(value, 'f', 6))
{
}

LogField::LogField(QString key, const RedactedString&)
    : key(std::move(key))
    , value(RedactedString::description())
{
}

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029;
}

bool needsQuotes(const QString& value)
{
    if (value.isEmpty())
        return true;
    for (QChar c : value) {
        if (c.isSpace() || c == u'=' || c == u'"' || c == u'\\' || isControl(c.unicode()))
            return true;
    }
    return false;
}

void appendKey(QString& line, const QString& key)
{
    if (key.isEmpty()) {
        line += u'_';
        return;
    }
    for (QChar c : key) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
            || u == u'_' || u == u'.' || u == u'-';
        line += allowed ? c : QChar(u'_');
    }
}

void appendValue(QString& line, const QString& value)
{
    if (!needsQuotes(value)) {
        line += value;
        return;
    }
    line += u'"';
    for (QChar c : value) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"': line += QStringLiteral("\\\""); break;
        case u'\\': line += QStringLiteral("\\\\"); break;
        case u'\n': line += QStringLiteral("\\n"); break;
        case u'\r': line += QStringLiteral("\\r"); break;
        case u'\t': line += QStringLiteral("\\t"); break;
        default:
            if (isControl(u))
                line += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QChar(u'0'));
            else
                line += c;
        }
    }
    line += u'"';
}

bool isEnabled(const QLoggingCategory& category, LogLevel level)
{
    switch (level) {
    case LogLevel::Debug: return category.isDebugEnabled();
    case LogLevel::Info: return category.isInfoEnabled();
    case LogLevel::Warning: return category.isWarningEnabled();
    case LogLevel::Error: return category.isCriticalEnabled();
    }
    return false;
}

struct NamedCategory {
    explicit NamedCategory(const char* categoryName) : name(categoryName), category(name.c_str()) { }
    std::string name; // QLoggingCategory keeps only the pointer
    QLoggingCategory category;
};

} // namespace

QString formatLogLine(const LogFields& fields)
{
    QString line;
    for (const LogField& field : fields) {
        if (!line.isEmpty())
            line += u' ';
        appendKey(line, field.key);
        line += u'=';
        appendValue(line, field.value);
    }
    return line;
}

const QLoggingCategory& logCategory(const char* name)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<NamedCategory>, std::less<>> categories;
    std::lock_guard lock(mutex);
    auto it = categories.find(std::string_view(name));
    if (it == categories.end())
        it = categories.emplace(name, std::make_unique<NamedCategory>(name)).first;
    return it->second->category;
}

void log(const QLoggingCategory& category, LogLevel level, const LogFields& fields)
{
    if (!isEnabled(category, level))
        return;
    const QByteArray line = formatLogLine(fields).toUtf8();
    QMessageLogger logger(nullptr, 0, nullptr, category.categoryName());
    // Passed as an argument, never as the format: values may contain '%'.
    switch (level) {
    case LogLevel::Debug: logger.debug("%s", line.constData()); break;
    case LogLevel::Info: logger.info("%s", line.constData()); break;
    case LogLevel::Warning: logger.warning("%s", line.constData()); break;
    case LogLevel::Error: logger.critical("%s", line.constData()); break;
    }
}

void log(const QLoggingCategory& category, const LogFields& fields)
{
    log(category, LogLevel::Info, fields);
}

} // namespace velmora
