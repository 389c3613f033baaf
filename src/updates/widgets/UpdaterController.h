// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include "updates/Updater.h"

namespace wharvel {

class UpdaterDelegate;

// The application's updater with its standard windows and the build's configuration.
// startingUpdater starts it at once (checks enabled, automatic checks scheduled).
class UpdaterController final : public QObject
{
    Q_OBJECT

public:
    UpdaterController(bool startingUpdater, UpdaterDelegate& delegate,
                      UpdaterConfiguration configuration = UpdaterConfiguration::fromBuild(),
                      QObject* parent = nullptr);
    ~UpdaterController() override;

    Updater& updater() const { return *m_updater; }

private:
    Updater* m_updater;
};

} // namespace wharvel
