// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/CheckForUpdatesViewModel.h"

#include "updates/Updater.h"

namespace wharvel {

CheckForUpdatesViewModel::CheckForUpdatesViewModel(Updater& updater, QObject* parent)
    : QObject(parent)
{
    // The current value first, then every change, each through the event queue in order.
    QMetaObject::invokeMethod(
        this, [this, initial = updater.canCheckForUpdates()] { setCanCheckForUpdates(initial); },
        Qt::QueuedConnection);
    m_cancellable = connect(&updater, &Updater::canCheckForUpdatesChanged, this,
                            &CheckForUpdatesViewModel::setCanCheckForUpdates, Qt::QueuedConnection);
}

CheckForUpdatesViewModel::~CheckForUpdatesViewModel()
{
    disconnect(m_cancellable);
}

void CheckForUpdatesViewModel::setCanCheckForUpdates(bool value)
{
    if (value == m_canCheckForUpdates)
        return;
    m_canCheckForUpdates = value;
    Q_EMIT canCheckForUpdatesChanged(value);
}

} // namespace wharvel
