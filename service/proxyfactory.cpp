/*
 * Wraps the system's proxy lookup so that each HTTP proxy with a user name comes back with a ready
 * Basic Proxy-Authorization header. It also installs either a fixed proxy or this factory for the
 * whole process.
 */
#include "proxyfactory.h"

QList<QNetworkProxy> VaruProxyFactory::queryProxy(const QNetworkProxyQuery &query)
{
    QList<QNetworkProxy> proxies = systemProxyForQuery(query);
    for (QNetworkProxy &proxy : proxies)
        proxy = withCredentials(proxy);
    return proxies;
}

void VaruProxyFactory::install(const QNetworkProxy &configured)
{
    // The embedded browser follows the application proxy, or the system's when it is unset.
    if (configured.type() == QNetworkProxy::DefaultProxy)
        setApplicationProxyFactory(new VaruProxyFactory);
    else
        QNetworkProxy::setApplicationProxy(withCredentials(configured));
}

QNetworkProxy VaruProxyFactory::withCredentials(QNetworkProxy proxy)
{
    const bool http = proxy.type() == QNetworkProxy::HttpProxy
        || proxy.type() == QNetworkProxy::HttpCachingProxy;
    if (!http || proxy.user().isEmpty())
        return proxy;
    // Example: user "u" and password "p" give "Basic dTpw", the Base64 of the UTF-8 bytes of
    // "u:p". An empty password still produces the header.
    proxy.setRawHeader("Proxy-Authorization",
        "Basic " + (proxy.user() + QLatin1Char(':') + proxy.password()).toUtf8().toBase64());
    return proxy;
}
