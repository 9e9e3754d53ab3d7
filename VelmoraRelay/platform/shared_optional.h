#pragma once

// An optional value kept behind one shared pointer, for a large, rarely read part of a record that
// is copied often: a copy of the holder shares the value instead of copying it, so the record
// stays small. It behaves as a value: `edit()`, the only way to change the value, first gives this
// holder a copy of its own when the value is shared, so a change never shows through another
// holder. Holders compare and hash by the value they hold.

#include <QHashFunctions>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

namespace velmora {

template <class T>
class SharedOptional {
public:
    SharedOptional() = default;
    SharedOptional(std::nullopt_t) {}
    SharedOptional(const T& value) : m_value(std::make_shared<T>(value)) {}
    SharedOptional(T&& value) : m_value(std::make_shared<T>(std::move(value))) {}
    SharedOptional(const std::optional<T>& value) : m_value(value ? std::make_shared<T>(*value) : nullptr) {}
    SharedOptional(std::optional<T>&& value) : m_value(value ? std::make_shared<T>(std::move(*value)) : nullptr) {}

    bool has_value() const noexcept { return m_value != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }

    // Reading; only with a value present.
    const T& operator*() const noexcept { return *m_value; }
    const T* operator->() const noexcept { return m_value.get(); }

    // The value to change, in place: a default value when none was present, and a copy of its own
    // when other holders share it.
    T& edit()
    {
        if (!m_value) {
            m_value = std::make_shared<T>();
        } else if (m_value.use_count() != 1) {
            m_value = std::make_shared<T>(*m_value);
        } else {
            // The count read above is relaxed: order this holder's writes after the reads of the
            // holders that let go of the value on other threads.
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        return *m_value;
    }

    void reset() noexcept { m_value.reset(); }

    friend bool operator==(const SharedOptional& a, const SharedOptional& b)
    {
        if (a.m_value == b.m_value)
            return true;
        return a.m_value && b.m_value && *a.m_value == *b.m_value;
    }

private:
    // Never points at a value while another holder may change it: `edit()` writes only through a
    // pointer no other holder has.
    std::shared_ptr<T> m_value;
};

// Hashed as a std::optional holding the same value is (hash_support.h).
template <class T>
size_t hashOptional(size_t seed, const SharedOptional<T>& value) noexcept
{
    seed = qHashMulti(seed, int(value.has_value()));
    return value ? qHashMulti(seed, *value) : seed;
}

} // namespace velmora
