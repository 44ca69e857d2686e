#include "serviceurl.h"

#include <QHostAddress>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

namespace {
// The built-in address, unless the environment names a good one.
QString startingUrl()
{
    QString url;
    QString why;
    if (checkServiceAddress(qEnvironmentVariable("VARU_SERVICE_URL"), &url, &why))
        return url;
    return QStringLiteral(VARU_SERVICE_URL);
}

QString &baseUrl()
{
    static QString url = startingUrl();
    return url;
}

QString &builtInUrl()
{
    static QString url = QStringLiteral(VARU_SERVICE_URL);
    return url;
}

// The built-in pages are the service's own when they share its address: they follow it.
bool &portalFollows()
{
    static bool follows = QStringLiteral(VARU_PORTAL_URL) == QStringLiteral(VARU_SERVICE_URL);
    return follows;
}

QString &portalBase()
{
    static QString url = portalFollows() ? baseUrl() : QStringLiteral(VARU_PORTAL_URL);
    return url;
}
} // namespace

QString hideCredentials(const QString &address)
{
    // "scheme://user:password@host" and "user:password@host" alike: everything before the
    // last "@" is taken for the user's secret (a password typed with a "/" in it included;
    // an address with more than a host is refused anyway).
    const int start = address.indexOf(QLatin1String("://"));
    const int from = start < 0 ? 0 : start + 3;
    const int at = address.lastIndexOf(QLatin1Char('@'));
    if (at < from)
        return address;
    return address.left(from) + QStringLiteral("***") + address.mid(at);
}

bool checkServiceAddress(const QString &text, QString *base, QString *why)
{
    const QString trimmed = hideCredentials(text.trimmed());
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (text.trimmed().isEmpty()) {
        *why = QStringLiteral("no address given");
        return false;
    }
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        *why = QStringLiteral("%1 is not an http:// or https:// address").arg(trimmed);
        return false;
    }
    if (url.host().isEmpty()) {
        *why = QStringLiteral("%1 names no host").arg(trimmed);
        return false;
    }
    if ((!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery()
        || url.hasFragment() || !url.userInfo().isEmpty()) {
        *why = QStringLiteral("%1 has more than a host and a port").arg(trimmed);
        return false;
    }
    *base = url.adjusted(QUrl::RemovePath).toString(QUrl::FullyEncoded);
    return true;
}

void setServiceBaseUrl(const QString &url)
{
    baseUrl() = url;
    if (portalFollows())
        portalBase() = url;
}

QString builtInServiceBaseUrl()
{
    return builtInUrl();
}

QString environmentServiceBaseUrl()
{
    QString url;
    QString why;
    if (!checkServiceAddress(qEnvironmentVariable("VARU_SERVICE_URL"), &url, &why))
        return QString();
    return url;
}

QString serviceBaseUrl()
{
    return baseUrl();
}

QUrl serviceUrl(const QString &path)
{
    return QUrl(serviceBaseUrl() + path, QUrl::TolerantMode);
}

bool sessionCookieAllowed(const QUrl &service, const QUrl &target)
{
    const QString scheme = target.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    if (service.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && scheme != QLatin1String("https"))
        return false; // never from a secure service to a plain host
    const QString host = target.host().toLower();
    const QString own = service.host().toLower();
    if (host.isEmpty() || own.isEmpty())
        return false;
    if (host == own)
        return true;
    if (!QHostAddress(host).isNull() || !QHostAddress(own).isNull())
        return false; // an address matches only itself
    // The longest domain both names end in, when the service could set a cookie for it
    // (not a public suffix such as "com" or "github.io"): browsers' rule for cookies.
    const QStringList hostLabels = host.split(QLatin1Char('.'));
    const QStringList ownLabels = own.split(QLatin1Char('.'));
    int common = 0;
    while (common < hostLabels.size() && common < ownLabels.size()
        && hostLabels.at(hostLabels.size() - 1 - common)
            == ownLabels.at(ownLabels.size() - 1 - common))
        ++common;
    if (common < 2)
        return false;
    const QString domain = ownLabels.mid(ownLabels.size() - common).join(QLatin1Char('.'));
    QNetworkCookieJar jar;
    QNetworkCookie probe("probe", "1");
    probe.setDomain(QLatin1Char('.') + domain);
    probe.setPath(QStringLiteral("/"));
    QUrl from = service;
    from.setPath(QStringLiteral("/"));
    if (!jar.setCookiesFromUrl({probe}, from))
        return false;
    QUrl to = target;
    to.setPath(QStringLiteral("/"));
    return !jar.cookiesForUrl(to).isEmpty();
}

bool sessionCookieAllowed(const QUrl &target)
{
    return sessionCookieAllowed(QUrl(serviceBaseUrl()), target);
}

QUrl portalUrl(const QString &path)
{
    return QUrl(portalBase() + path, QUrl::TolerantMode);
}

void setPortalBaseUrlForTesting(const QString &url)
{
    portalBase() = url;
    portalFollows() = url == baseUrl();
}

QUrl registrationUrl()
{
    return QUrl(QStringLiteral(VARU_CONSOLE_URL "/developerCenter/registUser.php"));
}

void setServiceBaseUrlForTesting(const QString &url)
{
    baseUrl() = url;
    builtInUrl() = url;
}
