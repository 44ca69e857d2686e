#pragma once

#include "platform/logger/classlogger.h"
#include "request.h"

#include <QMap>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
namespace Log4Qt {
class Logger;
class Level;
} // namespace Log4Qt

// Polls the service's status list while APKs wait for their hardening verdict and ends
// waits that last too long. Polls that fail in a row are an outage, not a verdict: the
// waiting APKs are told (ScanResult::Outage, with trouble() saying why), polls go on at growing
// intervals and the waits stand still until the service answers again (ScanResult::Recovered).
class VaruApkScanner : public QObject
{
    Q_OBJECT

public:
    enum class ScanResult {
        Failed = -1, // the service's own verdict
        Timeout = 0,
        Running = 1,
        Succeeded = 2,
        Outage = 3, // the polls keep failing; still waiting
        Recovered = 4, // the service answers again
        GaveUp = 5 // the outage lasted longer than the limit: no longer waiting
    };
    Q_ENUM(ScanResult)
    // Why the polls fail: ServiceUnreachable or ServiceBadStatus, and the last reason.
    struct Trouble {
        VaruRequest::RequestError code = VaruRequest::RequestError::NoError;
        VaruFailureReason reason;
    };

    static VaruApkScanner *instance();

    bool waitForHarden(const QString &md5, unsigned int timeout);
    void removeWaiting(const QString &md5);

    bool isBusy() const { return mBusy; }
    QStringList waitingMd5s() const { return mWaiting.keys(); }
    // Tests only: how often a poll tick comes, and how many seconds of the waiting time each
    // tick counts (the 5-second interval unless told; 0 lets waits last as long as the test
    // needs, however slowly a loaded machine ticks).
    void setTickMillisecondsForTesting(int ms, int secondsPerTick = 5)
    {
        mTickMs = ms;
        mWaitSecondsPerTick = secondsPerTick;
    }
    Trouble trouble() const { return mTrouble; }
    // How long an outage may last before the waits end with ScanResult::GaveUp, in seconds; 0 (the
    // default) waits for the service as long as it takes.
    void setOutageLimitSeconds(unsigned int seconds) { mOutageLimit = seconds; }

signals:
    void sigScanResult(const QString &md5, VaruApkScanner::ScanResult result);

public slots:
    void onFinished(QNetworkReply *reply);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    VaruApkScanner();
    void log(Log4Qt::Level level, const QString &message) { mLogger.log(this, level, message); }
    void scan();
    void expireWaiting();
    // A failed poll: after a few in a row, an outage.
    void pollFailed(VaruRequest::RequestError code, const VaruFailureReason &reason);
    void emitAll(ScanResult result);

    Log4Qt::ClassLogger mLogger;
    QMap<QString, unsigned int> mWaiting;
    bool mBusy = false;
    int mErrorCount = 0;
    Trouble mTrouble;
    unsigned int mOutageLimit = 0;
    unsigned int mOutageSeconds = 0;
    int mTicksToSkip = 0; // the back-off: ticks without a poll
    int mInterval = 5;
    int mWaitSecondsPerTick = 5;
    int mTickMs = 5000;
    int mTimerId = 0;
    QNetworkAccessManager *mNetworkManager;
};
