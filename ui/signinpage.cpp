/*
 * Accepts a certificate error only when the issuing authority is unknown and VaruTlsTrust accepts
 * the chain for that host. Every other refusal is recorded as a readable reason, keyed by host.
 */
#include "signinpage.h"

#include "service/tlstrust.h"

#include <QWebEngineCertificateError>

VaruSignInPage::VaruSignInPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{ }

// An acceptance removes any reason stored for the host, so refusedReason reflects only the latest
// outcome. Returning false lets the browser refuse the load.
bool VaruSignInPage::certificateError(const QWebEngineCertificateError &error)
{
    const QString host = error.url().host();
    if (error.error() == QWebEngineCertificateError::CertificateAuthorityInvalid
        && VaruTlsTrust::accepts(error.certificateChain(), host)) {
        mRefused.remove(host);
        return true;
    }
    mRefused.insert(host, describe(error.error(), error.errorDescription()));
    return false;
}

QString VaruSignInPage::describe(int error, const QString &browserSaid)
{
    // Weak-algorithm and weak-key errors share one message, as do the two invalid cases; any other
    // code falls back to the browser's own text.
    switch (error) {
    case QWebEngineCertificateError::CertificateCommonNameInvalid:
        return tr("证书上的名称与服务器地址不符");
    case QWebEngineCertificateError::CertificateDateInvalid:
        return tr("证书已过期或尚未生效");
    case QWebEngineCertificateError::CertificateAuthorityInvalid:
        return tr("证书不受信任：找不到签发证书的机构");
    case QWebEngineCertificateError::CertificateRevoked:
        return tr("证书已被吊销");
    case QWebEngineCertificateError::CertificateWeakSignatureAlgorithm:
    case QWebEngineCertificateError::CertificateWeakKey:
        return tr("证书的签名算法或密钥强度不足");
    case QWebEngineCertificateError::CertificateContainsErrors:
    case QWebEngineCertificateError::CertificateInvalid:
        return tr("证书无效");
    default:
        return tr("证书错误：%1").arg(browserSaid);
    }
}
