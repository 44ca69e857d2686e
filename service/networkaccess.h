#pragma once

#include <QNetworkAccessManager>

// The network access of the service's requests. A plain-HTTP request sent through an HTTP
// proxy that needs a password carries the proxy's credentials from the first try (a
// tunnel's CONNECT carries them as VaruProxyFactory prepares the proxy): no request, and no
// upload's body, is sent without them, refused and sent again.
class VaruNetworkAccess : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit VaruNetworkAccess(QObject *parent = nullptr);

protected:
    QNetworkReply *createRequest(
        Operation operation, const QNetworkRequest &request, QIODevice *outgoingData) override;
};
