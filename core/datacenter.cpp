#include "datacenter.h"

#include "settingtable.h"
#include "storewriter.h"
#include "tasks/apkinfo.h"
#include "tasks/recordkeys.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>

namespace {

const QString kRecords = QStringLiteral("records");
const QString kContent = QStringLiteral("content");
constexpr qint64 kOrphanedLockMs = 2000;
constexpr int kSaveDelayMs = 1000;
// Stored forms built per turn of the event loop after the store opens.
constexpr int kPrepareSlice = 256;

// "group.name" to the stored "group/name"; empty for any other shape.
QString storedKey(const QString &key)
{
    const QStringList parts = key.split(QLatin1Char('.'));
    if (parts.size() != 2)
        return QString();
    return parts[0] + QLatin1Char('/') + parts[1];
}

// Keeps the bytes of a settings file that did not parse, without ever replacing an
// earlier copy that differs.
void keepAside(const QString &fileName, const QByteArray &bytes)
{
    if (fileName.isEmpty())
        return;
    for (int n = 0;; ++n) {
        const QString copy = fileName + QStringLiteral(".corrupt")
            + (n == 0 ? QString() : QStringLiteral(".%1").arg(n));
        QFile file(copy);
        if (file.exists()) {
            if (file.open(QIODevice::ReadOnly) && file.readAll() == bytes)
                return; // already kept
            continue;
        }
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            file.write(bytes);
        }
        return;
    }
}

// A save takes a lock file beside the settings file and writes its owner into it. A client
// killed between the two leaves an empty lock that names no owner, and the next save
// would wait half a minute for it to grow stale. Such a lock, seconds old, is removed.
void clearOrphanedLock(const QString &fileName)
{
    const QFileInfo lock(fileName + QStringLiteral(".lock"));
    if (lock.exists() && lock.size() == 0
        && lock.lastModified().msecsTo(QDateTime::currentDateTime()) > kOrphanedLockMs)
        QFile::remove(lock.filePath());
}

} // namespace

bool VaruDataCenter::readJsonFile(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray bytes = device.readAll();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        auto *file = qobject_cast<QFile *>(&device);
        keepAside(file ? file->fileName() : QString(), bytes);
        return false;
    }
    map = document.object().toVariantMap();
    return true;
}

bool VaruDataCenter::writeJsonFile(QIODevice &device, const QSettings::SettingsMap &map)
{
    // The file holds passwords. Settings are saved through a temporary file that replaces
    // the old one, so the mode set here is the one the file ends up with.
    if (auto *file = qobject_cast<QFileDevice *>(&device))
        file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes
        = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Indented);
    return device.write(bytes) == bytes.size();
}

VaruDataCenter::VaruDataCenter(QSettings::Format, const QString &uin, QObject *parent)
    : QSettings(ownFormat(), QSettings::UserScope, QStringLiteral("Varu"), uin, parent)
{
    open();
}

VaruDataCenter::VaruDataCenter(QSettings::Format, const InFile &file, QObject *parent)
    : QSettings(file.path, ownFormat(), parent)
{
    open();
}

QSettings::Format VaruDataCenter::ownFormat()
{
    // The same file name as the settings format's; QSettings neither reads nor writes it.
    static const QSettings::Format format = QSettings::registerFormat(
        QStringLiteral("db"), [](QIODevice &, SettingsMap &) { return true; },
        [](QIODevice &, const SettingsMap &) { return false; }, Qt::CaseSensitive);
    return format;
}

VaruDataCenter::~VaruDataCenter()
{
    flush();
    delete mWriter;
}

void VaruDataCenter::open()
{
    clearOrphanedLock(fileName());
    mWriter = new VaruStoreWriter(fileName(), this);
    connect(mWriter, &VaruStoreWriter::sigTried, this,
        [this](quint64 generation, bool written) { onTried(generation, written); });
    mSaveTimer.setSingleShot(true);
    mSaveTimer.setInterval(kSaveDelayMs);
    connect(&mSaveTimer, &QTimer::timeout, this, &VaruDataCenter::save);
    mSoonTimer.setSingleShot(true);
    mSoonTimer.setInterval(0);
    connect(&mSoonTimer, &QTimer::timeout, this, &VaruDataCenter::save);
    mPrepareTimer.setInterval(0);
    connect(&mPrepareTimer, &QTimer::timeout, this, [this]() { prepare(kPrepareSlice); });
    read();
    const std::vector<VaruSettingRow> &rows = VaruSettingTable::rows();
    mIncomplete = std::any_of(rows.begin(), rows.end(),
        [this](const VaruSettingRow &row) { return row.firstRun && !hasValue(row.key); });
}

QVariant VaruDataCenter::readValue(const QString &key) const
{
    const QString stored = storedKey(key);
    return stored.isEmpty() ? QVariant() : mSettings.value(stored);
}

void VaruDataCenter::writeValue(const QString &key, const QVariant &value)
{
    const QString stored = storedKey(key);
    if (stored.isEmpty())
        return;
    if (value.isNull()) {
        if (mSettings.remove(stored) > 0)
            saveSoon();
        return;
    }
    mSettings.insert(stored, value);
    saveSoon();
}

bool VaruDataCenter::hasValue(const QString &key) const
{
    const QString stored = storedKey(key);
    return !stored.isEmpty() && mSettings.contains(stored);
}

void VaruDataCenter::removeValue(const QString &key)
{
    const QString stored = storedKey(key);
    if (!stored.isEmpty() && mSettings.remove(stored) > 0)
        saveSoon();
}

void VaruDataCenter::read()
{
    QFile file(fileName());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        keepAside(fileName(), bytes);
        return;
    }
    // The settings, and the elements of the records array by their 1-based index.
    const QJsonObject object = document.object();
    int size = 0;
    QMap<int, QPair<QString, QByteArray>> elements;
    const QString prefix = kRecords + QLatin1Char('/');
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        if (!VaruStoreContent::isRecordKey(key)) {
            mSettings.insert(key, it.value().toVariant());
            continue;
        }
        mWithRecords = true;
        const QStringRef rest = key.midRef(prefix.size());
        if (rest == QLatin1String("size")) {
            size = it.value().toVariant().toInt();
            continue;
        }
        const int slash = rest.indexOf(QLatin1Char('/'));
        bool number = false;
        const int index = slash > 0 ? rest.left(slash).toInt(&number) : 0;
        if (!number || index < 1)
            continue;
        const QStringRef name = rest.mid(slash + 1);
        if (name == VaruRecordKey::md5)
            elements[index].first = it.value().toVariant().toString();
        else if (name == kContent)
            elements[index].second = it.value().toVariant().toByteArray();
    }
    for (auto it = elements.constBegin(); it != elements.constEnd() && it.key() <= size; ++it)
        addRead(it.value().first, it.value().second);
    // The stored forms of the records read are built a few at a time once the window is
    // up, so that the first save has only its own changes to build.
    if (!mUnprepared.isEmpty())
        mPrepareTimer.start();
}

void VaruDataCenter::addRead(const QString &md5, const QByteArray &content)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError)
        return;
    const auto record = QSharedPointer<VaruApkInfo>::create(document.object());
    const auto it = mRecords.find(md5);
    if (it != mRecords.end())
        disconnect(it->record.data(), nullptr, this, nullptr);
    mRecords.insert(md5, Entry{record});
    setForm(md5, QString());
    watch(md5, record);
    mUnprepared.append(md5);
}

void VaruDataCenter::prepare(int count)
{
    while (count-- > 0 && !mUnprepared.isEmpty())
        build(mUnprepared.takeLast());
    if (mUnprepared.isEmpty()) {
        mPrepareTimer.stop();
        if (mDirty)
            handOver();
    }
}

void VaruDataCenter::build(const QString &md5)
{
    const auto it = mRecords.constFind(md5);
    if (it == mRecords.constEnd())
        return;
    QString form = QLatin1String("");
    if (it->record)
        it->record->toJson(form);
    setForm(md5, form);
}

bool VaruDataCenter::formsHeld() const
{
    // An empty map is the shared empty one: adding to it never touches another copy.
    return !mForms.isEmpty() && !mForms.isDetached();
}

void VaruDataCenter::setForm(const QString &md5, const QString &form)
{
    if (formsHeld()) {
        mFormChanges.insert(md5, form);
        return;
    }
    if (!mFormChanges.isEmpty())
        mFormChanges.remove(md5);
    if (form.isNull())
        mForms.remove(md5);
    else
        mForms.insert(md5, form);
}

void VaruDataCenter::watch(const QString &md5, const QSharedPointer<VaruApkInfo> &record)
{
    connect(record.data(), &VaruApkInfo::sigApkTaskStateChanged, this,
        [this, md5]() { scheduleSave(md5); });
    connect(record.data(), &VaruApkInfo::sigApkFileStateChanged, this,
        [this, md5]() { scheduleSave(md5); });
}

void VaruDataCenter::scheduleSave(const QString &md5)
{
    if (mRecords.contains(md5))
        mStale.insert(md5);
    mDirty = true;
    if (!mSaveTimer.isActive())
        mSaveTimer.start();
}

void VaruDataCenter::saveSoon()
{
    mDirty = true;
    if (!mSoonTimer.isActive())
        mSoonTimer.start();
}

VaruStoreContent VaruDataCenter::content()
{
    VaruStoreContent content;
    content.settings = mSettings;
    content.withRecords = mWithRecords;
    if (!mWithRecords)
        return content;
    // Only the forms of records that changed are built; the rest are handed over as they are.
    while (!mUnprepared.isEmpty())
        build(mUnprepared.takeLast());
    for (const QString &md5 : qAsConst(mStale))
        build(md5);
    mStale.clear();
    // Changes made while the writer held the forms go into them once it has let go.
    if (!formsHeld() && !mFormChanges.isEmpty()) {
        QMap<QString, QString> changes;
        changes.swap(mFormChanges);
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            setForm(it.key(), it.value());
    }
    content.records = mForms;
    content.changes = mFormChanges;
    return content;
}

void VaruDataCenter::save()
{
    // Until the stored forms of the records read at sign-in are built, a save waits for
    // them rather than building them all at once on the window's thread.
    if (!mUnprepared.isEmpty()) {
        mSaveTimer.stop();
        mSoonTimer.stop();
        mDirty = true;
        return;
    }
    handOver();
}

void VaruDataCenter::handOver()
{
    mSaveTimer.stop();
    mSoonTimer.stop();
    mDirty = false;
    mHanded = mWriter->write(content());
}

void VaruDataCenter::onTried(quint64 generation, bool written)
{
    // A try of content that newer content has replaced tells nothing.
    if (generation != mHanded)
        return;
    if (written) {
        mSaveFailed = false;
        return;
    }
    if (mSaveFailed)
        return;
    const QString folder = QFileInfo(fileName()).absolutePath();
    const QStorageInfo disk(folder);
    const QString reason = disk.isValid() && disk.bytesAvailable() < 64 * 1024
        ? tr("磁盘空间不足")
        : tr("无法写入 %1").arg(QDir::toNativeSeparators(fileName()));
    mSaveFailed = true;
    emit sigSaveFailed(reason);
}

bool VaruDataCenter::flush()
{
    if (mDirty || mSaveFailed || mSaveTimer.isActive() || mSoonTimer.isActive())
        handOver();
    if (mHanded == 0)
        return true;
    const VaruStoreWriter::Result result = mWriter->wait();
    onTried(result.generation, result.written);
    return result.written;
}

void VaruDataCenter::setRetryDelayMsForTesting(int ms)
{
    mWriter->setRetryDelayMs(ms);
}

void VaruDataCenter::removeLeftoverParts(const QString &folder) const
{
    if (folder.isEmpty())
        return;
    QSet<QString> bases;
    for (const Entry &entry : mRecords) {
        if (entry.record)
            bases.insert(QFileInfo(entry.record->fileName()).completeBaseName());
    }
    // One listing of the folder; names are compared as text, never used as patterns.
    const QString suffix = QStringLiteral(".apk.part");
    const QString marker = QStringLiteral("_varu");
    QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (!name.endsWith(suffix))
            continue;
        // Only the download's own names: "<base>_varu.apk.part", "<base>_varu<n>.apk.part".
        const int at = name.lastIndexOf(marker);
        if (at <= 0 || !bases.contains(name.left(at)))
            continue;
        const QString middle
            = name.mid(at + marker.size(), name.size() - at - marker.size() - suffix.size());
        bool number = middle.isEmpty();
        if (!number)
            middle.toUInt(&number);
        if (number)
            dir.remove(name);
    }
}

bool VaruDataCenter::addRecord(const QSharedPointer<VaruApkInfo> &record)
{
    if (!record)
        return false;
    const QString md5 = record->md5();
    if (md5.isEmpty())
        return false;
    const Entry existing = mRecords.value(md5);
    if (existing.record && (existing.record == record || existing.record->md5() == md5))
        return false;
    if (existing.record)
        disconnect(existing.record.data(), nullptr, this, nullptr);
    mRecords.insert(md5, Entry{record});
    mStale.insert(md5);
    watch(md5, record);
    mWithRecords = true;
    saveSoon();
    return true;
}

void VaruDataCenter::removeRecord(const QString &md5)
{
    const Entry entry = mRecords.take(md5);
    setForm(md5, QString());
    mStale.remove(md5);
    if (!entry.record)
        return;
    disconnect(entry.record.data(), nullptr, this, nullptr);
    mWithRecords = true;
    saveSoon();
}

QList<QSharedPointer<VaruApkInfo>> VaruDataCenter::records() const
{
    QList<QSharedPointer<VaruApkInfo>> list;
    list.reserve(mRecords.size());
    for (const Entry &entry : mRecords)
        list.append(entry.record);
    std::sort(list.begin(), list.end(),
        [](const QSharedPointer<VaruApkInfo> &a, const QSharedPointer<VaruApkInfo> &b) {
            return a->time() < b->time();
        });
    return list;
}

void VaruDataCenter::saveRecords()
{
    for (auto it = mRecords.cbegin(); it != mRecords.cend(); ++it)
        mStale.insert(it.key());
    mWithRecords = true;
    saveSoon();
}
