#include "signinpage.h"

#include "service/tlstrust.h"

#include <QWebEngineCertificateError>

VaruSignInPage::VaruSignInPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    connect(this, &QWebEnginePage::loadStarted, this, [this]() { mRefused.clear(); });
}

bool VaruSignInPage::certificateError(const QWebEngineCertificateError &error)
{
    if (error.error() == QWebEngineCertificateError::CertificateAuthorityInvalid
        && VaruTlsTrust::accepts(error.certificateChain(), error.url().host()))
        return true;
    mRefused = error.errorDescription();
    return false;
}
