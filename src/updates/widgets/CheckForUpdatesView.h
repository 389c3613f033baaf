// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QAction;

namespace wharvel {

class CheckForUpdatesViewModel;
class Updater;

// The "Check for Updates…" menu item. It owns its QAction and its view model; the
// application menu shows the action right after the About item.
class CheckForUpdatesView final : public QObject
{
    Q_OBJECT

public:
    explicit CheckForUpdatesView(Updater& updater, QObject* parent = nullptr);
    ~CheckForUpdatesView() override;

    QAction* action() const { return m_action; }
    CheckForUpdatesViewModel& viewModel() const { return *m_viewModel; }

private:
    Updater& m_updater;
    CheckForUpdatesViewModel* m_viewModel;
    QAction* m_action;
};

} // namespace wharvel
