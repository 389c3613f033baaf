#include "app/UpdaterController.h"

#include "app/StandardUpdaterUserDriver.h"
#include "app/Updater.h"

namespace wharvel {

UpdaterController::UpdaterController(bool startingUpdater, UpdaterDelegate& delegate,
                                     QObject* parent)
    : QObject(parent),
      m_updater(new Updater(delegate, std::make_unique<StandardUpdaterUserDriver>(),
                            UpdaterConfiguration::fromBuild(), this))
{
    if (startingUpdater)
        m_updater->start();
}

UpdaterController::~UpdaterController() = default;

} // namespace wharvel
