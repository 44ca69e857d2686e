#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariantMap>

// What a settings file holds: the settings under their stored keys ("group/name") and, once
// the task records have been written, the records in md5 order with their stored forms.
struct VaruStoreContent {
    QVariantMap settings;
    bool withRecords = false;
    // Stored forms by md5, in md5 order: handed over whole without a copy of each string.
    QMap<QString, QString> records;
    // Forms that changed since, applied over records by the writer (a null form: the record
    // is gone), while an earlier copy of records was still being written.
    QMap<QString, QString> changes;

    // Whether a stored key belongs to the records array rather than to the settings.
    static bool isRecordKey(const QString &key);
};
