// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QThread>
#include <functional>
#include <vector>

#include "concurrency/Inbox.h"

class QNetworkAccessManager;
class QObject;

namespace wharvel {

// The updater's one network thread: a QThread with an event loop (QNetworkAccessManager
// needs one) and, on it, the one QNetworkAccessManager that fetches the feed, its signature
// and the packages. So the GUI thread never waits for the network, and what arrives (a
// feed to verify and parse, a package to hash and write) is handled there, not on the GUI
// thread. Made, used and destroyed on the GUI thread.
class UpdateNetwork final
{
public:
    UpdateNetwork();
    // Stops the thread: jobs posted before run first; replies still running are abandoned
    // and freed there, with the manager and every object adopted.
    ~UpdateNetwork();

    UpdateNetwork(const UpdateNetwork&) = delete;
    UpdateNetwork& operator=(const UpdateNetwork&) = delete;

    // Moves `object` (made on the calling thread, without a parent) to the network thread,
    // where it is deleted when the network stops. Jobs posted afterwards may use it.
    void adopt(QObject* object);

    // Runs `job` on the network thread with its manager, in the order of posting.
    void post(std::function<void(QNetworkAccessManager& network)> job);

private:
    QThread m_thread;
    Inbox m_inbox{&m_thread};        // made before the thread starts, as Inbox asks
    QObject* m_home = nullptr;       // lives on m_thread; the manager is its child, made there
    std::vector<QObject*> m_adopted; // live on m_thread, deleted there by the last job
};

} // namespace wharvel
