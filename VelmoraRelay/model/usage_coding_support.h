#pragma once

// Small helpers shared by the usage records' .cpp files: numbers that JSON can always hold, and
// hashing that agrees with numeric equality. Not for use outside the usage records.

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <cmath>
#include <cstdint>
#include <optional>

namespace velmora::usage_coding {

// A required fraction in a form JSON can hold: NaN and -inf become 0, +inf becomes 1; finite
// values pass unchanged (a used share above 1 is meaningful).
inline double writableFraction(double value)
{
    if (std::isnan(value))
        return 0;
    if (std::isinf(value))
        return value > 0 ? 1 : 0;
    return value;
}

// An optional number in a form JSON can hold: a value that is not finite is left out.
inline std::optional<double> writableNumber(const std::optional<double>& value)
{
    if (value && !std::isfinite(*value))
        return std::nullopt;
    return value;
}

// Hash of a double consistent with ==: negative zero hashes like zero.
inline size_t hashDouble(double value, size_t seed)
{
    return qHashMulti(seed, value == 0 ? 0.0 : value);
}

// Feeds the fields of a record, in order, into one seed.
class HashFeeder {
public:
    explicit HashFeeder(size_t seed) : m_seed(seed) {}

    HashFeeder& add(double value)
    {
        m_seed = hashDouble(value, m_seed);
        return *this;
    }
    HashFeeder& add(bool value)
    {
        m_seed = qHashMulti(m_seed, int(value));
        return *this;
    }
    HashFeeder& add(std::int64_t value)
    {
        m_seed = qHashMulti(m_seed, value);
        return *this;
    }
    HashFeeder& add(const QString& value)
    {
        m_seed = qHashMulti(m_seed, value);
        return *this;
    }
    // Records and enumerations with their own qHash (found by argument-dependent lookup).
    template <class T>
    HashFeeder& add(const T& value)
    {
        m_seed = qHash(value, m_seed);
        return *this;
    }
    // A presence flag, then the value.
    template <class T>
    HashFeeder& add(const std::optional<T>& value)
    {
        add(value.has_value());
        if (value)
            add(*value);
        return *this;
    }
    // The length, then the elements in order.
    template <class T>
    HashFeeder& add(const QList<T>& values)
    {
        add(std::int64_t(values.size()));
        for (const T& value : values)
            add(value);
        return *this;
    }

    size_t result() const { return m_seed; }

private:
    size_t m_seed;
};

} // namespace velmora::usage_coding
