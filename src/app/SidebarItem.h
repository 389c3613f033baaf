// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <array>
#include <optional>

namespace wharvel {

// The main window's sections; the raw value is also the title.
enum class SidebarItem
{
    localPorts,
    remoteScan
};

inline constexpr std::array<SidebarItem, 2> allSidebarItems = {SidebarItem::localPorts,
                                                               SidebarItem::remoteScan};

inline QString rawValue(SidebarItem item)
{
    return item == SidebarItem::localPorts ? QStringLiteral("Local Ports")
                                           : QStringLiteral("Remote Scan");
}

inline std::optional<SidebarItem> sidebarItemFromRawValue(const QString& raw)
{
    for (SidebarItem item : allSidebarItems) {
        if (rawValue(item) == raw)
            return item;
    }
    return std::nullopt;
}

} // namespace wharvel
