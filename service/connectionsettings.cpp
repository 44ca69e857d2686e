/*
 * Reads, writes, checks and applies the connection settings: the service address, a CA file and a
 * proxy. load is lenient: a missing, unreadable or non-object file yields empty fields, with the
 * reason in why when a pointer is given. save writes the JSON through QSaveFile with owner-only
 * permissions. A proxy may carry user:password@ in its address; splitProxy and joinProxy take that
 * part apart and rebuild it percent-encoded, and checkProxyAddress parses it into a QNetworkProxy.
 * check validates into a copy, and apply pushes the settings into the service URL, TLS trust and
 * proxy factory.
 */
#include "connectionsettings.h"

#include "apk/io/boundedread.h"
#include "proxyfactory.h"
#include "serviceurl.h"
#include "tlstrust.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace {
// Files over 64 KiB (65,536 bytes) are not read.
constexpr qint64 kMaxFile = 64 << 10;
const QString kAddress = QStringLiteral("serviceAddress");
const QString kCaFile = QStringLiteral("caFile");
const QString kProxy = QStringLiteral("proxy");
} // namespace

// Compares the stored text as is, so " x" and "x" differ.
bool VaruConnectionSettings::operator==(const VaruConnectionSettings &other) const
{
    return serviceAddress == other.serviceAddress && caFile == other.caFile && proxy == other.proxy;
}

QString VaruConnectionSettings::defaultFile()
{
    // The folder the accounts' settings files are kept in.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Varu/connection.json"));
}

// A missing file is no error: the settings come back empty and why is untouched. A key that is
// absent or not a string reads as an empty string.
VaruConnectionSettings VaruConnectionSettings::load(const QString &file, QString *why)
{
    VaruConnectionSettings settings;
    if (!QFileInfo::exists(file))
        return settings;
    QByteArray bytes;
    QString reason;
    if (VaruBoundedRead::read(
            file, kMaxFile, QStringLiteral("the connection settings"), &bytes, &reason)
        != VaruBoundedRead::Result::Ok) {
        if (why)
            *why = reason;
        return settings;
    }
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject()) {
        if (why)
            *why = QStringLiteral("%1 is not a JSON object").arg(file);
        return settings;
    }
    const QJsonObject object = document.object();
    settings.serviceAddress = object.value(kAddress).toString();
    settings.caFile = object.value(kCaFile).toString();
    settings.proxy = object.value(kProxy).toString();
    return settings;
}

bool VaruConnectionSettings::save(const QString &file, QString *why) const
{
    // why must be non-null here, unlike in load.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    // A proxy's address may carry its password: the file is the user's alone.
    if (!out.open(QIODevice::WriteOnly)
        || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *why = QStringLiteral("%1: %2").arg(file, out.errorString());
        return false;
    }
    QJsonObject object;
    object.insert(kAddress, serviceAddress);
    object.insert(kCaFile, caFile);
    object.insert(kProxy, proxy);
    out.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    // Until commit the old file stays as it was; a failed write or commit leaves it unchanged.
    if (!out.commit()) {
        *why = QStringLiteral("%1: %2").arg(file, out.errorString());
        return false;
    }
    return true;
}

namespace {
// Where the "user:password@" of an address begins and where its "@" is; at is -1 when it has
// none.
void userInfoBounds(const QString &address, int *start, int *at)
{
    const int schemeEnd = address.indexOf(QLatin1String("://"));
    *start = schemeEnd < 0 ? 0 : schemeEnd + 3;
    // The last "@": a password typed with an "@" in it belongs to the user part.
    *at = address.lastIndexOf(QLatin1Char('@'));
    if (*at < *start)
        *at = -1;
}
} // namespace

VaruConnectionSettings::ProxyParts VaruConnectionSettings::splitProxy(const QString &stored)
{
    ProxyParts parts;
    const QString text = stored.trimmed();
    int start = 0;
    int at = -1;
    userInfoBounds(text, &start, &at);
    if (at < 0) {
        parts.address = text;
        return parts;
    }
    const QString userInfo = text.mid(start, at - start);
    const int colon = userInfo.indexOf(QLatin1Char(':'));
    parts.user = QUrl::fromPercentEncoding(userInfo.left(colon).toUtf8());
    if (colon >= 0)
        parts.password = QUrl::fromPercentEncoding(userInfo.mid(colon + 1).toUtf8());
    parts.address = text.left(start) + text.mid(at + 1);
    return parts;
}

QString VaruConnectionSettings::joinProxy(const ProxyParts &parts)
{
    const QString address = parts.address.trimmed();
    // With no credentials, or no address to attach them to, the trimmed address is returned as is.
    if ((parts.user.isEmpty() && parts.password.isEmpty()) || address.isEmpty())
        return address;
    int start = 0;
    int at = -1;
    userInfoBounds(address, &start, &at);
    const QString host = address.mid(at < 0 ? start : at + 1);
    // Credentials already in the address are replaced. Everything outside the unreserved
    // characters is percent-encoded, so user "a@x", password "p" and "h:1" give "a%40x:p@h:1",
    // which splitProxy turns back; an empty password drops the colon.
    QString userInfo = QString::fromLatin1(QUrl::toPercentEncoding(parts.user));
    if (!parts.password.isEmpty())
        userInfo += QLatin1Char(':') + QString::fromLatin1(QUrl::toPercentEncoding(parts.password));
    return address.left(start) + userInfo + QLatin1Char('@') + host;
}

bool VaruConnectionSettings::checkProxyAddress(
    const QString &text, QNetworkProxy *proxy, QString *why)
{
    const QString typed = text.trimmed();
    // A proxy's password never reaches a message or the log.
    const QString trimmed = hideCredentials(typed);
    const QUrl url(typed.contains(QLatin1String("://")) ? typed : QStringLiteral("http://") + typed,
        QUrl::StrictMode);
    // "user:pass/word@host:port": the address ends at the "/", and the host would be "user".
    const int schemeEnd = typed.indexOf(QLatin1String("://"));
    const int userStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
    const int at = typed.lastIndexOf(QLatin1Char('@'));
    // These characters would end the user part inside QUrl, so they are refused along with their
    // encoding, "/" giving %2F. Because at is the last "@", any other "@" lands here: an unencoded
    // "@" that splitProxy accepts is refused.
    if (at > userStart) {
        const QString userInfo = typed.mid(userStart, at - userStart);
        for (const QChar reserved :
            {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#'), QLatin1Char('@')}) {
            if (userInfo.contains(reserved)) {
                *why = QStringLiteral("the proxy %1: the user name or password holds \"%2\", "
                                      "which must be percent-encoded (%3) in "
                                      "user:password@host:port")
                           .arg(trimmed, reserved,
                               QStringLiteral("%%1")
                                   .arg(reserved.unicode(), 2, 16, QLatin1Char('0'))
                                   .toUpper());
                return false;
            }
        }
    }
    const QString scheme = url.scheme().toLower();
    QNetworkProxy::ProxyType type = QNetworkProxy::HttpProxy;
    if (scheme == QLatin1String("socks5"))
        type = QNetworkProxy::Socks5Proxy;
    else if (scheme != QLatin1String("http")) {
        *why = QStringLiteral("the proxy %1 is not an http:// or socks5:// address").arg(trimmed);
        return false;
    }
    // port() is -1 when none is given, so a bare host fails.
    if (!url.isValid() || url.host().isEmpty() || url.port() <= 0) {
        *why = QStringLiteral("the proxy %1 needs a host and a port (host:port)").arg(trimmed);
        return false;
    }
    if ((!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery()
        || url.hasFragment()) {
        *why = QStringLiteral("the proxy %1 has more than a host and a port").arg(trimmed);
        return false;
    }
    *proxy = QNetworkProxy(type, url.host(), quint16(url.port()), url.userName(QUrl::FullyDecoded),
        url.password(QUrl::FullyDecoded));
    return true;
}

// Checks the address, then the CA file, then the proxy, and stops at the first failure, so field
// names one field at most. A blank address is skipped. *checked is written only on success, with
// the address normalized, the CA file made absolute and the proxy trimmed.
bool VaruConnectionSettings::check(VaruConnectionSettings *checked, QString *why, Field *field,
    VaruTlsTrust::CaFileProblem *caProblem) const
{
    Field failed = Field::None;
    VaruConnectionSettings result;
    QString reason;
    result.caFile = caFile.trimmed();
    if (!result.caFile.isEmpty())
        result.caFile = QFileInfo(result.caFile).absoluteFilePath();
    result.proxy = proxy.trimmed();
    QList<QSslCertificate> certificates;
    QNetworkProxy parsed;
    if (!serviceAddress.trimmed().isEmpty()
        && !checkServiceAddress(serviceAddress, &result.serviceAddress, &reason)) {
        failed = Field::ServiceAddress;
        *why = QStringLiteral("service address: %1").arg(reason);
    } else if (!result.caFile.isEmpty()
        && !VaruTlsTrust::readCaFile(result.caFile, &certificates, &reason, caProblem)) {
        failed = Field::CaFile;
        *why = QStringLiteral("CA file: %1").arg(reason);
    } else if (!result.proxy.isEmpty() && !checkProxyAddress(result.proxy, &parsed, why)) {
        // checkProxyAddress has already written why.
        failed = Field::Proxy;
    }
    if (field)
        *field = failed;
    if (failed != Field::None)
        return false;
    *checked = result;
    return true;
}

// An empty or invalid address falls back to the built-in base URL and reports nothing.
QString VaruConnectionSettings::effectiveAddress() const
{
    QString base;
    QString why;
    if (serviceAddress.isEmpty() || !checkServiceAddress(serviceAddress, &base, &why))
        return builtInServiceBaseUrl();
    return base;
}

bool VaruConnectionSettings::applyAddress(QString *why) const
{
    QString base;
    QString reason;
    // An invalid address is reported and the base URL left as it was; an empty one sets the
    // built-in URL.
    if (!serviceAddress.isEmpty() && !checkServiceAddress(serviceAddress, &base, &reason)) {
        *why = QStringLiteral("service address: %1").arg(reason);
        return false;
    }
    setServiceBaseUrl(effectiveAddress());
    return true;
}

// Applies all three parts and gathers every failure rather than stopping at the first; keepAddress
// leaves the base URL alone. Returns true only when nothing failed.
bool VaruConnectionSettings::apply(QString *why, bool keepAddress) const
{
    QStringList reasons;
    QString reason;
    if (!keepAddress && !applyAddress(&reason))
        reasons << reason;
    // A CA file that cannot be used is reported, and trust falls back to useCaFile with no file.
    if (!VaruTlsTrust::useCaFile(caFile, &reason)) {
        reasons << QStringLiteral("CA file: %1").arg(reason);
        VaruTlsTrust::useCaFile(QString(), &reason);
    }
    QNetworkProxy configured;
    if (proxy.isEmpty() || !checkProxyAddress(proxy, &configured, &reason)) {
        if (!proxy.isEmpty())
            reasons << reason;
        // https_proxy, http_proxy and no_proxy, as the system sets them.
        configured = QNetworkProxy(QNetworkProxy::DefaultProxy);
    }
    // Installed on every call, with the system proxy standing in for an empty or bad one.
    VaruProxyFactory::install(configured);
    if (!reasons.isEmpty() && why)
        *why = reasons.join(QStringLiteral("; "));
    return reasons.isEmpty();
}
