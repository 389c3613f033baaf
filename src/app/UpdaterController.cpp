#include "app/UpdaterController.h"

#include "app/StandardUpdaterUserDriver.h"
#include "app/Updater.h"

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
