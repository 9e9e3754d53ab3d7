#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>

namespace velmora {

// A raw value text given as a literal (ASCII), kept both as it is and as UTF-16, so that it is
// handed out as a QString without building one.
class RawValueText {
public:
    static constexpr std::size_t kLongest = 40;

    template <std::size_t N>
    consteval RawValueText(const char (&text)[N]) : m_latin1(text), m_size(N - 1)
    {
        static_assert(N - 1 <= kLongest, "a raw value text is at most kLongest characters");
        for (std::size_t i = 0; i + 1 < N; ++i) {
            if (static_cast<unsigned char>(text[i]) >= 0x80)
                throw "a raw value text is ASCII";
            m_utf16[i] = char16_t(text[i]);
        }
    }

    constexpr operator const char*() const { return m_latin1; }
    // The text as a QString over the constant UTF-16 copy (nothing is allocated).
    QString toString() const { return QString::fromRawData(reinterpret_cast<const QChar*>(m_utf16), qsizetype(m_size)); }

private:
    const char* m_latin1;
    std::size_t m_size;
    char16_t m_utf16[kLongest + 1] = {};
};

// One case of an enumeration and its raw value text, for the constant tables behind `rawValue`,
// `fromRawValue` and `allCases`. A table lists the cases in declaration order.
template <class E>
struct RawValueRow {
    E value;
    RawValueText text;
};

// The raw value text of `value`; empty when the table has no row for it.
template <class E, std::size_t N>
QString rawValueIn(const RawValueRow<E> (&rows)[N], E value)
{
    for (const auto& row : rows) {
        if (row.value == value)
            return row.text.toString();
    }
    return {};
}

// The case whose raw value is exactly `text` (case-sensitive); nothing for any other text.
template <class E, std::size_t N>
std::optional<E> valueForRawIn(const RawValueRow<E> (&rows)[N], QStringView text)
{
    for (const auto& row : rows) {
        if (text == QLatin1String(row.text))
            return row.value;
    }
    return std::nullopt;
}

// Every case of the table, in table order.
template <class E, std::size_t N>
QList<E> allCasesIn(const RawValueRow<E> (&rows)[N])
{
    QList<E> out;
    out.reserve(qsizetype(N));
    for (const auto& row : rows)
        out << row.value;
    return out;
}

} // namespace velmora
