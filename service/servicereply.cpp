#include "servicereply.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace VaruServiceReply {

namespace {

constexpr char kTlsErrors[] = "varuTlsErrors";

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

// Why a secure connection failed, from the errors the reply names (in Qt's words).
VaruFailureReason tlsReason(const QString &said)
{
    auto names = [&said](std::initializer_list<QSslError::SslError> errors) {
        for (const QSslError::SslError error : errors) {
            if (said.contains(QSslError(error).errorString()))
                return true;
        }
        return false;
    };
    if (names({QSslError::CertificateExpired, QSslError::CertificateNotYetValid}))
        return {
            QCoreApplication::translate("VaruServiceReply", "证书已过期或尚未生效: %1").arg(said),
            QStringLiteral("certificate expired or not yet valid: %1").arg(said)};
    if (names({QSslError::HostNameMismatch}))
        return {
            QCoreApplication::translate("VaruServiceReply", "证书与服务器地址不符: %1").arg(said),
            QStringLiteral("certificate is for another name: %1").arg(said)};
    if (names({QSslError::UnableToGetLocalIssuerCertificate, QSslError::SelfSignedCertificate,
            QSslError::SelfSignedCertificateInChain, QSslError::CertificateUntrusted,
            QSslError::UnableToVerifyFirstCertificate, QSslError::UnableToGetIssuerCertificate,
            QSslError::CertificateRejected}))
        return {QCoreApplication::translate("VaruServiceReply", "证书不受信任: %1").arg(said),
            QStringLiteral("certificate not trusted: %1").arg(said)};
    return {QCoreApplication::translate("VaruServiceReply", "安全连接失败: %1").arg(said),
        QStringLiteral("secure connection failed: %1").arg(said)};
}

} // namespace

VaruRequest::RequestError transportErrorCode(QNetworkReply::NetworkError error)
{
    using Error = VaruRequest::RequestError;
    if (error == QNetworkReply::OperationCanceledError)
        return Error::ServerConnection; // aborted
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
            for (const QSslError &error : errors)
                texts << error.errorString();
            texts.removeDuplicates();
            reply->setProperty(kTlsErrors, texts.join(QStringLiteral("; ")));
        });
}

VaruFailureReason transportReason(const QNetworkReply *reply)
{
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
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        return {QCoreApplication::translate("VaruServiceReply", "服务器拒绝连接"), said};
    case QNetworkReply::HostNotFoundError:
        return {QCoreApplication::translate("VaruServiceReply", "找不到服务器"), said};
    case QNetworkReply::TimeoutError:
        return {QCoreApplication::translate("VaruServiceReply", "连接超时"), said};
    case QNetworkReply::RemoteHostClosedError:
        return {QCoreApplication::translate("VaruServiceReply", "服务器中断了连接"), said};
    case QNetworkReply::OperationCanceledError:
        return {QCoreApplication::translate("VaruServiceReply", "传输被中断"), said};
    case QNetworkReply::SslHandshakeFailedError:
        return tlsReason(said);
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return {QCoreApplication::translate("VaruServiceReply", "代理服务器连接失败"), said};
    default:
        return {QCoreApplication::translate("VaruServiceReply", "网络错误"), said};
    }
}

VaruFailureReason badReplyReason()
{
    return {QCoreApplication::translate("VaruServiceReply", "服务器的应答无法解析"),
        QStringLiteral("the service's answer cannot be read")};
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

bool decodeReinforce(const QByteArray &body, Code *code)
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
