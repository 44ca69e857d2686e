#include "signinpage.h"

#include "service/tlstrust.h"

#include <QWebEngineCertificateError>

VaruSignInPage::VaruSignInPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{ }

bool VaruSignInPage::certificateError(const QWebEngineCertificateError &error)
{
    const QString host = error.url().host();
    if (error.error() == QWebEngineCertificateError::CertificateAuthorityInvalid
        && VaruTlsTrust::accepts(error.certificateChain(), host)) {
        mRefused.remove(host);
        return true;
    }
    mRefused.insert(host, error.errorDescription());
    return false;
}
