#pragma once

#include <QString>
#include <QStringView>

#include <iosfwd>

class QDebug;

namespace velmora {

// Records that hold credentials never show their contents: their debug and log form is the type
// name followed by "(<redacted>)". Returns exactly that text, e.g. "VelmoraRelayScope(<redacted>)".
QString redactedDescription(QStringView typeName);

// A secret string (token, key, password). It has no implicit conversion to QString, and its debug,
// stream and log forms are "RedactedString(<redacted>)"; `reveal()` is the one way to the value,
// to be used only where the secret is sent or stored.
class RedactedString {
public:
    RedactedString() = default;
    explicit RedactedString(QString value) : m_value(std::move(value)) { }

    const QString& reveal() const { return m_value; }
    bool isEmpty() const { return m_value.isEmpty(); }

    // "RedactedString(<redacted>)".
    static QString description();

    friend bool operator==(const RedactedString&, const RedactedString&) = default;

private:
    QString m_value;
};

QDebug operator<<(QDebug debug, const RedactedString& value);
std::ostream& operator<<(std::ostream& stream, const RedactedString& value);

} // namespace velmora

// For records that hold credentials: declares (in the header, inside namespace velmora) and defines
// (in the .cpp, inside namespace velmora) the QDebug and std::ostream forms "Type(<redacted>)".
// The stream form also keeps test frameworks from printing the record's bytes.
#define VELMORA_DECLARE_REDACTED_DEBUG(Type)                                                       \
    QDebug operator<<(QDebug debug, const Type& value);                                            \
    std::ostream& operator<<(std::ostream& stream, const Type& value);

#define VELMORA_DEFINE_REDACTED_DEBUG(Type)                                                        \
    QDebug operator<<(QDebug debug, const Type&)                                                   \
    {                                                                                              \
        return ::velmora::detail::writeRedacted(debug, u"" #Type);                                 \
    }                                                                                              \
    std::ostream& operator<<(std::ostream& stream, const Type&)                                    \
    {                                                                                              \
        return ::velmora::detail::writeRedacted(stream, u"" #Type);                                \
    }

namespace velmora::detail {
QDebug writeRedacted(QDebug debug, QStringView typeName);
std::ostream& writeRedacted(std::ostream& stream, QStringView typeName);
} // namespace velmora::detail
