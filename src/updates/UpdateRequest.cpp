// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/UpdateRequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "updates/UpdateVerification.h"

namespace wharvel {
namespace {

constexpr int maxRedirects = 5;

// Follows a redirect only to an address the updater would fetch. A child of its reply, so
// the refusal handler lives and dies on the reply's thread. A lambda holding the handler,
// connected to the reply, would be destroyed wherever Qt drops the connection, which can be
// the network's own thread.
class RedirectCheck final : public QObject
{
public:
    RedirectCheck(QNetworkReply* reply, std::function<void(const QUrl& target)> refuse)
        : QObject(reply), m_reply(reply), m_refuse(std::move(refuse))
    {}

    void check(const QUrl& target)
    {
        if (isAllowedUpdateUrl(target)) {
            Q_EMIT m_reply->redirectAllowed();
        } else {
            m_refuse(target);
            m_reply->abort();
        }
    }

private:
    QNetworkReply* const m_reply;
    const std::function<void(const QUrl& target)> m_refuse;
};

} // namespace

QNetworkReply* sendUpdateRequest(QNetworkAccessManager& network, const QUrl& url,
                                 std::chrono::milliseconds transferTimeout,
                                 std::function<void(const QUrl& target)> onRefusedRedirect)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);
    request.setTransferTimeout(int(transferTimeout.count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Wharvel/" WHARVEL_VERSION));
    QNetworkReply* reply = network.get(request);
    auto* check = new RedirectCheck(reply, std::move(onRefusedRedirect));
    QObject::connect(reply, &QNetworkReply::redirected, check, &RedirectCheck::check);
    return reply;
}

} // namespace wharvel
