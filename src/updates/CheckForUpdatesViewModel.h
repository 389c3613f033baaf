// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaObject>
#include <QObject>

namespace wharvel {

class Updater;

// Mirrors the updater's can-check flag for the "Check for Updates…" menu item.
// GUI thread only. The first value arrives through the event loop, like every later one,
// so the item starts disabled.
class CheckForUpdatesViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    explicit CheckForUpdatesViewModel(Updater& updater, QObject* parent = nullptr);
    ~CheckForUpdatesViewModel() override;
    CheckForUpdatesViewModel(const CheckForUpdatesViewModel&) = delete;
    CheckForUpdatesViewModel& operator=(const CheckForUpdatesViewModel&) = delete;

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);

private:
    void setCanCheckForUpdates(bool value);

    bool m_canCheckForUpdates = false;
    QMetaObject::Connection m_cancellable;
};

} // namespace wharvel
