/*
 * Keeps the signed-in account as one lazily created, process-wide instance. login() opens the
 * account's store, a VaruDataCenter using the "db" format registered at construction, and hands it
 * to the task records. logout() saves and closes that store. Settings go through
 * VaruSettingTable's rows, so while no store is open every setting reads as its default and writes
 * are dropped.
 */
#include "usermodel.h"

#include "datacenter.h"
#include "tasks/apkrecords.h"

#include "core/singleton.h"
#include "platform/logger/logger.h"

#include <atomic>

namespace {
std::atomic<VaruUserModel *> gInstance{nullptr};
QMutex gInstanceMutex;
} // namespace

VaruUserModel *VaruUserModel::instance()
{
    return lazyInstance(gInstance, gInstanceMutex, [] { return new VaruUserModel; });
}

VaruUserModel::VaruUserModel() : QObject(nullptr)
{
    // Made the default format, so any QSettings built without an explicit format reads and writes
    // through VaruDataCenter's JSON functions.
    mFormat = QSettings::registerFormat(QStringLiteral("db"), &VaruDataCenter::readJsonFile,
        &VaruDataCenter::writeJsonFile, Qt::CaseSensitive);
    QSettings::setDefaultFormat(mFormat);
    mApkRecords = new VaruApkRecords(this);
    // The predicate reads autoPack() and autoSign() at each call, so it follows whichever store is
    // open at that moment.
    mApkRecords->setPostSteps([this] { return autoPack() || autoSign(); });
}

bool VaruUserModel::isValidUin(const QString &uin)
{
    if (uin.isEmpty())
        return false;
    for (const QChar c : uin) {
        const ushort u = c.unicode();
        // Only ASCII letters, digits, "_" and "-" pass, so "a.b", "a/b" or a non-ASCII letter
        // makes the number invalid.
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_'
                || u == '-'))
            return false;
    }
    return true;
}

void VaruUserModel::login(const QString &uin, const QString &skey, const QString &storeFile)
{
    if (!isValidUin(uin))
        return;
    mUin = uin;
    mSkey = skey;
    // A store left open by an earlier login is deleted before the new one takes its place.
    delete mDataCenter;
    mDataCenter = storeFile.isEmpty()
        ? new VaruDataCenter(mFormat, uin, this)
        : new VaruDataCenter(mFormat, VaruDataCenter::InFile{storeFile}, this);
    connect(mDataCenter, &VaruDataCenter::sigSaveFailed, this, [this](const QString &reason) {
        mLogger.log(this, Log4Qt::Level::ERROR_INT,
            QStringLiteral("Saving the settings of %1 failed: %2; they are kept in memory until "
                           "the next save.")
                .arg(mDataCenter->fileName(), reason));
        emit sigSaveFailed(reason);
    });
    // Downloads a killed client never finished: nothing will go on with them.
    mDataCenter->removeLeftoverParts(outputDir());
    mApkRecords->setStore(mDataCenter);
    emit sigUserStateChanged(this, true);
}

void VaruUserModel::logout()
{
    mUin.clear();
    mSkey.clear();
    mApkRecords->clear();
    if (mDataCenter) {
        mDataCenter->saveRecords();
        mDataCenter->flush();
        delete mDataCenter;
        mDataCenter = nullptr;
    }
    emit sigUserStateChanged(this, false);
}

bool VaruUserModel::cookie(QString &out) const
{
    if (mUin.isEmpty() || mSkey.isEmpty()) {
        out = QString();
        return false;
    }
    // With uin "u1" and skey "k" the cookie is "uin=u1;skey=k;from=pctool".
    out = QStringLiteral("uin=%1;skey=%2;from=pctool").arg(mUin, mSkey);
    return true;
}

bool VaruUserModel::needsSetup() const
{
    return mDataCenter && mDataCenter->isIncomplete();
}

QVariant VaruUserModel::value(VaruSetting setting) const
{
    // When signed out, read() gets an invalid QVariant and returns the row's default.
    return VaruSettingTable::read(setting,
        mDataCenter ? mDataCenter->readValue(VaruSettingTable::row(setting).key) : QVariant());
}

void VaruUserModel::setValue(VaruSetting setting, const QVariant &value)
{
    if (mDataCenter)
        mDataCenter->writeValue(VaruSettingTable::row(setting).key, value);
}
