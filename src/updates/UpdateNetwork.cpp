// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/UpdateNetwork.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <utility>

namespace wharvel {
namespace {

// Owns the manager on the network thread. The manager is made by the first job that needs
// it, on that thread, so that everything it sets up belongs there from the start.
class NetworkHome final : public QObject
{
public:
    QNetworkAccessManager& manager()
    {
        if (!m_manager)
            m_manager = new QNetworkAccessManager(this);
        return *m_manager;
    }

private:
    QNetworkAccessManager* m_manager = nullptr;
};

} // namespace

UpdateNetwork::UpdateNetwork()
{
    m_thread.setObjectName(QStringLiteral("UpdateNetwork"));
    auto* home = new NetworkHome;
    home->moveToThread(&m_thread);
    m_home = home;
    m_thread.start();
}

UpdateNetwork::~UpdateNetwork()
{
    // The objects made here and moved to the network thread are deleted there by a last job,
    // which then ends the thread's event loop. Handing them over through the inbox, rather
    // than by deleteLater when the thread finishes, orders their construction here before
    // their destruction there in a way ThreadSanitizer sees (Qt's own hand-over it cannot).
    m_inbox.post([adopted = std::move(m_adopted), home = m_home, thread = &m_thread] {
        for (QObject* object : adopted)
            delete object;
        delete home; // and with it the manager, abandoning its replies
        thread->quit();
    });
    m_thread.wait();
}

void UpdateNetwork::adopt(QObject* object)
{
    object->moveToThread(&m_thread);
    m_adopted.push_back(object);
}

void UpdateNetwork::post(std::function<void(QNetworkAccessManager& network)> job)
{
    m_inbox.post(
        [home = static_cast<NetworkHome*>(m_home), job = std::move(job)] { job(home->manager()); });
}

} // namespace wharvel
