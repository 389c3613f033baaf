// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/widgets/UpdaterController.h"

#include "updates/Updater.h"
#include "updates/widgets/StandardUpdaterUserDriver.h"

namespace wharvel {

UpdaterController::UpdaterController(bool startingUpdater, UpdaterDelegate& delegate,
                                     UpdaterConfiguration configuration, QObject* parent)
    : QObject(parent),
      m_updater(new Updater(delegate, std::make_unique<StandardUpdaterUserDriver>(),
                            std::move(configuration), this))
{
    if (startingUpdater)
        m_updater->start();
}

UpdaterController::~UpdaterController() = default;

} // namespace wharvel
