// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <utility>
#include <variant>

namespace wharvel {

// A value or a typed error; the small subset of std::expected (C++23) we need on g++ 12.
template <typename E> struct Unexpected
{
    E error;
};

template <typename E> Unexpected<std::decay_t<E>> unexpected(E&& e)
{
    return {std::forward<E>(e)};
}

template <typename T, typename E> class Expected
{
public:
    Expected(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    template <typename G>
    Expected(Unexpected<G> e) : m_data(std::in_place_index<1>, E(std::move(e.error)))
    {}

    bool hasValue() const { return m_data.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    T& value() & { return std::get<0>(m_data); }
    const T& value() const& { return std::get<0>(m_data); }
    T&& value() && { return std::get<0>(std::move(m_data)); }
    const E& error() const { return std::get<1>(m_data); }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

private:
    std::variant<T, E> m_data;
};

// Success without a value, or a typed error: `return {};` succeeds.
template <typename E> class Expected<void, E>
{
public:
    Expected() = default;
    template <typename G> Expected(Unexpected<G> e) : m_error(E(std::move(e.error))) {}

    bool hasValue() const { return !m_error.has_value(); }
    explicit operator bool() const { return hasValue(); }

    const E& error() const { return *m_error; }

private:
    std::optional<E> m_error;
};

} // namespace wharvel
