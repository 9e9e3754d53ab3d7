#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>

namespace velmora {

// One case of an enumeration and its raw value text (Latin-1), for the constant tables behind
// `rawValue`, `fromRawValue` and `allCases`. A table lists the cases in declaration order.
template <class E>
struct RawValueRow {
    E value;
    const char* text;
};

// The raw value text of `value`; empty when the table has no row for it.
template <class E, std::size_t N>
QString rawValueIn(const RawValueRow<E> (&rows)[N], E value)
{
    for (const auto& row : rows) {
        if (row.value == value)
            return QString::fromLatin1(row.text);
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
