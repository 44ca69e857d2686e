/*
 * Tracks APKs waiting for a hardening verdict by MD5 and polls the service's status list for them
 * with the session cookie. waitForHarden adds a wait and polls at once when idle. Each timer tick
 * either counts the waits down or, during an outage, counts outage time and skips ticks to back
 * off, and then scan() posts again. onFinished reports verdicts and clears the failure count,
 * failed replies go through pollFailed, and scan() stops the timer and resets the outage state
 * once no wait is left.
 */
#include "apkscanner.h"

#include "core/singleton.h"
#include "core/usermodel.h"
#include "networkaccess.h"
#include "platform/logger/logger.h"
#include "servicereply.h"
#include "serviceurl.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimerEvent>
#include <QUrlQuery>

#include <algorithm>
#include <atomic>

using Log4Qt::Level;

namespace {
std::atomic<VaruApkScanner *> gInstance{nullptr};
QMutex gInstanceMutex;
// Failed polls in a row before an outage begins; fewer are only logged.
constexpr int kErrorLimit = 3;
constexpr int kMaxSkippedTicks = 12; // polls at most a minute apart in an outage
} // namespace

VaruApkScanner *VaruApkScanner::instance()
{
    return lazyInstance(gInstance, gInstanceMutex, [] { return new VaruApkScanner; });
}

VaruApkScanner::VaruApkScanner() : QObject(nullptr), mNetworkManager(new VaruNetworkAccess(this))
{
    qRegisterMetaType<ScanResult>(); // for queued signals and QSignalSpy
    connect(mNetworkManager, &QNetworkAccessManager::finished, this, &VaruApkScanner::onFinished);
    VaruServiceReply::keepTlsErrors(mNetworkManager);
}

// Returns false, adding nothing, for an empty MD5, a zero interval, an MD5 already waiting or no
// session cookie. timeout is seconds of waiting: at 5 seconds a tick, 60 counts down over eleven
// ticks and expires on the twelfth. While a cycle runs, the next tick's poll covers the new wait.
bool VaruApkScanner::waitForHarden(const QString &md5, unsigned int timeout)
{
    log(Level::INFO_INT,
        QStringLiteral("[Scanner] wait For Reinforce, MD5 = %1, timeout = %2")
            .arg(md5)
            .arg(timeout));
    if (md5.isEmpty() || mInterval == 0)
        return false;
    if (mWaiting.contains(md5)) {
        log(Level::WARN_INT, QStringLiteral("[Scanner] An Identical request is already EXISTED!"));
        return false;
    }
    QString cookie;
    if (!VaruUserModel::instance()->cookie(cookie)) {
        log(Level::ERROR_INT, QStringLiteral("[Scanner] User is NOT login."));
        return false;
    }
    mWaiting.insert(md5, timeout);
    if (!mBusy)
        scan();
    return true;
}

void VaruApkScanner::removeWaiting(const QString &md5)
{
    if (!md5.isEmpty())
        mWaiting.remove(md5);
}

// Without a cookie nothing changes: a running timer keeps ticking and tries again on its next
// tick.
void VaruApkScanner::scan()
{
    QString cookie;
    if (!VaruUserModel::instance()->cookie(cookie))
        return;
    if (!mWaiting.isEmpty()) {
        // Cookies set by earlier replies are never sent along: only the session cookie.
        mNetworkManager->clearAccessCache();
        mNetworkManager->setCookieJar(new QNetworkCookieJar(mNetworkManager));
        QNetworkRequest request(serviceUrl(QStringLiteral("/myapp/index")));
        request.setRawHeader("cookie", cookie.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader,
            QStringLiteral("application/x-www-form-urlencoded"));
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("flag"), QStringLiteral("ajaxData"));
        VaruServiceReply::watchStall(mNetworkManager->post(request, form.toString().toUtf8()));
        // The timer repeats; restarting it keeps a single timer and puts the next tick a full
        // mTickMs after this post.
        if (mTimerId != 0)
            killTimer(mTimerId);
        mTimerId = startTimer(mTickMs, Qt::CoarseTimer);
        mBusy = true;
    } else {
        log(Level::INFO_INT, QStringLiteral("[Scanner] No one waiting, so erase the timer."));
        if (mTimerId != 0) {
            killTimer(mTimerId);
            mTimerId = 0;
        }
        mBusy = false;
        mErrorCount = 0;
        mTrouble = Trouble();
        mOutageSeconds = 0;
        mTicksToSkip = 0;
    }
}

// Copies the keys first, so a slot that calls removeWaiting while being told does not disturb the
// loop.
void VaruApkScanner::emitAll(ScanResult result)
{
    const QStringList keys = mWaiting.keys();
    for (const QString &key : keys)
        emit sigScanResult(key, result);
}

void VaruApkScanner::pollFailed(VaruRequest::RequestError code, const VaruFailureReason &reason)
{
    log(Level::ERROR_INT, QStringLiteral("[Scanner] Poll failed: %1").arg(reason.english()));
    // From the third failure in a row, skipped ticks double up to a cap: failures 3, 4, 5, 6 and 7
    // on give 0, 1, 3, 7 and 11 skips, so with 5-second ticks polls come 5, 10, 20, 40, then 60
    // seconds apart. Outage goes out again on each such failure, with the latest trouble.
    if (++mErrorCount < kErrorLimit)
        return;
    // The next polls come ever later, up to a minute apart.
    mTicksToSkip = std::min(1 << std::min(mErrorCount - kErrorLimit, 4), kMaxSkippedTicks) - 1;
    mTrouble = {code, reason};
    emitAll(ScanResult::Outage);
}

void VaruApkScanner::timerEvent(QTimerEvent *event)
{
    QObject::timerEvent(event);
    if (event->timerId() != mTimerId)
        return;
    // Skipped ticks count toward the outage too: with a 30-second limit and 5-second ticks, the
    // seventh outage tick reaches 35 and gives up.
    if (mErrorCount >= kErrorLimit) {
        // An outage: the waits stand still, and they end only when it lasts too long.
        mOutageSeconds += static_cast<unsigned int>(mInterval);
        if (mOutageLimit > 0 && mOutageSeconds > mOutageLimit) {
            log(Level::INFO_INT,
                QStringLiteral("[Scanner] The service stays unreachable: giving up"));
            const QStringList keys = mWaiting.keys();
            // Cleared before the signals, so the scan() after finds no waits and stops the timer.
            mWaiting.clear();
            for (const QString &key : keys)
                emit sigScanResult(key, ScanResult::GaveUp);
            scan();
            return;
        }
        if (mTicksToSkip > 0) {
            --mTicksToSkip;
            return;
        }
    } else {
        expireWaiting();
    }
    scan();
}

// Each tick takes mWaitSecondsPerTick off every wait, and a wait at or below it expires; with 0
// per tick only waits that began at 0 expire. Map order is by MD5, and waits after the expired one
// are not counted down on that tick.
void VaruApkScanner::expireWaiting()
{
    const unsigned int interval = static_cast<unsigned int>(mWaitSecondsPerTick);
    for (auto it = mWaiting.begin(); it != mWaiting.end(); ++it) {
        if (it.value() > interval) {
            it.value() -= interval;
            continue;
        }
        const QString md5 = it.key();
        log(Level::INFO_INT,
            QStringLiteral("[Scanner] Waiting for the reinforce result timed out, MD5 = %1")
                .arg(md5));
        mWaiting.erase(it);
        emit sigScanResult(md5, ScanResult::Timeout);
        return; // at most one expires per tick
    }
}

void VaruApkScanner::onFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        // Cancelled replies count as neither success nor failure.
        if (!VaruServiceReply::cancelled(reply)) {
            // An error page is an answer, though no status; a connection that fails, or
            // ends midway, is the service out of reach.
            const bool answered
                = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400;
            pollFailed(answered ? VaruRequest::RequestError::ServiceBadStatus
                                : VaruRequest::RequestError::ServiceUnreachable,
                VaruServiceReply::transportReason(reply));
        }
        return;
    }
    QVector<VaruServiceReply::StatusEntry> entries;
    if (!VaruServiceReply::decodeStatusList(reply->readAll(), &entries)) {
        pollFailed(VaruRequest::RequestError::ServiceBadStatus, VaruServiceReply::badReplyReason());
        return;
    }
    if (mErrorCount >= kErrorLimit) {
        log(Level::INFO_INT, QStringLiteral("[Scanner] The service answers again"));
        mTrouble = Trouble();
        emitAll(ScanResult::Recovered);
    }
    mErrorCount = 0; // only failures in a row count
    mOutageSeconds = 0;
    mTicksToSkip = 0;
    for (const VaruServiceReply::StatusEntry &entry : entries) {
        QString key;
        for (auto it = mWaiting.cbegin(); it != mWaiting.cend(); ++it) {
            if (it.key().compare(entry.md5, Qt::CaseInsensitive) == 0) {
                key = it.key();
                break;
            }
        }
        if (key.isEmpty())
            continue;
        // State 0 is a verdict, jiagu 1 meaning success; state 1 only reports progress, and the
        // wait keeps counting down; other states are ignored. Each reply reports at most one
        // waiting MD5, so the others are seen at a later poll.
        if (entry.state == 0) {
            mWaiting.remove(key);
            emit sigScanResult(key, entry.jiagu == 1 ? ScanResult::Succeeded : ScanResult::Failed);
            return;
        }
        if (entry.state == 1) {
            emit sigScanResult(key, ScanResult::Running);
            return;
        }
    }
}
