// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <cmath>
#include <type_traits>
#include <utility>

namespace wharvel {

// Stores `value` in `member` and emits `changed` on `object`, unless the two are already
// equal: a view-model property notifies only on a real change. Two NaNs count as equal.
// Returns whether the value changed.
template <typename Object, typename T, typename U>
bool setIfChanged(Object* object, T& member, U&& value, void (Object::*changed)())
{
    if constexpr (std::is_floating_point_v<T>) {
        if (member == value || (std::isnan(member) && std::isnan(value)))
            return false;
    } else {
        if (member == value)
            return false;
    }
    member = std::forward<U>(value);
    Q_EMIT(object->*changed)();
    return true;
}

} // namespace wharvel
