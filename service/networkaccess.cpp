/*
 * Adds a plain-HTTP proxy's Basic credentials to each outgoing request before it leaves, so the
 * proxy never has to refuse it first. createRequest finds the proxy this manager would use: its
 * own proxy if one is set, otherwise the first answer of its factory or of the system. It then
 * copies the Proxy-Authorization header that VaruProxyFactory::withCredentials put on that proxy
 * into a copy of the request.
 */
#include "networkaccess.h"

#include <QNetworkProxyFactory>
#include <QNetworkRequest>

VaruNetworkAccess::VaruNetworkAccess(QObject *parent) : QNetworkAccessManager(parent) { }

QNetworkReply *VaruNetworkAccess::createRequest(
    Operation operation, const QNetworkRequest &request, QIODevice *outgoingData)
{
    static const QByteArray kHeader = QByteArrayLiteral("Proxy-Authorization");
    // Only a request the proxy reads itself: inside a tunnel the header would reach the
    // service.
    if (request.url().scheme() != QLatin1String("http") || request.hasRawHeader(kHeader))
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    // When the query returns an empty list, value(0) yields a default-constructed proxy of type
    // DefaultProxy, which is neither HTTP kind, so the request goes out unchanged.
    const QNetworkProxyQuery query(request.url());
    const QNetworkProxy through = proxy().type() != QNetworkProxy::DefaultProxy
        ? proxy()
        : (proxyFactory() ? proxyFactory()->queryProxy(query)
                          : QNetworkProxyFactory::proxyForQuery(query))
              .value(0);
    if ((through.type() != QNetworkProxy::HttpProxy
            && through.type() != QNetworkProxy::HttpCachingProxy)
        || !through.hasRawHeader(kHeader))
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    // The caller's request is const, so the header goes on a copy.
    QNetworkRequest withCredentials(request);
    withCredentials.setRawHeader(kHeader, through.rawHeader(kHeader));
    return QNetworkAccessManager::createRequest(operation, withCredentials, outgoingData);
}
