// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <optional>
#include <vector>

#include "models/PortFiltering.h"
#include "models/PortInfo.h"
#include "models/PortProcess.h"
#include "models/ScanResult.h"
#include "services/ProcessManaging.h"

// The value types the view models expose, known to Qt's meta-type system so that Widgets
// code can carry them in QVariant (item-model roles) and across queued connections.
Q_DECLARE_METATYPE(wharvel::PortInfo)
Q_DECLARE_METATYPE(wharvel::PortProcess)
Q_DECLARE_METATYPE(wharvel::ProcessGroup)
Q_DECLARE_METATYPE(wharvel::ScanResult)
Q_DECLARE_METATYPE(wharvel::ProcessKillResult)
Q_DECLARE_METATYPE(std::vector<wharvel::PortInfo>)
Q_DECLARE_METATYPE(std::vector<wharvel::ProcessGroup>)
Q_DECLARE_METATYPE(std::vector<wharvel::ScanResult>)
Q_DECLARE_METATYPE(std::optional<wharvel::PortProcess>)

namespace wharvel {

// Registers the types above by name. Idempotent and cheap; every view model calls it on
// construction, so callers only need it for QVariant use before any view model exists.
void registerViewModelTypes();

} // namespace wharvel
