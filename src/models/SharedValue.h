// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <utility>

namespace wharvel {

// An immutable value held by many records at once (every socket of one process shares its
// identity), compared by what it holds. Copying one is a reference count, not a copy of the
// value; two records are equal when their values are, whether or not they share them.
template <typename T> class SharedValue
{
public:
    SharedValue() = default;
    SharedValue(std::shared_ptr<const T> value) : m_value(std::move(value)) {}
    SharedValue(T value) : m_value(std::make_shared<const T>(std::move(value))) {}

    const T* get() const { return m_value.get(); }
    const T& operator*() const { return *m_value; }
    const T* operator->() const { return m_value.get(); }
    explicit operator bool() const { return m_value != nullptr; }
    const std::shared_ptr<const T>& pointer() const { return m_value; }

    bool operator==(const SharedValue& other) const
    {
        return m_value == other.m_value || (m_value && other.m_value && *m_value == *other.m_value);
    }

private:
    std::shared_ptr<const T> m_value;
};

} // namespace wharvel
