#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace velmora {

// A plain failure with a user-facing or diagnostic message.
struct PlatformError {
    QString message;
    int code = 0;
};

template <class E>
struct Unexpected {
    E error;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& e)
{
    return {std::forward<E>(e)};
}

// Either a value or an error.
template <class T, class E = PlatformError>
class Expected {
public:
    Expected(const T& value) : m_v(std::in_place_index<0>, value) {}
    Expected(T&& value) : m_v(std::in_place_index<0>, std::move(value)) {}
    template <class G>
    Expected(Unexpected<G> u) : m_v(std::in_place_index<1>, E(std::move(u.error))) {}

    bool has_value() const { return m_v.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<0>(m_v); }
    const T& value() const& { return std::get<0>(m_v); }
    T&& value() && { return std::get<0>(std::move(m_v)); }
    const E& error() const { return std::get<1>(m_v); }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    template <class U>
    T value_or(U&& fallback) const { return has_value() ? value() : T(std::forward<U>(fallback)); }

private:
    std::variant<T, E> m_v;
};

template <class E>
class Expected<void, E> {
public:
    Expected() = default;
    template <class G>
    Expected(Unexpected<G> u) : m_error(E(std::move(u.error))), m_failed(true) {}

    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return has_value(); }
    const E& error() const { return m_error; }

private:
    E m_error{};
    bool m_failed = false;
};

} // namespace velmora
