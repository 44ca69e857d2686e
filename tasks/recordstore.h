#pragma once

#include <QList>
#include <QSharedPointer>
#include <QString>

class VaruApkInfo;

// Where the task table keeps its records: the signed-in account's store.
class VaruRecordStore
{
public:
    virtual ~VaruRecordStore() = default;

    // Stores a record under its md5; false, and nothing changes, for an empty md5 or one
    // already stored.
    virtual bool addRecord(const QSharedPointer<VaruApkInfo> &record) = 0;
    virtual void removeRecord(const QString &md5) = 0;
    // The records, oldest first.
    virtual QList<QSharedPointer<VaruApkInfo>> records() const = 0;
};
