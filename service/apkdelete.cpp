/*
 * Sends a one-shot form post asking the service to drop the APK with a given MD5, then deletes
 * itself without reading the answer. The constructor marks the request Pending and deletes the
 * object on a Failed status. doRequest builds a two-field multipart body, adds the session cookie
 * and posts it. onFinished deletes the object once the reply ends.
 */
#include "apkdelete.h"

#include "core/usermodel.h"
#include "servicereply.h"
#include "serviceurl.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

VaruApkDelete::VaruApkDelete(const QString &md5, QObject *parent) : VaruRequest(parent), mMd5(md5)
{
    mPath = QStringLiteral("/data/serve");
    mType = RequestType::Delete;
    setStatus(RequestStatus::Pending);
    // Nothing holds on to a delete request: one that fails to start must not linger.
    connect(this, &VaruRequest::sigRequestStatusChanged, this,
        [this](int, RequestStatus newStatus, RequestStatus) {
            if (newStatus == RequestStatus::Failed)
                deleteLater();
        });
}

void VaruApkDelete::doRequest()
{
    if (mMd5.isEmpty())
        return;
    QString cookie;
    if (!VaruUserModel::instance()->cookie(cookie))
        return;
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multiPart->append(formPart("form-data; name=\"flag\"", "appDel"));
    multiPart->append(formPart("form-data; name=\"md5\"", mMd5.toUtf8()));

    QNetworkRequest request(serviceUrl(mPath));
    request.setRawHeader("Cookie", cookie.toUtf8());
    mReply = VaruServiceReply::watchStall(mNetworkManager->post(request, multiPart));
    // The multipart body is handed to the reply so that both go together; with no reply nothing
    // else owns it, so it is deleted here.
    if (mReply)
        multiPart->setParent(mReply);
    else
        delete multiPart;
}

void VaruApkDelete::onFinished()
{
    deleteLater();
}
