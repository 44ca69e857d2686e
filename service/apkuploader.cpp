/*
 * Uploads an APK to the service as a multipart form sent with the session cookie. start() checks
 * that the file exists and has its size and MD5 computed by Task::run. onChecked compares them
 * with the APK record and calls doRequest, which streams the file through a VaruUploadSource and
 * posts it. onFinished turns the outcome into a status and error code, or on success stores the
 * service's two values and marks the file Uploaded. mChecking keeps start() from running twice
 * during the check, and mSourceChanged carries a change seen while sending into onFinished.
 */
#include "apkuploader.h"

#include "core/usermodel.h"
#include "platform/logger/level.h"
#include "servicereply.h"
#include "serviceurl.h"
#include "tasks/apkinfo.h"
#include "tasks/apkparser.h"
#include "tools/task.h"
#include "uploadsource.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

using Log4Qt::Level;

VaruApkUploader::VaruApkUploader(QObject *parent) : VaruRequest(parent)
{
    mPath = QStringLiteral("/data/upload");
    mType = RequestType::Upload;
}

// Starts by checking the file on a worker thread; the upload itself follows in onChecked.
bool VaruApkUploader::start()
{
    // Refused while a check runs, without an APK record, or when readyToStart says no; a missing
    // file also fails the step at once.
    if (!mApkInfo || mChecking || !readyToStart())
        return false;
    const QString path = mApkInfo->filePath();
    if (!QFile::exists(path)) {
        log(Level::ERROR_INT,
            QStringLiteral("[Uploader] Apk( path = %1 ) is NOT FOUND!").arg(path));
        setErrorCode(RequestError::FileNotFound, missing(path));
        setStatus(RequestStatus::Failed);
        return false;
    }
    mChecking = true;
    // The worker lambda captures only the path, so it touches no member; mChecking stays true
    // until the continuation runs.
    Task::run([path]() {
        return qMakePair(QFileInfo(path).size(), VaruApkParser::fileMd5(path));
    })->then(this, [this](const QPair<qint64, QString> &found) {
        mChecking = false;
        onChecked(found.first, found.second);
    });
    return true;
}

void VaruApkUploader::onChecked(qint64 size, const QString &md5)
{
    if (mStatus != RequestStatus::Running && mStatus != RequestStatus::Pending)
        return; // cancelled meanwhile
    // Size and MD5 must both match the values recorded when the APK was added; the case of the hex
    // digits does not matter.
    if (size != mApkInfo->fileSize() || md5.compare(mApkInfo->md5(), Qt::CaseInsensitive) != 0) {
        log(Level::ERROR_INT,
            QStringLiteral("[Uploader] Apk( path = %1 ) changed since it was added: %2 bytes, "
                           "MD5 %3; added as %4 bytes, MD5 %5")
                .arg(mApkInfo->filePath())
                .arg(size)
                .arg(md5)
                .arg(mApkInfo->fileSize())
                .arg(mApkInfo->md5()));
        setErrorCode(RequestError::FileChanged,
            {QString(), QStringLiteral("%1 changed since it was added").arg(mApkInfo->filePath())});
        setStatus(RequestStatus::Failed);
        return;
    }
    // If doRequest could not post, there is no healthy reply and the step fails here, with
    // whatever error code doRequest set; onFinished is connected only to a reply that started
    // well.
    doRequest();
    if (mReply && mReply->error() == QNetworkReply::NoError) {
        connect(mReply, &QNetworkReply::finished, this, &VaruApkUploader::onFinished);
        return;
    }
    setStatus(RequestStatus::Failed);
}

void VaruApkUploader::doRequest()
{
    if (!mApkInfo)
        return;
    QString cookie;
    // Without a session cookie, or for a file not in the Waiting state, nothing is sent and no
    // error is set.
    if (!VaruUserModel::instance()->cookie(cookie)
        || mApkInfo->fileState() != VaruApkInfo::FileState::Waiting)
        return;
    const QString filePath = mApkInfo->filePath();
    if (!QFile::exists(filePath)) {
        log(Level::ERROR_INT,
            QStringLiteral("[Uploader] Apk( path = %1 ) is NOT FOUND!").arg(filePath));
        setErrorCode(RequestError::FileNotFound, missing(filePath));
        setStatus(RequestStatus::Failed);
        return;
    }
    // The recorded size is checked, which onChecked has just matched against the file on disk.
    if (mApkInfo->fileSize() > kSizeLimit) {
        log(Level::FATAL_INT,
            QStringLiteral("[Uploader] Apk( path = %1 ) is too big to upload! File Size = %2")
                .arg(filePath)
                .arg(mApkInfo->fileSize()));
        setErrorCode(RequestError::UploadTooLarge, tooLarge());
        setStatus(RequestStatus::Failed);
        return;
    }

    const QString fileName = mApkInfo->fileName();
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // The name goes out as Latin-1 in its own field and as UTF-8 in the file part's header.
    multiPart->append(formPart("form-data; name=\"name\"", fileName.toLatin1()));
    multiPart->append(
        formPart("form-data; name=\"size\"", QByteArray::number(mApkInfo->fileSize())));
    multiPart->append(formPart("form-data; name=\"type\"", "application/octet-stream"));
    QHttpPart app;
    app.setRawHeader(
        "Content-Disposition", "form-data; name=\"app\";filename=\"" + fileName.toUtf8() + "\"");
    app.setRawHeader("Content-Type", "application/octet-stream");
    // Streamed from disk by the network layer, never read into memory; a file that
    // changes underneath ends the upload.
    auto *file = new VaruUploadSource(filePath, multiPart);
    // Deleting multiPart also deletes the source, its child; no status is set here.
    if (!file->open(QIODevice::ReadOnly)) {
        delete multiPart;
        setErrorCode(RequestError::FileNotFound, missing(filePath));
        return;
    }
    mSourceChanged = false;
    // Queued, so the abort runs from the event loop and not inside the read that noticed the
    // change. The abort finishes the reply, and onFinished then reports the change rather than a
    // transport error.
    connect(
        file, &VaruUploadSource::sigSourceChanged, this,
        [this]() {
            mSourceChanged = true;
            log(Level::ERROR_INT,
                QStringLiteral("[Uploader] Apk( path = %1 ) changed while it was sent.")
                    .arg(mApkInfo->filePath()));
            if (mReply)
                mReply->abort();
        },
        Qt::QueuedConnection);
    app.setBodyDevice(file);
    multiPart->append(app);

    QNetworkRequest request(serviceUrl(mPath));
    request.setRawHeader("cookie", cookie.toUtf8());
    // Parented to the reply, the form and its file live as long as the request and are deleted
    // with the reply.
    mReply = VaruServiceReply::watchStall(mNetworkManager->post(request, multiPart));
    if (mReply)
        multiPart->setParent(mReply);
    else
        delete multiPart;

    mElapsedTimer.invalidate();
    // A post that failed at once sets an error code but leaves the status to onChecked.
    if (!mReply || mReply->error() != QNetworkReply::NoError) {
        log(Level::ERROR_INT,
            QStringLiteral("[Uploader] Try to upload Apk( path = %1 ) failed.").arg(filePath));
        setErrorCode(RequestError::UploadRequest,
            {QString(), mReply ? mReply->errorString() : QStringLiteral("no request was made")});
        return;
    }
    restartProgressClock();
    connect(mReply, &QNetworkReply::uploadProgress, this, &VaruApkUploader::onUploadProgress);
}

void VaruApkUploader::onUploadProgress(qint64 bytesSent, qint64 bytesTotal)
{
    showProgress(tr("上传"), bytesSent, bytesTotal);
}

void VaruApkUploader::onFinished()
{
    // ServerConnection with no reason stands when there is no reply at all. A changed source is
    // checked first because its abort also leaves an error on the reply.
    RequestError code = RequestError::ServerConnection;
    VaruFailureReason reason;
    if (mSourceChanged) {
        code = RequestError::UploadFailed;
        reason = {tr("上传时文件被改动"),
            QStringLiteral("%1 changed while it was sent").arg(mApkInfo->filePath())};
    } else if (mReply && mReply->error() != QNetworkReply::NoError) {
        code = VaruServiceReply::transportErrorCode(mReply->error());
        reason = VaruServiceReply::transportReason(mReply);
    } else if (mReply) {
        const VaruServiceReply::UploadReply reply
            = VaruServiceReply::decodeUpload(mReply->readAll());
        if (!reply.parsed) {
            code = RequestError::BadReply;
            reason = VaruServiceReply::badReplyReason();
        } else if (reply.code.sessionExpired) {
            code = RequestError::SessionExpired;
            reason = VaruServiceReply::sessionRefusedReason();
        } else if (reply.code.notRegistered) {
            code = RequestError::NotRegistered;
            reason = VaruServiceReply::notRegisteredReason();
        } else if (reply.code.value == 0) {
            // The two values the hardening request needs; the Uploaded state then keeps doRequest
            // from sending this file again.
            mApkInfo->setUploadAppName(reply.appName);
            mApkInfo->setUploadRovan(reply.rovan);
            log(Level::INFO_INT,
                QStringLiteral("[Uploader] Apk( path = %1 ) upload succeed!")
                    .arg(mApkInfo->filePath()));
            mApkInfo->setUploadedThisTry();
            mApkInfo->setFileState(VaruApkInfo::FileState::Uploaded);
            setStatus(RequestStatus::Finished);
            return;
        } else {
            log(Level::ERROR_INT,
                QStringLiteral("[Uploader] Server callback failed, json code = %1")
                    .arg(reply.code.value));
            reason = VaruServiceReply::serviceCodeReason(reply.code.value);
            // 10001 is the size limit, and the local reason replaces the service's; 10004 and
            // 10009 keep the service's reason; any other code is a generic upload failure.
            switch (reply.code.value) {
            case 10001:
                code = RequestError::UploadTooLarge;
                reason = tooLarge();
                break;
            case 10004:
                code = RequestError::ApkUnsigned;
                break;
            case 10009:
                code = RequestError::ApkRisk;
                break;
            default:
                code = RequestError::UploadFailed;
                break;
            }
        }
    }
    // A request already Canceled keeps that status with no error, whatever the reply held.
    if (mStatus == RequestStatus::Canceled) {
        setErrorCode(RequestError::NoError);
        return;
    }
    log(Level::ERROR_INT,
        QStringLiteral("[Uploader] Apk( path = %1 ) upload failed, ErrorCode = %2")
            .arg(mApkInfo->filePath())
            .arg(static_cast<int>(code)));
    setErrorCode(code, reason);
    setStatus(RequestStatus::Failed);
}

// Each reason pairs a translated message for the user with an English detail that names the path.
VaruFailureReason VaruApkUploader::missing(const QString &path)
{
    return {tr("文件不存在或无法读取"), QStringLiteral("cannot read %1").arg(path)};
}

// The limit matches kSizeLimit: 300 × 1,048,576 = 314,572,800 bytes.
VaruFailureReason VaruApkUploader::tooLarge()
{
    return {tr("文件超过 300 MiB 的上传上限"),
        QStringLiteral("the APK is larger than the 300 MiB the service takes")};
}
