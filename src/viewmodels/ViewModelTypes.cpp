// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewmodels/ViewModelTypes.h"

#include <mutex>

namespace wharvel {

void registerViewModelTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<PortInfo>("wharvel::PortInfo");
        qRegisterMetaType<PortProcess>("wharvel::PortProcess");
        qRegisterMetaType<ProcessGroup>("wharvel::ProcessGroup");
        qRegisterMetaType<ScanResult>("wharvel::ScanResult");
        qRegisterMetaType<ProcessKillResult>("wharvel::ProcessKillResult");
        qRegisterMetaType<std::vector<PortInfo>>("std::vector<wharvel::PortInfo>");
        qRegisterMetaType<std::vector<ProcessGroup>>("std::vector<wharvel::ProcessGroup>");
        qRegisterMetaType<std::vector<ScanResult>>("std::vector<wharvel::ScanResult>");
        qRegisterMetaType<std::optional<PortProcess>>("std::optional<wharvel::PortProcess>");
    });
}

} // namespace wharvel
