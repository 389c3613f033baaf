// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewmodels/ProcessDisplayName.h"

#include <QCoreApplication>

namespace wharvel {

QString processDisplayName(std::optional<std::string_view> name)
{
    if (!name)
        return QCoreApplication::translate("wharvel::ProcessName", "Process");
    if (name->empty())
        return QCoreApplication::translate("wharvel::ProcessName", "Unknown Process");
    return QString::fromUtf8(name->data(), static_cast<qsizetype>(name->size()));
}

} // namespace wharvel
