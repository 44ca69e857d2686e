#pragma once

#include "apkparser.h"
#include "platform/logger/classlogger.h"
#include "taskfailure.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

namespace Log4Qt {
class Logger;
}

// One APK task: what was read from the file, its progress through the pipeline as a
// file state and a task state, the texts the task table shows, and its stored form.
class VaruApkInfo : public QObject
{
    Q_OBJECT

public:
    enum class FileState {
        None = 0,
        Waiting = 1,
        Uploaded = 10,
        Hardened = 20,
        Downloaded = 30,
        Completed = 40
    };
    Q_ENUM(FileState)
    enum class TaskState {
        Failed = -1,
        Idle = 0,
        Queued = 1,
        Running = 2,
        Paused = 3,
        Completed = 4
    };
    Q_ENUM(TaskState)

    // Starts reading the APK at path. When the reader refuses at once no signal follows;
    // errorInfo() tells why.
    VaruApkInfo(const QString &path, QObject *parent = nullptr);
    // Restores a record from its stored form; an incomplete form gives an empty record.
    VaruApkInfo(const QJsonObject &stored, QObject *parent = nullptr);

    // The stored form as compact JSON; false (and out untouched) without an md5.
    bool toJson(QString &out) const;

    FileState fileState() const { return mFileState; }
    TaskState taskState() const { return mTaskState; }
    QString stateText() const { return mStateText; }
    // The last failure's message, code and reason, "网络异常 (3)\n服务器拒绝连接", until the
    // task is queued again; empty when it has none.
    QString failureText() const { return mFailure.code == 0 ? QString() : mFailure.text(); }
    VaruTaskFailure failure() const { return mFailure; }
    void setFailure(const VaruTaskFailure &failure) { mFailure = failure; }
    // What a finished run wants the user to know although it succeeded ("渠道 007 将按整数 7
    // 写入"); kept with the record until the task is queued again.
    QString notice() const { return mNotice; }
    void setNotice(const QString &notice) { mNotice = notice; }
    // The record was read back from a client that stopped while the task was queued or
    // running, and it has not been queued since: it goes on by itself after the next sign-in.
    bool wasUnderWay() const { return mWasUnderWay; }
    // By reference: a look-up over a long list reads these without writing to each string
    // (after a child process was started, every page written to is copied first).
    const QString &md5() const { return mMd5; }
    const QString &filePath() const { return mFilePath; }
    QString fileName() const { return mFileName; }
    qint64 fileSize() const { return mFileSize; }
    QString packageName() const { return mPackageName; }
    QString edition() const { return mEdition; }
    qint64 time() const { return mTime; }
    QString uploadAppName() const { return mUploadAppName; }
    QString uploadRovan() const { return mUploadRovan; }
    QString hardenedFilePath() const { return mHardenedFilePath; }
    // The files the steps after the download wrote (signed, or one per channel); kept in
    // memory only.
    QStringList outputs() const { return mOutputs; }
    void setOutputs(const QStringList &outputs) { mOutputs = outputs; }
    // A try goes back a step when the service has lost the task's work (its upload or its
    // hardened file): from the download to the hardening request and from there to the
    // upload, at most twice a try, so that a service that keeps losing it ends the try.
    bool mayStepBack() const { return mStepsBack < 2; }
    void stepBack(FileState fileState)
    {
        ++mStepsBack;
        setFileState(fileState);
    }
    void startTry()
    {
        mStepsBack = 0;
        mUploadedThisTry = false;
    }
    // Whether this try has uploaded the file: the service refusing a fresh upload has not
    // lost it, and uploading it again would change nothing.
    bool uploadedThisTry() const { return mUploadedThisTry; }
    void setUploadedThisTry() { mUploadedThisTry = true; }

    void setFileState(FileState state);
    void setTaskState(TaskState state, const QString &text = QString());
    // The queue has no further step for the task: its run has ended, completed. Said as a
    // change from running even when its last step already marked it completed.
    void finishRun();
    void setHardenedFilePath(const QString &path);
    void setUploadAppName(const QString &value) { mUploadAppName = value; }
    void setUploadRovan(const QString &value) { mUploadRovan = value; }
    void errorInfo(VaruApkParser::Error &code, QString &tip) const;

    // The status column's text; postSteps says whether a downloaded task goes on to
    // signing or packing.
    QString displayStateText(bool postSteps = false) const;
    QString sizeText() const;
    QString timeText() const;

signals:
    void sigApkParseResult(
        const QString &path, VaruApkParser::Error error, const QString &errorTip);
    void sigApkTaskStateChanged(VaruApkInfo::TaskState newState, VaruApkInfo::TaskState oldState,
        VaruApkInfo::FileState fileState);
    // A running step's own status text (its progress) changed; the state did not.
    void sigApkStateTextChanged(const QString &text);
    // A step ended: the file is a step further (and the task completed), or back.
    void sigApkFileStateChanged(VaruApkInfo::FileState fileState);

public slots:
    void onApkParseResult(bool succeed);

private:
    // The status column's words for the step and state alone.
    QString stepStateText(bool postSteps) const;

    Log4Qt::ClassLogger mLogger;
    FileState mFileState = FileState::None;
    TaskState mTaskState = TaskState::Idle;
    QString mStateText;
    VaruTaskFailure mFailure;
    QString mNotice;
    bool mWasUnderWay = false;
    VaruApkParser *mParser;
    QString mMd5;
    QString mFilePath;
    QString mFileName;
    qint64 mFileSize = 0;
    QString mPackageName;
    QString mEdition;
    qint64 mTime = 0;
    QString mUploadAppName;
    QString mUploadRovan;
    QString mHardenedFilePath;
    QStringList mOutputs;
    int mStepsBack = 0;
    bool mUploadedThisTry = false;
};
