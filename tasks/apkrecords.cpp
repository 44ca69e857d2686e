/*
 * Implements the task table over a record store. setStore() copies the store's records into mRows
 * and starts a one-second timer; clear() detaches the store, empties the rows and stops the timer.
 * Each edit goes to the store first and then to the row list. Single rows use insert or remove
 * notifications and bulk removal uses a model reset, so mRows keeps the store's oldest-first
 * order. timerEvent() marks the whole status column changed so views repaint progress text.
 */
#include "apkrecords.h"

#include "apkinfo.h"
#include "recordstore.h"

#include <QTimerEvent>

#include <algorithm>

namespace {
constexpr int kRefreshMs = 1000;
const Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
const Qt::Alignment kCentred = Qt::AlignHCenter | Qt::AlignVCenter;
} // namespace

VaruApkRecords::VaruApkRecords(QObject *parent) : QAbstractTableModel(parent) { }

int VaruApkRecords::rowCount(const QModelIndex &) const
{
    return mRows.size();
}

int VaruApkRecords::columnCount(const QModelIndex &) const
{
    return kColumnCount;
}

QVariant VaruApkRecords::data(const QModelIndex &index, int role) const
{
    const int column = index.column();
    if (role == Qt::TextAlignmentRole)
        return QVariant(int(column >= EditionColumn && column <= StatusColumn ? kCentred : kLeft));
    if (role == Qt::ToolTipRole) {
        // A failed row says why, and so does a running one that rides out a failure (a
        // service that cannot be reached while it waits).
        const QSharedPointer<VaruApkInfo> task = recordAt(index.row());
        // recordAt gives null for an out-of-range row, so such a row has no tooltip.
        return task
                && (task->taskState() == VaruApkInfo::TaskState::Failed
                    || task->taskState() == VaruApkInfo::TaskState::Running)
                && !task->failureText().isEmpty()
            ? QVariant(task->failureText())
            : QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    // A null record in the list shows as an empty cell instead of being dereferenced.
    if (index.row() < 0 || index.row() >= mRows.size() || !mRows[index.row()])
        return QVariant();
    const VaruApkInfo &task = *mRows[index.row()];
    switch (column) {
    case PackageColumn:
        return task.packageName();
    case FileNameColumn:
        return task.fileName();
    case EditionColumn:
        return task.edition();
    case SizeColumn:
        return task.sizeText();
    case DateColumn:
        return task.timeText();
    case StatusColumn:
        // Without a post-steps callback the status text is built as if no signing or packing
        // follows.
        return task.displayStateText(mPostSteps && mPostSteps());
    default:
        return QVariant();
    }
}

QVariant VaruApkRecords::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return QVariant(int(kCentred));
    if (role != Qt::DisplayRole)
        return QVariant();
    static const char *const headers[kColumnCount] = {QT_TR_NOOP("包名"), QT_TR_NOOP("文件名"),
        QT_TR_NOOP("版本"), QT_TR_NOOP("大小"), QT_TR_NOOP("日期"), QT_TR_NOOP("状态")};
    if (section < 0 || section >= kColumnCount)
        return QVariant();
    // Headers are marked with QT_TR_NOOP and translated on each call, so they follow the current
    // translator.
    return tr(headers[section]);
}

void VaruApkRecords::reloadRows()
{
    const QList<QSharedPointer<VaruApkInfo>> records = mStore->records();
    // The rows hold the same shared pointers as the store's list, so model and store share each
    // record.
    mRows = QVector<QSharedPointer<VaruApkInfo>>(records.cbegin(), records.cend());
}

void VaruApkRecords::setStore(VaruRecordStore *store)
{
    // The store is set before the reset so reloadRows can read it; a null store empties the table
    // but leaves the timer running.
    mStore = store;
    beginResetModel();
    mRows.clear();
    if (mStore)
        reloadRows();
    endResetModel();
    // The timer starts once; a later setStore keeps the running one.
    if (mRefreshTimer == 0)
        mRefreshTimer = startTimer(kRefreshMs, Qt::CoarseTimer);
}

void VaruApkRecords::clear()
{
    // The records stay in the store; only the model lets go of it.
    mStore = nullptr;
    beginResetModel();
    mRows.clear();
    if (mRefreshTimer != 0) {
        killTimer(mRefreshTimer);
        mRefreshTimer = 0;
    }
    endResetModel();
}

bool VaruApkRecords::containsFilePath(const QString &path) const
{
    for (const QSharedPointer<VaruApkInfo> &task : mRows) {
        if (task && task->filePath() == path)
            return true;
    }
    return false;
}

int VaruApkRecords::rowOfMd5(const QString &md5) const
{
    for (int row = 0; row < mRows.size(); ++row) {
        // An empty md5 never matches. The comparison ignores case, so "ab12" finds a record stored
        // as "AB12".
        if (mRows[row] && !md5.isEmpty()
            && mRows[row]->md5().compare(md5, Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

bool VaruApkRecords::anyUnderWay() const
{
    return std::any_of(mRows.cbegin(), mRows.cend(), [](const QSharedPointer<VaruApkInfo> &task) {
        return task
            && (task->taskState() == VaruApkInfo::TaskState::Queued
                || task->taskState() == VaruApkInfo::TaskState::Running);
    });
}

QSharedPointer<VaruApkInfo> VaruApkRecords::recordAt(int row) const
{
    if (row < 0 || row >= mRows.size())
        return {};
    return mRows[row];
}

QSharedPointer<VaruApkInfo> VaruApkRecords::takeRecordAt(int row)
{
    if (row < 0 || row >= mRows.size())
        return {};
    // One row goes: the view keeps the others as they are.
    beginRemoveRows(QModelIndex(), row, row);
    const QSharedPointer<VaruApkInfo> task = mRows.takeAt(row);
    // The record leaves the store by its md5 between the notifications, and the pointer is
    // returned for the caller's use.
    if (mStore && task)
        mStore->removeRecord(task->md5());
    endRemoveRows();
    return task;
}

bool VaruApkRecords::updateRecord(const QSharedPointer<VaruApkInfo> &record)
{
    // A refused record leaves the row list untouched.
    if (!mStore || !mStore->addRecord(record))
        return false;
    // The new row goes in by its time, after rows of the same time, as the store orders
    // them: neither the list nor the view is built anew.
    const auto at = std::upper_bound(mRows.cbegin(), mRows.cend(), record,
        [](const QSharedPointer<VaruApkInfo> &a, const QSharedPointer<VaruApkInfo> &b) {
            // upper_bound passes the new record as a and the row as b. Take row times 100, 200,
            // 200, 300 and a new record at 200: it goes in at index 3, after both 200 rows. A null
            // row counts as time 0.
            return a->time() < (b ? b->time() : 0);
        });
    const int row = int(at - mRows.cbegin());
    beginInsertRows(QModelIndex(), row, row);
    mRows.insert(row, record);
    endInsertRows();
    return true;
}

namespace {
bool removable(const QSharedPointer<VaruApkInfo> &task, qint64 cutoff)
{
    // Queued and running tasks are kept whatever their age, and null entries are never counted.
    return task && task->time() < cutoff && task->taskState() != VaruApkInfo::TaskState::Queued
        && task->taskState() != VaruApkInfo::TaskState::Running;
}
} // namespace

int VaruApkRecords::countOlderThan(qint64 cutoff) const
{
    return int(std::count_if(mRows.cbegin(), mRows.cend(),
        [cutoff](const QSharedPointer<VaruApkInfo> &task) { return removable(task, cutoff); }));
}

int VaruApkRecords::removeOlderThan(qint64 cutoff)
{
    const int count = countOlderThan(cutoff);
    // Counting first means a call that removes nothing causes no model reset. Take cutoff 1000
    // with a completed task at 500, a running one at 800 and an idle one at 1200: the count is 1,
    // and 800 and 1200 are kept.
    if (count == 0)
        return 0;
    beginResetModel();
    QVector<QSharedPointer<VaruApkInfo>> kept;
    kept.reserve(mRows.size() - count);
    for (const QSharedPointer<VaruApkInfo> &task : qAsConst(mRows)) {
        if (!removable(task, cutoff))
            kept.append(task);
        else if (mStore)
            mStore->removeRecord(task->md5());
    }
    mRows = kept;
    endResetModel();
    return count;
}

void VaruApkRecords::timerEvent(QTimerEvent *event)
{
    // Other timers go to the base class, and a zero id means clear() has stopped the refresh.
    if (event->timerId() != mRefreshTimer || mRefreshTimer == 0) {
        QAbstractTableModel::timerEvent(event);
        return;
    }
    // An empty role list marks every role of the status cells changed, so views re-read the status
    // text and its tooltip each second.
    if (!mRows.isEmpty())
        emit dataChanged(index(0, StatusColumn), index(mRows.size() - 1, StatusColumn), {});
}
