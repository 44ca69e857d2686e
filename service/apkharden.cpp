/*
 * Runs the hardening step. doRequest posts a url-encoded form naming the task's MD5 and the chosen
 * options, and onFinished decodes the service's answer. An accepted request does not finish there:
 * it stays Running while the scanner singleton watches, and onScanResult turns the scanner's
 * verdict into Finished, Failed or an interim error on the task row. A refused request can step
 * the task back to Waiting so that the upload runs again. cancel and the destructor both take the
 * MD5 off the scanner's waiting list.
 */
#include "apkharden.h"

#include "apkscanner.h"
#include "core/usermodel.h"
#include "platform/logger/level.h"
#include "servicereply.h"
#include "serviceurl.h"
#include "tasks/apkinfo.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

using Log4Qt::Level;

VaruApkHarden::VaruApkHarden(QObject *parent) : VaruRequest(parent)
{
    mPath = QStringLiteral("/data/serve");
    mType = RequestType::Harden;
    // Connected for the object's whole life; every request hears every verdict, so onScanResult
    // filters by MD5 and status.
    connect(VaruApkScanner::instance(), &VaruApkScanner::sigScanResult, this,
        &VaruApkHarden::onScanResult);
}

VaruApkHarden::~VaruApkHarden()
{
    // The reply is dropped before the scanner stops waiting for this MD5.
    dropReply();
    if (mApkInfo)
        VaruApkScanner::instance()->removeWaiting(mApkInfo->md5());
}

bool VaruApkHarden::start()
{
    // Without a task there is nothing to harden, so the request does not start.
    return mApkInfo ? VaruRequest::start() : false;
}

void VaruApkHarden::doRequest()
{
    // The enum order is relied on: Uploaded and every later state pass.
    if (!mApkInfo || mApkInfo->fileState() < VaruApkInfo::FileState::Uploaded)
        return;
    VaruUserModel *user = VaruUserModel::instance();
    QString cookie;
    if (!user->cookie(cookie))
        return;
    mNetworkManager->clearAccessCache();
    // An empty cookie jar means only the explicit cookie header goes out, not cookies stored from
    // earlier replies.
    mNetworkManager->setCookieJar(new QNetworkCookieJar(mNetworkManager));

    // "rovan" carries what the upload reply gave as "appName", and the other way round.
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("flag"), QStringLiteral("serveBox"));
    form.addQueryItem(QStringLiteral("jiagu"), QStringLiteral("1"));
    if (user->useRovan()) {
        form.addQueryItem(QStringLiteral("rovan"), mApkInfo->uploadAppName());
        form.addQueryItem(QStringLiteral("appName"), mApkInfo->uploadRovan());
    } else {
        // With the option off, only "rovan=0" is sent, with no appName field.
        form.addQueryItem(QStringLiteral("rovan"), QStringLiteral("0"));
    }
    form.addQueryItem(
        QStringLiteral("wexly"), user->useWexly() ? QStringLiteral("1") : QStringLiteral("0"));
    // The service gets the MD5 upper-case, as the downloader sends it.
    form.addQueryItem(QStringLiteral("md5"), mApkInfo->md5().toUpper());

    QNetworkRequest request(serviceUrl(mPath));
    request.setRawHeader("cookie", cookie.toUtf8());
    // What Qt sends for a form body anyway; said here so that it does not warn.
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    mReply = VaruServiceReply::watchStall(mNetworkManager->post(request, form.toString().toUtf8()));
    if (!mReply || mReply->error() != QNetworkReply::NoError) {
        log(Level::ERROR_INT,
            QStringLiteral("[Reinforce] Try to post the reinforce request failed!"));
        setErrorCode(RequestError::HardenRequest,
            {QString(), mReply ? mReply->errorString() : QStringLiteral("no request was made")});
    }
}

void VaruApkHarden::onFinished()
{
    RequestError code = RequestError::ServerConnection;
    VaruFailureReason reason;
    bool accepted = false;
    // A transport error keeps the upload: it never reaches the step-back below.
    if (mReply && mReply->error() != QNetworkReply::NoError) {
        code = VaruServiceReply::transportErrorCode(mReply->error());
        reason = VaruServiceReply::transportReason(mReply);
    } else if (mReply) {
        VaruServiceReply::Code reply;
        if (!VaruServiceReply::decodeHarden(mReply->readAll(), &reply)) {
            code = RequestError::BadReply;
            reason = VaruServiceReply::badReplyReason();
        } else if (reply.sessionExpired) {
            code = RequestError::SessionExpired;
            reason = VaruServiceReply::sessionRefusedReason();
        } else if (reply.notRegistered) {
            code = RequestError::NotRegistered;
            reason = VaruServiceReply::notRegisteredReason();
        } else if (reply.value == 0) {
            accepted = true;
        } else {
            code = RequestError::HardenRequest;
            reason = VaruServiceReply::serviceCodeReason(reply.value);
        }
        // A refusal may mean that the service no longer has an earlier try's upload (it
        // restarted): the task uploads again within this try. An upload of this very try
        // is not lost: the task goes back to the upload for the next try only, so that a
        // refused request costs one upload. A transport failure keeps the upload.
        if (code == RequestError::HardenRequest && mApkInfo && mStatus != RequestStatus::Canceled) {
            const bool again = mApkInfo->mayStepBack() && !mApkInfo->uploadedThisTry();
            log(Level::INFO_INT,
                QStringLiteral("[Reinforce] Refused: %1 uploads MD5 = %2 again")
                    .arg(again ? QStringLiteral("this try") : QStringLiteral("the next try"),
                        mApkInfo->md5()));
            // The step-back runs in both cases, so the next run starts from Waiting. Only "again"
            // finishes this request instead of failing it.
            mApkInfo->stepBack(VaruApkInfo::FileState::Waiting);
            if (again) {
                setErrorCode(RequestError::NoError);
                setStatus(RequestStatus::Finished); // the queue goes on with the upload
                return;
            }
        }
    }
    if (accepted) {
        // The request keeps running until the scanner's verdict arrives; a scanner that
        // will not wait for it ends the request, or the queue would wait for ever.
        if (VaruApkScanner::instance()->waitForHarden(mApkInfo->md5(), kWaitSeconds))
            return;
        log(Level::ERROR_INT,
            QStringLiteral("[Reinforce] The scanner refused to wait for MD5 = %1")
                .arg(mApkInfo->md5()));
        // Reaches the failure path below, since accepted does not skip it.
        code = RequestError::HardenRequest;
        reason = {tr("无法查询加固状态"), QStringLiteral("the hardening status cannot be watched")};
    }
    // A cancelled request keeps its Canceled status and reports no error.
    if (mStatus == RequestStatus::Canceled) {
        setErrorCode(RequestError::NoError);
    } else {
        setErrorCode(code, reason);
        setStatus(RequestStatus::Failed);
    }
    log(Level::ERROR_INT,
        QStringLiteral("[Reinforce] Post the request failed. ErrorCode = %1")
            .arg(static_cast<int>(code)));
}

void VaruApkHarden::onScanResult(const QString &md5, VaruApkScanner::ScanResult result)
{
    // Only a request that is still waiting takes a verdict.
    if (!mApkInfo || mStatus != RequestStatus::Running
        || md5.compare(mApkInfo->md5(), Qt::CaseInsensitive) != 0)
        return;
    switch (result) {
    case VaruApkScanner::ScanResult::Succeeded:
        // The Hardened state is what lets the downloader run next.
        mApkInfo->setFileState(VaruApkInfo::FileState::Hardened);
        setStatus(RequestStatus::Finished);
        break;
    case VaruApkScanner::ScanResult::Timeout:
        setErrorCode(RequestError::HardenTimeout,
            {tr("%1 分钟内服务未完成加固").arg(kWaitSeconds / 60),
                QStringLiteral("the service did not finish within %1 minutes")
                    .arg(kWaitSeconds / 60)});
        setStatus(RequestStatus::Failed);
        break;
    case VaruApkScanner::ScanResult::Failed:
        setErrorCode(RequestError::HardenFailed,
            {tr("服务未能加固此APK"), QStringLiteral("the service could not harden the APK")});
        setStatus(RequestStatus::Failed);
        break;
    case VaruApkScanner::ScanResult::Outage: {
        // Still waiting: the row says what is wrong, its tooltip why, until the service
        // answers again.
        const VaruApkScanner::Trouble trouble = VaruApkScanner::instance()->trouble();
        // The error is recorded but the status stays Running, so the request keeps waiting;
        // Recovered clears the error again.
        setErrorCode(trouble.code, trouble.reason);
        mApkInfo->setFailure(failure());
        mApkInfo->setTaskState(
            VaruApkInfo::TaskState::Running, tr("%1，正在重试...").arg(errorString()));
        break;
    }
    case VaruApkScanner::ScanResult::Recovered:
        setErrorCode(RequestError::NoError);
        mApkInfo->setFailure(VaruTaskFailure());
        mApkInfo->setTaskState(VaruApkInfo::TaskState::Running, QString());
        break;
    case VaruApkScanner::ScanResult::GaveUp: {
        const VaruApkScanner::Trouble trouble = VaruApkScanner::instance()->trouble();
        // A scanner that gives up with no recorded trouble still fails with ServiceUnreachable,
        // never with NoError.
        setErrorCode(
            trouble.code == RequestError::NoError ? RequestError::ServiceUnreachable : trouble.code,
            trouble.reason);
        setStatus(RequestStatus::Failed);
        break;
    }
    // Running is only progress, so nothing changes.
    case VaruApkScanner::ScanResult::Running:
        break;
    }
}

void VaruApkHarden::cancel()
{
    VaruRequest::cancel();
    const QString md5 = mApkInfo ? mApkInfo->md5() : QString();
    log(Level::INFO_INT, QStringLiteral("[Scanner] Cancel apk reinforce, MD5 = %1").arg(md5));
    // With no task, an empty MD5 is passed. Once cancelled, onScanResult also ignores verdicts
    // because the status is no longer Running.
    VaruApkScanner::instance()->removeWaiting(md5);
}

QString VaruApkHarden::stepName() const
{
    // The step is named after the error: scanner verdicts name the scan, polling trouble names the
    // status poll, and anything else, NoError included, names the hardening request.
    if (mErrorCode == RequestError::HardenTimeout || mErrorCode == RequestError::HardenFailed)
        return QStringLiteral("scan");
    if (mErrorCode == RequestError::ServiceUnreachable
        || mErrorCode == RequestError::ServiceBadStatus)
        return QStringLiteral("status poll");
    return QStringLiteral("hardening request");
}
