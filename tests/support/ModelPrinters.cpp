// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ModelPrinters.h"

#include <ostream>

namespace wharvel {

void PrintTo(const PortInfo& port, std::ostream* out)
{
    *out << "{" << port.id() << " " << rawValue(port.state);
    if (port.process)
        *out << " process " << port.process->name << " path "
             << port.process->path.value_or("(none)");
    else
        *out << " no process";
    *out << " uid " << (port.uid ? std::to_string(*port.uid) : "(none)") << " user "
         << port.user.value_or("(none)") << " inode " << port.inode << "}";
}

void PrintTo(const ContainerRef& container, std::ostream* out)
{
    *out << rawValue(container.engine) << " id " << container.id << " name " << container.name;
}

void PrintTo(const ProcessIdentity& identity, std::ostream* out)
{
    *out << "{unit " << identity.unit.value_or("(none)") << " scope "
         << (identity.unitScope ? rawValue(*identity.unitScope) : "(none)") << " container ";
    if (identity.container)
        PrintTo(*identity.container, out);
    else
        *out << "(none)";
    *out << " app " << identity.sandboxApp.value_or("(none)") << " role "
         << static_cast<int>(identity.role) << " engine "
         << (identity.engine ? rawValue(*identity.engine) : "(none)") << "}";
}

void PrintTo(const PortForward& forward, std::ostream* out)
{
    *out << "{" << rawValue(forward.engine) << " container ";
    if (forward.container)
        PrintTo(*forward.container, out);
    else
        *out << "(none)";
    *out << " to " << forward.forwardsTo.value_or("(none)") << "}";
}

} // namespace wharvel
