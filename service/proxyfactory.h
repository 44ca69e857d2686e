#pragma once

#include <QNetworkProxy>
#include <QNetworkProxyFactory>

// The system's proxies (https_proxy, http_proxy and no_proxy on Linux) with their
// credentials ready. An HTTP proxy's user name and password go with the first request of
// every connection, so that no request, and no upload's body, is sent once without them to
// be refused and sent again.
class VaruProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;

    // Makes the process use configured, or the system's proxies when it is DefaultProxy.
    static void install(const QNetworkProxy &configured);
    // The proxy with its credentials ready for the first request: an HTTP proxy with a user
    // name carries its "Proxy-Authorization" header (Basic); any other as it is.
    static QNetworkProxy withCredentials(QNetworkProxy proxy);
};
