#include "servicereply.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>
#include <QTimer>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>

namespace VaruServiceReply {

namespace {

constexpr char kTlsErrors[] = "varuTlsErrors";
constexpr char kTlsErrorCodes[] = "varuTlsErrorCodes";
constexpr char kStalled[] = "varuStalled";
std::atomic<int> gStallSeconds{60};

Code decodeCode(const QJsonObject &object)
{
    Code code;
    const QJsonValue value = object.value(QStringLiteral("code"));
    if (value.isString()) {
        const QString text = value.toString();
        if (text.compare(QLatin1String("login"), Qt::CaseInsensitive) == 0)
            code.sessionExpired = true;
        else if (text.compare(QLatin1String("register"), Qt::CaseInsensitive) == 0)
            code.notRegistered = true;
        else
            code.value = text.toInt(nullptr, 10); // not a number: 0
    } else {
        code.value = value.toInt();
    }
    return code;
}

// A certificate error in the window's language; Qt's own words for the rare ones.
QString tlsErrorText(QSslError::SslError error)
{
    static const struct {
        QSslError::SslError error;
        const char *text;
    } kTexts[] = {
        {QSslError::CertificateExpired, QT_TRANSLATE_NOOP("VaruServiceReply", "证书已过期")},
        {QSslError::CertificateNotYetValid, QT_TRANSLATE_NOOP("VaruServiceReply", "证书尚未生效")},
        {QSslError::HostNameMismatch,
            QT_TRANSLATE_NOOP("VaruServiceReply", "证书上的名称与服务器地址不符")},
        {QSslError::SelfSignedCertificate, QT_TRANSLATE_NOOP("VaruServiceReply", "证书是自签名的")},
        {QSslError::SelfSignedCertificateInChain,
            QT_TRANSLATE_NOOP("VaruServiceReply", "证书链中有自签名的证书")},
        {QSslError::UnableToGetLocalIssuerCertificate,
            QT_TRANSLATE_NOOP("VaruServiceReply", "找不到签发证书的机构")},
        {QSslError::UnableToGetIssuerCertificate,
            QT_TRANSLATE_NOOP("VaruServiceReply", "找不到签发证书的机构")},
        {QSslError::UnableToVerifyFirstCertificate,
            QT_TRANSLATE_NOOP("VaruServiceReply", "无法验证服务器的证书")},
        {QSslError::CertificateUntrusted,
            QT_TRANSLATE_NOOP("VaruServiceReply", "证书的用途不可信")},
        {QSslError::CertificateRejected,
            QT_TRANSLATE_NOOP("VaruServiceReply", "证书被拒绝用于此用途")},
        {QSslError::CertificateRevoked, QT_TRANSLATE_NOOP("VaruServiceReply", "证书已被吊销")},
        {QSslError::CertificateSignatureFailed,
            QT_TRANSLATE_NOOP("VaruServiceReply", "证书的签名无效")},
    };
    for (const auto &entry : kTexts) {
        if (entry.error == error)
            return QCoreApplication::translate("VaruServiceReply", entry.text);
    }
    return QSslError(error).errorString();
}

// Why a secure connection failed, from the errors of its handshake: in the window's
// language, and in Qt's words (said) for the command line.
VaruFailureReason tlsReason(const QString &said, const QVariantList &errors)
{
    QStringList texts;
    auto names = [&errors](std::initializer_list<QSslError::SslError> these) {
        for (const QVariant &error : errors) {
            if (std::find(these.begin(), these.end(), QSslError::SslError(error.toInt()))
                != these.end())
                return true;
        }
        return false;
    };
    for (const QVariant &error : errors)
        texts << tlsErrorText(QSslError::SslError(error.toInt()));
    texts.removeDuplicates();
    const QString local = texts.isEmpty() ? said : texts.join(QStringLiteral("; "));
    if (names({QSslError::CertificateExpired, QSslError::CertificateNotYetValid}))
        return {
            QCoreApplication::translate("VaruServiceReply", "证书已过期或尚未生效: %1").arg(local),
            QStringLiteral("certificate expired or not yet valid: %1").arg(said),
            VaruFailureKind::TlsUntrusted};
    if (names({QSslError::HostNameMismatch}))
        return {
            QCoreApplication::translate("VaruServiceReply", "证书与服务器地址不符: %1").arg(local),
            QStringLiteral("certificate is for another name: %1").arg(said),
            VaruFailureKind::TlsUntrusted};
    if (names({QSslError::UnableToGetLocalIssuerCertificate, QSslError::SelfSignedCertificate,
            QSslError::SelfSignedCertificateInChain, QSslError::CertificateUntrusted,
            QSslError::UnableToVerifyFirstCertificate, QSslError::UnableToGetIssuerCertificate,
            QSslError::CertificateRejected}))
        return {QCoreApplication::translate("VaruServiceReply", "证书不受信任: %1").arg(local),
            QStringLiteral("certificate not trusted: %1").arg(said), VaruFailureKind::TlsUntrusted};
    return {QCoreApplication::translate("VaruServiceReply", "安全连接失败: %1").arg(local),
        QStringLiteral("secure connection failed: %1").arg(said)};
}

// A plain http:// address whose connection ends without an answer may be a service that
// speaks HTTPS.
QString plainHint(const QNetworkReply *reply)
{
    return reply->url().scheme() == QLatin1String("http")
        ? QStringLiteral("; if the service speaks HTTPS, give its address as https://")
        : QString();
}

} // namespace

VaruRequest::RequestError transportErrorCode(QNetworkReply::NetworkError error)
{
    using Error = VaruRequest::RequestError;
    if (error == QNetworkReply::OperationCanceledError)
        return Error::ServerConnection; // aborted
    if (error == QNetworkReply::ContentReSendError)
        return Error::Network; // the connection closed before the answer, not sent again
    const int number = static_cast<int>(error);
    if (number >= 1 && number <= 99)
        return Error::Network;
    if (number >= 401 && number <= 499)
        return Error::ServerUnreachable;
    return Error::ServerConnection;
}

void keepTlsErrors(QNetworkAccessManager *manager)
{
    QObject::connect(manager, &QNetworkAccessManager::sslErrors, manager,
        [](QNetworkReply *reply, const QList<QSslError> &errors) {
            QStringList texts;
            QVariantList codes;
            for (const QSslError &error : errors) {
                texts << error.errorString();
                codes << int(error.error());
            }
            texts.removeDuplicates();
            reply->setProperty(kTlsErrors, texts.join(QStringLiteral("; ")));
            reply->setProperty(kTlsErrorCodes, codes);
        });
}

int stallSeconds()
{
    return gStallSeconds.load();
}

void setStallSeconds(int seconds)
{
    gStallSeconds = seconds;
}

QNetworkReply *watchStall(QNetworkReply *reply)
{
    const auto seconds = gStallSeconds.load();
    if (!reply || seconds <= 0 || reply->isFinished())
        return reply;
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setInterval(seconds * 1000);
    auto moved = [timer] { timer->start(); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, timer, moved);
    QObject::connect(reply, &QNetworkReply::downloadProgress, timer, moved);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, moved);
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, seconds] {
        reply->setProperty(kStalled, seconds);
        reply->abort();
    });
    timer->start();
    return reply;
}

bool stalled(const QNetworkReply *reply)
{
    return reply && reply->property(kStalled).isValid();
}

bool cancelled(const QNetworkReply *reply)
{
    return reply && reply->error() == QNetworkReply::OperationCanceledError && !stalled(reply);
}

VaruFailureReason transportReason(const QNetworkReply *reply)
{
    if (stalled(reply)) {
        const int seconds = reply->property(kStalled).toInt();
        return {QCoreApplication::translate("VaruServiceReply", "连接停滞：%1 秒内没有任何数据往来")
                    .arg(seconds),
            QStringLiteral("the connection stalled: nothing moved for %1 seconds").arg(seconds)};
    }
    const QString tls = reply->property(kTlsErrors).toString();
    const QString said
        = reply->errorString() + (tls.isEmpty() ? QString() : QStringLiteral(": ") + tls);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400)
        return {QCoreApplication::translate("VaruServiceReply", "服务器返回 HTTP %1").arg(status),
            QStringLiteral("the service answered HTTP %1 %2")
                .arg(status)
                .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                .trimmed()};
    const QString qt = reply->errorString();
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        return {QCoreApplication::translate("VaruServiceReply", "服务器拒绝连接"),
            QStringLiteral("nothing accepts connections at the service's address (%1)").arg(qt),
            VaruFailureKind::ServiceUnreachable};
    case QNetworkReply::HostNotFoundError:
        return {QCoreApplication::translate("VaruServiceReply", "找不到服务器"),
            QStringLiteral("the service's host name is not known (%1)").arg(qt),
            VaruFailureKind::ServiceUnreachable};
    case QNetworkReply::TimeoutError:
        return {QCoreApplication::translate("VaruServiceReply", "连接超时"),
            QStringLiteral("the connection timed out (%1)").arg(qt)};
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError: // closed, and an upload is never sent twice
        return {QCoreApplication::translate("VaruServiceReply", "服务器中断了连接"),
            QStringLiteral("the service closed the connection before it answered%1")
                .arg(plainHint(reply))};
    case QNetworkReply::OperationCanceledError:
        return {QCoreApplication::translate("VaruServiceReply", "传输被中断"), said};
    case QNetworkReply::SslHandshakeFailedError:
        return tlsReason(said, reply->property(kTlsErrorCodes).toList());
    case QNetworkReply::ProtocolFailure:
        return {QCoreApplication::translate("VaruServiceReply", "服务器的应答不是HTTP"),
            QStringLiteral("the service's answer is not HTTP (%1)%2").arg(qt, plainHint(reply))};
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return {QCoreApplication::translate("VaruServiceReply", "代理服务器连接失败"), said};
    default:
        return {QCoreApplication::translate("VaruServiceReply", "网络错误"),
            QStringLiteral("the connection failed (%1, error %2)%3")
                .arg(qt)
                .arg(int(reply->error()))
                .arg(plainHint(reply))};
    }
}

VaruFailureReason badReplyReason()
{
    return {QCoreApplication::translate("VaruServiceReply", "服务器的应答无法解析"),
        QStringLiteral("the service's answer cannot be read"), VaruFailureKind::ServiceBadReply};
}

VaruFailureReason sessionRefusedReason()
{
    return {QCoreApplication::translate("VaruServiceReply", "服务不接受当前的登录，请重新登录"),
        QStringLiteral("the service does not accept the session (expired or not valid): sign in "
                       "again and pass the new uin and skey"),
        VaruFailureKind::SessionRefused};
}

VaruFailureReason notRegisteredReason()
{
    return {QCoreApplication::translate("VaruServiceReply", "此账号尚未注册加固服务"),
        QStringLiteral("the account has not registered for the hardening service"),
        VaruFailureKind::NotRegistered};
}

VaruFailureReason serviceCodeReason(int code)
{
    return {QCoreApplication::translate("VaruServiceReply", "服务返回代码 %1").arg(code),
        QStringLiteral("the service answered code %1").arg(code)};
}

UploadReply decodeUpload(const QByteArray &body)
{
    UploadReply reply;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Only an object answers an upload: anything else would read as code 0, a success.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return reply;
    reply.parsed = true;
    const QJsonObject object = document.object();
    reply.code = decodeCode(object);
    reply.appName = object.value(QStringLiteral("appName")).toString();
    reply.rovan = object.value(QStringLiteral("rovan")).toString();
    return reply;
}

bool decodeHarden(const QByteArray &body, Code *code)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    *code = decodeCode(document.object());
    return true;
}

bool decodeStatusList(const QByteArray &body, QVector<StatusEntry> *entries)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return false;
    const QJsonArray array = document.array();
    entries->clear();
    entries->reserve(array.size());
    for (const QJsonValue &element : array) {
        const QJsonObject object = element.toObject();
        StatusEntry entry;
        entry.md5 = object.value(QStringLiteral("md5")).toString();
        entry.state = object.value(QStringLiteral("state")).toInt(-1);
        entry.jiagu = object.value(QStringLiteral("jiagu")).toInt();
        entries->append(entry);
    }
    return true;
}

} // namespace VaruServiceReply
