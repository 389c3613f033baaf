#include "updates/UpdateRequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "updates/UpdateVerification.h"

namespace wharvel {
namespace {

constexpr int maxRedirects = 5;

} // namespace

QNetworkReply* sendUpdateRequest(QNetworkAccessManager& network, const QUrl& url,
                                 std::chrono::milliseconds transferTimeout, QObject* context,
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
    QObject::connect(reply, &QNetworkReply::redirected, context,
                     [reply, refuse = std::move(onRefusedRedirect)](const QUrl& target) {
                         if (isAllowedUpdateUrl(target)) {
                             Q_EMIT reply->redirectAllowed();
                         } else {
                             refuse(target);
                             reply->abort();
                         }
                     });
    return reply;
}

} // namespace wharvel
