#pragma once
// A result that holds either a value or the reason there is none.
//
// The names follow C++23's std::expected (has_value, value, error, value_or, and Unexpected
// for std::unexpected), so that this header can give way to <expected> once the project builds
// as C++23. The reason is a text for the user by default; the layer over the system calls
// keeps the std::error_code, which its callers still sort (permission or not, program not
// found or not executable) before they word it.
#include <QString>

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

// The reason of a failed result: `return Unexpected(reason);`.
template <typename E> class Unexpected
{
public:
    explicit Unexpected(E error) : m_error(std::move(error)) {}

    const E& error() const& { return m_error; }
    E&& error() && { return std::move(m_error); }

private:
    E m_error;
};

template <typename E> Unexpected(E) -> Unexpected<E>;

template <typename T, typename E = QString> class [[nodiscard]] Expected
{
public:
    using value_type = T;
    using error_type = E;

    Expected() requires std::is_default_constructible_v<T> : m_state(std::in_place_index<0>) {}
    Expected(const T& value) : m_state(std::in_place_index<0>, value) {}
    Expected(T&& value) : m_state(std::in_place_index<0>, std::move(value)) {}
    template <typename G>
    requires std::is_constructible_v<E, G> Expected(Unexpected<G> failure)
        : m_state(std::in_place_index<1>, std::move(failure).error())
    {
    }

    bool has_value() const noexcept { return m_state.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    // Reading the value of a failed result (or the error of a good one) throws
    // std::bad_variant_access rather than reading garbage.
    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const& { return std::get<1>(m_state); }
    E&& error() && { return std::get<1>(std::move(m_state)); }

    template <typename U> T value_or(U&& fallback) const&
    {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

private:
    std::variant<T, E> m_state;
};

// Success without a value, or the reason of the failure.
template <typename E> class [[nodiscard]] Expected<void, E>
{
public:
    using value_type = void;
    using error_type = E;

    Expected() = default;
    template <typename G>
    requires std::is_constructible_v<E, G> Expected(Unexpected<G> failure)
        : m_error(std::move(failure).error())
    {
    }

    bool has_value() const noexcept { return !m_error.has_value(); }
    explicit operator bool() const noexcept { return has_value(); }

    // Throws std::bad_optional_access for a result that did not fail.
    const E& error() const& { return m_error.value(); }
    E&& error() && { return std::move(m_error).value(); }

private:
    std::optional<E> m_error;
};

} // namespace platform
