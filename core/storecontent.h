#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <QVector>

// What a settings file holds: the settings under their stored keys ("group/name") and, once
// the task records have been written, the records in md5 order with their stored forms.
struct VaruStoreContent {
    QVariantMap settings;
    bool withRecords = false;
    QVector<QPair<QString, QString>> records; // md5, stored form

    // Whether a stored key belongs to the records array rather than to the settings.
    static bool isRecordKey(const QString &key);
    // The file's bytes, as every client has written them: the whole map as one indented JSON
    // object, the array flattened into "records/size" and 1-based "records/<i>/md5" and
    // "records/<i>/content".
    QByteArray toBytes() const;
};
