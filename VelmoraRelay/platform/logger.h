#pragma once

#include <QList>
#include <QString>

#include <concepts>

class QLoggingCategory;

namespace velmora {

class RedactedString;

enum class LogLevel {
    Debug,   // QtDebugMsg
    Info,    // QtInfoMsg
    Warning, // QtWarningMsg
    Error,   // QtCriticalMsg
};

// One key=value pair of a log line. Values are text, integers, floating point numbers (written
// as "%f" writes them: six decimals), booleans ("true"/"false") or redacted secrets (written as
// "RedactedString(<redacted>)").
struct LogField {
    LogField(QString key, QString value) : key(std::move(key)), value(std::move(value)) { }
    LogField(QString key, const char* value) : key(std::move(key)), value(QString::fromUtf8(value)) { }
    LogField(QString key, QStringView value) : key(std::move(key)), value(value.toString()) { }
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    LogField(QString key, T value) : key(std::move(key)), value(QString::number(value)) { }
    LogField(QString key, bool value);
    LogField(QString key, double value);
    LogField(QString key, const RedactedString& value);

    QString key;
    QString value;
};

using LogFields = QList<LogField>;

// The line for these fields: "key=value" pairs separated by single spaces, in the given order.
// A value is written in double quotes when it is empty or holds white space, '=', '"', '\\' or a
// control character; inside the quotes '"' and '\\' are escaped with a backslash, and line feed,
// carriage return and tab as \n, \r and \t, other control characters as \u00XX. A key keeps only
// ASCII letters, digits, '_', '.' and '-' (anything else becomes '_'). The line never contains
// a raw line break, so one record is one line.
QString formatLogLine(const LogFields& fields);

// The category with this name ("velmora.codex", "velmora.relay", ...), created on first use and
// kept for the life of the process. Subsystems may also declare their own with Q_LOGGING_CATEGORY.
const QLoggingCategory& logCategory(const char* name);

// Writes one key=value line to the category at the level (Info when omitted) through Qt's message
// handler (stderr or the journal), e.g.
//   log(logCategory("velmora.codex"), {{"event", "connect"}, {"result", "ok"}});
// writes "event=connect result=ok". Nothing is formatted when the level is disabled.
void log(const QLoggingCategory& category, LogLevel level, const LogFields& fields);
void log(const QLoggingCategory& category, const LogFields& fields);

} // namespace velmora
