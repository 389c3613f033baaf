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
    QObject::connect(&m_thread, &QThread::finished, home, &QObject::deleteLater);
    m_home = home;
    m_thread.start();
}

UpdateNetwork::~UpdateNetwork()
{
    m_thread.quit();
    m_thread.wait();
}

void UpdateNetwork::adopt(QObject* object)
{
    object->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, object, &QObject::deleteLater);
}

void UpdateNetwork::post(std::function<void(QNetworkAccessManager& network)> job)
{
    m_inbox.post(
        [home = static_cast<NetworkHome*>(m_home), job = std::move(job)] { job(home->manager()); });
}

} // namespace wharvel
