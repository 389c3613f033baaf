// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/widgets/CheckForUpdatesView.h"

#include <QAction>

#include "updates/CheckForUpdatesViewModel.h"
#include "updates/Updater.h"

namespace wharvel {

CheckForUpdatesView::CheckForUpdatesView(Updater& updater, QObject* parent)
    : QObject(parent), m_updater(updater), m_viewModel(new CheckForUpdatesViewModel(updater, this)),
      m_action(new QAction(tr("Check for Updates\u2026"), this))
{
    m_action->setObjectName(QStringLiteral("checkForUpdatesAction"));
    m_action->setMenuRole(QAction::ApplicationSpecificRole);
    // Without an update key the item stays, so that choosing it says why nothing happens;
    // the status bar and tooltips say it too.
    if (const QString unavailable = updater.unavailableReason(); !unavailable.isEmpty()) {
        m_action->setStatusTip(unavailable);
        m_action->setToolTip(unavailable);
    }
    m_action->setEnabled(m_viewModel->canCheckForUpdates());
    connect(m_viewModel, &CheckForUpdatesViewModel::canCheckForUpdatesChanged, m_action,
            &QAction::setEnabled);
    connect(m_action, &QAction::triggered, this, [this] { m_updater.checkForUpdates(); });
}

CheckForUpdatesView::~CheckForUpdatesView() = default;

} // namespace wharvel
