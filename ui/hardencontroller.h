#pragma once

#include "basecontroller.h"
#include "platform/logger/classlogger.h"
#include "tasks/apkinfo.h"
#include "tasks/apkparser.h"

#include <QSharedPointer>
#include <QVector>

class VaruApkRecords;
class VaruRequestQueue;

// The hardening page's logic: adding APKs (read, stored, queued), starting and pausing a
// task, deleting one here and on the service, and the state of the current row.
class VaruHardenController : public VaruBaseController
{
    Q_OBJECT

public:
    enum class SelectionState { NoTask = -1, Startable = 0, Busy = 1, Done = 2 };

    explicit VaruHardenController(QObject *parent = nullptr);

    VaruApkRecords *apkRecords() const;
    QString lastApkPath() const { return mLastApkPath; }
    void addApk(const QString &path);
    void setCurrentRow(int row);
    int currentRow() const { return mCurrentRow; }
    void toggleTask(int row);
    void toggleCurrentTask() { toggleTask(mCurrentRow); }
    void deleteCurrentTask();
    // Deletes the task of these bytes here and on the service; nothing when it is gone.
    void deleteTask(const QString &md5);
    // Records of tasks from more than days ago, none under way: how many there are, and
    // their removal from the list (the service keeps its own).
    int oldRecordCount(int days) const;
    int removeOldRecords(int days);
    VaruRequestQueue *queue() const { return mQueue; }

    static SelectionState selectionState(
        VaruApkInfo::TaskState taskState, VaruApkInfo::FileState fileState);

signals:
    void sigAddApkFinish(bool succeed, const QString &tip);
    void sigCurSelStateChanged(VaruHardenController::SelectionState state);

public slots:
    void onApkParseResult(const QString &path, VaruApkParser::Error error, const QString &errorTip);
    void onApkTaskStateChanged(VaruApkInfo::TaskState newState, VaruApkInfo::TaskState oldState,
        VaruApkInfo::FileState fileState);

protected:
    void afterLoadUi() override;
    void afterUnloadUi() override;

private:
    SelectionState selectCurrent();
    static qint64 cutoffOf(int days);
    // Nothing chosen: the rows moved or the chosen one is gone.
    void clearSelection();

    Log4Qt::ClassLogger mLogger;
    QString mLastApkPath;
    QVector<QSharedPointer<VaruApkInfo>> mPending;
    VaruRequestQueue *mQueue;
    int mCurrentRow = -1;
    QSharedPointer<VaruApkInfo> mCurrentTask;
};
