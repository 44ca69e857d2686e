/*
 * Base of each pipeline step. Each request owns a VaruNetworkAccess, takes a sequence number from
 * a process-wide counter, and drives one reply through readyToStart, the subclass's doRequest and
 * then onFinished. It reports status and error-code changes by signals carrying that number. Error
 * codes map to translatable status words and to failure kinds, and failure() bundles both with the
 * step name for the task record. A live-object counter and a progress line with average speed
 * support the callers.
 */
#include "request.h"

#include "networkaccess.h"
#include "servicereply.h"

#include "core/usermodel.h"
#include "platform/logger/logger.h"
#include "tasks/apkinfo.h"

#include <QDebug>
#include <QHttpPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>

#include <atomic>

namespace {

// bounded(10000) gives 0 to 9999 and each constructor pre-increments, so the first request of a
// run gets a number from 1 to 10000. The atomic keeps the numbers distinct across threads.
std::atomic<int> &sequenceCounter()
{
    // Starts at a random point so that numbers of two runs rarely clash in the log.
    static std::atomic<int> counter{static_cast<int>(QRandomGenerator::global()->bounded(10000))};
    return counter;
}

} // namespace

namespace {
// Raised in each constructor and lowered in each destructor, so it counts the VaruRequest objects
// that exist, subclasses included.
std::atomic<int> gLiveRequests{0};
} // namespace

VaruRequest::VaruRequest(QObject *parent)
    : QObject(parent), mNetworkManager(new VaruNetworkAccess(this)), mSeq(++sequenceCounter())
{
    ++gLiveRequests;
    // for queued signals and QSignalSpy
    qRegisterMetaType<RequestError>();
    qRegisterMetaType<RequestStatus>();
    VaruServiceReply::keepTlsErrors(mNetworkManager);
}

VaruRequest::~VaruRequest()
{
    // Drops any reply still held before the object goes, so a running transfer is aborted rather
    // than left attached to a dead request.
    dropReply();
    --gLiveRequests;
}

int VaruRequest::liveCount()
{
    return gLiveRequests.load();
}

bool VaruRequest::replyInFlight() const
{
    return mReply && mReply->isRunning();
}

void VaruRequest::dropReply()
{
    if (!mReply)
        return;
    // mReply is cleared and the connection cut before abort. abort emits finished at once, and
    // this way onFinished is not reached for a reply being dropped.
    QNetworkReply *reply = mReply;
    mReply = nullptr;
    reply->disconnect(this);
    if (reply->isRunning())
        reply->abort();
    // deleteLater rather than delete, since this can run from inside one of the reply's own
    // signals.
    reply->deleteLater();
}

QString VaruRequest::errorString(RequestError code)
{
    switch (code) {
    case RequestError::ServerConnection:
        return tr("服务器连接异常");
    case RequestError::ServerUnreachable:
        return tr("无法连接服务器");
    case RequestError::Network:
        return tr("网络异常");
    case RequestError::NotLoggedIn:
        return tr("用户未登录");
    case RequestError::FileNotFound:
        return tr("文件不存在");
    case RequestError::FileSizeLimit:
        return tr("文件大小超出限制");
    case RequestError::UploadRequest:
        return tr("请求上传失败");
    case RequestError::UploadFailed:
        return tr("文件上传失败");
    case RequestError::HardenRequest:
        return tr("请求加固失败");
    case RequestError::HardenTimeout:
        return tr("等待加固超时");
    case RequestError::HardenFailed:
        return tr("加固失败");
    case RequestError::ServerHarden:
        return tr("服务器加固失败");
    case RequestError::OutputDirMissing:
        return tr("下载失败，输出目录不存在");
    case RequestError::DirMissing:
        return tr("文件目录不存在");
    case RequestError::DownloadRequest:
        return tr("请求下载失败");
    case RequestError::DownloadFailed:
        return tr("文件下载失败");
    case RequestError::DeleteRequest:
        return tr("请求删除失败");
    case RequestError::DeleteFailed:
        return tr("文件删除失败");
    case RequestError::ApkUnsigned:
        return tr("APK缺少签名");
    case RequestError::ApkRisk:
        return tr("APK存在安全风险");
    case RequestError::SessionExpired:
        return tr("登录态失效");
    case RequestError::PackOpenApk:
        return tr("签名打包失败，无法打开apk文件");
    case RequestError::PackAliasPassword:
        return tr("签名打包失败，别名密码错误");
    case RequestError::PackChannelConfig:
        return tr("签名打包失败，渠道信息配置错误");
    case RequestError::PackSign:
        return tr("签名打包失败，签名失败");
    case RequestError::PackChannels:
        return tr("签名打包失败，多渠道打包失败");
    case RequestError::FileChanged:
        return tr("文件已改变，请重新添加");
    case RequestError::ServiceUnreachable:
        return tr("无法连接加固服务");
    case RequestError::ServiceBadStatus:
        return tr("服务返回无效的状态");
    // These codes have no words of their own, so they get an empty string.
    case RequestError::NoError:
    case RequestError::BadReply:
    case RequestError::NotRegistered:
    case RequestError::UploadTooLarge:
        break;
    }
    return QString();
}

QString VaruRequest::errorString() const
{
    // One code for both passwords, as the records keep it; the words say which.
    if (mErrorCode == RequestError::PackAliasPassword
        && mReason.kind() == VaruFailureKind::WrongStorePassword)
        return tr("签名打包失败，Keystore密码错误");
    return errorString(mErrorCode);
}

VaruFailureKind VaruRequest::kindOf(RequestError code)
{
    // Every enumerator has a case, so the return after the switch is reached only by a value
    // outside the enum, such as a cast integer.
    switch (code) {
    case RequestError::NoError:
        return VaruFailureKind::None;
    case RequestError::ServerUnreachable:
    case RequestError::ServiceUnreachable:
        return VaruFailureKind::ServiceUnreachable;
    case RequestError::ServerConnection:
    case RequestError::Network:
    case RequestError::UploadFailed:
    case RequestError::DownloadFailed:
    case RequestError::DeleteFailed:
        return VaruFailureKind::TransferFailed;
    case RequestError::BadReply:
    case RequestError::ServiceBadStatus:
        return VaruFailureKind::ServiceBadReply;
    case RequestError::NotLoggedIn:
        return VaruFailureKind::NotSignedIn;
    case RequestError::FileNotFound:
        return VaruFailureKind::FileNotFound;
    case RequestError::FileSizeLimit:
    case RequestError::UploadTooLarge:
        return VaruFailureKind::FileTooLarge;
    case RequestError::UploadRequest:
    case RequestError::HardenRequest:
    case RequestError::DownloadRequest:
    case RequestError::DeleteRequest:
        return VaruFailureKind::ServiceRefused;
    case RequestError::HardenTimeout:
        return VaruFailureKind::HardeningTimeout;
    case RequestError::HardenFailed:
    case RequestError::ServerHarden:
        return VaruFailureKind::HardeningFailed;
    case RequestError::OutputDirMissing:
    case RequestError::DirMissing:
        return VaruFailureKind::OutputFolderMissing;
    case RequestError::ApkUnsigned:
        return VaruFailureKind::ApkUnsigned;
    case RequestError::ApkRisk:
        return VaruFailureKind::ApkRisk;
    case RequestError::SessionExpired:
        return VaruFailureKind::SessionRefused;
    case RequestError::NotRegistered:
        return VaruFailureKind::NotRegistered;
    case RequestError::PackOpenApk:
        return VaruFailureKind::NotAnApk;
    case RequestError::PackAliasPassword:
        return VaruFailureKind::WrongKeyPassword;
    case RequestError::PackChannelConfig:
        return VaruFailureKind::ChannelListUnusable;
    case RequestError::PackSign:
        return VaruFailureKind::SigningFailed;
    case RequestError::PackChannels:
        return VaruFailureKind::Failed;
    case RequestError::FileChanged:
        return VaruFailureKind::FileChanged;
    }
    return VaruFailureKind::Failed;
}

VaruTaskFailure VaruRequest::failure() const
{
    VaruTaskFailure failure;
    // The enum's integer value, e.g. 120 for PackAliasPassword, as the record stores it.
    failure.code = static_cast<int>(mErrorCode);
    failure.status = errorString();
    failure.reason = mReason;
    failure.step = stepName();
    return failure;
}

bool VaruRequest::readyToStart()
{
    // An empty path means no target was set; a running reply means this request has already
    // started.
    if (mPath.isEmpty() || replyInFlight())
        return false;
    QString cookie;
    // Sign-in is checked before the status, so a request in any status fails with NotLoggedIn when
    // nobody is signed in.
    if (!VaruUserModel::instance()->cookie(cookie)) {
        log(Log4Qt::Level::INFO_INT, QStringLiteral("Can NOT start request, coz NOT Login."));
        setErrorCode(RequestError::NotLoggedIn);
        setStatus(RequestStatus::Failed);
        return false;
    }
    // Canceled is accepted so that a paused task's request can be started again.
    if (mStatus != RequestStatus::Pending && mStatus != RequestStatus::Canceled)
        return false;
    // Assigned directly instead of through setErrorCode, so clearing emits no error signal.
    mErrorCode = RequestError::NoError;
    return true;
}

bool VaruRequest::start()
{
    if (!readyToStart())
        return false;
    // start succeeds only when doRequest has left a reply in mReply with no error yet; a missing
    // reply or one already in error counts as a failed start.
    doRequest();
    if (mReply && mReply->error() == QNetworkReply::NoError) {
        // Connected only after a good start, so a reply that failed at once never reaches
        // onFinished.
        connect(mReply, &QNetworkReply::finished, this, &VaruRequest::onFinished);
        return true;
    }
    // The queue's handler ignores this change, because the request is not yet in its running list;
    // runNext deals with the failed start itself.
    setStatus(RequestStatus::Failed);
    return false;
}

void VaruRequest::cancel()
{
    // The status is set first: abort finishes the reply synchronously, and onFinished must already
    // see Canceled.
    setStatus(RequestStatus::Canceled);
    if (replyInFlight()) {
        QNetworkReply *reply = mReply;
        reply->abort(); // finishes the reply at once: onFinished sees the cancelled status
        reply->deleteLater();
        // mReply is cleared only if it still names the aborted reply after the synchronous
        // finished handling has run.
        if (mReply == reply)
            mReply = nullptr;
    }
}

void VaruRequest::setStatus(RequestStatus status)
{
    // A repeated status is ignored, so listeners get one signal per real change.
    if (status == mStatus)
        return;
    const RequestStatus old = mStatus;
    mStatus = status;
    emit sigRequestStatusChanged(mSeq, status, old);
}

void VaruRequest::setErrorCode(RequestError code, const VaruFailureReason &reason)
{
    // The reason is recomputed even when the code is unchanged, and ofKind receives kindOf(code),
    // e.g. SigningFailed for PackSign.
    mReason = code == RequestError::NoError ? VaruFailureReason() : reason.ofKind(kindOf(code));
    if (code == mErrorCode)
        return;
    mErrorCode = code;
    emit sigRequestErrorCodeChanged(mSeq, code);
}

void VaruRequest::restartProgressClock()
{
    mElapsedTimer.start();
}

void VaruRequest::showProgress(const QString &verb, qint64 done, qint64 total)
{
    // Only a running request attached to a task shows progress.
    if (!mApkInfo || mStatus != RequestStatus::Running)
        return;
    double percent = 0;
    // Example: 3 MiB done of 4 MiB gives 75.0. Done above total, including any done with a total
    // of -1, gives 100. Zero done of total 0 gives 0.
    if (done > total)
        percent = 100;
    else if (total > 0)
        percent = 100.0 * double(done) / double(total);
    // The average speed since the transfer began: steady, and it needs no history.
    const qint64 elapsed = mElapsedTimer.isValid() ? mElapsedTimer.elapsed() : 0;
    // Bytes per millisecond times 1000. Example: 3145728 bytes over 2000 ms give 1572864 B/s,
    // shown as 1.50 MB/s.
    const double speed = elapsed > 0 ? double(done) * 1000.0 / double(elapsed) : 0.0;
    const QString text
        = tr("%1中...(%2%) 速度: %3").arg(verb).arg(percent, 0, 'f', 1).arg(speedText(speed));
    // The task's state is kept; only its text changes.
    mApkInfo->setTaskState(mApkInfo->taskState(), text);
}

QHttpPart VaruRequest::formPart(const QByteArray &disposition, const QByteArray &body)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition", disposition);
    part.setBody(body);
    return part;
}

QString speedText(double v)
{
    double value = v;
    QString unit = QStringLiteral("B/s");
    // Binary steps of 1024: 1536 gives "1.50 KB/s", anything below 1024 stays in B/s, and zero or
    // negative speeds print "0.00 B/s".
    if (v <= 0) {
        value = 0;
    } else if (v >= 1073741824.0) {
        value = v / 1073741824.0;
        unit = QStringLiteral("GB/s");
    } else if (v >= 1048576.0) {
        value = v / 1048576.0;
        unit = QStringLiteral("MB/s");
    } else if (v >= 1024.0) {
        value = v / 1024.0;
        unit = QStringLiteral("KB/s");
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 2).arg(unit);
}
