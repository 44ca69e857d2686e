/*
 * Runs the hardening page's task list through the user model's APK records and a VaruRequestQueue
 * it owns. An added APK is checked for a duplicate path, then kept in mPending until its
 * asynchronous parse result arrives; only then is it checked by md5, stored and queued. One
 * current row and its task form the selection; the controller listens only to that task's state
 * changes and turns them into a SelectionState for the view. afterLoadUi resumes interrupted
 * tasks, and afterUnloadUi stops the queue and drops all pending and selection state.
 */
#include "hardencontroller.h"

#include "accountprompts.h"
#include "core/usermodel.h"
#include "service/apkdelete.h"
#include "service/requestqueue.h"
#include "tasks/apkinfo.h"
#include "tasks/apkrecords.h"

#include <QDateTime>

VaruHardenController::VaruHardenController(QObject *parent)
    : VaruBaseController(parent), mQueue(new VaruRequestQueue(this))
{
    // The queue gets its account prompts once, at construction.
    mQueue->setPrompts(VaruAccountPrompts::make());
}

VaruApkRecords *VaruHardenController::apkRecords() const
{
    // The records live in the user model singleton, so every caller here reads the same list.
    return VaruUserModel::instance()->apkRecords();
}

VaruHardenController::SelectionState VaruHardenController::selectionState(
    VaruApkInfo::TaskState taskState, VaruApkInfo::FileState fileState)
{
    const VaruUserModel *user = VaruUserModel::instance();
    // Done needs a completed task, a file at least Downloaded (this relies on the FileState
    // ordering), and both autoSign and autoPack off. With either one on, a completed task falls
    // through to Startable and can be run again.
    if (taskState == VaruApkInfo::TaskState::Completed
        && fileState >= VaruApkInfo::FileState::Downloaded && !user->autoSign()
        && !user->autoPack())
        return SelectionState::Done;
    if (taskState == VaruApkInfo::TaskState::Queued || taskState == VaruApkInfo::TaskState::Running)
        return SelectionState::Busy;
    return SelectionState::Startable;
}

void VaruHardenController::addApk(const QString &path)
{
    mLastApkPath = path;
    // A path counts as a duplicate when it is already stored or still being parsed.
    const bool pending = std::any_of(mPending.cbegin(), mPending.cend(),
        [&path](const QSharedPointer<VaruApkInfo> &task) { return task->filePath() == path; });
    if (apkRecords()->containsFilePath(path) || pending) {
        emit sigAddApkFinish(false, tr("请勿重复添加应用"));
        return;
    }
    // Owned by the shared pointers alone: the store and the table share it later.
    QSharedPointer<VaruApkInfo> task(new VaruApkInfo(path));
    VaruApkParser::Error code = VaruApkParser::Error::NoError;
    QString tip;
    // errorInfo reports a failure found when the task was made. Such a task is refused at once and
    // is never kept.
    task->errorInfo(code, tip);
    if (code != VaruApkParser::Error::NoError) {
        emit sigAddApkFinish(false, tip);
        return;
    }
    // mPending's shared pointer keeps the task alive until its parse result comes back; the result
    // is matched by path.
    mPending.append(task);
    connect(task.data(), &VaruApkInfo::sigApkParseResult, this,
        &VaruHardenController::onApkParseResult);
}

void VaruHardenController::onApkParseResult(
    const QString &path, VaruApkParser::Error error, const QString &errorTip)
{
    const auto it = std::find_if(mPending.begin(), mPending.end(),
        [&path](const QSharedPointer<VaruApkInfo> &task) { return task->filePath() == path; });
    // A result for a path no longer pending, for example after afterUnloadUi cleared the list, is
    // ignored.
    if (it == mPending.end())
        return;
    const QSharedPointer<VaruApkInfo> task = *it;
    mPending.erase(it);
    const bool read = error == VaruApkParser::Error::NoError;
    // A copy of an APK already listed (the same bytes under another path) is refused with
    // the row it repeats: the table keeps one row per md5, and work nobody sees never starts.
    const int same = read ? apkRecords()->rowOfMd5(task->md5()) : -1;
    QString tip = errorTip;
    bool added = false;
    if (same >= 0) {
        const QSharedPointer<VaruApkInfo> listed = apkRecords()->recordAt(same);
        tip = tr("请勿重复添加应用：与第 %1 行 %2 内容相同").arg(same + 1).arg(listed->fileName());
    } else if (read && apkRecords()->updateRecord(task)) {
        added = true;
        // A stored task is queued straight away.
        mQueue->add(task, true);
    }
    emit sigAddApkFinish(added, tip);
    // The result has been handled, so the connection to this task is dropped.
    disconnect(task.data(), &VaruApkInfo::sigApkParseResult, this,
        &VaruHardenController::onApkParseResult);
}

VaruHardenController::SelectionState VaruHardenController::selectCurrent()
{
    // Only the current task's state changes should reach the view, so the previous task is
    // disconnected first.
    if (mCurrentTask)
        disconnect(mCurrentTask.data(), &VaruApkInfo::sigApkTaskStateChanged, this,
            &VaruHardenController::onApkTaskStateChanged);
    // Row -1, or a row beyond the table, clears the current task.
    if (mCurrentRow < 0 || mCurrentRow >= apkRecords()->rowCount()) {
        mCurrentTask.reset();
        return SelectionState::NoTask;
    }
    mCurrentTask = apkRecords()->recordAt(mCurrentRow);
    if (!mCurrentTask)
        return SelectionState::NoTask;
    connect(mCurrentTask.data(), &VaruApkInfo::sigApkTaskStateChanged, this,
        &VaruHardenController::onApkTaskStateChanged);
    return selectionState(mCurrentTask->taskState(), mCurrentTask->fileState());
}

void VaruHardenController::setCurrentRow(int row)
{
    // Choosing the same row again emits nothing; toggleTask has no such check and always
    // re-selects.
    if (row == mCurrentRow)
        return;
    mCurrentRow = row;
    emit sigCurSelStateChanged(selectCurrent());
}

void VaruHardenController::toggleTask(int row)
{
    mCurrentRow = row;
    // The new state is emitted at once, without waiting for the task's own state signal.
    switch (selectCurrent()) {
    case SelectionState::Busy:
        mQueue->cancel(mCurrentTask->md5());
        emit sigCurSelStateChanged(SelectionState::Startable);
        break;
    case SelectionState::Startable:
        mQueue->add(mCurrentTask, true);
        emit sigCurSelStateChanged(SelectionState::Busy);
        break;
    case SelectionState::Done:
        emit sigCurSelStateChanged(SelectionState::Done);
        break;
    case SelectionState::NoTask:
        emit sigCurSelStateChanged(SelectionState::NoTask);
        break;
    }
}

void VaruHardenController::deleteCurrentTask()
{
    // When there is no task at the current row, nothing is deleted.
    const QSharedPointer<VaruApkInfo> task = apkRecords()->recordAt(mCurrentRow);
    if (task)
        deleteTask(task->md5());
}

void VaruHardenController::deleteTask(const QString &md5)
{
    // The task is found by md5, so a row that moved since the question was asked is still the
    // right one.
    const QSharedPointer<VaruApkInfo> task
        = apkRecords()->takeRecordAt(apkRecords()->rowOfMd5(md5));
    if (!task)
        return;
    // The local queue stops the task before the service is asked to delete it.
    mQueue->cancel(task->md5());
    auto *remote = new VaruApkDelete(task->md5()); // deletes itself
    remote->start();
    // Rows after the removed one shift up, so no row stays chosen.
    clearSelection();
}

void VaruHardenController::clearSelection()
{
    if (mCurrentTask)
        disconnect(mCurrentTask.data(), &VaruApkInfo::sigApkTaskStateChanged, this,
            &VaruHardenController::onApkTaskStateChanged);
    mCurrentRow = -1;
    mCurrentTask.reset();
    emit sigCurSelStateChanged(SelectionState::NoTask);
}

qint64 VaruHardenController::cutoffOf(int days)
{
    // The qint64 cast comes before the multiplication. For 365 days the product is 31,536,000,000
    // ms, which does not fit in an int. For 7 days the cutoff is 604,800,000 ms before now.
    return QDateTime::currentMSecsSinceEpoch() - qint64(days) * 24 * 3600 * 1000;
}

int VaruHardenController::oldRecordCount(int days) const
{
    return apkRecords()->countOlderThan(cutoffOf(days));
}

int VaruHardenController::removeOldRecords(int days)
{
    const int removed = apkRecords()->removeOlderThan(cutoffOf(days));
    // When nothing was removed, the current selection is left as it is.
    if (removed == 0)
        return 0;
    // The rows moved: nothing stays chosen.
    clearSelection();
    return removed;
}

void VaruHardenController::onApkTaskStateChanged(
    VaruApkInfo::TaskState newState, VaruApkInfo::TaskState, VaruApkInfo::FileState fileState)
{
    // The old state is not needed; the new state and the file state decide the result.
    emit sigCurSelStateChanged(selectionState(newState, fileState));
}

void VaruHardenController::afterLoadUi()
{
    // Tasks under way when the client stopped (closed, or signed out by an expired session)
    // go on from the step they reached, as "开始" takes them up. Another page's controller
    // may have taken one up already: it is queued then.
    for (int row = 0; row < apkRecords()->rowCount(); ++row) {
        const QSharedPointer<VaruApkInfo> task = apkRecords()->recordAt(row);
        // Only Idle tasks are queued; a task already queued or running is left alone.
        if (task && task->wasUnderWay() && task->taskState() == VaruApkInfo::TaskState::Idle)
            mQueue->add(task, true);
    }
}

void VaruHardenController::afterUnloadUi()
{
    // The queue is stopped before the pending tasks and the selection are dropped.
    mQueue->stopAll();
    // APKs still being read belonged to the account that signed out: they never reach
    // the next one.
    for (const QSharedPointer<VaruApkInfo> &task : qAsConst(mPending))
        disconnect(task.data(), &VaruApkInfo::sigApkParseResult, this,
            &VaruHardenController::onApkParseResult);
    mPending.clear();
    if (mCurrentTask)
        disconnect(mCurrentTask.data(), &VaruApkInfo::sigApkTaskStateChanged, this,
            &VaruHardenController::onApkTaskStateChanged);
    mCurrentTask.reset();
    mCurrentRow = -1;
    // The next account's file dialog does not open in this account's folder.
    mLastApkPath.clear();
}
