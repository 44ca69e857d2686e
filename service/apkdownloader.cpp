/*
 * Downloads a hardened APK in two legs. doRequest asks the service's download address, which
 * answers with a 302. onFinished follows that redirect with a second reply, whose body
 * onDownloadReadyRead streams into a ".part" file beside a free output name. When that reply ends,
 * onFinished checks the length, write errors and ZIP structure, renames the part file to the
 * output name and marks the task Downloaded. mPart, mWritten, mWriteFailed and mWriteReason carry
 * the current transfer between the two slots. A 404 or 410 from the service sends the task back to
 * hardening instead of failing it.
 */
#include "apkdownloader.h"

#include "core/usermodel.h"
#include "platform/logger/level.h"
#include "servicereply.h"
#include "serviceurl.h"
#include "tasks/apkinfo.h"

#include "apk/zip/zipreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStorageInfo>

using Log4Qt::Level;

namespace {
// Caps Qt's read buffer for the file leg at 4 MiB, so the reply stops pulling from the socket
// while that much waits unread.
constexpr qint64 kReadBuffer = 4 * 1024 * 1024;
} // namespace

VaruApkDownloader::VaruApkDownloader(QObject *parent) : VaruRequest(parent)
{
    mPath = QStringLiteral("/data/download?flag=downloadApp&id=%1");
    mType = RequestType::Download;
}

VaruApkDownloader::~VaruApkDownloader()
{
    discardPart();
}

QString VaruApkDownloader::partPath() const
{
    // Empty while no output name has been chosen; for example "out/app_varu.apk" gives
    // "out/app_varu.apk.part".
    return mOutputPath.isEmpty() ? QString() : mOutputPath + QStringLiteral(".part");
}

// Removes the part file this download made, if it is still there.
void VaruApkDownloader::discardPart()
{
    mPart.close();
    // mPart keeps a file name only while the part file belongs to this download; a name cleared
    // after a rename or a refused open means nothing is removed.
    if (!mPart.fileName().isEmpty()) {
        QFile::remove(mPart.fileName());
        mPart.setFileName(QString());
    }
}

bool VaruApkDownloader::leavesTls(const QUrl &from, const QUrl &to)
{
    // Only an https-to-http step counts: https to http is refused, while https to https or http to
    // http passes. An invalid target is left to the caller's own validity check.
    return from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && to.isValid()
        && to.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

// Whether the file is a whole ZIP archive: it starts with a local header and its end
// record is where the reader looks for it.
bool VaruApkDownloader::isWholeZip(const QString &path)
{
    QFile file(path);
    // The four-byte local header check rejects empty files and web pages cheaply before anything
    // is mapped.
    if (!file.open(QIODevice::ReadOnly) || file.size() < 4 || file.read(4) != "PK\x03\x04")
        return false;
    // A failed map gives null, which makes the result false.
    const uchar *mapped = file.map(0, file.size());
    VaruZipReader zip;
    return mapped && zip.open(VaruByteView(mapped, file.size())) == VaruZipReader::Result::Ok;
}

bool VaruApkDownloader::start()
{
    // Without a task there is nothing to download, so the request reports at once that it did not
    // start.
    return mApkInfo ? VaruRequest::start() : false;
}

bool VaruApkDownloader::prepareOutputPath()
{
    if (!mApkInfo)
        return false;
    const QString fileName = mApkInfo->fileName();
    // The base keeps everything before the last dot: "game.v2.apk" gives "game.v2". A name with no
    // dot cannot be used.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString base = fileName.left(dot);
    const QString folder = VaruUserModel::instance()->outputDir();
    // The folder is prepended as it stands, with no separator added.
    QString candidate = folder + base + QStringLiteral("_varu.apk");
    auto taken = [](const QString &path) {
        return QFileInfo::exists(path) || QFileInfo::exists(path + QStringLiteral(".part"));
    };
    // A name counts as taken when the file or its part file exists, so two downloads never share a
    // part. If "a_varu.apk" exists, the loop tries "a_varu1.apk", then "a_varu2.apk", and so on.
    for (int n = 1; taken(candidate); ++n)
        candidate = folder + QStringLiteral("%1_varu%2.apk").arg(base).arg(n);
    mOutputPath = candidate;
    return !mOutputPath.isEmpty() && mOutputPath.contains(QLatin1String(".apk"));
}

// The session cookie goes to the service and the file hosts of its own domain, never to a
// foreign host a redirect names.
QNetworkReply *VaruApkDownloader::get(const QUrl &url, const QString &cookie)
{
    QNetworkRequest request(url);
    if (sessionCookieAllowed(url))
        request.setRawHeader("Cookie", cookie.toUtf8());
    return VaruServiceReply::watchStall(mNetworkManager->get(request));
}

void VaruApkDownloader::doRequest()
{
    // Each run starts clean: a part file left by an earlier try is removed, and a new name is
    // chosen below. A retry therefore never reuses a name that another file may have taken since.
    discardPart();
    mOutputPath.clear();
    mWriteFailed = false;
    // Only a task in the Hardened state is downloaded.
    if (!mApkInfo || mApkInfo->fileState() != VaruApkInfo::FileState::Hardened)
        return;
    RequestError code = RequestError::NoError;
    VaruFailureReason reason;
    QString cookie;
    const QString folder = VaruUserModel::instance()->outputDir();
    if (!VaruUserModel::instance()->cookie(cookie)) {
        code = RequestError::NotLoggedIn;
    } else if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        log(Level::ERROR_INT,
            QStringLiteral("[Downloader] Download %1 failed, output dir %2 not exists.")
                .arg(mApkInfo->md5(), folder));
        code = RequestError::OutputDirMissing;
        reason = {folder.isEmpty() ? tr("未设置输出目录") : folder,
            QStringLiteral("the output folder \"%1\" does not exist").arg(folder)};
    } else if (!prepareOutputPath()) {
        code = RequestError::OutputDirMissing;
        reason = {tr("输出目录中没有可用的文件名"),
            QStringLiteral("no free file name in %1").arg(folder)};
    } else {
        // The MD5 goes upper-case into the id parameter. This leg only fetches the redirect: no
        // part file is open and readyRead is not connected to it, so its body is never written.
        mReply = get(serviceUrl(mPath.arg(mApkInfo->md5().toUpper())), cookie);
        if (mReply && mReply->error() == QNetworkReply::NoError)
            return;
        log(Level::ERROR_INT,
            QStringLiteral("[Downloader] Try to download Apk( %1 ) failed.").arg(mApkInfo->md5()));
        code = RequestError::DownloadFailed;
        reason
            = {QString(), mReply ? mReply->errorString() : QStringLiteral("no request was made")};
    }
    setErrorCode(code, reason);
    setStatus(RequestStatus::Failed);
}

void VaruApkDownloader::onFinished()
{
    // ServerConnection stays the code only when no branch below sets another one.
    RequestError code = RequestError::ServerConnection;
    VaruFailureReason reason;
    // Checked first because the abort in onDownloadReadyRead also leaves a reply error, and the
    // write reason must win over it.
    if (mWriteFailed) {
        code = RequestError::DownloadFailed; // the file could not be written
        reason = mWriteReason;
    } else if (mReply && mReply->error() == QNetworkReply::NoError) {
        const int httpStatus = mReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The first leg answers 302. A file host that redirects again also lands here and is
        // followed the same way, with a fresh part file.
        if (httpStatus == 302) {
            const QUrl target = mReply->url().resolved(
                mReply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
            // Every download goes through a redirect: it is no error.
            log(Level::INFO_INT,
                QStringLiteral("[Downloader] Redirect to %1 .")
                    .arg(hideCredentials(target.toString())));
            // These values are the fallback for a target that cannot be followed; the branch that
            // fetches returns before they are used.
            code = RequestError::DownloadFailed;
            reason = {tr("服务器给出的下载地址无效"),
                QStringLiteral("the service redirected to an address that is not valid")};
            if (leavesTls(mReply->url(), target)) {
                // Whatever arrived in clear could be anything: it would be signed with the
                // user's key. Nothing is fetched.
                log(Level::ERROR_INT,
                    QStringLiteral("[Downloader] Apk( %1 ): refused a redirect from %2 to an "
                                   "unencrypted address.")
                        .arg(mApkInfo->md5(), mReply->url().host()));
                reason = {tr("服务器通过未加密的连接发送文件"),
                    QStringLiteral("the service sent the file over an unencrypted connection")};
            } else if (target.isValid() && !target.host().isEmpty()) {
                // The first reply is dropped before the second is made, so mReply names only the
                // file leg from here on.
                dropReply();
                QString cookie;
                if (!VaruUserModel::instance()->cookie(cookie)) {
                    code = RequestError::NotLoggedIn;
                } else {
                    mElapsedTimer.invalidate();
                    mWritten = 0;
                    discardPart();
                    mPart.setFileName(partPath());
                    // Counters and the part file are reset for the new leg. NewOnly fails rather
                    // than open a file that has appeared since the name was chosen.
                    mWriteFailed = !mPart.open(QIODevice::WriteOnly | QIODevice::NewOnly);
                    if (mWriteFailed) {
                        mWriteReason = writeReason(false);
                        mPart.setFileName(QString()); // someone else's: never removed
                    }
                    // The fetch still starts when the part could not be opened; the first chunk
                    // then aborts it, and the mWriteFailed branch reports the failure.
                    mReply = get(target, cookie);
                    if (mReply) {
                        // Bounded buffering: the network waits for the file instead of
                        // piling the whole APK up in memory.
                        mReply->setReadBufferSize(kReadBuffer);
                        restartProgressClock();
                        connect(mReply, &QNetworkReply::downloadProgress, this,
                            &VaruApkDownloader::onDownloadProgress);
                        connect(mReply, &QNetworkReply::readyRead, this,
                            &VaruApkDownloader::onDownloadReadyRead);
                        // The file leg's end comes back to this method and takes the non-302
                        // branch below.
                        connect(
                            mReply, &QNetworkReply::finished, this, &VaruApkDownloader::onFinished);
                        return;
                    }
                }
            }
        } else {
            const QVariant length = mReply->header(QNetworkRequest::ContentLengthHeader);
            // Content-Length, when sent, exposes a cut-off transfer: a header of 1000 with 600
            // bytes written sets cutOff. With no header, only the ZIP check below can catch a
            // short file.
            const bool cutOff = length.isValid() && mWritten < length.toLongLong();
            // The file takes its name only whole; the name was free when the download began.
            const bool redirected = mPart.isOpen() || mWriteFailed;
            bool whole = !cutOff && !mWriteFailed && mPart.isOpen() && mPart.flush();
            mPart.close();
            // A part is open or has failed only after a redirect was followed, so a non-302 answer
            // to the first leg means the service gave no address.
            if (!redirected)
                reason = {tr("服务器没有给出下载地址"),
                    QStringLiteral("the service answered HTTP %1 instead of sending to the file")
                        .arg(httpStatus)};
            else if (cutOff)
                reason = {tr("下载的文件不完整"),
                    QStringLiteral("the download ended after %1 of %2 bytes")
                        .arg(mWritten)
                        .arg(length.toLongLong())};
            else if (!whole)
                reason = mWriteFailed ? mWriteReason : writeReason(false);
            // An empty answer or a web page is no APK.
            if (whole && !isWholeZip(partPath())) {
                log(Level::ERROR_INT,
                    QStringLiteral("[Downloader] Apk( %1 ): the file host's answer (%2 bytes, "
                                   "HTTP %3) is not an APK.")
                        .arg(mApkInfo->md5())
                        .arg(mWritten)
                        .arg(httpStatus));
                whole = false;
                reason = {tr("服务器返回的不是APK文件"),
                    QStringLiteral("the file host answered %1 bytes that are not an APK (HTTP %2)")
                        .arg(mWritten)
                        .arg(httpStatus)};
            }
            // QFile::rename does not overwrite, so a name taken meanwhile makes it fail and is
            // reported as a rename failure rather than overwritten.
            if (whole && QFile::rename(partPath(), mOutputPath)) {
                // Clearing the name stops discardPart, including the destructor's call, from ever
                // removing a file at the old part path.
                mPart.setFileName(QString());
                mApkInfo->setHardenedFilePath(mOutputPath);
                mApkInfo->setFileState(VaruApkInfo::FileState::Downloaded);
                setStatus(RequestStatus::Finished);
                return;
            }
            if (whole)
                reason = {tr("无法命名输出文件"),
                    QStringLiteral("cannot rename %1 to %2").arg(partPath(), mOutputPath)};
            code = RequestError::DownloadFailed;
        }
    } else if (mReply && !VaruServiceReply::cancelled(mReply)) {
        code = VaruServiceReply::transportErrorCode(mReply->error());
        reason = VaruServiceReply::transportReason(mReply);
        // A 404 or 410 from the service steps the task back to Uploaded and ends the request as
        // Finished, unless it was cancelled or may not step back.
        if (mStatus != RequestStatus::Canceled && serviceLostFile()) {
            discardPart();
            return;
        }
        // When no step back is allowed, the failure is reported as the service having lost the
        // task, keeping the transport reason's English text.
        if (serviceHasNoFile())
            reason = VaruFailureReason(VaruFailureKind::ServiceLostTask, QString(),
                QStringLiteral("the service has no hardened file for MD5 %1 (%2), after hardening "
                               "it again")
                    .arg(mApkInfo->md5(), reason.english()));
    }
    discardPart();
    if (mStatus == RequestStatus::Canceled) {
        setErrorCode(RequestError::NoError);
        return;
    }
    log(Level::INFO_INT,
        QStringLiteral("[Downloader] Apk( %1 ) download failed, ErrorCode = %2")
            .arg(mApkInfo->md5())
            .arg(static_cast<int>(code)));
    setErrorCode(code, reason);
    setStatus(RequestStatus::Failed);
}

// The service answers a download it has no file for with 404 (it restarted, or its files
// expired): the task goes back to the hardening request, once a try.
bool VaruApkDownloader::serviceHasNoFile() const
{
    const int status = mReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool fromService = mReply->url().path() == serviceUrl(mPath).path();
    // Only the path is compared: a 404 from a file host whose path differs fails the download
    // instead of sending the task back.
    return (status == 404 || status == 410) && fromService;
}

bool VaruApkDownloader::serviceLostFile()
{
    if (!serviceHasNoFile() || !mApkInfo->mayStepBack())
        return false;
    log(Level::INFO_INT,
        QStringLiteral("[Downloader] The service has no file for MD5 = %1: hardening it again")
            .arg(mApkInfo->md5()));
    // Back at Uploaded, the queue runs the hardening request again before another download.
    mApkInfo->stepBack(VaruApkInfo::FileState::Uploaded);
    setErrorCode(RequestError::NoError);
    setStatus(RequestStatus::Finished); // the queue goes on with the hardening request
    return true;
}

VaruFailureReason VaruApkDownloader::writeReason(bool full) const
{
    const QString said
        = mPart.errorString().isEmpty() ? QStringLiteral("cannot write") : mPart.errorString();
    if (full)
        return {
            tr("磁盘空间不足"), QStringLiteral("%1: %2 (the disk is full)").arg(partPath(), said)};
    return {tr("无法写入下载的文件"), QStringLiteral("%1: %2").arg(partPath(), said)};
}

void VaruApkDownloader::onDownloadReadyRead()
{
    if (!mReply)
        return;
    // The body of a further redirect is not part of the file.
    if (mReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 302) {
        mReply->readAll();
        return;
    }
    const QByteArray chunk = mReply->readAll();
    // A short write counts as a failure too. mWritten grows only by whole chunks, so it always
    // matches the bytes in the file.
    if (!mWriteFailed && mPart.isOpen() && mPart.write(chunk) == chunk.size()) {
        mWritten += chunk.size();
        return;
    }
    // A full disk or a folder gone: the download cannot succeed, and the rest of the
    // transfer is not waited for.
    const bool full
        = QStorageInfo(QFileInfo(partPath()).absolutePath()).bytesAvailable() < chunk.size();
    log(Level::ERROR_INT,
        QStringLiteral("[Downloader] Writing %1 failed: %2%3")
            .arg(partPath(), mPart.isOpen() ? mPart.errorString() : QStringLiteral("not open"),
                full ? QStringLiteral(" (the disk is full)") : QString()));
    mWriteFailed = true;
    mWriteReason = writeReason(full);
    mReply->abort(); // finishes the reply: onFinished reports the failure
}

void VaruApkDownloader::onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // Only the file leg is connected here, so the progress shown is the APK's own.
    showProgress(tr("下载"), bytesReceived, bytesTotal);
}
