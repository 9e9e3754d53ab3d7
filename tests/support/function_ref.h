#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace velmora::testing {

template <typename Signature>
class FunctionRef;

// A callable handed down a call and not kept past it, such as the condition a waiting helper polls.
// It refers to the caller's callable instead of copying it into a std::function: each lambda a test
// passes then compiles to one small forwarding function, not to a std::function's constructor,
// manager, invoker and their helpers, which a test binary otherwise compiles for every lambda it
// waits on. The callable must outlive the call it is passed to (a lambda written in the call does).
template <typename Result, typename... Arguments>
class FunctionRef<Result(Arguments...)> {
public:
    // Empty: calling it is an error; `if (ref)` tells.
    FunctionRef() = default;

    template <typename Callable>
        requires(!std::is_same_v<std::remove_cvref_t<Callable>, FunctionRef>
                 && !std::is_function_v<std::remove_reference_t<Callable>>
                 && std::is_invocable_r_v<Result, std::remove_reference_t<Callable>&, Arguments...>)
    FunctionRef(Callable&& callable) noexcept // NOLINT(google-explicit-constructor): stands in for std::function
        : m_callable(const_cast<void*>(static_cast<const void*>(std::addressof(callable))))
        , m_call(&call<std::remove_reference_t<Callable>>)
    {
    }

    Result operator()(Arguments... arguments) const { return m_call(m_callable, std::forward<Arguments>(arguments)...); }
    explicit operator bool() const noexcept { return m_call != nullptr; }

private:
    template <typename Callable>
    static Result call(void* callable, Arguments... arguments)
    {
        return static_cast<Result>((*static_cast<Callable*>(callable))(std::forward<Arguments>(arguments)...));
    }

    void* m_callable = nullptr;
    Result (*m_call)(void*, Arguments...) = nullptr;
};

} // namespace velmora::testing
