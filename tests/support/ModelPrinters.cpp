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

} // namespace wharvel
