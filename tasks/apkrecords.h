#pragma once

#include <QAbstractTableModel>
#include <QSharedPointer>
#include <QVector>
#include <functional>

class VaruApkInfo;
class VaruRecordStore;

// The task table: one row per task record of the signed-in account, oldest first, six
// columns. The status column is repainted once a second while an account is attached.
class VaruApkRecords : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        PackageColumn,
        FileNameColumn,
        EditionColumn,
        SizeColumn,
        DateColumn,
        StatusColumn
    };
    static constexpr int kColumnCount = 6;

    explicit VaruApkRecords(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setStore(VaruRecordStore *store);
    // Whether a downloaded task goes on to signing or packing, which its status text says.
    void setPostSteps(std::function<bool()> enabled) { mPostSteps = std::move(enabled); }
    void clear();
    bool containsFilePath(const QString &path) const;
    // The row of the record with this md5 (the same bytes), -1 when there is none.
    int rowOfMd5(const QString &md5) const;
    // Whether any task is queued or running.
    bool anyUnderWay() const;
    QSharedPointer<VaruApkInfo> recordAt(int row) const;
    QSharedPointer<VaruApkInfo> takeRecordAt(int row);
    // Stores a new record and shows it; false, and nothing changes, when it cannot be stored
    // (signed out, no md5, or its md5 already stored).
    bool updateRecord(const QSharedPointer<VaruApkInfo> &record);
    // The records from before cutoff (milliseconds since the epoch) that are neither queued
    // nor running: how many there are, and their removal from the list and the store.
    int countOlderThan(qint64 cutoff) const;
    int removeOlderThan(qint64 cutoff);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void reloadRows();

    QVector<QSharedPointer<VaruApkInfo>> mRows;
    VaruRecordStore *mStore = nullptr;
    std::function<bool()> mPostSteps;
    int mRefreshTimer = 0;
};
