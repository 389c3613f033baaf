// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewmodels/ProcessNameText.h"

#include <QCoreApplication>

#include "models/ProcessName.h"

namespace wharvel {

QString processNameText(std::optional<std::string_view> name)
{
    if (!name)
        return QCoreApplication::translate("wharvel::ProcessName", "Process");
    if (name->empty())
        return QCoreApplication::translate("wharvel::ProcessName", "Unknown Process");
    const std::string_view shown = displayedProcessName(name);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

} // namespace wharvel
