#pragma once

#include <QHash>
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

    // Why a page of url's host was last refused a secure connection; empty when its
    // certificate was not refused since it was last accepted.
    QString refusedReason(const QUrl &url) const { return mRefused.value(url.host()); }
    // A refused certificate's fault in the window's language; the browser's own words for a
    // rare one.
    static QString describe(int error, const QString &browserSaid);

protected:
    bool certificateError(const QWebEngineCertificateError &error) override;

private:
    QHash<QString, QString> mRefused;
};
