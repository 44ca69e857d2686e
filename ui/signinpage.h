#pragma once

#include <QWebEnginePage>

// The embedded browser's page for the web sign-in. The browser checks certificates against
// the system's authorities alone; a certificate it cannot place is accepted here when the
// client's own connections would accept it (a private deployment's CA in the connection
// settings), and only then: an expired certificate or one for another name stays refused.
class VaruSignInPage : public QWebEnginePage
{
    Q_OBJECT

public:
    VaruSignInPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    // Why the last page could not be loaded securely; empty when nothing was refused.
    QString refusedReason() const { return mRefused; }

protected:
    bool certificateError(const QWebEngineCertificateError &error) override;

private:
    QString mRefused;
};
