#pragma once

#include "platform/logger/classlogger.h"
#include "tasks/taskfailure.h"
#include "tools/failurereason.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class QHttpPart;
class QNetworkAccessManager;
class QNetworkReply;
class VaruApkInfo;
namespace Log4Qt {
class Logger;
class Level;
} // namespace Log4Qt

// One step of a task's pipeline: its network access, the task record it works on, its
// status and error code, and the message of each error code.
class VaruRequest : public QObject
{
    Q_OBJECT

public:
    enum class RequestType {
        None = 0,
        Upload = 1,
        Harden = 2,
        Download = 4,
        PackAndSign = 5,
        Delete = 6
    };
    enum class RequestStatus {
        Failed = -1,
        None = 0,
        Pending = 1,
        Running = 2,
        Canceled = 3,
        Finished = 4
    };
    Q_ENUM(RequestStatus)
    enum class RequestError {
        NoError = 0,
        ServerConnection = 1,
        ServerUnreachable = 2,
        Network = 3,
        BadReply = 4,
        NotLoggedIn = 100,
        FileNotFound = 101,
        FileSizeLimit = 102,
        UploadRequest = 103,
        UploadFailed = 104,
        HardenRequest = 105,
        HardenTimeout = 106,
        HardenFailed = 107,
        ServerHarden = 108,
        OutputDirMissing = 109,
        DirMissing = 110,
        DownloadRequest = 111,
        DownloadFailed = 112,
        DeleteRequest = 113,
        DeleteFailed = 114,
        ApkUnsigned = 115,
        ApkRisk = 116,
        SessionExpired = 117,
        NotRegistered = 118,
        PackOpenApk = 119,
        PackAliasPassword = 120,
        PackChannelConfig = 122,
        PackSign = 123,
        PackChannels = 124,
        UploadTooLarge = 125,
        FileChanged = 126, // the file is no longer the one added
        // The status polls fail while a task waits for its verdict: still waiting.
        ServiceUnreachable = 131,
        ServiceBadStatus = 132
    };
    Q_ENUM(RequestError)

    explicit VaruRequest(QObject *parent = nullptr);
    ~VaruRequest() override;

    virtual bool start();
    virtual void cancel();
    virtual void setStatus(RequestStatus status);
    virtual RequestStatus status() const { return mStatus; }
    virtual void setApkInfo(const QSharedPointer<VaruApkInfo> &info) { mApkInfo = info; }
    virtual QSharedPointer<VaruApkInfo> apkInfo() const { return mApkInfo; }
    // The code of a failure and why; NoError clears both.
    virtual void setErrorCode(RequestError code, const VaruFailureReason &reason = {});
    virtual RequestError errorCode() const { return mErrorCode; }
    VaruFailureReason reason() const { return mReason; }
    // The code, its words, the reason and the step, as the task record keeps them.
    VaruTaskFailure failure() const;
    // The step that failed, in the command line's words: "upload", "download"...
    virtual QString stepName() const { return QStringLiteral("request"); }

    // The status words of the failure: the code's, and for a keystore that refuses its
    // password, whose password it was.
    QString errorString() const;
    static QString errorString(RequestError code);
    // The kind of failure a code means when its reason names none.
    static VaruFailureKind kindOf(RequestError code);
    int seq() const { return mSeq; }
    // How many request objects exist now, to prove that none is left behind.
    static int liveCount();
    RequestType type() const { return mType; }
    QString path() const { return mPath; }

signals:
    void sigRequestStatusChanged(
        int seq, VaruRequest::RequestStatus newStatus, VaruRequest::RequestStatus oldStatus);
    void sigRequestErrorCodeChanged(int seq, VaruRequest::RequestError code);

protected slots:
    virtual void doRequest() { }
    virtual void onFinished() { }

protected:
    void log(Log4Qt::Level level, const QString &message) { mLogger.log(this, level, message); }
    // The checks every start makes: nothing in flight, signed in (otherwise failed with
    // NotLoggedIn), pending or cancelled; clears the error code when they pass.
    bool readyToStart();
    bool replyInFlight() const;
    // Aborts a reply still in flight and lets it go.
    void dropReply();
    // "<verb>...(45.3%) 速度: 1.20 MB/s" as the task's status text.
    void showProgress(const QString &verb, qint64 done, qint64 total);
    void restartProgressClock();
    // A form part with only a Content-Disposition header.
    static QHttpPart formPart(const QByteArray &disposition, const QByteArray &body);

    QNetworkAccessManager *mNetworkManager;
    QNetworkReply *mReply = nullptr;
    QString mPath;
    RequestType mType = RequestType::None;
    int mSeq;
    RequestStatus mStatus = RequestStatus::None;
    RequestError mErrorCode = RequestError::NoError;
    VaruFailureReason mReason;
    QSharedPointer<VaruApkInfo> mApkInfo;
    QElapsedTimer mElapsedTimer;

private:
    Log4Qt::ClassLogger mLogger;
};

// A transfer speed in bytes per second as "1.50 KB/s".
QString speedText(double bytesPerSecond);
