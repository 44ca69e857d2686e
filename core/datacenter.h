#pragma once

#include "storecontent.h"
#include "tasks/recordstore.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QSettings>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

class VaruApkInfo;
class VaruStoreWriter;

// The settings store of one account: a JSON settings file "<uin>.db" in the user's
// "Varu" settings folder, holding the settings under dotted keys and the task records.
// The file is read once, when the store opens; from then on the store holds everything in
// memory and its writer replaces the file, off the window's thread, after each change.
class VaruDataCenter : public QSettings, public VaruRecordStore
{
    Q_OBJECT

public:
    VaruDataCenter(QSettings::Format format, const QString &uin, QObject *parent = nullptr);
    // The store in a file of its own.
    struct InFile {
        QString path;
    };
    VaruDataCenter(QSettings::Format format, const InFile &file, QObject *parent = nullptr);
    // Writes what has not been written yet.
    ~VaruDataCenter() override;

    // Keys are "group.name"; any other key reads as an invalid value and is never written.
    QVariant readValue(const QString &key) const;
    // A null value removes an existing key; anything else is stored.
    void writeValue(const QString &key, const QVariant &value);
    bool hasValue(const QString &key) const;
    void removeValue(const QString &key);

    // Stores a record under its md5 and rewrites the list; false, and nothing changes,
    // for an empty md5 or one already stored.
    bool addRecord(const QSharedPointer<VaruApkInfo> &record) override;
    void removeRecord(const QString &md5) override;
    // The records, oldest first.
    QList<QSharedPointer<VaruApkInfo>> records() const override;
    // Rewrites the list with every record's current stored form.
    void saveRecords();
    // Writes the records and settings to the file now and waits for it; false when the
    // file could not be written (the reason goes to sigSaveFailed once per run of failures;
    // what is in memory stays, and is tried again). Nothing is written when the file
    // already holds what is in memory.
    bool flush();
    // QSettings::sync() writes only what QSettings holds: the store's file is its writer's.
    void sync() { flush(); }
    // How long a failed write waits before it is tried again.
    void setRetryDelayMsForTesting(int ms);
    // Removes "<name>_varu*.apk.part" left in folder by downloads of these records that a
    // killed client never finished.
    void removeLeftoverParts(const QString &folder) const;

    // Whether the first-run settings were missing when the store was opened.
    bool isIncomplete() const { return mIncomplete; }

    // The file format: the whole settings map as one indented JSON object. The file is
    // kept readable by its owner only, and a file that does not parse is copied aside to
    // "<file>.corrupt" before anything can write over it.
    static bool readJsonFile(QIODevice &device, QSettings::SettingsMap &map);
    static bool writeJsonFile(QIODevice &device, const QSettings::SettingsMap &map);

signals:
    void sigSaveFailed(const QString &reason);

private:
    struct Entry {
        QSharedPointer<VaruApkInfo> record;
    };

    void open();
    // Reads the settings file once: its settings, and its records.
    void read();
    void addRead(const QString &md5, const QByteArray &content);
    // A format under the settings file's name that QSettings neither reads nor writes.
    static QSettings::Format ownFormat();
    // Hands the current content to the writer once the records read are prepared.
    void save();
    // Hands the current content to the writer now.
    void handOver();
    // A setting or the record list changed: saved once the present call has returned.
    void saveSoon();
    // A record's stored state changed: its form is built anew and the records are saved, at
    // most about once a second.
    void scheduleSave(const QString &md5);
    void watch(const QString &md5, const QSharedPointer<VaruApkInfo> &record);
    VaruStoreContent content();
    // Builds the stored forms of up to count records read when the store opened.
    void prepare(int count);
    // Builds the stored form of the record of md5 into the forms; nothing when it is gone.
    void build(const QString &md5);
    // Sets or (with a null form) drops a stored form: in the forms themselves unless the
    // writer still holds them, in the changes over them otherwise, so that the window's
    // thread never copies the whole map.
    void setForm(const QString &md5, const QString &form);
    // Whether the writer still holds the forms as last handed over.
    bool formsHeld() const;
    void onTried(quint64 generation, bool written);

    bool mIncomplete = true;
    bool mSaveFailed = false;
    // Changes not handed to the writer yet; and the generation of the last content handed in.
    bool mDirty = false;
    quint64 mHanded = 0;
    QTimer mSaveTimer;
    QTimer mSoonTimer;
    QTimer mPrepareTimer;
    QStringList mUnprepared;
    QVariantMap mSettings;
    bool mWithRecords = false;
    QMap<QString, Entry> mRecords;
    // The stored forms as last built, by md5, and the records whose form is built anew at
    // the next save. A save hands the forms over as they are: nothing proportional to the
    // number of records happens on the window's thread.
    QMap<QString, QString> mForms;
    QMap<QString, QString> mFormChanges;
    QSet<QString> mStale;
    VaruStoreWriter *mWriter = nullptr;
};
